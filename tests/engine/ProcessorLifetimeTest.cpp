#include "engine/PluginProcessor.h"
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
    juce::MemoryBlock blob;
    saver.getStateInformation (blob);
    return blob;
}

// Holds a host's restore on its own thread at the mix, until the instance is being deleted.
struct HoldRestore : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override
    {
        if (! armed || juce::MessageManager::getInstance()->isThisTheMessageThread() || inside.exchange (true))
            return;
        while (! deleting)
            std::this_thread::yield();
        // Give the deleting thread time to get on with it before the restore goes on.
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    void parameterGestureChanged (int, bool) override {}

    bool armed = false;
    std::atomic<bool> inside { false }, deleting { false };
};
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
            HoldRestore hold;
            hold.armed = c.whileHostRestores;
            auto* p = new OndrelAudioProcessor();
            param (*p, ParamIDs::mix).addListener (&hold);

            std::atomic<bool> hostDone { false }, deleted { false };
            std::thread host ([&] {
                param (*p, ParamIDs::linkLowMid).setValueNotifyingHost (1.0f);
                p->setStateInformation (blob.getData(), (int) blob.getSize());
                hostDone = true;
            });

            const auto readyToDelete = [&] { return c.whileHostRestores ? hold.inside.load() : hostDone.load(); };
            const auto deleteProcessor = [&] {
                hold.deleting = true;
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
