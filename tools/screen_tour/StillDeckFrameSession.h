#pragma once

#include <map>
#include <utility>
#include <vector>

#include "app/ui/frames/IDeckFrameSession.h"
#include "tools/screen_tour/TourLibrary.h"

namespace screen_tour {

// A session that plays nothing: the decks and their tracks are plain fields,
// commands and library operations are dropped but for the question of a
// focused track, which is answered from the library as the engine answers
// it, and messages the screens post to themselves come back to them. Enough for a deck screen to show each of its
// states.
class StillDeckFrameSession : public zo::kesk::IDeckFrameSession {
public:
    // Two engine decks, 1 at position 0 and 2 at position 1, as the engine
    // starts; nothing loaded.
    std::vector<zo::kesk::DeckFrameDeckInfo> decks = { { 1, 0, AssetResID() }, { 2, 1, AssetResID() } };
    std::map<int, zo::kesk::ClipData> clips; // by deck id
    TourLibrary library; // what the browser lists
    std::vector<Command> commands; // as the screens sent them, for the tour to answer
    std::map<int, int64_t> playTimes; // by deck id, 100-ns units
    std::map<int, std::pair<int64_t, int64_t>> loops; // the playing loop's start and end by deck id, 100-ns units
    std::map<AssetResID, zo::kesk::PlotStreamRef> stripes; // the overview per loaded track
    std::map<AssetResID, zo::kesk::PlotStreamRef> plots; // the scrolling waveform's data per loaded track
    std::map<int, zo::kesk::CuePoint> floatingCues; // the floating cue by deck id, where a deck has one
    int64_t masterTick = 0; // 4096 a beat
    // Where the answers to the screens' questions go, for the screens to
    // read at their next tick; null drops them.
    std::vector<zo::vekit::UIMessage>* replies = nullptr;

    // A track of two and a half minutes on each deck, deck A twelve
    // seconds in, each with its waveform and overview.
    void loadTwoTracks();

    void handleCommand(Command& command) override;
    // Back to the screens with the next tick's answers, as the engine passes
    // them on (the walk lets the screens settle after each step anyway).
    void postDeferredUIMessage(const zo::vekit::UIMessage& message, int, bool) override
    {
        if (replies != nullptr) {
            replies->push_back(message);
        }
    }
    void onFeatureUsed(const zo::vekit::String&) override { }
    bool getDeckInfo(int index, zo::kesk::DeckFrameDeckInfo& out) override;
    bool isDeckAudible(int) override { return false; }
    bool isLoadBlockEnabled() const override { return false; }
    bool isDeckLoopActive(int deckId) override { return loops.count(deckId) != 0; }
    void getDeckLoopTimes(int deckId, int64_t& loopIn, int64_t& loopOut) override
    {
        const auto it = loops.find(deckId);
        loopIn = it != loops.end() ? it->second.first : 0;
        loopOut = it != loops.end() ? it->second.second : 0;
    }
    void getDeckClipData(int deckId, std::vector<zo::kesk::ClipData>& out) override;
    void getDeckHotCues(int deckId, zo::vekit::SimplePtrArray<zo::kesk::CuePoint*>&,
        std::optional<zo::kesk::CuePoint>& floating) override
    {
        if (const auto it = floatingCues.find(deckId); it != floatingCues.end()) {
            floating = it->second;
        }
    }
    bool getHotCueTouchTime(int, int64_t& time) override
    {
        time = -10000000;
        return false;
    }
    void getDeckPlayPosition(int deckId, DeckPlayPosition& out) override;
    bool getDeckActiveRange(int deckId, int64_t& start, int64_t& end, bool& momentary) override;
    int64_t getMasterTick() const override { return masterTick; }
    zo::kesk::PlotStreamRef recordingStripeStream(const AssetResID& asset) override;
    zo::kesk::PlotStreamRef recordingPlotStream(const AssetResID& asset) override;
    bool getCoverArt(const AssetResID&, zo::kesk::CoverArt&) override { return false; }
    zo::kesk::AssetDataSource* assetDataSource() override { return &library; }
    void insertAssetsIntoPlaylist(int32_t, int32_t, const std::vector<uint32_t>&, int32_t) override { }
    void insertAssetIntoPlaylist(int32_t, int32_t, uint32_t) override { }
    void queueForAutomaticMode(const std::vector<uint32_t>&, int32_t) override { }
    void movePlaylistEntries(int32_t, int32_t, int32_t, const std::vector<uint32_t>&) override { }
    void deletePlaylists(const std::vector<int32_t>&) override { }
    void createPlaylistWithAssets(
        const zo::vekit::String&, const std::vector<uint32_t>&, int32_t, int32_t, int32_t) override
    {
    }
    void createPlaylist(const zo::vekit::String&, uint32_t, int32_t, int32_t) override { }
    void renamePlaylist(int32_t, const AssetResID&, const zo::vekit::String&) override { }
    bool renameRecording(const AssetResID&, const zo::vekit::String&) override { return false; }
    void createPlaylistFolder(const zo::vekit::String&, int32_t, int32_t) override { }
    bool getListAssetIds(int32_t, std::vector<int32_t>&) override { return false; }
    void addRecentSearchString(const zo::vekit::String&) override { }
};

} // namespace screen_tour
