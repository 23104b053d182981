#include "RatioReporter.h"

#include <cstdio>
#include <utility>

RatioReporter::RatioReporter (std::string numeratorName, std::string denominatorName)
    : benchmark::ConsoleReporter (OO_Tabular), // no colour codes, to paste figures as they stand
      numerator (std::move (numeratorName)), denominator (std::move (denominatorName))
{
}

void RatioReporter::ReportRuns (const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns (runs);

    for (const auto& run : runs)
    {
        const auto counter = run.counters.find ("ns_per_stereo_sample");
        if (run.error_occurred || counter == run.counters.end())
            continue;

        const auto& name = run.run_name.function_name;
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.run_type == Run::RT_Aggregate && ! median)
            continue;
        if (! median && fromMedian[name])
            continue;

        nsPerSample[name] = counter->second.value;
        fromMedian[name] = median;
    }
}

void RatioReporter::Finalize()
{
    ConsoleReporter::Finalize();

    const auto full = nsPerSample.find (numerator);
    const auto bare = nsPerSample.find (denominator);
    if (full == nsPerSample.end() || bare == nsPerSample.end() || bare->second <= 0.0)
        return;

    std::printf ("\n%s: %.2f ns per stereo sample\n%s: %.2f ns per stereo sample\nratio %s/%s: %.2f\n",
                 numerator.c_str(), full->second, denominator.c_str(), bare->second,
                 numerator.c_str(), denominator.c_str(), full->second / bare->second);
}
