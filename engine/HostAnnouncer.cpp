#include "HostAnnouncer.h"

#include "TimerLifetime.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace
{
// The pending set is one 64-bit word; the processor has 43 parameters.
constexpr int maxParameters = 64;
constexpr int pollIntervalMs = 30;
} // namespace

// Owns the pending set and polls it on the message thread. A processor destroyed on another
// thread closes it, which waits for a poll under way, and hands its last hold to the message
// thread: JUCE may have dispatched a poll already, which then finds it closed.
class HostAnnouncer::Poller : public juce::ReferenceCountedObject, private juce::Timer
{
public:
    explicit Poller (const juce::Array<juce::AudioProcessorParameter*>& parametersToAnnounce)
    {
        for (int i = 0; i < juce::jmin (parametersToAnnounce.size(), maxParameters); ++i)
            parameters[(size_t) i] = parametersToAnnounce[i];

        // Without a message manager no host is listening and no timer can run.
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            startTimer (pollIntervalMs);
    }

    ~Poller() override { stopTimer(); }

    void mark (int index, float heldValue) noexcept
    {
        if (index < 0 || index >= maxParameters || parameters[(size_t) index] == nullptr)
            return;
        written[(size_t) index].store (heldValue, std::memory_order_relaxed);
        pending.fetch_or (std::uint64_t { 1 } << index, std::memory_order_release);
    }

    void close()
    {
        const juce::ScopedLock lock (pollLock);
        closed = true;
        stopTimer();
    }

private:
    void timerCallback() override
    {
        TimerEntryProbe::call (TimerEntryProbe::InstanceTimer::announcer);
        const juce::ScopedLock lock (pollLock);
        if (! closed)
            announcePending();
    }

    void announcePending()
    {
        auto bits = pending.exchange (0, std::memory_order_acquire);
        for (int index = 0; bits != 0; ++index, bits >>= 1)
        {
            if ((bits & 1) == 0)
                continue;
            auto* parameter = parameters[(size_t) index];
            const auto value = written[(size_t) index].load (std::memory_order_relaxed);
            // A value that moved on since was set by someone who told the host, or will mark it again.
            // Only the notification: setting the value again could move it by a rounding step.
            if (parameter->getValue() == value)
                parameter->sendValueChangedMessageToListeners (value);
        }
    }

    std::array<juce::AudioProcessorParameter*, maxParameters> parameters {};
    std::array<std::atomic<float>, maxParameters> written {};
    std::atomic<std::uint64_t> pending { 0 };
    juce::CriticalSection pollLock;
    bool closed = false;
};

HostAnnouncer::HostAnnouncer (juce::AudioProcessor& processor)
    : parameters (processor.getParameters()),
      poller (new Poller (parameters))
{
    jassert (parameters.size() <= maxParameters);

    // A host may send a stepped parameter a value between its steps; the value it then holds is
    // one the plug-in chose.
    for (auto* parameter : parameters)
        if (parameter->isDiscrete())
            parameter->addListener (this);
}

HostAnnouncer::~HostAnnouncer()
{
    for (auto* parameter : parameters)
        if (parameter->isDiscrete())
            parameter->removeListener (this);

    close();
    releaseOnMessageThread (poller);
}

void HostAnnouncer::close()
{
    poller->close();
}

void HostAnnouncer::announceLater (juce::AudioProcessorParameter& parameter) noexcept
{
    poller->mark (parameter.getParameterIndex(), parameter.getValue());
}

void HostAnnouncer::parameterValueChanged (int parameterIndex, float newValue)
{
    // JUCE passes on a value the parameter refused; it holds what it held, so nothing is owed.
    if (! std::isfinite (newValue))
        return;
    const auto held = parameters[parameterIndex]->getValue();
    if (held != newValue)
        poller->mark (parameterIndex, held);
}
