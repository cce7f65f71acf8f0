#include "TestHelpers.h"

#include "plugin/Params.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

TEST (Params, TheProcessorHasExactlyTheFourParametersInOrder)
{
    DodizuProcessor p;
    const auto& parameters = p.getParameters();
    ASSERT_EQ (parameters.size(), 4);

    const char* ids[] = { "width", "monoBelow", "balance", "bypass" };
    const char* names[] = { "Width", "Mono Below", "Balance", "Bypass" };
    const char* defaultTexts[] = { "100%", "Off", "C", "Off" };

    for (int i = 0; i < 4; ++i)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), ids[i]);
        EXPECT_EQ (parameter->getName (100), names[i]);
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_EQ (parameter->getLabel(), "");
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
        EXPECT_EQ (parameter->getCurrentValueAsText(), defaultTexts[i]) << ids[i];
    }

    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (parameters[3]), nullptr);
}

TEST (Params, RangesDefaultsAndSnapping)
{
    struct Case
    {
        const char* id;
        float start, end, interval, skew, defaultValue;
    };

    DodizuProcessor p;
    for (const auto& c : { Case { "width", 0, 200, 1, 1, 100 },
                           Case { "monoBelow", 20, 500, 1, 0.4f, 20 },
                           Case { "balance", -1, 1, 0.01f, 1, 0 } })
    {
        const auto& range = p.apvts.getParameterRange (c.id);
        EXPECT_EQ (range.start, c.start) << c.id;
        EXPECT_EQ (range.end, c.end) << c.id;
        EXPECT_EQ (range.interval, c.interval) << c.id;
        EXPECT_EQ (range.skew, c.skew) << c.id;
        EXPECT_FALSE (range.symmetricSkew) << c.id;
        EXPECT_EQ (rawParam (p, c.id), c.defaultValue) << c.id;
    }

    setParam (p, Params::width, 37.6f);
    EXPECT_EQ (rawParam (p, Params::width), 38.0f);
    EXPECT_EQ (p.apvts.getParameter (Params::width)->getCurrentValueAsText(), "38%");

    EXPECT_EQ (p.apvts.getParameter (Params::monoBelow)->convertFrom0to1 (0.5f), 105.0f);

    setParam (p, Params::width, 500.0f);
    EXPECT_EQ (rawParam (p, Params::width), 200.0f);
}

TEST (Params, ValueTextsTruncateTowardZero)
{
    struct Case
    {
        juce::String (*toText) (float, int);
        float value;
        const char* text;
    };

    const Case cases[] = {
        { Params::widthToText, 0.0f, "0%" },
        { Params::widthToText, 100.0f, "100%" },
        { Params::widthToText, 200.0f, "200%" },
        { Params::widthToText, 37.9f, "37%" },
        { Params::monoBelowToText, 20.0f, "Off" },
        { Params::monoBelowToText, 21.0f, "Off" },
        { Params::monoBelowToText, 21.5f, "21 Hz" },
        { Params::monoBelowToText, 22.0f, "22 Hz" },
        { Params::monoBelowToText, 120.0f, "120 Hz" },
        { Params::monoBelowToText, 500.0f, "500 Hz" },
        { Params::balanceToText, -1.0f, "L 100" },
        { Params::balanceToText, -0.5f, "L 50" },
        { Params::balanceToText, -0.007f, "L 0" },
        { Params::balanceToText, -0.005f, "C" },
        { Params::balanceToText, 0.0f, "C" },
        { Params::balanceToText, 0.004f, "C" },
        { Params::balanceToText, 0.005f, "C" },
        { Params::balanceToText, 0.007f, "R 0" },
        { Params::balanceToText, 0.25f, "R 25" },
        { Params::balanceToText, 0.5f, "R 50" },
        { Params::balanceToText, 1.0f, "R 100" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.toText (c.value, 3), c.text) << c.value;
}

TEST (Params, TypedTextIsParsedByTheFrameworkDefaults)
{
    DodizuProcessor p;
    struct Case
    {
        const char* id;
        const char* text;
        float plain;
    };

    for (const auto& c : { Case { "monoBelow", "Off", 20.0f },
                           Case { "monoBelow", "150 Hz", 150.0f },
                           Case { "width", "130%", 130.0f },
                           Case { "bypass", "on", 1.0f },
                           Case { "bypass", "False", 0.0f } })
    {
        auto* parameter = p.apvts.getParameter (c.id);
        EXPECT_EQ (parameter->convertFrom0to1 (parameter->getValueForText (c.text)), c.plain) << c.id << " " << c.text;
    }
}

// Steps of 0.01 are not exact in binary: 0.6 is stored as 0.59999990. Each step must still read
// as its own percentage, not one lower.
TEST (Params, EveryBalanceStepReadsItsOwnPercentage)
{
    DodizuProcessor p;
    auto* balance = p.apvts.getParameter (Params::balance);

    for (int percent = -100; percent <= 100; ++percent)
    {
        setParam (p, Params::balance, (float) percent / 100.0f);
        const auto expected = percent < 0 ? "L " + juce::String (-percent)
                            : percent > 0 ? "R " + juce::String (percent)
                                          : juce::String ("C");
        EXPECT_EQ (balance->getCurrentValueAsText(), expected) << percent;
    }
}
