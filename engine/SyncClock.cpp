/*
 * Turns a rate index and a modifier index into a cycle length in quarter notes by multiplying
 * entries of two lookup tables.
 */
#include "SyncClock.h"

#include <algorithm>

namespace
{
constexpr double baseQuarters[] = { 8.0, 4.0, 2.0, 1.0, 0.5, 0.25 };
constexpr double modifiers[] = { 1.0, 1.5, 2.0 / 3.0 };
} // namespace

double SyncClock::cycleQuartersFromDivision (int rateIndex, int modifierIndex)
{
    // Rate 1 with modifier 1 gives 4 × 1.5 = 6 quarters.
    const auto quarters = baseQuarters[std::clamp (rateIndex, 0, 5)] * modifiers[std::clamp (modifierIndex, 0, 2)];
    return quarters > 0.0 ? quarters : 1.0;
}
