#include "Lv2Plugin.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace
{
// Port indices of the bundle's description: the audio ports, the two atom ports, then the
// latency, free-wheeling and enable ports.
enum Port : std::uint32_t
{
    audioInLeft, audioInRight, audioOutLeft, audioOutRight, controlInPort, controlOutPort,
    latencyPortIndex, freeWheelingPortIndex, enabledPortIndex, portCount
};

constexpr std::size_t controlBufferBytes = 16384;
}

//==============================================================================
const std::string& Lv2World::bundlePath()
{
    // DODIZU_LV2_BUNDLE in the environment points the tests at an installed bundle instead.
    static const std::string path = std::getenv ("DODIZU_LV2_BUNDLE") != nullptr ? std::string (std::getenv ("DODIZU_LV2_BUNDLE"))
                                                                                  : std::string (DODIZU_LV2_BUNDLE);
    return path;
}

const std::string& Lv2World::pluginUri()
{
    static const std::string uri = "urn:velkaudio:dodizu";
    return uri;
}

Lv2World& Lv2World::get()
{
    static Lv2World instance;
    return instance;
}

Lv2World::Lv2World()
{
    lilvWorld = lilv_world_new();

    // The system's LV2 core (the plug-in classes) and the plug-in only from the build, whatever
    // else the machine has installed: an installed copy must not stand in for the built one.
    for (const auto& folder : { std::string ("/usr/lib/lv2/core.lv2/"), bundlePath() + "/" })
    {
        auto* bundle = lilv_new_file_uri (lilvWorld, nullptr, folder.c_str());
        lilv_world_load_bundle (lilvWorld, bundle);
        lilv_node_free (bundle);
    }

    lilv_world_load_specifications (lilvWorld);
    lilv_world_load_plugin_classes (lilvWorld);

    lilvPlugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (lilvWorld), uri (pluginUri()));

    // lilv reads a plug-in's description files on the first question about the plug-in itself.
    // Checking it here reads them at once, so that what is looked up in the world directly (the
    // parameters, the presets) is there whichever question a test asks first.
    if (lilvPlugin != nullptr)
        lilv_plugin_verify (lilvPlugin);

    mapData.handle = this;
    mapData.map = [] (LV2_URID_Map_Handle h, const char* u) { return static_cast<Lv2World*> (h)->map (u); };
    unmapData.handle = this;
    unmapData.unmap = [] (LV2_URID_Unmap_Handle h, LV2_URID u) { return static_cast<Lv2World*> (h)->unmap (u); };
}

Lv2World::~Lv2World()
{
    for (auto& entry : nodes)
        lilv_node_free (entry.second);

    lilv_world_free (lilvWorld);
}

const LilvNode* Lv2World::uri (const std::string& text)
{
    auto& node = nodes[text];

    if (node == nullptr)
        node = lilv_new_uri (lilvWorld, text.c_str());

    return node;
}

LV2_URID Lv2World::map (const char* uri)
{
    const std::lock_guard<std::mutex> lock (mapLock);
    if (const auto found = uridsByUri.find (std::string_view (uri)); found != uridsByUri.end())
        return found->second;

    const auto urid = (LV2_URID) urisByUrid.size();
    uridsByUri.emplace (uri, urid);
    urisByUrid.emplace_back (uri);
    return urid;
}

const char* Lv2World::unmap (LV2_URID urid)
{
    const std::lock_guard<std::mutex> lock (mapLock);
    return urid > 0 && urid < urisByUrid.size() ? urisByUrid[urid].c_str() : nullptr;
}

std::string lv2ParameterUri (const std::string& parameterID)
{
    return Lv2World::pluginUri() + ":" + parameterID;
}

//==============================================================================
const std::string& Lv2Plugin::stateStringUri()
{
    static const std::string uri = Lv2World::pluginUri() + ":StateString";
    return uri;
}

const std::string& Lv2Plugin::programUri()
{
    static const std::string uri = Lv2World::pluginUri() + ":Program";
    return uri;
}

Lv2Plugin::Lv2Plugin (double sampleRate, int maxBlockSize, QueueDraw queueDraw)
    : maxBlock (maxBlockSize),
      inLeft ((size_t) maxBlockSize), inRight ((size_t) maxBlockSize),
      outLeft ((size_t) maxBlockSize), outRight ((size_t) maxBlockSize),
      controlIn (controlBufferBytes / 8), controlOut (controlBufferBytes / 8)
{
    auto& w = Lv2World::get();

    if (w.plugin() == nullptr)
        throw std::runtime_error ("the bundle at " + Lv2World::bundlePath() + " offers no " + Lv2World::pluginUri());

    lv2_atom_forge_init (&forgeTemplate, w.mapFeature());
    patchSet = w.map (LV2_PATCH__Set);
    patchGet = w.map (LV2_PATCH__Get);
    patchProperty = w.map (LV2_PATCH__property);
    patchValue = w.map (LV2_PATCH__value);
    atomSequence = w.map (LV2_ATOM__Sequence);
    atomObject = w.map (LV2_ATOM__Object);
    atomUrid = w.map (LV2_ATOM__URID);
    atomChunk = w.map (LV2_ATOM__Chunk);

    const std::int32_t blockLength = maxBlockSize;
    const LV2_Options_Option options[] {
        { LV2_OPTIONS_INSTANCE, 0, w.map (LV2_BUF_SIZE__maxBlockLength), sizeof (blockLength), w.map (LV2_ATOM__Int), &blockLength },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };

    const LV2_Feature mapFeature { LV2_URID__map, w.mapFeature() };
    const LV2_Feature unmapFeature { LV2_URID__unmap, w.unmapFeature() };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // The plug-in may keep the queue_draw feature's data for its lifetime: it is a member.
    queueDrawFeature = { this, [] (void* handle) { ++static_cast<Lv2Plugin*> (handle)->queueDrawCalls; } };
    const LV2_Feature queueDrawOffer { queueDrawUri, &queueDrawFeature };
    const LV2_Feature* features[] { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature,
                                    queueDraw == QueueDraw::offered ? &queueDrawOffer : nullptr, nullptr };

    lilvInstance = lilv_plugin_instantiate (w.plugin(), sampleRate, features);

    if (lilvInstance == nullptr)
        throw std::runtime_error ("lilv could not instantiate " + Lv2World::pluginUri());

    stateInterface = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (lilvInstance, LV2_STATE__interface));

    lilv_instance_connect_port (lilvInstance, audioInLeft, inLeft.data());
    lilv_instance_connect_port (lilvInstance, audioInRight, inRight.data());
    lilv_instance_connect_port (lilvInstance, audioOutLeft, outLeft.data());
    lilv_instance_connect_port (lilvInstance, audioOutRight, outRight.data());
    lilv_instance_connect_port (lilvInstance, controlInPort, controlIn.data());
    lilv_instance_connect_port (lilvInstance, controlOutPort, controlOut.data());
    lilv_instance_connect_port (lilvInstance, latencyPortIndex, &latencyPort);
    lilv_instance_connect_port (lilvInstance, freeWheelingPortIndex, &freeWheelingPort);
    lilv_instance_connect_port (lilvInstance, enabledPortIndex, &enabledPort);
    lilv_instance_activate (lilvInstance);
}

Lv2Plugin::~Lv2Plugin()
{
    if (lilvInstance != nullptr)
    {
        lilv_instance_deactivate (lilvInstance);
        lilv_instance_free (lilvInstance);
    }
}

// Under the extension's own name, as the plug-in declares it.
struct LV2_Inline_Display_Interface
{
    LV2_Inline_Display_Image_Surface* (*render) (LV2_Handle instance, std::uint32_t width, std::uint32_t maxHeight);
};

bool Lv2Plugin::offersInlineDisplay() const
{
    return lilv_instance_get_extension_data (lilvInstance, inlineDisplayInterfaceUri) != nullptr;
}

const Lv2Plugin::InlineDisplaySurface* Lv2Plugin::renderInlineDisplay (std::uint32_t width, std::uint32_t maxHeight) const
{
    const auto* display = static_cast<const LV2_Inline_Display_Interface*> (lilv_instance_get_extension_data (lilvInstance, inlineDisplayInterfaceUri));

    if (display == nullptr || display->render == nullptr)
        return nullptr;

    return display->render (lilv_instance_get_handle (lilvInstance), width, maxHeight);
}

void Lv2Plugin::setFloat (const std::string& parameterID, float value)
{
    pending.push_back ({ parameterID, false, value });
}

void Lv2Plugin::setBool (const std::string& parameterID, bool value)
{
    pending.push_back ({ parameterID, true, value ? 1.0f : 0.0f });
}

void Lv2Plugin::queueEvent (LV2_URID type, std::vector<char> body)
{
    pendingEvents.emplace_back (type, std::move (body));
}

void Lv2Plugin::writeControlInput()
{
    auto& w = Lv2World::get();
    auto forge = forgeTemplate;
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (controlIn.data()), controlBufferBytes);

    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);

    for (const auto& set : pending)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, patchSet);
        lv2_atom_forge_key (&forge, patchProperty);
        lv2_atom_forge_urid (&forge, w.map (lv2ParameterUri (set.parameterID).c_str()));
        lv2_atom_forge_key (&forge, patchValue);

        if (set.isBool)
            lv2_atom_forge_bool (&forge, set.value != 0.0f);
        else
            lv2_atom_forge_float (&forge, set.value);

        lv2_atom_forge_pop (&forge, &object);
    }

    for (const auto& [type, body] : pendingEvents)
    {
        // The event's time, its atom header and the body padded to 8 bytes, with room to spare
        // for the patch:Get below: a forge that ran out of space would leave half an event.
        const auto needed = sizeof (std::int64_t) + sizeof (LV2_Atom) + lv2_atom_pad_size ((std::uint32_t) body.size()) + 64;
        if (forge.offset + needed > forge.size)
            continue;

        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_atom (&forge, (std::uint32_t) body.size(), type);
        lv2_atom_forge_write (&forge, body.data(), (std::uint32_t) body.size());
    }

    if (valuesRequested)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, patchGet);
        lv2_atom_forge_pop (&forge, &object);
    }

    lv2_atom_forge_pop (&forge, &sequence);
    pending.clear();
    pendingEvents.clear();
    valuesRequested = false;

    // The output port: an empty sequence whose size is the space the plug-in may fill.
    auto* out = reinterpret_cast<LV2_Atom_Sequence*> (controlOut.data());
    out->atom.type = atomChunk;
    out->atom.size = (std::uint32_t) (controlBufferBytes - sizeof (LV2_Atom));
}

std::vector<Lv2Plugin::Report> Lv2Plugin::readControlOutput()
{
    auto& w = Lv2World::get();
    const auto floatType = forgeTemplate.Float;
    const auto boolType = forgeTemplate.Bool;

    std::vector<Report> reports;
    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (controlOut.data());

    if (sequence->atom.type != atomSequence)
        return reports;

    LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
    {
        if (event->body.type != atomObject)
            continue;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

        if (object->body.otype != patchSet)
            continue;

        const LV2_Atom* key = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get (object, patchProperty, &key, patchValue, &value, 0);

        if (key == nullptr || value == nullptr || key->type != atomUrid)
            continue;

        const auto prefix = Lv2World::pluginUri() + ":";
        std::string uri = w.unmap (reinterpret_cast<const LV2_Atom_URID*> (key)->body);
        const auto id = uri.rfind (prefix, 0) == 0 ? uri.substr (prefix.size()) : uri;
        float number = std::numeric_limits<float>::quiet_NaN();

        if (value->type == floatType)
            number = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
        else if (value->type == boolType)
            number = reinterpret_cast<const LV2_Atom_Bool*> (value)->body != 0 ? 1.0f : 0.0f;

        reports.push_back ({ id, value->type, number });
    }

    return reports;
}

std::vector<Lv2Plugin::Report> Lv2Plugin::process (std::vector<float>& left, std::vector<float>& right)
{
    const auto frames = left.size();

    if (right.size() != frames || frames > (size_t) maxBlock)
        throw std::invalid_argument ("a block must be two channels of at most the maximum block size");

    std::copy (left.begin(), left.end(), inLeft.begin());
    std::copy (right.begin(), right.end(), inRight.begin());
    std::fill (outLeft.begin(), outLeft.end(), std::numeric_limits<float>::quiet_NaN());
    std::fill (outRight.begin(), outRight.end(), std::numeric_limits<float>::quiet_NaN());

    writeControlInput();
    lilv_instance_run (lilvInstance, (std::uint32_t) frames);

    std::copy (outLeft.begin(), outLeft.begin() + (std::ptrdiff_t) frames, left.begin());
    std::copy (outRight.begin(), outRight.begin() + (std::ptrdiff_t) frames, right.begin());
    return readControlOutput();
}

//==============================================================================
std::map<std::string, Lv2Plugin::StoredValue> Lv2Plugin::saveState()
{
    std::map<std::string, StoredValue> stored;

    if (stateInterface == nullptr)
        return stored;

    const auto store = [] (LV2_State_Handle handle, std::uint32_t key, const void* value, std::size_t size,
                           std::uint32_t type, std::uint32_t flags) -> LV2_State_Status
    {
        auto& into = *static_cast<std::map<std::string, StoredValue>*> (handle);
        const auto* bytes = static_cast<const char*> (value);
        into[Lv2World::get().unmap (key)] = { type, flags, std::vector<char> (bytes, bytes + size) };
        return LV2_STATE_SUCCESS;
    };

    stateInterface->save (lilv_instance_get_handle (lilvInstance), store, &stored, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    return stored;
}

LV2_State_Status Lv2Plugin::restoreState (const std::map<std::string, StoredValue>& properties)
{
    if (stateInterface == nullptr)
        return LV2_STATE_ERR_UNKNOWN;

    const auto retrieve = [] (LV2_State_Handle handle, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                              std::uint32_t* flags) -> const void*
    {
        const auto& from = *static_cast<const std::map<std::string, StoredValue>*> (handle);
        const auto* uri = Lv2World::get().unmap (key);
        const auto it = uri != nullptr ? from.find (uri) : from.end();

        if (it == from.end())
            return nullptr;

        *size = it->second.bytes.size();
        *type = it->second.type;
        *flags = it->second.flags;
        return it->second.bytes.data();
    };

    return stateInterface->restore (lilv_instance_get_handle (lilvInstance), retrieve,
                                    const_cast<std::map<std::string, StoredValue>*> (&properties), 0, nullptr);
}

std::string Lv2Plugin::saveStateString()
{
    const auto stored = saveState();
    const auto it = stored.find (stateStringUri());

    if (it == stored.end() || it->second.bytes.empty())
        return {};

    // Stored with its terminating zero, as LV2 strings are.
    return std::string (it->second.bytes.data(), strnlen (it->second.bytes.data(), it->second.bytes.size()));
}

LV2_State_Status Lv2Plugin::restoreStateString (const std::string& text)
{
    StoredValue value { Lv2World::get().map (LV2_ATOM__String), LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                        std::vector<char> (text.begin(), text.end()) };
    value.bytes.push_back (0);
    return restoreState ({ { stateStringUri(), value } });
}
