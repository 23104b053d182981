#pragma once

#include <juce_core/juce_core.h>

// For tests: the message thread calls the probe as it begins to give a follower band its own
// values back after its link went off, before it writes the first of them, so that a test can
// switch the link and move the leader on another thread at that point of the posted link work.
namespace LinkRestoreProbe
{
void set (void (*probe) (const juce::Identifier& followerBand));
void call (const juce::Identifier& followerBand);
} // namespace LinkRestoreProbe
