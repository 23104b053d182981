#include "HostAnnouncer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

namespace
{
// The pending set is one 64-bit word; the processor has 43 parameters.
constexpr int maxParameters = 64;
constexpr int pollIntervalMs = 30;

bool onMessageThread() noexcept
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager == nullptr || messageManager->isThisTheMessageThread();
}
} // namespace

// Owns the pending set and polls it on the message thread. A processor destroyed on another
// thread cannot stop a JUCE timer safely (a callback may be on its way), so the poller then
// outlives the announcer: the destructor waits out a running callback, and the next callback,
// seeing the announcer gone, stops the timer and lets go of the poller's hold on itself. The
// poller is shared, so whichever of the two lets go last deletes it, and the destructor never
// reads a poller the callback has already deleted.
class HostAnnouncer::Poller : private juce::Timer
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

    // Keeps the poller alive until the message thread has stopped its timer.
    void holdItself (std::shared_ptr<Poller> poller) { self = std::move (poller); }

    // From the announcer's destructor on the message thread, where no callback can be running.
    void stopNow()
    {
        stopTimer();
        self.reset();
    }

    // From the announcer's destructor on another thread: afterwards no callback touches a parameter.
    void detach() noexcept
    {
        detached.store (true);
        while (callbacksRunning.load() != 0)
            std::this_thread::yield();
    }

private:
    void timerCallback() override
    {
        callbacksRunning.fetch_add (1);
        if (detached.load())
        {
            callbacksRunning.fetch_sub (1);
            stopTimer();
            // May delete this poller; JUCE allows a timer to go inside its own callback.
            const auto lastHold = std::move (self);
            return;
        }
        announcePending();
        callbacksRunning.fetch_sub (1);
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
    std::atomic<int> callbacksRunning { 0 };
    std::atomic<bool> detached { false };
    std::shared_ptr<Poller> self;
};

HostAnnouncer::HostAnnouncer (juce::AudioProcessor& processor)
    : parameters (processor.getParameters()),
      poller (std::make_shared<Poller> (parameters))
{
    poller->holdItself (poller);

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

    if (onMessageThread())
    {
        poller->stopNow();
        return;
    }
    poller->detach();
}

void HostAnnouncer::announceLater (juce::AudioProcessorParameter& parameter) noexcept
{
    poller->mark (parameter.getParameterIndex(), parameter.getValue());
}

void HostAnnouncer::parameterValueChanged (int parameterIndex, float newValue)
{
    const auto held = parameters[parameterIndex]->getValue();
    if (held != newValue)
        poller->mark (parameterIndex, held);
}
