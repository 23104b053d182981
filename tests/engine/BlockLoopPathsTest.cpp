/*
 * Checks that the processor's block loop gives exactly the output of a plain per-sample loop
 * written out in ReferencePump, which reads the same parameters and play head. The plain loop
 * covers the three-band Linkwitz-Riley split, the synced or free cycle phase, the shape function
 * with hold and reverse, one-pole envelope smoothing, solo and output ramps, and crossover glides.
 * expectSameAsReference runs both side by side on random noise in blocks of random size. Between
 * blocks, changeBetweenBlocks moves parameters and transport the way host automation would. Each
 * case must match bit for bit in audio and in the published gain, phase and rate. One test runs
 * the case table with the scalar path forced on. The other runs it with the vector path, where the
 * reference also uses vector gains and each gain must be within one float ulp of the shape
 * function's.
 */
#include "engine/PluginProcessor.h"
#include "engine/PumpEnvelope.h"
#include "engine/SyncClock.h"
#include "support/FloatUlps.h"
#include "support/ProcessorHarness.h"
#include "support/VectorPathSwitch.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

namespace
{
// Wraps into [0, 1), also for negative input: -0.25 gives 0.75 and 1.2 gives 0.2.
double fractional (double x)
{
    return x - std::floor (x);
}

// The block loop as it was written first, one sample and one shape evaluation at a time, fed from
// the same parameters and play head as the processor: what every faster path must reproduce.
// With `vectorGains` each sample's gain is the vector path's instead, one position at a time, and
// its distance from the shape function's gain is recorded.
class ReferencePump
{
public:
    // Keeps a reference to the processor and reads its parameter atomics live on each call, so it
    // always sees what the processor's block sees.
    ReferencePump (OndrelAudioProcessor& processorToRead, bool useVectorGains)
        : processor (processorToRead), vectorGains (useVectorGains)
    {
    }

    void prepare (double rate, int blockSize, int channels)
    {
        sampleRate = rate;
        const juce::dsp::ProcessSpec spec { rate, (juce::uint32) blockSize, (juce::uint32) channels };
        for (auto* filter : { &lowSplit, &highSplit, &lowAllpass })
        {
            filter->prepare (spec);
            filter->reset();
        }
        lowSplit.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
        highSplit.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
        lowAllpass.setType (juce::dsp::LinkwitzRileyFilterType::allpass);

        for (auto& band : bands)
        {
            band = {};
            // One-pole coefficient for a 1 ms time constant. At 48000 Hz it is 1 − exp(−1/48),
            // about 0.0206 per sample.
            band.envCoeff = static_cast<float> (1.0 - std::exp (-1.0 / (0.001 * rate)));
            band.soloGain.reset (rate, 0.02);
            band.soloGain.setCurrentAndTargetValue (1.0f);
        }
        outputGain.reset (rate, 0.02);
        outputGain.setCurrentAndTargetValue (juce::Decibels::decibelsToGain (raw ("output_gain")));
        mix.reset (rate, 0.02);
        mix.setCurrentAndTargetValue (juce::jlimit (0.0f, 1.0f, raw ("mix") * 0.01f));
        xoverLowMid.reset (rate, 0.05);
        xoverLowMid.setCurrentAndTargetValue (raw ("xover_low_mid"));
        xoverMidHigh.reset (rate, 0.05);
        xoverMidHigh.setCurrentAndTargetValue (raw ("xover_mid_high"));
        setCutoffs (xoverLowMid.getCurrentValue(), xoverMidHigh.getCurrentValue());
        songPosition = 0.0;
    }

    void process (juce::AudioBuffer<float>& buffer, const juce::AudioPlayHead& playHead)
    {
        juce::ScopedNoDenormals noDenormals;
        const int n = buffer.getNumSamples();
        // Under global bypass the buffer is left untouched and the published gains read 1. Phase
        // and rate keep their last values.
        if (raw ("global_bypass") > 0.5f)
        {
            envGain.fill (1.0f);
            return;
        }

        outputGain.setTargetValue (juce::Decibels::decibelsToGain (raw ("output_gain")));
        mix.setTargetValue (juce::jlimit (0.0f, 1.0f, raw ("mix") * 0.01f));
        xoverLowMid.setTargetValue (raw ("xover_low_mid"));
        xoverMidHigh.setTargetValue (raw ("xover_mid_high"));
        // Steady crossovers are set once per block, gliding ones every 32 samples.
        if (! xoverLowMid.isSmoothing() && ! xoverMidHigh.isSmoothing())
            setCutoffs (xoverLowMid.skip (n), xoverMidHigh.skip (n));

        // lastBpm carries the last positive host tempo, starting at 120, across blocks that report
        // none.
        double tempo = lastBpm, hostQuarters = 0.0;
        bool playing = false, hasHostPosition = false;
        if (const auto position = playHead.getPosition())
        {
            const auto bpm = position->getBpm();
            if (bpm.hasValue() && *bpm > 0.0)
                tempo = lastBpm = *bpm;
            if (const auto ppq = position->getPpqPosition(); ppq.hasValue())
            {
                hasHostPosition = true;
                hostQuarters = *ppq;
            }
            playing = position->getIsPlaying();
        }
        // The host position is used only while it plays. Otherwise the loop's own song position
        // continues. At 120 bpm and 48000 Hz, a 480-sample block advances it by 480 × 2 / 48000 =
        // 0.02 quarters.
        const double blockStart = playing && hasHostPosition ? hostQuarters : songPosition;
        songPosition = blockStart + n * (tempo / 60.0) / sampleRate;

        bool solo[numBands], anySolo = false;
        // The assignment sits on the left of || so it runs for every band. Putting anySolo first
        // would skip it once a solo is found.
        for (int b = 0; b < numBands; ++b)
            anySolo = (solo[b] = bandRaw (b, "solo") > 0.5f) || anySolo;

        float depth[numBands], curve[numBands], hold[numBands];
        Shape shape[numBands];
        bool reverse[numBands], bypass[numBands];
        for (int b = 0; b < numBands; ++b)
        {
            auto& band = bands[(size_t) b];
            // Synced bands restart each block from the song position divided by the cycle length
            // in quarters. Free bands (sync_mode 1) carry their phase on at rate_hz per second.
            // Either way envRateHz is cycles per second: a one-quarter cycle at 120 bpm gives 2
            // Hz.
            const double cycle = SyncClock::cycleQuartersFromDivision (juce::roundToInt (bandRaw (b, "rate")),
                                                                      juce::roundToInt (bandRaw (b, "rate_mod")));
            band.phaseOffset = fractional (static_cast<double> (bandRaw (b, "phase_offset")) * 0.01);
            if (juce::roundToInt (bandRaw (b, "sync_mode")) == 1)
            {
                band.phaseIncrement = static_cast<double> (bandRaw (b, "rate_hz")) / sampleRate;
            }
            else
            {
                band.phase = fractional (blockStart / cycle);
                band.phaseIncrement = (tempo / 60.0) / cycle / sampleRate;
            }
            envRateHz[(size_t) b] = static_cast<float> (band.phaseIncrement * sampleRate);
            depth[b] = juce::jlimit (0.0f, 1.0f, bandRaw (b, "depth") * 0.01f);
            shape[b] = static_cast<Shape> (juce::jlimit (0, 5, juce::roundToInt (bandRaw (b, "shape"))));
            curve[b] = juce::jlimit (-1.0f, 1.0f, bandRaw (b, "curve") * 0.01f);
            hold[b] = juce::jlimit (0.0f, 0.9f, bandRaw (b, "hold") * 0.01f);
            reverse[b] = bandRaw (b, "reverse") > 0.5f;
            bypass[b] = bandRaw (b, "bypass") > 0.5f;
            band.soloGain.setTargetValue (! anySolo || solo[b] ? 1.0f : 0.0f);
        }

        PreparedShape prepared[numBands];
        // Prepared once per block from the same shape settings, for the vector path only.
        for (int b = 0; b < numBands; ++b)
            prepared[b] = ShapeKernel::prepare (shape[b], curve[b], hold[b], reverse[b]);

        const int channels = buffer.getNumChannels();
        for (int i = 0; i < n; ++i)
        {
            // A glide updates the cutoffs at most every 32 samples, and advances the smoothers by
            // the samples left in the block when fewer than 32 remain.
            if (i % 32 == 0 && (xoverLowMid.isSmoothing() || xoverMidHigh.isSmoothing()))
                setCutoffs (xoverLowMid.skip (std::min (32, n - i)), xoverMidHigh.skip (std::min (32, n - i)));

            const float gain = outputGain.getNextValue();
            const float m = mix.getNextValue();
            float bandGain[numBands];
            for (int b = 0; b < numBands; ++b)
            {
                auto& band = bands[(size_t) b];
                // The offset moves only the sampled position. The stored phase advances without
                // it, so a change of offset does not accumulate.
                const double p = fractional (band.phase + band.phaseOffset);
                band.phase = fractional (band.phase + band.phaseIncrement);
                const double directed = reverse[b] ? 1.0 - p : p;
                const double h = static_cast<double> (hold[b]);
                // Hold keeps the shape at its start for the first part of the cycle and stretches
                // the rest over 0 to 1. With hold 0.35, position 0.675 maps to 0.325 / 0.65 = 0.5.
                const double q = directed <= h ? 0.0 : (directed - h) / (1.0 - h);
                float g = PumpEnvelope::evaluateShape (shape[b], q, curve[b]);
                if (vectorGains)
                {
                    float vectorGain = 0.0f;
                    // Given only the position, the vector kernel applies reverse and hold itself
                    // from the prepared shape.
                    ShapeKernel::vectorGains (prepared[b], &p, &vectorGain, 1);
                    worstUlps = std::max (worstUlps, floatUlps (vectorGain, g));
                    g = vectorGain;
                }
                const float amount = bypass[b] ? 0.0f : depth[b] * m;
                // Depth and mix scale how far the gain dips: depth 0.8, mix 1 and shape gain 0.25
                // give 1 − 0.8 × 0.75 = 0.4. Bypass gives 1.
                const float target = 1.0f - amount * (1.0f - g);
                band.envValue = band.envValue + band.envCoeff * (target - band.envValue);
                bandGain[b] = band.soloGain.getNextValue() * band.envValue;
                // The published gain and phase are the last sample's values of the block.
                if (i == n - 1)
                {
                    envGain[(size_t) b] = band.envValue;
                    envPhase[(size_t) b] = static_cast<float> (p);
                }
            }
            for (int ch = 0; ch < channels; ++ch)
            {
                float* data = buffer.getWritePointer (ch);
                float low = 0.0f, rest = 0.0f, mid = 0.0f, high = 0.0f;
                lowSplit.processSample (ch, data[i], low, rest);
                highSplit.processSample (ch, rest, mid, high);
                // The low band goes through an allpass at the upper cutoff so its phase matches
                // the mid and high bands that the second split produced.
                low = lowAllpass.processSample (ch, low);
                // The bands are summed in a fixed order because float addition depends on order,
                // and the output must match the processor bit for bit.
                data[i] = (high * bandGain[2] + (low * bandGain[0] + mid * bandGain[1])) * gain;
            }
        }
    }

    // Public so the test can compare them with the processor's atomics after each block. worstUlps
    // stays 0 unless vector gains are used.
    std::array<float, numBands> envGain {}, envPhase {}, envRateHz {};
    long long worstUlps = 0;

private:
    struct Band
    {
        double phase = 0.0, phaseIncrement = 0.0, phaseOffset = 0.0;
        float envCoeff = 0.0f, envValue = 1.0f;
        juce::SmoothedValue<float> soloGain;
    };

    void setCutoffs (float low, float high)
    {
        // Cutoffs are capped at 0.45 of the sample rate, for example 19845 Hz at 44100 Hz.
        const auto maxCutoff = static_cast<float> (sampleRate * 0.45);
        lowSplit.setCutoffFrequency (std::min (low, maxCutoff));
        highSplit.setCutoffFrequency (std::min (high, maxCutoff));
        lowAllpass.setCutoffFrequency (std::min (high, maxCutoff));
    }

    float raw (const char* id) const { return processor.apvts.getRawParameterValue (id)->load(); }
    float bandRaw (int b, const char* name) const
    {
        return processor.apvts.getRawParameterValue (bandParamID (static_cast<BandId> (b), name))->load();
    }

    OndrelAudioProcessor& processor;
    const bool vectorGains;
    double sampleRate = 44100.0, songPosition = 0.0, lastBpm = 120.0;
    std::array<Band, numBands> bands;
    juce::dsp::LinkwitzRileyFilter<float> lowSplit, highSplit, lowAllpass;
    juce::SmoothedValue<float> outputGain, mix, xoverLowMid, xoverMidHigh;
};

// Between blocks, as a host's automation would, every kind of value moves now and then: the
// amount of modulation (depth 0 and bypass included), hold and offset, rates, solos, output gain,
// crossovers, tempo and transport.
void changeBetweenBlocks (OndrelAudioProcessor& processor, TestPlayHead& playHead, juce::Random& random, int block)
{
    // Picks one band per call, so each block changes the parameters of at most one band.
    auto chance = [&random] (int percent) { return random.nextInt (100) < percent; };
    const char* band = bandNames[random.nextInt (numBands)];
    auto id = [band] (const char* name) { return juce::String ("band_") + band + "_" + name; };

    // Exact zeros come up often, so depth 0, mix 0 and hold 0 are covered by their own edge cases.
    if (chance (30))
        setPlain (processor, id ("depth"), chance (30) ? 0.0f : random.nextFloat() * 100.0f);
    if (chance (10))
        setPlain (processor, id ("bypass"), chance (50) ? 1.0f : 0.0f);
    if (chance (10))
        setPlain (processor, id ("hold"), chance (30) ? 0.0f : random.nextFloat() * 90.0f);
    if (chance (10))
        setPlain (processor, id ("phase_offset"), random.nextFloat() * 100.0f);
    if (chance (10))
        setPlain (processor, id ("rate"), (float) random.nextInt (6));
    if (chance (10))
        setPlain (processor, id ("rate_hz"), 0.1f + random.nextFloat() * 19.9f);
    if (chance (5))
        setPlain (processor, id ("solo"), chance (50) ? 1.0f : 0.0f);
    if (chance (20))
        setPlain (processor, "mix", chance (20) ? 0.0f : random.nextFloat() * 100.0f);
    if (chance (10))
        setPlain (processor, "output_gain", random.nextFloat() * 24.0f - 18.0f);
    if (chance (5))
        setPlain (processor, "xover_low_mid", 60.0f + random.nextFloat() * 400.0f);
    if (chance (5))
        setPlain (processor, "xover_mid_high", 1500.0f + random.nextFloat() * 8000.0f);
    if (chance (3))
        setPlain (processor, "global_bypass", processor.apvts.getRawParameterValue ("global_bypass")->load() > 0.5f ? 0.0f : 1.0f);
    if (chance (5))
    {
        // Restarting play sets a new tempo from 60 to 180 bpm and a new position. Stopping leaves
        // a position of 0 or 96 quarters.
        if (chance (60))
            playHead.setPlaying (60.0 + random.nextFloat() * 120.0, block * 0.71 + random.nextFloat() * 8.0);
        else
            playHead.setStopped (chance (50) ? 0.0 : 96.0, 0.0);
    }
}

struct PathCase
{
    // Index into the six shapes. curve is in −1 to 1 and scaled by 100 for the parameter. free
    // selects sync_mode 1.
    int shape;
    float curve;
    bool free;
    int channels;
};

std::string caseName (const PathCase& c)
{
    return "shape " + std::to_string (c.shape) + ", curve " + std::to_string (c.curve) + (c.free ? ", free" : ", synced")
           + (c.channels == 1 ? ", mono" : ", stereo");
}

// Runs one case for a few seconds of noise in blocks of random size, the processor next to the
// reference, and reports the first block where output or published values differ at all, or
// where a vector gain lies more than one float ulp from the shape function's.
void expectSameAsReference (const PathCase& c, int caseIndex, bool vectorPath)
{
    constexpr double rates[] = { 44100.0, 48000.0, 96000.0 };
    // Successive cases cycle through the three sample rates.
    const double sampleRate = rates[caseIndex % 3];
    constexpr int maxBlock = 1024;

    OndrelAudioProcessor processor;
    ReferencePump reference (processor, vectorPath);
    TestPlayHead playHead;
    playHead.setPlaying (120.0, 0.0);
    processor.setPlayHead (&playHead);

    // Every band has the case's shape and curve and its own way through the cycle: the low band
    // holds, the mid band runs reversed, the high band is offset.
    for (int b = 0; b < numBands; ++b)
    {
        const auto band = static_cast<BandId> (b);
        setPlain (processor, bandParamID (band, "shape"), (float) c.shape);
        setPlain (processor, bandParamID (band, "curve"), c.curve * 100.0f);
        // Depths of 100, 80 and 60 and different rates per band keep the bands from moving in
        // step.
        setPlain (processor, bandParamID (band, "depth"), 100.0f - 20.0f * (float) b);
        setPlain (processor, bandParamID (band, "sync_mode"), c.free ? 1.0f : 0.0f);
        setPlain (processor, bandParamID (band, "rate"), (float) (3 + b));
        setPlain (processor, bandParamID (band, "rate_hz"), 1.5f + 3.0f * (float) b);
    }
    setPlain (processor, "band_low_hold", 35.0f);
    setPlain (processor, "band_mid_reverse", 1.0f);
    setPlain (processor, "band_high_phase_offset", 40.0f);

    ASSERT_TRUE (prepareProcessor (processor, sampleRate, maxBlock, c.channels));
    reference.prepare (sampleRate, maxBlock, c.channels);

    // The seed depends on the case, so a failure replays with the same blocks and changes.
    juce::Random random (1000 + caseIndex);
    juce::AudioBuffer<float> buffer (c.channels, maxBlock), expected (c.channels, maxBlock);
    juce::MidiBuffer midi;
    const int total = (int) (2.5 * sampleRate);
    for (int done = 0, block = 0; done < total; ++block)
    {
        const int n = 1 + random.nextInt (maxBlock);
        // Reusing the buffer's memory keeps sizes up to maxBlock from allocating during the run.
        buffer.setSize (c.channels, n, false, false, true);
        expected.setSize (c.channels, n, false, false, true);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
        expected.makeCopyOf (buffer, true);

        processor.processBlock (buffer, midi);
        reference.process (expected, playHead);
        done += n;

        // memcmp compares bits, so even a difference in the last place or in the sign of zero
        // fails the case.
        for (int ch = 0; ch < c.channels; ++ch)
            ASSERT_EQ (std::memcmp (buffer.getReadPointer (ch), expected.getReadPointer (ch), sizeof (float) * (size_t) n), 0)
                << caseName (c) << ": channel " << ch << " of block " << block << " (" << n << " samples) differs";
        for (int b = 0; b < numBands; ++b)
        {
            ASSERT_EQ (processor.envGain[(size_t) b].load(), reference.envGain[(size_t) b]) << caseName (c) << ": gain of band " << b << ", block " << block;
            ASSERT_EQ (processor.envPhase[(size_t) b].load(), reference.envPhase[(size_t) b]) << caseName (c) << ": phase of band " << b << ", block " << block;
            ASSERT_EQ (processor.envRateHz[(size_t) b].load(), reference.envRateHz[(size_t) b]) << caseName (c) << ": rate of band " << b << ", block " << block;
        }

        // Only the vector run can raise this above 0, because the scalar run never fills it in.
        ASSERT_LE (reference.worstUlps, 1) << caseName (c) << ": block " << block;

        changeBetweenBlocks (processor, playHead, random, block);
        // Advances the play head by this block's length at a fixed 120 bpm, so a playing transport
        // moves on between blocks.
        playHead.info.setPpqPosition (*playHead.info.getPpqPosition() + n * 120.0 / 60.0 / sampleRate);
    }
    processor.setPlayHead (nullptr);
}

std::vector<PathCase> allCases()
{
    std::vector<PathCase> cases;
    // 6 shapes × 5 curves × 2 sync modes × 2 channel counts gives 120 cases.
    for (int shape = 0; shape <= 5; ++shape)
        for (float curve : { -1.0f, -0.37f, 0.0f, 0.5f, 1.0f })
            for (bool free : { false, true })
                for (int channels : { 1, 2 })
                    cases.push_back ({ shape, curve, free, channels });
    return cases;
}

// Stops at the first case that fails, so one fault reports once.
void runTable (bool vectorPath)
{
    const auto cases = allCases();
    for (size_t i = 0; i < cases.size(); ++i)
    {
        expectSameAsReference (cases[i], (int) i, vectorPath);
        // An ASSERT in the helper ends only that call, so the loop checks for a fatal failure
        // itself before running the next case.
        if (::testing::Test::HasFatalFailure())
            return;
    }
}
} // namespace

TEST (BlockLoopPaths, TheScalarPathIsBitIdenticalToThePlainLoop)
{
    // Forces the scalar path for the whole run and puts the previous choice back when the scope
    // ends.
    const ScopedVectorPath scalarOnly (false);
    runTable (false);
}

// The plain loop with the vector gains in place of the shape function's gives the processor's
// output bit for bit, and no vector gain is more than one float ulp from the shape function's.
TEST (BlockLoopPaths, TheVectorPathIsThePlainLoopWithinOneUlpOfEveryGain)
{
    // The vector path cannot run here, so the test is skipped rather than failed.
    if (! ShapeKernel::vectorPathSupported())
        GTEST_SKIP() << "this processor lacks AVX2 or FMA";

    const ScopedVectorPath vector (true);
    runTable (true);
}
