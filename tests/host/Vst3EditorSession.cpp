/*
 * Builds an editor session and keeps its parts in step. The constructor installs the recording
 * handler on the controller, applies the starting values and then calls open(). open() attaches a
 * fresh view, runs the host window's loop until a viewable child window appears, and binds the
 * pointer to that window. reopen() drops the pointer, then the view, before opening again. The
 * destructor drops the view before it unsets the handler.
 */
#include "Vst3EditorSession.h"

#include <stdexcept>

using namespace Steinberg;

Vst3EditorSession::Vst3EditorSession (RecordingComponentHandler::ContextMenus menus, const StartingValues& startingValues)
    : handler (menus),
      window (EditorPicture::editorWidth, EditorPicture::editorHeight)
{
    // Hosts hand the controller its handler before anything else can call it.
    if (plugin.controller->setComponentHandler (&handler) != kResultOk)
        throw std::runtime_error ("the controller refused the component handler");

    // Values are set before open() so that the editor's first picture already shows them.
    for (const auto& [id, value] : startingValues)
        plugin.controller->setParamNormalized (id, value);

    open();
}

Vst3EditorSession::~Vst3EditorSession()
{
    // Closing the view first leaves the handler in place for anything the editor sends while it
    // detaches.
    view.reset();
    plugin.controller->setComponentHandler (nullptr);
}

void Vst3EditorSession::open()
{
    view.emplace (plugin, window);
    if (view->view == nullptr || ! view->attached)
        throw std::runtime_error ("the editor did not open in the host's window");

    // The plug-in's window is the host window's only child once it is shown.
    const auto host = reinterpret_cast<std::uintptr_t> (window.nativeHandle());
    // Cleared so that a reopen cannot keep the window id of the editor it just closed.
    editorWindow = 0;

    // Polls in steps of eventGap for up to patience (3000 ms) and stops at the first step that
    // finds a window; if several children are viewable, the last one listed is taken.
    for (auto waited = std::chrono::milliseconds (0); waited < patience && editorWindow == 0; waited += PointerGestures::eventGap)
    {
        window.runFor (PointerGestures::eventGap);
        for (const auto child : probe.children (host))
            if (const auto g = probe.geometry (child); g && g->viewable)
                editorWindow = child;
    }

    if (editorWindow == 0)
        throw std::runtime_error ("the plug-in showed no window inside the host's");

    pointer.emplace (probe, editorWindow, [this] (std::chrono::milliseconds d) { window.runFor (d); });
}

void Vst3EditorSession::reopen()
{
    // The pointer targets the old editor's window, so it goes before the view that owns that
    // window.
    pointer.reset();
    view.reset();
    open();
}

EditorPicture::Picture Vst3EditorSession::settledPicture()
{
    // Parks the pointer 50 pixels beyond the editor's bottom-right corner, outside every control.
    pointer->moveTo (EditorPicture::editorWidth + 50, EditorPicture::editorHeight + 50);
    // Allows twice patience, 6000 ms, for the picture to stop changing.
    return EditorPicture::settle ([this] { return window.capture(); }, [this] (std::chrono::milliseconds d) { window.runFor (d); }, 2 * patience);
}
