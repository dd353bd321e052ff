#pragma once

#include "app/ui/frames/IHostFrameSession.h"

namespace screen_tour {

// The session as the root screen sees it, with nothing to say: no messages,
// no library, every command and notice dropped. Enough for the root screen
// to stand over a deck screen as the application shows it.
class StillHostFrameSession : public zo::kesk::IHostFrameSession {
public:
    void handleCommand(Command&) override { }
    bool update(zo::vekit::SimplePtrArray<zo::vekit::UIMessage*>&) override { return false; }
    void postUIMessage(const zo::vekit::UIMessage&) override { }
    void postDeferredUIMessage(const zo::vekit::UIMessage&, int, bool) override { }
    zo::kesk::AssetDataSource* assetDataSource() override { return nullptr; }
    zo::vekit::String getListEntryDetail(int, int) override { return {}; }
    zo::vekit::String getAssetTitle(const AssetResID&) override { return {}; }
    void prepareMixUpload(const AssetResID&, const zo::vekit::String&) override { }
    void markFeatureSeen(const zo::vekit::String&) override { }
    void markNewFeatureSeen(const zo::vekit::String&) override { }
    void markFeatureDismissed(const zo::vekit::String&) override { }
    void addRecentSearchString(const zo::vekit::String&) override { }
    bool isDropboxDialogDismissed() override { return true; }
    void setDropboxDialogDismissed(bool) override { }
    int getCollectionSyncState() override { return 0; }
    zo::vekit::String getHelpUrl() override { return {}; }
};

} // namespace screen_tour
