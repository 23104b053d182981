/*
 * Turns rendered samples into a coarse level curve and finds its local minima, so the dips can be
 * timed.
 */
#include "PumpAnalysis.h"

#include <algorithm>
#include <cmath>

namespace PumpAnalysis
{
std::vector<float> windowRms (const std::vector<float>& samples, int windowLength)
{
    std::vector<float> result;
    // Only whole windows count: a trailing partial window is dropped, so too few samples give an
    // empty result.
    for (size_t start = 0; start + (size_t) windowLength <= samples.size(); start += (size_t) windowLength)
    {
        double sum = 0.0;
        for (size_t i = start; i < start + (size_t) windowLength; ++i)
            sum += static_cast<double> (samples[i]) * samples[i];
        result.push_back (static_cast<float> (std::sqrt (sum / windowLength)));
    }
    return result;
}

std::vector<int> findTroughs (const std::vector<float>& rms, int radius, float threshold)
{
    std::vector<int> troughs;
    const int count = static_cast<int> (rms.size());
    for (int i = 0; i < count; ++i)
    {
        if (rms[(size_t) i] >= threshold)
            continue;

        const int from = std::max (0, i - radius);
        const int to = std::min (count - 1, i + radius);
        bool quietest = true;
        for (int j = from; j <= to && quietest; ++j)
            quietest = rms[(size_t) j] > rms[(size_t) i] || (rms[(size_t) j] == rms[(size_t) i] && j >= i);

        if (quietest)
            troughs.push_back (i);
    }
    return troughs;
}
} // namespace PumpAnalysis
