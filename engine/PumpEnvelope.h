#pragma once

#include "Shape.h"

// The shape function shared by the audio path and the envelope display, so both show the same
// envelope. Stateless; callable from any thread.
struct PumpEnvelope
{
    // Gain factor 0..1 of `shape` at cycle position q (0..1) with curve c (-1..1; callers clamp).
    static float evaluateShape (Shape shape, double q, float c);
};
