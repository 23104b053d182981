#pragma once

namespace TestSupport
{
// Runs every message already posted to the message thread (async calls, button clicks), and the
// ones that they post in turn, then returns. The tests run on the message thread.
void runPendingMessages();
} // namespace TestSupport
