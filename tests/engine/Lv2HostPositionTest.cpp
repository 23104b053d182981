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

struct MeterChange
{
    double quarters; // on a bar line
    int beatsPerBar;
    int beatUnit;
};

struct Bar
{
    juce::int64 index; // counted from 0 through every meter
    double startQuarters;
    int beatsPerBar;
    int beatUnit;

    double quarters() const { return beatsPerBar * 4.0 / beatUnit; }
};

// A song's tempo map and meter, and where its quarters fall in the host's samples.
struct Song
{
    std::vector<TempoChange> tempoMap;
    int beatsPerBar = 4;
    int beatUnit = 4;
    int pulse = 4; // the note value the host counts its tempo in
    std::vector<MeterChange> meterChanges = {}; // after the meter above, from quarter 0

    Bar barAt (double quarters) const
    {
        Bar bar { 0, 0.0, beatsPerBar, beatUnit };
        for (const auto& change : meterChanges)
        {
            if (change.quarters > quarters + 1.0e-9)
                break;
            bar.index += (juce::int64) std::llround ((change.quarters - bar.startQuarters) / bar.quarters());
            bar = { bar.index, change.quarters, change.beatsPerBar, change.beatUnit };
        }
        const auto more = (juce::int64) std::floor ((quarters - bar.startQuarters) / bar.quarters() + 1.0e-9);
        bar.index += more;
        bar.startQuarters += (double) more * bar.quarters();
        return bar;
    }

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

enum class Beat
{
    none,           // bar and time in samples only
    barBeat,        // bar and beat in bar as Ardour sends them (below)
    barBeatInTicks, // the same, the beat in the bar cut to Ardour's tick of 1/1920 quarter
    songBeat        // time:beat, in the meter's beats
};

// What our LV2 client reads from a host: tempo per pulse (Ardour's default pulse is a quarter in
// every meter), time signature, time in samples and bar; the beat in the bar becomes a beat position
// counted from bar times beats per bar, and time:beat is passed on as it comes. Ardour 7's beat in
// the bar is a float: the meter's beat plus that beat's ticks over a quarter note's ticks.
// `beatJump` moves the host's beat position (time:beat) while its time runs on.
PositionInfo hostPosition (const Song& song, juce::int64 sample, Beat beat, double beatJump = 0.0)
{
    const double quarters = song.quartersAt (sample);
    const auto bar = song.barAt (quarters);
    PositionInfo info;
    info.setIsPlaying (true);
    info.setBpm (song.bpmAt (sample) * song.pulse / 4.0);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { bar.beatsPerBar, bar.beatUnit });
    info.setTimeInSamples (sample);
    info.setTimeInSeconds ((double) sample / sampleRate);
    info.setBarCount (bar.index);
    if (beat == Beat::barBeat || beat == Beat::barBeatInTicks)
    {
        const double meterBeats = (quarters - bar.startQuarters) * bar.beatUnit / 4.0;
        const double wholeBeats = std::floor (meterBeats + 1.0e-9);
        double beatQuarters = (meterBeats - wholeBeats) * 4.0 / bar.beatUnit;
        if (beat == Beat::barBeatInTicks)
            beatQuarters = std::floor (beatQuarters * 1920.0) / 1920.0;
        const auto barBeat = (float) (wholeBeats + beatQuarters);
        const double barStart = (double) bar.index * bar.beatsPerBar;
        info.setPpqPositionOfLastBarStart (barStart);
        info.setPpqPosition (barStart + (double) barBeat);
    }
    else if (beat == Beat::songBeat)
    {
        info.setPpqPosition ((quarters + beatJump) * bar.beatUnit / 4.0);
    }
    return info;
}

// Where the host's position puts the block: bar and beat in bar count every bar before in the
// current meter, so after a meter change they place the song elsewhere than its quarters.
double hostQuarters (const Song& song, juce::int64 sample, Beat beat, double beatJump)
{
    const double quarters = song.quartersAt (sample);
    if (beat == Beat::songBeat)
        return quarters + beatJump;
    if ((beat != Beat::barBeat && beat != Beat::barBeatInTicks) || song.meterChanges.empty())
        return quarters;
    const auto bar = song.barAt (quarters);
    return (double) bar.index * bar.quarters() + (quarters - bar.startQuarters);
}

struct BeatJump
{
    double atQuarters;
    double byQuarters;
};

struct Stretch
{
    double fromQuarters;
    int blocks;
};

enum class Sends
{
    onChangesOnly, // a position only where the transport jumps or the tempo changes
    everyBlock,
    everyBlockWithBeat,
    // As Ardour: bar and beat in bar where the transport starts or jumps, and at each tempo
    // change where it lies, also inside a block.
    barBeatOnChanges,
    // As Ardour 7.3 was seen to send them, in playback and export alike.
    barBeatEveryBlock,
    // The same, in the whole ticks Ardour counts its beat in the bar in.
    barBeatInTicksEveryBlock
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
    // Where the tempo must be right by: a pulse other than a quarter shows only as the host's
    // position moves.
    double pulseShownFromQuarters = -1.0;
    // Where the host's beat position jumps while its time in samples runs on.
    std::vector<BeatJump> beatJumps = {};
};

TEST (Lv2HostPosition, EveryBlockStartsAtTheHostsSongPositionInQuarters)
{
    const Song tempoChange { { { 0.0, 120.0 }, { 16.0, 100.0 } } };
    const Song slowDown { { { 0.0, 120.0 }, { 16.0, 90.0 } } };
    const Song speedUp { { { 0.0, 90.0 }, { 10.0, 120.0 } } };
    const Song compound { { { 0.0, 60.0 } }, 6, 8 };
    const Song compoundAt120 { { { 0.0, 120.0 } }, 6, 8 };
    const Song twoChanges { { { 0.0, 120.0 }, { 8.0, 140.0 }, { 20.0, 96.0 } } };
    const Song sevenEight { { { 0.0, 120.0 }, { 7.0, 100.0 } }, 7, 8 };
    const Song eighthPulse { { { 0.0, 60.0 } }, 6, 8, 8 };
    const Song halfPulse { { { 0.0, 120.0 }, { 8.0, 90.0 } }, 4, 4, 2 };
    // Bar and beat in bar, read as bars of the current meter, jump back a quarter at the 7/8 bar
    // and on by a quarter and a half after it.
    const Song sevenEightBar { { { 0.0, 120.0 } }, 4, 4, 4, { { 8.0, 7, 8 }, { 11.5, 4, 4 } } };
    // 61.44 ticks a block: the host's rounding moves to and fro from block to block.
    const Song sevenEightBarOnEighths { { { 0.0, 90.0 } }, 6, 8, 8, { { 6.0, 7, 8 }, { 9.5, 6, 8 } } };
    // A float beat in the bar is exact to about 1e-7 of a beat.
    constexpr double barBeatTolerance = 1.0e-6;
    const Case cases[] = {
        { "a tempo change during playback", tempoChange, { { 0.0, 600 } }, Sends::onChangesOnly },
        { "a locate into the middle of a bar after the change", tempoChange, { { 0.0, 400 }, { 21.5, 100 } }, Sends::onChangesOnly },
        { "playing from a bar line after a change never played", slowDown, { { 20.0, 300 } }, Sends::everyBlock },
        { "a locate back before the change", tempoChange, { { 0.0, 400 }, { 3.25, 250 } }, Sends::onChangesOnly },
        { "a speed-up inside a bar, with a position every block", speedUp, { { 1.552, 500 } }, Sends::everyBlock },
        { "a locate into the middle of a bar after a change never played, a position every block", tempoChange,
          { { 21.5, 200 } }, Sends::everyBlock, 24.0, 0.5 * blockSize * (100.0 / 60.0) / sampleRate },
        { "6/8 from the middle of a bar, bar and time only", compound, { { 4.5, 200 } }, Sends::onChangesOnly },
        { "6/8 with the beat given in eighths", compound, { { 4.5, 200 } }, Sends::everyBlockWithBeat },
        { "Ardour: 6/8 at 120 quarters, from the middle of a bar", compoundAt120, { { 4.5, 300 } }, Sends::barBeatOnChanges, -1.0, barBeatTolerance },
        { "Ardour: tempo changes inside blocks, played from 0", twoChanges, { { 0.0, 600 } }, Sends::barBeatOnChanges, -1.0, barBeatTolerance },
        { "Ardour: a start in the middle of a bar after a tempo change never played", twoChanges, { { 13.5, 300 } }, Sends::barBeatOnChanges, -1.0, barBeatTolerance },
        { "Ardour: a start in the middle of a beat after tempo changes never played", twoChanges, { { 22.5, 200 } }, Sends::barBeatOnChanges, -1.0, barBeatTolerance },
        { "Ardour: locates to the middle of a bar, forwards and back", twoChanges, { { 0.0, 150 }, { 21.25, 100 }, { 5.5, 150 } },
          Sends::barBeatOnChanges, -1.0, barBeatTolerance },
        { "Ardour: 7/8 from the middle of a bar after a tempo change", sevenEight, { { 12.25, 300 } }, Sends::barBeatOnChanges, -1.0, barBeatTolerance },
        { "Ardour, every block: 6/8 at 120 quarters through locates", compoundAt120, { { 4.5, 200 }, { 13.25, 100 } }, Sends::barBeatEveryBlock,
          -1.0, barBeatTolerance },
        { "Ardour, every block: 7/8 through a tempo change", sevenEight, { { 3.0, 400 } }, Sends::barBeatEveryBlock, -1.0, barBeatTolerance },
        // The pulse shows in how far the host's position moves; it holds through a locate.
        { "Ardour, every block: 6/8 on an eighth pulse, and a locate", eighthPulse, { { 4.5, 200 }, { 10.25, 100 } }, Sends::barBeatEveryBlock,
          -1.0, barBeatTolerance, 4.6 },
        { "Ardour, every block: a half-note pulse through a tempo change", halfPulse, { { 2.0, 400 } }, Sends::barBeatEveryBlock, -1.0, barBeatTolerance, 2.2 },
        { "the beat every block, with the tempo in the meter's eighths", eighthPulse, { { 4.5, 200 } }, Sends::everyBlockWithBeat, -1.0, 1.0e-9, 4.6 },
        // A jump in the host's position is no pulse: the tempo stays the host's through it.
        { "Ardour, every block: from inside a bar of 7/8 between bars of 4/4", sevenEightBar, { { 9.75, 300 } }, Sends::barBeatEveryBlock,
          -1.0, barBeatTolerance },
        { "Ardour, every block: from just before a bar of 7/8, and a locate to just before its end", sevenEightBar,
          { { 7.5, 200 }, { 11.0, 100 } }, Sends::barBeatEveryBlock, -1.0, barBeatTolerance },
        { "the beat every block, with the tempo in the meter's eighths, jumping on and back", eighthPulse, { { 4.5, 300 } },
          Sends::everyBlockWithBeat, -1.0, 1.0e-9, 4.6, { { 5.0, 1.5 }, { 6.5, -2.25 } } },
        // A host's rounding is no jump: the pulse still shows.
        { "Ardour, every block, its beat in whole ticks: 6/8 at 90 on an eighth pulse through a bar of 7/8", sevenEightBarOnEighths,
          { { 4.5, 300 } }, Sends::barBeatInTicksEveryBlock, -1.0, 1.0 / 1920.0 + barBeatTolerance, 4.6 },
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
                double beatJump = 0.0;
                for (const auto& jump : c.beatJumps)
                    if (c.song.quartersAt (sample) >= jump.atQuarters)
                        beatJump += jump.byQuarters;
                juce::Optional<PositionInfo> position;
                if (c.sends == Sends::barBeatOnChanges)
                {
                    if (block == 0)
                        position = hostPosition (c.song, sample, Beat::barBeat);
                    // The client keeps the last position of the block: the one at a tempo change.
                    for (const auto& change : c.song.tempoMap)
                    {
                        const auto at = (juce::int64) std::ceil (c.song.secondsAt (change.quarters) * sampleRate);
                        if (change.quarters > 0.0 && at >= sample && at < sample + blockSize)
                            position = hostPosition (c.song, at, Beat::barBeat);
                    }
                }
                else if (c.sends == Sends::barBeatEveryBlock || c.sends == Sends::barBeatInTicksEveryBlock)
                {
                    position = hostPosition (c.song, sample, c.sends == Sends::barBeatEveryBlock ? Beat::barBeat : Beat::barBeatInTicks);
                }
                else if (c.sends != Sends::onChangesOnly || block == 0 || bpm != lastBpm)
                {
                    position = hostPosition (c.song, sample, c.sends == Sends::everyBlockWithBeat ? Beat::songBeat : Beat::none, beatJump);
                }
                lastBpm = bpm;

                lv2.complete (position, blockSize, sampleRate);

                const auto where = std::string (c.name) + ", stretch " + std::to_string (s) + ", block " + std::to_string (block);
                ASSERT_TRUE (position.hasValue()) << where;
                EXPECT_TRUE (position->getIsPlaying()) << where;
                ASSERT_TRUE (position->getBpm().hasValue()) << where;
                if (c.song.quartersAt (sample) >= c.pulseShownFromQuarters)
                {
                    EXPECT_NEAR (*position->getBpm(), bpm, 1.0e-9) << where;
                }
                ASSERT_TRUE (position->getPpqPosition().hasValue()) << where;
                if (c.song.quartersAt (sample) >= c.settledFromQuarters)
                {
                    const auto beat = c.sends == Sends::barBeatOnChanges || c.sends == Sends::barBeatEveryBlock
                                              || c.sends == Sends::barBeatInTicksEveryBlock
                                          ? Beat::barBeat
                                      : c.sends == Sends::everyBlockWithBeat                                  ? Beat::songBeat
                                                                                                              : Beat::none;
                    EXPECT_NEAR (*position->getPpqPosition(), hostQuarters (c.song, sample, beat, beatJump), c.tolerance) << where;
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
        juce::Optional<PositionInfo> position = hostPosition (compound, block * blockSize, Beat::none);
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
            playHead.info = hostPosition (song, sample, Beat::none);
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
