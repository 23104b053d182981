#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A slider that snaps to one value while the mouse drags it near that value. Values set any
// other way (host, attachment, mouse wheel) are taken as they are.
class DetentSlider : public juce::Slider
{
public:
    DetentSlider() = default;
    ~DetentSlider() override;

    double snapValue (double attemptedValue, juce::Slider::DragMode dragMode) override;

    // In the slider's own range (for an attached slider, the parameter's plain range).
    double detentValue = 0.0;
    double snapDistance = 0.0;
    bool detentEnabled = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetentSlider)
};
