#pragma once

#include <vector>

#include "app/ui/frames/IHostFrameSession.h"
#include "vekit/base/UIMessage.h"

namespace screen_tour {

// The session as the root screen sees it, with nothing to say of its own:
// every command and notice dropped, the library the deck screen lists (its
// pickers list the same). Enough for the root screen to stand over a deck
// screen as the application shows it. Messages posted to it (the text
// field's reports among them) reach the root screen at its next tick, as
// the engine passes them on; a deferred one comes no later than that, as
// the walk lets the screens settle after each step anyway.
class StillHostFrameSession : public zo::kesk::IHostFrameSession {
public:
    std::vector<zo::vekit::UIMessage> posted; // for the root screen's next tick
    zo::kesk::AssetDataSource* library = nullptr; // not owned

    void handleCommand(Command&) override { }
    bool update(zo::vekit::SimplePtrArray<zo::vekit::UIMessage*>& out) override
    {
        for (const zo::vekit::UIMessage& message : posted) {
            out.add(new zo::vekit::UIMessage(message));
        }
        const bool any = !posted.empty();
        posted.clear();
        return any;
    }
    void postUIMessage(const zo::vekit::UIMessage& message) override { posted.push_back(message); }
    void postDeferredUIMessage(const zo::vekit::UIMessage& message, int, bool) override { posted.push_back(message); }
    zo::kesk::AssetDataSource* assetDataSource() override { return library; }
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
