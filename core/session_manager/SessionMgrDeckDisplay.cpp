// What the deck and recording screens draw: the slicer's active range, the
// hot cues with the floating cue, and the plot streams of a recording.

#include "core/audio/sampler/SynthEngine.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionMgr.h"

namespace zo::kesk {

using zo::vekit::SimplePtrArray;

bool SessionMgr::getDeckActiveRange(uint32_t deckId, int64_t& start, int64_t& end, bool& momentary) const
{
    const DeckController* deck = findDeck(deckId);
    return deck && deck->getPlayer()->GetSliceRange(start, end, momentary);
}

void SessionMgr::getDeckHotCues(
    uint32_t deckId, SimplePtrArray<CuePoint*>& cues, std::optional<CuePoint>& floating) const
{
    // The screens keep their array between frames: stale cues must not stay.
    cues.clear();
    floating.reset();
    const DeckController* deck = findDeck(deckId);
    if (!deck)
        return;
    const DeckPlayer* player = deck->getPlayer();
    player->CopyHotCues(cues);
    if (player->IsFloatingCueSet())
        floating = player->GetFloatingCue();
}

bool SessionMgr::getRecordingStripeStream(const AssetResID& recording, PlotStream*& out)
{
    return m_engine.Sampler().GetRecordingStripeStream(recording, out);
}

bool SessionMgr::getRecordingPlotStream(const AssetResID& recording, PlotStream*& out)
{
    return m_engine.Sampler().GetRecordingPlotStream(recording, out);
}

bool SessionMgr::setWaveformReducers(
    IWaveformDataReducer* highRes, IWaveformDataReducer* stripe, IWaveformDataReducer* live)
{
    return m_engine.Sampler().SetPlotReducers(highRes, stripe, live);
}

} // namespace zo::kesk
