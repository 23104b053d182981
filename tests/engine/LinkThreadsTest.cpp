#include "engine/PluginProcessor.h"
#include "support/MessagePump.h"
#include "support/ProcessorAccess.h"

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
        pumpPendingMessages (5);
        auto copy = p.apvts.copyState();
        EXPECT_TRUE (copy.isValid());
        p.getStateInformation (saved);
    }
    automation.join();
    pumpPendingMessages();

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
