/*
 * Passes every run to the normal console output and also collects figures per benchmark into one
 * of three lists. The list is chosen by which counter is positive: "ratio" for processing
 * settings, "frame_share" for window paints, "growth" for collection measures. Finalize prints the
 * console's own ending, then the settings, then the growth measures, then the paints, each in the
 * order first seen.
 */
#include "RatioReporter.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

RatioReporter::RatioReporter()
    : benchmark::ConsoleReporter (OO_Tabular) // no colour codes, to paste figures as they stand
{
}

namespace
{
// Takes one run's counters into the figures named `name` (new ones at the end); a median, once
// taken, is kept over the single runs that follow it.
template <typename Entry, typename Fill>
void take (std::vector<Entry>& entries, std::string Entry::*nameField, const std::string& name, bool median, Fill&& fill)
{
    // The search is linear, and a new name gets a default entry appended, so each list keeps
    // first-seen order.
    auto entry = std::find_if (entries.begin(), entries.end(), [&] (const Entry& e) { return e.*nameField == name; });
    if (entry == entries.end())
    {
        entries.push_back (Entry {});
        entries.back().*nameField = name;
        entry = std::prev (entries.end());
    }
    // With repetitions, each single run overwrites the entry until the median aggregate arrives,
    // which then sets fromMedian; a single run reported after that is ignored, and only another
    // median replaces it.
    if (! median && entry->fromMedian)
        return;
    fill (*entry);
    entry->fromMedian = median;
}
} // namespace

void RatioReporter::ReportRuns (const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns (runs);

    for (const auto& run : runs)
    {
        const auto counter = [&run] (const char* name) {
            const auto found = run.counters.find (name);
            return found == run.counters.end() ? 0.0 : found->second.value;
        };
        if (run.error_occurred)
            continue;

        // Errored runs are skipped, and so is every aggregate except the median.
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.run_type == Run::RT_Aggregate && ! median)
            continue;

        // A missing counter reads as 0, so a run with none of the three keys is not collected.
        // Paint names join function and arguments with a slash, growth names join them directly,
        // so each argument gets its own entry.
        if (counter ("ratio") > 0.0)
            take (figures, &Figures::setting, run.run_name.function_name, median, [&] (Figures& f) {
                f.nsPerSample = counter ("ns_per_sample");
                f.bareNsPerSample = counter ("bare_ns_per_sample");
                f.ratio = counter ("ratio");
                f.channels = (int) counter ("channels");
            });
        else if (counter ("frame_share") > 0.0)
            take (paintFigures, &PaintFigures::measure, run.run_name.function_name + "/" + run.run_name.args, median, [&] (PaintFigures& p) {
                p.frameMicroseconds = counter ("frame_us");
                p.wholeMicroseconds = counter ("whole_us");
                p.share = counter ("frame_share");
                p.scale = counter ("scale");
            });
        else if (counter ("growth") > 0.0)
            take (growthFigures, &GrowthFigures::measure, run.run_name.function_name + run.run_name.args, median, [&] (GrowthFigures& g) {
                g.label = run.report_label;
                g.peakMiB = counter ("peak_MiB");
                g.fileMiB = counter ("file_MiB");
                g.boundMiB = counter ("bound_MiB");
                g.milliseconds = counter ("ms");
                g.tenthMilliseconds = counter ("tenth_ms");
                g.growth = counter ("growth");
            });
    }
}

void RatioReporter::Finalize()
{
    ConsoleReporter::Finalize();

    std::printf ("\n");
    for (const auto& f : figures)
        std::printf ("%s: %.2f ns per %s sample, bare split %.2f\nratio %s/bare: %.2f\n", f.setting.c_str(), f.nsPerSample,
                     f.channels == 1 ? "mono" : "stereo", f.bareNsPerSample, f.setting.c_str(), f.ratio);
    for (const auto& g : growthFigures)
    {
        // A file-reading measure carries its shape in the report label. The memory line appears
        // only where a positive file size was reported.
        const auto name = g.label.empty() ? g.measure : g.measure + " " + g.label;
        std::printf ("%s: %.2f ms, a tenth of the work %.2f ms\nratio %s/tenth: %.2f\n", name.c_str(), g.milliseconds,
                     g.tenthMilliseconds, name.c_str(), g.growth);
        if (g.fileMiB > 0.0)
            std::printf ("%s: peak memory %.1f MiB reading %.1f MiB, bound %.1f MiB\n", name.c_str(), g.peakMiB, g.fileMiB, g.boundMiB);
    }
    for (const auto& p : paintFigures)
        std::printf ("%s: one animation frame %.1f us, whole window %.1f us at scale %.0f\nratio %s frame/whole: %.3f\n",
                     p.measure.c_str(), p.frameMicroseconds, p.wholeMicroseconds, p.scale, p.measure.c_str(), p.share);
}
