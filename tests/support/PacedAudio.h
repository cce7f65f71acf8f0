#pragma once

#include "Vst3Plugin.h"

#include <atomic>
#include <sys/types.h>
#include <thread>
#include <vector>

// Audio on its own thread at the pace of a sound card: one 512-frame block every 512 / 48000 s,
// each block due at a fixed point of a steady schedule (so that the time a block takes does not
// add up into drift), the way a host's audio callback drives the plug-in.
class PacedAudio
{
public:
    enum class Signal
    {
        tone,   // a centred tone with some side content, which moves all three meters
        silence
    };

    static constexpr int blockSize = 512;
    static constexpr double sampleRate = 48000.0;

    PacedAudio (Vst3Plugin& plugin, Signal signal);
    ~PacedAudio();

    PacedAudio (const PacedAudio&) = delete;
    PacedAudio& operator= (const PacedAudio&) = delete;

    // The audio thread's kernel thread ID.
    pid_t threadID() const { return id.load(); }

    int blocks() const { return processed.load(); }
    int failures() const { return failed.load(); }

    // Blocks that started more than a block's length after they were due: a sound card would
    // have run dry.
    int late() const { return lateBlocks.load(); }

private:
    void run();

    Vst3Plugin& plugin;
    std::vector<float> left, right; // one second of the signal, played in a loop
    std::atomic<bool> running { true };
    std::atomic<pid_t> id { 0 };
    std::atomic<int> processed { 0 }, failed { 0 }, lateBlocks { 0 };
    std::thread thread;
};
