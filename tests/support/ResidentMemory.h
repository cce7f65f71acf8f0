#pragma once

#include <sys/resource.h>

// The most memory this process has held resident so far, in KiB: the tests of hostile states
// compare it before and after a load to catch a reader that allocates far beyond its input.
inline long peakResidentKiB()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
