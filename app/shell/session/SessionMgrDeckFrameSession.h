/*
 * Puts the session manager behind IDeckFrameSession, so that code holding that interface can work
 * with decks, playlists and streams without including SessionMgr's header. Its state is the
 * session reference, fixed at construction, and one data source that the first assetDataSource()
 * call builds from that session. Deck ids for the per-deck queries come from getDeckInfo, which is
 * asked by index.
 */
#pragma once

#include <memory>

#include "app/ui/browser/AssetDataSource.h"
#include "app/ui/frames/IDeckFrameSession.h"

namespace zo::kesk {

class SessionMgr;

// The deck screens' session operations on the one session manager
// (borrowed): its commands, deck queries and library operations. Main
// thread only.
class SessionMgrDeckFrameSession : public IDeckFrameSession {
public:
    // Keeps a reference and copies nothing, so the session must outlive this object.
    explicit SessionMgrDeckFrameSession(SessionMgr& session)
        : m_session(session)
    {
    }

    // The command is passed by non-const reference and may come back changed.
    void handleCommand(Command& command) override;
    void postDeferredUIMessage(const zo::vekit::UIMessage& message, int frames, bool keepDuplicates) override;
    void onFeatureUsed(const zo::vekit::String& feature) override;
    bool getDeckInfo(int index, DeckFrameDeckInfo& out) override;
    // Asked by position, unlike the neighbouring deck queries, which take a deck id; both are
    // plain ints.
    bool isDeckAudible(int position) override;
    bool isLoadBlockEnabled() const override;
    bool isDeckLoopActive(int deckId) override;
    void getDeckLoopTimes(int deckId, int64_t& loopIn, int64_t& loopOut) override;
    void getDeckClipData(int deckId, std::vector<ClipData>& out) override;
    void getDeckHotCues(
        int deckId, zo::vekit::SimplePtrArray<CuePoint*>& cues, std::optional<CuePoint>& floating) override;
    bool getHotCueTouchTime(int deckId, int64_t& time) override;
    void getDeckPlayPosition(int deckId, DeckPlayPosition& out) override;
    bool getDeckActiveRange(int deckId, int64_t& start, int64_t& end, bool& momentary) override;
    int64_t getMasterTick() const override;
    // The returned ref holds its own reference to the stream and drops it when destroyed. An empty
    // ref means that the session gave no stream.
    PlotStreamRef recordingStripeStream(const AssetResID& recording) override;
    PlotStreamRef recordingPlotStream(const AssetResID& recording) override;
    bool getCoverArt(const AssetResID& track, CoverArt& out) override;
    // Not const, because the first call creates the source. The result is never null: a failed
    // allocation throws instead.
    AssetDataSource* assetDataSource() override;
    void insertAssetsIntoPlaylist(
        int32_t listId, int32_t row, const std::vector<uint32_t>& ids, int32_t sourceList) override;
    void insertAssetIntoPlaylist(int32_t listId, int32_t row, uint32_t id) override;
    void queueForAutomaticMode(const std::vector<uint32_t>& ids, int32_t sourceList) override;
    void movePlaylistEntries(
        int32_t listId, int32_t targetListId, int32_t targetRow, const std::vector<uint32_t>& rows) override;
    void deletePlaylists(const std::vector<int32_t>& rows) override;
    void createPlaylistWithAssets(const zo::vekit::String& name, const std::vector<uint32_t>& ids, int32_t sourceList,
        int32_t parentList, int32_t parentRow) override;
    void createPlaylist(
        const zo::vekit::String& name, uint32_t assetIndex, int32_t parentList, int32_t parentRow) override;
    void renamePlaylist(int32_t listId, const AssetResID& row, const zo::vekit::String& name) override;
    bool renameRecording(const AssetResID& recording, const zo::vekit::String& name) override;
    void createPlaylistFolder(const zo::vekit::String& name, int32_t parentList, int32_t parentRow) override;
    bool getListAssetIds(int32_t listId, std::vector<int32_t>& ids) override;
    void addRecentSearchString(const zo::vekit::String& text) override;

private:
    // Also has to outlive m_dataSource, which is given a pointer to this session's asset manager.
    SessionMgr& m_session;
    // The browser tables' view of the session's library, made on first use.
    std::unique_ptr<AssetDataSource> m_dataSource;
};

} // namespace zo::kesk
