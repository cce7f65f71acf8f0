/*
 * Exercises saving and restoring a DodizuProcessor's state. A fresh save must match a hand-written
 * value-tree blob byte for byte. The other tests save, edit the saved tree, feed it back and then
 * check the parameters and the next save: a missing child, a child without a value, an unknown
 * child, a foreign root, unreadable input, non-finite values and a non-finite id. The helpers in
 * the anonymous namespace wrap the save/restore calls and turn ValueTrees into blobs and back, so
 * each test can edit a saved tree directly.
 */
#include "TestHelpers.h"

#include "plugin/Params.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testing_helpers;

namespace
{
// The state of a fresh instance, written by hand from the value-tree stream format.
const unsigned char defaultStateBlob[] = {
    'P', 'A', 'R', 'A', 'M', 'E', 'T', 'E', 'R', 'S', 0, // root type
    0x00,                                                 // no properties
    0x01, 0x04,                                           // four children

    'P', 'A', 'R', 'A', 'M', 0,                           // child type
    0x01, 0x02,                                           // two properties
    'i', 'd', 0,                                          // name "id"
    0x01, 9, 5, 'b', 'a', 'l', 'a', 'n', 'c', 'e', 0,     // string value: length 7 + 2, marker 5
    'v', 'a', 'l', 'u', 'e', 0,                           // name "value"
    0x01, 9, 4, 0, 0, 0, 0, 0, 0, 0, 0,                   // double 0.0
    0x00,                                                 // no children

    'P', 'A', 'R', 'A', 'M', 0,
    0x01, 0x02,
    'i', 'd', 0,
    0x01, 8, 5, 'b', 'y', 'p', 'a', 's', 's', 0,          // "bypass"
    'v', 'a', 'l', 'u', 'e', 0,
    0x01, 9, 4, 0, 0, 0, 0, 0, 0, 0, 0,                   // double 0.0
    0x00,

    'P', 'A', 'R', 'A', 'M', 0,
    0x01, 0x02,
    'i', 'd', 0,
    0x01, 11, 5, 'm', 'o', 'n', 'o', 'B', 'e', 'l', 'o', 'w', 0, // "monoBelow"
    'v', 'a', 'l', 'u', 'e', 0,
    0x01, 9, 4, 0, 0, 0, 0, 0, 0, 0x34, 0x40,             // double 20.0, little-endian
    0x00,

    'P', 'A', 'R', 'A', 'M', 0,
    0x01, 0x02,
    'i', 'd', 0,
    0x01, 7, 5, 'w', 'i', 'd', 't', 'h', 0,               // "width"
    'v', 'a', 'l', 'u', 'e', 0,
    0x01, 9, 4, 0, 0, 0, 0, 0, 0, 0x59, 0x40,             // double 100.0
    0x00,
};

juce::MemoryBlock save (DodizuProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (DodizuProcessor& p, const juce::MemoryBlock& block)
{
    // The processor's restore entry point takes the size as an int.
    p.setStateInformation (block.getData(), (int) block.getSize());
}

juce::MemoryBlock blobOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream stream (block, false);
    tree.writeToStream (stream);
    return block;
}

juce::ValueTree savedTree (DodizuProcessor& p)
{
    const auto block = save (p);
    // JUCE returns an invalid tree if the bytes cannot be read, so a broken save shows up as a
    // failed lookup rather than a crash.
    return juce::ValueTree::readFromData (block.getData(), block.getSize());
}

// Plain values of the four parameters, in the same order that valuesOf and setAll use.
struct Values
{
    float width, monoBelow, balance, bypass;
};

Values valuesOf (DodizuProcessor& p)
{
    return { rawParam (p, Params::width), rawParam (p, Params::monoBelow), rawParam (p, Params::balance), rawParam (p, Params::bypass) };
}

void setAll (DodizuProcessor& p, Values v)
{
    setParam (p, Params::width, v.width);
    setParam (p, Params::monoBelow, v.monoBelow);
    setParam (p, Params::balance, v.balance);
    setParam (p, Params::bypass, v.bypass);
}

void expectValues (DodizuProcessor& p, Values v)
{
    EXPECT_EQ (rawParam (p, Params::width), v.width);
    EXPECT_EQ (rawParam (p, Params::monoBelow), v.monoBelow);
    EXPECT_EQ (rawParam (p, Params::balance), v.balance);
    EXPECT_EQ (rawParam (p, Params::bypass), v.bypass);
}
}

TEST (State, AFreshInstanceSavesTheDefaultBlob)
{
    // Ties the table's length to the size checks below at compile time, so an edit that adds or
    // drops bytes is caught before any test runs.
    static_assert (sizeof (defaultStateBlob) == 173);
    DodizuProcessor p;
    const auto block = save (p);
    ASSERT_EQ (block.getSize(), sizeof (defaultStateBlob));
    // The table's children run balance, bypass, monoBelow, width, so the save must write them in
    // that order, with doubles as values.
    EXPECT_EQ (std::memcmp (block.getData(), defaultStateBlob, sizeof (defaultStateBlob)), 0);
}

TEST (State, SaveOverwritesWhateverTheHostsBlockHeld)
{
    DodizuProcessor p;
    // A 4000-byte zeroed block: the save must replace its contents, not append, so its size ends
    // up equal to the default blob's.
    juce::MemoryBlock block (4000, true);
    p.getStateInformation (block);
    EXPECT_EQ (block.getSize(), sizeof (defaultStateBlob));
}

TEST (State, RestoringASavedBlobBringsEveryParameterBack)
{
    DodizuProcessor p;
    setAll (p, { 130.0f, 120.0f, -0.4f, 1.0f });
    // Expected values are read back from the parameters rather than taken from the literals, so
    // the check still holds if a parameter rounds what it is given.
    const auto expected = valuesOf (p);
    const auto block = save (p);

    // Different values first, so the restore must actually overwrite each one.
    setAll (p, { 10.0f, 400.0f, 0.9f, 0.0f });
    restore (p, block);
    expectValues (p, expected);

    // A fresh instance shows that restoring depends only on the blob, not on the instance that
    // saved it.
    DodizuProcessor fresh;
    restore (fresh, block);
    expectValues (fresh, expected);
}

TEST (State, TwoSavesWithoutAChangeAreIdentical)
{
    DodizuProcessor p;
    setAll (p, { 70.0f, 150.0f, 0.3f, 0.0f });
    EXPECT_EQ (save (p), save (p));
}

TEST (State, AMissingChildLeavesItsParameterAsItWasAndIsAddedBack)
{
    DodizuProcessor p;
    auto tree = savedTree (p);
    // Width's child is removed and balance changed, to show that the rest of the tree still
    // applies when one child is gone.
    tree.removeChild (tree.getChildWithProperty ("id", "width"), nullptr);
    tree.getChildWithProperty ("id", "balance").setProperty ("value", 0.5, nullptr);

    setParam (p, Params::width, 42.0f);
    restore (p, blobOf (tree));

    // The missing child leaves width at its current 42; it does not fall back to the default.
    EXPECT_EQ (rawParam (p, Params::width), 42.0f);
    EXPECT_EQ (rawParam (p, Params::balance), 0.5f);
    // The next save writes a width child again, so the state is complete once more.
    EXPECT_TRUE (savedTree (p).getChildWithProperty ("id", "width").isValid());
}

TEST (State, AChildWithoutAValueResetsItsParameterToTheDefault)
{
    DodizuProcessor p;
    auto tree = savedTree (p);
    // Unlike a missing child, a child that is present but has no "value" resets its parameter to
    // the default, 20.
    tree.getChildWithProperty ("id", "monoBelow").removeProperty ("value", nullptr);

    setParam (p, Params::monoBelow, 300.0f);
    restore (p, blobOf (tree));
    EXPECT_EQ (rawParam (p, Params::monoBelow), 20.0f);
}

TEST (State, AnUnknownChildIsKeptAndSavedAgain)
{
    DodizuProcessor p;
    auto tree = savedTree (p);
    // An id that names no parameter; it must survive the restore and be saved again with its
    // value, while known children still apply.
    juce::ValueTree extra ("PARAM");
    extra.setProperty ("id", "futureKnob", nullptr).setProperty ("value", 3.0, nullptr);
    tree.appendChild (extra, nullptr);
    tree.getChildWithProperty ("id", "width").setProperty ("value", 180.0, nullptr);

    restore (p, blobOf (tree));
    EXPECT_EQ (rawParam (p, Params::width), 180.0f);

    const auto again = savedTree (p).getChildWithProperty ("id", "futureKnob");
    ASSERT_TRUE (again.isValid());
    EXPECT_EQ ((double) again.getProperty ("value"), 3.0);
}

TEST (State, UnreadableOrForeignBlobsChangeNothing)
{
    // A well-formed tree with the wrong root type, holding a valid-looking width child of 5 that
    // must not be applied.
    juce::ValueTree foreign ("SOMETHING_ELSE");
    foreign.appendChild (juce::ValueTree ("PARAM").setProperty ("id", "width", nullptr).setProperty ("value", 5.0, nullptr), nullptr);
    const auto foreignBlob = blobOf (foreign);

    const unsigned char zeroFirst[] = { 0, 'P', 'A', 'R' };

    struct Case
    {
        const char* name;
        const void* data;
        int size;
    };

    // Cases cover an empty blob, one with a zero first byte, a negative size, null data with a
    // nonzero size, and a readable tree of the wrong type.
    const Case cases[] = {
        { "empty", "", 0 },
        { "first byte zero", zeroFirst, (int) sizeof (zeroFirst) },
        { "negative size", defaultStateBlob, -5 },
        { "null data", nullptr, 173 },
        { "foreign tree type", foreignBlob.getData(), (int) foreignBlob.getSize() },
    };

    for (const auto& c : cases)
    {
        // A fresh instance per case, so one case's effects cannot hide another's.
        DodizuProcessor p;
        setAll (p, { 55.0f, 66.0f, -0.2f, 1.0f });
        const auto before = save (p);
        const auto values = valuesOf (p);

        p.setStateInformation (c.data, c.size);

        expectValues (p, values);
        // Bytes are compared as well as values, so a hidden change to the tree, such as an added
        // child, would also fail.
        EXPECT_EQ (save (p), before) << c.name;
        EXPECT_TRUE (savedTree (p).hasType ("PARAMETERS")) << c.name;
    }
}

TEST (State, NonFiniteStoredValuesFallBackToTheDefault)
{
    // NaN, positive infinity and negative infinity each take the same path.
    for (const double bad : { std::nan (""), HUGE_VAL, -HUGE_VAL })
    {
        DodizuProcessor p;
        auto tree = savedTree (p);
        tree.getChildWithProperty ("id", "width").setProperty ("value", bad, nullptr);
        tree.getChildWithProperty ("id", "balance").setProperty ("value", bad, nullptr);
        // A finite 250 in the same tree shows that valid values still apply next to the bad ones.
        tree.getChildWithProperty ("id", "monoBelow").setProperty ("value", 250.0, nullptr);

        // Values away from the defaults, so the fallback to 100 and 0 is visible.
        setAll (p, { 150.0f, 300.0f, 0.5f, 0.0f });
        restore (p, blobOf (tree));

        EXPECT_EQ (rawParam (p, Params::width), 100.0f) << bad;
        EXPECT_EQ (rawParam (p, Params::balance), 0.0f) << bad;
        EXPECT_EQ (rawParam (p, Params::monoBelow), 250.0f) << bad;

        // No non-finite value may stay in the tree to be saved again; children without a value are
        // skipped.
        for (const auto& child : savedTree (p))
            if (child.hasProperty ("value"))
            {
                EXPECT_TRUE (std::isfinite ((double) child.getProperty ("value"))) << bad;
            }
    }
}

TEST (State, RestoreDoesNotChangeTheCurrentProgram)
{
    DodizuProcessor p;
    const auto block = save (p);
    // The program changes after the save, and the restore leaves it at 3: the program index is not
    // part of the saved state.
    p.setCurrentProgram (3);
    restore (p, block);
    EXPECT_EQ (p.getCurrentProgram(), 3);
}

// Found by fuzzing: a child whose "id" is a NaN number. It names no parameter; the other
// children still restore.
TEST (State, AChildWithANonFiniteIdNamesNoParameter)
{
    DodizuProcessor p;
    auto tree = savedTree (p);
    // The balance child's id becomes a NaN number, so that child no longer matches any parameter's
    // string id.
    tree.getChildWithProperty ("id", "balance").setProperty ("id", std::nan (""), nullptr);
    tree.getChildWithProperty ("id", "width").setProperty ("value", 160.0, nullptr);

    setParam (p, Params::balance, 0.4f);
    restore (p, blobOf (tree));

    EXPECT_EQ (rawParam (p, Params::width), 160.0f);
    // Balance keeps its 0.4 within 1e-6, because no child now names it.
    EXPECT_NEAR (rawParam (p, Params::balance), 0.4f, 1e-6f);
    // After the save, every id is a string or absent; the numeric NaN id is not written back as a
    // number.
    for (const auto& child : savedTree (p))
        EXPECT_TRUE (child.getProperty ("id").isString() || child.getProperty ("id").isVoid());
}
