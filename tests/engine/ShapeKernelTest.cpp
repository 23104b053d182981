#include "engine/PumpEnvelope.h"
#include "engine/ShapeKernel.h"
#include "support/FloatUlps.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Positions over the whole cycle, finely spaced, plus the points where a shape changes its rule.
std::vector<double> gridPositions()
{
    std::vector<double> positions;
    constexpr int steps = 4000;
    for (int i = 0; i <= steps; ++i)
        positions.push_back (i / (double) steps);
    for (double edge : { 1.0e-300, 1.0e-12, 0.05, 0.5 - 1.0e-16, 0.5, 0.95, 1.0 - 1.0e-16 })
        positions.push_back (edge);
    // A count that is not a multiple of four, so the last, partial group of lanes is checked too.
    if (positions.size() % 4 == 0)
        positions.push_back (0.123456789);
    return positions;
}

struct GridResult
{
    long long worstUlps = 0;
    long long differing = 0;
    double worstPosition = 0.0;
    float worstCurve = 0.0f;
};

// Every shape, 2001 curves from -1 to 1 and the grid of positions, a path against evaluateShape.
template <typename Path>
void forEveryShape (Path path, const char* pathName, long long allowedUlps)
{
    const auto positions = gridPositions();
    std::vector<float> gains (positions.size());
    for (int shape = 0; shape <= 5; ++shape)
    {
        GridResult result;
        for (int step = 0; step <= 2000; ++step)
        {
            const float curve = -1.0f + (float) step * 0.001f;
            const auto prepared = ShapeKernel::prepare (static_cast<Shape> (shape), curve, 0.0f, false);
            path (prepared, positions.data(), gains.data(), (int) positions.size());
            for (size_t i = 0; i < positions.size(); ++i)
            {
                const auto ulps = floatUlps (gains[i], PumpEnvelope::evaluateShape (static_cast<Shape> (shape), positions[i], curve));
                result.differing += ulps != 0 ? 1 : 0;
                if (ulps > result.worstUlps)
                    result = { ulps, result.differing, positions[i], curve };
            }
        }
        EXPECT_LE (result.worstUlps, allowedUlps)
            << pathName << ", shape " << shape << ": " << result.worstUlps << " ulps at position " << result.worstPosition
            << ", curve " << result.worstCurve << " (" << result.differing << " gains differ)";
    }
}
} // namespace

TEST (ShapeKernel, TheScalarPathGivesExactlyTheShapeFunctionsGains)
{
    forEveryShape (ShapeKernel::scalarGains, "scalar", 0);
}

TEST (ShapeKernel, TheVectorPathStaysWithinOneFloatUlpOfTheShapeFunction)
{
    if (! ShapeKernel::vectorPathSupported())
        GTEST_SKIP() << "this processor lacks AVX2 or FMA";
    forEveryShape (ShapeKernel::vectorGains, "vector", 1);
}
