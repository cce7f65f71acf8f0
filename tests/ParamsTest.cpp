/*
 * Checks the processor's parameters: their ids, names, order and flags, their ranges, defaults and
 * snapping, the text shown for a value, and the parsing of typed text back into a value. Each test
 * makes its own DodizuProcessor and reaches the parameters through getParameters or apvts.
 * setParam and rawParam from the helpers set and read plain values. The text tests check both
 * directions: text made from a value must read back as that value, and parsed text must show as
 * the expected text.
 */
#include "TestHelpers.h"

#include "plugin/Params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace testing_helpers;

TEST (Params, TheProcessorHasExactlyTheFourParametersInOrder)
{
    DodizuProcessor p;
    const auto& parameters = p.getParameters();
    // Hosts see the parameters in this order. Adding one, or moving one, breaks the count and the
    // id and name tables below.
    ASSERT_EQ (parameters.size(), 4);

    const char* ids[] = { "width", "monoBelow", "balance", "bypass" };
    const char* names[] = { "Width", "Mono Below", "Balance", "Bypass" };
    // These are the texts for the defaults: width 100, mono-below 20, balance 0 and bypass off.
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

    // Index 3 is bypass, and it is the only parameter required to be a boolean one.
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
    // Each range is given in plain units. Mono-below's skew of 0.4 is below 1, which gives the low
    // frequencies more of the normalised range.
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
    // The width interval is 1, so 37.6 snaps to 38.
    EXPECT_EQ (rawParam (p, Params::width), 38.0f);
    EXPECT_EQ (p.apvts.getParameter (Params::width)->getCurrentValueAsText(), "38%");

    // Worked: 20 + (500 - 20) × 0.5^(1/0.4) = 20 + 480 × 0.1768 ≈ 104.85, which the interval of 1
    // snaps to 105.
    EXPECT_EQ (p.apvts.getParameter (Params::monoBelow)->convertFrom0to1 (0.5f), 105.0f);

    setParam (p, Params::width, 500.0f);
    // 500 is past the range end, so it clamps to 200.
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

    // These cases show the truncation. 37.9 shows as "37%". 21 still shows as Off, while 21.5
    // shows as "21 Hz". Balance values of ±0.005 show as "C", but ±0.007 truncate to "L 0" or "R
    // 0".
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

// What a user types, in the editor or in the host's value field: every value text the plug-in
// shows, and plain numbers. Text that names no value leaves the parameter where it was.
TEST (Params, TypedTextBecomesTheValueItNamesAndReadsBackAsTheSameText)
{
    struct Case
    {
        const char* id;
        const char* typed;
        float plain;        // what the parameter takes; NaN: it keeps its value
        const char* shown;  // its value text afterwards
    };

    // NaN marks the cases where the text must be rejected.
    const auto unchanged = std::numeric_limits<float>::quiet_NaN();
    // Width accepts a value with or without "%" and with spaces, rounds 37.6 to 38 and clamps 900
    // to 200, but rejects trailing junk. Mono-below ignores letter case. Balance accepts its shown
    // texts and plain numbers from -1 to 1, but rejects "L -20". Bypass also accepts "true".
    const Case cases[] {
        { Params::width, "37%", 37.0f, "37%" },
        { Params::width, "37", 37.0f, "37%" },
        { Params::width, " 150 % ", 150.0f, "150%" },
        { Params::width, "37.6", 38.0f, "38%" },
        { Params::width, "900%", 200.0f, "200%" },
        { Params::width, "abc", unchanged, "" },
        { Params::width, "", unchanged, "" },
        { Params::width, "12abc", unchanged, "" },
        { Params::monoBelow, "Off", 20.0f, "Off" },
        { Params::monoBelow, "off", 20.0f, "Off" },
        { Params::monoBelow, "120 Hz", 120.0f, "120 Hz" },
        { Params::monoBelow, "120hz", 120.0f, "120 Hz" },
        { Params::monoBelow, "120", 120.0f, "120 Hz" },
        { Params::monoBelow, "Hz", unchanged, "" },
        { Params::balance, "L 50", -0.5f, "L 50" },
        { Params::balance, "l50", -0.5f, "L 50" },
        { Params::balance, "C", 0.0f, "C" },
        { Params::balance, "R 25", 0.25f, "R 25" },
        { Params::balance, "R 100", 1.0f, "R 100" },
        { Params::balance, "-0.5", -0.5f, "L 50" },
        { Params::balance, "0.25", 0.25f, "R 25" },
        { Params::balance, "L -20", unchanged, "" },
        { Params::balance, "Left", unchanged, "" },
        { Params::balance, "abc", unchanged, "" },
        { Params::bypass, "On", 1.0f, "On" },
        { Params::bypass, "Off", 0.0f, "Off" },
        { Params::bypass, "true", 1.0f, "On" },
        { Params::bypass, "abc", unchanged, "" },
    };

    for (const auto& c : cases)
    {
        DodizuProcessor p;
        auto* parameter = p.apvts.getParameter (c.id);
        // Somewhere other than the default, so that "unchanged" cannot pass for a reset.
        parameter->setValueNotifyingHost (parameter->isBoolean() ? 1.0f : parameter->getValue() < 0.5f ? 0.8f : 0.2f);
        const auto before = parameter->getValue();

        // A rejected text must give back the current normalised value, which is checked below.
        const auto normalised = parameter->getValueForText (c.typed);

        if (std::isnan (c.plain))
        {
            EXPECT_EQ (normalised, before) << c.id << " \"" << c.typed << "\"";
            continue;
        }

        EXPECT_EQ (parameter->convertFrom0to1 (normalised), c.plain) << c.id << " \"" << c.typed << "\"";
        EXPECT_EQ (parameter->getText (normalised, 100), c.shown) << c.id << " \"" << c.typed << "\"";
    }
}

// Every text the parameters can show names the value that showed it.
TEST (Params, EveryValueTextReadsBackAsItsValue)
{
    DodizuProcessor p;

    for (const auto* id : { Params::width, Params::monoBelow, Params::balance, Params::bypass })
    {
        auto* parameter = p.apvts.getParameter (id);
        const auto& range = parameter->getNormalisableRange();
        // Worked: width has (200 - 0) / 1 + 1 = 201 steps, mono-below has 481 and balance has 2 /
        // 0.01 + 1 = 201. lround absorbs the float error in 2 / 0.01.
        const auto steps = parameter->isBoolean() ? 2 : (int) std::lround ((range.end - range.start) / range.interval) + 1;

        for (int i = 0; i < steps; ++i)
        {
            // For the boolean, the normalised values 0 and 1 are its only steps.
            const auto value = parameter->isBoolean() ? (float) i : parameter->convertTo0to1 (range.start + (float) i * range.interval);
            const auto text = parameter->getText (value, 100);
            const auto again = parameter->getValueForText (text);
            // Parsing a text and showing it again must give the same text.
            ASSERT_EQ (parameter->getText (again, 100), text) << id;

            // Whole percent and hertz come back exactly; the mono-maker's "Off" stands for all of 20-21 Hz.
            if (text != "Off" && id != Params::bypass)
            {
                // The tolerance is 1e-4 in plain units, well under one balance step of 0.01.
                ASSERT_NEAR (parameter->convertFrom0to1 (again), parameter->convertFrom0to1 (value), 1.0e-4f) << id << " " << text;
            }
        }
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
        // For example, percent 60 sets 0.6f, which is stored as 0.59999990, and must still show "R
        // 60".
        setParam (p, Params::balance, (float) percent / 100.0f);
        const auto expected = percent < 0 ? "L " + juce::String (-percent)
                            : percent > 0 ? "R " + juce::String (percent)
                                          : juce::String ("C");
        EXPECT_EQ (balance->getCurrentValueAsText(), expected) << percent;
    }
}
