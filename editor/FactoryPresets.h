#pragma once

#include "kit/FactoryPreset.h"

#include <vector>

// The 38 factory presets, in table order. Every preset carries 42 (identifier, plain value)
// pairs: the four globals, then per band shape, curve, depth, rate, rate_mod, reverse,
// phase_offset, bypass, sync_mode, rate_hz, hold and solo (always 0), then the two links, last
// so that a link switched on finds its follower's values already in place.
std::vector<Ashmere::FactoryPreset> makeFactoryPresets();
