#include "editor/PostedRefresh.h"

PostedRefresh::PostedRefresh (juce::Component& ownerToRefresh, std::function<void()> refreshToRun)
    : owner (&ownerToRefresh), refresh (std::move (refreshToRun))
{
}

void PostedRefresh::post()
{
    if (pending.exchange (true))
        return;

    // The owner (and with it this object) can only be deleted on the message thread, so once the
    // weak reference is still valid there, `this` is too.
    const bool posted = juce::MessageManager::callAsync ([target = owner, this]
    {
        if (target == nullptr)
            return;

        // Cleared before the refresh reads the parameter, so a change made meanwhile posts again.
        pending = false;
        refresh();
    });

    if (! posted)
        pending = false;
}
