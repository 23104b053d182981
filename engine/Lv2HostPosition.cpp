#include "Lv2HostPosition.h"

#include <cmath>

namespace
{
// Beyond this a time in samples is no song's (millennia at any rate) and its arithmetic could overflow.
constexpr juce::int64 maxHostSample = juce::int64 (1) << 53;

// How far a host's position may stray from a steady advance: twice Ardour's tick of 1/1920
// quarter, the coarsest rounding seen, and the float of its beat in the bar is far finer.
constexpr double hostRoundingQuarters = 1.0 / 960.0;

// LV2 counts beats in the time signature's beat unit; without a signature they are taken as
// they come.
double quartersPerBeat (const juce::AudioPlayHead::PositionInfo& position) noexcept
{
    if (const auto signature = position.getTimeSignature(); signature.hasValue() && signature->denominator > 0)
        return 4.0 / signature->denominator;
    return 1.0;
}

// Ardour 7 sends the beat in the bar as the meter's beat plus that beat's ticks over a quarter
// note's ticks, so in 6/8 each eighth runs from n to n + 0.5; read back in the meter's beats. With
// a beat unit of a half or longer the sum cannot be taken apart and is used as it comes.
double meterBeatsInBar (double barBeat, int beatUnit) noexcept
{
    if (beatUnit <= 4)
        return barBeat;
    const double whole = std::floor (barBeat);
    return whole + (barBeat - whole) * beatUnit / 4.0;
}
} // namespace

void Lv2HostPosition::complete (juce::Optional<PositionInfo>& position, int numSamples, double sampleRate) noexcept
{
    const auto advance = [&] {
        lastBlockQuarters = numSamples * (tempo / 60.0) / sampleRate;
        quarters = quarters + lastBlockQuarters;
        nextSample += numSamples;
    };

    if (! position.hasValue())
    {
        // Nothing sent: nothing changed, and the song runs on from where the last block ended.
        if (following)
        {
            PositionInfo runningOn;
            runningOn.setIsPlaying (true);
            runningOn.setBpm (tempo);
            runningOn.setPpqPosition (quarters);
            runningOn.setTimeInSamples (nextSample);
            position = runningOn;
            advance();
        }
        return;
    }

    auto& info = *position;
    const double scale = quartersPerBeat (info);
    const auto bpm = info.getBpm();
    const auto sample = info.getTimeInSamples();
    const double hostTempo = bpm.hasValue() ? *bpm : 0.0;
    const bool placed = info.getIsPlaying() && sample.hasValue() && *sample <= maxHostSample && *sample >= -maxHostSample
                        && hostTempo > 0.0 && std::isfinite (hostTempo);
    double blockTempo = hostTempo * pulseQuarters;
    if (bpm.hasValue())
        info.setBpm (blockTempo);

    if (auto beat = info.getPpqPosition(); beat.hasValue())
    {
        // A bar start comes only with a position made from bar and beat in the bar.
        if (const auto barStart = info.getPpqPositionOfLastBarStart(); barStart.hasValue())
        {
            if (const auto signature = info.getTimeSignature(); signature.hasValue())
                beat = *barStart + meterBeatsInBar (*beat - *barStart, signature->denominator);
            info.setPpqPositionOfLastBarStart (*barStart * scale);
        }
        const double hostQuarters = *beat * scale;
        info.setPpqPosition (hostQuarters);
        if (! placed || ! std::isfinite (hostQuarters))
        {
            following = false;
            measuringPulse = false;
            return;
        }

        blockTempo = hostTempo * measurePulse (*sample, hostQuarters, hostTempo, following && *sample >= nextSample && *sample < nextSample + numSamples, sampleRate);
        info.setBpm (blockTempo);

        awaitingBarLine = false;
        hasTempoStart = true;
        tempoStartSample = *sample;
        tempoStartQuarters = hostQuarters;
        tempoStartBpm = blockTempo;

        // A position inside the block marks a tempo change there (the client keeps the last one
        // the host sent). The block runs on at the tempo it began with, as the host's other
        // formats have it, and the next block starts where the host's position leads.
        if (following && *sample > nextSample && *sample < nextSample + numSamples)
        {
            info.setPpqPosition (quarters);
            info.setBpm (tempo);
            const double end = hostQuarters + static_cast<double> (nextSample + numSamples - *sample) * (blockTempo / 60.0) / sampleRate;
            lastBlockQuarters = end - quarters;
            quarters = end;
            tempo = blockTempo;
            nextSample += numSamples;
            return;
        }

        following = true;
        tempo = blockTempo;
        quarters = hostQuarters;
        nextSample = *sample;
        advance();
        return;
    }

    if (! placed)
    {
        following = false;
        return;
    }

    const bool contiguous = following && *sample == nextSample;
    double blockStart = contiguous ? quarters : locate (info, *sample, blockTempo, sampleRate);
    bool corrected = false;
    if (contiguous && awaitingBarLine)
        corrected = meetBarLine (info, blockStart, blockTempo / 60.0 / sampleRate);
    if (! contiguous || blockTempo != tempo || corrected)
    {
        hasTempoStart = true;
        tempoStartSample = *sample;
        tempoStartQuarters = blockStart;
        tempoStartBpm = blockTempo;
    }

    following = true;
    tempo = blockTempo;
    quarters = blockStart;
    nextSample = *sample;
    info.setPpqPosition (blockStart);
    advance();
}

double Lv2HostPosition::measurePulse (juce::int64 sample, double hostQuarters, double hostTempo, bool contiguous, double sampleRate) noexcept
{
    // The LV2 tempo is counted in the tempo's own pulse, which the host does not name (Ardour's
    // is a quarter unless the user picks another note); a host that places its blocks shows the
    // pulse by how far its position moves at a steady tempo. Over 50 ms a host's rounding of its
    // position stays far below the factor of two between note values. A position that jumps while
    // the host's time runs on (Ardour's bar and beat at a meter change) would read as another
    // pulse, so each block must lie where the stretch's advance so far leads, and the pulse is read
    // only once two advances agree.
    bool steady = measuringPulse && contiguous && hostTempo == pulseFromBpm && sample > pulseLastSample;
    const bool advanced = pulseLastSample > pulseFromSample;
    if (steady && advanced)
    {
        const double step = static_cast<double> (sample - pulseLastSample) / static_cast<double> (pulseLastSample - pulseFromSample);
        const double expected = pulseLastQuarters + (pulseLastQuarters - pulseFromQuarters) * step;
        // Both ends of the stretch and this block each carry the host's rounding.
        steady = std::abs (hostQuarters - expected) <= hostRoundingQuarters * (2.0 + 2.0 * step);
    }
    if (! steady)
    {
        measuringPulse = true;
        pulseFromSample = pulseLastSample = sample;
        pulseFromQuarters = pulseLastQuarters = hostQuarters;
        pulseFromBpm = hostTempo;
        return pulseQuarters;
    }

    pulseLastSample = sample;
    pulseLastQuarters = hostQuarters;
    const double seconds = static_cast<double> (sample - pulseFromSample) / sampleRate;
    if (! advanced || seconds < 0.05)
        return pulseQuarters;
    const double quartersPerPulse = (hostQuarters - pulseFromQuarters) / seconds * 60.0 / hostTempo;
    for (const double noteQuarters : { 0.25, 0.5, 1.0, 2.0, 4.0 })
        if (std::abs (quartersPerPulse / noteQuarters - 1.0) < 0.1)
            pulseQuarters = noteQuarters;
    return pulseQuarters;
}

double Lv2HostPosition::locate (const PositionInfo& position, juce::int64 sample, double bpm, double sampleRate) noexcept
{
    awaitingBarLine = false;
    const double quartersPerSample = bpm / 60.0 / sampleRate;
    const double estimate = hasTempoStart && sample >= tempoStartSample && bpm == tempoStartBpm
                                ? tempoStartQuarters + static_cast<double> (sample - tempoStartSample) * quartersPerSample
                                : static_cast<double> (sample) * bpm / 60.0 / sampleRate;

    // An estimate outside the host's bar missed a tempo change on the way; the bar's start is then
    // the nearest thing the host tells us (a locate to a marker or a range lands on one).
    const auto bar = position.getBarCount();
    const auto signature = position.getTimeSignature();
    if (bar.hasValue() && signature.hasValue() && signature->numerator > 0 && signature->denominator > 0)
    {
        const double barLength = signature->numerator * 4.0 / signature->denominator;
        const double barStart = static_cast<double> (*bar) * barLength;
        if (estimate < barStart - quartersPerSample || estimate > barStart + barLength + quartersPerSample)
        {
            awaitingBarLine = true;
            guessedBar = *bar;
            return barStart;
        }
    }
    return estimate;
}

bool Lv2HostPosition::meetBarLine (const PositionInfo& position, double& blockStart, double quartersPerSample) noexcept
{
    const auto bar = position.getBarCount();
    const auto signature = position.getTimeSignature();
    if (! bar.hasValue() || *bar == guessedBar)
        return false;

    awaitingBarLine = false;
    if (*bar != guessedBar + 1 || ! signature.hasValue() || signature->numerator <= 0 || signature->denominator <= 0)
        return false;

    // The host's bar line lies within the last block; a position outside it was a guess gone
    // wrong, and the middle of the last block is as near as the host lets us come.
    const double barStart = static_cast<double> (*bar) * (signature->numerator * 4.0 / signature->denominator);
    if (blockStart >= barStart - quartersPerSample && blockStart <= barStart + lastBlockQuarters + quartersPerSample)
        return false;
    blockStart = barStart + 0.5 * lastBlockQuarters;
    return true;
}
