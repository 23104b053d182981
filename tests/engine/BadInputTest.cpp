#include "engine/PluginProcessor.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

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
