#pragma once

#include "Vst3Plugin.h"
#include "X11HostWindow.h"

#include "pluginterfaces/gui/iplugview.h"

// The plug-in's editor view, made by its controller and attached to a host window for as long as
// this lives, then removed and released the way hosts close an editor.
struct Vst3AttachedView
{
    // Made, given the window as its frame and attached at once, as most hosts open an editor.
    Vst3AttachedView (Vst3Plugin& plugin, X11HostWindow& window)
        : Vst3AttachedView (plugin)
    {
        if (view == nullptr)
            return;

        view->setFrame (&window);
        attach (window);
    }

    // Made only: the caller sets the frame and attaches when its host would.
    explicit Vst3AttachedView (Vst3Plugin& plugin)
        : view (plugin.controller->createView (Steinberg::Vst::ViewType::kEditor))
    {
    }

    bool attach (X11HostWindow& window)
    {
        attached = view->attached (window.nativeHandle(), Steinberg::kPlatformTypeX11EmbedWindowID) == Steinberg::kResultTrue;
        return attached;
    }

    ~Vst3AttachedView()
    {
        if (view == nullptr)
            return;

        if (attached)
            view->removed();
        view->setFrame (nullptr);
        view->release();
    }

    Vst3AttachedView (const Vst3AttachedView&) = delete;
    Vst3AttachedView& operator= (const Vst3AttachedView&) = delete;

    Steinberg::IPlugView* view;
    bool attached = false;
};
