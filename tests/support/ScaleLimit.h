#pragma once

#include <juce_core/juce_core.h>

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

// What one step over a large user folder or state may take: well under a second in an optimised
// build. Unoptimised and sanitizer builds run ten to fifty times slower, and are run for other faults.
inline double scaleTimeLimitMilliseconds()
{
#if defined(NDEBUG) && ! defined(RAVQUIN_TEST_SANITIZED)
    return 1000.0;
#else
    return 60000.0;
#endif
}

template <typename Work>
double millisecondsFor (Work&& work)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    work();
    return juce::Time::getMillisecondCounterHiRes() - start;
}
} // namespace TestSupport
