#include "ui/MeterClock.h"

#include <algorithm>

namespace velk::ui
{
MeterClock::~MeterClock()
{
    stopTimer();
}

void MeterClock::add (Client& client)
{
    if (! drives (client))
        clients.push_back (&client);

    if (! isTimerRunning())
        startTimer (periodMs);
}

void MeterClock::remove (Client& client)
{
    clients.erase (std::remove (clients.begin(), clients.end(), &client), clients.end());

    if (clients.empty())
        stopTimer();
}

bool MeterClock::drives (const Client& client) const
{
    return std::find (clients.begin(), clients.end(), &client) != clients.end();
}

void MeterClock::timerCallback()
{
    for (auto* client : clients)
        client->tick();

    // Painted now rather than at the window's next frame: the frame timer would wake the process
    // again for what this wake-up can draw. One window usually holds every meter.
    juce::ComponentPeer* painted = nullptr;

    for (auto* client : clients)
    {
        const auto* component = dynamic_cast<const juce::Component*> (client);
        auto* peer = component != nullptr ? component->getPeer() : nullptr;

        if (peer != nullptr && peer != painted)
        {
            peer->performAnyPendingRepaintsNow();
            painted = peer;
        }
    }
}
}
