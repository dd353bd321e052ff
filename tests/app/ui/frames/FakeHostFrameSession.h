/*
 * Two test doubles for the host frame: a session it pulls messages from and sends requests to, and
 * a deck frame that stores what is handed down. A test queues batches first; an update hands over
 * the front batch and drops it, while requests coming back pile up in order in the recording
 * vectors. The remaining public fields are canned answers that the getters return unchanged, so a
 * test sets them before the frame asks.
 */
#pragma once

#include <string>
#include <vector>

#include "app/ui/frames/IHostFrameSession.h"
#include "vekit/base/Command.h"
#include "vekit/base/UIMessage.h"
#include "vekit/ui/UIBaseFrame.h"

namespace frames_test {

// The session as the host frame sees it: hands out the batches a test
// queued, one per update, and records what the frame asks of it.
class FakeHostFrameSession : public zo::kesk::IHostFrameSession {
public:
    std::vector<std::vector<zo::vekit::UIMessage>> batches;
    struct Deferred {
        uint32_t type;
        int frames;
        bool keepDuplicates;
    };
    // Type and timing are kept, but not the message's other values, so a test cannot compare those
    // here.
    std::vector<Deferred> deferred;
    std::vector<Command> commands;
    // Session calls other than commands, with their arguments.
    std::vector<std::string> calls;

    // Borrowed: nothing here deletes it, so the test's source must outlive its use by the frame.
    zo::kesk::AssetDataSource* dataSource = nullptr;
    zo::vekit::String listEntryName;
    zo::vekit::String assetTitle;
    zo::vekit::String helpUrl;
    bool dropboxDialogDismissed = false;
    int collectionSyncState = 0;

    // With batches of two messages and one, the first call adds two, the second adds one, and the
    // third returns false. An empty batch still uses up a call.
    bool update(zo::vekit::SimplePtrArray<zo::vekit::UIMessage*>& out) override
    {
        if (batches.empty()) {
            return false;
        }
        for (const zo::vekit::UIMessage& message : batches.front()) {
            // A heap copy, because the stored batch is erased below; this class keeps no pointer
            // to the copy.
            out.add(new zo::vekit::UIMessage(message));
        }
        batches.erase(batches.begin());
        return out.size() > 0;
    }
    void postUIMessage(const zo::vekit::UIMessage&) override { }
    void postDeferredUIMessage(const zo::vekit::UIMessage& message, int frames, bool keepDuplicates) override
    {
        deferred.push_back({ message.getType(), frames, keepDuplicates });
    }
    void handleCommand(Command& command) override { commands.push_back(command); }
    zo::kesk::AssetDataSource* assetDataSource() override { return dataSource; }
    zo::vekit::String getListEntryDetail(int listId, int row) override
    {
        // List 8, row 2 is recorded as "getListEntryDetail 8 2"; the answer is the same for any
        // list and row.
        calls.push_back("getListEntryDetail " + std::to_string(listId) + " " + std::to_string(row));
        return listEntryName;
    }
    zo::vekit::String getAssetTitle(const AssetResID&) override { return assetTitle; }
    void prepareMixUpload(const AssetResID& recording, const zo::vekit::String& name) override
    {
        calls.push_back("prepareMixUpload " + std::to_string(recording.resid) + "/" + std::to_string(recording.restype)
            + " " + name.c_str());
    }
    void markFeatureSeen(const zo::vekit::String& key) override { calls.push_back(std::string("seen ") + key.c_str()); }
    void markNewFeatureSeen(const zo::vekit::String& key) override
    {
        calls.push_back(std::string("opened ") + key.c_str());
    }
    void markFeatureDismissed(const zo::vekit::String& key) override
    {
        calls.push_back(std::string("dismissed ") + key.c_str());
    }
    void addRecentSearchString(const zo::vekit::String& text) override
    {
        calls.push_back(std::string("search ") + text.c_str());
    }
    bool isDropboxDialogDismissed() override { return dropboxDialogDismissed; }
    void setDropboxDialogDismissed(bool dismissed) override
    {
        // Recorded without changing dropboxDialogDismissed, so the getter goes on returning what
        // the test set.
        calls.push_back(std::string("dropboxDialogDismissed ") + (dismissed ? "true" : "false"));
    }
    int getCollectionSyncState() override { return collectionSyncState; }
    zo::vekit::String getHelpUrl() override { return helpUrl; }
};

// Stands in for the deck frame: keeps every message handed down to it.
class RecordingDeckFrame : public zo::vekit::UIBaseFrame {
public:
    std::vector<zo::vekit::UIMessage> received;
    void handleEngineMessage(const zo::vekit::UIMessage& message) override { received.push_back(message); }
    std::vector<uint32_t> types() const
    {
        // Message types in order of arrival, repeats included, for comparing with one expected
        // list.
        std::vector<uint32_t> out;
        for (const zo::vekit::UIMessage& message : received) {
            out.push_back(message.getType());
        }
        return out;
    }
};

} // namespace frames_test
