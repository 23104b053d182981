#pragma once

#include "Shape.h"

// The audio path's shape stage: a band's cycle positions of a run of samples in, its shape gains
// out. What PumpEnvelope::evaluateShape forms per call from the curve (the exponent, the split
// point) is formed here once per block; the gains are exactly evaluateShape's.
struct PreparedShape
{
    Shape shape;
    bool reverse;
    bool holds;        // hold above 0: the start of the cycle is held
    double hold;       // held fraction h of the cycle
    double holdRest;   // 1 - h
    double exponent;   // 3 to the power of the curve
    bool unitExponent; // the exponent is exactly 1: x to its power is x
    double split;      // split point k
    double splitRest;  // 1 - k
};

namespace ShapeKernel
{
// Shape, curve (-1..1), hold (0..0.9) and reverse as the block reads them.
PreparedShape prepare (Shape shape, float curve, float hold, bool reverse) noexcept;

// Gain of every cycle position (0..1, before reverse and hold): exactly evaluateShape's.
void scalarGains (const PreparedShape& shape, const double* positions, float* gains, int count) noexcept;
} // namespace ShapeKernel
