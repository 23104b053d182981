/*
 * Computes a band's shape gains for a run of cycle positions, taking the same steps as
 * PumpEnvelope::evaluateShape but forming the curve's exponent and split point once, in prepare.
 * Each position is first reversed and stretched past the hold, then passed to the shape's
 * expression inside fill. activeGains hands out scalarGains or vectorGains, using a processor
 * check made once at static initialisation and a flag that tests can switch at run time. A
 * PreparedShape must come from prepare before either path is called.
 */
#include "ShapeKernel.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

// Each step below is the same operation on the same values as in PumpEnvelope::evaluateShape, so
// the gains are identical; only what depends on the curve alone is formed once per block.
double heldPosition (const PreparedShape& s, double position) noexcept
{
    const double directed = s.reverse ? 1.0 - position : position;
    if (! s.holds)
        return directed <= 0.0 ? 0.0 : directed; // (directed - 0) / (1 - 0) is directed itself
    // Positions up to the hold give 0, and the rest is stretched over 1 - h: with h = 0.25,
    // position 0.625 gives 0.5.
    return directed <= s.hold ? 0.0 : (directed - s.hold) / s.holdRest;
}

double rise (const PreparedShape& s, double x) noexcept
{
    // Skipping pow when the exponent is 1 changes no value, since pow (x, 1) is x.
    return s.unitExponent ? x : std::pow (x, s.exponent);
}

template <typename GainOfPosition>
void fill (const PreparedShape& s, const double* positions, float* gains, int count, GainOfPosition gainOf) noexcept
{
    for (int i = 0; i < count; ++i)
        gains[i] = gainOf (heldPosition (s, positions[i]));
}

bool detectVectorPath() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    // Runs during static initialisation, possibly before the runtime has probed the processor.
    __builtin_cpu_init();
    // Both features are required; without them, and on other architectures, activeGains returns
    // scalarGains.
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}

const bool vectorSupported = detectVectorPath();
// Relaxed ordering suffices because the flag orders no other data; a change takes effect at a
// later activeGains call.
std::atomic<bool> vectorEnabled { true };
} // namespace

namespace ShapeKernel
{
PreparedShape prepare (Shape shape, float curve, float hold, bool reverse) noexcept
{
    PreparedShape s {};
    s.shape = shape;
    s.reverse = reverse;
    s.hold = static_cast<double> (hold);
    // A zero hold takes heldPosition's branch that skips the division.
    s.holds = s.hold != 0.0;
    s.holdRest = 1.0 - s.hold;
    s.exponent = std::pow (3.0, static_cast<double> (curve));
    s.unitExponent = s.exponent == 1.0;
    // The same clamp as in evaluateShape, so both paths split at the same k; curve -1..1 gives
    // 0.05..0.95.
    s.split = std::clamp (0.5 + 0.45 * static_cast<double> (curve), 0.05, 0.95);
    s.splitRest = 1.0 - s.split;
    return s;
}

void scalarGains (const PreparedShape& s, const double* positions, float* gains, int count) noexcept
{
    const double k = s.split;
    switch (s.shape)
    {
        case Shape::pump:
        case Shape::holdPump:
            fill (s, positions, gains, count, [&s] (double q) { return static_cast<float> (rise (s, std::clamp (q, 0.0, 1.0))); });
            return;

        case Shape::doublePump:
            fill (s, positions, gains, count, [&s] (double q) {
                if (q < 0.5)
                    return static_cast<float> (rise (s, std::clamp (2.0 * q, 0.0, 1.0)));
                const auto f = static_cast<float> (rise (s, std::clamp (2.0 * q - 1.0, 0.0, 1.0)));
                return 1.0f - 0.6f * (1.0f - f);
            });
            return;

        case Shape::sine:
            fill (s, positions, gains, count, [&s, k] (double q) {
                const double u = q <= k ? 0.5 * q / k : 0.5 + 0.5 * (q - k) / s.splitRest;
                return 0.5f + 0.5f * static_cast<float> (std::cos (twoPi * u));
            });
            return;

        case Shape::triangle:
            fill (s, positions, gains, count, [&s, k] (double q) {
                return static_cast<float> (q <= k ? 1.0 - q / k : (q - k) / s.splitRest);
            });
            return;

        case Shape::square:
            fill (s, positions, gains, count, [k] (double q) { return q < k ? 0.0f : 1.0f; });
            return;
    }

    // A shape outside the enum gives unity gain, as evaluateShape does.
    std::fill (gains, gains + count, 1.0f);
}

bool vectorPathSupported() noexcept
{
    return vectorSupported;
}

GainsFunction activeGains() noexcept
{
    // Both conditions must hold; a false flag or a processor without the features yields
    // scalarGains.
    return vectorSupported && vectorEnabled.load (std::memory_order_relaxed) ? &vectorGains : &scalarGains;
}

void setVectorPathEnabled (bool enabled) noexcept
{
    vectorEnabled.store (enabled, std::memory_order_relaxed);
}
} // namespace ShapeKernel
