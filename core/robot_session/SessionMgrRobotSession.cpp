/*
 * Answers the robot keywords' questions about decks, songs and cues by asking the session manager
 * afresh on each call; nothing is cached here. It turns the manager's special values into forms
 * the keywords can test, such as an empty optional or -1, and passes UI messages on unchanged.
 * Loads are checked by refusalOfLoad(), which only reports and does not load anything itself.
 */
#include "core/robot_session/SessionMgrRobotSession.h"

#include <string>

#include "core/library/records/AssetProperties.h"
#include "core/library/sets/MixSet.h"
#include "core/library/sets/Track.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/decks/DeckQueries.h"

namespace zo::kesk {

int SessionMgrRobotSession::deckCount() const
{
    return static_cast<int>(m_session.deckControllers().size());
}

std::optional<uint32_t> SessionMgrRobotSession::deckIdAtPosition(int position) const
{
    // Deck ids start at 1; 0 means no deck at the position.
    uint32_t id = m_session.getDeckIdAtPosition(position);
    return id == 0 ? std::nullopt : std::optional<uint32_t>(id);
}

uint64_t SessionMgrRobotSession::deckSongId(int position) const
{
    return m_session.deckQueries().getDeckSongId(position);
}

bool SessionMgrRobotSession::hasDeckFinishedLoading(int position) const
{
    return m_session.deckQueries().hasDeckFinishedLoading(position);
}

bool SessionMgrRobotSession::isDeckPlaying(int position) const
{
    return m_session.deckQueries().isDeckPlaying(position);
}

int32_t SessionMgrRobotSession::deckEffectType(int deckIndex, int slot) const
{
    // The index must lie between 0 and deckCount() - 1, as it is not checked here. The slot is
    // tested for a negative value before its cast, because -1 would become a huge unsigned number.
    // The track is looked up by the player's own deck index, not by the argument, and any failed
    // step answers -1.
    const DeckController* deck = m_session.deckControllers()[static_cast<size_t>(deckIndex)];
    Track* track = nullptr;
    EffectSlot effect;
    if (!deck || slot < 0 || !m_session.mixSet().findTrack(deck->getPlayer()->GetDeckIndex(), track)
        || !track->getEffect(static_cast<unsigned>(slot), effect))
        return -1;
    return effect.GetType();
}

std::vector<RobotHotCue> SessionMgrRobotSession::deckHotCues(int position) const
{
    std::vector<RobotHotCue> cues;
    // Null entries are skipped, so a position in the result is not a pad number; each cue carries
    // its own index.
    for (const CuePoint* cue : m_session.deckQueries().getDeckCuePoints(position))
        if (cue)
            cues.push_back({ cue->m_hotCueIndex, cue->m_type });
    return cues;
}

float SessionMgrRobotSession::crossfader() const
{
    return m_session.getCrossfader();
}

std::optional<std::string> SessionMgrRobotSession::refusalOfLoad(int song, int position) const
{
    // The load would take any index and leave the deck empty.
    AssetProperties properties(true);
    if (!m_session.assetMgr().getAssetProperties(AssetResID(song, kResTypeLocal), properties))
        return "No song " + std::to_string(song) + " in the library: deck " + std::to_string(position)
            + " keeps its track";
    // Both conditions are needed: with the lock off a heard deck may be loaded over, and with it
    // on a silent deck still takes a song.
    if (m_session.isLoadBlockEnabled() && m_session.isDeckAudible(position))
        return "Deck " + std::to_string(position) + " is heard and the load lock is on: it keeps its track";
    // An empty optional means there is no objection to the load.
    return std::nullopt;
}

void SessionMgrRobotSession::postUIMessage(const zo::vekit::UIMessage& message)
{
    m_session.postUIMessage(message);
}

void SessionMgrRobotSession::postDeferredUIMessage(const zo::vekit::UIMessage& message, int frames, bool keepDuplicates)
{
    m_session.postDeferredUIMessage(message, frames, keepDuplicates);
}

} // namespace zo::kesk
