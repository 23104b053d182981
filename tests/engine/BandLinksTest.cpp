/*
 * Tests the band-link and crossover-spacing rules of the processor through its parameters and
 * state tree. Linking low/mid or mid/high makes the following band copy its leader's values, after
 * keeping the follower's own values in a child of a "linkSnapshots" node. Unlinking restores those
 * values from that child and removes it. Each link test runs once on the message thread and once
 * from a separate thread followed by a message pump, and both runs must reach the same state. The
 * tests also check which parameter events and gestures these rules emit, and which orphaned
 * snapshots pruning drops.
 */
#include "engine/PluginProcessor.h"
#include "support/MessagePump.h"
#include "support/ProcessorAccess.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
// Ratio of one crossover to the other at a third of an octave: 1.259921 cubed is about 2.
constexpr float factor = 1.259921f;

// Runs `write` on the message thread, or on a thread of its own followed by the message
// thread's turn, so both must end in the same state.
void writeFrom (bool otherThread, const std::function<void()>& write)
{
    if (! otherThread)
    {
        write();
        return;
    }
    // The join makes the write finish before the pump, so anything the write posted to the message
    // thread runs inside this call.
    std::thread writer (write);
    writer.join();
    pumpPendingMessages();
}

const char* threadName (bool otherThread) { return otherThread ? "other thread" : "message thread"; }

juce::String id (BandId band, const char* name) { return bandParamID (band, name); }

// Distinct values for the twelve band parameters, as normalised values; the switches are all on
// for a seed above 0.5.
std::array<float, numBandParams> ownValues (float seed)
{
    std::array<float, numBandParams> values {};
    // Indices from bpReverse upward are switches and get 0 or 1. The others step by 0.37 and wrap,
    // so for seed 0.11 they run 0.11, 0.48, 0.85, 0.22, and so on.
    for (int i = 0; i < numBandParams; ++i)
        values[(size_t) i] = i >= bpReverse ? (seed > 0.5f ? 1.0f : 0.0f) : std::fmod (seed + 0.37f * (float) i, 1.0f);
    return values;
}

void setBand (OndrelAudioProcessor& p, BandId band, const std::array<float, numBandParams>& values)
{
    // Each write goes through setValueNotifyingHost, so listeners and link rules react as they
    // would to a host change.
    for (int i = 0; i < numBandParams; ++i)
        param (p, id (band, bandParamNames[i])).setValueNotifyingHost (values[(size_t) i]);
}

std::array<float, numBandParams> bandValues (OndrelAudioProcessor& p, BandId band)
{
    std::array<float, numBandParams> values {};
    for (int i = 0; i < numBandParams; ++i)
        values[(size_t) i] = param (p, id (band, bandParamNames[i])).getValue();
    return values;
}

// The tolerance covers only float rounding of normalised values, so a mismatch here means a
// parameter was not copied or restored.
void expectSameValues (const std::array<float, numBandParams>& actual, const std::array<float, numBandParams>& expected,
                       const std::string& what)
{
    for (int i = 0; i < numBandParams; ++i)
        EXPECT_NEAR (actual[(size_t) i], expected[(size_t) i], 1.0e-6f) << what << ", " << bandParamNames[i];
}

void setLink (OndrelAudioProcessor& p, const char* linkId, bool on)
{
    param (p, linkId).setValueNotifyingHost (on ? 1.0f : 0.0f);
}
} // namespace

TEST (CrossoverSpacing, MovesTheOtherCrossoverInOneGesture)
{
    struct Case
    {
        const char* name;
        float startLower, startUpper;
        const char* movedId;
        float movedTo;
        float expectedLower, expectedUpper;
        bool otherWritten;
    };
    // The upper crossover is pushed to lower × factor, or the lower one to upper ÷ factor, only
    // when the gap is less than a third of an octave. For example, lower 2000 against upper 2500
    // pushes upper to 2519.8. Lower at 100 leaves upper at 2500. Upper set to exactly 1000 ×
    // factor is already far enough away, so nothing else is written.
    const Case cases[] = {
        { "lower up into the upper", 150.0f, 2500.0f, ParamIDs::xoverLowMid, 2000.0f, 2000.0f, 2000.0f * factor, true },
        { "upper down onto the lower", 500.0f, 2500.0f, ParamIDs::xoverMidHigh, 600.0f, 600.0f / factor, 600.0f, true },
        { "lower at its range end", 150.0f, 2500.0f, ParamIDs::xoverLowMid, 2500.0f, 2500.0f, 2500.0f * factor, true },
        { "upper at its range start", 450.0f, 2500.0f, ParamIDs::xoverMidHigh, 500.0f, 500.0f / factor, 500.0f, true },
        { "lower moved well below", 150.0f, 2500.0f, ParamIDs::xoverLowMid, 100.0f, 100.0f, 2500.0f, false },
        { "exactly a third of an octave", 1000.0f, 2500.0f, ParamIDs::xoverMidHigh, 1000.0f * factor, 1000.0f, 1000.0f * factor, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OndrelAudioProcessor p;
        setPlain (p, ParamIDs::xoverLowMid, c.startLower);
        setPlain (p, ParamIDs::xoverMidHigh, c.startUpper);
        // The lower value must still be the one set before the test step begins, so each case
        // starts from its stated pair.
        ASSERT_NEAR (plain (p, ParamIDs::xoverLowMid), c.startLower, 0.01f);

        // The spy is made after setup, so only the events of the single moved write are counted.
        ParameterEventSpy spy (p, { ParamIDs::xoverLowMid, ParamIDs::xoverMidHigh });
        setPlain (p, c.movedId, c.movedTo);

        EXPECT_NEAR (plain (p, ParamIDs::xoverLowMid), c.expectedLower, 0.01f);
        EXPECT_NEAR (plain (p, ParamIDs::xoverMidHigh), c.expectedUpper, 0.01f);

        const std::string moved = c.movedId;
        const std::string other = moved == ParamIDs::xoverLowMid ? ParamIDs::xoverMidHigh : ParamIDs::xoverLowMid;
        std::vector<std::string> expected { "value " + moved };
        // The moved parameter shows only its own value event, while the pushed one is written
        // inside a full begin/value/end gesture of its own.
        if (c.otherWritten)
            expected.insert (expected.end(), { "begin " + other, "value " + other, "end " + other });
        EXPECT_EQ (spy.events, expected);

        // The guard is released again: the next change still keeps the spacing.
        setPlain (p, ParamIDs::xoverLowMid, 2400.0f);
        // If the pushing step were still blocked after the first change, the upper crossover would
        // stay below 2400 × factor here.
        EXPECT_GE (plain (p, ParamIDs::xoverMidHigh), 2400.0f * factor - 0.01f);
    }
}

TEST (BandLinks, SnapshotRoundTripOnEveryThread)
{
    for (const bool otherThread : { false, true })
    {
        SCOPED_TRACE (threadName (otherThread));
        OndrelAudioProcessor p;
        const auto midOwn = ownValues (0.11f);
        setBand (p, BandId::mid, midOwn);
        setPlain (p, id (BandId::mid, "depth"), 80.0f);
        const auto lowValues = ownValues (0.52f);
        setBand (p, BandId::low, lowValues);
        setPlain (p, id (BandId::low, "depth"), 40.0f);
        const auto midBefore = bandValues (p, BandId::mid);

        // Linking makes mid take low's values and keeps mid's previous values in the "mid"
        // snapshot.
        writeFrom (otherThread, [&] { setLink (p, ParamIDs::linkLowMid, true); });

        const auto snapshot = snapshotChild (p, "mid");
        ASSERT_TRUE (snapshot.isValid());
        EXPECT_EQ (snapshot.getNumProperties(), numBandParams);
        // Snapshots hold normalised values: depth 80 is stored as 0.8.
        EXPECT_NEAR ((double) snapshot["depth"], 0.8, 1.0e-6);
        for (int i = 0; i < numBandParams; ++i)
            EXPECT_NEAR ((double) snapshot[bandParamNames[i]], midBefore[(size_t) i], 1.0e-6) << bandParamNames[i];
        EXPECT_FLOAT_EQ (plain (p, id (BandId::mid, "depth")), 40.0f);
        expectSameValues (bandValues (p, BandId::mid), bandValues (p, BandId::low), "mid follows low");

        writeFrom (otherThread, [&] { setLink (p, ParamIDs::linkLowMid, false); });

        EXPECT_FLOAT_EQ (plain (p, id (BandId::mid, "depth")), 80.0f);
        expectSameValues (bandValues (p, BandId::mid), midBefore, "mid restored");
        // After unlinking, the "mid" child is gone, but the container itself stays in the state as
        // an empty node.
        const auto container = p.apvts.state.getChildWithName ("linkSnapshots");
        EXPECT_TRUE (container.isValid());
        EXPECT_EQ (container.getNumChildren(), 0);
    }
}

TEST (BandLinks, ExistingSnapshotIsKeptOnEveryThread)
{
    for (const bool otherThread : { false, true })
    {
        SCOPED_TRACE (threadName (otherThread));
        OndrelAudioProcessor p;
        setPlain (p, id (BandId::mid, "depth"), 80.0f);
        setPlain (p, id (BandId::low, "depth"), 40.0f);

        // Hand-built snapshot that holds only depth, at 0.3, placed before linking so that linking
        // must keep it.
        juce::ValueTree container ("linkSnapshots");
        juce::ValueTree older ("mid");
        older.setProperty ("depth", 0.3, nullptr);
        container.appendChild (older, nullptr);
        p.apvts.state.appendChild (container, nullptr);

        writeFrom (otherThread, [&] { setLink (p, ParamIDs::linkLowMid, true); });

        const auto snapshot = snapshotChild (p, "mid");
        EXPECT_EQ (snapshot.getNumProperties(), 1);
        EXPECT_NEAR ((double) snapshot["depth"], 0.3, 1.0e-9);
        EXPECT_FLOAT_EQ (plain (p, id (BandId::mid, "depth")), 40.0f);

        writeFrom (otherThread, [&] { setLink (p, ParamIDs::linkLowMid, false); });
        // Unlinking restores only the properties in the kept snapshot, so depth returns to 30 and
        // not to 80.
        EXPECT_NEAR (plain (p, id (BandId::mid, "depth")), 30.0f, 1.0e-4f);
        EXPECT_FALSE (snapshotChild (p, "mid").isValid());
    }
}

TEST (BandLinks, LeaderChangesCascadeOnlyWhileLinked)
{
    struct Case
    {
        bool lowMid, midHigh;
        bool midFollows, highFollows;
    };
    // High follows only when both links are on: with low/mid off, a low change does not reach high
    // through mid/high.
    const Case cases[] = {
        { true, true, true, true },
        { false, true, false, false },
        { true, false, true, false },
        { false, false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "low/mid " << c.lowMid << ", mid/high " << c.midHigh);
        OndrelAudioProcessor p;
        setLink (p, ParamIDs::linkLowMid, c.lowMid);
        setLink (p, ParamIDs::linkMidHigh, c.midHigh);
        // Captured after the links are set, because linking already copies low into mid and high,
        // so these are the linked starting values.
        const auto midBefore = bandValues (p, BandId::mid);
        const auto highBefore = bandValues (p, BandId::high);

        setBand (p, BandId::low, ownValues (0.63f));
        const auto lowValues = bandValues (p, BandId::low);

        expectSameValues (bandValues (p, BandId::mid), c.midFollows ? lowValues : midBefore, "mid");
        expectSameValues (bandValues (p, BandId::high), c.highFollows ? lowValues : highBefore, "high");
    }
}

TEST (BandLinks, HighBandChangesRunNoRule)
{
    OndrelAudioProcessor p;
    setLink (p, ParamIDs::linkLowMid, true);
    setLink (p, ParamIDs::linkMidHigh, true);
    const auto lowBefore = bandValues (p, BandId::low);
    const auto midBefore = bandValues (p, BandId::mid);
    const auto snapshotsBefore = p.apvts.state.getChildWithName ("linkSnapshots").toXmlString();

    ParameterEventSpy spy (p, {});
    setBand (p, BandId::high, ownValues (0.71f));

    expectSameValues (bandValues (p, BandId::low), lowBefore, "low");
    expectSameValues (bandValues (p, BandId::mid), midBefore, "mid");
    // At most one event per high-band parameter, so no other band's parameter was written.
    EXPECT_LE (spy.events.size(), (size_t) numBandParams) << "only the high band's own writes";
    EXPECT_EQ (p.apvts.state.getChildWithName ("linkSnapshots").toXmlString(), snapshotsBefore);
}

TEST (BandLinks, MirrorAndRestoreBeginNoGesture)
{
    OndrelAudioProcessor p;
    setBand (p, BandId::mid, ownValues (0.4f));
    ParameterEventSpy spy (p, {});

    setLink (p, ParamIDs::linkLowMid, true);
    setLink (p, ParamIDs::linkMidHigh, true);
    setBand (p, BandId::low, ownValues (0.9f));
    setLink (p, ParamIDs::linkMidHigh, false);
    setLink (p, ParamIDs::linkLowMid, false);

    // More events than one band's worth show that mirroring and restoring wrote parameters, yet
    // none of those writes opened a gesture.
    EXPECT_GT (spy.events.size(), (size_t) numBandParams);
    EXPECT_EQ (spy.gestureCount(), 0);
}

TEST (BandLinks, PruneDropsOnlyOrphanedSnapshots)
{
    struct Case
    {
        const char* name;
        bool lowMid, midHigh;
        std::vector<const char*> children; // empty name list with hasContainer false: no container at all
        bool hasContainer;
        std::vector<const char*> expectedChildren;
        bool expectedContainer;
    };
    // Pruning keeps a snapshot only while its link is on ("mid" goes with low/mid and "high" with
    // mid/high), keeps children with other names, and removes the container once it has no
    // children left. It does this even when the container was empty to begin with.
    const Case cases[] = {
        { "low/mid off, mid/high on", false, true, { "mid", "high" }, true, { "high" }, true },
        { "both off", false, false, { "mid", "high" }, true, {}, false },
        { "no container", false, false, {}, false, {}, false },
        { "another child keeps the container", false, false, { "mid", "other" }, true, { "other" }, true },
        { "empty snapshot of a link that is on", true, false, { "mid" }, true, { "mid" }, true },
        { "empty container", true, true, {}, true, {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OndrelAudioProcessor p;
        setLink (p, ParamIDs::linkLowMid, c.lowMid);
        setLink (p, ParamIDs::linkMidHigh, c.midHigh);
        // Clears any container that linking made, so each case starts from exactly the children it
        // lists.
        p.apvts.state.removeChild (p.apvts.state.getChildWithName ("linkSnapshots"), nullptr);
        if (c.hasContainer)
        {
            juce::ValueTree container ("linkSnapshots");
            for (const auto* child : c.children)
                container.appendChild (juce::ValueTree (child), nullptr);
            p.apvts.state.appendChild (container, nullptr);
        }
        const auto childrenBefore = p.apvts.state.getNumChildren();

        p.pruneOrphanedLinkSnapshots();

        const auto container = p.apvts.state.getChildWithName ("linkSnapshots");
        EXPECT_EQ (container.isValid(), c.expectedContainer);
        if (container.isValid())
        {
            ASSERT_EQ (container.getNumChildren(), (int) c.expectedChildren.size());
            for (size_t i = 0; i < c.expectedChildren.size(); ++i)
                EXPECT_EQ (container.getChild ((int) i).getType().toString(), c.expectedChildren[i]);
        }
        if (! c.hasContainer)
        {
            // With no container, pruning must add no node to the state.
            EXPECT_EQ (p.apvts.state.getNumChildren(), childrenBefore);
        }
    }
}
