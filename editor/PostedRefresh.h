#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

// Carries a parameter change from whatever thread made it to the message thread: post() queues
// the owner's refresh at most once until that refresh has run, so a burst of host automation
// costs one message, and a refresh whose owner has been deleted does nothing.
class PostedRefresh
{
public:
    // Message thread only: the owner's weak reference is made here, because JUCE creates it
    // lazily and not thread-safely on first use.
    PostedRefresh (juce::Component& owner, std::function<void()> refresh);

    // Any thread. Touches only the pending flag and a copy of the weak reference.
    void post();

private:
    juce::Component::SafePointer<juce::Component> owner;
    std::function<void()> refresh;
    std::atomic<bool> pending { false };

    JUCE_DECLARE_NON_COPYABLE (PostedRefresh)
};
