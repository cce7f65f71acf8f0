#pragma once

#include <atomic>

// What the audio thread measured in its latest block, for the editor's meters. Each field is an
// independent word: readers never need the three to belong to the same block.
struct MeterValues
{
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> outputPeak { 0.0f };
    std::atomic<float> correlation { 0.0f };
};

static_assert (std::atomic<float>::is_always_lock_free, "meter values must never block the audio thread");
