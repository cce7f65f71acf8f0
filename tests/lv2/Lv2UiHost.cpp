/*
 * Finds the plug-in's X11 UI through lilv, opens its binary with dlopen, instantiates it into the
 * host's parent window and then drives it through its idle interface. The constructor runs findUi
 * first, which reads the UI's URI, binary and bundle paths, required features, supported options
 * and declared extension data into members. Only then does instantiate run, which needs those
 * members to build and check the feature list and to pick the UI's descriptor. The library,
 * descriptor and handle it sets are what the destructor, idle and the scale-factor calls use
 * afterwards.
 */
#include "Lv2UiHost.h"

#include "Lv2Plugin.h"

#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <dlfcn.h>
#include <stdexcept>
#include <thread>

namespace
{
std::string pathOf (const LilvNode* fileUri)
{
    // A null from the parse, as for a URI that is not a file URI, becomes an empty path; the
    // parsed string belongs to the caller and is freed with lilv_free.
    char* path = lilv_file_uri_parse (lilv_node_as_uri (fileUri), nullptr);
    std::string result = path != nullptr ? path : "";
    lilv_free (path);
    return result;
}

// This host does not forward what a UI writes to its ports: DODIZU's UI sets parameters on the
// instance it reaches through instance access, so the control port's patch:Set messages the
// plug-in sends are the only place where the host learns of them.
void ignoreWrite (LV2UI_Controller, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {}
}

Lv2UiHost::Lv2UiHost (LilvInstance* dsp, std::uintptr_t parentWindow, std::function<void (Size)> onResizeRequest, Offer offer)
    : onResize (std::move (onResizeRequest)), offered (offer)
{
    // Checked before any lilv or dlopen work, so this throw leaves nothing to release.
    if (dsp == nullptr || parentWindow == 0)
        throw std::invalid_argument ("a UI needs a running instance and a parent window");

    try
    {
        findUi();
        instantiate (dsp, parentWindow);
    }
    catch (...)
    {
        // A constructor that throws never runs the destructor, so the binary opened in instantiate
        // is closed here; a failure before dlopen leaves library null and skips this.
        if (library != nullptr)
            dlclose (library);

        throw;
    }
}

// The default Offer has no scale factor, so no options feature is given, and it has the resize
// feature on.
Lv2UiHost::Lv2UiHost (LilvInstance* dsp, std::uintptr_t parentWindow, std::function<void (Size)> onResizeRequest)
    : Lv2UiHost (dsp, parentWindow, std::move (onResizeRequest), Offer {})
{
}

Lv2UiHost::~Lv2UiHost()
{
    // Construction succeeded only once descriptor and handle were both set; cleanup runs before
    // dlclose because its code lives in that library.
    descriptor->cleanup (handle);
    dlclose (library);
}

void Lv2UiHost::findUi()
{
    auto& w = Lv2World::get();

    if (w.plugin() == nullptr)
        throw std::runtime_error ("the bundle at " + Lv2World::bundlePath() + " offers no " + Lv2World::pluginUri());

    auto* uis = lilv_plugin_get_uis (w.plugin());
    const LilvUI* x11Ui = nullptr;

    // When several X11 UIs are listed, the last one in lilv's order is the one kept.
    LILV_FOREACH (uis, i, uis)
        if (lilv_ui_is_a (lilv_uis_get (uis, i), w.uri (LV2_UI__X11UI)))
            x11Ui = lilv_uis_get (uis, i);

    if (x11Ui == nullptr)
    {
        lilv_uis_free (uis);
        throw std::runtime_error (Lv2World::pluginUri() + " has no X11 UI");
    }

    // The strings are copied out now because the UI nodes belong to uis, which is freed at the end
    // of this method.
    uiUri = lilv_node_as_uri (lilv_ui_get_uri (x11Ui));
    binary = pathOf (lilv_ui_get_binary_uri (x11Ui));
    bundle = pathOf (lilv_ui_get_bundle_uri (x11Ui));

    // The UI's own description (the features it needs) is in a file of its own, which hosts
    // read only when they are about to show the UI.
    lilv_world_load_resource (w.world(), lilv_ui_get_uri (x11Ui));
    auto* required = lilv_world_find_nodes (w.world(), lilv_ui_get_uri (x11Ui), w.uri (LV2_CORE__requiredFeature), nullptr);

    LILV_FOREACH (nodes, i, required)
        requiredFeatures.push_back (lilv_node_as_uri (lilv_nodes_get (required, i)));

    lilv_nodes_free (required);

    // Only URI objects are kept; a literal under the same predicate is skipped.
    const auto urisOf = [&] (const char* predicate)
    {
        std::vector<std::string> result;
        auto* nodes = lilv_world_find_nodes (w.world(), lilv_ui_get_uri (x11Ui), w.uri (predicate), nullptr);

        LILV_FOREACH (nodes, i, nodes)
            if (lilv_node_is_uri (lilv_nodes_get (nodes, i)))
                result.emplace_back (lilv_node_as_uri (lilv_nodes_get (nodes, i)));

        lilv_nodes_free (nodes);
        return result;
    };

    supported = urisOf (LV2_OPTIONS__supportedOption);
    extensionData = urisOf (LV2_CORE__extensionData);
    lilv_uis_free (uis);
}

void Lv2UiHost::instantiate (LilvInstance* dsp, std::uintptr_t parentWindow)
{
    auto& w = Lv2World::get();

    // The object cannot be copied, so this pointer stays valid for as long as the UI lives; the
    // lambda captures nothing, so it converts to the plain function pointer the feature needs.
    resizeFeature.handle = this;
    resizeFeature.ui_resize = [] (LV2UI_Feature_Handle h, int width, int height)
    {
        auto& self = *static_cast<Lv2UiHost*> (h);
        // The request is recorded before the callback runs, so resizeRequests already holds it
        // while the host resizes; returning 0 tells the UI that the request was taken.
        self.requests.push_back ({ width, height });

        if (self.onResize)
            self.onResize ({ width, height });

        return 0;
    };

    const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parentWindow) };
    const LV2_Feature mapFeature { LV2_URID__map, w.mapFeature() };
    const LV2_Feature unmapFeature { LV2_URID__unmap, w.unmapFeature() };
    const LV2_Feature instanceFeature { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (dsp) };
    const LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
    const LV2_Feature resize { LV2_UI__resize, &resizeFeature };

    // The options list ends with an option of key 0 and no value.
    if (offered.scaleFactor.has_value())
        options[0] = { LV2_OPTIONS_INSTANCE, 0, w.map (LV2_UI__scaleFactor), sizeof (float), w.map (LV2_ATOM__Float), &*offered.scaleFactor };

    // options[1] stays zero-initialised as the terminator, and options[0] points into offered, a
    // member, so both outlive this call.
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    // The idle feature carries no data; it only tells the UI that the host will call its idle
    // interface.
    std::vector<const LV2_Feature*> features { &parentFeature, &mapFeature, &unmapFeature, &instanceFeature, &idleFeature };

    if (offered.resize)
        features.push_back (&resize);

    if (offered.scaleFactor.has_value())
        features.push_back (&optionsFeature);

    // The null entry ends the array for the UI; the required-feature check below stops before it
    // with end() - 1.
    features.push_back (nullptr);

    // Like a host, refuse a UI that needs more than is on offer, before running any of its code.
    for (const auto& feature : requiredFeatures)
        if (std::none_of (features.begin(), features.end() - 1, [&] (const LV2_Feature* f) { return feature == f->URI; }))
            throw std::runtime_error (uiUri + " needs " + feature + ", which this host does not give");

    // The plug-in's own binary: the loader hands back the copy lilv opened for the instance, so
    // the pointer given through instance access is one the UI's code understands.
    library = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
        throw std::runtime_error (std::string ("cannot open the UI's binary: ") + dlerror());

    // If the symbol is missing, entry is null, the loop below never runs, and the missing
    // descriptor is reported.
    const auto entry = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));

    // Walks the indexes until the UI's URI matches or the binary returns null; a UI at index 1,
    // for example, is found on the second call.
    for (std::uint32_t i = 0; entry != nullptr && descriptor == nullptr; ++i)
    {
        const auto* candidate = entry (i);

        if (candidate == nullptr)
            break;

        if (uiUri == candidate->URI)
            descriptor = candidate;
    }

    if (descriptor == nullptr)
        throw std::runtime_error (binary + " has no descriptor for " + uiUri);

    // extension_data may be null, which leaves idleInterface null and ends in the throw below.
    if (descriptor->extension_data != nullptr)
        idleInterface = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));

    if (idleInterface == nullptr)
        throw std::runtime_error (uiUri + " needs idle calls but offers no idle interface");

    // Like a host, ask only for the interface the UI's description declares.
    if (std::find (extensionData.begin(), extensionData.end(), LV2_OPTIONS__interface) != extensionData.end())
        optionsInterface = static_cast<const LV2_Options_Interface*> (descriptor->extension_data (LV2_OPTIONS__interface));

    LV2UI_Widget widget = nullptr;
    // ignoreWrite and this are passed as the write function and controller, so port writes from
    // the UI are dropped.
    handle = descriptor->instantiate (descriptor, Lv2World::pluginUri().c_str(), bundle.c_str(), ignoreWrite, this,
                                      &widget, features.data());

    if (handle == nullptr)
        throw std::runtime_error (uiUri + " could not be instantiated");

    // An X11 UI's widget is its window ID carried in the pointer.
    widgetWindow = reinterpret_cast<std::uintptr_t> (widget);
}

std::optional<std::uint32_t> Lv2UiHost::setScaleFactor (float scale)
{
    if (optionsInterface == nullptr || optionsInterface->set == nullptr)
        return std::nullopt;

    auto& w = Lv2World::get();
    // The second entry, with key 0 and no value, ends the list; scale is a local, so the UI sees
    // its address only during the call.
    const LV2_Options_Option given[] {
        { LV2_OPTIONS_INSTANCE, 0, w.map (LV2_UI__scaleFactor), sizeof (float), w.map (LV2_ATOM__Float), &scale },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    return optionsInterface->set (handle, given);
}

std::optional<float> Lv2UiHost::scaleFactor() const
{
    if (optionsInterface == nullptr || optionsInterface->get == nullptr)
        return std::nullopt;

    auto& w = Lv2World::get();
    // The value is left null for the UI to fill in, together with its type and size.
    LV2_Options_Option asked[] {
        { LV2_OPTIONS_INSTANCE, 0, w.map (LV2_UI__scaleFactor), 0, 0, nullptr },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };

    // Anything but a success status and a non-null value of exactly one atom:Float is treated as
    // no answer.
    if (optionsInterface->get (handle, asked) != LV2_OPTIONS_SUCCESS || asked[0].value == nullptr
        || asked[0].type != w.map (LV2_ATOM__Float) || asked[0].size != sizeof (float))
        return std::nullopt;

    return *static_cast<const float*> (asked[0].value);
}

bool Lv2UiHost::idle()
{
    // A non-zero idle result means the UI closed; after that the idle interface is never called
    // again.
    if (! closed)
        closed = idleInterface->idle (handle) != 0;

    return ! closed;
}

bool Lv2UiHost::idleUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + timeout;
    // Ticks are counted from the start rather than from each wake-up, so a slow idle call does not
    // push later turns back. With a 50 ms timeout, idle runs at about 0, 16, 32 and 48 ms, and at
    // 64 ms the deadline has passed.
    auto next = clock::now();

    while (! condition())
    {
        // Whether time ran out or the UI closed, the answer is the condition asked once more, not
        // a plain false.
        if (clock::now() >= end || ! idle())
            return condition();

        next += idleInterval;
        // If a turn overran its tick, sleep_until returns at once for a time already past.
        std::this_thread::sleep_until (next);
    }

    return true;
}
