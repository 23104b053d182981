#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace TestSupport
{
// A single left press of the main mouse at `position` in `component`'s coordinates.
inline juce::MouseEvent pressAt (juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {},
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, position, now, 1, false);
}
} // namespace TestSupport
