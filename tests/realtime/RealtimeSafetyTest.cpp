#include "TestHelpers.h"

#include "plugin/Params.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

// processBlock (and the inline display's check after it) must never allocate, free or lock: on the audio thread any of them can wait on
// another thread and miss the deadline. This binary interposes the allocator and the mutex and
// counts every call made while a block is being processed on this thread.
namespace
{
thread_local bool inAudioCallback = false;
std::atomic<int> forbiddenCalls { 0 };

void noteCall()
{
    if (inAudioCallback)
        forbiddenCalls.fetch_add (1, std::memory_order_relaxed);
}

using MallocFn = void* (*) (size_t);
using FreeFn = void (*) (void*);
using CallocFn = void* (*) (size_t, size_t);
using ReallocFn = void* (*) (void*, size_t);
using LockFn = int (*) (pthread_mutex_t*);

template <typename Fn>
Fn next (const char* name)
{
    return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
}
}

extern "C"
{
void* malloc (size_t size)
{
    static const auto real = next<MallocFn> ("malloc");
    noteCall();
    return real (size);
}

void free (void* p)
{
    static const auto real = next<FreeFn> ("free");
    noteCall();
    real (p);
}

void* calloc (size_t n, size_t size)
{
    // dlsym itself may call calloc before the real one is known; a static arena serves that.
    static char bootstrap[4096];
    static std::atomic<bool> resolving { false };
    static CallocFn real = nullptr;

    if (real == nullptr)
    {
        if (resolving.exchange (true))
            return bootstrap;
        real = next<CallocFn> ("calloc");
    }

    noteCall();
    return real (n, size);
}

void* realloc (void* p, size_t size)
{
    static const auto real = next<ReallocFn> ("realloc");
    noteCall();
    return real (p, size);
}

int pthread_mutex_lock (pthread_mutex_t* m)
{
    static const auto real = next<LockFn> ("pthread_mutex_lock");
    noteCall();
    return real (m);
}
}

void* operator new (size_t size)
{
    noteCall();
    if (auto* p = std::malloc (size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (size_t size) { return operator new (size); }
void operator delete (void* p) noexcept { noteCall(); std::free (p); }
void operator delete[] (void* p) noexcept { operator delete (p); }
void operator delete (void* p, size_t) noexcept { operator delete (p); }
void operator delete[] (void* p, size_t) noexcept { operator delete (p); }

using namespace testing_helpers;

namespace
{
// A block as the audio thread runs it; the LV2 wrapper then asks whether the inline picture
// changed, on the same thread.
int callsDuring (DodizuProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    forbiddenCalls = 0;
    inAudioCallback = true;
    p.processBlock (buffer, midi);
    const auto asked = p.inlineDisplayNeedsRedraw (buffer.getNumSamples());
    inAudioCallback = false;
    juce::ignoreUnused (asked);
    return forbiddenCalls.load();
}
}

TEST (RealtimeSafety, TheInterpositionSeesAllocationsAndLocks)
{
    // Without this the test below could pass by counting nothing.
    forbiddenCalls = 0;
    inAudioCallback = true;
    auto* p = new int (3);
    delete p;
    std::vector<float> v (100);
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_lock (&m);
    pthread_mutex_unlock (&m);
    inAudioCallback = false;
    EXPECT_GE (forbiddenCalls.load(), 5);
}

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorFreesNorLocks)
{
    struct Case
    {
        const char* name;
        bool mono;
        float width, corner, balance, bypass;
    };

    const Case cases[] = {
        { "filter off", false, 100, 20, 0, 0 },
        { "filter on", false, 150, 250, -0.4f, 0 },
        { "filter on, extreme", false, 200, 500, 1, 0 },
        { "own bypass", false, 0, 300, 0.5f, 1 },
        { "mono layout", true, 50, 200, 0.3f, 0 },
    };

    for (const auto& c : cases)
    {
        DodizuProcessor p;
        if (c.mono)
        {
            ASSERT_TRUE (p.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } }));
        }
        p.prepareToPlay (48000.0, 512);
        setParam (p, Params::width, c.width);
        setParam (p, Params::monoBelow, c.corner);
        setParam (p, Params::balance, c.balance);
        setParam (p, Params::bypass, c.bypass);

        auto buffer = noiseBuffer (c.mono ? 1 : 2, 512, 1);
        int total = 0;
        for (int block = 0; block < 50; ++block)
            total += callsDuring (p, buffer);

        juce::AudioBuffer<float> empty (c.mono ? 1 : 2, 0);
        total += callsDuring (p, empty);

        EXPECT_EQ (total, 0) << c.name;
    }
}
