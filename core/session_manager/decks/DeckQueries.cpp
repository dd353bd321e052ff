// The deck screens' per-frame questions about one deck, by deck id.

#include "core/session_manager/decks/DeckQueries.h"

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/effects/EffectSlot.h"
#include "core/library/sets/MixSet.h"
#include "core/library/sets/Track.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/decks/DecksSessionLink.h"

namespace zo::kesk {

using zo::vekit::SimplePtrArray;

namespace {

// Folds a missing deck and a deck without a player into one null, so callers need a single test.
const DeckPlayer* queriedPlayer(const DeckController* deck)
{
    return deck != nullptr ? deck->getPlayer() : nullptr;
}

constexpr int64_t kQueryNoTouchTime = -10000000; // 100 ns: one second before the start

} // namespace

DeckQueries::DeckQueries(SessionServices& services, DecksSessionLink& link)
    : m_services(services)
    , m_link(link)
{
}

// An index past the end leaves out untouched. A deck without a player still gives true, with out
// reset to its defaults.
bool DeckQueries::getDeckInfo(int index, DeckInfo& out) const
{
    const auto& decks = m_services.deckControllers();
    // The negative test comes first, as the cast would turn -1 into a huge index.
    if (index < 0 || static_cast<std::size_t>(index) >= decks.count())
        return false;
    const DeckController* deck = decks.get(static_cast<std::size_t>(index));
    out = DeckInfo();
    if (const DeckPlayer* player = queriedPlayer(deck)) {
        out.deckId = player->GetDeckId();
        out.position = player->GetDeckIndex();
        out.asset = deck->getLoadedTrack();
    }
    return true;
}

bool DeckQueries::getDeckClipData(uint32_t deckId, std::vector<ClipData>& out) const
{
    const DeckPlayer* player = queriedPlayer(m_services.findDeck(deckId));
    if (player == nullptr)
        return false;
    player->GetClipData(out);
    return true;
}

// Not const, unlike most queries here, because the position is asked of a deck that may be
// modified.
void DeckQueries::getDeckPlayPosition(uint32_t deckId, DeckPlayPosition& out)
{
    DeckController* deck = m_services.findDeck(deckId);
    if (deck != nullptr && deck->getPlayer() != nullptr)
        deck->getPlayPosition(m_link.masterClock(), out);
}

bool DeckQueries::isDeckLoopActive(uint32_t deckId) const
{
    const DeckPlayer* player = queriedPlayer(m_services.findDeck(deckId));
    return player != nullptr && player->IsLoopActive();
}

void DeckQueries::getDeckLoopTimes(uint32_t deckId, int64_t& loopIn, int64_t& loopOut) const
{
    // The times are measured against the link's master clock, as the play position is, so the two
    // can be compared on screen.
    if (const DeckPlayer* player = queriedPlayer(m_services.findDeck(deckId)))
        player->GetLoopTimes(m_link.masterClock(), loopIn, loopOut);
}

bool DeckQueries::getDeckActiveRange(uint32_t deckId, int64_t& start, int64_t& end, bool& momentary) const
{
    const DeckController* deck = m_services.findDeck(deckId);
    // For a missing deck the && stops before the player is asked, so the three outputs keep the
    // caller's values.
    return deck && deck->getPlayer()->GetSliceRange(start, end, momentary);
}

// Both outputs are emptied before the deck is looked up, so a missing deck reads as one without
// cues and not as the last one drawn.
void DeckQueries::getDeckHotCues(
    uint32_t deckId, SimplePtrArray<CuePoint*>& cues, std::optional<CuePoint>& floating) const
{
    // The screens keep their array between frames: stale cues must not stay.
    cues.clear();
    floating.reset();
    const DeckController* deck = m_services.findDeck(deckId);
    if (!deck)
        return;
    const DeckPlayer* player = deck->getPlayer();
    player->CopyHotCues(cues);
    // The floating cue is copied by value into the optional, so the caller's copy does not follow
    // later changes on the deck.
    if (player->IsFloatingCueSet())
        floating = player->GetFloatingCue();
}

bool DeckQueries::getRecordingStripeStream(const AssetResID& recording, PlotStream*& out)
{
    return m_services.engine().Sampler().GetRecordingStripeStream(recording, out);
}

bool DeckQueries::getRecordingPlotStream(const AssetResID& recording, PlotStream*& out)
{
    return m_services.engine().Sampler().GetRecordingPlotStream(recording, out);
}

bool DeckQueries::setWaveformReducers(
    IWaveformDataReducer* highRes, IWaveformDataReducer* stripe, IWaveformDataReducer* live)
{
    return m_services.engine().Sampler().SetPlotReducers(highRes, stripe, live);
}

// --- By deck id or by position ------------------------------------------------------------

bool DeckQueries::getHotCueTouchTime(uint32_t deckId, int64_t& time) const
{
    // Set before the first return, so time holds this marker on every path that gives false.
    time = kQueryNoTouchTime;
    const DeckController* deck = m_services.findDeck(deckId);
    if (!deck)
        return false;
    // A pad touches a hot cue while loop-in awaits loop-out, also while the
    // stripe is navigated from there.
    const int mode = deck->getTouchMode();
    // The previous mode matters only in stripe mode: stripe entered from the open loop counts as
    // touching, stripe entered from scratch mode does not.
    const bool touching
        = mode == kDeckModeOpenLoop || (mode == kDeckModeStripe && deck->getPreviousTouchMode() == kDeckModeOpenLoop);
    if (!touching)
        return false;
    // The touched hot cue is the pad held down.
    for (int pad = 0; pad < DeckController::kPadCount; ++pad) {
        // Pads are tried from 0 upwards and the first held one with a hot cue decides. With pads 1
        // and 4 held and no cue on pad 1, the time is that of pad 4.
        if (deck->getPadState(pad) == DeckController::kPadIdle)
            continue;
        CuePoint* cue = nullptr;
        if (deck->getPlayer()->FindHotCue(pad, cue) && cue != nullptr) {
            time = cue->m_position;
            return true;
        }
    }
    return false;
}

// 0 stands for a missing deck; DeckLoader reads the same value from a player as no asset.
uint64_t DeckQueries::getDeckSongId(int position) const
{
    const DeckController* deck = m_services.findDeckAtPosition(position);
    return deck ? deck->getPlayer()->GetAssetResID() : 0;
}

bool DeckQueries::isDeckPlaying(int position) const
{
    const DeckController* deck = m_services.findDeckAtPosition(position);
    return deck && deck->getPlayer()->IsPlaying();
}

// Takes three things at once: a deck at that position, no load still awaited, and a player that
// reports its asset as modified, the flag openAssetOnDeck raises for a track that needs no
// decoding.
bool DeckQueries::hasDeckFinishedLoading(int position) const
{
    const DeckController* deck = m_services.findDeckAtPosition(position);
    return deck && !deck->isLoadAwaited() && deck->getPlayer()->IsAssetModified();
}

// The array is built anew for each call and returned by value; a missing deck gives an empty one.
SimplePtrArray<CuePoint*> DeckQueries::getDeckCuePoints(int position) const
{
    SimplePtrArray<CuePoint*> cues;
    const DeckController* deck = m_services.findDeckAtPosition(position);
    if (deck)
        deck->getPlayer()->CopyHotCues(cues);
    return cues;
}

int32_t DeckQueries::getDeckEffectType(int position, int slot) const
{
    Track* track = nullptr;
    EffectSlot effect;
    // The order of the tests matters: a negative slot is rejected before the cast to unsigned, and
    // track is used only after findTrack has succeeded. If one of them fails the answer is 0, the
    // same as for no effect.
    if (slot < 0 || !m_services.mixSet().findTrack(position, track)
        || !track->getEffect(static_cast<unsigned>(slot), effect))
        return 0;
    return effect.GetType();
}

} // namespace zo::kesk
