#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace velk::ui
{
    // One timer for all of a window's meters. On timers of their own, three meters woke the
    // process three times per refresh, and the window's painting once or twice more; on one clock
    // they take their readings together and the window is painted at once, in the same wake-up.
    // Runs while it drives at least one meter.
    class MeterClock final : private juce::Timer
    {
    public:
        // A meter on the clock: a component that takes a new reading on each tick.
        class Client
        {
        public:
            virtual ~Client() = default;
            virtual void tick() = 0;
        };

        // The level meters' ballistics are defined per tick of this period; the correlation meter,
        // which shows its latest value as it is, only needs a tick at least every 50 ms.
        static constexpr int periodMs = 33;

        MeterClock() = default;
        ~MeterClock() override;

        void add (Client& client);
        void remove (Client& client);

        bool drives (const Client& client) const;

    private:
        std::vector<Client*> clients;

        void timerCallback() override;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterClock)
    };
}
