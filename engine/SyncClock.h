#pragma once

// Tempo-synced cycle lengths. Stateless; callable from any thread.
struct SyncClock
{
    // Cycle length in quarter notes of a rate index (ChoiceOrders::rate) and a modifier index
    // (ChoiceOrders::rateMod); out-of-range indices are limited to their lists.
    static double cycleQuartersFromDivision (int rateIndex, int modifierIndex);
};
