#include "AshmereLookAndFeel.h"

#include "Colours.h"

namespace Ashmere
{
void AshmereLookAndFeel::drawLevelMeterBar (juce::Graphics& g, int width, int height, float level)
{
    const auto w = (float) width;
    const auto h = (float) height;

    g.setColour (Colours::meterTrack);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);

    const auto innerWidth = juce::jmax (0.0f, w - 4.0f);
    const auto barWidth = innerWidth * juce::jlimit (0.0f, 1.0f, level);

    // The gradient spans the whole inner width whatever the level, so the bar brightens
    // towards the right as the level rises.
    if (barWidth > 0.5f)
    {
        g.setGradientFill (juce::ColourGradient (Colours::meterTop, 2.0f, 2.0f,
                                                 Colours::meterBottom, 2.0f + innerWidth, 2.0f, false));
        g.fillRoundedRectangle (2.0f, 2.0f, barWidth, juce::jmax (0.0f, h - 4.0f), 1.8f);
    }

    g.setColour (Colours::lcdShadow.withAlpha ((juce::uint8) 0x80));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 3.0f, 1.0f);
}
} // namespace Ashmere
