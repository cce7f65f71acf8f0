#include "ui/MeterClock.h"

#include <gtest/gtest.h>

#include <vector>

// The window's meters on one clock: every meter it drives takes its reading in the same timer
// event, at the level meters' period, so that a refresh wakes the process once.
namespace
{
struct TickRecorder final : public juce::Component, public velk::ui::MeterClock::Client
{
    void tick() override { ticks.push_back (juce::Time::getMillisecondCounterHiRes()); }
    std::vector<double> ticks;
};

// The tests' thread is the message thread but runs no loop: it calls the timers that are due.
void runTimersFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
    {
        juce::Timer::callPendingTimersSynchronously();
        juce::Thread::sleep (1);
    }
}
}

TEST (MeterClock, TicksEveryMeterItDrivesInOneEventAtTheLevelMetersPeriod)
{
    velk::ui::MeterClock clock;
    TickRecorder a, b, c;
    clock.add (a);
    clock.add (b);
    clock.add (c);
    clock.add (b); // a meter added twice is still ticked once per event

    runTimersFor (500);

    // About 15 ticks in 500 ms; a loaded machine may lose a few, never gain.
    ASSERT_GE (a.ticks.size(), 8u);
    EXPECT_LE (a.ticks.size(), 16u);
    EXPECT_EQ (a.ticks.size(), b.ticks.size());
    EXPECT_EQ (a.ticks.size(), c.ticks.size());

    // The same event: b and c are ticked right after a, long before a's next tick.
    for (size_t i = 0; i < a.ticks.size() && i < c.ticks.size(); ++i)
        EXPECT_LT (c.ticks[i] - a.ticks[i], 5.0) << "tick " << i;

    const auto meanPeriod = (a.ticks.back() - a.ticks.front()) / (double) (a.ticks.size() - 1);
    EXPECT_GE (meanPeriod, velk::ui::MeterClock::periodMs - 1.0);
}

TEST (MeterClock, AMeterTakenOffIsNoLongerTicked)
{
    velk::ui::MeterClock clock;
    TickRecorder kept, removed;
    clock.add (kept);
    clock.add (removed);
    clock.remove (removed);

    runTimersFor (200);

    EXPECT_FALSE (clock.drives (removed));
    EXPECT_TRUE (clock.drives (kept));
    EXPECT_TRUE (removed.ticks.empty());
    EXPECT_FALSE (kept.ticks.empty());
}
