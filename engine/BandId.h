#pragma once

// The three bands; the value is the index of every per-band array.
enum class BandId : int
{
    low = 0,
    mid = 1,
    high = 2
};

inline constexpr int numBands = 3;

inline constexpr const char* bandNames[numBands] = { "low", "mid", "high" };
