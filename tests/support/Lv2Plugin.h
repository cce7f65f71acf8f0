#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The inline-display extension's picture, declared from its public description at global scope
// under the name its C header gives it: the plug-in's render function returns this very type, and
// calling it through a pointer to a function returning another type would be undefined.
struct LV2_Inline_Display_Image_Surface
{
    unsigned char* data;
    int width;
    int height;
    int stride;
};

// The LV2 world as a host on Linux builds it with lilv: the system's LV2 core definitions and the
// built bundle, nothing else. One per process; its URID map is shared by every instance.
class Lv2World
{
public:
    static Lv2World& get();

    LilvWorld* world() const { return lilvWorld; }
    const LilvPlugin* plugin() const { return lilvPlugin; }

    // A node for a URI, owned by the world wrapper.
    const LilvNode* uri (const std::string& text);

    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid);
    LV2_URID_Map* mapFeature() { return &mapData; }
    LV2_URID_Unmap* unmapFeature() { return &unmapData; }

    static const std::string& bundlePath();
    static const std::string& pluginUri();

private:
    Lv2World();
    ~Lv2World();

    LilvWorld* lilvWorld = nullptr;
    const LilvPlugin* lilvPlugin = nullptr;
    std::map<std::string, LilvNode*> nodes;

    // Looked up by the URI as given, without making a string of it: a host maps on its audio
    // thread too, which must not allocate.
    std::mutex mapLock;
    std::map<std::string, LV2_URID, std::less<>> uridsByUri;
    std::deque<std::string> urisByUrid { "" };     // grows without moving: unmapped URIs stay valid
    LV2_URID_Map mapData {};
    LV2_URID_Unmap unmapData {};
};

// A plug-in instance as an LV2 host drives it: instantiated by lilv with the features the
// plug-in requires, its ports connected to buffers here, parameters set with patch:Set on its
// control port and state saved and restored through its state interface. Free of JUCE and of any
// test framework; calls report the plug-in's answers and leave judging them to the caller.
class Lv2Plugin
{
public:
    // Whether the host gives the inline-display extension's queue_draw feature (Ardour does: it
    // draws the plug-in's picture in its mixer strip).
    enum class QueueDraw
    {
        notOffered,
        offered
    };

    // Throws std::runtime_error when the plug-in cannot be instantiated.
    explicit Lv2Plugin (double sampleRate = 48000.0, int maxBlockSize = 4096, QueueDraw queueDraw = QueueDraw::notOffered);
    ~Lv2Plugin();

    Lv2Plugin (const Lv2Plugin&) = delete;
    Lv2Plugin& operator= (const Lv2Plugin&) = delete;

    LilvInstance* instance() const { return lilvInstance; }

    // Queued as patch:Set messages for the start of the next block, in the order given.
    void setFloat (const std::string& parameterID, float value);
    void setBool (const std::string& parameterID, bool value);

    // Queues a patch:Get for the start of the next block: the host asks for every value.
    void requestValues() { valuesRequested = true; }

    // Queues one event of any content for the start of the next block, after the patch:Set
    // messages: an atom of this type with these bytes as its body, as a host's project or another
    // plug-in may hand it over. The body is not checked; bodies that would not fit the port's
    // buffer are dropped whole.
    void queueEvent (LV2_URID type, std::vector<char> body);

    // The host's enable port (its own bypass of the plug-in).
    void setEnabled (bool enabled) { enabledPort = enabled ? 1.0f : 0.0f; }

    // Runs one block, replacing left and right with the plug-in's output. Outputs are separate
    // buffers filled with NaN, so that a sample the plug-in did not write cannot pass for one it
    // did. Returns the patch:Set messages the plug-in sent in this block.
    struct Report
    {
        std::string parameterID;
        LV2_URID type;
        float value;
    };
    std::vector<Report> process (std::vector<float>& left, std::vector<float>& right);

    float latency() const { return latencyPort; }

    // The inline-display extension, declared here from its public description.
    static constexpr const char* inlineDisplayInterfaceUri = "http://harrisonconsoles.com/lv2/inlinedisplay#interface";
    static constexpr const char* queueDrawUri = "http://harrisonconsoles.com/lv2/inlinedisplay#queue_draw";

    using InlineDisplaySurface = LV2_Inline_Display_Image_Surface;

    // Whether the plug-in answers the interface's extension_data query.
    bool offersInlineDisplay() const;

    // The plug-in's picture at most this size, as the host asks for it from its drawing thread;
    // null when it gives none. Valid until the next render or the instance's end.
    const InlineDisplaySurface* renderInlineDisplay (std::uint32_t width, std::uint32_t maxHeight) const;

    // How many times the plug-in called queue_draw since it was made.
    int drawRequests() const { return queueDrawCalls.load(); }

    // The state as the plug-in stores it: every property it wrote through the store callback.
    struct StoredValue
    {
        LV2_URID type = 0;
        std::uint32_t flags = 0;
        std::vector<char> bytes;
    };
    std::map<std::string, StoredValue> saveState();

    // Hands the plug-in these properties through its restore call, as a host does from a project;
    // returns its answer.
    LV2_State_Status restoreState (const std::map<std::string, StoredValue>& properties);

    // The plug-in's own state string, saved and restored under the URI it uses for it.
    static const std::string& stateStringUri();
    static const std::string& programUri();
    std::string saveStateString();
    LV2_State_Status restoreStateString (const std::string& text);

private:
    LilvInstance* lilvInstance = nullptr;
    const LV2_State_Interface* stateInterface = nullptr;

    struct QueueDrawFeature
    {
        void* handle;
        void (*queue_draw) (void* handle);
    };
    QueueDrawFeature queueDrawFeature {};
    std::atomic<int> queueDrawCalls { 0 };
    int maxBlock = 0;

    std::vector<float> inLeft, inRight, outLeft, outRight;
    std::vector<std::uint64_t> controlIn, controlOut; // 8-byte aligned atom sequences
    float latencyPort = -1.0f, freeWheelingPort = 0.0f, enabledPort = 1.0f;

    struct PendingSet
    {
        std::string parameterID;
        bool isBool;
        float value;
    };
    std::vector<PendingSet> pending;
    std::vector<std::pair<LV2_URID, std::vector<char>>> pendingEvents;
    bool valuesRequested = false;

    // What every block's messages use, mapped once so that a block maps nothing: the forge with
    // the atom types, and the URIs of the messages and of the sequence.
    LV2_Atom_Forge forgeTemplate {};
    LV2_URID patchSet = 0, patchGet = 0, patchProperty = 0, patchValue = 0;
    LV2_URID atomSequence = 0, atomObject = 0, atomUrid = 0, atomChunk = 0;

    void writeControlInput();
    std::vector<Report> readControlOutput();
};

// The bundle's parameter URIs are the plug-in's URI, a colon and the parameter ID.
std::string lv2ParameterUri (const std::string& parameterID);
