#include "BenchCommon.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <unistd.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Runs the benchmarks as usual and then prints the ratios the audio path and the editor are held
// to. Absolute times drift on shared machines; ratios taken within one run hold much better, so
// those are what is compared with the targets. With --benchmark_repetitions the medians are used.
namespace
{
class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    CollectingReporter() : benchmark::ConsoleReporter (isatty (STDOUT_FILENO) != 0 ? OO_Color : OO_None) {}

    void ReportRuns (const std::vector<Run>& reports) override
    {
        benchmark::ConsoleReporter::ReportRuns (reports);

        for (const auto& run : reports)
        {
            if (run.error_occurred)
                continue;

            const auto name = run.run_name.str();
            auto& entry = results[name];

            if (run.run_type == Run::RT_Aggregate)
            {
                if (run.aggregate_name == "median")
                {
                    entry.medianPerFrame = counterValue (run);
                    entry.medianPerIteration = secondsPerIteration (run);
                }
                continue;
            }

            entry.perFrame.push_back (counterValue (run));
            entry.perIteration.push_back (secondsPerIteration (run));
        }
    }

    // Seconds per stereo frame, or per iteration for benchmarks without a frame count.
    double perFrame (const std::string& name) const { return lookup (name, true); }
    double perIteration (const std::string& name) const { return lookup (name, false); }

private:
    struct Entry
    {
        std::vector<double> perFrame, perIteration;
        double medianPerFrame = -1.0, medianPerIteration = -1.0;
    };

    static double counterValue (const Run& run)
    {
        const auto it = run.counters.find (bench::perFrameCounter);
        return it == run.counters.end() ? -1.0 : it->second.value;
    }

    static double secondsPerIteration (const Run& run)
    {
        return run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier (run.time_unit);
    }

    static double median (std::vector<double> values)
    {
        if (values.empty())
            return -1.0;
        std::sort (values.begin(), values.end());
        const auto mid = values.size() / 2;
        return values.size() % 2 == 1 ? values[mid] : 0.5 * (values[mid - 1] + values[mid]);
    }

    double lookup (const std::string& name, bool frames) const
    {
        const auto it = results.find (name);
        if (it == results.end())
            return -1.0;

        const auto& e = it->second;
        const auto fromAggregate = frames ? e.medianPerFrame : e.medianPerIteration;
        return fromAggregate > 0.0 ? fromAggregate : median (frames ? e.perFrame : e.perIteration);
    }

    std::map<std::string, Entry> results;
};

struct RatioCheck
{
    const char* what;
    const char* measured;
    const char* reference;
    double limit; // 0: shown for information, no target
};

const RatioCheck ratioChecks[] = {
    { "mono-maker on, 512 frames  / floor (i)", "processBlockFilterOn/frames:512", "floorSideHighPass/frames:512", 1.3 },
    { "mono-maker on, 4096 frames / floor (i)", "processBlockFilterOn/frames:4096", "floorSideHighPass/frames:4096", 1.3 },
    { "mono-maker off, 512 frames  / floor (ii)", "processBlockFilterOff/frames:512", "floorCorrelationSums/frames:512", 2.0 },
    { "mono-maker off, 4096 frames / floor (ii)", "processBlockFilterOff/frames:4096", "floorCorrelationSums/frames:4096", 2.0 },
    { "mono-maker on, 32 / 4096 frames (per block)", "processBlockFilterOn/frames:32", "processBlockFilterOn/frames:4096", 1.5 },
    { "mono-maker off, 32 / 4096 frames (per block)", "processBlockFilterOff/frames:32", "processBlockFilterOff/frames:4096", 0.0 },
    { "mono-maker off, 4096 frames / floor (iii)", "processBlockFilterOff/frames:4096", "floorStereoCopy/frames:4096", 0.0 },
    { "pass by pass, on, 4096 frames / floor (i)", "passByPassFilterOn/frames:4096", "floorSideHighPass/frames:4096", 0.0 },
    { "pass by pass, off, 4096 frames / floor (ii)", "passByPassFilterOff/frames:4096", "floorCorrelationSums/frames:4096", 0.0 },
};

struct TimeCheck
{
    const char* what;
    const char* measured;
    double limitSeconds;
};

const TimeCheck timeChecks[] = {
    { "editor, full paint at 620 x 400", "editorFullPaint", 5.0e-3 },
    { "input meter, one tick", "inputMeterTick", 0.1e-3 },
    { "output meter, one tick", "outputMeterTick", 0.1e-3 },
    { "correlation meter, one tick", "correlationMeterTick", 0.1e-3 },
};

void printSummary (const CollectingReporter& results)
{
    bool ratiosShown = false;
    for (const auto& c : ratioChecks)
    {
        const auto a = results.perFrame (c.measured), b = results.perFrame (c.reference);
        if (a <= 0.0 || b <= 0.0)
            continue;

        if (! ratiosShown)
        {
            std::printf ("\nRatios within this run (medians when repeated; CPU time per stereo frame):\n");
            std::printf ("%-46s %11s %11s %7s %8s\n", "", "measured", "reference", "ratio", "target");
        }
        ratiosShown = true;

        const auto ratio = a / b;
        std::printf ("%-46s %8.3f ns %8.3f ns %7.2f", c.what, a * 1e9, b * 1e9, ratio);
        if (c.limit > 0.0)
            std::printf ("  <= %.1f  %s\n", c.limit, ratio <= c.limit ? "met" : "MISSED");
        else
            std::printf ("\n");
    }

    bool headerShown = false;
    for (const auto& c : timeChecks)
    {
        const auto t = results.perIteration (c.measured);
        if (t <= 0.0)
            continue;

        if (! headerShown)
            std::printf ("\nEditor (CPU time per call):\n");
        headerShown = true;

        std::printf ("%-46s %8.4f ms  limit %.1f ms  %s\n", c.what, t * 1e3, c.limitSeconds * 1e3,
                     t <= c.limitSeconds ? "within" : "OVER");
    }
}
}

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    printSummary (reporter);
    benchmark::Shutdown();
    return 0;
}
