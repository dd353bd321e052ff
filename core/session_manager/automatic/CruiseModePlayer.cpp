/*
 * Takes tracks off the head of "Now Playing", sends them to the decks as load commands, and turns
 * the automatic mix on and off. start() supplies the library and deck reader, which the other
 * methods test before use. refreshList() makes the list handle that loadNextTrack() reads from,
 * and each load that uses up an entry makes it anew. setEnabled() leads into switchOn(), which
 * picks the on-air deck and the first stage. Changes to the switch or the mix length end in
 * postState(), so the screens follow them.
 */
#include "core/session_manager/automatic/CruiseModePlayer.h"

#include <algorithm>
#include <memory>

#include "vekit/base/AddOwned.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

CruiseModePlayer::CruiseModePlayer(ICCommandHandler& commands, Poster post)
    : m_commands(commands)
    , m_post(std::move(post))
{
}

CruiseModePlayer::~CruiseModePlayer() = default;

void CruiseModePlayer::start(
    std::shared_ptr<CruiseLibrary> library, std::shared_ptr<DirectoryMap> folders, std::shared_ptr<CruiseDecks> decks)
{
    m_library = std::move(library);
    m_folders = std::move(folders);
    m_deckState = std::move(decks);
    postState();
}

void CruiseModePlayer::selectPlaylistByName(const String& name)
{
    if (!m_library)
        return;
    // The old handle goes first, so a name that matches nothing leaves 0 here and not the previous
    // playlist.
    if (m_namedList != 0) {
        m_library->releaseList(m_namedList);
        m_namedList = 0;
    }
    const int32_t playlists = m_library->createList(CruiseLibrary::kRootPlaylists);
    int32_t rowNumber = 0;
    AssetResID row;
    String rowName;
    for (int position = 0; m_library->getListEntry(playlists, position, rowNumber, row, &rowName); ++position) {
        if (rowName == name) {
            // The sublist is made by row number, not by loop position, and while the parent list
            // is still held; the parent is released only after the loop.
            m_namedList = m_library->createSubList(playlists, rowNumber);
            break;
        }
    }
    m_library->releaseList(playlists);
}

void CruiseModePlayer::refreshList()
{
    if (!m_library)
        return;
    // 0 means that no list has been made yet. A handle that a caller kept from workingList() is
    // stale after this.
    if (m_workingList != 0)
        m_library->releaseList(m_workingList);
    m_workingList = m_library->createList(CruiseLibrary::kNowPlaying);
}

bool CruiseModePlayer::hasQueuedEntry()
{
    int32_t rowNumber = 0;
    AssetResID row;
    return m_library && m_library->getListEntry(m_workingList, 0, rowNumber, row, nullptr);
}

// False has two meanings: the list was empty and nothing changed, or its first entry had no track
// and was dropped. hasQueuedEntry() tells whether more entries remain.
bool CruiseModePlayer::loadNextTrack(const int& position)
{
    if (!m_library)
        return false;
    // Gives the deck a record before its first load; an existing record keeps its track and mix
    // points.
    if (!findDeck(position))
        prepareTrackCues(position, 0, 0);
    int32_t rowNumber = 0;
    AssetResID row;
    String entryName;
    if (!m_library->getListEntry(m_workingList, 0, rowNumber, row, &entryName))
        return false;
    // The row is a "Now Playing" entry; the deck loads the track it stands
    // for, by its database index.
    AssetResID track;
    AssetProperties properties(true);
    const bool found
        = m_library->resolveTrack(m_workingList, rowNumber, track) && m_library->getTrack(track.resid, properties);
    if (found) {
        // The deck's state is read before the load command goes out, because m_lastLoad needs the
        // deck id that the load is about to replace.
        CruiseDeckState replaced;
        if (m_deckState)
            m_deckState->state(position, replaced);
        m_lastLoad = { position, track.resid, replaced.deckId };
        Command load(kCmdLoadTrack);
        load.setParam(Command::kKeyDeckPosition, position);
        load.setParam(CommandKey::kDatabaseIndex, track.resid);
        m_commands.handleCommand(load);
    } else {
        zo::logger::Logger::instance().logf("Automatic player: a \"Now Playing\" entry has no track; skipped\n");
        postSkipped(entryName);
    }
    // Done for a skipped entry too; otherwise it would stay at the head and block those behind it.
    // The id is that of the list entry, not of the track.
    m_library->removeFromNowPlaying(row.resid);
    refreshList();
    m_post(UIMessage(kUIMsgTrackListsChanged));
    return found;
}

void CruiseModePlayer::setEnabled(const bool& enable)
{
    if (!m_enabled && enable) {
        if (m_decks.count() == 0 && m_library) {
            // No deck has loaded since the start: the two empty decks are
            // the player's all the same, or a queue made on a fresh screen
            // would never play.
            prepareTrackCues(0, 0, 0);
            prepareTrackCues(1, 0, 0);
        }
        // Without a library and without known decks the player stays off, and the state posted at
        // the end tells the screens so.
        if (m_decks.count() > 0) {
            // On first, so that the track loaded now gets its mix points.
            m_enabled = true;
            // switchOn() loads from the head of this list, so the list must be current first.
            refreshList();
            switchOn();
        }
    } else if (m_enabled && !enable) {
        // A fade is not left half way: the incoming deck takes over.
        if (m_stage == Stage::kFading)
            completeFade();
        m_enabled = false;
        m_stage = Stage::kOff;
    }
    // Posted even when nothing changed, so a screen that asked for a refused switch gets the real
    // state back.
    postState();
}

void CruiseModePlayer::switchOn()
{
    // A deck that already plays stays on air; the mix goes on from it.
    int32_t playing = -1;
    CruiseDeckState state;
    // Stops at the first playing deck in record order; if both play, the one recorded first stays
    // on air.
    for (size_t i = 0; i < m_decks.count() && playing < 0 && m_deckState; ++i) {
        const int32_t position = m_decks.get(i)->position;
        if (m_deckState->state(position, state) && state.playing)
            playing = position;
    }
    m_incomingCued = false;
    m_framesToRetry = 0;
    m_decodeWaitStart = -1;
    if (playing >= 0) {
        m_onAir = playing;
        m_incoming = otherDeck(playing);
        // The stage becomes kOnAir whether or not this load succeeds; m_incomingLoaded keeps the
        // result.
        m_incomingLoaded = loadNextPlayable(m_incoming);
        m_stage = Stage::kOnAir;
        return;
    }
    // With nothing playing, the first recorded deck opens the mix and the other deck is not loaded
    // yet.
    m_onAir = m_decks.get(0)->position;
    m_incoming = otherDeck(m_onAir);
    m_incomingLoaded = false;
    m_stage = loadNextPlayable(m_onAir) ? Stage::kStarting : Stage::kWaitingForTrack;
}

void CruiseModePlayer::setMixSeconds(int seconds)
{
    // A negative length becomes 0, so -5 is stored as 0; there is no upper limit here.
    m_mixSeconds = std::max(0, seconds);
    postState();
}

void CruiseModePlayer::prepareTrackCues(int32_t position, int32_t assetIndex, int32_t deckId)
{
    CruiseDeck* deck = findDeck(position);
    if (deck) {
        deck->assetIndex = assetIndex;
        deck->deckId = deckId;
    } else {
        // m_decks owns the new record; the returned pointer is only borrowed for computing the mix
        // points.
        deck = zo::vekit::addOwned(
            m_decks, std::make_unique<CruiseDeck>(CruiseDeck { position, assetIndex, deckId, 0, 0 }));
    }
    computeMixPoints(*deck);
}

CruiseDeck* CruiseModePlayer::findDeck(int32_t position) const
{
    for (size_t i = 0; i < m_decks.count(); ++i) {
        if (m_decks.get(i)->position == position)
            return m_decks.get(i);
    }
    return nullptr;
}

void CruiseModePlayer::postSkipped(const String& title)
{
    UIMessage notice(kUIMsgNotifyWarning);
    notice.set(UIKey::kText, String(kSkippedNotice));
    notice.set(UIKey::kEnable, true);
    // The title is an argument only, never a format.
    const String what = title.isEmpty() ? String("A queued track") : String("\"") + title + String("\"");
    // A track titled Intro reads: "Intro" was skipped, and so on; without a title the text starts
    // with: A queued track.
    notice.set(UIKey::kDetail, what + String(" was skipped: its file is missing or cannot be read."));
    m_post(notice);
}

void CruiseModePlayer::postState()
{
    UIMessage state(kUIMsgCruiseState);
    state.set(UIKey::kEnable, m_enabled);
    state.set(UIKey::kSeconds, m_mixSeconds);
    // On with nothing to start: the screens say that the queue is empty.
    state.set(UIKey::kIntValue, m_enabled && m_stage == Stage::kWaitingForTrack ? 1 : 0);
    m_post(state);
}

} // namespace zo::kesk
