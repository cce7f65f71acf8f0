#pragma once

#include "CpuTime.h"

#include <chrono>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

// What the process had used at one moment, and the wall clock it is measured against.
struct Reading
{
    std::chrono::steady_clock::time_point wall;
    double process = 0.0;
    long sleeps = 0; // the process's voluntary context switches
    double xServer = -1.0; // negative when there is no X server to read
    std::map<pid_t, cpu_time::ThreadTime> threads;
    int blocks = 0, late = 0;
};

// One phase between two readings, CPU in per cent of one core.
struct Figures
{
    double process = 0.0, runLoop = 0.0, audio = 0.0, other = 0.0, xServer = -1.0;
    double wakeups = 0.0; // of the whole process, per second

    struct Thread
    {
        std::string label;
        double percent, wakeupsPerSecond;
    };
    std::vector<Thread> threads;

    int blocks = 0, late = 0;
};

// The run-loop and audio threads are told apart by their IDs: JUCE's thread names are longer than
// the kernel keeps, so its threads carry the name of the thread that started them.
Figures between (const Reading& before, const Reading& after, pid_t runLoopThread, pid_t audioThread);

void printHeader();
void printPhase (const std::string& label, const Figures& figures);

// Medians over the rounds of each phase, and the median of the rounds' differences (each open
// phase against the closed phase of the same round).
void printMedians (const std::vector<Figures>& closed, const std::vector<Figures>& open);
