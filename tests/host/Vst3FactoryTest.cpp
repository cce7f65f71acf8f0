/*
 * Checks what the module's factory reports. It covers the vendor information, the three classes in
 * their order with their categories and IDs, the controller class that the component names, and
 * the compatibility class's empty JSON. classID builds each expected 16-byte ID from a per-class
 * second word and shares the other twelve bytes. bytesOf turns the SDK's TUID into the same array
 * type, so IDs compare byte for byte.
 */
#include "Vst3Plugin.h"

#include "public.sdk/source/common/memorystream.h"
#include "pluginterfaces/base/iplugincompatibility.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/vsttypes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace Steinberg;

namespace
{
using ClassID = std::array<unsigned char, 16>;

// Words 1 and 2 as given, then the manufacturer and plug-in codes in their written order.
ClassID classID (uint32 word2)
{
    // word2 goes in most significant byte first: 0x1234ABCD gives bytes 4 to 7 of 0x12, 0x34,
    // 0xAB, 0xCD.
    return { 0xAB, 0xCD, 0xEF, 0x01,
             (unsigned char) (word2 >> 24), (unsigned char) (word2 >> 16), (unsigned char) (word2 >> 8), (unsigned char) word2,
             'V', 'l', 'k', 'x', 'V', 'k', 'm', '1' };
}

// Copies the 16 raw bytes so gtest can compare and print them as an array.
ClassID bytesOf (const TUID id)
{
    ClassID bytes {};
    std::memcpy (bytes.data(), id, 16);
    return bytes;
}
}

TEST (Vst3Factory, ReportsTheVendorWithUnicodeClassInformation)
{
    const auto info = Vst3Plugin::module().getFactory().info();
    EXPECT_EQ (info.vendor(), "VELK Audio");
    EXPECT_EQ (info.url(), "");
    EXPECT_EQ (info.email(), "");
    // The Unicode flag must be the only flag set.
    EXPECT_EQ (info.flags(), PFactoryInfo::kUnicode);
}

TEST (Vst3Factory, ListsExactlyTheThreeClassesInOrder)
{
    struct Case
    {
        const char* category;
        std::vector<std::string> subCategories;
        uint32 word2;
    };

    // Order matters: infos[i] is checked against cases[i].
    const Case cases[] = {
        { "Audio Module Class", { "Fx" }, 0x9182FAEB },
        { "Component Controller Class", { "Fx" }, 0x1234ABCD },
        { "Plugin Compatibility Class", {}, 0xC0DEF00D },
    };

    // classInfos() asks the factory for the UTF-16 form where it offers one, as hosts do.
    const auto infos = Vst3Plugin::module().getFactory().classInfos();
    // Exactly three classes, so an extra or missing class fails before the loop indexes cases.
    ASSERT_EQ (infos.size(), std::size (cases));

    for (size_t i = 0; i < infos.size(); ++i)
    {
        const auto& info = infos[i];
        const auto& c = cases[i];
        EXPECT_EQ (info.category(), c.category) << i;
        EXPECT_EQ (info.subCategories(), c.subCategories) << i;
        EXPECT_EQ (info.name(), "VELK DODIZU") << i;
        EXPECT_EQ (info.cardinality(), 0x7FFFFFFF) << i;
        EXPECT_EQ (info.classFlags(), 0u) << i;
        EXPECT_EQ (info.vendor(), "VELK Audio") << i;
        EXPECT_EQ (info.version(), "0.1.0") << i;
        EXPECT_EQ (info.sdkVersion(), kVstVersionString) << i;
        // Checking the literal as well as the SDK constant pins the build to that SDK string.
        EXPECT_EQ (info.sdkVersion(), "VST 3.7.12") << i;
        EXPECT_EQ (bytesOf (info.ID().data()), classID (c.word2)) << i;
    }
}

TEST (Vst3Factory, TheComponentNamesTheControllerClass)
{
    Vst3Plugin plugin;
    TUID controller;
    ASSERT_EQ (plugin.component->getControllerClassId (controller), kResultTrue);
    // Must equal the second listed class, the controller.
    EXPECT_EQ (bytesOf (controller), classID (0x1234ABCD));
}

TEST (Vst3Factory, TheCompatibilityClassDeclaresNoOlderClasses)
{
    const auto& factory = Vst3Plugin::module().getFactory();
    IPtr<IPluginCompatibility> compatibility;
    // If no class matches, the pointer stays null and the assertion below stops the test; if
    // several match, the last one is kept.
    for (const auto& info : factory.classInfos())
        if (info.category() == kPluginCompatibilityClass)
            compatibility = factory.createInstance<IPluginCompatibility> (info.ID());
    ASSERT_NE (compatibility, nullptr);

    MemoryStream json;
    ASSERT_EQ (compatibility->getCompatibilityJSON (&json), kResultOk);
    // The stream's bytes, read as a string, must be exactly an empty JSON array.
    EXPECT_EQ (std::string (json.getData(), (size_t) json.getSize()), "[]");
}
