#include "PluginProcessor.h"

#include "LinkRestoreProbe.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace
{
const juce::Identifier linkSnapshotsTreeId { "linkSnapshots" };

// A third of an octave, in single precision as the crossovers are; used for both the check and the move.
constexpr float minimumSpacingFactor = 1.259921f;
constexpr float lowMidStartHz = 40.0f, lowMidEndHz = 2500.0f;
constexpr float midHighStartHz = 500.0f, midHighEndHz = 12000.0f;

// Normalised differences below this are rounding noise, not a change worth writing.
constexpr float writeThreshold = 1.0e-6f;

enum CaptureSlot : int
{
    slotFree = 0,
    slotWriting,
    slotReady,
    slotReading
};

float clampToRange (float value, float start, float end) noexcept
{
    return value < start ? start : std::min (value, end);
}

bool isLinkOn (const OndrelAudioProcessor::LinkRelation& link) noexcept
{
    return link.linkValue != nullptr && link.linkValue->load() > 0.5f;
}

std::atomic<void (*) (const juce::Identifier&)> linkRestoreProbe { nullptr };
} // namespace

void LinkRestoreProbe::set (void (*probe) (const juce::Identifier& followerBand))
{
    linkRestoreProbe.store (probe);
}

void LinkRestoreProbe::call (const juce::Identifier& followerBand)
{
    if (auto* probe = linkRestoreProbe.load())
        probe (followerBand);
}

bool OndrelAudioProcessor::onMessageThread() noexcept
{
    // Without a message manager nothing else can be using the state tree.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager == nullptr || messageManager->isThisTheMessageThread();
}

void OndrelAudioProcessor::parameterChanged (const juce::String& parameterID, float)
{
    if (parameterID == ParamIDs::xoverLowMid || parameterID == ParamIDs::xoverMidHigh)
    {
        applyCrossoverSpacing (parameterID);
        return;
    }
    if (linkRuleHeldOnThisThread())
        return;
    if (parameterID == lowMidLink.linkParamId)
    {
        switchLink (lowMidLink);
        return;
    }
    if (parameterID == midHighLink.linkParamId)
    {
        switchLink (midHighLink);
        return;
    }
    mirrorFromLeader (lowMidLink, parameterID);
    mirrorFromLeader (midHighLink, parameterID);
}

OndrelAudioProcessor::LinkRuleHold::LinkRuleHold (OndrelAudioProcessor& owner)
{
    for (auto& holder : owner.linkRuleHolders)
    {
        juce::Thread::ThreadID free = nullptr;
        if (holder.compare_exchange_strong (free, juce::Thread::getCurrentThreadId()))
        {
            slot = &holder;
            return;
        }
    }
}

OndrelAudioProcessor::LinkRuleHold::~LinkRuleHold()
{
    if (slot != nullptr)
        slot->store (nullptr);
}

bool OndrelAudioProcessor::linkRuleHeldOnThisThread() const noexcept
{
    const auto thisThread = juce::Thread::getCurrentThreadId();
    return std::any_of (linkRuleHolders.begin(), linkRuleHolders.end(),
                        [thisThread] (const auto& holder) { return holder.load() == thisThread; });
}

void OndrelAudioProcessor::replaceStateAsItStands (const juce::ValueTree& newState)
{
    {
        const LinkRuleHold hold (*this);
        apvts.replaceState (newState);
    }
    // The walk is over and left no link work of its own; what was held for it may run again.
    stateBeingReplaced.store (false);
}

void OndrelAudioProcessor::applyCrossoverSpacing (const juce::String& changedId)
{
    // Our own write below comes back here nested; so does a concurrent change. Both are ignored.
    if (crossoverGuard.exchange (true))
        return;

    auto lower = clampToRange (xoverLowMidRaw->load(), lowMidStartHz, lowMidEndHz);
    auto upper = clampToRange (xoverMidHighRaw->load(), midHighStartHz, midHighEndHz);
    const bool lowerChanged = changedId == ParamIDs::xoverLowMid;

    if (! (upper >= lower * minimumSpacingFactor))
    {
        if (lowerChanged)
            upper = clampToRange (lower * minimumSpacingFactor, midHighStartHz, midHighEndHz);
        else
            lower = clampToRange (upper / minimumSpacingFactor, lowMidStartHz, lowMidEndHz);
    }

    // The moved crossover is written as one gesture, so it counts like a user edit.
    if (auto* other = lowerChanged ? xoverMidHighParam : xoverLowMidParam)
    {
        const auto target = other->convertTo0to1 (lowerChanged ? upper : lower);
        if (std::abs (other->getValue() - target) > writeThreshold)
        {
            other->beginChangeGesture();
            other->setValueNotifyingHost (target);
            other->endChangeGesture();
            hostAnnouncer.announceLater (*other);
        }
    }

    crossoverGuard.store (false);
}

void OndrelAudioProcessor::mirrorFromLeader (const LinkRelation& link, const juce::String& changedId)
{
    if (! isLinkOn (link))
        return;

    for (int i = 0; i < numBandParams; ++i)
    {
        if (changedId == link.leaderIds[(size_t) i])
        {
            mirrorLinkedParam (link.leaderIds[(size_t) i], link.followerIds[(size_t) i]);
            return;
        }
    }
}

void OndrelAudioProcessor::mirrorLinkedParam (const juce::String& leaderId, const juce::String& followerId)
{
    auto* leader = apvts.getParameter (leaderId);
    auto* follower = apvts.getParameter (followerId);
    if (leader == nullptr || follower == nullptr)
        return;

    // No gesture: following a leader is not an edit of the follower.
    const auto value = leader->getValue();
    if (std::abs (follower->getValue() - value) > writeThreshold)
    {
        follower->setValueNotifyingHost (value);
        hostAnnouncer.announceLater (*follower);
    }
}

void OndrelAudioProcessor::switchLink (LinkRelation& link)
{
    const bool on = isLinkOn (link);
    if (on)
        captureFollowerValues (link);

    link.needsSettle.store (true);
    if (onMessageThread())
        runPendingStateWork();
    else
        postStateWork();

    if (on)
        for (int i = 0; i < numBandParams; ++i)
            mirrorLinkedParam (link.leaderIds[(size_t) i], link.followerIds[(size_t) i]);
}

void OndrelAudioProcessor::captureFollowerValues (LinkRelation& link)
{
    // An earlier capture that the message thread has not written yet holds the follower's own
    // values from before the link first went on; a later one would only see the leader's.
    auto expected = static_cast<int> (slotFree);
    if (! link.captureSlot.compare_exchange_strong (expected, slotWriting))
        return;

    int mask = 0;
    for (int i = 0; i < numBandParams; ++i)
    {
        if (auto* follower = apvts.getParameter (link.followerIds[(size_t) i]))
        {
            link.capturedValues[(size_t) i].store (follower->getValue(), std::memory_order_relaxed);
            mask |= 1 << i;
        }
    }
    link.capturedMask.store (mask, std::memory_order_relaxed);
    link.captureSlot.store (slotReady, std::memory_order_release);
}

void OndrelAudioProcessor::settleLink (LinkRelation& link)
{
    auto expected = static_cast<int> (slotReady);
    if (link.captureSlot.compare_exchange_strong (expected, slotReading, std::memory_order_acquire))
    {
        auto container = apvts.state.getChildWithName (linkSnapshotsTreeId);
        if (! container.isValid())
        {
            container = juce::ValueTree (linkSnapshotsTreeId);
            apvts.state.appendChild (container, nullptr);
        }

        auto snapshot = container.getChildWithName (link.followerBand);
        if (! snapshot.isValid())
        {
            snapshot = juce::ValueTree (link.followerBand);
            container.appendChild (snapshot, nullptr);
        }

        // An older snapshot is never overwritten: it holds the follower's own values.
        if (snapshot.getNumProperties() == 0)
        {
            const auto mask = link.capturedMask.load (std::memory_order_relaxed);
            for (int i = 0; i < numBandParams; ++i)
                if ((mask & (1 << i)) != 0)
                    snapshot.setProperty (snapshotPropertyIds[(size_t) i],
                                          static_cast<double> (link.capturedValues[(size_t) i].load (std::memory_order_relaxed)),
                                          nullptr);
        }

        link.captureSlot.store (slotFree, std::memory_order_release);
    }

    if (! isLinkOn (link))
        restoreAndDropSnapshot (link);
}

void OndrelAudioProcessor::restoreAndDropSnapshot (const LinkRelation& link)
{
    LinkRestoreProbe::call (link.followerBand);

    auto container = apvts.state.getChildWithName (linkSnapshotsTreeId);
    auto snapshot = container.isValid() ? container.getChildWithName (link.followerBand) : juce::ValueTree();

    if (snapshot.isValid() && snapshot.getNumProperties() > 0)
    {
        for (int i = 0; i < numBandParams; ++i)
        {
            const auto& name = snapshotPropertyIds[(size_t) i];
            auto* follower = apvts.getParameter (link.followerIds[(size_t) i]);
            if (follower == nullptr || ! snapshot.hasProperty (name))
                continue;

            // A snapshot read from a saved state is text; a value that is no normalised number
            // must reach neither the audio nor the host.
            const auto value = static_cast<double> (snapshot.getProperty (name));
            if (value >= 0.0 && value <= 1.0)
            {
                follower->setValueNotifyingHost (static_cast<float> (value));
                hostAnnouncer.announceLater (*follower);
            }
        }
    }

    // Switched on again from another thread while we restored: that link period needs exactly
    // this snapshot, and the leader's values back on the follower.
    if (isLinkOn (link))
    {
        for (int i = 0; i < numBandParams; ++i)
            mirrorLinkedParam (link.leaderIds[(size_t) i], link.followerIds[(size_t) i]);
        return;
    }

    // Switched on and off again from another thread while we restored: its capture may hold the
    // leader's values that the follower had before we wrote, so this snapshot stays for the
    // restore that switch-off posted, and the capture is dropped there.
    if (link.captureSlot.load() != slotFree)
        return;

    // The restore ran listeners that may have edited the tree; look the children up again.
    container = apvts.state.getChildWithName (linkSnapshotsTreeId);
    if (container.isValid())
    {
        snapshot = container.getChildWithName (link.followerBand);
        if (snapshot.isValid())
            container.removeChild (snapshot, nullptr);
    }
}

void OndrelAudioProcessor::pruneOrphanedLinkSnapshots()
{
    pruneRequested.store (true);
    if (onMessageThread())
        runPendingStateWork();
    else
        postStateWork();
}

void OndrelAudioProcessor::pruneNow()
{
    auto container = apvts.state.getChildWithName (linkSnapshotsTreeId);
    if (! container.isValid())
        return;

    for (const auto* link : { &lowMidLink, &midHighLink })
    {
        if (link->linkValue == nullptr || isLinkOn (*link))
            continue;
        auto snapshot = container.getChildWithName (link->followerBand);
        if (snapshot.isValid())
            container.removeChild (snapshot, nullptr);
    }

    if (container.getNumChildren() == 0)
        apvts.state.removeChild (container, nullptr);
}

void OndrelAudioProcessor::postStateWork()
{
    pendingStateWork->postOnce();
}

void OndrelAudioProcessor::holdStateWorkForReplace()
{
    // Called before the parameter state walks the new tree (JUCE 7.0.5 tells the newest tree
    // listener first). A replace made through replaceStateAsItStands (a host restore, an A/B
    // switch) releases the held work once it returns; any other replace leaves it to the job.
    stateBeingReplaced.store (true);
    postStateWork();
}

void OndrelAudioProcessor::runPostedStateWork()
{
    // Called between messages (a job, or a host's save or restore on the message thread), when no
    // replace is walking the tree: work that a replace held back runs now.
    stateBeingReplaced.store (false);
    runPendingStateWork();
}

void OndrelAudioProcessor::runPendingStateWork()
{
    // In the order the work arose: a restore from another thread, link switches (low/mid first),
    // then the prune after a restore.
    jassert (onMessageThread());
    // A restore still setting parameters on another thread posts again when it is done.
    if (restoreInProgress.load() || stateBeingReplaced.load())
        return;
    applyPendingRestore();
    if (lowMidLink.needsSettle.exchange (false))
        settleLink (lowMidLink);
    if (midHighLink.needsSettle.exchange (false))
        settleLink (midHighLink);
    if (pruneRequested.exchange (false))
        pruneNow();
}

void OndrelAudioProcessor::discardPendingLinkWork()
{
    // Snapshot writes and restores pending for the state being replaced would land in the new one.
    for (auto* link : { &lowMidLink, &midHighLink })
    {
        link->needsSettle.store (false);
        auto expected = static_cast<int> (slotReady);
        link->captureSlot.compare_exchange_strong (expected, slotFree);
    }
}
