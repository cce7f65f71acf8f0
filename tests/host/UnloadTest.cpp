#include "Lv2Plugin.h"
#include "Lv2UiHost.h"
#include "SanitizerAllowance.h"
#include "Vst3AttachedView.h"
#include "X11HostWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// A person building a session adds and removes the plug-in again and again, and opens its editor
// now and then. The plug-in's own message thread sleeps until it is woken; unloading must wake it
// and end it at once, whichever thread (the host's, or the host's run loop while an editor was
// attached) served as the message thread last. 500 instances of each format, every other one with
// its editor opened and closed before it goes; ThreadSanitizer runs the same (its name holds
// "Concurrency").
namespace
{
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int cycles = 500;

// Far beyond any unload (a few milliseconds): only a thread that never wakes reaches it.
constexpr auto hangLimit = 5s * sanitizer_allowance::timeFactor;

// A hang would stop the test where it is; this reports which cycle hung and ends the process.
class Watchdog
{
public:
    Watchdog()
        : thread ([this]
          {
              auto lastSeen = progress.load();
              auto lastChange = Clock::now();
              while (! done)
              {
                  std::this_thread::sleep_for (100ms);
                  if (const auto now = progress.load(); now != lastSeen)
                  {
                      lastSeen = now;
                      lastChange = Clock::now();
                  }
                  else if (Clock::now() - lastChange > 4 * hangLimit)
                  {
                      std::fprintf (stderr, "cycle %d has not ended after %lld s: unloading hangs\n", now,
                                    (long long) std::chrono::duration_cast<std::chrono::seconds> (4 * hangLimit).count());
                      std::_Exit (1);
                  }
              }
          })
    {
    }

    ~Watchdog()
    {
        done = true;
        thread.join();
    }

    void cycleStarted (int cycle) { progress = cycle; }

private:
    std::atomic<int> progress { 0 };
    std::atomic<bool> done { false };
    std::thread thread;
};

// Runs the cycles; each makes an instance, lets the caller use it (with or without an editor)
// and returns it for unloading, which is timed.
void expectPromptUnloads (const std::function<std::shared_ptr<void> (bool withEditor)>& loadAndUse)
{
    Watchdog watchdog;
    auto slowest = Clock::duration::zero();
    int slowestCycle = -1;

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        watchdog.cycleStarted (cycle);
        auto instance = loadAndUse (cycle % 2 == 1);
        ASSERT_NE (instance, nullptr) << "cycle " << cycle;

        const auto start = Clock::now();
        instance.reset();
        if (const auto took = Clock::now() - start; took > slowest)
        {
            slowest = took;
            slowestCycle = cycle;
        }
    }

    std::printf ("slowest unload: %.1f ms (cycle %d)\n",
                 std::chrono::duration<double, std::milli> (slowest).count(), slowestCycle);
    EXPECT_LT (slowest, hangLimit) << "cycle " << slowestCycle;
}

template <typename Plugin>
void playABlock (Plugin& plugin)
{
    std::vector<float> left (256, 0.25f), right (256, -0.25f);
    plugin.process (left, right);
}
}

TEST (UnloadConcurrency, Vst3InstancesUnloadPromptlyWithAndWithoutAnEditor)
{
    ASSERT_TRUE (X11HostWindow::displayAvailable());

    expectPromptUnloads ([] (bool withEditor) -> std::shared_ptr<void>
    {
        auto plugin = std::make_shared<Vst3Plugin>();
        if (plugin->startProcessing (48000.0, 256) != Steinberg::kResultOk)
            return nullptr;
        playABlock (*plugin);

        if (withEditor)
        {
            X11HostWindow window (620, 400);
            Vst3AttachedView editor (*plugin, window);
            if (! editor.attached)
                return nullptr;
            window.runFor (20ms);
        }
        return plugin;
    });
}

TEST (UnloadConcurrency, Lv2InstancesUnloadPromptlyWithAndWithoutAnEditor)
{
    ASSERT_TRUE (X11HostWindow::displayAvailable());

    expectPromptUnloads ([] (bool withEditor) -> std::shared_ptr<void>
    {
        auto plugin = std::make_shared<Lv2Plugin> (48000.0, 256);
        playABlock (*plugin);

        if (withEditor)
        {
            X11HostWindow window (620, 400);
            Lv2UiHost ui (plugin->instance(), reinterpret_cast<std::uintptr_t> (window.nativeHandle()),
                          [&window] (Lv2UiHost::Size size) { window.resize (size.width, size.height); });
            ui.idleFor (20ms);
        }
        return plugin;
    });
}
