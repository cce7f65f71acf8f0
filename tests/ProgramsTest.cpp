/*
 * Checks the five factory programs against Presets::getFactoryPresets(): their names, the width,
 * monoBelow and balance values a selection writes, and what selection leaves alone. Out-of-range
 * indices, renaming and reselection are each covered, and a fresh instance must start on program 0
 * with that preset's values and bypass off.
 */
#include "TestHelpers.h"

#include "plugin/Params.h"
#include "plugin/Presets.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

TEST (Programs, FiveFactoryProgramsWithTheirNamesAndValues)
{
    struct Case
    {
        const char* name;
        float width, monoBelow;
    };

    // Expected values are in the parameters' own units; every program sets balance to 0, so it is
    // not in the table.
    const Case cases[] = {
        { "Natural", 100, 20 },
        { "Wide Master", 130, 120 },
        { "Mono Bass", 110, 200 },
        { "Focus Center", 70, 20 },
        { "Super Wide", 180, 150 },
    };

    DodizuProcessor p;
    ASSERT_EQ (p.getNumPrograms(), 5);

    for (int i = 0; i < 5; ++i)
    {
        const auto& c = cases[i];
        EXPECT_EQ (p.getProgramName (i), c.name);

        // Balance is moved off zero before each selection, so reading 0 afterwards shows that the
        // program wrote it.
        setParam (p, Params::balance, 0.7f);
        p.setCurrentProgram (i);
        EXPECT_EQ (p.getCurrentProgram(), i);
        EXPECT_EQ (rawParam (p, Params::width), c.width) << c.name;
        EXPECT_EQ (rawParam (p, Params::monoBelow), c.monoBelow) << c.name;
        EXPECT_EQ (rawParam (p, Params::balance), 0.0f) << c.name;

        const auto& preset = Presets::getFactoryPresets()[(size_t) i];
        // Each preset stores exactly these three values in this order; bypass is not among them.
        ASSERT_EQ (preset.values.size(), 3u);
        EXPECT_EQ (preset.values[0].first, "width");
        EXPECT_EQ (preset.values[1].first, "monoBelow");
        EXPECT_EQ (preset.values[2].first, "balance");
    }
}

TEST (Programs, OutOfRangeIndicesChangeNothing)
{
    DodizuProcessor p;
    p.setCurrentProgram (1);
    setParam (p, Params::width, 33.0f);

    // One past the end, -1, far past the end and INT_MIN each leave program 1 and the edited width
    // of 33 in place, and each gives an empty name.
    for (const int index : { 5, -1, 100, std::numeric_limits<int>::min() })
    {
        p.setCurrentProgram (index);
        EXPECT_EQ (p.getCurrentProgram(), 1) << index;
        EXPECT_EQ (rawParam (p, Params::width), 33.0f) << index;
        EXPECT_EQ (p.getProgramName (index), "") << index;
    }
}

TEST (Programs, SelectingAProgramNeverTouchesTheBypass)
{
    DodizuProcessor p;
    setParam (p, Params::bypass, 1.0f);
    for (int i = 0; i < 5; ++i)
    {
        p.setCurrentProgram (i);
        EXPECT_EQ (rawParam (p, Params::bypass), 1.0f) << i;
    }
}

// Reselecting the current program is not skipped: it writes the stored width of 130 over the edit
// of 60.
TEST (Programs, SelectingTheSameProgramAgainUndoesEdits)
{
    DodizuProcessor p;
    p.setCurrentProgram (1);
    setParam (p, Params::width, 60.0f);
    EXPECT_EQ (p.getCurrentProgram(), 1);

    p.setCurrentProgram (1);
    EXPECT_EQ (rawParam (p, Params::width), 130.0f);
}

TEST (Programs, NamesCannotBeChanged)
{
    DodizuProcessor p;
    // The rename is ignored, so factory names stay fixed.
    p.changeProgramName (0, "Mine");
    EXPECT_EQ (p.getProgramName (0), "Natural");
}

TEST (Programs, AFreshInstanceIsOnNaturalAtItsValues)
{
    DodizuProcessor p;
    EXPECT_EQ (p.getCurrentProgram(), 0);
    const auto& natural = Presets::getFactoryPresets().front();
    // The values come from the preset table itself, so this test follows the table if a preset
    // changes.
    for (const auto& [id, value] : natural.values)
        EXPECT_EQ (p.apvts.getRawParameterValue (id)->load(), value) << id;
    EXPECT_EQ (rawParam (p, Params::bypass), 0.0f);
}
