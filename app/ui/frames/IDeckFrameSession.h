#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/audio/plot/PlotStreamRef.h"
#include "core/library/records/CuePoint.h"
#include "core/playback/ClipData.h"
#include "core/playback/DeckPlayPosition.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/ICCommandHandler.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"
#include "vekit/base/UIMessage.h"

namespace zo::kesk {

class AssetDataSource;
struct CoverArt;

// One engine deck as the deck frames see it.
struct DeckFrameDeckInfo {
    int deckId = 0;
    int position = 0; // screen position: 0 and 1 are the two visible decks
    AssetResID asset;
};

// What the deck frames need of the session: commands go through
// handleCommand and run at once; the rest are the session's queries and
// library operations. Main thread only.
class IDeckFrameSession : public ICCommandHandler {
public:
    ~IDeckFrameSession() override = default;

    virtual void postDeferredUIMessage(const zo::vekit::UIMessage& message, int frames, bool keepDuplicates) = 0;
    virtual void onFeatureUsed(const zo::vekit::String& feature) = 0;

    // --- Decks (false, 0 or empty for a missing deck) ---
    // The deck at index in engine order; false past the last one.
    virtual bool getDeckInfo(int index, DeckFrameDeckInfo& out) = 0;
    virtual bool isDeckAudible(int position) = 0;
    virtual bool isLoadBlockEnabled() const = 0;
    virtual bool isDeckLoopActive(int deckId) = 0;
    // Loop in and out in 100-ns units; 0 when not reported.
    virtual void getDeckLoopTimes(int deckId, int64_t& loopIn, int64_t& loopOut) = 0;
    // The clips loaded on the deck (the first is the shown track).
    virtual void getDeckClipData(int deckId, std::vector<ClipData>& out) = 0;
    virtual void getDeckHotCues(
        int deckId, zo::vekit::SimplePtrArray<CuePoint*>& cues, std::optional<CuePoint>& floating)
        = 0;
    // The touched hot cue's time (100 ns) in hot-cue touch mode; else false.
    virtual bool getHotCueTouchTime(int deckId, int64_t& time) = 0;
    virtual void getDeckPlayPosition(int deckId, DeckPlayPosition& out) = 0;
    virtual bool getDeckActiveRange(int deckId, int64_t& start, int64_t& end, bool& momentary) = 0;
    // Master clock in ticks (4096 per beat).
    virtual int64_t getMasterTick() const = 0;
    // The recording's overview and scrolling plot streams; empty when it has none.
    virtual PlotStreamRef recordingStripeStream(const AssetResID& recording) = 0;
    virtual PlotStreamRef recordingPlotStream(const AssetResID& recording) = 0;
    virtual bool getCoverArt(const AssetResID& track, CoverArt& out) = 0;

    // --- Library ---
    // The library data source the browser shows; may be null.
    virtual AssetDataSource* assetDataSource() = 0;
    // Ids are asset indices; with a source list, row numbers of that list.
    virtual void insertAssetsIntoPlaylist(
        int32_t listId, int32_t row, const std::vector<uint32_t>& ids, int32_t sourceList)
        = 0;
    virtual void insertAssetIntoPlaylist(int32_t listId, int32_t row, uint32_t id) = 0;
    // The tracks join the automatic mode's queue, "Now Playing" (ids as above).
    virtual void queueForAutomaticMode(const std::vector<uint32_t>& ids, int32_t sourceList) = 0;
    virtual void movePlaylistEntries(
        int32_t listId, int32_t targetListId, int32_t targetRow, const std::vector<uint32_t>& rows)
        = 0;
    // Collects the playlist nodes of those rows (nothing is deleted here).
    virtual void deletePlaylists(const std::vector<int32_t>& rows) = 0;
    virtual void createPlaylistWithAssets(const zo::vekit::String& name, const std::vector<uint32_t>& ids,
        int32_t sourceList, int32_t parentList, int32_t parentRow)
        = 0;
    virtual void createPlaylist(
        const zo::vekit::String& name, uint32_t assetIndex, int32_t parentList, int32_t parentRow)
        = 0;
    virtual void renamePlaylist(int32_t listId, const AssetResID& row, const zo::vekit::String& name) = 0;
    virtual bool renameRecording(const AssetResID& recording, const zo::vekit::String& name) = 0;
    virtual void createPlaylistFolder(const zo::vekit::String& name, int32_t parentList, int32_t parentRow) = 0;
    // The playlist's ancestor path, top folder first; false for an unknown list.
    virtual bool getListAssetIds(int32_t listId, std::vector<int32_t>& ids) = 0;
    virtual void addRecentSearchString(const zo::vekit::String& text) = 0;
};

} // namespace zo::kesk
