#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Ashmere
{
// The kit's look-and-feel; only its static painters are used, by the product's look-and-feel.
class AshmereLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // A horizontal level meter over (0, 0, width, height); level 0 = empty, 1 = full, clamped.
    static void drawLevelMeterBar (juce::Graphics& g, int width, int height, float level);
};
} // namespace Ashmere
