#include "engine/PluginProcessor.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{
constexpr float guardValue = 12345.0f;
constexpr int guardLength = 64;

// Channel memory the test owns, with a guard region before and after every channel, so a write
// outside the buffer shows up as a changed guard value.
struct GuardedBuffer
{
    GuardedBuffer (int numChannels, int numSamples)
        : channels (numChannels), samples (numSamples),
          storage ((size_t) numChannels * (size_t) (numSamples + 2 * guardLength) + 1, guardValue)
    {
        pointers.reserve (1); // a buffer of no channels still gets a valid channel array
        for (int ch = 0; ch < numChannels; ++ch)
        {
            pointers.push_back (storage.data() + (size_t) ch * (size_t) (numSamples + 2 * guardLength) + guardLength);
            for (int i = 0; i < numSamples; ++i)
                pointers.back()[i] = 0.25f * (float) ((i % 7) - 3) + 0.1f * (float) ch;
        }
        original.assign (storage.begin(), storage.end());
    }

    juce::AudioBuffer<float> view()
    {
        return { pointers.data(), channels, samples };
    }

    bool guardsIntact() const
    {
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 1; i <= guardLength; ++i)
                if (pointers[(size_t) ch][-i] != guardValue || pointers[(size_t) ch][samples + i - 1] != guardValue)
                    return false;
        return storage.back() == guardValue;
    }

    bool channelUnchanged (int ch) const
    {
        const auto offset = pointers[(size_t) ch] - storage.data();
        return std::equal (storage.begin() + offset, storage.begin() + offset + samples, original.begin() + offset);
    }

    bool channelFinite (int ch) const
    {
        for (int i = 0; i < samples; ++i)
            if (! std::isfinite (pointers[(size_t) ch][i]))
                return false;
        return true;
    }

    int channels, samples;
    std::vector<float> storage, original;
    std::vector<float*> pointers;
};
} // namespace

TEST (BadInput, UnexpectedBuffersNeitherCrashNorWriteOutOfBounds)
{
    struct Case
    {
        const char* name;
        int preparedChannels;
        int bufferChannels;
        int numSamples;
        int firstUntouchedChannel; // channels from here on keep what they held
    };
    const Case cases[] = {
        { "4 channels after mono prepare", 1, 4, 512, 1 },
        { "4 channels after stereo prepare", 2, 4, 512, 2 },
        { "stereo buffer after mono prepare", 1, 2, 512, 1 },
        { "mono buffer after stereo prepare", 2, 1, 512, 1 },
        { "no channels", 2, 0, 512, 0 },
        { "no samples", 2, 2, 0, 0 },
        { "no channels, no samples", 1, 0, 0, 0 },
        { "more samples than announced", 2, 2, 5000, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OndrelAudioProcessor processor;
        ASSERT_TRUE (prepareProcessor (processor, 48000.0, 512, c.preparedChannels));

        for (int block = 0; block < 3; ++block)
        {
            GuardedBuffer guarded (c.bufferChannels, c.numSamples);
            auto buffer = guarded.view();
            processBuffer (processor, buffer);

            EXPECT_TRUE (guarded.guardsIntact()) << "block " << block;
            for (int ch = 0; ch < c.bufferChannels; ++ch)
            {
                EXPECT_TRUE (guarded.channelFinite (ch)) << "channel " << ch;
                if (ch >= c.firstUntouchedChannel)
                {
                    EXPECT_TRUE (guarded.channelUnchanged (ch)) << "channel " << ch;
                }
                else if (c.numSamples > 0)
                {
                    EXPECT_FALSE (guarded.channelUnchanged (ch)) << "channel " << ch << " was not processed";
                }
            }
        }
    }
}

namespace
{
constexpr double pumpRate = 48000.0;
constexpr double pumpBpm = 150.0;
constexpr int leadSamples = 4800;  // a quarter of a quarter note at 150 BPM
constexpr int quarterSamples = 19200;
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// DC lies in the low band only, so with the low band at full depth the output is its envelope: a
// Pump that drops to 0 on every beat and rises back to 1 by the next. The high band runs in
// sixteenths, the shortest cycles, where a huge position overflows first.
void prepareForPumping (OndrelAudioProcessor& processor, TestPlayHead& playHead, int numChannels)
{
    processor.setPlayHead (&playHead);
    setPlain (processor, "band_low_depth", 100.0f);
    setPlain (processor, "band_high_rate", 5.0f);
    ASSERT_TRUE (prepareProcessor (processor, pumpRate, quarterSamples, numChannels));
}

// One block of DC 1, except `badValue` at `badIndex` in channel `badChannel` (-1: every channel).
juce::AudioBuffer<float> processDC (OndrelAudioProcessor& processor, int numChannels, int numSamples,
                                    int badIndex = -1, float badValue = 0.0f, int badChannel = -1)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, numSamples);
        if (badIndex >= 0 && (badChannel < 0 || badChannel == ch))
            buffer.setSample (ch, badIndex, badValue);
    }
    processBuffer (processor, buffer);
    return buffer;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

// A block of one quarter from quarter 10.5: the beat at quarter 11 falls on its middle sample.
// The envelope is at 1 just before it, bottoms out within 10 ms after it (the 1 ms smoothing
// lags the drop) and is a quarter of the way up a quarter of the cycle later; all of it times
// the output gain `level`.
void expectPumpOnTheBeat (const juce::AudioBuffer<float>& buffer, float level = 1.0f)
{
    constexpr int beat = quarterSamples / 2;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        SCOPED_TRACE ("channel " + std::to_string (ch));
        const auto* data = buffer.getReadPointer (ch);
        const auto lowest = std::min_element (data + beat - quarterSamples / 4, data + beat + quarterSamples / 4) - data;
        EXPECT_GT (data[beat - 48], 0.95f * level);
        EXPECT_GE (lowest, beat);
        EXPECT_LE (lowest, beat + 480);
        EXPECT_LT (data[lowest], 0.03f * level);
        EXPECT_NEAR (data[beat + quarterSamples / 4], 0.25f * level, 0.01f * level);
    }
}

void expectBandClocks (OndrelAudioProcessor& processor, double startQuarters, int numSamples)
{
    // Low band in quarters, high band in sixteenths, both at the last sane tempo.
    const double rates[] = { pumpBpm / 60.0, 0.0, 4.0 * pumpBpm / 60.0 };
    const double cycles[] = { 1.0, 0.0, 0.25 };
    for (int b : { 0, 2 })
    {
        SCOPED_TRACE (bandNames[b]);
        EXPECT_NEAR (processor.envRateHz[(size_t) b].load(), rates[b], 1.0e-4);
        const double start = startQuarters / cycles[b] - std::floor (startQuarters / cycles[b]);
        const double last = start + (numSamples - 1) * rates[b] / pumpRate;
        const double expected = last - std::floor (last);
        const double published = processor.envPhase[(size_t) b].load();
        EXPECT_LT (std::abs (published - expected + 0.5 - std::floor (published - expected + 0.5) - 0.5), 1.0e-5)
            << "phase " << published << ", expected " << expected;
    }
}
} // namespace

// A play head that reports a position or tempo that is not finite, or none a song could have, is
// taken as one that reports none: the block plays on the processor's own clock at the last sane
// tempo, and a sane report afterwards puts the pump straight back on the host's beat.
TEST (BadInput, APlayHeadReportingNonsenseCountsAsReportingNothing)
{
    struct Case
    {
        const char* name;
        double bpm;        // NaN: none reported
        bool hasQuarters;
        double quarters;
        bool hasSamples;
        juce::int64 samples;
        double startQuarters; // where the bad block starts: 2.25 is the processor's own clock
    };
    constexpr auto maxSamples = std::numeric_limits<juce::int64>::max();
    const Case cases[] = {
        { "NaN position", pumpBpm, true, notANumber, false, 0, 2.25 },
        { "+inf position", pumpBpm, true, infinity, false, 0, 2.25 },
        { "-inf position", pumpBpm, true, -infinity, false, 0, 2.25 },
        { "position of 1e300 quarters", pumpBpm, true, 1.0e300, false, 0, 2.25 },
        { "NaN position, time in samples", pumpBpm, true, notANumber, true, 96000, 5.0 },
        { "NaN tempo", notANumber, true, 4.0, false, 0, 4.0 },
        { "+inf tempo", infinity, true, 4.0, false, 0, 4.0 },
        { "-inf tempo", -infinity, true, 4.0, false, 0, 4.0 },
        { "tempo 1e308", 1.0e308, true, 4.0, false, 0, 4.0 },
        { "tempo 2000", 2000.0, true, 4.0, false, 0, 4.0 },
        { "NaN tempo, time in samples only", notANumber, false, 0.0, true, 96000, 2.25 },
        { "time in samples at the int64 limit", pumpBpm, false, 0.0, true, maxSamples, 2.25 },
        { "time in samples at the int64 floor", pumpBpm, false, 0.0, true, -maxSamples, 2.25 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OndrelAudioProcessor processor;
        TestPlayHead playHead;
        prepareForPumping (processor, playHead, 2);

        playHead.setPlaying (pumpBpm, 2.0);
        processDC (processor, 2, leadSamples);

        playHead.info = {};
        playHead.info.setIsPlaying (true);
        playHead.info.setBpm (c.bpm);
        if (c.hasQuarters)
            playHead.info.setPpqPosition (c.quarters);
        if (c.hasSamples)
            playHead.info.setTimeInSamples (c.samples);
        EXPECT_TRUE (allFinite (processDC (processor, 2, leadSamples))) << "bad block";
        expectBandClocks (processor, c.startQuarters, leadSamples);

        playHead.info = {};
        playHead.setPlaying (pumpBpm, 10.5);
        const auto sane = processDC (processor, 2, quarterSamples);
        EXPECT_TRUE (allFinite (sane)) << "sane block";
        expectBandClocks (processor, 10.5, quarterSamples);
        expectPumpOnTheBeat (sane);
    }
}

// A NaN or infinite input sample, or a finite one that overflows the output gain, silences what
// it would have made non-finite in its own block, leaves the samples before it (and a clean
// channel) exactly as they would be, and the next block pumps on the beat again. An overflow
// leaves every output sample that stays finite exactly as it would be.
TEST (BadInput, ANonFiniteInputSampleSpoilsNoLaterBlock)
{
    struct Case
    {
        const char* name;
        int numChannels;
        int badIndex;
        float badValue;
        int badChannel; // -1: every channel
        float outputGainDb = 0.0f;
    };
    const auto nanSample = std::numeric_limits<float>::quiet_NaN();
    const auto infSample = std::numeric_limits<float>::infinity();
    const auto largestSample = std::numeric_limits<float>::max();
    const Case cases[] = {
        { "mono, one NaN", 1, 1000, nanSample, -1 },
        { "mono, one +inf", 1, 1000, infSample, -1 },
        { "mono, one -inf", 1, 1000, -infSample, -1 },
        { "mono, NaN on the first sample", 1, 0, nanSample, -1 },
        { "mono, NaN on the last sample", 1, leadSamples - 1, nanSample, -1 },
        { "stereo, one NaN", 2, 1000, nanSample, -1 },
        { "stereo, one +inf", 2, 1000, infSample, -1 },
        { "stereo, NaN on the last sample", 2, leadSamples - 1, nanSample, -1 },
        { "stereo, NaN in the right channel only", 2, 1000, nanSample, 1 },
        { "stereo, +inf in the left channel only", 2, 1000, infSample, 0 },
        { "mono, the largest float at +12 dB", 1, 1000, largestSample, -1, 12.0f },
        { "mono, the lowest float at +12 dB", 1, 1000, -largestSample, -1, 12.0f },
        { "stereo, the largest float at +12 dB", 2, 1000, largestSample, -1, 12.0f },
        { "stereo, the largest float at +12 dB in the right channel only", 2, 1000, largestSample, 1, 12.0f },
        { "stereo, the largest float at +12 dB on the last sample", 2, leadSamples - 1, largestSample, -1, 12.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // `unity` takes the same input at 0 dB: the output gain is the last factor of every sample.
        OndrelAudioProcessor processor, clean, unity;
        TestPlayHead playHead;
        for (auto* p : { &processor, &clean })
            setPlain (*p, "output_gain", c.outputGainDb);
        for (auto* p : { &processor, &clean, &unity })
            prepareForPumping (*p, playHead, c.numChannels);

        playHead.setPlaying (pumpBpm, 2.0);
        for (auto* p : { &processor, &clean, &unity })
            processDC (*p, c.numChannels, leadSamples);

        playHead.setPlaying (pumpBpm, 2.25);
        const auto bad = processDC (processor, c.numChannels, leadSamples, c.badIndex, c.badValue, c.badChannel);
        const auto reference = processDC (clean, c.numChannels, leadSamples);
        const auto atUnity = processDC (unity, c.numChannels, leadSamples, c.badIndex, c.badValue, c.badChannel);
        EXPECT_TRUE (allFinite (bad)) << "bad block";
        for (int ch = 0; ch < c.numChannels; ++ch)
        {
            const int untouched = c.badChannel < 0 || c.badChannel == ch ? c.badIndex : leadSamples;
            EXPECT_TRUE (std::equal (bad.getReadPointer (ch), bad.getReadPointer (ch) + untouched, reference.getReadPointer (ch)))
                << "channel " << ch << " changed before the bad sample";
        }

        if (std::isfinite (c.badValue))
        {
            ASSERT_TRUE (allFinite (atUnity)) << "the input overflows before the output gain";
            const auto gain = juce::Decibels::decibelsToGain (c.outputGainDb);
            int overflowed = 0;
            for (int ch = 0; ch < c.numChannels; ++ch)
                for (int i = 0; i < leadSamples; ++i)
                {
                    const float wouldBe = atUnity.getSample (ch, i) * gain;
                    overflowed += std::isfinite (wouldBe) ? 0 : 1;
                    ASSERT_EQ (bad.getSample (ch, i), std::isfinite (wouldBe) ? wouldBe : 0.0f) << "channel " << ch << ", sample " << i;
                }
            EXPECT_GT (overflowed, 0) << "no sample overflowed";
        }

        for (double quarters : { 10.5, 20.5 })
        {
            SCOPED_TRACE ("quarter " + std::to_string (quarters));
            playHead.setPlaying (pumpBpm, quarters);
            const auto next = processDC (processor, c.numChannels, quarterSamples);
            EXPECT_TRUE (allFinite (next));
            expectPumpOnTheBeat (next, juce::Decibels::decibelsToGain (c.outputGainDb));
        }
    }
}

// Every parameter type keeps its value when a host sends a normalised NaN or infinity, whether
// through the notifying call or, as the plug-in clients do, setValue and then the listeners.
TEST (BadInput, ANonFiniteValueFromAHostLeavesEveryParameterAsItWas)
{
    struct Case
    {
        const char* name;
        float sent;
        bool notifying;
    };
    const auto nanValue = std::numeric_limits<float>::quiet_NaN();
    const auto infValue = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        { "NaN, notifying", nanValue, true },
        { "+inf, notifying", infValue, true },
        { "-inf, notifying", -infValue, true },
        { "NaN, as a client sets it", nanValue, false },
        { "+inf, as a client sets it", infValue, false },
        { "-inf, as a client sets it", -infValue, false },
    };

    int parametersSeen = 0;
    for (int index = 0;; ++index)
    {
        OndrelAudioProcessor processor;
        const auto& parameters = processor.getParameters();
        if (index >= parameters.size())
            break;
        ++parametersSeen;
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        ASSERT_NE (parameter, nullptr);
        const auto id = parameter->getParameterID();

        // Away from the default and from both ends, so no clamp or reset can pass for "kept".
        parameter->setValueNotifyingHost (0.7f);
        const auto normalised = parameter->getValue();
        const auto plainValue = rawValue (processor, id);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (id + ": " + c.name);
            if (c.notifying)
            {
                parameter->setValueNotifyingHost (c.sent);
            }
            else
            {
                static_cast<juce::AudioProcessorParameter*> (parameter)->setValue (c.sent);
                parameter->sendValueChangedMessageToListeners (c.sent);
            }
            EXPECT_EQ (parameter->getValue(), normalised);
            EXPECT_EQ (rawValue (processor, id), plainValue);
        }
    }
    EXPECT_EQ (parametersSeen, 43);
}

// Text a host hands over for a parameter (a typed value, an automation lane's text) is read as the
// state reads numbers; text that names no value the parameter can take leaves it where it is,
// rather than overflowing the number reader or handing the host a NaN.
TEST (BadInput, ParameterTextThatNamesNoValueGivesTheValueHeld)
{
    struct Case
    {
        const char* id;
        float held;
        const char* text;
        float expected; // plain
    };
    const Case cases[] = {
        { "mix", 42.0f, "55.5", 55.5f },
        { "mix", 42.0f, " 12.3 %", 12.3f },
        { "mix", 42.0f, "-.5e1", 0.0f },
        { "mix", 42.0f, "1e39", 100.0f },
        { "mix", 42.0f, "-1e39", 0.0f },
        { "mix", 42.0f, "1e9999999999", 42.0f },
        { "mix", 42.0f, "-1e9999999999", 42.0f },
        { "mix", 42.0f, "nan", 42.0f },
        { "mix", 42.0f, "inf", 42.0f },
        { "mix", 42.0f, "-inf", 42.0f },
        { "mix", 42.0f, "junk", 42.0f },
        { "mix", 42.0f, "", 42.0f },
        { "xover_low_mid", 300.0f, "1e300", 2500.0f },
        { "xover_low_mid", 300.0f, "1e9999999999", 300.0f },
        { "band_high_rate_hz", 7.5f, "nan", 7.5f },
        { "band_low_rate", 1.0f, "1/8", 4.0f },
        { "band_low_rate", 1.0f, "junk", 1.0f },
        { "band_low_rate", 1.0f, "nan", 1.0f },
        { "band_low_rate", 1.0f, "1e9999999999", 1.0f },
        { "band_low_rate", 1.0f, "", 1.0f },
        { "band_mid_shape", 2.0f, "Hold Pump", 5.0f },
        { "band_mid_solo", 1.0f, "off", 0.0f },
        { "band_mid_solo", 0.0f, "Yes", 1.0f },
        { "band_mid_solo", 1.0f, "0", 0.0f },
        { "band_mid_solo", 1.0f, "0.7", 0.0f },
        { "band_mid_solo", 0.0f, "2", 1.0f },
        { "band_mid_solo", 1.0f, "junk", 1.0f },
        { "band_mid_solo", 0.0f, "nan", 0.0f },
        { "band_mid_solo", 0.0f, "1e9999999999", 0.0f },
        { "global_bypass", 0.0f, "99999999999999999999", 1.0f },
        { "output_gain", 0.0f, "+3", 3.0f },
        { "mix", 42.0f, "+.5e1", 5.0f },
        { "band_mid_solo", 0.0f, "+1", 1.0f },
        { "band_mid_solo", 1.0f, "OFF", 0.0f },
        // Bytes that are no UTF-8, as a host's text could hold them: a lead byte with nothing after it.
        { "band_mid_solo", 1.0f, "\xf1", 1.0f },
        { "band_mid_solo", 1.0f, "of\xf1", 1.0f },
        { "band_mid_solo", 0.0f, "1\xf1", 1.0f },
        { "mix", 42.0f, "\xf1", 42.0f },
        { "band_low_rate", 1.0f, "\xf1", 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " holding " + juce::String (c.held) + ", text \"" + c.text + "\"");
        OndrelAudioProcessor processor;
        setPlain (processor, c.id, c.held);
        auto& parameter = *processor.apvts.getParameter (c.id);
        // The bytes as they are: JUCE's narrow-text constructor would turn them into valid UTF-8.
        const auto text = juce::String::fromUTF8 (c.text, (int) std::strlen (c.text));
        const auto normalised = static_cast<juce::AudioProcessorParameter&> (parameter).getValueForText (text);
        EXPECT_TRUE (std::isfinite (normalised));
        EXPECT_FLOAT_EQ (parameter.convertFrom0to1 (normalised), c.expected);
    }
}
