#pragma once

#include "TestHelpers.h"

#include <benchmark/benchmark.h>

namespace bench
{
// Time per stereo frame: the console shows it as per_frame, the summary reads it back.
inline constexpr const char* perFrameCounter = "per_frame";

inline void reportFrames (benchmark::State& state, int framesPerIteration)
{
    state.counters[perFrameCounter] = benchmark::Counter (static_cast<double> (framesPerIteration),
                                                          benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Sets a parameter the way a host or the editor does, in its plain units.
using testing_helpers::setParam;
}
