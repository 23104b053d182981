#pragma once

#include <juce_core/juce_core.h>

// The choice parameters' texts; a choice index is the position of its text here, so the order
// is part of every saved project and preset.
namespace ChoiceOrders
{
inline const juce::StringArray rate { "2/1", "1/1", "1/2", "1/4", "1/8", "1/16" };
inline const juce::StringArray rateMod { "Straight", "Dotted", "Triplet" };
inline const juce::StringArray syncMode { "Sync", "Free" };
inline const juce::StringArray shape { "Pump", "Double Pump", "Sine", "Triangle", "Square", "Hold Pump" };
} // namespace ChoiceOrders
