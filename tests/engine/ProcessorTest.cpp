#include "engine/PluginProcessor.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Channel 0 of one block of `numSamples` that starts with a unit impulse on the left channel.
std::vector<float> impulseThrough (OndrelAudioProcessor& processor, int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    processBuffer (processor, buffer);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + numSamples };
}
} // namespace

TEST (Processor, AnswersTheHostsQuestions)
{
    OndrelAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Ondrel");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());

    auto* bypass = dynamic_cast<juce::RangedAudioParameter*> (processor.getBypassParameter());
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getParameterID(), "global_bypass");

    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST (Processor, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        bool hasInput;
        Set input;
        bool hasOutput;
        Set output;
        bool accepted;
    };
    const Case cases[] = {
        { "mono to mono", true, Set::mono(), true, Set::mono(), true },
        { "stereo to stereo", true, Set::stereo(), true, Set::stereo(), true },
        { "mono to stereo", true, Set::mono(), true, Set::stereo(), false },
        { "stereo to mono", true, Set::stereo(), true, Set::mono(), false },
        { "no input bus", false, {}, true, Set::stereo(), false },
        { "disabled input", true, Set::disabled(), true, Set::stereo(), false },
        { "no output bus", true, Set::stereo(), false, {}, false },
        { "disabled output", true, Set::disabled(), true, Set::disabled(), false },
        { "5.1 out", true, Set::create5point1(), true, Set::create5point1(), false },
        { "quadraphonic", true, Set::quadraphonic(), true, Set::quadraphonic(), false },
    };

    OndrelAudioProcessor processor;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        if (c.hasInput)
            layout.inputBuses.add (c.input);
        if (c.hasOutput)
            layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted) << c.name;
    }
}

TEST (Processor, PublishesNeutralDisplayValuesBeforeAnyAudio)
{
    OndrelAudioProcessor processor;
    for (int b = 0; b < numBands; ++b)
    {
        EXPECT_EQ (processor.envGain[(size_t) b].load(), 1.0f) << bandNames[b];
        EXPECT_EQ (processor.envPhase[(size_t) b].load(), 0.0f) << bandNames[b];
        EXPECT_EQ (processor.envRateHz[(size_t) b].load(), 0.0f) << bandNames[b];
    }
    EXPECT_EQ (processor.lastBlockTimeMs.load(), 0.0);
}

// The first sample after preparing shows the envelope's 1 ms one-pole starting from 1, and a free
// band's rate and phase show the sample rate the band runs at.
TEST (Processor, PrepareSetsTheEnvelopeClockFromTheSampleRate)
{
    struct Case
    {
        double hostRate;
        double bandRate;
    };
    const Case cases[] = { { 44100.0, 44100.0 }, { 48000.0, 48000.0 }, { 96000.0, 96000.0 }, { 0.0, 44100.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("host rate ") + juce::String (c.hostRate));
        OndrelAudioProcessor processor;
        setPlain (processor, "band_low_sync_mode", 1.0f);
        ASSERT_TRUE (prepareProcessor (processor, c.hostRate, 512));

        // Default depth 50 and Pump at phase 0 aim the envelope at 0.5.
        processConstant (processor, 2, 1);
        const auto coefficient = 1.0 - std::exp (-1.0 / (0.001 * c.bandRate));
        EXPECT_NEAR (processor.envGain[0].load(), 1.0 - 0.5 * coefficient, 1.0e-6);
        EXPECT_NEAR (processor.envRateHz[0].load(), 2.0f, 1.0e-4f);

        processConstant (processor, 2, 100);
        EXPECT_NEAR (processor.envPhase[0].load(), 100.0 * 2.0 / c.bandRate, 1.0e-7);
    }

    EXPECT_NEAR (1.0 - std::exp (-1.0 / 44.1), 0.0224206, 1.0e-7);
}

// Preparing (again) starts the output at the gain the parameter holds, without a ramp from unity:
// against a twin at 0 dB, the very first samples already carry the whole gain.
TEST (Processor, PrepareStartsTheOutputAtTheParametersGain)
{
    struct Case
    {
        const char* name;
        bool preparedBefore; // prepared and run at 0 dB, then the gain changed, then prepared again
        float dB;
    };
    const Case cases[] = {
        { "-12 dB before the first prepare", false, -12.0f },
        { "+6 dB before the first prepare", false, 6.0f },
        { "-12 dB set between two prepares", true, -12.0f },
    };

    constexpr double rate = 48000.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OndrelAudioProcessor processor;
        OndrelAudioProcessor twin;
        for (auto* p : { &processor, &twin })
            setAllDepths (*p, 0.0f);
        if (c.preparedBefore)
        {
            ASSERT_TRUE (prepareProcessor (processor, rate, 512));
            processConstant (processor, 2, 512);
        }
        setPlain (processor, "output_gain", c.dB);
        ASSERT_TRUE (prepareProcessor (processor, rate, 512));
        ASSERT_TRUE (prepareProcessor (twin, rate, 512));

        const auto a = impulseThrough (processor, 64);
        const auto b = impulseThrough (twin, 64);
        const auto gain = juce::Decibels::decibelsToGain (c.dB);
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_NEAR (a[i], gain * b[i], 1.0e-6f) << "sample " << i;
    }
}

// A new preparation keeps the last tempo the host gave, for a host that then reports none.
TEST (Processor, PrepareKeepsTheLastTempo)
{
    constexpr double rate = 48000.0;
    OndrelAudioProcessor processor;
    TestPlayHead playHead;
    playHead.setPlaying (90.0, 0.0);
    processor.setPlayHead (&playHead);
    ASSERT_TRUE (prepareProcessor (processor, rate, 480));
    processConstant (processor, 2, 480);
    ASSERT_NEAR (processor.envRateHz[0].load(), 1.5f, 1.0e-4f);

    playHead.reportsPosition = false;
    ASSERT_TRUE (prepareProcessor (processor, 44100.0, 441));
    processConstant (processor, 2, 441);
    // A quarter-note cycle at 90 BPM, not at the 120 BPM of a fresh processor.
    EXPECT_NEAR (processor.envRateHz[0].load(), 1.5f, 1.0e-4f);
}

TEST (Processor, ResetRestartsEnvelopesAndPhasesButNotTheSmoothers)
{
    constexpr double rate = 44100.0;
    OndrelAudioProcessor processor;
    OndrelAudioProcessor twin;
    for (auto* p : { &processor, &twin })
    {
        setAllDepths (*p, 0.0f);
        setPlain (*p, "band_mid_sync_mode", 1.0f);
        setPlain (*p, "band_mid_depth", 100.0f);
        ASSERT_TRUE (prepareProcessor (*p, rate, 512));
    }

    // Half way through a 20 ms output ramp from 0 dB to -12 dB; DC leaves the filters charged in
    // the processor, while the twin's stay empty.
    setPlain (processor, "output_gain", -12.0f);
    processConstant (processor, 2, 441, 1.0f);
    processConstant (twin, 2, 441);
    EXPECT_GT (processor.envPhase[1].load(), 0.0f);
    EXPECT_GT (processor.envPhase[0].load(), 0.0f);
    EXPECT_LT (processor.envGain[1].load(), 0.5f);

    processor.reset();
    twin.reset();

    // An impulse after the reset: the twin shows the unscaled response from empty filters, the
    // ratio the output gain.
    const auto a = impulseThrough (processor, 1);
    const auto b = impulseThrough (twin, 1);
    const auto target = juce::Decibels::decibelsToGain (-12.0f);
    const auto expectedGain = 1.0f + (target - 1.0f) * 442.0f / 882.0f;
    ASSERT_GT (std::abs (b[0]), 1.0e-3f);
    EXPECT_NEAR (a[0] / b[0], expectedGain, 1.0e-4f);

    // The mid band starts its free cycle again at phase 0 with its envelope back at 1, and the
    // synced low band at the song position 0.
    const auto coefficient = 1.0f - std::exp (-1.0f / 44.1f);
    EXPECT_EQ (processor.envPhase[1].load(), 0.0f);
    EXPECT_NEAR (processor.envGain[1].load(), 1.0f - coefficient, 1.0e-6f);
    EXPECT_EQ (processor.envPhase[0].load(), 0.0f);

    // The rest of the impulse's ring: nothing the DC left in any filter comes out.
    const auto ringA = processConstant (processor, 2, 256);
    const auto ringB = processConstant (twin, 2, 256);
    for (int i = 0; i < 256; ++i)
    {
        const auto gain = 1.0f + (target - 1.0f) * (float) (443 + i) / 882.0f;
        ASSERT_NEAR (ringA[(size_t) i], gain * ringB[(size_t) i], 1.0e-4f * std::abs (ringB[(size_t) i]) + 1.0e-7f)
            << "sample " << i + 1 << " after the reset";
    }
}
