#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Ashmere
{
// The two sides of the A/B compare. The live side is never read from its slot: a slot is written
// when the user leaves its side. The header's A and B buttons do the switching.
struct ABCompare
{
    explicit ABCompare (juce::AudioProcessorValueTreeState& state) : apvts (state) {}

    juce::AudioProcessorValueTreeState& apvts;
    juce::ValueTree slotA;
    juce::ValueTree slotB;
    bool bInitialised = false;
    bool showingB = false;

    JUCE_DECLARE_NON_COPYABLE (ABCompare)
};
} // namespace Ashmere
