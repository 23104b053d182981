#pragma once

#include "Shape.h"

// The audio path's shape stage: a band's cycle positions of a run of samples in, its shape gains
// out. What PumpEnvelope::evaluateShape forms per call from the curve (the exponent, the split
// point) is formed here once per block. The scalar path gives exactly evaluateShape's gains; the
// vector path (AVX2 and FMA, chosen once at start-up when the processor has them) stays within
// one float ulp of them.
//
// The vector path lives in its own source file, compiled for that instruction set only. This
// header holds no inline code (PreparedShape is plain data without member initialisers), so
// nothing compiled for AVX2 can stand in for code of the other files.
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
using GainsFunction = void (*) (const PreparedShape& shape, const double* positions, float* gains, int count);

// Shape, curve (-1..1), hold (0..0.9) and reverse as the block reads them.
PreparedShape prepare (Shape shape, float curve, float hold, bool reverse) noexcept;

// Gain of every cycle position (0..1, before reverse and hold): exactly evaluateShape's.
void scalarGains (const PreparedShape& shape, const double* positions, float* gains, int count) noexcept;

// The same within one float ulp, four positions at a time; only on a processor with AVX2 and FMA.
// A position's gain does not depend on where in the run it stands.
void vectorGains (const PreparedShape& shape, const double* positions, float* gains, int count) noexcept;

// Whether this processor runs the vector path (found once, at start-up).
bool vectorPathSupported() noexcept;

// The path the audio thread uses now: the vector one where supported and not switched off.
GainsFunction activeGains() noexcept;

// Tests and the benchmark measure the scalar path on a machine that has the vector one.
void setVectorPathEnabled (bool enabled) noexcept;
} // namespace ShapeKernel
