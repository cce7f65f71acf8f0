#include "Vst3Plugin.h"

#include "pluginterfaces/gui/iplugview.h"

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// Arbitrary bytes as the component state a host reads from a project, handed over the way hosts
// do it: IComponent::setState, then the controller's setComponentState with the same stream, then
// a save and a processed block. The built bundle is loaded as a host loads it, so every byte goes
// through the plug-in client's framing of the processor's blob and its private trailer. Anything
// that crashes, trips a sanitizer, hangs, leaves a parameter outside 0..1 or an output sample
// non-finite, or saves a state that does not load back to itself is a finding.
//
// Run with --write-seeds <folder> instead of fuzzing options, it writes the seed corpus: states
// as the component saves them, and a few truncations of the default one.

using namespace Steinberg;

namespace
{
using Bytes = std::vector<char>;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;

[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "dodizu_vst3_state_fuzzer: %s\n", what);
    std::abort();
}

// The host's run loop, as Linux hosts offer it: the client registers the descriptors its messages
// arrive on, and the host calls it back when one is readable. Draining it after each host call
// runs the client's asynchronous work on this thread and within the input that caused it, where
// a fault in it is caught and the input's allocations are balanced again.
class RunLoop final : public Linux::IRunLoop
{
public:
    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        if (handler == nullptr)
            return kInvalidArgument;

        handlers.push_back ({ handler, fd });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [&] (const auto& h) { return h.handler == handler; }),
                        handlers.end());
        return kResultTrue;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler*, Linux::TimerInterval) override { return kNotImplemented; }
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler*) override { return kNotImplemented; }

    void drain()
    {
        for (int round = 0; round < 10000; ++round)
        {
            const auto registered = handlers;
            std::vector<pollfd> fds;
            for (const auto& h : registered)
                fds.push_back ({ h.fd, POLLIN, 0 });

            if (fds.empty() || poll (fds.data(), fds.size(), 0) <= 0)
                return;

            for (size_t i = 0; i < fds.size(); ++i)
                if ((fds[i].revents & POLLIN) != 0 && isRegistered (registered[i]))
                    registered[i].handler->onFDIsSet (fds[i].fd);
        }

        fail ("the client's messages never run out");
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop_iid) || FUnknownPrivate::iidEqual (iid, FUnknown_iid))
        {
            *obj = static_cast<Linux::IRunLoop*> (this);
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    // Lives as long as the process.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    struct Handler
    {
        Linux::IEventHandler* handler;
        Linux::FileDescriptor fd;
    };

    bool isRegistered (const Handler& h) const
    {
        return std::any_of (handlers.begin(), handlers.end(), [&] (const auto& r) { return r.handler == h.handler && r.fd == h.fd; });
    }

    std::vector<Handler> handlers;
};

class Host final : public Vst::HostApplication
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop_iid))
            return runLoop.queryInterface (iid, obj);

        return Vst::HostApplication::queryInterface (iid, obj);
    }

    RunLoop runLoop;
};

Host& hostContext()
{
    // Never destroyed: instances may still hold it while the process exits from libFuzzer.
    static auto* context = new Host();
    return *context;
}

void printBytes (const char* label, const Bytes& bytes)
{
    std::fprintf (stderr, "%s (%zu bytes):", label, bytes.size());
    for (const auto b : bytes)
        std::fprintf (stderr, (b >= 0x20 && b < 0x7f && b != '\\') ? "%c" : "\\x%02x", (unsigned) (unsigned char) b);
    std::fprintf (stderr, "\n");
}

// One instance of the bundle as the host context above meets it (created, connected and
// synchronised by the shared host harness), with the client's messages drained after every call
// and every refusal a finding.
class Instance
{
public:
    Instance() : vst3 (std::make_unique<Vst3Plugin> (hostContext()))
    {
        hostContext().runLoop.drain();
    }

    ~Instance()
    {
        vst3.reset();
        hostContext().runLoop.drain();
    }

    void startProcessing()
    {
        if (vst3->startProcessing (sampleRate, blockSize) != kResultOk)
            fail ("cannot start stereo processing");
        hostContext().runLoop.drain();
    }

    void load (const void* data, std::size_t size)
    {
        vst3->setState (data, size);
        hostContext().runLoop.drain();
    }

    Bytes save()
    {
        auto bytes = vst3->getState();
        if (bytes.empty())
            fail ("no state saved");
        hostContext().runLoop.drain();
        return bytes;
    }

    // Every parameter the controller offers, as the host sees it, must be a normalised value.
    void checkParameters()
    {
        for (int32 i = 0, n = vst3->controller->getParameterCount(); i < n; ++i)
        {
            Vst::ParameterInfo info {};
            if (vst3->controller->getParameterInfo (i, info) != kResultTrue)
                fail ("parameter without info");

            const auto value = vst3->controller->getParamNormalized (info.id);
            if (! std::isfinite (value) || value < 0.0 || value > 1.0)
                fail ("parameter outside 0..1 after a load");
        }
    }

    // One stereo block of a finite signal. The harness hands the plug-in outputs that start as
    // NaN, so that an output sample the plug-in did not write is caught as well.
    void processBlock()
    {
        std::vector<float> left (blockSize), right (blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            left[(size_t) i] = 0.9f * std::sin (0.1f * (float) i);
            right[(size_t) i] = 0.7f * std::cos (0.07f * (float) i);
        }

        if (vst3->process (left, right) != kResultOk)
            fail ("process failed");
        hostContext().runLoop.drain();

        for (int i = 0; i < blockSize; ++i)
            if (! std::isfinite (left[(size_t) i]) || ! std::isfinite (right[(size_t) i]))
                fail ("non-finite output sample");
    }

    // The first parameter with the given flag.
    Vst::ParameterInfo parameterWithFlag (int32 flag)
    {
        for (int32 i = 0, n = vst3->controller->getParameterCount(); i < n; ++i)
        {
            Vst::ParameterInfo info {};
            if (vst3->controller->getParameterInfo (i, info) == kResultTrue && (info.flags & flag) != 0)
                return info;
        }
        fail ("no such parameter");
    }

    std::unique_ptr<Vst3Plugin> vst3;
};

void writeFile (const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out (path, std::ios::binary);
    out.write (bytes.data(), static_cast<std::streamsize> (bytes.size()));
    if (! out)
        fail ("cannot write a seed");
    std::printf ("%s: %zu bytes\n", path.c_str(), bytes.size());
}

std::string fileNameOf (const Vst::String128 name)
{
    std::string result;
    for (int i = 0; i < 128 && name[i] != 0; ++i)
    {
        const auto c = name[i];
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            result += (char) c;
        else if (c >= 'A' && c <= 'Z')
            result += (char) (c - 'A' + 'a');
        else if (! result.empty() && result.back() != '-')
            result += '-';
    }
    return result;
}

void writeSeeds (const std::filesystem::path& folder)
{
    std::filesystem::create_directories (folder);

    const auto defaultState = Instance().save();
    writeFile (folder / "default.bin", defaultState);

    {
        Instance plugin;
        plugin.vst3->controller->setParamNormalized (plugin.parameterWithFlag (Vst::ParameterInfo::kIsBypass).id, 1.0);
        writeFile (folder / "host-bypass-on.bin", plugin.save());
    }

    // Each program, selected through the program parameter as a host selects it.
    const auto programs = Instance().parameterWithFlag (Vst::ParameterInfo::kIsProgramChange);

    for (int32 program = 0; program <= programs.stepCount; ++program)
    {
        Instance plugin;
        const auto normalised = (double) program / (double) programs.stepCount;
        plugin.vst3->controller->setParamNormalized (programs.id, normalised);
        Vst::String128 name {};
        plugin.vst3->controller->getParamStringByValue (programs.id, normalised, name);
        writeFile (folder / ("program-" + fileNameOf (name) + ".bin"), plugin.save());
    }

    // The default state is the processor's blob, 8 zero bytes, the client's private tree, its
    // size in 8 bytes and the identifier: cuts inside each part.
    const std::size_t identifierSize = std::strlen ("JUCEPrivateData");
    std::uint64_t privateSize = 0;
    std::memcpy (&privateSize, defaultState.data() + defaultState.size() - identifierSize - 8, 8);
    const auto blobSize = defaultState.size() - identifierSize - 16 - (std::size_t) privateSize;

    for (const auto cut : { std::size_t { 1 }, blobSize / 2, blobSize - 1, blobSize + 4,
                            blobSize + 8 + (std::size_t) privateSize / 2, defaultState.size() - identifierSize,
                            defaultState.size() - 1 })
        writeFile (folder / ("default-cut-" + std::to_string (cut) + ".bin"), Bytes (defaultState.begin(), defaultState.begin() + (std::ptrdiff_t) cut));
}

// Keeps the client's shared machinery (the framework's singletons, its hold on the run loop)
// alive between inputs, so that each input meets a fresh instance, not a freshly started library.
Instance* anchor = nullptr;

// Registered once the module is loaded, so that it runs at exit before the module's own static
// objects are destroyed.
void releaseAnchor()
{
    delete anchor;
    anchor = nullptr;
}
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    if (*argc == 3 && std::strcmp ((*argv)[1], "--write-seeds") == 0)
    {
        writeSeeds ((*argv)[2]);
        std::exit (0);
    }

    anchor = new Instance();
    std::atexit (releaseAnchor);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // A stream takes a 32-bit size.
    if (size > (std::size_t) 0x7fffffff)
        return 0;

    Instance plugin;
    plugin.startProcessing();
    plugin.load (data, size);
    plugin.checkParameters();

    // What was loaded must survive a save and a load unchanged, or every reopening of the
    // project would change it again.
    const auto saved = plugin.save();
    plugin.load (saved.data(), saved.size());
    if (const auto again = plugin.save(); again != saved)
    {
        printBytes ("saved", saved);
        printBytes ("saved after loading that", again);
        fail ("a saved state does not load back to itself");
    }

    plugin.processBlock();
    return 0;
}
