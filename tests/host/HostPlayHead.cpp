/*
 * Converts between song position in quarters and samples through a piecewise tempo map, then
 * reports the current sample as tempo, quarters and bar according to the Report mode. locate and
 * advance are the only moves of the sample position.
 */
#include "HostPlayHead.h"

#include <cmath>

HostPlayHead::HostPlayHead (double sampleRateIn, double bpm, double startQuarters, Report reportIn,
                            juce::AudioPlayHead::TimeSignature signatureIn)
    : sampleRate (sampleRateIn),
      tempoMap { { 0.0, bpm } },
      report (reportIn),
      signature (signatureIn)
{
    // At 48 kHz and 120 BPM, a start of 0.5 quarters becomes 0.25 s, which is sample 12000.
    locate (startQuarters);
}

void HostPlayHead::changeTempoAt (double quarters, double bpm)
{
    tempoMap.push_back ({ quarters, bpm });
}

void HostPlayHead::locate (double quarters)
{
    samplePosition = static_cast<juce::int64> (std::llround (sampleAt (quarters)));
}

const HostPlayHead::TempoChange& HostPlayHead::tempoAt (double quarters) const
{
    size_t i = 0;
    // A change placed exactly at quarters already applies.
    while (i + 1 < tempoMap.size() && tempoMap[i + 1].quarters <= quarters)
        ++i;
    return tempoMap[i];
}

double HostPlayHead::sampleAt (double quarters) const
{
    double seconds = 0.0;
    for (size_t i = 0; i < tempoMap.size() && tempoMap[i].quarters < quarters; ++i)
    {
        // Each segment is clipped at the next change or at quarters: 120 BPM, then 100 BPM from
        // quarter 7, puts quarter 9 at 3.5 + 1.2 = 4.7 s.
        const double end = i + 1 < tempoMap.size() ? std::min (quarters, tempoMap[i + 1].quarters) : quarters;
        seconds += (end - tempoMap[i].quarters) * 60.0 / tempoMap[i].bpm;
    }
    return seconds * sampleRate;
}

double HostPlayHead::quartersAt (juce::int64 sample) const
{
    const double seconds = static_cast<double> (sample) / sampleRate;
    size_t i = 0;
    // Steps to the last segment that starts at or before the sample's time, then adds quarters at
    // that segment's tempo.
    while (i + 1 < tempoMap.size() && sampleAt (tempoMap[i + 1].quarters) / sampleRate <= seconds)
        ++i;
    return tempoMap[i].quarters + (seconds - sampleAt (tempoMap[i].quarters) / sampleRate) * tempoMap[i].bpm / 60.0;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> HostPlayHead::getPosition() const
{
    const double quarters = quartersAt (samplePosition);
    const double bpm = tempoAt (quarters).bpm;
    // Bar length in quarters: 6/8 gives 3 and 4/4 gives 4.
    const double barQuarters = signature.numerator * 4.0 / signature.denominator;
    // A position a rounding below a bar line is on it, as a host's own grid has it.
    const double bar = std::floor (quarters / barQuarters + 1.0e-9);

    PositionInfo info;
    info.setIsPlaying (true);
    info.setTimeSignature (signature);
    info.setTimeInSamples (samplePosition);
    info.setTimeInSeconds (static_cast<double> (samplePosition) / sampleRate);
    // Each mode fills in only what that kind of host gives; sample time and seconds are set in
    // every mode.
    switch (report)
    {
        case Report::timeAndTempoOnly:
            info.setBpm (bpm);
            break;
        case Report::lv2ClientPosition:
            info.setBpm (bpm);
            info.setBarCount (static_cast<juce::int64> (bar));
            break;
        case Report::musicalPosition:
            info.setBpm (bpm);
            info.setPpqPosition (quarters);
            info.setPpqPositionOfLastBarStart (bar * barQuarters);
            info.setBarCount (static_cast<juce::int64> (bar));
            break;
    }
    return info;
}

void HostPlayHead::advance (int numSamples) noexcept
{
    samplePosition += numSamples;
}
