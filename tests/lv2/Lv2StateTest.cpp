#include "Lv2Plugin.h"
#include "StateText.h"
#include "Vst3Plugin.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/presets/presets.h>

// Parameters set the way LV2 hosts set them, and the state hosts save and restore through the
// plug-in's state interface: the same bytes as the VST3 component's, read back whole.
namespace
{
using Values = std::map<std::string, float>;

// What the plug-in reports of its parameters in the next block, by ID.
Values reportedValues (Lv2Plugin& plugin, std::vector<Lv2Plugin::Report>* reports = nullptr)
{
    std::vector<float> left (64, 0.0f), right (64, 0.0f);
    const auto sent = plugin.process (left, right);
    Values values;
    for (const auto& r : sent)
        values[r.parameterID] = r.value;
    if (reports != nullptr)
        *reports = sent;
    return values;
}

// Every value the plug-in holds, as a host asks for them with patch:Get.
Values currentValues (Lv2Plugin& plugin)
{
    reportedValues (plugin); // whatever was pending
    plugin.requestValues();
    return reportedValues (plugin);
}

// The parameters a fresh instance holds once restored from the state.
Values valuesAfterRestoring (const std::string& stateText)
{
    Lv2Plugin fresh;
    EXPECT_EQ (fresh.restoreStateString (stateText), LV2_STATE_SUCCESS);
    return currentValues (fresh);
}
}

TEST (Lv2State, APatchGetIsAnsweredWithEveryValueInItsDeclaredType)
{
    Lv2Plugin plugin;
    EXPECT_TRUE (reportedValues (plugin).empty()); // nothing changed, nothing said

    plugin.requestValues();
    std::vector<Lv2Plugin::Report> reports;
    EXPECT_EQ (reportedValues (plugin, &reports),
               (Values { { "width", 100.0f }, { "monoBelow", 20.0f }, { "balance", 0.0f }, { "bypass", 0.0f } }));

    auto& w = Lv2World::get();
    for (const auto& r : reports)
        EXPECT_STREQ (w.unmap (r.type), r.parameterID == "bypass" ? LV2_ATOM__Bool : LV2_ATOM__Float) << r.parameterID;

    // Answered once.
    EXPECT_TRUE (reportedValues (plugin).empty());
}

TEST (Lv2State, PatchSetValuesAreTakenAsTheParametersWouldTakeThem)
{
    struct Case
    {
        const char* name;
        std::function<void (Lv2Plugin&)> set;
        Values expected;
    };

    const Case cases[] {
        { "plain values", [] (Lv2Plugin& p) { p.setFloat ("width", 150.0f); p.setFloat ("monoBelow", 120.0f); p.setFloat ("balance", -0.5f); },
          { { "width", 150.0f }, { "monoBelow", 120.0f }, { "balance", -0.5f }, { "bypass", 0.0f } } },
        { "snapped to whole percent and hertz", [] (Lv2Plugin& p) { p.setFloat ("width", 37.6f); p.setFloat ("monoBelow", 199.4f); },
          { { "width", 38.0f }, { "monoBelow", 199.0f }, { "balance", 0.0f }, { "bypass", 0.0f } } },
        { "limited to the range", [] (Lv2Plugin& p) { p.setFloat ("width", 900.0f); p.setFloat ("monoBelow", 1.0f); p.setFloat ("balance", -7.0f); },
          { { "width", 200.0f }, { "monoBelow", 20.0f }, { "balance", -1.0f }, { "bypass", 0.0f } } },
        { "the bypass as a boolean", [] (Lv2Plugin& p) { p.setBool ("bypass", true); },
          { { "width", 100.0f }, { "monoBelow", 20.0f }, { "balance", 0.0f }, { "bypass", 1.0f } } },
        { "the bypass as a number, from older hosts", [] (Lv2Plugin& p) { p.setFloat ("bypass", 1.0f); },
          { { "width", 100.0f }, { "monoBelow", 20.0f }, { "balance", 0.0f }, { "bypass", 1.0f } } },
        { "an unknown property is ignored", [] (Lv2Plugin& p) { p.setFloat ("loudness", 3.0f); p.setFloat ("width", 50.0f); },
          { { "width", 50.0f }, { "monoBelow", 20.0f }, { "balance", 0.0f }, { "bypass", 0.0f } } },
    };

    for (const auto& c : cases)
    {
        Lv2Plugin plugin;
        c.set (plugin);
        // The host hears what the plug-in made of its values when it asks, and a project
        // saved now keeps the same.
        EXPECT_EQ (currentValues (plugin), c.expected) << c.name;
        EXPECT_EQ (valuesAfterRestoring (plugin.saveStateString()), c.expected) << c.name;
    }
}

TEST (Lv2State, ChangesTheHostDidNotMakeAreReportedWithTheTypesTheDescriptionDeclares)
{
    // A restored state changes all four parameters inside the plug-in; the host hears of each
    // (and of nothing that stayed as it was).
    Lv2Plugin source;
    source.setFloat ("width", 130.0f);
    source.setFloat ("monoBelow", 90.0f);
    source.setFloat ("balance", 0.5f);
    source.setBool ("bypass", true);
    reportedValues (source);

    Lv2Plugin plugin;
    ASSERT_EQ (plugin.restoreStateString (source.saveStateString()), LV2_STATE_SUCCESS);
    std::vector<Lv2Plugin::Report> reports;
    reportedValues (plugin, &reports);

    auto& w = Lv2World::get();
    std::map<std::string, std::string> types;
    for (const auto& r : reports)
        types[r.parameterID] = w.unmap (r.type);

    EXPECT_EQ (types, (std::map<std::string, std::string> { { "width", LV2_ATOM__Float }, { "monoBelow", LV2_ATOM__Float },
                                                            { "balance", LV2_ATOM__Float }, { "bypass", LV2_ATOM__Bool } }));

    // Reported once: the next block has nothing new to say.
    EXPECT_TRUE (reportedValues (plugin).empty());
}

TEST (Lv2State, TheSavedStateIsTheVst3ComponentsBlobAndReadsBackToTheSameBytes)
{
    // The same settings through each format's own host path.
    Lv2Plugin lv2;
    lv2.setFloat ("width", 150.0f);
    lv2.setFloat ("monoBelow", 105.0f); // the middle of its skewed range
    lv2.setFloat ("balance", -0.5f);
    lv2.setBool ("bypass", true);
    reportedValues (lv2);

    Vst3Plugin vst3;
    ASSERT_EQ (vst3.startProcessing (48000.0, 512), Steinberg::kResultOk);
    ParameterChanges changes;
    changes.add (vst3ParamID ("width"), 0.75);
    changes.add (vst3ParamID ("monoBelow"), 0.5);
    changes.add (vst3ParamID ("balance"), 0.25);
    changes.add (vst3ParamID ("bypass"), 1.0);
    std::vector<float> left (512, 0.0f), right (512, 0.0f);
    ASSERT_EQ (vst3.process (left, right, &changes), Steinberg::kResultOk);

    const auto stored = lv2.saveState();
    ASSERT_EQ (stored.size(), 1u);
    const auto& [key, value] = *stored.begin();
    EXPECT_EQ (key, Lv2Plugin::stateStringUri());
    EXPECT_STREQ (Lv2World::get().unmap (value.type), LV2_ATOM__String);
    EXPECT_EQ (value.flags & (LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE), (std::uint32_t) (LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE));

    const auto text = lv2.saveStateString();
    const auto blob = state_text::decode (text);
    ASSERT_TRUE (blob.has_value()) << text;

    // The VST3 component state is the same blob followed by the VST3 client's own trailer.
    const auto componentState = vst3.getState();
    ASSERT_GT (componentState.size(), blob->size());
    EXPECT_TRUE (std::equal (blob->begin(), blob->end(), componentState.begin()));
    EXPECT_NE (std::string (blob->begin(), blob->end()).find ("PARAMETERS"), std::string::npos);

    // Restored and saved again: the same text, byte for byte, whichever format wrote the blob.
    for (const auto& source : { text, state_text::encode (*blob) })
    {
        Lv2Plugin reopened;
        ASSERT_EQ (reopened.restoreStateString (source), LV2_STATE_SUCCESS);
        EXPECT_EQ (reopened.saveStateString(), text);
    }
}

TEST (Lv2State, AHostsOwnSaveAndRestoreThroughLilvRecallsTheSettings)
{
    auto& w = Lv2World::get();
    Lv2Plugin source;
    source.setFloat ("width", 170.0f);
    source.setFloat ("monoBelow", 250.0f);
    reportedValues (source);

    // As Ardour and other lilv hosts keep plug-in state in a session.
    auto* state = lilv_state_new_from_instance (w.plugin(), source.instance(), w.mapFeature(), nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    ASSERT_NE (state, nullptr);
    char* turtle = lilv_state_to_string (w.world(), w.mapFeature(), w.unmapFeature(), state, "urn:dodizu-test:session", nullptr);
    ASSERT_NE (turtle, nullptr);
    EXPECT_NE (std::string (turtle).find (Lv2Plugin::stateStringUri()), std::string::npos);

    auto* reread = lilv_state_new_from_string (w.world(), w.mapFeature(), turtle);
    ASSERT_NE (reread, nullptr);
    Lv2Plugin restored;
    lilv_state_restore (reread, restored.instance(), nullptr, nullptr, 0, nullptr);

    EXPECT_EQ (restored.saveStateString(), source.saveStateString());
    // A restore reports what it changed, and nothing else.
    EXPECT_EQ (reportedValues (restored), (Values { { "width", 170.0f }, { "monoBelow", 250.0f } }));

    lilv_state_free (reread);
    lilv_free (turtle);
    lilv_state_free (state);
}

TEST (Lv2State, EachFactoryPresetSetsItsProgramsValuesAndLeavesTheBypassAlone)
{
    auto& w = Lv2World::get();
    const Values programs[] {
        { { "width", 100.0f }, { "monoBelow", 20.0f }, { "balance", 0.0f } },
        { { "width", 130.0f }, { "monoBelow", 120.0f }, { "balance", 0.0f } },
        { { "width", 110.0f }, { "monoBelow", 200.0f }, { "balance", 0.0f } },
        { { "width", 70.0f }, { "monoBelow", 20.0f }, { "balance", 0.0f } },
        { { "width", 180.0f }, { "monoBelow", 150.0f }, { "balance", 0.0f } },
    };

    for (std::size_t i = 0; i < std::size (programs); ++i)
    {
        const auto uri = Lv2World::pluginUri() + ":preset" + std::to_string (i + 1);
        lilv_world_load_resource (w.world(), w.uri (uri));
        auto* preset = lilv_state_new_from_world (w.world(), w.mapFeature(), w.uri (uri));
        ASSERT_NE (preset, nullptr) << uri;

        Lv2Plugin plugin;
        plugin.setFloat ("width", 3.0f);
        plugin.setFloat ("balance", 0.5f);
        plugin.setBool ("bypass", true);
        reportedValues (plugin);

        lilv_state_restore (preset, plugin.instance(), nullptr, nullptr, 0, nullptr);
        auto expected = programs[i];
        expected["bypass"] = 1.0f;
        EXPECT_EQ (valuesAfterRestoring (plugin.saveStateString()), expected) << uri;
        lilv_state_free (preset);
    }
}
