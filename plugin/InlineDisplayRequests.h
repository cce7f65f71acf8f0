#pragma once

#include "ui/InlineDisplayPicture.h"

#include <cstdint>

// Decides on the audio thread when to ask an LV2 host for a new inline picture: only when what
// the picture shows changed, and at most 30 times a second of audio, counted in samples so that
// the limit holds at any block size and rate. It allocates nothing and takes no lock.
class InlineDisplayRequests
{
public:
    static constexpr double maxRequestsPerSecond = 30.0;

    InlineDisplayRequests() = default;

    // Forgets the last request: the next block asks for a picture.
    void prepare (double sampleRate) noexcept;

    // After a block of numSamples: true when the host should be asked for a picture of shown.
    bool afterBlock (int numSamples, const velk::ui::InlineDisplayReading& shown) noexcept;

    // What the picture shows for these values: the correlation in hundredths (a non-finite one as
    // 0, as the editor shows it), the width and the corner in whole units as the value texts give
    // them, the corner only while the mono-maker is on.
    static velk::ui::InlineDisplayReading quantise (float correlation, float widthPercent, float monoBelowHz) noexcept;

private:
    std::int64_t interval = 1600;
    std::int64_t samplesSinceRequest = 1600;
    velk::ui::InlineDisplayReading lastRequested;
    bool hasRequested = false;
};
