#pragma once

#include <functional>

namespace TestSupport
{
// Runs every message already posted to the message thread (async calls, button clicks), and the
// ones that they post in turn, then returns; gives up after `maxMilliseconds` if messages keep
// arriving, and then returns false. The tests run on the message thread.
bool runPendingMessages (int maxMilliseconds = 200);

// Runs messages as they arrive until `condition` holds, and then returns true; false if it still
// does not hold after `maxMilliseconds`.
bool runMessagesUntil (const std::function<bool()>& condition, int maxMilliseconds = 5000);
} // namespace TestSupport
