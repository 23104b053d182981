#include "engine/PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorHarness.h"
#include "support/VectorPathSwitch.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Every band modulating, each differently: synced and free, all shapes, hold, reverse, offsets.
void setUpModulation (OndrelAudioProcessor& processor)
{
    struct BandSetting
    {
        float depth, rate, rateMod, syncMode, rateHz, phaseOffset, shape, curve, hold, reverse;
    };
    const BandSetting settings[] = {
        { 100.0f, 3.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 40.0f, 20.0f, 0.0f },
        { 80.0f, 4.0f, 2.0f, 1.0f, 7.5f, 25.0f, 2.0f, -30.0f, 0.0f, 1.0f },
        { 60.0f, 5.0f, 1.0f, 0.0f, 2.0f, 60.0f, 1.0f, 70.0f, 50.0f, 0.0f },
    };
    const char* names[] = { "depth", "rate", "rate_mod", "sync_mode", "rate_hz", "phase_offset", "shape", "curve", "hold", "reverse" };
    for (int b = 0; b < numBands; ++b)
    {
        const float* values = &settings[b].depth;
        for (int i = 0; i < 10; ++i)
            setPlain (processor, bandParamID (static_cast<BandId> (b), names[i]), values[i]);
    }
}

// Between blocks, as automation would: every kind of parameter moves now and then.
void changeParameters (OndrelAudioProcessor& processor, TestPlayHead& playHead, int block)
{
    setPlain (processor, "output_gain", (float) (block % 7) - 3.0f);
    setPlain (processor, "mix", 50.0f + (float) (block % 5) * 10.0f);
    setPlain (processor, "xover_low_mid", block % 2 == 0 ? 150.0f : 320.0f);
    setPlain (processor, "xover_mid_high", block % 3 == 0 ? 2500.0f : 6000.0f);
    setPlain (processor, "band_low_shape", (float) (block % 6));
    setPlain (processor, "band_high_curve", (float) (block % 9) * 20.0f - 80.0f);
    setPlain (processor, "band_mid_solo", block % 4 == 1 ? 1.0f : 0.0f);
    setPlain (processor, "band_high_bypass", block % 5 == 2 ? 1.0f : 0.0f);
    setPlain (processor, "band_low_sync_mode", block % 6 == 3 ? 1.0f : 0.0f);
    setPlain (processor, "global_bypass", block % 11 == 7 ? 1.0f : 0.0f);
    if (block % 3 == 0)
        playHead.setPlaying (100.0 + block, block * 0.37);
    else
        playHead.setStopped (block % 2 == 0 ? 0.0 : 133.0, 0.0);
}

// Every rate, block size and layout, with parameters moving between blocks.
void expectNoAllocationInBlocks()
{
    const double sampleRates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
    const int blockSizes[] = { 1, 64, 512, 4096 };
    const int channelCounts[] = { 1, 2 };

    for (double sampleRate : sampleRates)
        for (int blockSize : blockSizes)
            for (int numChannels : channelCounts)
            {
                SCOPED_TRACE (juce::String (sampleRate) + " Hz, block " + juce::String (blockSize) + ", "
                              + juce::String (numChannels) + " channels");
                OndrelAudioProcessor processor;
                TestPlayHead playHead;
                playHead.setPlaying (120.0, 0.0);
                processor.setPlayHead (&playHead);
                setUpModulation (processor);
                ASSERT_TRUE (prepareProcessor (processor, sampleRate, blockSize, numChannels));

                juce::AudioBuffer<float> buffer (numChannels, blockSize);
                juce::AudioBuffer<float> empty (numChannels, 0);
                juce::MidiBuffer midi;
                juce::Random random (1);
                long allocations = 0, frees = 0;
                const int numBlocks = std::max (24, 16384 / blockSize);

                for (int block = 0; block < numBlocks; ++block)
                {
                    changeParameters (processor, playHead, block);
                    for (int ch = 0; ch < numChannels; ++ch)
                        for (int i = 0; i < blockSize; ++i)
                            buffer.setSample (ch, i, random.nextFloat() - 0.5f);
                    // Now and then a NaN, so the recovery from a non-finite filter state runs too.
                    if (block % 10 == 4)
                        buffer.setSample (0, blockSize / 2, std::numeric_limits<float>::quiet_NaN());

                    ScopedAllocationCount count;
                    processor.processBlock (buffer, midi);
                    if (block % 8 == 5)
                        processor.processBlock (empty, midi);
                    allocations += count.allocations();
                    frees += count.frees();
                }

                EXPECT_EQ (allocations, 0);
                EXPECT_EQ (frees, 0);
            }
}
} // namespace

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorFrees)
{
    {
        // A string built in JUCE's own code: an allocation no compiler can elide.
        ScopedAllocationCount count;
        {
            const juce::String text = juce::String (juce::Random::getSystemRandom().nextInt()) + " and more text than fits inline";
            ASSERT_FALSE (text.isEmpty());
        }
        ASSERT_GE (count.allocations(), 1) << "the allocation counter is not in place";
        ASSERT_GE (count.frees(), 1) << "the allocation counter is not in place";
    }

    expectNoAllocationInBlocks();
}

TEST (RealtimeSafety, TheScalarShapePathNeitherAllocatesNorFrees)
{
    const ScopedVectorPath scalarOnly (false);
    expectNoAllocationInBlocks();
}
