#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace Ashmere
{
// The two sides of the A/B compare. The live side is never read from its slot: a slot is written
// when the user leaves its side. The header's A and B buttons do the switching.
struct ABCompare
{
    explicit ABCompare (juce::AudioProcessorValueTreeState& state) : apvts (state) {}

    // Makes a saved side the live state: through `replaceState` when the product sets it (its own
    // rules between parameters must not rewrite a side while it comes back), else as it stands.
    void makeLive (const juce::ValueTree& side)
    {
        if (replaceState)
            replaceState (side);
        else
            apvts.replaceState (side);
    }

    std::function<void (const juce::ValueTree&)> replaceState;

    juce::AudioProcessorValueTreeState& apvts;
    juce::ValueTree slotA;
    juce::ValueTree slotB;
    bool bInitialised = false;
    bool showingB = false;

    JUCE_DECLARE_NON_COPYABLE (ABCompare)
};
} // namespace Ashmere
