/*
 * Checks PumpEnvelope::evaluateShape, which maps a shape index, a cycle position q and a curve to
 * a gain. It also checks SyncClock::cycleQuartersFromDivision, which turns a rate index and a
 * modifier into a cycle length in quarter notes. Each test calls these static functions directly,
 * from a table or a sweep, with no processor and no state between calls. Together they pin the
 * gain at key positions, hold the legacy hold shape equal to Pump, keep unknown shapes at unity,
 * and bound every shape within 0..1 over a cycle.
 */
#include "engine/PumpEnvelope.h"
#include "engine/SyncClock.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (PumpEnvelope, ShapesGiveTheirGainAtKeyPositions)
{
    struct Case
    {
        int shape;
        double q;
        float curve;
        float expected;
        // Most rows allow 1e-6; the rows pinned to an exact float pass 0 here.
        float tolerance = 1.0e-6f;
    };
    // Some rows put q outside 0..1: for shape 0, q = -0.5 gives 0 and q = 1.5 gives 1, the gains
    // at the cycle's ends. Shape 0's curve rows at q = 0.5 equal q raised to 3^curve: curve 1
    // gives 0.5^3 = 0.125, curve -1 gives 0.5^(1/3) ≈ 0.7937, and curve 2 gives 0.5^9.
    const Case cases[] = {
        { 0, 0.0, 0.0f, 0.0f },
        { 0, 0.25, 0.0f, 0.25f },
        { 0, 1.0, 0.0f, 1.0f },
        { 0, -0.5, 0.0f, 0.0f },
        { 0, 1.5, 0.0f, 1.0f },
        { 0, 0.5, 1.0f, 0.125f },
        { 0, 0.5, -1.0f, 0.7937005f },
        { 0, 0.5, 2.0f, 0.001953125f }, // e = 9: callers must clamp the curve themselves
        { 1, 0.0, 0.0f, 0.0f },
        { 1, 0.25, 0.0f, 0.5f },
        { 1, 0.5, 0.0f, 0.4f },
        { 1, 0.75, 0.0f, 0.7f },
        { 1, 1.0, 0.0f, 1.0f },
        { 2, 0.0, 0.0f, 1.0f },
        { 2, 0.25, 0.0f, 0.5f },
        { 2, 0.5, 0.0f, 0.0f },
        { 2, 1.0, 0.0f, 1.0f },
        { 2, 0.95, 1.0f, 0.0f },
        { 2, 0.95, 2.0f, 0.0f }, // k is limited to 0.95
        { 2, 0.475, 1.0f, 0.5f },
        { 3, 0.0, 0.0f, 1.0f },
        { 3, 0.5, 0.0f, 0.0f },
        { 3, 0.75, 0.0f, 0.5f },
        { 3, 1.0, 0.0f, 1.0f },
        { 3, 0.05, -1.0f, 0.0f },
        { 4, 0.4999, 0.0f, 0.0f },
        { 4, 0.5, 0.0f, 1.0f },
        { 4, 0.0499, -1.0f, 0.0f },
        { 4, 0.05, -1.0f, 1.0f },
        { 4, 0.9, 1.0f, 0.0f },
        { 5, 0.25, 0.0f, 0.25f },
        { 5, 0.5, 1.0f, 0.125f },
        // Double Pump's second rise and Sine finish in single precision; the same steps in double
        // land a float step away at these positions, so they are pinned to the exact float.
        { 1, 0.5, 0.0f, 0.399999976f, 0.0f },
        { 1, 0.51, 0.0f, 0.411999941f, 0.0f },
        { 1, 0.91, 0.0f, 0.89199996f, 0.0f },
        { 1, 0.6, 0.3f, 0.464019239f, 0.0f },
        { 1, 0.95, 0.3f, 0.918239474f, 0.0f },
        { 1, 0.75, 1.0f, 0.474999964f, 0.0f },
        { 2, 0.13, 0.0f, 0.842273593f, 0.0f },
        { 2, 0.45, 0.0f, 0.02447173f, 0.0f },
        { 2, 0.63, 0.3f, 0.000152975321f, 0.0f },
        { 2, 0.28, -0.5f, 0.000117361546f, 0.0f },
        { 2, 0.88, 1.0f, 0.0133366883f, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (PumpEnvelope::evaluateShape (static_cast<Shape> (c.shape), c.q, c.curve), c.expected, c.tolerance)
            << "shape " << c.shape << " q " << c.q << " curve " << c.curve;
}

TEST (PumpEnvelope, TheLegacyHoldPumpEvaluatesExactlyAsPump)
{
    for (float curve : { -1.0f, -0.37f, 0.0f, 0.5f, 1.0f })
        for (int i = -2; i <= 102; ++i)
        {
            // i runs from -2 to 102, so q covers -0.02 to 1.02 and the two shapes must also agree
            // beyond the cycle's ends.
            const double q = i / 100.0;
            EXPECT_EQ (PumpEnvelope::evaluateShape (Shape::holdPump, q, curve),
                       PumpEnvelope::evaluateShape (Shape::pump, q, curve))
                << "q " << q << " curve " << curve;
        }
}

TEST (PumpEnvelope, UnknownShapesLeaveTheSignalAlone)
{
    // -1 lies below, and 6 and 42 above, the shapes 0 to 5 the other tests use; each must give
    // exactly 1 at any q.
    for (int shape : { -1, 6, 42 })
        for (double q : { 0.0, 0.3, 0.5, 1.0 })
            EXPECT_EQ (PumpEnvelope::evaluateShape (static_cast<Shape> (shape), q, 0.0f), 1.0f)
                << "shape " << shape << " q " << q;
}

TEST (PumpEnvelope, EveryShapeStaysWithinUnitGainOverACycle)
{
    for (int shape = 0; shape <= 5; ++shape)
        for (float curve : { -1.0f, -0.5f, 0.0f, 0.5f, 1.0f })
            for (int i = 0; i <= 1000; ++i)
            {
                // 1001 points from q = 0 to q = 1, both ends included, for each of six shapes and
                // five curves within -1..1.
                const auto g = PumpEnvelope::evaluateShape (static_cast<Shape> (shape), i / 1000.0, curve);
                ASSERT_TRUE (g >= 0.0f && g <= 1.0f) << "shape " << shape << " curve " << curve << " q " << i / 1000.0 << " gives " << g;
            }
}

TEST (SyncClock, CycleLengthsFollowRateAndModifier)
{
    struct Case
    {
        int rate;
        int modifier;
        double quarters;
    };
    // Rate 0 is 8 quarters and each step halves it, down to 0.25 at rate 5. Modifier 1 multiplies
    // by 1.5 (rate 3: 1 × 1.5 = 1.5) and modifier 2 by 2/3. The last two rows go out of range:
    // rate 9 with modifier -4 gives 0.25, as rate 5 with modifier 0 does, and rate -3 with
    // modifier 7 gives 8 × 2/3, as rate 0 with modifier 2 does.
    const Case cases[] = {
        { 0, 0, 8.0 },
        { 1, 0, 4.0 },
        { 2, 0, 2.0 },
        { 3, 0, 1.0 },
        { 4, 0, 0.5 },
        { 5, 0, 0.25 },
        { 0, 1, 12.0 },
        { 3, 1, 1.5 },
        { 4, 1, 0.75 },
        { 3, 2, 2.0 / 3.0 },
        { 5, 2, 1.0 / 6.0 },
        { 9, -4, 0.25 },
        { -3, 7, 8.0 * 2.0 / 3.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (SyncClock::cycleQuartersFromDivision (c.rate, c.modifier), c.quarters, 1.0e-12)
            << "rate " << c.rate << " modifier " << c.modifier;
}
