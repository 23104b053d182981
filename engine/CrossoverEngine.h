#pragma once

#include <juce_dsp/juce_dsp.h>

// The band-splitting filters. lowSplit separates the low band, highSplit splits the rest into mid
// and high, and lowAllpass gives the low band the upper split's phase so the three bands sum flat.
struct CrossoverEngine
{
    juce::dsp::LinkwitzRileyFilter<float> lowSplit;
    juce::dsp::LinkwitzRileyFilter<float> highSplit;
    juce::dsp::LinkwitzRileyFilter<float> lowAllpass;
};
