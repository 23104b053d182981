#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

// Console output plus, at the end, one line per setting with the processor's cost relative to
// the bare split measured beside it, read from the counters "ns_per_sample", "bare_ns_per_sample"
// and "ratio", and one line per collection measure with its time against a tenth of the work
// measured beside it, read from "ms", "tenth_ms" and "growth" (their medians when repetitions
// are asked for), with the peak memory beside it where a measure gives "peak_MiB", and one line
// per window paint with one animation frame against a whole repaint, read from "frame_us",
// "whole_us", "frame_share" and "scale".
class RatioReporter final : public benchmark::ConsoleReporter
{
public:
    RatioReporter();

    void ReportRuns (const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    struct Figures
    {
        std::string setting;
        double nsPerSample = 0.0;
        double bareNsPerSample = 0.0;
        double ratio = 0.0;
        int channels = 2;
        bool fromMedian = false;
    };

    struct GrowthFigures
    {
        std::string measure;
        double milliseconds = 0.0;
        double tenthMilliseconds = 0.0;
        double growth = 0.0;
        // For a measure that reads a file: its label, size and the peak memory reading took.
        std::string label;
        double peakMiB = 0.0, fileMiB = 0.0, boundMiB = 0.0;
        bool fromMedian = false;
    };

    struct PaintFigures
    {
        std::string measure;
        double frameMicroseconds = 0.0;
        double wholeMicroseconds = 0.0;
        double share = 0.0;
        double scale = 1.0;
        bool fromMedian = false;
    };

    std::vector<Figures> figures; // in the order the settings ran
    std::vector<GrowthFigures> growthFigures; // in the order the measures ran
    std::vector<PaintFigures> paintFigures; // in the order the paints ran
};
