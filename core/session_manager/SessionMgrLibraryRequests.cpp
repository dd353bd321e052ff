// The screens' read-only deck queries.

#include "core/library_manager/CoverArtLoader.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionMgr.h"

namespace zo::kesk {

using zo::vekit::SimplePtrArray;
using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {

// Touch modes in which a pad touches a hot cue: 12, or 5 entered from 12.
constexpr int kHotCueTouchMode = 12;
constexpr int kStripeTouchMode = 5;
constexpr int64_t kNoTouchTime = -10000000; // 100 ns: one second before the start

} // namespace

// --- Deck queries ------------------------------------------------------------------------

bool SessionMgr::getHotCueTouchTime(uint32_t deckId, int64_t& time)
{
    // Set before the first exit, so a caller that ignores the result still gets the no-touch time.
    time = kNoTouchTime;
    const DeckController* deck = findDeck(deckId);
    if (!deck)
        return false;
    const int mode = deck->getTouchMode();
    const bool touching
        = mode == kHotCueTouchMode || (mode == kStripeTouchMode && deck->getPreviousTouchMode() == kHotCueTouchMode);
    // Mode 5 entered from 12 goes on to the pads; mode 5 entered from any other mode ends here.
    if (!touching)
        return false;
    // The touched hot cue is the pad held down.
    for (int pad = 0; pad < DeckController::kPadCount; ++pad) {
        // The lowest held pad that has a hot cue wins. With pads 2 and 5 held and a cue on 5
        // alone, pad 2 is passed over and the time of cue 5 is returned.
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

uint64_t SessionMgr::getDeckSongId(int position) const
{
    const DeckController* deck = findDeckAtPosition(position);
    // 0 stands both for no deck at this position and for a deck with nothing loaded.
    return deck ? deck->getPlayer()->GetAssetResID() : 0;
}

bool SessionMgr::isDeckPlaying(int position) const
{
    const DeckController* deck = findDeckAtPosition(position);
    return deck && deck->getPlayer()->IsPlaying();
}

bool SessionMgr::hasDeckFinishedLoading(int position) const
{
    const DeckController* deck = findDeckAtPosition(position);
    return deck && deck->getPlayer()->IsAssetModified();
}

SimplePtrArray<CuePoint*> SessionMgr::getDeckCuePoints(int position) const
{
    // Stays empty when there is no deck at the position, so callers need no separate check.
    SimplePtrArray<CuePoint*> cues;
    const DeckController* deck = findDeckAtPosition(position);
    if (deck)
        deck->getPlayer()->CopyHotCues(cues);
    return cues;
}

int32_t SessionMgr::getDeckEffectType(int position, int slot) const
{
    Track* track = nullptr;
    EffectSlot effect;
    // The order matters: a negative slot is refused before the cast, which would turn -1 into
    // 4294967295, and findTrack must have filled in the track before its effect is read. Any
    // failure gives type 0.
    if (slot < 0 || !m_mixSet.findTrack(position, track) || !track->getEffect(static_cast<unsigned>(slot), effect))
        return 0;
    return effect.GetType();
}

bool SessionMgr::getCoverArt(const AssetResID& track, CoverArt& out)
{
    // Without a loader the answer is false and the output is left untouched.
    return m_coverArt && m_coverArt->getCoverArt(track, out);
}

} // namespace zo::kesk
