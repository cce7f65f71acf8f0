/*
 * Turns pairs of process readings into per-phase CPU and wake-up figures and prints them as a
 * fixed-width table. `between` takes the readings at the start and end of a phase and gives
 * percentages of one core and rates per second, against the wall time between the two readings.
 * `printHeader` prints the column titles, and `printPhase` prints one row plus the per-thread line
 * under it. `printMedians` summarises all rounds of closed and open phases, and pairs them by
 * index for the differences. Column widths in `printHeader` and `printRow` must stay in step.
 */
#include "FootprintFigures.h"

#include <algorithm>
#include <cstdio>

namespace
{
// Sorts its own copy and averages the two middle values for an even count, e.g. {1, 3, 5, 7} gives
// 4.
double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// A figure to two decimals, or "n/a" for one that could not be read.
std::string cell (double percent, bool known = true)
{
    char text[32];
    // The number is always formatted; `known` only decides whether that text or "n/a" is returned.
    std::snprintf (text, sizeof (text), "%.2f", percent);
    return known ? text : "n/a";
}

void printRow (const std::string& label, double process, double runLoop, double audio, double other,
               double xServer, bool xServerKnown, double wakeups, const std::string& rest = {})
{
    // `rest` is appended after the wake-up column, which is how `printPhase` adds blocks and late
    // counts while the median rows leave them out.
    std::printf ("%-24s %8s %9s %7s %7s %9s %8.0f%s\n", label.c_str(), cell (process).c_str(), cell (runLoop).c_str(),
                 cell (audio).c_str(), cell (other).c_str(), cell (xServer, xServerKnown).c_str(), wakeups, rest.c_str());
}
}

Figures between (const Reading& a, const Reading& b, pid_t runLoopThread, pid_t audioThread)
{
    // Every figure is divided by this span in seconds, e.g. 0.5 s of CPU over a 2 s phase gives 25
    // %.
    const auto wall = std::chrono::duration<double> (b.wall - a.wall).count();
    const auto percent = [wall] (double from, double to) { return 100.0 * (to - from) / wall; };

    Figures f;
    f.process = percent (a.process, b.process);
    f.wakeups = (double) (b.sleeps - a.sleeps) / wall;
    // `xServer` keeps its -1 unless both readings have an X server figure, and `printPhase` uses
    // that sign to print "n/a".
    if (a.xServer >= 0.0 && b.xServer >= 0.0)
        f.xServer = percent (a.xServer, b.xServer);

    // A thread that started during the phase counts from zero.
    for (const auto& [id, thread] : b.threads)
    {
        // Only threads alive at the second reading are listed; a thread that ended during the
        // phase drops out of the per-thread line.
        const auto before = a.threads.find (id);
        const auto start = before != a.threads.end() ? before->second : cpu_time::ThreadTime {};
        const auto cpu = percent (start.seconds, thread.seconds);
        const auto wakeups = (double) (thread.sleeps - start.sleeps) / wall;

        if (id == runLoopThread)
            f.runLoop = cpu;
        else if (id == audioThread)
            f.audio = cpu;

        // The two known threads get fixed labels; every other thread is labelled by its ID and
        // kernel name.
        const auto label = id == runLoopThread ? std::string ("run loop")
                         : id == audioThread   ? std::string ("audio")
                                               : std::to_string (id) + " (" + thread.name + ")";
        f.threads.push_back ({ label, cpu, wakeups });
    }

    // If either known thread is absent from `b`, its share stays 0 and its CPU falls into `other`.
    f.other = f.process - f.runLoop - f.audio;
    f.blocks = b.blocks - a.blocks;
    f.late = b.late - a.late;
    return f;
}

void printHeader()
{
    std::printf ("CPU in %% of one core. run loop: the host thread servicing the plug-in's run loop, which is the\n"
                 "plug-in's message thread while its editor is attached; other: the process's remaining threads.\n"
                 "X server: the Xvfb process the editor draws through, not part of the plug-in's figures.\n"
                 "wake/s: wake-ups of the whole process per second (its threads' voluntary context switches).\n"
                 "Under each phase every live thread: CPU %% and wake-ups per second.\n\n");
    std::printf ("%-24s %8s %9s %7s %7s %9s %8s %7s %5s\n", "round, phase", "process", "run loop", "audio", "other", "X server",
                 "wake/s", "blocks", "late");
}

void printPhase (const std::string& label, const Figures& f)
{
    char blocks[32];
    std::snprintf (blocks, sizeof (blocks), " %7d %5d", f.blocks, f.late);
    // The X server cell is shown only when `xServer` is non-negative.
    printRow (label, f.process, f.runLoop, f.audio, f.other, f.xServer, f.xServer >= 0.0, f.wakeups, blocks);

    std::printf ("    threads:");
    for (const auto& t : f.threads)
        std::printf ("  %s %.2f %% %.0f/s", t.label.c_str(), t.percent, t.wakeupsPerSecond);
    std::printf ("\n");
    std::fflush (stdout);
}

void printMedians (const std::vector<Figures>& closed, const std::vector<Figures>& open)
{
    // Takes the field as a pointer-to-member, so one lambda serves every column.
    const auto med = [] (const std::vector<Figures>& phases, double Figures::*field)
    {
        std::vector<double> values;
        for (const auto& f : phases)
            values.push_back (f.*field);
        return median (values);
    };
    const auto medDiff = [&] (double Figures::*field)
    {
        std::vector<double> values;
        // Open and closed phases are paired by round index, and only as many pairs as the shorter
        // list holds.
        for (size_t i = 0; i < std::min (open.size(), closed.size()); ++i)
            values.push_back (open[i].*field - closed[i].*field);
        return median (values);
    };
    // The X server column shows numbers only if every phase of both lists had an X server reading;
    // otherwise all three rows show "n/a".
    const auto xKnown = std::all_of (closed.begin(), closed.end(), [] (const Figures& f) { return f.xServer >= 0.0; })
                     && std::all_of (open.begin(), open.end(), [] (const Figures& f) { return f.xServer >= 0.0; });

    std::printf ("\nmedians over %zu rounds\n", open.size());
    printRow ("closed", med (closed, &Figures::process), med (closed, &Figures::runLoop), med (closed, &Figures::audio),
              med (closed, &Figures::other), med (closed, &Figures::xServer), xKnown, med (closed, &Figures::wakeups));
    printRow ("open", med (open, &Figures::process), med (open, &Figures::runLoop), med (open, &Figures::audio),
              med (open, &Figures::other), med (open, &Figures::xServer), xKnown, med (open, &Figures::wakeups));
    printRow ("open - closed", medDiff (&Figures::process), medDiff (&Figures::runLoop), medDiff (&Figures::audio),
              medDiff (&Figures::other), medDiff (&Figures::xServer), xKnown, medDiff (&Figures::wakeups));
}
