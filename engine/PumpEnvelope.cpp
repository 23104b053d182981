/*
 * Maps a shape, a cycle position q and a curve c to a gain of 0..1, each shape being one
 * closed-form expression whose exponent or split point the curve moves.
 */
#include "PumpEnvelope.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
}

float PumpEnvelope::evaluateShape (Shape shape, double q, float c)
{
    const auto index = static_cast<int> (shape);
    // An index outside the enum's six values gives unity gain, so nothing is ducked.
    if (index < 0 || index > 5)
        return 1.0f;

    const double curve = static_cast<double> (c);

    switch (shape)
    {
        case Shape::pump:
        case Shape::holdPump:
            // The exponent is 3^c, from 1/3 at c = -1 to 3 at c = 1; q = 0.5 with c = 1 gives
            // 0.125.
            return static_cast<float> (std::pow (std::clamp (q, 0.0, 1.0), std::pow (3.0, curve)));

        case Shape::doublePump:
        {
            const double e = std::pow (3.0, curve);
            if (q < 0.5)
                return static_cast<float> (std::pow (std::clamp (2.0 * q, 0.0, 1.0), e));

            // The second rise starts at 0.4: a shallower duck of 60 %.
            const auto f = static_cast<float> (std::pow (std::clamp (2.0 * q - 1.0, 0.0, 1.0), e));
            // Example: q = 0.75 and c = 0 give f = 0.5 and a gain of 0.7.
            return 1.0f - 0.6f * (1.0f - f);
        }

        case Shape::sine:
        {
            const double k = std::clamp (0.5 + 0.45 * curve, 0.05, 0.95);
            // u maps 0..k onto 0..0.5 and k..1 onto 0.5..1, so the gain is 1 at both ends and 0 at
            // q = k; with k = 0.5, q = 0.25 gives u = 0.25 and a gain of 0.5.
            const double u = q <= k ? 0.5 * q / k : 0.5 + 0.5 * (q - k) / (1.0 - k);
            return 0.5f + 0.5f * static_cast<float> (std::cos (twoPi * u));
        }

        case Shape::triangle:
        {
            const double k = std::clamp (0.5 + 0.45 * curve, 0.05, 0.95);
            return static_cast<float> (q <= k ? 1.0 - q / k : (q - k) / (1.0 - k));
        }

        case Shape::square:
        {
            const double k = std::clamp (0.5 + 0.45 * curve, 0.05, 0.95);
            return q < k ? 0.0f : 1.0f;
        }
    }

    return 1.0f;
}
