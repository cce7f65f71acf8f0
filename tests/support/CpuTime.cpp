#include "CpuTime.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace
{
double seconds (const timespec& t)
{
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

double clockSeconds (clockid_t clock)
{
    timespec t {};
    return clock_gettime (clock, &t) == 0 ? seconds (t) : 0.0;
}

// User plus system time from a /proc stat line. The name in parentheses may itself hold spaces
// and parentheses, so the fields are counted from the last closing one: the state is the first
// field after it, user and system time the 12th and 13th.
double statSeconds (const std::filesystem::path& statFile)
{
    std::ifstream in (statFile);
    const std::string line ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    const auto close = line.rfind (')');
    if (close == std::string::npos)
        return -1.0;

    std::istringstream fields (line.substr (close + 1));
    std::vector<std::string> after { std::istream_iterator<std::string> (fields), std::istream_iterator<std::string>() };
    if (after.size() < 13)
        return -1.0;

    static const double ticksPerSecond = (double) sysconf (_SC_CLK_TCK);
    return (std::stod (after[11]) + std::stod (after[12])) / ticksPerSecond;
}

// The kernel's CPU clock of any thread of this process, as glibc's pthread_getcpuclockid makes
// it from the thread ID (per thread, scheduler accounting): exact to the nanosecond, where /proc
// counts in clock ticks.
double threadClockSeconds (pid_t id)
{
    const auto clock = (clockid_t) ((~(unsigned) id << 3) | 6u);
    timespec t {};
    return clock_gettime (clock, &t) == 0 ? seconds (t) : -1.0;
}

long voluntarySwitches (const std::filesystem::path& statusFile)
{
    std::ifstream in (statusFile);
    const std::string key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline (in, line);)
        if (line.compare (0, key.size(), key) == 0)
            return std::stol (line.substr (key.size()));
    return 0;
}

std::string firstLine (const std::filesystem::path& file)
{
    std::ifstream in (file);
    std::string line;
    std::getline (in, line);
    return line;
}
}

namespace cpu_time
{
double process()
{
    return clockSeconds (CLOCK_PROCESS_CPUTIME_ID);
}

long processSleeps()
{
    rusage usage {};
    return getrusage (RUSAGE_SELF, &usage) == 0 ? usage.ru_nvcsw : -1;
}

std::map<pid_t, ThreadTime> threads()
{
    std::map<pid_t, ThreadTime> byID;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task", error))
    {
        const auto id = (pid_t) std::stol (task.path().filename().string());
        auto time = threadClockSeconds (id);
        if (time < 0.0)
            time = statSeconds (task.path() / "stat");
        if (time >= 0.0)
            byID[id] = { firstLine (task.path() / "comm"), time, voluntarySwitches (task.path() / "status") };
    }
    return byID;
}

pid_t thisThreadID()
{
    return (pid_t) syscall (SYS_gettid);
}

double ofProcess (pid_t pid)
{
    return statSeconds (std::filesystem::path ("/proc") / std::to_string (pid) / "stat");
}

pid_t findXvfb()
{
    const char* display = std::getenv ("DISPLAY");
    if (display == nullptr || *display == 0)
        return 0;

    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc", error))
    {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of ("0123456789") != std::string::npos)
            continue;

        // The command line's arguments are separated by NULs.
        std::ifstream in (entry.path() / "cmdline");
        std::vector<std::string> args;
        for (std::string arg; std::getline (in, arg, '\0');)
            args.push_back (arg);

        if (args.empty() || std::filesystem::path (args[0]).filename() != "Xvfb")
            continue;

        for (const auto& arg : args)
            if (arg == display)
                return (pid_t) std::stol (name);
    }
    return 0;
}
}
