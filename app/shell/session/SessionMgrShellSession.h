/*
 * Puts the session manager behind IShellSession, serving both the shell's run of the app and the
 * requests of the root screen. It keeps only the borrowed session and a data source for the
 * browser tables. Code that holds this concrete class, not just the interface, can also reach the
 * manager itself through session().
 */
#pragma once

#include <memory>

#include "app/shell/delegate/IShellSession.h"
#include "app/ui/browser/AssetDataSource.h"

namespace zo::kesk {

class SessionMgr;

// The shell's session operations on the one session manager (borrowed).
class SessionMgrShellSession : public IShellSession {
public:
    // The session is referenced, not copied, and must stay alive longer than this object.
    explicit SessionMgrShellSession(SessionMgr& session)
        : m_session(session)
    {
    }

    bool update(zo::vekit::SimplePtrArray<zo::vekit::UIMessage*>& out) override;
    void postUIMessage(const zo::vekit::UIMessage& message) override;
    void postDeferredUIMessage(const zo::vekit::UIMessage& message, int frames, bool keepDuplicates) override;
    // The folder map is under shared ownership, so it can live on in the session after the caller
    // lets go of it.
    void initialize(std::shared_ptr<DirectoryMap> folders) override;
    void setVersionString(const zo::vekit::String& version) override;
    void setVendorId(const zo::vekit::String& vendorId) override;
    void setWaveformReducers(
        IWaveformDataReducer* highRes, IWaveformDataReducer* stripe, IWaveformDataReducer* liveStripe) override;
    void start() override;
    // Reads a single atomic and takes no lock.
    int64_t samplePosition() const override;
    void restartAudioOutput() override;
    void processCommands() override;
    // Can take as long as a library load, since the library is brought in before the file is
    // written.
    void saveSession() override;
    void enterBackground() override;
    void enterForeground() override;
    bool isOutputHibernated() const override;
    bool keepsAudioAlive() override;
    bool isAnyDeckPlaying() const override;
    bool isAnyDeckLoaded() const override;
    bool needsRegularUpdates() const override;
    bool isRecording() const override;
    bool isMixUploadPending() const override;
    bool isMixUploadRunning() const override;
    void repostMixUploadStatus() override;
    void onWillResignActive() override;
    void onDidBecomeActive() override;
    void onRemoteControlToggle() override;
    void pauseDecks() override;
    void shutdown() override;
    // The root screen's own requests (SessionMgrShellSessionHostFrame.cpp).
    void handleCommand(Command& command) override;
    AssetDataSource* assetDataSource() override;
    zo::vekit::String getListEntryDetail(int listId, int row) override;
    zo::vekit::String getAssetTitle(const AssetResID& asset) override;
    void prepareMixUpload(const AssetResID& recording, const zo::vekit::String& name) override;
    void markFeatureSeen(const zo::vekit::String& key) override;
    void markNewFeatureSeen(const zo::vekit::String& key) override;
    void markFeatureDismissed(const zo::vekit::String& key) override;
    void addRecentSearchString(const zo::vekit::String& text) override;
    bool isDropboxDialogDismissed() override;
    void setDropboxDialogDismissed(bool dismissed) override;
    int getCollectionSyncState() override;
    zo::vekit::String getHelpUrl() override;

    // Calls made through this reference bypass the steps added here, such as update()'s wait for
    // the library read and the library load ahead of a save. The caller borrows the session and
    // must not delete it.
    SessionMgr& session() { return m_session; }

private:
    // SessionMgrDeckFrameSession may wrap the same session, but each of the two classes has its
    // own m_dataSource, so a change made to one source object isn't made to the other.
    SessionMgr& m_session;
    // The browser tables' view of the session's library, made on first use.
    std::unique_ptr<AssetDataSource> m_dataSource;
};

} // namespace zo::kesk
