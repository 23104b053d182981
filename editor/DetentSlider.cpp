/*
 * Replaces a mouse-dragged value with detentValue whenever it falls within snapDistance of it;
 * every other value passes unchanged.
 */
#include "editor/DetentSlider.h"

#include <cmath>

DetentSlider::~DetentSlider() = default;

double DetentSlider::snapValue (double attemptedValue, juce::Slider::DragMode dragMode)
{
    if (dragMode != juce::Slider::notDragging && detentEnabled
        && std::abs (attemptedValue - detentValue) <= snapDistance)
        return detentValue;

    return attemptedValue;
}
