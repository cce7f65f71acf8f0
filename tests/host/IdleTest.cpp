#include "CpuTime.h"
#include "Lv2Plugin.h"
#include "Vst3Plugin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// A plug-in loaded in a session that is doing nothing (no editor, no audio being played) must cost
// the host nothing it could measure: every wake-up of a thread costs a laptop power and, added over
// the tracks of a session, CPU. The figures are the kernel's own for this process (voluntary
// context switches, CPU time), over a window after the plug-in has settled, less the same window of
// this process before the plug-in was loaded. The host side here has no thread of its own beyond
// the one that waits.
namespace
{
using namespace std::chrono_literals;

constexpr double maxWakeupsPerSecond = 10.0;
constexpr double maxCorePercent = 0.1;

// The parameter state's periodic flush starts every 100 ms and slows down by 20 ms a tick while no
// value changes, to 500 ms: about six seconds.
constexpr auto settling = 7s;
constexpr auto window = 3s;

struct Figures
{
    double wakeupsPerSecond = 0.0;
    double corePercent = 0.0;
    std::string threads; // the threads that woke, for the failure message
};

Figures measure (std::chrono::milliseconds length)
{
    const auto threadsBefore = cpu_time::threads();
    const auto sleepsBefore = cpu_time::processSleeps();
    const auto cpuBefore = cpu_time::process();
    const auto start = std::chrono::steady_clock::now();

    std::this_thread::sleep_for (length);

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    Figures figures;
    figures.wakeupsPerSecond = (double) (cpu_time::processSleeps() - sleepsBefore) / seconds;
    figures.corePercent = 100.0 * (cpu_time::process() - cpuBefore) / seconds;

    std::ostringstream threads;
    for (const auto& [id, after] : cpu_time::threads())
    {
        const auto before = threadsBefore.find (id);
        const auto sleeps = after.sleeps - (before != threadsBefore.end() ? before->second.sleeps : 0);
        if (sleeps > 0)
            threads << "  " << id << " \"" << after.name << "\": " << (double) sleeps / seconds << " wake-ups/s\n";
    }
    figures.threads = threads.str();
    return figures;
}

// The host alone, then with the plug-in loaded and left alone.
void expectAsleepWhileLoaded (const std::function<std::shared_ptr<void>()>& load)
{
    const auto hostAlone = measure (window);

    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    std::this_thread::sleep_for (settling);
    const auto loaded = measure (window);

    const auto wakeups = loaded.wakeupsPerSecond - hostAlone.wakeupsPerSecond;
    const auto cpu = loaded.corePercent - hostAlone.corePercent;
    std::cout << "host alone: " << hostAlone.wakeupsPerSecond << " wake-ups/s, " << hostAlone.corePercent << " % of a core\n"
              << "plug-in loaded: " << loaded.wakeupsPerSecond << " wake-ups/s, " << loaded.corePercent << " % of a core\n"
              << loaded.threads;

    EXPECT_LE (wakeups, maxWakeupsPerSecond) << loaded.threads;
    EXPECT_LT (cpu, maxCorePercent) << loaded.threads;
}

// A few blocks first: a host has usually played a little through a plug-in it then leaves alone.
template <typename Plugin>
void playAFewBlocks (Plugin& plugin)
{
    for (int i = 0; i < 8; ++i)
    {
        std::vector<float> left (512, 0.25f), right (512, -0.125f);
        plugin.process (left, right);
    }
}
}

TEST (IdleFootprint, ALoadedVst3InstanceSleepsWhileNothingHappens)
{
    expectAsleepWhileLoaded ([]() -> std::shared_ptr<void>
    {
        auto plugin = std::make_shared<Vst3Plugin>();
        if (plugin->startProcessing (48000.0, 512) != Steinberg::kResultOk)
            return nullptr;
        playAFewBlocks (*plugin);
        return plugin;
    });
}

TEST (IdleFootprint, ALoadedLv2InstanceSleepsWhileNothingHappens)
{
    expectAsleepWhileLoaded ([]() -> std::shared_ptr<void>
    {
        auto plugin = std::make_shared<Lv2Plugin> (48000.0, 512);
        playAFewBlocks (*plugin);
        return plugin;
    });
}
