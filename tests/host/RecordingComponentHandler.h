#pragma once

#include "HostEdits.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstcontextmenu.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <memory>
#include <vector>

// A host's component handler that keeps everything the plug-in's controller tells it: edits in
// order, restart flags, and the context menus it asks for and shows. Set it with the
// controller's setComponentHandler before creating the view, and let it outlive the controller.
class RecordingComponentHandler final : public Steinberg::Vst::IComponentHandler,
                                        public Steinberg::Vst::IComponentHandler2,
                                        public Steinberg::Vst::IComponentHandler3
{
public:
    // What the host does when asked for a context menu: hands out an empty menu of its own,
    // answers with no menu, or does not offer context menus at all (no IComponentHandler3).
    enum class ContextMenus { offered, refused, unsupported };

    explicit RecordingComponentHandler (ContextMenus menus = ContextMenus::offered);
    ~RecordingComponentHandler();

    RecordingComponentHandler (const RecordingComponentHandler&) = delete;
    RecordingComponentHandler& operator= (const RecordingComponentHandler&) = delete;

    struct MenuRequest
    {
        Steinberg::IPlugView* view;
        bool namedParameter; // false when the plug-in passed no ParamID pointer
        Steinberg::Vst::ParamID id;
    };

    struct Popup
    {
        Steinberg::UCoord x, y;
    };

    HostEdits edits() const;
    std::vector<Steinberg::int32> restarts() const;
    std::vector<MenuRequest> menuRequests() const;
    std::vector<Popup> popups() const;

    // Menus handed out and not yet released by the plug-in.
    int menusHeld() const;

    // Forgets what was recorded so far.
    void clear();

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;

    Steinberg::tresult PLUGIN_API setDirty (Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API requestOpenEditor (Steinberg::FIDString name) override;
    Steinberg::tresult PLUGIN_API startGroupEdit() override;
    Steinberg::tresult PLUGIN_API finishGroupEdit() override;

    Steinberg::Vst::IContextMenu* PLUGIN_API createContextMenu (Steinberg::IPlugView* plugView, const Steinberg::Vst::ParamID* paramID) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    struct Record;

private:
    ContextMenus menus;
    // Shared with the menus handed out, which the plug-in may release after the handler is gone.
    std::shared_ptr<Record> record;
};
