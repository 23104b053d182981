#include "TimerLifetime.h"

#include <atomic>

namespace
{
struct Release : juce::CallbackMessage
{
    explicit Release (juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> objectToHold)
        : held (std::move (objectToHold)) {}
    void messageCallback() override {}
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> held;
};

struct KeptUntilShutdown : juce::DeletedAtShutdown
{
    explicit KeptUntilShutdown (juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> objectToHold)
        : held (std::move (objectToHold)) {}
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> held;
};

std::atomic<void (*) (TimerEntryProbe::InstanceTimer)> timerEntryProbe { nullptr };

// The parameter state's timer is a private base: only an explicit cast reaches it.
juce::Timer& timerOf (juce::AudioProcessorValueTreeState& state)
{
    return (juce::Timer&) state;
}
} // namespace

void releaseHoldOnMessageThread (juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject>&& hold)
{
    // Without a message thread, or on it, no call can be on its way.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (hold == nullptr || messageManager == nullptr || messageManager->isThisTheMessageThread())
    {
        hold = nullptr;
        return;
    }

    // The message thread delivers this after the timer round it may be in now.
    const juce::ReferenceCountedObjectPtr<Release> release (new Release (std::move (hold)));
    if (release->post())
        return;

    // The loop is quitting yet may still be delivering a round: keep the object until shutdown.
    new KeptUntilShutdown (std::move (release->held));
}

int ParameterStateTimer::takeOver (juce::AudioProcessorValueTreeState& state)
{
    auto& timer = timerOf (state);
    const auto interval = timer.getTimerInterval();
    timer.stopTimer();
    return interval;
}

int ParameterStateTimer::tick (juce::AudioProcessorValueTreeState& state, int intervalMs)
{
    // Its callback flushes and re-arms itself from the interval it runs at; it is stopped again
    // before the message thread could call it.
    auto& timer = timerOf (state);
    timer.startTimer (intervalMs);
    timer.timerCallback();
    const auto next = timer.getTimerInterval();
    timer.stopTimer();
    return next;
}

void TimerEntryProbe::set (void (*probe) (InstanceTimer))
{
    timerEntryProbe.store (probe);
}

void TimerEntryProbe::call (InstanceTimer timer)
{
    if (auto* probe = timerEntryProbe.load())
        probe (timer);
}
