#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// What JUCE 7.0.5's LV2 client leaves out of the play head, filled in for the block loop. The
// client passes LV2's beat on in the host's beat unit, not in quarters, and keeps only the last
// position the host sent with a block, wherever in the block it lay. Hosts send time:beat, or bar
// and beat in bar (which our patched client turns into a beat position), or only bar and time in
// samples; many send nothing while nothing changes.
//
// The song position is kept here between the host's positions: contiguous blocks (told apart
// from a jump by the host's time in samples) advance it with each block's tempo, and a position
// inside a block (a tempo change there) places the next block. Without any beat from the host a
// jump takes it from the host's time in samples and bar, and a host that sends its bar with every
// block corrects a wrong guess at the next bar line. The tempo is taken per quarter note unless
// the host's positions move steadily at another pulse. Audio thread only; no allocation.
class Lv2HostPosition
{
public:
    using PositionInfo = juce::AudioPlayHead::PositionInfo;

    // Rewrites this block's play head reading in quarter notes: tempo per quarter and the block's
    // start in quarters, also where the host gave none. `position` is empty when the host sent nothing.
    void complete (juce::Optional<PositionInfo>& position, int numSamples, double sampleRate) noexcept;

private:
    double measurePulse (juce::int64 sample, double hostQuarters, double hostTempo, bool contiguous, double sampleRate) noexcept;
    double locate (const PositionInfo& position, juce::int64 sample, double tempo, double sampleRate) noexcept;
    bool meetBarLine (const PositionInfo& position, double& blockStart, double quartersPerSample) noexcept;

    // Set while the blocks are contiguous in the host's time: `quarters` is the song position at
    // the host's sample `nextSample`, where the next block should start, at `tempo`.
    bool following = false;
    juce::int64 nextSample = 0;
    double quarters = 0.0;
    double tempo = 0.0;
    double lastBlockQuarters = 0.0;

    // Where the current tempo began, as far as these blocks have seen: a jump to a later sample
    // at the same tempo counts on from there.
    bool hasTempoStart = false;
    juce::int64 tempoStartSample = 0;
    double tempoStartQuarters = 0.0;
    double tempoStartBpm = 0.0;

    // The host's tempo counts its pulse, which LV2 does not name: a quarter until the host's beat
    // positions show another, measured from `pulseFromSample` (where the host's position and
    // tempo were last taken up afresh, or jumped) to `pulseLastSample`, the last block's.
    double pulseQuarters = 1.0;
    bool measuringPulse = false;
    juce::int64 pulseFromSample = 0;
    double pulseFromQuarters = 0.0;
    double pulseFromBpm = 0.0;
    juce::int64 pulseLastSample = 0;
    double pulseLastQuarters = 0.0;

    // After a jump placed at the start of the host's bar (the estimate missed that bar), the
    // host's next bar line shows whether that guess held.
    bool awaitingBarLine = false;
    juce::int64 guessedBar = 0;
};
