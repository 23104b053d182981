#pragma once

// Delivers the messages waiting for the message thread (the calling thread must be it), then
// returns; gives up after `maxMilliseconds` if messages keep arriving.
void pumpPendingMessages (int maxMilliseconds = 200);
