#include "engine/PluginProcessor.h"
#include "support/HostThreadHold.h"
#include "support/MessageLoop.h"
#include "support/ProcessorAccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// A saved state with both links on and their snapshots: taking it in is the biggest job the
// message thread gets.
juce::MemoryBlock linkedState()
{
    OndrelAudioProcessor saver;
    setPlain (saver, ParamIDs::mix, 42.0f);
    setPlain (saver, bandParamID (BandId::mid, "depth"), 80.0f);
    param (saver, ParamIDs::linkLowMid).setValueNotifyingHost (1.0f);
    param (saver, ParamIDs::linkMidHigh).setValueNotifyingHost (1.0f);
    saver.apvts.state.setProperty ("presetId", "user:Linked", nullptr);
    return savedState (saver);
}
} // namespace

// Hosts delete an instance on whatever thread they like, also while it has state work queued or
// running on the message thread (JUCE's own LV2 host re-creates the instance on every
// prepareToPlay, on the thread that calls it). Each lifetime runs a few hundred times while the
// message loop runs: none may crash or hang, and the thread-sanitizer build runs this too.
TEST (ProcessorLifetime, AnInstanceDeletedWhileItsStateWorkRunsLeavesNothingBehind)
{
    struct Case
    {
        const char* name;
        bool deleteOnMessageThread;
        bool whileHostRestores;
    };
    const Case cases[] = {
        { "work pending, deleted on another thread", false, false },
        { "work pending, deleted on the message thread", true, false },
        { "a host thread inside a restore, deleted on another thread", false, true },
        { "a host thread inside a restore, deleted on the message thread", true, true },
    };
    constexpr int repeats = 200;
    const auto blob = linkedState();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (int round = 0; round < repeats; ++round)
        {
            // Holds a host's restore at the mix until the instance is being deleted, and a moment
            // longer so that the deleting thread gets on with it.
            HostThreadHold hold;
            hold.armed = c.whileHostRestores;
            hold.lingerAfterRelease = std::chrono::microseconds (200);
            auto* p = new OndrelAudioProcessor();
            param (*p, ParamIDs::mix).addListener (&hold);

            std::atomic<bool> hostDone { false }, deleted { false };
            std::thread host ([&] {
                param (*p, ParamIDs::linkLowMid).setValueNotifyingHost (1.0f);
                p->setStateInformation (blob.getData(), (int) blob.getSize());
                hostDone = true;
            });

            const auto readyToDelete = [&] { return c.whileHostRestores ? hold.held.load() : hostDone.load(); };
            const auto deleteProcessor = [&] {
                hold.released = true;
                delete p;
                deleted = true;
            };

            std::thread deleter;
            if (! c.deleteOnMessageThread)
                deleter = std::thread ([&] {
                    while (! readyToDelete())
                        std::this_thread::yield();
                    deleteProcessor();
                });

            while (! deleted)
            {
                if (c.deleteOnMessageThread && readyToDelete())
                    deleteProcessor();
                else
                    TestSupport::runPendingMessages (1);
            }

            host.join();
            if (deleter.joinable())
                deleter.join();
            // A job still queued for the deleted instance must find nothing to run.
            TestSupport::runPendingMessages();
            ASSERT_TRUE (hostDone) << "round " << round;
        }
    }
}
