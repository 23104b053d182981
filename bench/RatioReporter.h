#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

// Console output plus, at the end, one line per setting with the processor's cost relative to
// the bare split measured beside it, read from the counters "ns_per_sample", "bare_ns_per_sample"
// and "ratio" (their medians when repetitions are asked for).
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

    Figures& figuresOf (const std::string& setting);

    std::vector<Figures> figures; // in the order the settings ran
};
