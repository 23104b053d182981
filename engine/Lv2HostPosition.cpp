#include "Lv2HostPosition.h"

#include <cmath>

namespace
{
// Beyond this a time in samples is no song's (millennia at any rate) and its arithmetic could overflow.
constexpr juce::int64 maxHostSample = juce::int64 (1) << 53;

// LV2 counts tempo and beats in the time signature's beat unit; without a signature they are
// taken as they come.
double quartersPerBeat (const juce::AudioPlayHead::PositionInfo& position) noexcept
{
    if (const auto signature = position.getTimeSignature(); signature.hasValue() && signature->denominator > 0)
        return 4.0 / signature->denominator;
    return 1.0;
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
    if (bpm.hasValue())
        info.setBpm (*bpm * scale);

    if (const auto beat = info.getPpqPosition(); beat.hasValue())
    {
        info.setPpqPosition (*beat * scale);
        following = false;
        return;
    }

    const auto sample = info.getTimeInSamples();
    const double blockTempo = bpm.hasValue() ? *bpm * scale : 0.0;
    if (! info.getIsPlaying() || ! sample.hasValue() || *sample > maxHostSample || *sample < -maxHostSample
        || ! (blockTempo > 0.0 && std::isfinite (blockTempo)))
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
