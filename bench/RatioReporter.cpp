#include "RatioReporter.h"

#include <cstdio>

RatioReporter::RatioReporter()
    : benchmark::ConsoleReporter (OO_Tabular) // no colour codes, to paste figures as they stand
{
}

RatioReporter::Figures& RatioReporter::figuresOf (const std::string& setting)
{
    for (auto& f : figures)
        if (f.setting == setting)
            return f;
    figures.push_back ({ setting });
    return figures.back();
}

void RatioReporter::ReportRuns (const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns (runs);

    for (const auto& run : runs)
    {
        const auto counter = [&run] (const char* name) {
            const auto found = run.counters.find (name);
            return found == run.counters.end() ? 0.0 : found->second.value;
        };
        if (run.error_occurred || counter ("ratio") <= 0.0)
            continue;

        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.run_type == Run::RT_Aggregate && ! median)
            continue;

        auto& f = figuresOf (run.run_name.function_name);
        if (! median && f.fromMedian)
            continue;
        f.nsPerSample = counter ("ns_per_sample");
        f.bareNsPerSample = counter ("bare_ns_per_sample");
        f.ratio = counter ("ratio");
        f.channels = (int) counter ("channels");
        f.fromMedian = median;
    }
}

void RatioReporter::Finalize()
{
    ConsoleReporter::Finalize();

    std::printf ("\n");
    for (const auto& f : figures)
        std::printf ("%s: %.2f ns per %s sample, bare split %.2f\nratio %s/bare: %.2f\n", f.setting.c_str(), f.nsPerSample,
                     f.channels == 1 ? "mono" : "stereo", f.bareNsPerSample, f.setting.c_str(), f.ratio);
}
