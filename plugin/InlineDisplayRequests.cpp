/*
 * Limits how often the inline display is asked to redraw: at most one request per interval of
 * samples, and only when the quantised reading differs from the last one requested. `prepare` must
 * run first to set the interval. `quantise` turns the meter values into the whole numbers that are
 * compared.
 */
#include "plugin/InlineDisplayRequests.h"

#include "plugin/ParamRanges.h"

#include <algorithm>
#include <cmath>

void InlineDisplayRequests::prepare (double sampleRate) noexcept
{
    // The interval is the sample count per request, rounded up and at least 1; e.g. a rate of
    // 48000 and a limit of 30 give 1600.
    interval = std::max<std::int64_t> (1, static_cast<std::int64_t> (std::ceil (sampleRate / maxRequestsPerSecond)));
    // Starting full lets the first block after `prepare` request at once, and clearing
    // `hasRequested` makes any reading count as new.
    samplesSinceRequest = interval;
    hasRequested = false;
}

bool InlineDisplayRequests::afterBlock (int numSamples, const velk::ui::InlineDisplayReading& shown) noexcept
{
    // Held at the interval while nothing changes, so that a change after a quiet spell is asked
    // for at once.
    samplesSinceRequest = std::min (interval, samplesSinceRequest + std::max (0, numSamples));

    // Any request is refused until a full interval has passed, and also when the reading equals
    // the last one requested.
    if (samplesSinceRequest < interval || (hasRequested && shown == lastRequested))
        return false;

    lastRequested = shown;
    hasRequested = true;
    samplesSinceRequest = 0;
    return true;
}

velk::ui::InlineDisplayReading InlineDisplayRequests::quantise (float correlation, float widthPercent, float monoBelowHz) noexcept
{
    velk::ui::InlineDisplayReading reading;

    // A non-finite correlation shows as 0, and the value is rounded to the nearest whole percent,
    // e.g. 0.456 gives 46.
    const auto c = std::isfinite (correlation) ? std::clamp (correlation, -1.0f, 1.0f) : 0.0f;
    reading.correlationPercent = static_cast<int> (std::lround (c * 100.0f));

    const auto w = std::isfinite (widthPercent) ? std::clamp (widthPercent, Params::widthInfo.minimum, Params::widthInfo.maximum) : 100.0f;
    // Truncated, as the editor's value texts are.
    reading.widthPercent = static_cast<int> (w);

    // At or below the off threshold the mono-maker reads 0; above it, the value is capped at the
    // parameter maximum and truncated.
    const auto on = std::isfinite (monoBelowHz) && monoBelowHz > Params::monoMakerOffAtOrBelow;
    reading.monoBelowHz = on ? static_cast<int> (std::min (monoBelowHz, Params::monoBelowInfo.maximum)) : 0;
    return reading;
}
