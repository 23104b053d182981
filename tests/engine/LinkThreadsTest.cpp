#include "engine/PluginProcessor.h"
#include "support/HostThreadHold.h"
#include "support/MessageLoop.h"
#include "support/ProcessorAccess.h"
#include "support/StateBlob.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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
    juce::String text;
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            text << ranged->getParameterID() << "=" << plain (p, ranged->getParameterID()) << "\n";
    text << "presetId=" << p.apvts.state["presetId"].toString() << "\n";
    if (auto snapshots = p.apvts.state.getChildWithName ("linkSnapshots"); snapshots.isValid())
        text << snapshots.toXmlString();
    return text;
}

// The state each case starts from: a high band with its own values behind a link.
void prepareStartingState (OndrelAudioProcessor& p)
{
    setPlain (p, bandParamID (BandId::mid, "depth"), 80.0f);
    setPlain (p, bandParamID (BandId::high, "depth"), 20.0f);
    param (p, ParamIDs::linkMidHigh).setValueNotifyingHost (1.0f);
    p.apvts.state.setProperty ("presetId", "user:Old", nullptr);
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
// the message thread has run, and ends where the same restore on the message thread ends.
TEST (LinkThreads, RestoreOffTheMessageThreadEndsAsOneOnIt)
{
    const struct
    {
        const char* name;
        juce::String text;
    } cases[] = {
        { "saved state with a link and its snapshot", savedWithLowMidLink() },
        { "one value, identity", "<?xml version=\"1.0\"?><PARAMETERS presetId=\"user:Mix\"><PARAM id=\"mix\" value=\"42\"/></PARAMETERS>" },
        { "link before its follower, no snapshot",
          "<PARAMETERS presetId=\"user:Link\"><PARAM id=\"link_low_mid\" value=\"1\"/>"
          "<PARAM id=\"band_mid_depth\" value=\"70\"/><PARAM id=\"band_low_depth\" value=\"35\"/></PARAMETERS>" },
        { "legacy hold pump", "<PARAMETERS presetId=\"user:Legacy\"><PARAM id=\"band_low_shape\" value=\"5\"/></PARAMETERS>" },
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

        EXPECT_EQ (valuesRightAfter, expected.upToFirstOccurrenceOf ("presetId=", false, false));
        EXPECT_TRUE (savedRightAfter.contains (onMessageThread.apvts.state["presetId"].toString())) << savedRightAfter;

        TestSupport::runPendingMessages();
        EXPECT_EQ (restoredOutcome (offMessageThread), expected);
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
