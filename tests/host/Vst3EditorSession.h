#pragma once

#include "EditorPicture.h"
#include "PointerGestures.h"
#include "RecordingComponentHandler.h"
#include "Vst3AttachedView.h"
#include "X11Probe.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// A VST3 host with the plug-in's editor open in a real X11 window: the recording component
// handler set before the view was made, the plug-in's own window inside the host's found, and a
// person's pointer ready on it, the host's run loop serviced between the events.
class Vst3EditorSession
{
public:
    // Normalised values the host sets through the controller before it opens the editor.
    using StartingValues = std::vector<std::pair<Steinberg::Vst::ParamID, double>>;

    explicit Vst3EditorSession (RecordingComponentHandler::ContextMenus menus = RecordingComponentHandler::ContextMenus::offered,
                                const StartingValues& startingValues = {});
    ~Vst3EditorSession();

    // How long to wait for the editor before calling it broken: far beyond the few frames it needs.
    static constexpr std::chrono::milliseconds patience { 3000 };

    // Closes the editor and opens a new one on the same instance, as a host does.
    void reopen();

    // The window's picture once it is steady, the pointer parked outside the editor first so that
    // no control shows it hovering; empty if it never settles.
    EditorPicture::Picture settledPicture();

    double normalised (Steinberg::Vst::ParamID id) { return plugin.normalised (id); }

    // Declared in teardown order's reverse: the handler outlives the controller that holds it,
    // the window outlives the view inside it.
    RecordingComponentHandler handler;
    Vst3Plugin plugin;
    X11HostWindow window;
    std::optional<Vst3AttachedView> view;
    X11Probe probe;
    std::uintptr_t editorWindow = 0; // the plug-in's window inside the host's
    std::optional<PointerGestures> pointer; // on the plug-in's window, in the editor's coordinates

private:
    void open();
};
