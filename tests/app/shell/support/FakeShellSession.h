/*
 * Stands in for the shell's session with no engine behind it, so a test can script the session's
 * answers and inspect what was asked of it. Input goes in through public fields: queued batches
 * feed update, and the state queries return their fields as they stand. Output comes back through
 * the call log, the posted and deferred lists and the reducer pointers. The two sides are not
 * connected: a posted message does not turn up in a later update, and a logged call changes no
 * state field.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/shell/delegate/IShellSession.h"
#include "vekit/base/UIMessage.h"

namespace shell_test {

// Records every session call by name in one log, hands out the messages a
// test queued as the next update's batch, and keeps what is posted.
class FakeShellSession : public zo::kesk::IShellSession {
public:
    // Names stand in call order, so a test can check sequence as well as number. State queries,
    // plain getters and the two post methods leave no entry, and arguments are not kept here.
    std::vector<std::string> calls;
    // One inner list of message types per update call, taken from the front; an empty inner list
    // scripts an update that brings nothing.
    std::vector<std::vector<uint32_t>> batches;
    std::vector<zo::vekit::UIMessage> posted;
    // Pointers from the latest setWaveformReducers call, in its argument order. They are not
    // owned, so they are usable only while the caller's objects live.
    std::vector<zo::kesk::IWaveformDataReducer*> reducers;
    // The frame count and flag are stored as passed: no countdown runs and no duplicate is
    // dropped, so posting the same message twice gives two entries.
    struct Deferred {
        zo::vekit::UIMessage message;
        int frames;
        bool keepDuplicates;
    };
    std::vector<Deferred> deferred;
    // This and the flags below are set by the test itself; enterBackground, for example, leaves
    // hibernated as it was.
    int64_t position = 0;
    bool hibernated = false;
    bool audioAlive = false;
    bool anyDeckPlaying = false;
    bool anyDeckLoaded = false;
    bool regularUpdates = false;
    bool recording = false;
    bool uploadPending = false;
    bool uploadRunning = false;

    // Uses up one batch per call and adds to out without clearing it. With batches {{5}, {}, {7,
    // 7}}, four calls add 1, 0, 2 and 0 messages and return true, false, true and false.
    bool update(zo::vekit::SimplePtrArray<zo::vekit::UIMessage*>& out) override
    {
        calls.push_back("update");
        if (batches.empty()) {
            return false;
        }
        for (uint32_t type : batches.front()) {
            // The fake keeps no pointer to the new message, so its release is left to the
            // receiving side.
            out.add(new zo::vekit::UIMessage(type));
        }
        // Must be read before the erase, which destroys the front batch.
        const bool any = !batches.front().empty();
        batches.erase(batches.begin());
        return any;
    }
    void postUIMessage(const zo::vekit::UIMessage& message) override { posted.push_back(message); }
    void postDeferredUIMessage(const zo::vekit::UIMessage& message, int frames, bool keepDuplicates) override
    {
        deferred.push_back({ message, frames, keepDuplicates });
    }
    void initialize(std::shared_ptr<zo::kesk::DirectoryMap>) override { calls.push_back("initialize"); }
    void setVersionString(const zo::vekit::String&) override { calls.push_back("setVersionString"); }
    void setVendorId(const zo::vekit::String&) override { calls.push_back("setVendorId"); }
    void setWaveformReducers(zo::kesk::IWaveformDataReducer* highRes, zo::kesk::IWaveformDataReducer* stripe,
        zo::kesk::IWaveformDataReducer* liveStripe) override
    {
        calls.push_back("setWaveformReducers");
        reducers = { highRes, stripe, liveStripe };
    }
    void start() override { calls.push_back("start"); }
    int64_t samplePosition() const override { return position; }
    void restartAudioOutput() override { calls.push_back("restartAudioOutput"); }
    void processCommands() override { calls.push_back("processCommands"); }
    void saveSession() override { calls.push_back("saveSession"); }
    void enterBackground() override { calls.push_back("enterBackground"); }
    void enterForeground() override { calls.push_back("enterForeground"); }
    bool isOutputHibernated() const override { return hibernated; }
    bool keepsAudioAlive() override { return audioAlive; }
    bool isAnyDeckPlaying() const override { return anyDeckPlaying; }
    bool isAnyDeckLoaded() const override { return anyDeckLoaded; }
    bool needsRegularUpdates() const override { return regularUpdates; }
    bool isRecording() const override { return recording; }
    bool isMixUploadPending() const override { return uploadPending; }
    bool isMixUploadRunning() const override { return uploadRunning; }
    void repostMixUploadStatus() override { calls.push_back("repostMixUploadStatus"); }
    void onWillResignActive() override { calls.push_back("onWillResignActive"); }
    void onDidBecomeActive() override { calls.push_back("onDidBecomeActive"); }
    void onRemoteControlToggle() override { calls.push_back("onRemoteControlToggle"); }
    void shutdown() override { calls.push_back("shutdown"); }
    void pauseDecks() override { calls.push_back("pauseDecks"); }
    // The root screen's requests: recorded by name, answers empty.
    void handleCommand(Command&) override { calls.push_back("handleCommand"); }
    zo::kesk::AssetDataSource* assetDataSource() override { return nullptr; }
    zo::vekit::String getListEntryDetail(int, int) override { return {}; }
    zo::vekit::String getAssetTitle(const AssetResID&) override { return {}; }
    void prepareMixUpload(const AssetResID&, const zo::vekit::String&) override { calls.push_back("prepareMixUpload"); }
    void markFeatureSeen(const zo::vekit::String&) override { calls.push_back("markFeatureSeen"); }
    void markNewFeatureSeen(const zo::vekit::String&) override { calls.push_back("markNewFeatureSeen"); }
    void markFeatureDismissed(const zo::vekit::String&) override { calls.push_back("markFeatureDismissed"); }
    void addRecentSearchString(const zo::vekit::String&) override { calls.push_back("addRecentSearchString"); }
    bool isDropboxDialogDismissed() override { return false; }
    // The value is dropped: isDropboxDialogDismissed still answers false after true is passed
    // here.
    void setDropboxDialogDismissed(bool) override { calls.push_back("setDropboxDialogDismissed"); }
    int getCollectionSyncState() override { return 0; }
    zo::vekit::String getHelpUrl() override { return {}; }

    // How often a call of that name was recorded.
    int count(const std::string& name) const;
};

} // namespace shell_test
