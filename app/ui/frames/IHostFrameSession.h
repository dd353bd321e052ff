#pragma once

#include "vekit/base/AssetResID.h"
#include "vekit/base/ICCommandHandler.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"
#include "vekit/base/UIMessage.h"

namespace zo::kesk {

class AssetDataSource;

// What the root host frame needs of the session: the per-frame update that
// yields the frame's UI messages, the queues it posts answers to, the
// commands its overlays send (executed at once) and the few session
// operations its name boxes, picker and notification centre call.
class IHostFrameSession : public ICCommandHandler {
public:
    ~IHostFrameSession() override = default;
    // Appends the frame's messages to out (which owns them); true when any.
    virtual bool update(zo::vekit::SimplePtrArray<zo::vekit::UIMessage*>& out) = 0;
    virtual void postUIMessage(const zo::vekit::UIMessage& message) = 0;
    virtual void postDeferredUIMessage(const zo::vekit::UIMessage& message, int frames, bool keepDuplicates) = 0;

    // The browser's library data source, which the picker shows; may be null.
    virtual AssetDataSource* assetDataSource() = 0;
    // The name of a list entry (empty when none).
    virtual zo::vekit::String getListEntryDetail(int listId, int row) = 0;
    virtual zo::vekit::String getAssetTitle(const AssetResID& asset) = 0;
    // Starts encoding a recording for upload under the name the user typed.
    virtual void prepareMixUpload(const AssetResID& recording, const zo::vekit::String& name) = 0;
    // Notification centre actions on a notice key.
    virtual void markFeatureSeen(const zo::vekit::String& key) = 0;
    virtual void markNewFeatureSeen(const zo::vekit::String& key) = 0;
    virtual void markFeatureDismissed(const zo::vekit::String& key) = 0;
    virtual void addRecentSearchString(const zo::vekit::String& text) = 0;
    virtual bool isDropboxDialogDismissed() = 0;
    virtual void setDropboxDialogDismissed(bool dismissed) = 0;
    // The collection-sync provider's state (0 without collection sync).
    virtual int getCollectionSyncState() = 0;
    // The help article's address from the settings; empty when none is set.
    virtual zo::vekit::String getHelpUrl() = 0;
};

} // namespace zo::kesk
