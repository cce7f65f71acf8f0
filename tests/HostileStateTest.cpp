#include "ResidentMemory.h"
#include "SanitizerAllowance.h"
#include "TestHelpers.h"
#include "ValueTreeBytes.h"

#include "plugin/Params.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <pthread.h>
#include <random>

using namespace testing_helpers;

// Bytes a damaged or crafted project may hand the plug-in. None may crash it, stall it, make it
// allocate far beyond its size, or put a bad value into a parameter.
namespace
{
using namespace value_tree_bytes;

juce::MemoryBlock save (DodizuProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

std::string hex (const juce::MemoryBlock& block)
{
    return juce::String::toHexString (block.getData(), (int) block.getSize()).toStdString();
}

void expectSaneParameters (DodizuProcessor& p, const std::string& what)
{
    for (auto* parameter : p.getParameters())
    {
        const auto v = parameter->getValue();
        EXPECT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << what << ": " << parameter->getName (20) << " = " << v;
    }
}

// Runs f on a thread with a small stack, as hosts often load state on such threads.
void onSmallStack (const std::function<void()>& f, size_t stackBytes = 256 * 1024 * sanitizer_allowance::stackFactor)
{
    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    pthread_attr_setstacksize (&attributes, stackBytes);
    pthread_t thread;
    auto call = [] (void* arg) -> void* { (*static_cast<const std::function<void()>*> (arg))(); return nullptr; };
    ASSERT_EQ (pthread_create (&thread, &attributes, call, const_cast<std::function<void()>*> (&f)), 0);
    pthread_join (thread, nullptr);
    pthread_attr_destroy (&attributes);
}
}

// Each blob is loaded in a forked child, so that a crash fails this test instead of the run. The
// child's exit code says what went wrong: 1 too slow, 2 too much memory, 3 the state changed,
// 4 a parameter out of range.
TEST (HostileState, DamagedBlobsNeitherCrashStallNorBalloonAndLeaveTheStateAsItWas)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    for (const auto& c : hostileParameterBlobs())
    {
        EXPECT_EXIT (
            {
                DodizuProcessor p;
                setParam (p, Params::width, 42.0f);
                const auto before = save (p);
                const auto baseline = peakResidentKiB();
                const auto start = std::chrono::steady_clock::now();

                onSmallStack ([&] { p.setStateInformation (c.bytes.data(), (int) c.bytes.size()); });

                const auto elapsed = std::chrono::steady_clock::now() - start;
                const auto grownKiB = peakResidentKiB() - baseline;
                const auto blobKiB = (long) c.bytes.size() / 1024;

                auto saneParameters = true;
                for (auto* parameter : p.getParameters())
                {
                    const auto v = parameter->getValue();
                    saneParameters = saneParameters && std::isfinite (v) && v >= 0.0f && v <= 1.0f;
                }

                // Generous bounds against faults measured at 78 s and gigabytes.
                const auto timeLimit = std::chrono::milliseconds (100 * sanitizer_allowance::timeFactor);
                const int code = elapsed >= timeLimit                        ? 1
                               : grownKiB >= 8 * blobKiB + 16 * 1024         ? 2
                               : ! (save (p) == before)                      ? 3
                               : ! saneParameters                            ? 4
                                                                             : 0;
                // _Exit: no static destructors in the forked child, whose other threads are gone.
                std::_Exit (code);
            },
            ::testing::ExitedWithCode (0), "")
            << c.name;
    }
}

// Reading a property's second value compares it with the first. The sanitized build stops on any
// undefined behaviour there; a host's release build has no such guard.
TEST (HostileState, APropertyHeldTwiceLoadsWithoutHarm)
{
    const struct
    {
        const char* name;
        Bytes bytes;
    } cases[] = {
        // Two empty blocks, whose data pointers are null: memcmp must not be given a null
        // pointer, not even for no bytes.
        { "both times an empty binary value", propertyTwice (emptyBinaryValue(), emptyBinaryValue()) },
        // Text beside a NaN turns the NaN into text, which converted the NaN to an int on the way.
        { "an array of text, then an array of NaN",
          propertyTwice (arrayValue ({ textValue ("a") }), arrayValue ({ doubleValue (std::nan ("")) })) },
        // A switch beside text reads the text as a switch, trimming it first. A lone lead byte
        // that reads as a tab was stepped past the text's end, and the trim read beyond it.
        { "an array of a lone lead byte as text, then an array of a switch",
          propertyTwice (arrayValue ({ textValue ("\xc9", false) }), arrayValue ({ boolValue (true) })) },
    };

    for (const auto& c : cases)
    {
        DodizuProcessor p;
        setParam (p, Params::width, 42.0f);

        p.setStateInformation (c.bytes.data(), (int) c.bytes.size());

        EXPECT_EQ (rawParam (p, Params::width), 42.0f) << c.name;
        EXPECT_EQ (rawParam (p, Params::monoBelow), 20.0f) << c.name;
    }

    juce::MemoryBlock none, alsoNone;
    EXPECT_TRUE (none == alsoNone);
    EXPECT_TRUE (none.matches (nullptr, 0));
    EXPECT_FALSE (none.matches ("x", 1));
    EXPECT_EQ (juce::var (std::nan ("")).toString(), "nan");

    // A lead byte is stepped over with its continuation bytes, never past the terminator.
    const char leadByteAtTheEnd[] = "\xc9\0x";
    auto end = juce::CharPointer_UTF8 (leadByteAtTheEnd);
    ++end;
    EXPECT_EQ (end.getAddress(), leadByteAtTheEnd + 1);
    EXPECT_EQ (juce::String::fromUTF8 ("\xc9").trim(), juce::String());
}

TEST (HostileState, ReadablePartsOfADamagedBlobAreStillRestored)
{
    DodizuProcessor source;
    setParam (source, Params::width, 150.0f);
    setParam (source, Params::monoBelow, 300.0f);
    const auto good = save (source);

    // The same state with junk after it: the leading tree is all there is to read.
    juce::MemoryBlock withJunk (good);
    withJunk.append ("\x04\xff\xff\xff\x7f junk", 10);

    DodizuProcessor p;
    p.setStateInformation (withJunk.getData(), (int) withJunk.getSize());
    EXPECT_EQ (rawParam (p, Params::width), 150.0f);
    EXPECT_EQ (rawParam (p, Params::monoBelow), 300.0f);
}

TEST (HostileState, RandomDamageToARealStateNeverYieldsABadParameter)
{
    DodizuProcessor source;
    setParam (source, Params::width, 130.0f);
    const auto good = save (source);
    std::mt19937 rng (99);

    for (int round = 0; round < 3000; ++round)
    {
        juce::MemoryBlock damaged (good);
        auto* bytes = static_cast<unsigned char*> (damaged.getData());
        for (int flips = 1 + (int) (rng() % 4); --flips >= 0;)
            bytes[rng() % damaged.getSize()] = (unsigned char) rng();
        const auto cut = round % 3 == 0 ? rng() % damaged.getSize() : damaged.getSize();

        DodizuProcessor p;
        p.setStateInformation (damaged.getData(), (int) cut);
        expectSaneParameters (p, "round " + std::to_string (round));
        juce::MemoryBlock again;
        p.getStateInformation (again);
        ASSERT_GT (again.getSize(), 0u) << round;

        // Whatever was made of the damage is saved in a form that reads back as itself.
        DodizuProcessor reopened;
        reopened.setStateInformation (again.getData(), (int) again.getSize());
        ASSERT_EQ (hex (save (reopened)), hex (again)) << round;
    }
}

// Names whose bytes are not the plain UTF-8 form of their characters. The framework writes a
// name back with a length counted from its decoded characters: such a name would come out of the
// next save cut short and without its terminator, and everything after it would be lost.
TEST (HostileState, MisencodedNamesAreDroppedSoThatTheSaveReadsBackWhole)
{
    const char* names[] = {
        ("\xc0" "AR"),          // a lead byte before plain text: decodes to a terminator
        "\xc0\x80",             // the overlong form of zero
        "\xc1\xbf",             // an overlong form of a one-byte character
        "\xf8\x88\x80\x80\x80", // a five-byte form
    };

    enum class Place { rootProperty, childType, parameterProperty };
    const char* placeNames[] = { "as a property of the root", "as the type of a child", "as a property of a parameter" };

    for (const auto* name : names)
    {
        for (const auto place : { Place::rootProperty, Place::childType, Place::parameterProperty })
        {
            Bytes b;
            appendText (b, "PARAMETERS");
            if (place == Place::rootProperty)
            {
                b.insert (b.end(), { 1, 1 });
                appendStringProperty (b, name, "x");
            }
            else
            {
                b.push_back (0);
            }

            b.insert (b.end(), { 1, (char) (place == Place::childType ? 3 : 2) });
            if (place == Place::childType)
            {
                appendText (b, name);
                b.insert (b.end(), { 0, 0 });
            }

            appendText (b, "PARAM");
            b.insert (b.end(), { 1, (char) (place == Place::parameterProperty ? 3 : 2) });
            appendStringProperty (b, "id", Params::width);
            if (place == Place::parameterProperty)
                appendStringProperty (b, name, "x");
            appendDoubleProperty (b, "value", 150.0);
            b.push_back (0);

            appendText (b, "PARAM");
            b.insert (b.end(), { 1, 2 });
            appendStringProperty (b, "id", Params::monoBelow);
            appendDoubleProperty (b, "value", 300.0);
            b.push_back (0);

            const auto what = juce::String::toHexString (name, (int) std::strlen (name)) + " " + placeNames[(int) place];

            DodizuProcessor loaded;
            loaded.setStateInformation (b.data(), (int) b.size());
            ASSERT_EQ (rawParam (loaded, Params::width), 150.0f) << what;
            const auto saved = save (loaded);

            DodizuProcessor reopened;
            reopened.setStateInformation (saved.getData(), (int) saved.getSize());
            EXPECT_EQ (rawParam (reopened, Params::width), 150.0f) << what;
            EXPECT_EQ (rawParam (reopened, Params::monoBelow), 300.0f) << what;
            EXPECT_EQ (hex (save (reopened)), hex (saved)) << what;
        }
    }
}

// A parameter's value held as text is read as the number its text starts with. Text that is not
// plain UTF-8 is written back changed ("\xb8" as "8"), and would be read as another number next
// time, so the value is kept as the number it was read as: every save then reads back as itself.
// Two nodes naming one parameter, as a damaged project may hold, are kept as they are.
TEST (HostileState, AValueHeldAsTextIsKeptAsTheNumberItWasReadAs)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> bypassValues;     // one node per value, all naming bypass
        float bypass;                               // what the parameter reads
    };

    const Case cases[] = {
        { "misencoded text that reads as 0, and as 8 once written back", { "\xb8\xfe\xf6\xfb\xff\xff\xff\xff" }, 0.0f },
        { "two nodes, the last one misencoded", { "N4juce20", "\xb8\xfe\xf6\xfb\xff\xff\xff\xff" }, 0.0f },
        { "a number as text", { "1" }, 1.0f },
        { "text that is no number", { "on" }, 0.0f },
        // An exponent beyond an int's range once wrapped round to 0: both read as 1, bypass on.
        { "a number too large for any float, 1e(2^32)", { "1e4294967296" }, 0.0f },
        { "a number too small for any float, 1e-(2^32)", { "1e-4294967296" }, 0.0f },
    };

    for (const auto& c : cases)
    {
        Bytes b;
        appendText (b, "PARAMETERS");
        b.insert (b.end(), { 0, 1, (char) c.bypassValues.size() });
        for (const auto& value : c.bypassValues)
        {
            appendText (b, "PARAM");
            b.insert (b.end(), { 1, 2 });
            appendStringProperty (b, "id", Params::bypass);
            appendStringProperty (b, "value", value);
            b.push_back (0);
        }

        DodizuProcessor loaded;
        loaded.setStateInformation (b.data(), (int) b.size());
        EXPECT_EQ (rawParam (loaded, Params::bypass), c.bypass) << c.name;
        const auto saved = save (loaded);

        DodizuProcessor reopened;
        reopened.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (rawParam (reopened, Params::bypass), c.bypass) << c.name;
        EXPECT_EQ (hex (save (reopened)), hex (saved)) << c.name;
    }
}
