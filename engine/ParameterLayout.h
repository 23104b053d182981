#pragma once

#include "BandId.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Band parameter names in layout order; the last part of "band_<band>_<name>".
inline constexpr int numBandParams = 12;
inline constexpr const char* bandParamNames[numBandParams] = {
    "depth", "rate", "rate_mod", "sync_mode", "rate_hz", "phase_offset",
    "shape", "curve", "hold", "reverse", "bypass", "solo"
};

// Indices into bandParamNames (and into a band's cached raw values).
enum BandParamIndex : int
{
    bpDepth = 0, bpRate, bpRateMod, bpSyncMode, bpRateHz, bpPhaseOffset,
    bpShape, bpCurve, bpHold, bpReverse, bpBypass, bpSolo
};

namespace ParamIDs
{
inline constexpr const char* xoverLowMid = "xover_low_mid";
inline constexpr const char* xoverMidHigh = "xover_mid_high";
inline constexpr const char* outputGain = "output_gain";
inline constexpr const char* mix = "mix";
inline constexpr const char* globalBypass = "global_bypass";
inline constexpr const char* linkLowMid = "link_low_mid";
inline constexpr const char* linkMidHigh = "link_mid_high";
} // namespace ParamIDs

juce::String bandParamID (BandId band, const char* name);

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
