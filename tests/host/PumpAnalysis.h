#pragma once

#include <vector>

// Reading a pumping envelope off rendered audio, the way one would on a level meter.
namespace PumpAnalysis
{
// RMS of each whole window of `windowLength` samples.
std::vector<float> windowRms (const std::vector<float>& samples, int windowLength);

// Indices of the deep troughs: windows that are the quietest within `radius` windows on either
// side and quieter than `threshold`.
std::vector<int> findTroughs (const std::vector<float>& rms, int radius, float threshold);
} // namespace PumpAnalysis
