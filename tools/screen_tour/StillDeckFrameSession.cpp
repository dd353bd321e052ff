/*
 * Answers a deck screen's questions from tables held in memory, so the screen can be shown with
 * tracks that have no audio behind them. loadTwoTracks fills the tables, and the getters then look
 * things up: clips, play times and loops by deck id, plots and stripes by asset. Commands from the
 * screen are recorded, and a track info request can also put a reply in the caller's queue.
 */
#include "StillDeckFrameSession.h"

#include "core/audio/plot/PlotStreamStripe.h"
#include "core/playback/DeckPlayPosition.h"
#include "tools/screen_tour/TourPlotStream.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/CommandKeys.h"

namespace screen_tour {

namespace {

constexpr int64_t kTicksPerSecond = 10000000; // 100-ns units
constexpr int64_t kTrackSeconds = 150;

} // namespace

// Needs at least two entries in decks, since the first two are written by index before the loop
// runs over them all.
void StillDeckFrameSession::loadTwoTracks()
{
    decks[0].asset = AssetResID(11, 1);
    decks[1].asset = AssetResID(22, 1);
    clips.clear();
    stripes.clear();
    plots.clear();
    // The tempi the tour gives the two tracks.
    const float tempi[] = { 124.0f, 98.5f };
    for (std::size_t i = 0; i < decks.size(); ++i) {
        const zo::kesk::DeckFrameDeckInfo& deck = decks[i];
        zo::kesk::ClipData clip;
        clip.asset = deck.asset;
        // In 100-ns units: 150 s * 10000000 = 1500000000.
        clip.length = kTrackSeconds * kTicksPerSecond;
        clips[deck.deckId] = clip;
        auto plot = zo::vekit::makeRef<TourPlotStream>(kTrackSeconds, tempi[i % 2]);
        stripes[deck.asset] = plot->makeStripe();
        plots[deck.asset] = plot;
    }
    // Times on the screen differ from deck to deck and from zero.
    playTimes = { { decks[0].deckId, 12 * kTicksPerSecond } };
}

void StillDeckFrameSession::handleCommand(Command& command)
{
    commands.push_back(command);
    int32_t list = 0;
    int32_t row = -1;
    zo::vekit::UIMessage info;
    // The tests run left to right, so the library is asked only once both ids have been read from
    // the command.
    if (replies != nullptr && command.getType() == kCmdShowTrackInfo && command.getParam(CommandKey::kListId, list)
        && command.getParam(CommandKey::kRowId, row) && library.trackInfo(list, row, info)) {
        replies->push_back(info);
    }
}

bool StillDeckFrameSession::getDeckInfo(int index, zo::kesk::DeckFrameDeckInfo& out)
{
    if (index < 0 || index >= static_cast<int>(decks.size())) {
        return false;
    }
    out = decks[static_cast<std::size_t>(index)];
    return true;
}

void StillDeckFrameSession::getDeckClipData(int deckId, std::vector<zo::kesk::ClipData>& out)
{
    if (auto it = clips.find(deckId); it != clips.end()) {
        // Appends without clearing, so what the caller already had in out stays.
        out.push_back(it->second);
    }
}

void StillDeckFrameSession::getDeckPlayPosition(int deckId, DeckPlayPosition& out)
{
    if (auto it = playTimes.find(deckId); it != playTimes.end()) {
        out.m_playTime = it->second;
    }
}

bool StillDeckFrameSession::getDeckActiveRange(int deckId, int64_t& start, int64_t& end, bool& momentary)
{
    auto it = loops.find(deckId);
    if (it == loops.end()) {
        // start, end and momentary are left untouched when the deck has no loop.
        return false;
    }
    start = it->second.first;
    end = it->second.second;
    momentary = false;
    return true;
}

zo::kesk::PlotStreamRef StillDeckFrameSession::recordingPlotStream(const AssetResID& asset)
{
    auto it = plots.find(asset);
    return it != plots.end() ? it->second : zo::kesk::PlotStreamRef();
}

zo::kesk::PlotStreamRef StillDeckFrameSession::recordingStripeStream(const AssetResID& asset)
{
    auto it = stripes.find(asset);
    return it != stripes.end() ? it->second : zo::kesk::PlotStreamRef();
}

} // namespace screen_tour
