#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <time.h>

namespace TestSupport
{
#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define RAVQUIN_TEST_SANITIZED 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define RAVQUIN_TEST_SANITIZED 1
#endif

// Ten times the work takes about ten times as long when the work grows linearly, and about a
// hundred times as long when it grows with the square; the limit sits well between the two.
inline constexpr double maxTenfoldGrowth = 30.0;

// Only a guard against a hang, never a measure of speed: what one run of the larger size may
// take before the test stops repeating it. Unoptimised and sanitizer builds run ten to fifty
// times slower than an optimised one.
inline double hangGuardMilliseconds()
{
#if defined(NDEBUG) && ! defined(RAVQUIN_TEST_SANITIZED)
    return 20000.0;
#else
    return 120000.0;
#endif
}

// The processor time of the whole process, all its threads together. Wall time would count the
// waits for a core on a shared machine, and a longer run is more often made to wait, which reads
// as growth.
inline double processorMilliseconds()
{
    timespec now {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) * 1000.0 + static_cast<double> (now.tv_nsec) / 1.0e6;
}

// The processor time that `work` takes.
template <typename Work>
double millisecondsFor (Work&& work)
{
    const auto start = processorMilliseconds();
    work();
    return processorMilliseconds() - start;
}

// The best times of one piece of work at a size and at ten times that size.
struct Growth
{
    double milliseconds = std::numeric_limits<double>::infinity();
    double tenfoldMilliseconds = std::numeric_limits<double>::infinity();

    // Below a timer's resolution the smaller run counts as taking that long.
    double ratio() const { return tenfoldMilliseconds / std::max (milliseconds, 0.01); }
};

// `timedRun (tenfold)` does the work once at the smaller or the larger size and returns the
// milliseconds it took. The sizes take turns, so both see the same load on a shared machine, and
// each keeps its best time: other processes can only ever add to a time, never take from it.
template <typename TimedRun>
Growth tenfoldGrowth (TimedRun&& timedRun, int turns = 5)
{
    Growth growth;
    for (int turn = 0; turn < turns; ++turn)
    {
        growth.milliseconds = std::min (growth.milliseconds, timedRun (false));
        const auto tenfold = timedRun (true);
        growth.tenfoldMilliseconds = std::min (growth.tenfoldMilliseconds, tenfold);
        if (tenfold > hangGuardMilliseconds())
            break;
    }
    return growth;
}

inline testing::AssertionResult growsLinearly (const Growth& growth)
{
    const auto figures = juce::String (growth.milliseconds, 2) + " ms, ten times the work " + juce::String (growth.tenfoldMilliseconds, 2)
                         + " ms, " + juce::String (growth.ratio(), 1) + " times as long";
    if (growth.tenfoldMilliseconds > hangGuardMilliseconds())
        return testing::AssertionFailure() << "ten times the work did not finish in time: " << figures;
    if (growth.ratio() >= maxTenfoldGrowth)
        return testing::AssertionFailure() << "grows faster than the work: " << figures;
    return testing::AssertionSuccess() << figures;
}
} // namespace TestSupport
