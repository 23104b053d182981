#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>

// Console output plus, at the end, the cost of one benchmark relative to another, both read
// from their "ns_per_stereo_sample" counters (the median when repetitions are asked for).
class RatioReporter final : public benchmark::ConsoleReporter
{
public:
    RatioReporter (std::string numeratorName, std::string denominatorName);

    void ReportRuns (const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    std::string numerator;
    std::string denominator;
    std::map<std::string, double> nsPerSample;
    std::map<std::string, bool> fromMedian;
};
