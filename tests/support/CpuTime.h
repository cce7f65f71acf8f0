#pragma once

#include <map>
#include <string>
#include <sys/types.h>

// What the kernel has accounted to this process, its threads and another process. CPU time is in
// seconds, user plus system.
namespace cpu_time
{
// Every thread of this process, those that have ended included.
double process();

// How often the threads of this process, those that have ended included, have gone to sleep of
// their own accord (voluntary context switches): each is a wake-up to come.
long processSleeps();

// Each live thread of this process by thread ID: its kernel name, CPU time, and how often it has
// gone to sleep of its own accord (voluntary context switches), which is how often it was woken.
// Threads that end between two snapshots drop out of the later one; process() still counts them.
struct ThreadTime
{
    std::string name;
    double seconds;
    long sleeps;
};
std::map<pid_t, ThreadTime> threads();

// The calling thread's ID.
pid_t thisThreadID();

// Another process, for instance the X server the editor draws through; negative when it cannot
// be read.
double ofProcess (pid_t pid);

// The X server serving $DISPLAY when it is an Xvfb started on this machine; 0 when none is found.
pid_t findXvfb();
}
