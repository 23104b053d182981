#include "HostPlayHead.h"

#include <cmath>

HostPlayHead::HostPlayHead (double sampleRateIn, double bpmIn, double startQuarters, Report reportIn)
    : sampleRate (sampleRateIn),
      bpm (bpmIn),
      report (reportIn),
      samplePosition (static_cast<juce::int64> (std::llround (startQuarters * 60.0 / bpmIn * sampleRateIn)))
{
}

juce::Optional<juce::AudioPlayHead::PositionInfo> HostPlayHead::getPosition() const
{
    constexpr int beatsPerBar = 4;
    const double seconds = static_cast<double> (samplePosition) / sampleRate;

    PositionInfo info;
    info.setIsPlaying (true);
    info.setBpm (bpm);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { beatsPerBar, 4 });
    info.setTimeInSamples (samplePosition);
    info.setTimeInSeconds (seconds);
    if (report == Report::timeAndTempoOnly)
        return info;

    const double quarters = seconds * bpm / 60.0;
    const double barStart = std::floor (quarters / beatsPerBar) * beatsPerBar;
    info.setPpqPosition (quarters);
    info.setPpqPositionOfLastBarStart (barStart);
    info.setBarCount (static_cast<juce::int64> (barStart) / beatsPerBar);
    return info;
}

void HostPlayHead::advance (int numSamples) noexcept
{
    samplePosition += numSamples;
}
