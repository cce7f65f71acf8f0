#include "PacedAudio.h"

#include <chrono>
#include <cmath>
#include <unistd.h>

PacedAudio::PacedAudio (Vst3Plugin& pluginIn, Signal signal)
    : plugin (pluginIn), left ((size_t) sampleRate, 0.0f), right ((size_t) sampleRate, 0.0f)
{
    // Both tones complete whole cycles in one second, so the loop has no seam.
    if (signal == Signal::tone)
    {
        for (size_t i = 0; i < left.size(); ++i)
        {
            const auto mid = 0.3 * std::sin (2.0 * M_PI * 220.0 * (double) i / sampleRate);
            const auto side = 0.12 * std::sin (2.0 * M_PI * 1375.0 * (double) i / sampleRate);
            left[i] = (float) (mid + side);
            right[i] = (float) (mid - side);
        }
    }

    thread = std::thread ([this] { run(); });
    while (id.load() == 0)
        std::this_thread::yield();
}

PacedAudio::~PacedAudio()
{
    running = false;
    thread.join();
}

void PacedAudio::run()
{
    id = gettid();

    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    const auto dueTime = [start] (long long block)
    {
        const auto nanoseconds = (long long) std::llround ((double) block * blockSize * 1.0e9 / sampleRate);
        return start + std::chrono::nanoseconds (nanoseconds);
    };
    const auto blockLength = dueTime (1) - start;

    size_t position = 0;
    for (long long block = 0; running; ++block)
    {
        if (clock::now() > dueTime (block) + blockLength)
            ++lateBlocks;

        std::vector<float> blockLeft (blockSize), blockRight (blockSize);
        for (size_t i = 0; i < (size_t) blockSize; ++i, position = (position + 1) % left.size())
        {
            blockLeft[i] = left[position];
            blockRight[i] = right[position];
        }

        if (plugin.process (blockLeft, blockRight) != Steinberg::kResultOk)
            ++failed;
        ++processed;

        std::this_thread::sleep_until (dueTime (block + 1));
    }
}
