#include "engine/PluginProcessor.h"
#include "support/HostThreadHold.h"
#include "support/MessageLoop.h"
#include "support/ProcessorAccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
 #include <sanitizer/lsan_interface.h>
 #define RAVQUIN_LEAK_CHECK 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #include <sanitizer/lsan_interface.h>
  #define RAVQUIN_LEAK_CHECK 1
 #endif
#endif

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

// The first call of a round of due timer calls: it holds the message thread there until
// `released`, so the calls after it in the round were dispatched before that.
struct TimerRoundHold : juce::Timer
{
    void timerCallback() override
    {
        stopTimer();
        entered = true;
        while (! released)
            std::this_thread::yield();
    }

    std::atomic<bool> entered { false }, released { false };
};

using TimerEntryProbe::InstanceTimer;

// Holds the message thread as a tick of the instance's `timer` begins, after `ticksLetThrough`
// whole ticks of it, until `released`: the tick is dispatched and has not yet begun its work.
// At most one lives at a time; the probe reaches it through `current`.
struct TimerEntryHold
{
    explicit TimerEntryHold (InstanceTimer timerToHold, int ticksToLetThrough)
        : timer (timerToHold), ticksLetThrough (ticksToLetThrough)
    {
        current = this;
        TimerEntryProbe::set (&probe);
    }

    ~TimerEntryHold()
    {
        TimerEntryProbe::set (nullptr);
        current = nullptr;
    }

    static void probe (InstanceTimer ticking)
    {
        auto* hold = current.load();
        if (hold == nullptr || ticking != hold->timer || hold->entered || hold->ticksLetThrough-- > 0)
            return;
        hold->entered = true;
        while (! hold->released)
            std::this_thread::yield();
    }

    static inline std::atomic<TimerEntryHold*> current { nullptr };
    const InstanceTimer timer;
    int ticksLetThrough; // message thread only
    std::atomic<bool> entered { false }, released { false };
};

// The parameter state's own timer, a private base of it: the instance's gate runs its ticks.
bool parameterStateTimerRuns (OndrelAudioProcessor& p)
{
    return ((juce::Timer&) p.apvts).isTimerRunning();
}
} // namespace

// Hosts delete an instance on whatever thread they like, also while it has state work queued or
// running on the message thread (JUCE's own LV2 host re-creates the instance on every
// prepareToPlay, on the thread that calls it), and while the message thread is running the timer
// calls due, the instance's among them. Each lifetime runs many times while the message loop runs:
// none may crash or hang, and the thread-sanitizer build runs this too.
TEST (ProcessorLifetime, AnInstanceDeletedWhileItsStateWorkRunsLeavesNothingBehind)
{
    struct Case
    {
        const char* name;
        bool deleteOnMessageThread;
        bool whileHostRestores;
        bool amidTimerCalls;
        int repeats;
        // A tick of this timer held as it begins: after one whole tick of the state work, the
        // announcer's first.
        std::optional<InstanceTimer> heldAtTickEntry {};
    };
    const Case cases[] = {
        { "work pending, deleted on another thread", false, false, false, 200 },
        { "work pending, deleted on the message thread", true, false, false, 200 },
        { "a host thread inside a restore, deleted on another thread", false, true, false, 200 },
        { "a host thread inside a restore, deleted on the message thread", true, true, false, 200 },
        // Each round waits for JUCE's timer thread (below), so a few.
        { "the instance's timer calls dispatched, deleted on another thread", false, false, true, 8 },
        // A deletion that freed the gate or the announcer's poller on its own thread would free it
        // under the held tick. Each round waits for the timer's ticks, so a few.
        { "a tick of the state work dispatched and not begun, deleted on another thread", false, false, false, 4, InstanceTimer::stateWork },
        { "a poll of the announcer dispatched and not begun, deleted on another thread", false, false, false, 4, InstanceTimer::announcer },
    };
    const auto blob = linkedState();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (int round = 0; round < c.repeats; ++round)
        {
            // Holds a host's restore at the mix until the instance is being deleted, and a moment
            // longer so that the deleting thread gets on with it.
            HostThreadHold hold;
            hold.armed = c.whileHostRestores;
            hold.lingerAfterRelease = std::chrono::microseconds (200);
            // Started first, at the shortest interval, so that it comes first in its round.
            TimerRoundHold timerRound;
            if (c.amidTimerCalls)
                timerRound.startTimer (1);
            std::optional<TimerEntryHold> tickEntry;
            if (c.heldAtTickEntry)
                tickEntry.emplace (*c.heldAtTickEntry, *c.heldAtTickEntry == InstanceTimer::stateWork ? 1 : 0);
            std::atomic<bool> parameterStateTimerRan { false };
            auto* p = new OndrelAudioProcessor();
            param (*p, ParamIDs::mix).addListener (&hold);

            std::atomic<bool> hostDone { false }, deleted { false };
            std::thread host ([&] {
                param (*p, ParamIDs::linkLowMid).setValueNotifyingHost (1.0f);
                p->setStateInformation (blob.getData(), (int) blob.getSize());
                hostDone = true;
            });

            const auto readyToDelete = [&] {
                if (tickEntry)
                    return tickEntry->entered.load();
                return c.whileHostRestores ? hold.held.load() : c.amidTimerCalls ? timerRound.entered.load() : hostDone.load();
            };
            const auto deleteProcessor = [&] {
                hold.released = true;
                // Every other round the message thread waits in its timer call for the deletion to
                // end: a deletion that waited for the message thread would hang.
                timerRound.released = round % 2 == 0;
                // The state work has run a whole tick by now, which leaves the parameter state's
                // own timer stopped (read while the message thread is held).
                if (c.heldAtTickEntry == InstanceTimer::stateWork)
                    parameterStateTimerRan = parameterStateTimerRuns (*p);
                delete p;
                timerRound.released = true;
                if (tickEntry)
                    tickEntry->released = true;
                deleted = true;
            };

            std::thread deleter;
            if (! c.deleteOnMessageThread)
                deleter = std::thread ([&] {
                    while (! readyToDelete())
                        std::this_thread::yield();
                    deleteProcessor();
                });

            if (c.amidTimerCalls)
            {
                // JUCE's timer thread, having posted a round, counts time on only once the message
                // thread has run it or 300 ms have passed: then every timer of the instance is due
                // in the round the message thread runs next.
                while (! hostDone)
                    std::this_thread::yield();
                std::this_thread::sleep_for (std::chrono::milliseconds (400));
            }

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
            if (c.heldAtTickEntry == InstanceTimer::stateWork)
            {
                EXPECT_FALSE (parameterStateTimerRan) << "round " << round;
            }
        }
    }
}

// A host that deletes an instance on one of its own threads and unloads the plug-in before the
// message thread takes another turn. Each row runs in a child process of its own, which shuts
// JUCE down as an unloading host does and then asks LeakSanitizer whether anything the instance
// allocated is unreachable. Only the address-sanitizer build can see a leak.
TEST (ProcessorLifetime, AnInstanceDeletedOnAnyThreadIsFreedByTheTimeThePluginUnloads)
{
#ifndef RAVQUIN_LEAK_CHECK
    GTEST_SKIP() << "needs LeakSanitizer (scripts/test-asan.sh)";
#else
    struct Case
    {
        const char* name;
        bool deleteOnMessageThread;
        bool messageTurnsFollow;
    };
    const Case cases[] = {
        { "deleted on another thread, no message turn follows", false, false },
        { "deleted on another thread, message turns follow", false, true },
        { "deleted on the message thread", true, false },
    };

    // The child re-runs this test alone rather than forking a process that has JUCE's threads.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EXIT (
            {
                auto* processor = new OndrelAudioProcessor();
                param (*processor, ParamIDs::linkLowMid).setValueNotifyingHost (1.0f);
                if (c.deleteOnMessageThread)
                    delete processor;
                else
                    std::thread ([processor] { delete processor; }).join();
                // Long enough for several timer ticks.
                const auto until = juce::Time::getMillisecondCounter() + (c.messageTurnsFollow ? 150 : 0);
                while (juce::Time::getMillisecondCounter() < until)
                    TestSupport::runPendingMessages (10);
                juce::shutdownJuce_GUI();
                std::_Exit (__lsan_do_recoverable_leak_check() != 0 ? 1 : 0);
            },
            ::testing::ExitedWithCode (0), "");
    }
#endif
}
