#include "engine/LinkRestoreProbe.h"
#include "engine/PluginProcessor.h"
#include "kit/SafeXmlReader.h"
#include "support/HostThreadHold.h"
#include "support/MessageLoop.h"
#include "support/ProcessorAccess.h"
#include "support/StateBlob.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

// Host automation switches a link and moves the leader on its own thread while the message thread
// keeps copying the state (as the parameter state's timer and a host save do). Once the message
// thread has had its turn the outcome is that of the same writes made on the message thread.
// The sanitizer build runs this under ThreadSanitizer.
TEST (LinkThreads, AutomationOffTheMessageThreadSettlesOnIt)
{
    OndrelAudioProcessor p;
    const auto midDepth = bandParamID (BandId::mid, "depth");
    const auto midShape = bandParamID (BandId::mid, "shape");
    const auto highDepth = bandParamID (BandId::high, "depth");
    const auto lowDepth = bandParamID (BandId::low, "depth");

    setPlain (p, midDepth, 80.0f);
    setPlain (p, midShape, 3.0f);
    setPlain (p, highDepth, 20.0f);
    param (p, ParamIDs::linkMidHigh).setValueNotifyingHost (1.0f);
    ASSERT_FLOAT_EQ (plain (p, highDepth), 80.0f);

    std::atomic<bool> done { false };
    std::thread automation ([&] {
        auto& link = param (p, ParamIDs::linkLowMid);
        auto& leader = param (p, lowDepth);
        for (int i = 0; i < 300; ++i)
        {
            link.setValueNotifyingHost (1.0f);
            for (int step = 0; step < 10; ++step)
                leader.setValueNotifyingHost ((float) ((i + step) % 100) / 100.0f);
            link.setValueNotifyingHost (0.0f);
            if (i % 50 == 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        leader.setValueNotifyingHost (0.4f);
        done = true;
    });

    juce::MemoryBlock saved;
    while (! done)
    {
        TestSupport::runPendingMessages (5);
        auto copy = p.apvts.copyState();
        EXPECT_TRUE (copy.isValid());
        p.getStateInformation (saved);
    }
    automation.join();
    TestSupport::runPendingMessages();

    EXPECT_FLOAT_EQ (plain (p, midDepth), 80.0f) << "the mid band's own depth is back";
    EXPECT_FLOAT_EQ (plain (p, midShape), 3.0f);
    EXPECT_FLOAT_EQ (plain (p, highDepth), 80.0f) << "the high band still follows the mid band";
    EXPECT_NEAR (plain (p, lowDepth), 40.0f, 1.0e-3f);

    const auto snapshots = p.apvts.state.getChildWithName ("linkSnapshots");
    ASSERT_TRUE (snapshots.isValid());
    EXPECT_EQ (snapshots.getNumChildren(), 1);
    EXPECT_FALSE (snapshots.getChildWithName ("mid").isValid());
    EXPECT_NEAR ((double) snapshots.getChildWithName ("high")["depth"], 0.2, 1.0e-6) << "the high band's own snapshot";
}

namespace
{
// Every parameter value, the preset identity and the link snapshots: what a restore decides.
juce::String restoredOutcome (OndrelAudioProcessor& p)
{
    return parameterValues (p) + "presetId=" + p.apvts.state["presetId"].toString() + "\n" + snapshotsText (p);
}

// The state each case starts from: a high band with its own values behind a link.
void prepareStartingState (OndrelAudioProcessor& p)
{
    setPlain (p, bandParamID (BandId::mid, "depth"), 80.0f);
    setPlain (p, bandParamID (BandId::high, "depth"), 20.0f);
    param (p, ParamIDs::linkMidHigh).setValueNotifyingHost (1.0f);
    p.apvts.state.setProperty ("presetId", "user:Old", nullptr);
    // The values in the tree, as the parameter state's timer writes them.
    p.apvts.copyState();
}

// What a saved state may not hold: a parameter value other than the one the parameter holds, a
// parameter named twice, or a second snapshot of a follower.
juce::String nonCanonicalParts (OndrelAudioProcessor& p, const juce::String& savedText)
{
    const auto saved = juce::parseXML (savedText);
    if (saved == nullptr)
        return "no XML";

    juce::String found;
    juce::StringArray named;
    for (const auto* child : saved->getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");
        if (p.apvts.getParameter (id) == nullptr)
            continue;
        if (named.contains (id))
            found << id << " twice; ";
        named.add (id);
        const auto text = child->getStringAttribute ("value");
        if (child->getTagName() != "PARAM" || (float) Ashmere::readUntrustedNumber (text) != plain (p, id))
            found << id << "=\"" << text << "\"; ";
    }
    int containers = 0;
    for (const auto* snapshots : saved->getChildWithTagNameIterator ("linkSnapshots"))
    {
        ++containers;
        for (const char* band : { "mid", "high" })
        {
            int count = 0;
            for (const auto* snapshot : snapshots->getChildWithTagNameIterator (band))
            {
                juce::ignoreUnused (snapshot);
                ++count;
            }
            if (count > 1)
                found << count << " " << band << " snapshots; ";
        }
    }
    if (containers > 1)
        found << containers << " snapshot containers; ";
    return found;
}

juce::String savedWithLowMidLink()
{
    OndrelAudioProcessor saver;
    setPlain (saver, bandParamID (BandId::low, "depth"), 30.0f);
    setPlain (saver, bandParamID (BandId::mid, "depth"), 55.0f);
    param (saver, ParamIDs::linkLowMid).setValueNotifyingHost (1.0f);
    saver.apvts.state.setProperty ("presetId", "user:New", nullptr);
    juce::MemoryBlock blob;
    saver.getStateInformation (blob);
    return StateBlob::text (blob);
}
} // namespace

// A host restoring from its own thread sees the values at once, saves the restored state before
// the message thread has run, and ends where the same restore on the message thread ends. States
// made by hand (or by another program) read the same way, and the plug-in saves them in its own
// form: each parameter once, its value as the parameter holds it, one snapshot per follower; that
// save restores into a fresh instance and saves again byte for byte.
TEST (LinkThreads, RestoreOffTheMessageThreadEndsAsOneOnIt)
{
    const auto handMade = [] (const juce::String& children)
    { return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS presetId=\"user:Hand\">" + children + "</PARAMETERS>"; };
    const auto midDepth = bandParamID (BandId::mid, "depth");
    const auto highDepth = bandParamID (BandId::high, "depth");

    const struct
    {
        const char* name;
        juce::String text;
        std::vector<std::pair<juce::String, float>> expected;
        const char* expectedSnapshots = nullptr; // the snapshot container as it ends, when checked
    } cases[] = {
        { "saved state with a link and its snapshot", savedWithLowMidLink(), {} },
        { "one value, identity", "<?xml version=\"1.0\"?><PARAMETERS presetId=\"user:Mix\"><PARAM id=\"mix\" value=\"42\"/></PARAMETERS>", {} },
        { "link before its follower, no snapshot",
          "<PARAMETERS presetId=\"user:Link\"><PARAM id=\"link_low_mid\" value=\"1\"/>"
          "<PARAM id=\"band_mid_depth\" value=\"70\"/><PARAM id=\"band_low_depth\" value=\"35\"/></PARAMETERS>",
          { { midDepth, 70.0f } }, "" },
        { "legacy hold pump", "<PARAMETERS presetId=\"user:Legacy\"><PARAM id=\"band_low_shape\" value=\"5\"/></PARAMETERS>", {} },
        { "a base64 value", handMade ("<PARAM id=\"mix\" base64:value=\"4.AAAAAA\"/>"), { { "mix", 100.0f } } },
        { "another element naming a parameter, before its PARAM",
          handMade ("<Other id=\"mix\" value=\"30\"/><PARAM id=\"mix\" value=\"60\"/>"), { { "mix", 60.0f } } },
        { "another element naming a parameter, after its PARAM",
          handMade ("<PARAM id=\"mix\" value=\"60\"/><Other id=\"mix\" value=\"30\"/><PARAM id=\"output_gain\" value=\"2\"/>"),
          { { "mix", 30.0f }, { "output_gain", 2.0f } } },
        { "a parameter named twice", handMade ("<PARAM id=\"output_gain\" value=\"3\"/><PARAM id=\"output_gain\" value=\"-6\"/>"),
          { { "output_gain", -6.0f } } },
        { "a link on, then off",
          handMade ("<PARAM id=\"band_mid_depth\" value=\"70\"/><PARAM id=\"link_low_mid\" value=\"1\"/>"
                    "<PARAM id=\"band_low_depth\" value=\"25\"/><PARAM id=\"link_low_mid\" value=\"0\"/>"),
          { { "link_low_mid", 0.0f }, { midDepth, 70.0f }, { "band_low_depth", 25.0f } }, "" },
        { "a link on, off and on again with its snapshot",
          handMade ("<PARAM id=\"link_mid_high\" value=\"1\"/><PARAM id=\"band_high_depth\" value=\"35\"/>"
                    "<PARAM id=\"link_mid_high\" value=\"0\"/><PARAM id=\"band_mid_depth\" value=\"65\"/>"
                    "<PARAM id=\"link_mid_high\" value=\"1\"/><linkSnapshots><high depth=\"0.15\"/></linkSnapshots>"),
          { { "link_mid_high", 1.0f }, { highDepth, 35.0f }, { midDepth, 65.0f } },
          "<linkSnapshots><high depth=\"0.15\"/></linkSnapshots>" },
        { "value texts that read as a number in range",
          handMade ("<PARAM id=\"mix\" value=\"junk\"/><PARAM id=\"band_low_sync_mode\" value=\"5\"/>"
                    "<PARAM id=\"band_low_reverse\" value=\"0.1\"/><PARAM id=\"xover_low_mid\" value=\"150.00000\"/>"),
          { { "mix", 0.0f }, { "band_low_sync_mode", 1.0f }, { "band_low_reverse", 0.0f }, { "xover_low_mid", 150.0f } } },
        { "a value out of range that the parameter already holds", handMade ("<PARAM id=\"link_mid_high\" value=\"7\"/>"),
          { { "link_mid_high", 1.0f } } },
        { "a second snapshot of one follower and a second container",
          handMade ("<PARAM id=\"link_low_mid\" value=\"1\"/><linkSnapshots><mid depth=\"0.8\"/><mid depth=\"0.1\"/></linkSnapshots>"
                    "<linkSnapshots><mid depth=\"0.2\"/></linkSnapshots>"),
          { { "link_low_mid", 1.0f } }, "<linkSnapshots><mid depth=\"0.8\"/></linkSnapshots>" },
        { "a snapshot with a text that is no number and one property only",
          handMade ("<PARAM id=\"link_low_mid\" value=\"1\"/><PARAM id=\"link_mid_high\" value=\"1\"/>"
                    "<linkSnapshots><mid depth=\"abc\" curve=\"0.75\"/><high hold=\"0.250\"/></linkSnapshots>"),
          { { "link_low_mid", 1.0f }, { "link_mid_high", 1.0f } },
          "<linkSnapshots><mid depth=\"0.0\" curve=\"0.75\"/><high hold=\"0.25\"/></linkSnapshots>" },
        { "values no float holds",
          handMade ("<PARAM id=\"band_low_depth\" value=\"1e39\"/><PARAM id=\"output_gain\" value=\"-1e39\"/>"
                    "<PARAM id=\"band_mid_rate\" value=\"1e39\"/><PARAM id=\"band_high_solo\" value=\"1e39\"/>"
                    "<PARAM id=\"mix\" value=\"30\"/><PARAM id=\"mix\" value=\"1e39\"/>"),
          { { "band_low_depth", 50.0f }, { "output_gain", 0.0f }, { "band_mid_rate", 3.0f }, { "band_high_solo", 0.0f }, { "mix", 30.0f } } },
        { "snapshot values outside 0 .. 1",
          handMade ("<PARAM id=\"link_low_mid\" value=\"1\"/>"
                    "<linkSnapshots><mid depth=\"1e39\" curve=\"5\" hold=\"-1e39\" rate=\"0.4\" solo=\"-0.5\"/></linkSnapshots>"),
          { { "link_low_mid", 1.0f } }, "<linkSnapshots><mid rate=\"0.4\"/></linkSnapshots>" },
        { "a snapshot value that is no number, for a link that stays on",
          handMade ("<PARAM id=\"link_low_mid\" value=\"1\"/><linkSnapshots><mid depth=\"nan\" curve=\"0.75\"/></linkSnapshots>"),
          { { "link_low_mid", 1.0f } }, "<linkSnapshots><mid curve=\"0.75\"/></linkSnapshots>" },
        { "a state that grows fivefold as it is written: quotes and markup in attributes",
          handMade (juce::String::repeatedString ("<Other text='" + juce::String::repeatedString ("\">", 100) + "'/>", 1800)), {} },
        { "text between elements", handMade ("text<PARAM id=\"mix\" value=\"30\"/>more<Other>inner<a/></Other>"), { { "mix", 30.0f } } },
        { "binary values declaring more bytes than they hold",
          handMade ("<Other base64:kept=\"3.AAAA\" base64:long=\"100000000.AAAA\" base64:negative=\"-1.\" base64:word=\"x.AA\"/>"
                    "<PARAM id=\"link_low_mid\" value=\"1\"/><linkSnapshots base64:long=\"50000000.\"><mid depth=\"0.5\"/></linkSnapshots>"),
          { { "link_low_mid", 1.0f } }, "<linkSnapshots><mid depth=\"0.5\"/></linkSnapshots>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto blob = StateBlob::wrap (c.text);

        OndrelAudioProcessor onMessageThread;
        prepareStartingState (onMessageThread);
        onMessageThread.setStateInformation (blob.getData(), (int) blob.getSize());
        TestSupport::runPendingMessages();
        const auto expected = restoredOutcome (onMessageThread);

        OndrelAudioProcessor offMessageThread;
        prepareStartingState (offMessageThread);
        juce::String valuesRightAfter, savedRightAfter;
        std::thread host ([&] {
            offMessageThread.setStateInformation (blob.getData(), (int) blob.getSize());
            valuesRightAfter = restoredOutcome (offMessageThread).upToFirstOccurrenceOf ("presetId=", false, false);
            juce::MemoryBlock saved;
            offMessageThread.getStateInformation (saved);
            savedRightAfter = StateBlob::text (saved);
        });
        host.join();

        const auto saved = savedState (onMessageThread);
        EXPECT_EQ (valuesRightAfter, expected.upToFirstOccurrenceOf ("presetId=", false, false));
        EXPECT_EQ (savedRightAfter, StateBlob::text (saved));

        TestSupport::runPendingMessages();
        EXPECT_EQ (restoredOutcome (offMessageThread), expected);
        EXPECT_EQ (StateBlob::text (savedState (offMessageThread)), StateBlob::text (saved));

        for (const auto& [id, value] : c.expected)
            EXPECT_FLOAT_EQ (plain (onMessageThread, id), value) << id;
        if (c.expectedSnapshots != nullptr)
        {
            EXPECT_EQ (snapshotsText (onMessageThread), juce::String (c.expectedSnapshots));
        }

        EXPECT_EQ (nonCanonicalParts (onMessageThread, StateBlob::text (saved)), "");
        OndrelAudioProcessor fresh;
        fresh.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (StateBlob::text (savedState (fresh)), StateBlob::text (saved));
    }
}

// Automation that follows a restore on the host's thread is not undone when the message thread
// replaces the tree.
TEST (LinkThreads, AutomationAfterAnOffThreadRestoreStays)
{
    OndrelAudioProcessor p;
    const auto blob = StateBlob::wrap ("<PARAMETERS><PARAM id=\"mix\" value=\"42\"/><PARAM id=\"output_gain\" value=\"3\"/></PARAMETERS>");
    std::thread host ([&] {
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        setPlain (p, ParamIDs::mix, 10.0f);
    });
    host.join();
    TestSupport::runPendingMessages();

    EXPECT_FLOAT_EQ (plain (p, ParamIDs::mix), 10.0f);
    EXPECT_FLOAT_EQ (plain (p, ParamIDs::outputGain), 3.0f);
    const auto copied = p.apvts.copyState();
    EXPECT_FLOAT_EQ ((float) copied.getChildWithProperty ("id", ParamIDs::mix)["value"], 10.0f);
}

// The message thread runs its posted work while a host's restore on another thread is half-way,
// with a prune left from an earlier restore: the restored link is not on yet, but its snapshot
// from the restored state must survive.
TEST (LinkThreads, LinkWorkWaitsForAnOffThreadRestoreToFinish)
{
    OndrelAudioProcessor p;

    // Holds the host's thread at the output gain, before the restore reaches the link.
    HostThreadHold pause;
    auto& outputGain = param (p, ParamIDs::outputGain);
    outputGain.addListener (&pause);

    const auto earlier = StateBlob::wrap ("<PARAMETERS><PARAM id=\"mix\" value=\"42\"/></PARAMETERS>");
    const auto blob = StateBlob::wrap ("<PARAMETERS><PARAM id=\"output_gain\" value=\"1\"/><PARAM id=\"link_low_mid\" value=\"1\"/>"
                                 "<linkSnapshots><mid depth=\"0.8\"/></linkSnapshots></PARAMETERS>");
    std::thread host ([&] {
        p.setStateInformation (earlier.getData(), (int) earlier.getSize());
        pause.armed = true;
        p.setStateInformation (blob.getData(), (int) blob.getSize());
    });
    while (! pause.held)
        std::this_thread::yield();
    TestSupport::runPendingMessages (50);
    pause.released = true;
    host.join();
    TestSupport::runPendingMessages();
    outputGain.removeListener (&pause);

    EXPECT_FLOAT_EQ (plain (p, ParamIDs::linkLowMid), 1.0f);
    EXPECT_NEAR ((double) snapshotChild (p, "mid")["depth"], 0.8, 1.0e-9) << "the restored snapshot";
}

// Automation that lands while the message thread takes in a restore made on another thread is
// not set back by it.
TEST (LinkThreads, AutomationWhileTheMessageThreadTakesInARestoreStays)
{
    struct AutomateOnce : juce::ValueTree::Listener
    {
        explicit AutomateOnce (OndrelAudioProcessor& p) : processor (p) {}
        void automate()
        {
            if (! armed || done)
                return;
            done = true;
            std::thread automation ([this] { setPlain (processor, ParamIDs::mix, 10.0f); });
            automation.join();
        }
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&) override
        {
            if (! tree.hasType ("PARAM"))
                automate();
        }
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { automate(); }
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { automate(); }
        void valueTreeRedirected (juce::ValueTree&) override { automate(); }
        OndrelAudioProcessor& processor;
        bool armed = false, done = false;
    };

    OndrelAudioProcessor p;
    AutomateOnce listener (p);
    p.apvts.state.addListener (&listener);
    const auto blob = StateBlob::wrap ("<PARAMETERS presetId=\"user:Restored\"><PARAM id=\"mix\" value=\"42\"/>"
                                 "<linkSnapshots><high depth=\"0.5\"/></linkSnapshots></PARAMETERS>");
    std::thread host ([&] { p.setStateInformation (blob.getData(), (int) blob.getSize()); });
    host.join();
    listener.armed = true;
    TestSupport::runPendingMessages();
    p.apvts.state.removeListener (&listener);

    EXPECT_TRUE (listener.done);
    EXPECT_FLOAT_EQ (plain (p, ParamIDs::mix), 10.0f);
    EXPECT_EQ (p.apvts.state["presetId"].toString(), "user:Restored");
}

// A host restore on its own thread that begins while the message thread replaces the state (as
// an A/B switch does) and ends after it: afterwards the link rule works on both threads again.
TEST (LinkThreads, OverlappingReplacesLeaveTheLinkRuleWorking)
{
    OndrelAudioProcessor p;
    HostThreadHold pause;
    auto& outputGain = param (p, ParamIDs::outputGain);
    outputGain.addListener (&pause);

    // Starts the host's restore from inside the message thread's replace and waits until the
    // host's thread is half-way through it.
    struct StartHostRestore : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override
        {
            if (host.joinable())
                return;
            host = std::thread (restore);
            while (! pause->held)
                std::this_thread::yield();
        }
        void parameterGestureChanged (int, bool) override {}
        std::function<void()> restore;
        HostThreadHold* pause = nullptr;
        std::thread host;
    } starter;
    const auto blob = StateBlob::wrap ("<PARAMETERS><PARAM id=\"output_gain\" value=\"1\"/></PARAMETERS>");
    starter.restore = [&] { p.setStateInformation (blob.getData(), (int) blob.getSize()); };
    starter.pause = &pause;
    auto& mix = param (p, ParamIDs::mix);
    mix.addListener (&starter);

    auto side = p.apvts.copyState();
    side.getChildWithProperty ("id", ParamIDs::mix).setProperty ("value", 42.0f, nullptr);
    pause.armed = true;
    p.replaceStateAsItStands (side);
    ASSERT_TRUE (starter.host.joinable());
    pause.released = true;
    starter.host.join();
    mix.removeListener (&starter);
    outputGain.removeListener (&pause);
    TestSupport::runPendingMessages();

    const auto lowDepth = bandParamID (BandId::low, "depth");
    const auto midDepth = bandParamID (BandId::mid, "depth");
    param (p, ParamIDs::linkLowMid).setValueNotifyingHost (1.0f);
    setPlain (p, lowDepth, 33.0f);
    EXPECT_FLOAT_EQ (plain (p, midDepth), 33.0f) << "mirrored on the message thread";
    std::thread ([&] { setPlain (p, lowDepth, 44.0f); }).join();
    EXPECT_FLOAT_EQ (plain (p, midDepth), 44.0f) << "mirrored on the host's thread";
}

// The link rule is held only for the thread that restores: a leader moved on another thread while
// a restore is half-way, on the host's thread or on the message thread, still takes its follower.
TEST (LinkThreads, ALeaderMovedWhileAnotherThreadRestoresIsMirrored)
{
    // Moves the leader on another thread from inside the message thread's restore, once.
    struct MoveLeaderOnce : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override
        {
            if (! armed || moved.exchange (true))
                return;
            std::thread ([this] { move(); }).join();
        }
        void parameterGestureChanged (int, bool) override {}
        std::function<void()> move;
        std::atomic<bool> armed { false }, moved { false };
    };

    const auto lowDepth = bandParamID (BandId::low, "depth");
    const auto midDepth = bandParamID (BandId::mid, "depth");
    const auto blob = StateBlob::wrap ("<PARAMETERS><PARAM id=\"output_gain\" value=\"1\"/><PARAM id=\"link_low_mid\" value=\"1\"/>"
                                       "<linkSnapshots><mid depth=\"0.8\"/></linkSnapshots></PARAMETERS>");

    for (const bool restoreOnHostThread : { true, false })
    {
        SCOPED_TRACE (restoreOnHostThread ? "restore on the host's thread, leader moved on the message thread"
                                          : "restore on the message thread, leader moved on another thread");
        OndrelAudioProcessor p;
        param (p, ParamIDs::linkLowMid).setValueNotifyingHost (1.0f);
        auto& outputGain = param (p, ParamIDs::outputGain);
        float followerWhileRestoring = -1.0f;
        const auto moveLeader = [&] {
            setPlain (p, lowDepth, 23.0f);
            followerWhileRestoring = plain (p, midDepth);
        };

        if (restoreOnHostThread)
        {
            HostThreadHold pause;
            outputGain.addListener (&pause);
            pause.armed = true;
            std::thread host ([&] { p.setStateInformation (blob.getData(), (int) blob.getSize()); });
            while (! pause.held)
                std::this_thread::yield();
            moveLeader();
            pause.released = true;
            host.join();
            outputGain.removeListener (&pause);
        }
        else
        {
            MoveLeaderOnce mover;
            mover.move = moveLeader;
            outputGain.addListener (&mover);
            mover.armed = true;
            p.setStateInformation (blob.getData(), (int) blob.getSize());
            outputGain.removeListener (&mover);
            EXPECT_TRUE (mover.moved);
        }
        TestSupport::runPendingMessages();

        EXPECT_FLOAT_EQ (followerWhileRestoring, 23.0f);
        EXPECT_FLOAT_EQ (plain (p, ParamIDs::linkLowMid), 1.0f);
    }
}

namespace
{
using PlainWrites = std::vector<std::pair<juce::String, float>>;

void applyWrites (OndrelAudioProcessor& p, const PlainWrites& writes)
{
    for (const auto& [id, value] : writes)
        setPlain (p, id, value);
}

// The first time the message thread begins to give `followerBand` its own values back, runs
// `writes` on another thread and waits for them: automation that lands between the posted link
// work and its restore. At most one lives at a time; the probe reaches it through `current`.
struct WritesAsARestoreBegins
{
    WritesAsARestoreBegins (OndrelAudioProcessor& processorToWrite, const char* followerBand, PlainWrites writesToMake)
        : processor (processorToWrite), follower (followerBand), writes (std::move (writesToMake))
    {
        current = this;
        LinkRestoreProbe::set (&probe);
    }

    ~WritesAsARestoreBegins()
    {
        LinkRestoreProbe::set (nullptr);
        current = nullptr;
    }

    static void probe (const juce::Identifier& band)
    {
        auto* self = current.load();
        if (self == nullptr || band != self->follower || self->ran.exchange (true))
            return;
        std::thread ([self] { applyWrites (self->processor, self->writes); }).join();
    }

    static inline std::atomic<WritesAsARestoreBegins*> current { nullptr };
    OndrelAudioProcessor& processor;
    const juce::Identifier follower;
    const PlainWrites writes;
    std::atomic<bool> ran { false };
};
} // namespace

// Automation on another thread switches a link and moves its leader just as the message thread
// begins the restore that an earlier switch-off posted. It ends as the same writes made on the
// message thread: a link that ends off leaves the follower its own values, one that ends on leaves
// it on the leader's with its own values in the snapshot.
TEST (LinkThreads, ALinkSwitchedAsItsRestoreBeginsEndsAsOnTheMessageThread)
{
    const auto lowDepth = bandParamID (BandId::low, "depth");
    const auto midDepth = bandParamID (BandId::mid, "depth");
    const auto highDepth = bandParamID (BandId::high, "depth");
    const PlainWrites linkedAndUnlinked { { ParamIDs::linkLowMid, 1.0f }, { lowDepth, 30.0f }, { ParamIDs::linkLowMid, 0.0f } };

    const struct
    {
        const char* name;
        PlainWrites asTheRestoreBegins;
        float midDepthAfter;
        bool midSnapshotAfter;
    } cases[] = {
        { "switched on, the leader moved, switched off",
          { { ParamIDs::linkLowMid, 1.0f }, { lowDepth, 58.0f }, { ParamIDs::linkLowMid, 0.0f } }, 80.0f, false },
        { "switched on, the leader moved", { { ParamIDs::linkLowMid, 1.0f }, { lowDepth, 58.0f } }, 58.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OndrelAudioProcessor onMessageThread;
        prepareStartingState (onMessageThread);
        applyWrites (onMessageThread, linkedAndUnlinked);
        applyWrites (onMessageThread, c.asTheRestoreBegins);
        const auto expected = parameterValues (onMessageThread) + snapshotsText (onMessageThread);

        OndrelAudioProcessor offMessageThread;
        prepareStartingState (offMessageThread);
        std::thread ([&] { applyWrites (offMessageThread, linkedAndUnlinked); }).join();
        {
            WritesAsARestoreBegins automation (offMessageThread, "mid", c.asTheRestoreBegins);
            TestSupport::runPendingMessages();
            EXPECT_TRUE (automation.ran);
        }

        EXPECT_EQ (parameterValues (offMessageThread) + snapshotsText (offMessageThread), expected);
        EXPECT_FLOAT_EQ (plain (offMessageThread, midDepth), c.midDepthAfter);
        EXPECT_FLOAT_EQ (plain (offMessageThread, highDepth), c.midDepthAfter) << "the high band follows the mid band";
        EXPECT_EQ (snapshotChild (offMessageThread, "mid").isValid(), c.midSnapshotAfter);
    }
}
