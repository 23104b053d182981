#pragma once

#include "engine/ShapeKernel.h"

// Chooses the shape stage's path for the life of a test; the vector path is on again afterwards.
struct ScopedVectorPath
{
    explicit ScopedVectorPath (bool enabled) { ShapeKernel::setVectorPathEnabled (enabled); }
    ~ScopedVectorPath() { ShapeKernel::setVectorPathEnabled (true); }
    ScopedVectorPath (const ScopedVectorPath&) = delete;
    ScopedVectorPath& operator= (const ScopedVectorPath&) = delete;
};
