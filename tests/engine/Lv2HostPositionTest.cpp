#include "engine/Lv2HostPosition.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 1024;

using PositionInfo = juce::AudioPlayHead::PositionInfo;

struct TempoChange
{
    double quarters;
    double bpm; // per quarter note
};

// A song's tempo map and meter, and where its quarters fall in the host's samples.
struct Song
{
    std::vector<TempoChange> tempoMap;
    int beatsPerBar = 4;
    int beatUnit = 4;

    double secondsAt (double quarters) const
    {
        double seconds = 0.0;
        for (size_t i = 0; i < tempoMap.size() && tempoMap[i].quarters < quarters; ++i)
        {
            const double end = i + 1 < tempoMap.size() ? std::min (quarters, tempoMap[i + 1].quarters) : quarters;
            seconds += (end - tempoMap[i].quarters) * 60.0 / tempoMap[i].bpm;
        }
        return seconds;
    }

    double quartersAt (juce::int64 sample) const
    {
        size_t i = 0;
        while (i + 1 < tempoMap.size() && secondsAt (tempoMap[i + 1].quarters) * sampleRate <= (double) sample)
            ++i;
        return tempoMap[i].quarters + ((double) sample / sampleRate - secondsAt (tempoMap[i].quarters)) * tempoMap[i].bpm / 60.0;
    }

    double bpmAt (juce::int64 sample) const
    {
        const double quarters = quartersAt (sample);
        double bpm = tempoMap.front().bpm;
        for (const auto& change : tempoMap)
            if (change.quarters <= quarters)
                bpm = change.bpm;
        return bpm;
    }
};

// What JUCE's LV2 client reads from a host that sends bar and beat in bar but no beat position:
// tempo per beat unit, time signature, time in samples and bar; or, from one that sends the
// beat, the beat per beat unit as well.
PositionInfo hostPosition (const Song& song, juce::int64 sample, bool sendsBeat)
{
    const double quarters = song.quartersAt (sample);
    const double barQuarters = song.beatsPerBar * 4.0 / song.beatUnit;
    PositionInfo info;
    info.setIsPlaying (true);
    info.setBpm (song.bpmAt (sample) * song.beatUnit / 4.0);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { song.beatsPerBar, song.beatUnit });
    info.setTimeInSamples (sample);
    info.setTimeInSeconds ((double) sample / sampleRate);
    info.setBarCount ((juce::int64) std::floor (quarters / barQuarters + 1.0e-9));
    if (sendsBeat)
        info.setPpqPosition (quarters * song.beatUnit / 4.0);
    return info;
}

struct Stretch
{
    double fromQuarters;
    int blocks;
};

enum class Sends
{
    onChangesOnly, // a position only where the transport jumps or the tempo changes
    everyBlock,
    everyBlockWithBeat
};

struct Case
{
    const char* name;
    Song song;
    std::vector<Stretch> stretches; // played one after the other, with a locate before each
    Sends sends;
    // Where a guess must have been put right by, and how near: the host's bar line lies somewhere
    // in a block.
    double settledFromQuarters = -1.0;
    double tolerance = 1.0e-9;
};

TEST (Lv2HostPosition, EveryBlockStartsAtTheHostsSongPositionInQuarters)
{
    const Song tempoChange { { { 0.0, 120.0 }, { 16.0, 100.0 } } };
    const Song slowDown { { { 0.0, 120.0 }, { 16.0, 90.0 } } };
    const Song speedUp { { { 0.0, 90.0 }, { 10.0, 120.0 } } };
    const Song compound { { { 0.0, 60.0 } }, 6, 8 };
    const Case cases[] = {
        { "a tempo change during playback", tempoChange, { { 0.0, 600 } }, Sends::onChangesOnly },
        { "a locate into the middle of a bar after the change", tempoChange, { { 0.0, 400 }, { 21.5, 100 } }, Sends::onChangesOnly },
        { "playing from a bar line after a change never played", slowDown, { { 20.0, 300 } }, Sends::everyBlock },
        { "a locate back before the change", tempoChange, { { 0.0, 400 }, { 3.25, 250 } }, Sends::onChangesOnly },
        { "a speed-up inside a bar, with a position every block", speedUp, { { 1.552, 500 } }, Sends::everyBlock },
        { "a locate into the middle of a bar after a change never played, a position every block", tempoChange,
          { { 21.5, 200 } }, Sends::everyBlock, 24.0, 0.5 * blockSize * (100.0 / 60.0) / sampleRate },
        { "6/8 counted in eighths, from the middle of a bar", compound, { { 4.5, 200 } }, Sends::onChangesOnly },
        { "6/8 with the beat given in eighths", compound, { { 4.5, 200 } }, Sends::everyBlockWithBeat },
    };

    for (const auto& c : cases)
    {
        Lv2HostPosition lv2;
        for (size_t s = 0; s < c.stretches.size(); ++s)
        {
            auto sample = (juce::int64) std::llround (c.song.secondsAt (c.stretches[s].fromQuarters) * sampleRate);
            double lastBpm = 0.0;
            for (int block = 0; block < c.stretches[s].blocks; ++block, sample += blockSize)
            {
                const double bpm = c.song.bpmAt (sample);
                juce::Optional<PositionInfo> position;
                if (c.sends != Sends::onChangesOnly || block == 0 || bpm != lastBpm)
                    position = hostPosition (c.song, sample, c.sends == Sends::everyBlockWithBeat);
                lastBpm = bpm;

                lv2.complete (position, blockSize, sampleRate);

                const auto where = std::string (c.name) + ", stretch " + std::to_string (s) + ", block " + std::to_string (block);
                ASSERT_TRUE (position.hasValue()) << where;
                EXPECT_TRUE (position->getIsPlaying()) << where;
                ASSERT_TRUE (position->getBpm().hasValue()) << where;
                EXPECT_NEAR (*position->getBpm(), bpm, 1.0e-9) << where;
                ASSERT_TRUE (position->getPpqPosition().hasValue()) << where;
                if (c.song.quartersAt (sample) >= c.settledFromQuarters)
                {
                    EXPECT_NEAR (*position->getPpqPosition(), c.song.quartersAt (sample), c.tolerance) << where;
                }
            }
        }
    }
}

// A stopped host leaves the song position to the processor's own clock; only the tempo is
// counted in quarters.
TEST (Lv2HostPosition, AStoppedHostGivesNoPosition)
{
    Lv2HostPosition lv2;
    const Song compound { { { 0.0, 60.0 } }, 6, 8 };
    for (int block = 0; block < 3; ++block)
    {
        juce::Optional<PositionInfo> position = hostPosition (compound, block * blockSize, false);
        position->setIsPlaying (false);
        lv2.complete (position, blockSize, sampleRate);
        ASSERT_TRUE (position.hasValue());
        EXPECT_FALSE (position->getPpqPosition().hasValue()) << "block " << block;
        EXPECT_EQ (*position->getBpm(), 60.0) << "block " << block;

        juce::Optional<PositionInfo> nothing;
        lv2.complete (nothing, blockSize, sampleRate);
        EXPECT_FALSE (nothing.hasValue()) << "block " << block;
    }
}

// A host that sends a position only when something changes sends none for a bypass: the song
// runs on meanwhile, and the dips must be on it when the bypass ends.
TEST (Lv2HostPosition, TheBeatHoldsThroughABypass)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    OndrelAudioProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ (processor.wrapperType, juce::AudioProcessor::wrapperType_LV2);

    constexpr int blockSamples = 1000;
    ASSERT_TRUE (prepareProcessor (processor, sampleRate, blockSamples));
    TestPlayHead playHead;
    processor.setPlayHead (&playHead);
    const Song song { { { 0.0, 120.0 } } };
    juce::AudioBuffer<float> buffer (2, blockSamples);

    struct Step
    {
        const char* name;
        int blocks;
        bool bypassed;
    };
    const Step steps[] = { { "playing", 10, false }, { "bypassed", 7, true }, { "playing again", 5, false } };
    juce::int64 sample = 0;
    for (const auto& step : steps)
    {
        setPlain (processor, "global_bypass", step.bypassed ? 1.0f : 0.0f);
        for (int block = 0; block < step.blocks; ++block, sample += blockSamples)
        {
            playHead.reportsPosition = sample == 0;
            playHead.info = hostPosition (song, sample, false);
            buffer.clear();
            processBuffer (processor, buffer);
            if (step.bypassed)
                continue;

            // The low band's cycle is one quarter: its phase at the block's last sample is that
            // sample's quarter, wrapped.
            const double quarters = song.quartersAt (sample + blockSamples - 1);
            const double distance = std::abs (processor.envPhase[0].load() - (quarters - std::floor (quarters)));
            EXPECT_LT (std::min (distance, 1.0 - distance), 1.0e-5) << step.name << ", block " << block;
        }
    }
    processor.setPlayHead (nullptr);
}
} // namespace
