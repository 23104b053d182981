#include "HostPlayHead.h"

#include <cmath>

HostPlayHead::HostPlayHead (double sampleRateIn, double bpmIn, double startQuartersIn)
    : sampleRate (sampleRateIn), bpm (bpmIn), startQuarters (startQuartersIn)
{
}

juce::Optional<juce::AudioPlayHead::PositionInfo> HostPlayHead::getPosition() const
{
    constexpr int beatsPerBar = 4;
    const double seconds = static_cast<double> (samplePosition) / sampleRate;
    const double quarters = startQuarters + seconds * bpm / 60.0;
    const double barStart = std::floor (quarters / beatsPerBar) * beatsPerBar;

    PositionInfo info;
    info.setIsPlaying (true);
    info.setBpm (bpm);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { beatsPerBar, 4 });
    info.setTimeInSamples (samplePosition);
    info.setTimeInSeconds (seconds);
    info.setPpqPosition (quarters);
    info.setPpqPositionOfLastBarStart (barStart);
    info.setBarCount (static_cast<juce::int64> (barStart) / beatsPerBar);
    return info;
}

void HostPlayHead::advance (int numSamples) noexcept
{
    samplePosition += numSamples;
}
