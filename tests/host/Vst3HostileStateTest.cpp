#include "InProcessDodizu.h"
#include "SanitizerAllowance.h"
#include "ValueTreeBytes.h"
#include "Vst3Plugin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

using namespace Steinberg;

// Damaged component states as a host hands them over from a project file, through the built
// module's setState: never a crash, never a stall, and the host bypass only from a sound trailer.
namespace
{
constexpr Vst::ParamID hostBypassID = 1652125811; // 'byps'

using namespace value_tree_bytes;

void appendInt64 (Bytes& b, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        b.push_back ((char) (v >> (8 * i)));
}

// The processor's blob followed by the client's trailer around the given private tree; the size
// field can be given wrong.
Bytes componentState (const Bytes& processorBlob, const Bytes& privateTree, std::uint64_t sizeField)
{
    Bytes b = processorBlob;
    appendInt64 (b, 0);
    b.insert (b.end(), privateTree.begin(), privateTree.end());
    appendInt64 (b, sizeField);
    appendText (b, "JUCEPrivateData", false);
    return b;
}

Bytes bypassTree (bool on)
{
    Bytes t;
    appendText (t, "JUCEPrivateData");
    t.insert (t.end(), { 1, 1 });
    appendText (t, "Bypass");
    t.insert (t.end(), { 1, 1, (char) (on ? 2 : 3), 0 });
    return t;
}

Bytes widthBlob (float normalisedWidth)
{
    InProcessDodizu reference (48000.0, 512);
    reference.setNormalised ("width", normalisedWidth);
    return reference.state();
}

struct Case
{
    const char* name;
    Bytes state;
    bool bypassAfter;     // the host bypass was on before; a damaged trailer leaves it so
};

std::vector<Case> damagedStates()
{
    const auto blob = widthBlob (0.3f);
    const auto sound = bypassTree (false);
    const auto nested = nestedTrees ("JUCEPrivateData", 40000);
    const auto huge = hugePropertyCount ("JUCEPrivateData");
    return {
        { "trailer size 0x40000000", componentState (blob, sound, 0x40000000), true },
        { "trailer size larger than the state", componentState (blob, sound, blob.size() + 100), true },
        { "trailer size 2^64 - 1", componentState (blob, sound, ~std::uint64_t { 0 }), true },
        { "private tree nested 40,000 deep", componentState (blob, nested, nested.size()), true },
        { "private tree with 2^31 properties", componentState (blob, huge, huge.size()), true },
        { "sound trailer, bypass off", componentState (blob, sound, sound.size()), false },
    };
}
}

TEST (Vst3HostileState, NoDamagedStateCrashesOrStallsTheModule)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    for (const auto& c : damagedStates())
    {
        EXPECT_EXIT (
            {
                Vst3Plugin plugin;
                const auto start = std::chrono::steady_clock::now();
                plugin.setState (c.state);
                const auto elapsed = std::chrono::steady_clock::now() - start;
                // _Exit: no static destructors in the forked child, whose other threads are gone.
                std::_Exit (elapsed < std::chrono::milliseconds (100 * sanitizer_allowance::timeFactor) ? 0 : 1);
            },
            ::testing::ExitedWithCode (0), "")
            << c.name;
    }
}

TEST (Vst3HostileState, ADamagedTrailerIsTreatedAsAbsent)
{
    const auto expectedBlob = widthBlob (0.3f);

    for (const auto& c : damagedStates())
    {
        Vst3Plugin plugin;
        ASSERT_EQ (plugin.controller->setParamNormalized (hostBypassID, 1.0), kResultTrue);
        plugin.setState (c.state);

        // The processor read its leading tree, whatever followed it.
        const auto after = plugin.getState();
        ASSERT_GE (after.size(), expectedBlob.size()) << c.name;
        EXPECT_TRUE (std::equal (expectedBlob.begin(), expectedBlob.end(), after.begin())) << c.name;
        EXPECT_EQ (plugin.controller->getParamNormalized (hostBypassID), c.bypassAfter ? 1.0 : 0.0) << c.name;
    }
}
