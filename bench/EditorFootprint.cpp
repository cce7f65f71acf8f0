#include "CpuTime.h"
#include "FootprintFigures.h"
#include "PacedAudio.h"
#include "Vst3AttachedView.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

// What the open editor costs the process while audio runs: the plug-in's VST3 bundle in a real
// X11 host window, fed at the pace of a sound card, alternately with its editor closed and open,
// and the CPU time of the whole process, of the host thread that services the plug-in's run loop
// and of the audio thread taken over each phase. Open minus closed is the editor's footprint.
// Run it under a virtual X display (scripts/footprint does).
namespace
{
struct Options
{
    int seconds = 20;
    int rounds = 3;
    double settle = 1.0;
    PacedAudio::Signal signal = PacedAudio::Signal::tone;
};

void usage()
{
    std::fprintf (stderr,
                  "usage: dodizu_editor_footprint [--seconds N] [--rounds N] [--settle SECONDS] [--signal tone|silence]\n"
                  "  --seconds  measured time per phase (default 20)\n"
                  "  --rounds   rounds of one closed and one open phase, in alternating order (default 3)\n"
                  "  --settle   unmeasured time at the start of each phase (default 1)\n"
                  "  --signal   what the audio thread plays (default tone)\n");
}

std::optional<Options> parse (int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string arg = argv[i], value = argv[i + 1];
        if (arg == "--seconds")
            options.seconds = std::atoi (value.c_str());
        else if (arg == "--rounds")
            options.rounds = std::atoi (value.c_str());
        else if (arg == "--settle")
            options.settle = std::atof (value.c_str());
        else if (arg == "--signal" && (value == "tone" || value == "silence"))
            options.signal = value == "tone" ? PacedAudio::Signal::tone : PacedAudio::Signal::silence;
        else
            return std::nullopt;
    }

    if (argc % 2 == 0 || options.seconds < 1 || options.rounds < 1 || options.settle < 0.0)
        return std::nullopt;
    return options;
}

class Phases
{
public:
    Phases (const Options& o, Vst3Plugin& p, X11HostWindow& w, PacedAudio& a)
        : options (o), plugin (p), window (w), audio (a), xServer (cpu_time::findXvfb()) {}

    // With `open` the editor is attached for the whole phase, settling included, and closed at
    // its end the way a host closes it; the window's run loop is serviced on this thread either way.
    Figures run (bool open)
    {
        std::optional<Vst3AttachedView> editor;
        if (open)
        {
            editor.emplace (plugin, window);
            if (editor->view == nullptr || ! editor->attached)
            {
                std::fprintf (stderr, "the plug-in's editor could not be attached\n");
                std::exit (1);
            }
        }

        window.runFor (std::chrono::milliseconds ((long long) (options.settle * 1000.0)));
        const auto before = read();
        window.runFor (std::chrono::seconds (options.seconds));
        return between (before, read(), runLoopThread, audio.threadID());
    }

private:
    Reading read()
    {
        Reading r;
        r.threads = cpu_time::threads();
        r.process = cpu_time::process();
        r.sleeps = cpu_time::processSleeps();
        r.xServer = xServer != 0 ? cpu_time::ofProcess (xServer) : -1.0;
        r.blocks = audio.blocks();
        r.late = audio.late();
        r.wall = std::chrono::steady_clock::now();
        return r;
    }

    const Options& options;
    Vst3Plugin& plugin;
    X11HostWindow& window;
    PacedAudio& audio;
    const pid_t xServer;
    const pid_t runLoopThread = cpu_time::thisThreadID();
};
}

int main (int argc, char** argv)
{
    const auto options = parse (argc, argv);
    if (! options)
    {
        usage();
        return 2;
    }

    if (! X11HostWindow::displayAvailable())
    {
        std::fprintf (stderr, "needs an X display: run under xvfb-run -a (scripts/footprint does)\n");
        return 2;
    }

    Vst3Plugin plugin;
    if (plugin.startProcessing (PacedAudio::sampleRate, PacedAudio::blockSize) != Steinberg::kResultOk)
    {
        std::fprintf (stderr, "the plug-in refused to start processing\n");
        return 1;
    }

    X11HostWindow window (620, 400);
    PacedAudio audio (plugin, options->signal);
    Phases phases (*options, plugin, window, audio);

    std::printf ("signal %s; %d rounds of %d s per phase, each after %.1f s settling; %d-frame blocks at %.0f Hz\n",
                 options->signal == PacedAudio::Signal::tone ? "tone" : "silence", options->rounds, options->seconds,
                 options->settle, PacedAudio::blockSize, PacedAudio::sampleRate);
    printHeader();

    // Until a view is first attached, the plug-in services its GUI events on a thread of its own
    // (JUCE's message thread); the first attached view hands that over to the host's run loop for
    // as long as the controller lives. Shown for what it costs, left out of the comparison.
    printPhase ("0, closed, never opened", phases.run (false));

    // The first editor in a process loads fonts and sets up JUCE's windowing; a host is past that
    // after the first opening, so one opening goes unmeasured.
    phases.run (true);

    std::vector<Figures> closed, open;
    for (int round = 1; round <= options->rounds; ++round)
    {
        // Alternating which phase comes first keeps a slow drift of the machine from falling on
        // one side only.
        const bool openFirst = round % 2 == 0;
        for (const bool isOpen : { openFirst, ! openFirst })
        {
            const auto figures = phases.run (isOpen);
            (isOpen ? open : closed).push_back (figures);
            printPhase (std::to_string (round) + (isOpen ? ", open" : ", closed"), figures);
        }
    }
    printMedians (closed, open);

    const int failures = audio.failures();
    if (failures > 0)
        std::printf ("\nthe plug-in refused %d blocks\n", failures);
    return failures > 0 ? 1 : 0;
}
