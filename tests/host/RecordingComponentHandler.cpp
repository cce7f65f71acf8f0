/*
 * Records what a plug-in's controller calls on its host's component handler into a Record held by
 * shared pointer and guarded by one mutex. The getters return copies taken under that lock, so
 * tests can read them from any thread. Context menus handed out share the same Record, count
 * themselves in menusHeld while alive, and note each popup position, so a test can see whether the
 * plug-in released every menu, even after the handler is gone.
 */
#include "RecordingComponentHandler.h"

#include <atomic>
#include <mutex>

using namespace Steinberg;

struct RecordingComponentHandler::Record
{
    mutable std::mutex lock;
    HostEdits edits;
    std::vector<int32> restarts;
    std::vector<MenuRequest> menuRequests;
    std::vector<Popup> popups;
    // Counts live RecordingContextMenu objects: each one raises it in its constructor and lowers
    // it in its destructor.
    int menusHeld = 0;
};

namespace
{
// The host's context menu: no items of its own; it only notes where it was asked to appear.
class RecordingContextMenu final : public Vst::IContextMenu
{
public:
    explicit RecordingContextMenu (std::shared_ptr<RecordingComponentHandler::Record> r) : record (std::move (r))
    {
        const std::lock_guard<std::mutex> guard (record->lock);
        // The count is lowered again only when the plug-in releases its last reference, so a menu
        // never released leaves it above zero.
        ++record->menusHeld;
    }

    ~RecordingContextMenu()
    {
        const std::lock_guard<std::mutex> guard (record->lock);
        --record->menusHeld;
    }

    // The menu reports no items, and it accepts adds and removes without keeping them.
    int32 PLUGIN_API getItemCount() override { return 0; }
    tresult PLUGIN_API getItem (int32, Item&, Vst::IContextMenuTarget**) override { return kInvalidArgument; }
    tresult PLUGIN_API addItem (const Item&, Vst::IContextMenuTarget*) override { return kResultOk; }
    tresult PLUGIN_API removeItem (const Item&, Vst::IContextMenuTarget*) override { return kResultOk; }

    tresult PLUGIN_API popup (UCoord x, UCoord y) override
    {
        const std::lock_guard<std::mutex> guard (record->lock);
        record->popups.push_back ({ x, y });
        return kResultOk;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, Vst::IContextMenu::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            // Each interface pointer handed out carries its own reference, which the caller must
            // release.
            addRef();
            *obj = static_cast<Vst::IContextMenu*> (this);
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return ++references; }

    uint32 PLUGIN_API release() override
    {
        const auto left = --references;
        // The count starts at 1 for the reference createContextMenu hands over, so one release by
        // the plug-in deletes the menu.
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<uint32> references { 1 };
    std::shared_ptr<RecordingComponentHandler::Record> record;
};
}

RecordingComponentHandler::RecordingComponentHandler (ContextMenus m)
    : menus (m), record (std::make_shared<Record>())
{
}

RecordingComponentHandler::~RecordingComponentHandler() = default;

HostEdits RecordingComponentHandler::edits() const
{
    const std::lock_guard<std::mutex> guard (record->lock);
    return record->edits;
}

std::vector<int32> RecordingComponentHandler::restarts() const
{
    const std::lock_guard<std::mutex> guard (record->lock);
    return record->restarts;
}

std::vector<RecordingComponentHandler::MenuRequest> RecordingComponentHandler::menuRequests() const
{
    const std::lock_guard<std::mutex> guard (record->lock);
    return record->menuRequests;
}

std::vector<RecordingComponentHandler::Popup> RecordingComponentHandler::popups() const
{
    const std::lock_guard<std::mutex> guard (record->lock);
    return record->popups;
}

int RecordingComponentHandler::menusHeld() const
{
    const std::lock_guard<std::mutex> guard (record->lock);
    return record->menusHeld;
}

void RecordingComponentHandler::clear()
{
    const std::lock_guard<std::mutex> guard (record->lock);
    record->edits.clear();
    record->restarts.clear();
    record->menuRequests.clear();
    // menusHeld is left alone because it counts menus still alive, not something recorded.
    record->popups.clear();
}

tresult PLUGIN_API RecordingComponentHandler::beginEdit (Vst::ParamID id)
{
    const std::lock_guard<std::mutex> guard (record->lock);
    record->edits.push_back ({ HostEdit::begin, id, 0.0 });
    return kResultOk;
}

tresult PLUGIN_API RecordingComponentHandler::performEdit (Vst::ParamID id, Vst::ParamValue valueNormalized)
{
    const std::lock_guard<std::mutex> guard (record->lock);
    record->edits.push_back ({ HostEdit::perform, id, valueNormalized });
    return kResultOk;
}

tresult PLUGIN_API RecordingComponentHandler::endEdit (Vst::ParamID id)
{
    const std::lock_guard<std::mutex> guard (record->lock);
    record->edits.push_back ({ HostEdit::end, id, 0.0 });
    return kResultOk;
}

tresult PLUGIN_API RecordingComponentHandler::restartComponent (int32 flags)
{
    const std::lock_guard<std::mutex> guard (record->lock);
    record->restarts.push_back (flags);
    return kResultOk;
}

// Edits, restarts and menu requests are the only calls recorded. Dirty marks and group edits are
// accepted and dropped, and a request to open an editor is refused.
tresult PLUGIN_API RecordingComponentHandler::setDirty (TBool) { return kResultOk; }
tresult PLUGIN_API RecordingComponentHandler::requestOpenEditor (FIDString) { return kResultFalse; }
tresult PLUGIN_API RecordingComponentHandler::startGroupEdit() { return kResultOk; }
tresult PLUGIN_API RecordingComponentHandler::finishGroupEdit() { return kResultOk; }

Vst::IContextMenu* PLUGIN_API RecordingComponentHandler::createContextMenu (IPlugView* plugView, const Vst::ParamID* paramID)
{
    {
        // The lock is released before the menu is built, because RecordingContextMenu's
        // constructor takes the same non-recursive mutex; holding it here would deadlock.
        const std::lock_guard<std::mutex> guard (record->lock);
        // Without a ParamID pointer, the request is stored with id 0.
        record->menuRequests.push_back ({ plugView, paramID != nullptr, paramID != nullptr ? *paramID : 0 });
    }

    // The caller owns the reference it is handed.
    return menus == ContextMenus::offered ? new RecordingContextMenu (record) : nullptr;
}

tresult PLUGIN_API RecordingComponentHandler::queryInterface (const TUID iid, void** obj)
{
    // The handler's addRef and release do nothing, so the pointers handed out here take no
    // reference, and whoever creates the handler owns it.
    if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        *obj = static_cast<Vst::IComponentHandler*> (this);
        return kResultOk;
    }

    if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler2::iid))
    {
        *obj = static_cast<Vst::IComponentHandler2*> (this);
        return kResultOk;
    }

    // Only unsupported hides IComponentHandler3. With refused, the plug-in still reaches
    // createContextMenu but gets nullptr from it.
    if (menus != ContextMenus::unsupported && FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler3::iid))
    {
        *obj = static_cast<Vst::IComponentHandler3*> (this);
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}
