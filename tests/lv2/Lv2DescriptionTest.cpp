#include "Lv2Plugin.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/units/units.h>

#include <set>

// What an LV2 host reads from the bundle before it runs a line of the plug-in's code: identity,
// ports, parameters and presets, as lilv gives them.
namespace
{
constexpr const char* lv2Core = "http://lv2plug.in/ns/lv2core#";
constexpr const char* rdfs = "http://www.w3.org/2000/01/rdf-schema#";

std::string lv2 (const char* term) { return std::string (lv2Core) + term; }

const LilvNode* node (const std::string& uri) { return Lv2World::get().uri (uri); }

// The single value of subject's predicate, as text; empty when there is none.
std::string value (const std::string& subject, const std::string& predicate)
{
    auto* v = lilv_world_get (Lv2World::get().world(), node (subject), node (predicate), nullptr);
    std::string text = v != nullptr ? lilv_node_as_string (v) : "";
    lilv_node_free (v);
    return text;
}

float number (const std::string& subject, const std::string& predicate)
{
    auto* v = lilv_world_get (Lv2World::get().world(), node (subject), node (predicate), nullptr);
    const auto n = v != nullptr && lilv_node_is_float (v) ? lilv_node_as_float (v)
                 : v != nullptr && lilv_node_is_int (v) ? (float) lilv_node_as_int (v)
                                                         : -12345.0f;
    lilv_node_free (v);
    return n;
}

std::set<std::string> values (const LilvNodes* nodes)
{
    std::set<std::string> result;
    LILV_FOREACH (nodes, i, nodes)
        result.insert (lilv_node_as_string (lilv_nodes_get (nodes, i)));
    return result;
}

const LilvPlugin* plugin()
{
    auto* p = Lv2World::get().plugin();
    if (p == nullptr)
        throw std::runtime_error ("no plug-in in " + Lv2World::bundlePath());
    return p;
}
}

TEST (Lv2Description, IdentityAsHostsListIt)
{
    auto* p = plugin();
    auto* name = lilv_plugin_get_name (p);
    auto* author = lilv_plugin_get_author_name (p);

    EXPECT_STREQ (lilv_node_as_uri (lilv_plugin_get_uri (p)), "urn:velkaudio:dodizu");
    EXPECT_STREQ (lilv_node_as_string (name), "VELK DODIZU");
    EXPECT_STREQ (lilv_node_as_string (author), "VELK Audio");
    // Filed with the stereo imagers and panners, not as a bare plug-in.
    EXPECT_STREQ (lilv_node_as_uri (lilv_plugin_class_get_uri (lilv_plugin_get_class (p))),
                  lv2 ("SpatialPlugin").c_str());
    // No empty homepage or mail that would resolve to the description file itself.
    EXPECT_EQ (lilv_plugin_get_author_homepage (p), nullptr);
    EXPECT_EQ (lilv_plugin_get_author_email (p), nullptr);

    // The binary lies in the bundle under a name without spaces.
    const std::string binary = lilv_node_as_uri (lilv_plugin_get_library_uri (p));
    EXPECT_NE (binary.find ("velk-dodizu.lv2/velk-dodizu.so"), std::string::npos) << binary;

    // The features a host must give: nothing beyond what every LV2 host offers.
    auto* required = lilv_plugin_get_required_features (p);
    EXPECT_EQ (values (required), (std::set<std::string> { "http://lv2plug.in/ns/ext/urid#map",
                                                           "http://lv2plug.in/ns/ext/options#options",
                                                           "http://lv2plug.in/ns/ext/buf-size#boundedBlockLength" }));
    lilv_nodes_free (required);
    lilv_node_free (name);
    lilv_node_free (author);
}

TEST (Lv2Description, OffersTheInlineDisplayToHostsThatCanAskForIt)
{
    auto* p = plugin();
    auto& w = Lv2World::get();

    // Ardour looks for the interface in the description before it asks the instance; queue_draw
    // is optional, so a host without it still loads the plug-in (the required features above).
    EXPECT_TRUE (lilv_plugin_has_extension_data (p, w.uri (Lv2Plugin::inlineDisplayInterfaceUri)));
    EXPECT_TRUE (lilv_plugin_has_extension_data (p, w.uri ("http://lv2plug.in/ns/ext/state#interface")));

    auto* optional = lilv_plugin_get_optional_features (p);
    EXPECT_EQ (values (optional), (std::set<std::string> { lv2 ("hardRTCapable"), Lv2Plugin::queueDrawUri }));
    lilv_nodes_free (optional);
}

TEST (Lv2Description, StereoInStereoOutAControlPairAndTheHostsEnableSwitch)
{
    auto* p = plugin();
    auto& w = Lv2World::get();
    const auto pg = std::string ("http://lv2plug.in/ns/ext/port-groups#");

    struct Expected
    {
        const char* symbol;
        std::vector<std::string> classes;
        std::string designation;
    };

    const Expected ports[] {
        { "audio_in_1", { lv2 ("InputPort"), lv2 ("AudioPort") }, pg + "left" },
        { "audio_in_2", { lv2 ("InputPort"), lv2 ("AudioPort") }, pg + "right" },
        { "audio_out_1", { lv2 ("OutputPort"), lv2 ("AudioPort") }, pg + "left" },
        { "audio_out_2", { lv2 ("OutputPort"), lv2 ("AudioPort") }, pg + "right" },
        { "in", { lv2 ("InputPort"), LV2_ATOM__AtomPort }, lv2 ("control") },
        { "out", { lv2 ("OutputPort"), LV2_ATOM__AtomPort }, lv2 ("control") },
        { "latency", { lv2 ("OutputPort"), lv2 ("ControlPort") }, lv2 ("latency") },
        { "freeWheeling", { lv2 ("InputPort"), lv2 ("ControlPort") }, lv2 ("freeWheeling") },
        { "enabled", { lv2 ("InputPort"), lv2 ("ControlPort") }, lv2 ("enabled") },
    };

    ASSERT_EQ (lilv_plugin_get_num_ports (p), std::size (ports));

    for (std::uint32_t i = 0; i < std::size (ports); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (p, i);
        ASSERT_NE (port, nullptr);
        EXPECT_STREQ (lilv_node_as_string (lilv_port_get_symbol (p, port)), ports[i].symbol) << "port " << i;

        for (const auto& c : ports[i].classes)
            EXPECT_TRUE (lilv_port_is_a (p, port, w.uri (c))) << ports[i].symbol << " is not a " << c;

        auto* designation = lilv_port_get (p, port, w.uri (lv2 ("designation")));
        EXPECT_STREQ (designation != nullptr ? lilv_node_as_uri (designation) : "", ports[i].designation.c_str()) << ports[i].symbol;
        lilv_node_free (designation);
    }

    // The control input takes patch messages: that is how parameters are set.
    const auto* in = lilv_plugin_get_port_by_index (p, 4);
    EXPECT_TRUE (lilv_port_supports_event (p, in, w.uri (LV2_PATCH__Message)));
}

TEST (Lv2Description, ParametersCarryTheirRealRangesDefaultsAndUnits)
{
    struct Expected
    {
        const char* id;
        const char* label;
        const char* range;
        float minimum, maximum, defaultValue;
        std::string unit;
    };

    const Expected parameters[] {
        { "width", "Width", LV2_ATOM__Float, 0.0f, 200.0f, 100.0f, LV2_UNITS__pc },
        { "monoBelow", "Mono Below", LV2_ATOM__Float, 20.0f, 500.0f, 20.0f, LV2_UNITS__hz },
        { "balance", "Balance", LV2_ATOM__Float, -1.0f, 1.0f, 0.0f, "" },
        // A switch: hosts show a toggle only for a boolean range.
        { "bypass", "Bypass", LV2_ATOM__Bool, 0.0f, 1.0f, 0.0f, "" },
    };

    std::set<std::string> expectedUris;

    for (const auto& e : parameters)
    {
        const auto uri = lv2ParameterUri (e.id);
        expectedUris.insert (uri);
        EXPECT_EQ (value (uri, "http://www.w3.org/1999/02/22-rdf-syntax-ns#type"), lv2 ("Parameter")) << e.id;
        EXPECT_EQ (value (uri, std::string (rdfs) + "label"), e.label) << e.id;
        EXPECT_EQ (value (uri, std::string (rdfs) + "range"), e.range) << e.id;
        EXPECT_EQ (number (uri, lv2 ("minimum")), e.minimum) << e.id;
        EXPECT_EQ (number (uri, lv2 ("maximum")), e.maximum) << e.id;
        EXPECT_EQ (number (uri, lv2 ("default")), e.defaultValue) << e.id;
        EXPECT_EQ (value (uri, LV2_UNITS__unit), e.unit) << e.id;
    }

    // Every parameter can be both set and read by the host, and there are no others.
    auto& w = Lv2World::get();
    for (const auto* predicate : { LV2_PATCH__writable, LV2_PATCH__readable })
    {
        auto* found = lilv_world_find_nodes (w.world(), lilv_plugin_get_uri (plugin()), w.uri (predicate), nullptr);
        EXPECT_EQ (values (found), expectedUris) << predicate;
        lilv_nodes_free (found);
    }
}

TEST (Lv2Description, TheFactoryProgramsAreFactoryPresetsInProgramOrder)
{
    auto& w = Lv2World::get();
    auto* presets = lilv_plugin_get_related (plugin(), w.uri (LV2_PRESETS__Preset));
    const char* names[] { "Natural", "Wide Master", "Mono Bass", "Focus Center", "Super Wide" };

    EXPECT_EQ (lilv_nodes_size (presets), std::size (names));

    for (std::size_t i = 0; i < std::size (names); ++i)
    {
        const auto uri = Lv2World::pluginUri() + ":preset" + std::to_string (i + 1);
        EXPECT_TRUE (lilv_nodes_contains (presets, w.uri (uri))) << uri;
        lilv_world_load_resource (w.world(), w.uri (uri));
        EXPECT_EQ (value (uri, std::string (rdfs) + "label"), names[i]) << uri;
        // Hosts (Ardour) take a preset without a comment for one the user saved, and offer to
        // delete it.
        EXPECT_FALSE (value (uri, std::string (rdfs) + "comment").empty()) << uri;
    }

    lilv_nodes_free (presets);
}
