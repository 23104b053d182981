/*
 * Drives the processor's block processing end to end through the test harness. Most tests build a
 * fresh processor, set parameters by plain value, sometimes attach a TestPlayHead, then call
 * prepareProcessor and push constant, probe or random signals through processConstant or
 * processBuffer. Results are read back from the output samples and from the per-band atomics the
 * processor publishes (envPhase, envRateHz, envGain), plus lastBlockTimeMs. Parameters changed
 * between blocks take effect from the next block. Phase checks use a wrap-aware distance because
 * published phases live in [0, 1).
 */
#include "engine/PluginProcessor.h"
#include "engine/PumpEnvelope.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

namespace
{
// Wraps any real value into [0, 1), negatives included: -0.25 gives 0.75 and 1.15 gives 0.15,
// which is how offsets past a full cycle fold back.
double fractional (double x)
{
    return x - std::floor (x);
}

// Published phase of a block's last sample, from the phase its first sample uses.
double lastSamplePhase (double startPhase, double rateHz, double sampleRate, int numSamples)
{
    // The first sample sits at startPhase and each later one adds rateHz / sampleRate. For
    // example, a 480-sample block at 2 Hz and 48 kHz starting at 0.25 ends at 0.25 + 479 * 2 /
    // 48000 ≈ 0.26996.
    return fractional (startPhase + (numSamples - 1) * rateHz / sampleRate);
}

// Phases close to 1 and to 0 are the same point of the cycle.
void expectPhaseNear (double actual, double expected, double tolerance)
{
    // Shifting the difference by half a cycle, wrapping, then shifting back gives a signed
    // distance in [-0.5, 0.5). So 0.99999 against 0.00001 is 0.00002 apart, not 0.99998.
    const auto distance = std::abs (fractional (actual - expected + 0.5) - 0.5);
    EXPECT_LT (distance, tolerance) << "phase " << actual << ", expected " << expected;
}

double rms (const float* data, int numSamples)
{
    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
        sum += (double) data[i] * data[i];
    return std::sqrt (sum / numSamples);
}
} // namespace

TEST (BlockProcessing, SyncedBandsLockToTheHostPosition)
{
    struct Case
    {
        const char* name;
        double bpm;
        double quarters;
        int rate;
        int rateMod;
        float phaseOffset;
        int blockSize;
        double startPhase; // offset included
        double rateHz;
    };
    // Expected values follow from quarters and cycle length, reading the rate indices by the case
    // names. A 1/4 cycle is one quarter, so quarter 3.25 gives phase 0.25, and 120 BPM gives 2 Hz.
    // Dotted stretches the cycle to 1.5 quarters: 3.25 / 1.5 wraps to 0.1667 and 2 / 1.5 gives
    // 1.333 Hz. 2/1 spans 8 quarters, giving 0.40625 and 0.25 Hz. A 1/16 triplet is 1/6 quarter,
    // so quarter 1 lands on 0, and 90 BPM gives 1.5 * 6 = 9 Hz. Offsets add their percent, so 0.25
    // + 0.90 wraps to 0.15.
    const Case cases[] = {
        { "1/4 at 120 BPM, quarter 3.25", 120.0, 3.25, 3, 0, 0.0f, 1, 0.25, 2.0 },
        { "1/4 with a 480-sample block", 120.0, 3.25, 3, 0, 0.0f, 480, 0.25, 2.0 },
        { "1/4 dotted", 120.0, 3.25, 3, 1, 0.0f, 1, 3.25 / 1.5 - 2.0, 4.0 / 3.0 },
        { "2/1 straight", 120.0, 3.25, 0, 0, 0.0f, 1, 3.25 / 8.0, 0.25 },
        { "1/16 triplet at 90 BPM", 90.0, 1.0, 5, 2, 0.0f, 1, 0.0, 9.0 },
        { "phase offset 25", 120.0, 3.25, 3, 0, 25.0f, 1, 0.5, 2.0 },
        { "phase offset 90 wraps", 120.0, 3.25, 3, 0, 90.0f, 1, 0.15, 2.0 },
    };

    constexpr double sampleRate = 48000.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh processor per case, so no phase carries over between cases; the play head and
        // parameters are set before prepareProcessor.
        OndrelAudioProcessor processor;
        TestPlayHead playHead;
        playHead.setPlaying (c.bpm, c.quarters);
        processor.setPlayHead (&playHead);
        setPlain (processor, "band_mid_rate", (float) c.rate);
        setPlain (processor, "band_mid_rate_mod", (float) c.rateMod);
        setPlain (processor, "band_mid_phase_offset", c.phaseOffset);
        ASSERT_TRUE (prepareProcessor (processor, sampleRate, c.blockSize));

        // With a 1-sample block the published phase is the host phase itself; with 480 samples it
        // has run 479 samples past it.
        processConstant (processor, 2, c.blockSize);
        // Index 1 is the band whose band_mid_ parameters were set.
        EXPECT_NEAR (processor.envRateHz[1].load(), c.rateHz, 1.0e-4);
        expectPhaseNear (processor.envPhase[1].load(), lastSamplePhase (c.startPhase, c.rateHz, sampleRate, c.blockSize), 1.0e-5);
    }
}

// One transport story, block by block: the processor's own position runs on while the host is
// stopped, at the tempo a stopped host reports too, and a tempo of 0 or none keeps the last tempo
// the host gave.
TEST (BlockProcessing, TransportAndTempoSequence)
{
    // How the play head answers: with no position, or with a position that is stopped or playing.
    enum class Report { nothing, stopped, playing };
    struct Step
    {
        const char* name;
        Report report;
        bool hasBpm;
        double bpm;
        bool hasQuarters;
        double quarters;
        double startPhase;
        double rateHz;
    };
    // Steps share one processor and each is a 4800-sample block, 0.1 s at 48 kHz. Unless a playing
    // host gives quarters, each startPhase is the previous one plus 0.1 s at the previous rate:
    // 0.25 + 2.5 * 0.1 = 0.5, then 0.75, then 1.0 wrapping to 0, then 0.25 at the kept 150 BPM.
    // The 90 BPM step starts at 0.5 and only then runs at 1.5 Hz. Quarter 7.9 jumps to 0.9, and
    // playing without quarters continues 0.9 + 0.1 to 0 at 60 BPM.
    const Step steps[] = {
        { "no position yet: 120 BPM from quarter 0", Report::nothing, false, 0.0, false, 0.0, 0.0, 2.0 },
        { "playing at 150 BPM from quarter 3.25", Report::playing, true, 150.0, true, 3.25, 0.25, 2.5 },
        { "stopped: keeps cycling at 150 BPM", Report::stopped, true, 150.0, true, 3.25, 0.5, 2.5 },
        { "stopped with tempo 0", Report::stopped, true, 0.0, true, 3.25, 0.75, 2.5 },
        { "stopped without tempo", Report::stopped, false, 0.0, true, 3.25, 0.0, 2.5 },
        { "no position at all", Report::nothing, false, 0.0, false, 0.0, 0.25, 2.5 },
        { "stopped at 90 BPM: takes the tempo", Report::stopped, true, 90.0, true, 3.25, 0.5, 1.5 },
        { "playing again: jumps to the host position", Report::playing, true, 60.0, true, 7.9, 0.9, 1.0 },
        { "playing without a position", Report::playing, true, 60.0, false, 0.0, 0.0, 1.0 },
    };

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 4800;
    OndrelAudioProcessor processor;
    TestPlayHead playHead;
    processor.setPlayHead (&playHead);
    ASSERT_TRUE (prepareProcessor (processor, sampleRate, blockSize));

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        // Clearing info first stops a tempo or quarter of the previous step from leaking into this
        // one.
        playHead.info = {};
        playHead.reportsPosition = step.report != Report::nothing;
        playHead.info.setIsPlaying (step.report == Report::playing);
        if (step.hasBpm)
            playHead.info.setBpm (step.bpm);
        if (step.hasQuarters)
            playHead.info.setPpqPosition (step.quarters);

        processConstant (processor, 2, blockSize);
        // With default parameters every band runs the same synced rate, so all bands must match
        // the step.
        for (int b = 0; b < numBands; ++b)
        {
            EXPECT_NEAR (processor.envRateHz[(size_t) b].load(), step.rateHz, 1.0e-4) << bandNames[b];
            expectPhaseNear (processor.envPhase[(size_t) b].load(),
                             lastSamplePhase (step.startPhase, step.rateHz, sampleRate, blockSize), 1.0e-5);
        }
    }
}

// A host that places the block only by its time in samples still puts synced bands on its beat
// grid while it plays; a musical position wins when there is one; otherwise the own clock runs.
TEST (BlockProcessing, SyncedBandsTakeTheHostTimeWhenThereIsNoMusicalPosition)
{
    struct Case
    {
        const char* name;
        bool reports;
        bool playing;
        // samples is the host time in samples and counts only when hasSamples is set.
        double bpm; // 0: none given
        bool hasQuarters;
        double quarters;
        bool hasSamples;
        juce::int64 samples;
        double startPhase;
        double rateHz;
    };
    // Time converts to quarters through the tempo. 78000 / 48000 = 1.625 s, which at 2 quarters
    // per second is quarter 3.25, phase 0.25. 56000 / 48000 s at 1.5 quarters per second is
    // quarter 1.75, phase 0.75. When stopped, or missing tempo or time, the own clock starts at 0.
    // It runs at the host tempo when one is given (90 BPM gives 1.5 Hz) and at 120 BPM otherwise.
    const Case cases[] = {
        { "musical position wins over the time", true, true, 120.0, true, 3.25, true, 0, 0.25, 2.0 },
        { "time and tempo, playing: quarter 3.25", true, true, 120.0, false, 0.0, true, 78000, 0.25, 2.0 },
        { "time and tempo at 90 BPM: quarter 1.75", true, true, 90.0, false, 0.0, true, 56000, 0.75, 1.5 },
        { "time and tempo, stopped: own clock", true, false, 120.0, false, 0.0, true, 78000, 0.0, 2.0 },
        { "time without tempo: own clock", true, true, 0.0, false, 0.0, true, 78000, 0.0, 2.0 },
        { "tempo without time: own clock", true, true, 90.0, false, 0.0, false, 0, 0.0, 1.5 },
        { "no position at all: own clock", false, false, 0.0, false, 0.0, false, 0, 0.0, 2.0 },
    };

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OndrelAudioProcessor processor;
        TestPlayHead playHead;
        playHead.reportsPosition = c.reports;
        playHead.info.setIsPlaying (c.playing);
        if (c.bpm > 0.0)
            playHead.info.setBpm (c.bpm);
        if (c.hasQuarters)
            playHead.info.setPpqPosition (c.quarters);
        if (c.hasSamples)
            playHead.info.setTimeInSamples (c.samples);
        processor.setPlayHead (&playHead);
        ASSERT_TRUE (prepareProcessor (processor, sampleRate, blockSize));

        processConstant (processor, 2, blockSize);
        for (int b = 0; b < numBands; ++b)
        {
            EXPECT_NEAR (processor.envRateHz[(size_t) b].load(), c.rateHz, 1.0e-4) << bandNames[b];
            expectPhaseNear (processor.envPhase[(size_t) b].load(),
                             lastSamplePhase (c.startPhase, c.rateHz, sampleRate, blockSize), 1.0e-5);
        }
    }
}

TEST (BlockProcessing, FreeRunningPhaseContinuesAcrossBlocksAndRelocksWhenSynced)
{
    constexpr double sampleRate = 48000.0;
    OndrelAudioProcessor processor;
    TestPlayHead playHead;
    playHead.setPlaying (120.0, 1.75);
    processor.setPlayHead (&playHead);
    // Sync mode 1 runs the high band at band_high_rate_hz from phase 0, ignoring the host's
    // quarter 1.75; mode 0 is the synced mode used at the end.
    setPlain (processor, "band_high_sync_mode", 1.0f);
    setPlain (processor, "band_high_rate_hz", 2.0f);
    ASSERT_TRUE (prepareProcessor (processor, sampleRate, 4096));

    // The blocks total 25196 samples, just over one 24000-sample cycle. Mixed sizes from 1 to the
    // prepared maximum check that the phase depends only on the running sample count, not on how
    // it was split into blocks.
    const int blockSizes[] = { 1, 7, 512, 100, 4096, 4096, 4096, 4096, 4096, 4096 };
    int samplesSoFar = 0;
    for (int blockSize : blockSizes)
    {
        processConstant (processor, 2, blockSize);
        samplesSoFar += blockSize;
        SCOPED_TRACE (juce::String (samplesSoFar) + " samples");
        EXPECT_NEAR (processor.envRateHz[2].load(), 2.0f, 1.0e-5f);
        // 2 Hz at 48 kHz: 1/24000 of a cycle per sample.
        expectPhaseNear (processor.envPhase[2].load(), fractional ((samplesSoFar - 1) / 24000.0), 1.0e-5);
    }

    // Back to synced: the very next 1-sample block must jump to the host's quarter 1.75, phase
    // 0.75 of the 1/4 cycle, instead of continuing the free phase.
    setPlain (processor, "band_high_sync_mode", 0.0f);
    processConstant (processor, 2, 1);
    expectPhaseNear (processor.envPhase[2].load(), 0.75, 1.0e-6);
    EXPECT_NEAR (processor.envRateHz[2].load(), 2.0f, 1.0e-5f);
}

namespace
{
// The envelope target of a shape at full depth, bent by the curve as the band reads its parameter.
std::function<double (double)> shapeTarget (Shape shape, float curvePercent)
{
    // Curve arrives as a percent and is passed on as a fraction (60 becomes 0.6), so the expected
    // target comes from the same evaluateShape the band uses.
    return [shape, curvePercent] (double p) { return (double) PumpEnvelope::evaluateShape (shape, p, curvePercent * 0.01f); };
}
} // namespace

// Sample by sample (one-sample blocks publish every envelope value): the envelope follows the
// shape's target through the 1 ms one-pole, the published phase carries the offset but neither
// reverse nor hold, and DC (all in the low band once the crossover has settled) comes out as the
// unmodulated crossover passes it, scaled by the published envelope.
TEST (BlockProcessing, EnvelopeFollowsShapeHoldReverseAndOffset)
{
    // Shape indices follow the order used with shapeTarget: 0 Pump, 1 Double Pump, 2 Sine, 3
    // Triangle, 4 Square, 5 Hold Pump.
    struct Case
    {
        const char* name;
        float hold;
        bool reverse;
        float phaseOffset;
        int shape;
        float curve;
        std::function<double (double)> target; // envelope target at published phase p
    };
    // Targets are written against the published phase, which includes the offset. With hold 50,
    // phase 0.75 gives (0.75 - 0.5) / 0.5 = 0.5. Reverse with hold falls from 1 at phase 0 to 0 at
    // phase 0.5 and stays 0 after.
    const Case cases[] = {
        { "Pump rises linearly", 0.0f, false, 0.0f, 0, 0.0f, [] (double p) { return p; } },
        { "reverse Pump falls", 0.0f, true, 0.0f, 0, 0.0f, [] (double p) { return 1.0 - p; } },
        { "hold 50 keeps the first half at 0", 50.0f, false, 0.0f, 0, 0.0f,
          [] (double p) { return p <= 0.5 ? 0.0 : (p - 0.5) / 0.5; } },
        { "offset 25 shifts a quarter cycle", 0.0f, false, 25.0f, 0, 0.0f, [] (double p) { return p; } },
        { "reverse with hold and offset", 50.0f, true, 25.0f, 0, 0.0f,
          [] (double p) { return 1.0 - p <= 0.5 ? 0.0 : (0.5 - p) / 0.5; } },
        { "Square", 0.0f, false, 0.0f, 4, 0.0f, [] (double p) { return p < 0.5 ? 0.0 : 1.0; } },
        { "Pump at curve 60", 0.0f, false, 0.0f, 0, 60.0f, shapeTarget (Shape::pump, 60.0f) },
        { "Double Pump at curve -40", 0.0f, false, 0.0f, 1, -40.0f, shapeTarget (Shape::doublePump, -40.0f) },
        { "Sine at curve 30", 0.0f, false, 0.0f, 2, 30.0f, shapeTarget (Shape::sine, 30.0f) },
        { "Triangle at curve -50", 0.0f, false, 0.0f, 3, -50.0f, shapeTarget (Shape::triangle, -50.0f) },
        { "Hold Pump at curve 40", 0.0f, false, 0.0f, 5, 40.0f, shapeTarget (Shape::holdPump, 40.0f) },
    };

    constexpr double sampleRate = 48000.0;
    // The low band's default free rate is 2 Hz, so one cycle is 24000 samples at 48 kHz. length
    // runs a quarter cycle past it so the wrap back to phase 0 is crossed.
    constexpr int cycle = 24000; // 2 Hz
    constexpr int length = cycle + cycle / 4;
    // Per-sample step of a one-pole whose 1 ms time constant is 48 samples at 48 kHz: 1 -
    // e^(-1/48) ≈ 0.0206.
    const double coefficient = 1.0 - std::exp (-1.0 / 48.0);

    // What the crossover alone makes of the DC.
    OndrelAudioProcessor unmodulated;
    // Depth 0 on every band leaves only the crossover. One block of the whole length records its
    // DC response sample by sample in passed, the reference the modulated output is scaled from.
    setAllDepths (unmodulated, 0.0f);
    ASSERT_TRUE (prepareProcessor (unmodulated, sampleRate, length));
    const auto passed = processConstant (unmodulated, 2, length, 1.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OndrelAudioProcessor processor;
        // Sync mode 1 frees the low band from the host, so its phase starts at 0 with the first
        // sample.
        setPlain (processor, "band_low_sync_mode", 1.0f);
        setPlain (processor, "band_low_depth", 100.0f);
        setPlain (processor, "band_low_hold", c.hold);
        setPlain (processor, "band_low_reverse", c.reverse ? 1.0f : 0.0f);
        setPlain (processor, "band_low_phase_offset", c.phaseOffset);
        setPlain (processor, "band_low_shape", (float) c.shape);
        setPlain (processor, "band_low_curve", c.curve);
        // Prepared for 1-sample blocks, so every sample's envelope state is published and read.
        ASSERT_TRUE (prepareProcessor (processor, sampleRate, 1));

        juce::AudioBuffer<float> buffer (2, 1);
        // The model assumes a gain of 1 before the first sample.
        double previous = 1.0;
        double worstPhase = 0.0, worstGain = 0.0, worstOutput = 0.0;
        for (int i = 0; i < length; ++i)
        {
            buffer.setSample (0, 0, 1.0f);
            buffer.setSample (1, 0, 1.0f);
            processBuffer (processor, buffer);

            // Sample i sits at i / 24000 of a cycle plus the offset fraction; for example, i = 0
            // with offset 25 gives 0.25.
            const double expectedPhase = fractional (i / (double) cycle + c.phaseOffset * 0.01);
            const double published = processor.envPhase[0].load();
            worstPhase = std::max (worstPhase, std::abs (fractional (published - expectedPhase + 0.5) - 0.5));

            // One step of the 1 ms one-pole from the previous published value; a sample right at a
            // jump of the target (cycle start, square edge) is left out, its side is a rounding matter.
            const double gain = processor.envGain[0].load();
            // The target is probed 1e-5 of a cycle on either side of the published phase. A
            // difference over 1e-3 marks a jump, such as the wrap at cycle start or the Square
            // edge at 0.5.
            const bool atJump = std::abs (c.target (fractional (published - 1.0e-5)) - c.target (fractional (published + 1.0e-5))) > 1.0e-3;
            if (! atJump)
                worstGain = std::max (worstGain, std::abs (gain - (previous + coefficient * (c.target (published) - previous))));
            // Continuing from the published gain rather than the model's own keeps a skipped jump
            // sample from spreading into later comparisons.
            previous = gain;

            // After a tenth of a second the DC step has left the mid and high bands; what float
            // rounding leaves there is scaled by their own envelopes.
            if (i >= cycle / 5)
                for (int ch = 0; ch < 2; ++ch)
                    worstOutput = std::max (worstOutput, std::abs (buffer.getSample (ch, 0) - gain * passed[(size_t) i]));
        }
        EXPECT_LT (worstPhase, 1.0e-5);
        EXPECT_LT (worstGain, 1.0e-5);
        EXPECT_LT (worstOutput, 1.0e-5);
    }
}

namespace
{
// Four probes, each meant to fall in one band: DC for low, a 700 Hz sine for mid, and for high
// either a 12 kHz sine or ±1 alternating at half the sample rate.
enum class Probe { lowDC, mid700Hz, high12kHz, highNyquist };

// A probe that lies (almost) entirely inside one band at the default crossovers.
struct ProbeSignal
{
    Probe probe;
    double sampleRate;
    // Runs across fill calls so the sine and the alternation continue unbroken from block to
    // block.
    long long position = 0;

    void fill (juce::AudioBuffer<float>& buffer)
    {
        // Only the sine probes use this frequency.
        const double frequency = probe == Probe::mid700Hz ? 700.0 : 12000.0;
        for (int i = 0; i < buffer.getNumSamples(); ++i, ++position)
        {
            const float x = probe == Probe::lowDC         ? 1.0f
                            : probe == Probe::highNyquist ? (position % 2 == 0 ? 1.0f : -1.0f)
                                                          : (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (double) position / sampleRate);
            // Every channel gets the same sample, so each channel shows the same band gain.
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, i, x);
        }
    }
};

// Writes all three switches at once, so a step never inherits a solo from the step before.
void setSolos (OndrelAudioProcessor& processor, bool low, bool mid, bool high)
{
    setPlain (processor, "band_low_solo", low ? 1.0f : 0.0f);
    setPlain (processor, "band_mid_solo", mid ? 1.0f : 0.0f);
    setPlain (processor, "band_high_solo", high ? 1.0f : 0.0f);
}
} // namespace

TEST (BlockProcessing, SoloKeepsOnlyTheSoloedBands)
{
    struct Step
    {
        const char* name;
        bool solo[3];
        bool midBypass;
        bool audible[3]; // low, mid, high probe
    };
    // Steps share one processor per probe and change solos from the previous step's state. audible
    // lists which probes must pass at unity.
    const Step steps[] = {
        { "solo mid", { false, true, false }, false, { false, true, false } },
        { "solo mid and high", { false, true, true }, false, { false, true, true } },
        { "no solo", { false, false, false }, false, { true, true, true } },
        { "solo low", { true, false, false }, false, { true, false, false } },
        { "bypassed mid still soloed", { false, true, false }, true, { false, true, false } },
    };
    const Probe probes[] = { Probe::lowDC, Probe::mid700Hz, Probe::high12kHz };

    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 4410;
    // Each probe gets its own processor, warmed by five blocks (0.5 s at 44.1 kHz) so the
    // crossover settles before any solo change.
    for (int probeIndex = 0; probeIndex < 3; ++probeIndex)
    {
        OndrelAudioProcessor processor;
        setAllDepths (processor, 0.0f);
        ASSERT_TRUE (prepareProcessor (processor, sampleRate, blockSize));
        ProbeSignal signal { probes[probeIndex], sampleRate };
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int i = 0; i < 5; ++i)
        {
            signal.fill (buffer);
            processBuffer (processor, buffer);
        }

        for (const auto& step : steps)
        {
            SCOPED_TRACE (juce::String (step.name) + ", probe of band " + bandNames[probeIndex]);
            setSolos (processor, step.solo[0], step.solo[1], step.solo[2]);
            setPlain (processor, "band_mid_bypass", step.midBypass ? 1.0f : 0.0f);
            // Three blocks per step; only the third, 0.2 s after the change, is measured, long
            // after the 20 ms solo glide ends.
            for (int i = 0; i < 3; ++i)
            {
                signal.fill (buffer);
                const double inputLevel = rms (buffer.getReadPointer (0), blockSize);
                processBuffer (processor, buffer);
                if (i == 2)
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        // Level relative to the input RMS: audible probes stay within 2 % of
                        // unity, and muted ones fall below 0.01 (-40 dB).
                        const double level = rms (buffer.getReadPointer (ch), blockSize) / inputLevel;
                        if (step.audible[probeIndex])
                            EXPECT_NEAR (level, 1.0, 0.02) << "channel " << ch;
                        else
                            EXPECT_LT (level, 0.01) << "channel " << ch;
                    }
            }
        }
    }
}

// A host toggles one band's solo while blocks run. Whether a block sees it on or off, that band
// itself stays fully audible; a block that saw it on for "any solo" and off for the band itself
// would fade every band. The probe carries (almost) only the toggled band, so its level is that
// band's solo gain.
TEST (BlockProcessing, ASoloToggledWhileBlocksRunNeverFadesTheToggledBand)
{
    struct Case
    {
        const char* name;
        const char* soloId;
        Probe probe;
    };
    const Case cases[] = {
        { "high solo toggled, Nyquist probe", "band_high_solo", Probe::highNyquist },
        { "low solo toggled, DC probe", "band_low_solo", Probe::lowDC },
    };

    constexpr double sampleRate = 44100.0;
    // 4-sample blocks give the toggling thread many block boundaries to land between, up to 200000
    // blocks or 800000 samples.
    constexpr int blockSize = 4;
    constexpr int blocks = 200000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OndrelAudioProcessor processor;
        setAllDepths (processor, 0.0f);
        ASSERT_TRUE (prepareProcessor (processor, sampleRate, blockSize));
        ProbeSignal signal { c.probe, sampleRate };
        juce::AudioBuffer<float> buffer (2, blockSize);
        // One second of warm-up (44100 / 4 = 11025 blocks) before toggling starts.
        for (int i = 0; i < (int) sampleRate / blockSize; ++i)
        {
            signal.fill (buffer);
            processBuffer (processor, buffer);
        }

        // The host thread writes through this reference while this thread processes, which is the
        // race under test.
        auto& solo = *processor.apvts.getParameter (c.soloId);
        std::atomic<bool> done { false };
        std::atomic<int> toggles { 0 };
        // Flips the solo as fast as it can until done is set; toggles counts the writes.
        std::thread host ([&] {
            for (bool on = true; ! done.load(); on = ! on)
            {
                solo.setValueNotifyingHost (on ? 1.0f : 0.0f);
                toggles.fetch_add (1);
            }
        });

        float quietest = 1.0f;
        int quietestBlock = -1;
        // Stops at the first sample whose magnitude drops to 0.999 or below and records its block;
        // both probes sit at magnitude 1 once settled.
        for (int block = 0; block < blocks && quietest > 0.999f; ++block)
        {
            signal.fill (buffer);
            processBuffer (processor, buffer);
            for (int i = 0; i < blockSize; ++i)
                if (std::abs (buffer.getSample (0, i)) < quietest)
                {
                    quietest = std::abs (buffer.getSample (0, i));
                    quietestBlock = block;
                }
        }
        // The thread is stopped and joined before asserting, so it no longer touches the
        // processor.
        done = true;
        host.join();

        // At least one toggle proves the thread ran while blocks were processed.
        EXPECT_GT (toggles.load(), 0);
        EXPECT_GT (quietest, 0.999f) << "level fell to " << quietest << " in block " << quietestBlock << " after "
                                     << toggles.load() << " toggles";
    }
}

// With DC (only the low band carries it) the output shows the low band's solo fade and the output
// gain directly: both are linear ramps of 882 samples at 44.1 kHz.
TEST (BlockProcessing, SoloAndOutputGainGlideOver20ms)
{
    struct Case
    {
        const char* name;
        // Applies one parameter edit. from and to are the DC output levels before and after the
        // glide.
        std::function<void (OndrelAudioProcessor&)> change;
        float from;
        float to;
    };
    const auto minus12dB = juce::Decibels::decibelsToGain (-12.0f);
    const Case cases[] = {
        { "soloing mid fades low out", [] (OndrelAudioProcessor& p) { setSolos (p, false, true, false); }, 1.0f, 0.0f },
        { "output to -12 dB", [] (OndrelAudioProcessor& p) { setPlain (p, "output_gain", -12.0f); }, 1.0f, minus12dB },
        { "output to +6 dB", [] (OndrelAudioProcessor& p) { setPlain (p, "output_gain", 6.0f); }, 1.0f,
          juce::Decibels::decibelsToGain (6.0f) },
    };

    constexpr double sampleRate = 44100.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OndrelAudioProcessor processor;
        setAllDepths (processor, 0.0f);
        // One second of unity DC lets the crossover settle before the change.
        ASSERT_TRUE (prepareProcessor (processor, sampleRate, 44100));
        processConstant (processor, 2, 44100, 1.0f);

        c.change (processor);
        const auto out = processConstant (processor, 2, 2000, 1.0f);
        for (int k : { 0, 1, 440, 880, 881, 882, 1999 })
        {
            // Ramp of 882 samples (20 ms at 44.1 kHz) whose first step already lands on sample 0.
            // Sample k is from + (to - from) * (k + 1) / 882, so the solo fade gives 1 - 441 / 882
            // = 0.5 at k = 440 and reaches to at k = 881.
            const float expected = k < 882 ? c.from + (c.to - c.from) * (float) (k + 1) / 882.0f : c.to;
            EXPECT_NEAR (out[(size_t) k], expected, 1.0e-4f) << "sample " << k;
        }
    }

    // Releasing the solo fades low back in over the same time.
    OndrelAudioProcessor processor;
    setAllDepths (processor, 0.0f);
    // Mid is soloed before prepare, so low starts muted and one second of DC leaves the output at
    // 0.
    setSolos (processor, false, true, false);
    ASSERT_TRUE (prepareProcessor (processor, sampleRate, 44100));
    processConstant (processor, 2, 44100, 1.0f);
    setSolos (processor, false, false, false);
    const auto out = processConstant (processor, 2, 1000, 1.0f);
    // Fading in: 441 / 882 = 0.5 at sample 440, and full level at 881.
    EXPECT_NEAR (out[440], 441.0f / 882.0f, 1.0e-4f);
    EXPECT_NEAR (out[881], 1.0f, 1.0e-4f);
}

// Mix scales the depth through a 20 ms ramp; the envelope then lags it through its 1 ms one-pole.
TEST (BlockProcessing, MixGlidesOver20msIntoTheEnvelope)
{
    constexpr double sampleRate = 44100.0;
    OndrelAudioProcessor processor;
    setPlain (processor, "mix", 0.0f);
    setPlain (processor, "band_low_depth", 100.0f);
    // Square at curve 100 stays at 0 for the first 95 % of a 2/1 cycle (4 s at 120 BPM).
    setPlain (processor, "band_low_shape", 4.0f);
    setPlain (processor, "band_low_curve", 100.0f);
    // Rate 0 is the 2/1 cycle; one second of warm-up stays well inside the first 3.8 s, where the
    // shape is 0.
    setPlain (processor, "band_low_rate", 0.0f);
    ASSERT_TRUE (prepareProcessor (processor, sampleRate, 44100));
    // With mix 0 the depth is scaled to nothing, so the envelope rests at 1 and the DC output is
    // 1.
    processConstant (processor, 2, 44100, 1.0f);

    setPlain (processor, "mix", 100.0f);
    const auto out = processConstant (processor, 2, 2000, 1.0f);

    // One-pole step for a 1 ms time constant, which is 44.1 samples at 44.1 kHz: about 0.0224.
    const double coefficient = 1.0 - std::exp (-1.0 / 44.1);
    double envelope = 1.0;
    double worst = 0.0;
    for (int k = 0; k < 2000; ++k)
    {
        // Mix climbs as (k + 1) / 882. With the shape at 0 and full depth, the envelope follows 1
        // - mix through the one-pole, trailing the linear ramp.
        const double mix = k < 882 ? (k + 1) / 882.0 : 1.0;
        envelope += coefficient * ((1.0 - mix) - envelope);
        worst = std::max (worst, std::abs (out[(size_t) k] - envelope));
    }
    EXPECT_LT (worst, 1.0e-4);
    // After the ramp ends at sample 881, 1118 more samples at a 44.1-sample time constant leave
    // the envelope at essentially 0.
    EXPECT_NEAR (out[1999], 0.0f, 1.0e-4f);
}

TEST (BlockProcessing, BandBypassGlidesTheEnvelopeBackToOne)
{
    constexpr double sampleRate = 48000.0;
    OndrelAudioProcessor processor;
    setPlain (processor, "band_mid_depth", 100.0f);
    setPlain (processor, "band_mid_sync_mode", 1.0f);
    // A 0.1 Hz free cycle moves only 0.001 of a cycle in 480 samples, which keeps the envelope
    // near its low point.
    setPlain (processor, "band_mid_rate_hz", 0.1f);
    ASSERT_TRUE (prepareProcessor (processor, sampleRate, 480));
    processConstant (processor, 2, 480);
    ASSERT_LT (processor.envGain[1].load(), 0.01f);

    setPlain (processor, "band_mid_bypass", 1.0f);
    // One sample after bypass the gain must have begun to rise, between 0.01 and 0.1, but be far
    // from 1.
    processConstant (processor, 2, 1);
    const auto afterOneSample = processor.envGain[1].load();
    EXPECT_GT (afterOneSample, 0.01f);
    EXPECT_LT (afterOneSample, 0.1f);

    // 960 more samples (20 ms at 48 kHz) must bring the gain to 1 within 1e-5.
    processConstant (processor, 2, 960);
    EXPECT_NEAR (processor.envGain[1].load(), 1.0f, 1.0e-5f);
}

TEST (BlockProcessing, GlobalBypassPassesAudioBitExactAndKeepsTheDisplayClock)
{
    struct Case
    {
        int numChannels;
        int blockSize;
    };
    const Case cases[] = { { 2, 512 }, { 1, 512 }, { 2, 1 }, { 2, 4096 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.numChannels) + " channels, block " + juce::String (c.blockSize));
        OndrelAudioProcessor processor;
        TestPlayHead playHead;
        playHead.setPlaying (128.0, 0.0);
        processor.setPlayHead (&playHead);
        // Output gain, a solo and a depth make the unbypassed output differ from the input, so an
        // unchanged buffer can only come from the bypass.
        setPlain (processor, "output_gain", -12.0f);
        setPlain (processor, "band_mid_solo", 1.0f);
        setPlain (processor, "band_low_depth", 100.0f);
        ASSERT_TRUE (prepareProcessor (processor, 48000.0, c.blockSize, c.numChannels));
        processConstant (processor, c.numChannels, 300, 0.5f);

        std::array<float, numBands> phases {}, rates {};
        for (int b = 0; b < numBands; ++b)
        {
            phases[(size_t) b] = processor.envPhase[(size_t) b].load();
            rates[(size_t) b] = processor.envRateHz[(size_t) b].load();
        }
        const auto timeStamp = processor.lastBlockTimeMs.load();
        // A positive stamp shows processing sets it, so keeping it unchanged below is a real
        // check.
        ASSERT_GT (timeStamp, 0.0);

        setPlain (processor, "global_bypass", 1.0f);
        // Moving host tempo and position under bypass checks that the published phases and rates
        // do not follow them.
        playHead.setPlaying (90.0, 17.3);
        // Seeded noise, so any altered sample fails memcmp; input is copied before buffer is
        // processed in place.
        juce::Random random (7);
        juce::AudioBuffer<float> buffer (c.numChannels, c.blockSize);
        for (int block = 0; block < 3; ++block)
        {
            for (int ch = 0; ch < c.numChannels; ++ch)
                for (int i = 0; i < c.blockSize; ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
            juce::AudioBuffer<float> input (buffer);
            processBuffer (processor, buffer);
            for (int ch = 0; ch < c.numChannels; ++ch)
                EXPECT_EQ (std::memcmp (buffer.getReadPointer (ch), input.getReadPointer (ch), sizeof (float) * (size_t) c.blockSize), 0)
                    << "channel " << ch << " block " << block;
        }

        // Under bypass every band publishes a gain of exactly 1, while phase, rate and time stamp
        // keep their pre-bypass values.
        for (int b = 0; b < numBands; ++b)
        {
            EXPECT_EQ (processor.envGain[(size_t) b].load(), 1.0f) << bandNames[b];
            EXPECT_EQ (processor.envPhase[(size_t) b].load(), phases[(size_t) b]) << bandNames[b];
            EXPECT_EQ (processor.envRateHz[(size_t) b].load(), rates[(size_t) b]) << bandNames[b];
        }
        EXPECT_EQ (processor.lastBlockTimeMs.load(), timeStamp);
    }
}

TEST (BlockProcessing, AnEmptyBlockKeepsTheDisplayButStampsTheTime)
{
    struct Case
    {
        const char* name;
        int numChannels;
    };
    const Case cases[] = { { "stereo buffer", 2 }, { "no channels", 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OndrelAudioProcessor processor;
        setPlain (processor, "band_low_sync_mode", 1.0f);
        setPlain (processor, "band_high_depth", 100.0f);
        ASSERT_TRUE (prepareProcessor (processor, 48000.0, 512));
        // Low runs free at its default 2 Hz; high modulates at full depth, so not every stored
        // gain is 1.
        processConstant (processor, 2, 700);

        std::array<float, numBands> gains {}, phases {};
        for (int b = 0; b < numBands; ++b)
        {
            gains[(size_t) b] = processor.envGain[(size_t) b].load();
            phases[(size_t) b] = processor.envPhase[(size_t) b].load();
        }
        const auto timeStamp = processor.lastBlockTimeMs.load();
        // Sleeping 2 ms lets the clock advance, so a fresh stamp compares strictly greater.
        juce::Thread::sleep (2);

        processConstant (processor, c.numChannels, 0);
        for (int b = 0; b < numBands; ++b)
        {
            EXPECT_EQ (processor.envGain[(size_t) b].load(), gains[(size_t) b]) << bandNames[b];
            EXPECT_EQ (processor.envPhase[(size_t) b].load(), phases[(size_t) b]) << bandNames[b];
        }
        EXPECT_GT (processor.lastBlockTimeMs.load(), timeStamp);

        // The free band's phase did not move: the next sample continues where sample 700 left off.
        processConstant (processor, 2, 1);
        // After 700 samples, the next one sits at 700 * 2 / 48000 ≈ 0.02917.
        expectPhaseNear (processor.envPhase[0].load(), 700.0 * 2.0 / 48000.0, 1.0e-6);
    }
}

TEST (BlockProcessing, ABufferWithoutChannelsStillRunsTheEnvelopes)
{
    OndrelAudioProcessor processor;
    setPlain (processor, "band_low_sync_mode", 1.0f);
    ASSERT_TRUE (prepareProcessor (processor, 48000.0, 512));
    // No channels, but 480 samples: the envelopes advance as usual. The last sample lands at 479 *
    // 2 / 48000 ≈ 0.01996, and the low band's default depth pulls its gain below 1.
    processConstant (processor, 0, 480);
    expectPhaseNear (processor.envPhase[0].load(), 479.0 * 2.0 / 48000.0, 1.0e-6);
    EXPECT_LT (processor.envGain[0].load(), 1.0f);
}
