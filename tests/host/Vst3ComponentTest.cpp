/*
 * Checks how the VST3 component and audio processor describe and negotiate their buses. There must
 * be no event buses and one default-active stereo main audio bus each way, named Input and Output.
 * Speaker arrangements are accepted only when input and output match and are mono or stereo. Only
 * 32-bit samples are offered. Each arrangement case makes a fresh Vst3Plugin, so a refusal in one
 * case leaves nothing behind for the next.
 */
#include "Vst3Plugin.h"

#include <gtest/gtest.h>

using namespace Steinberg;

TEST (Vst3Component, HasOneStereoMainBusEachWayAndNoEventBuses)
{
    Vst3Plugin plugin;
    auto& component = *plugin.component;
    EXPECT_EQ (component.getBusCount (Vst::kEvent, Vst::kInput), 0);
    EXPECT_EQ (component.getBusCount (Vst::kEvent, Vst::kOutput), 0);

    struct Case
    {
        Vst::BusDirection direction;
        const char* name;
    };

    for (const auto& c : { Case { Vst::kInput, "Input" }, Case { Vst::kOutput, "Output" } })
    {
        ASSERT_EQ (component.getBusCount (Vst::kAudio, c.direction), 1);
        Vst::BusInfo info {};
        ASSERT_EQ (component.getBusInfo (Vst::kAudio, c.direction, 0, info), kResultTrue);
        EXPECT_EQ (toUtf8 (info.name), c.name);
        EXPECT_EQ (info.mediaType, Vst::kAudio);
        EXPECT_EQ (info.direction, c.direction);
        EXPECT_EQ (info.busType, Vst::kMain);
        // Only the default-active bit is tested; other flag bits may be set without failing.
        EXPECT_EQ (info.flags & Vst::BusInfo::kDefaultActive, (uint32) Vst::BusInfo::kDefaultActive);
        EXPECT_EQ (info.channelCount, 2);

        // Starts at 0, not stereo, so a call that writes nothing cannot pass as stereo.
        Vst::SpeakerArrangement arrangement = 0;
        ASSERT_EQ (plugin.processor->getBusArrangement (c.direction, 0, arrangement), kResultTrue);
        EXPECT_EQ (arrangement, Vst::SpeakerArr::kStereo);
    }
}

TEST (Vst3Component, AcceptsMatchingMonoOrStereoArrangementsOnly)
{
    using namespace Vst::SpeakerArr;

    struct Case
    {
        const char* name;
        Vst::SpeakerArrangement input, output;
        bool accepted;
    };

    // One input and one output arrangement per case, matching the single bus on each side that
    // setBusArrangements is given below.
    const Case cases[] = {
        { "mono/mono", kMono, kMono, true },
        { "stereo/stereo", kStereo, kStereo, true },
        { "mono/stereo", kMono, kStereo, false },
        { "stereo/mono", kStereo, kMono, false },
        { "5.1/5.1", k51, k51, false },
    };

    for (const auto& c : cases)
    {
        Vst3Plugin plugin;
        // Copies, since setBusArrangements takes non-const pointers to the arrangements.
        auto input = c.input, output = c.output;
        const auto result = plugin.processor->setBusArrangements (&input, 1, &output, 1);
        EXPECT_EQ (result == kResultTrue, c.accepted) << c.name;

        // After a refusal the plug-in may propose another arrangement, but only one it accepts.
        Vst::SpeakerArrangement nowIn = 0, nowOut = 0;
        plugin.processor->getBusArrangement (Vst::kInput, 0, nowIn);
        plugin.processor->getBusArrangement (Vst::kOutput, 0, nowOut);
        // This holds whether the arrangement was accepted or refused: the two sides must always
        // end up matching and mono or stereo.
        EXPECT_EQ (nowIn, nowOut) << c.name;
        EXPECT_TRUE (nowOut == kMono || nowOut == kStereo) << c.name;
        if (c.accepted)
        {
            EXPECT_EQ (nowOut, c.output) << c.name;
        }
    }
}

TEST (Vst3Component, Offers32BitProcessingOnly)
{
    Vst3Plugin plugin;
    EXPECT_EQ (plugin.processor->canProcessSampleSize (Vst::kSample32), kResultTrue);
    EXPECT_EQ (plugin.processor->canProcessSampleSize (Vst::kSample64), kResultFalse);
}
