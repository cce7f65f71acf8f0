#include "InProcessDodizu.h"
#include "Vst3Plugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

using namespace Steinberg;

namespace
{
constexpr Vst::ParamID hostBypassID = 1652125811; // 'byps'

// The client's trailer after the processor's blob: an empty 8-byte field, the private tree holding
// the host bypass, that tree's size as 8 bytes, then the marker text.
std::vector<char> trailer (bool hostBypassed)
{
    const std::vector<char> tree {
        'J', 'U', 'C', 'E', 'P', 'r', 'i', 'v', 'a', 't', 'e', 'D', 'a', 't', 'a', 0, // type
        0x01, 0x01,                                                                // one property
        'B', 'y', 'p', 'a', 's', 's', 0,                                           // name
        0x01, 0x01, (char) (hostBypassed ? 2 : 3),                                 // bool value: true 2, false 3
        0x00,                                                                      // no children
    };

    std::vector<char> bytes (8, 0);
    std::copy (tree.begin(), tree.end(), std::back_inserter (bytes));
    const auto size = (uint64) tree.size();
    for (int i = 0; i < 8; ++i)
        bytes.push_back ((char) (size >> (8 * i)));
    for (const char c : std::string ("JUCEPrivateData"))
        bytes.push_back (c);
    return bytes;
}

std::vector<char> concat (std::vector<char> a, const std::vector<char>& b)
{
    std::copy (b.begin(), b.end(), std::back_inserter (a));
    return a;
}
}

TEST (Vst3State, IsTheProcessorsBlobFollowedByTheHostBypass)
{
    Vst3Plugin plugin;
    InProcessDodizu reference (48000.0, 512);
    EXPECT_EQ (plugin.getState(), concat (reference.state(), trailer (false)));

    ASSERT_EQ (plugin.controller->setParamNormalized (vst3ParamID ("width"), 0.25), kResultTrue);
    ASSERT_EQ (plugin.controller->setParamNormalized (hostBypassID, 1.0), kResultTrue);
    reference.setNormalised ("width", 0.25f);
    EXPECT_EQ (plugin.getState(), concat (reference.state(), trailer (true)));
}

TEST (Vst3State, RestoresAllParametersAndTheHostBypassIntoAFreshInstance)
{
    std::vector<char> saved;
    {
        Vst3Plugin plugin;
        auto& controller = *plugin.controller;
        controller.setParamNormalized (vst3ParamID ("width"), 0.65);
        controller.setParamNormalized (vst3ParamID ("monoBelow"), 0.4);
        controller.setParamNormalized (vst3ParamID ("balance"), 0.3);
        controller.setParamNormalized (vst3ParamID ("bypass"), 1.0);
        controller.setParamNormalized (hostBypassID, 1.0);
        saved = plugin.getState();
    }

    InProcessDodizu reference (48000.0, 512);
    reference.setNormalised ("width", 0.65f);
    reference.setNormalised ("monoBelow", 0.4f);
    reference.setNormalised ("balance", 0.3f);
    reference.setNormalised ("bypass", 1.0f);
    ASSERT_EQ (saved, concat (reference.state(), trailer (true)));

    Vst3Plugin fresh;
    ASSERT_EQ (fresh.setState (saved), kResultTrue);
    EXPECT_EQ (fresh.getState(), saved);
    EXPECT_DOUBLE_EQ (fresh.controller->getParamNormalized (hostBypassID), 1.0);
    EXPECT_DOUBLE_EQ (fresh.controller->getParamNormalized (vst3ParamID ("bypass")), 1.0);
}
