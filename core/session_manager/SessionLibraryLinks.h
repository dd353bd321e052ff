/*
 * Passes calls from the library components to the session and its other components, behind five
 * narrow interfaces that one object implements. Targets are looked up through the session
 * reference at each call, so this object holds no state of its own and can be built before some of
 * them. Most calls only forward; blockLoadAt also decides, and records its decision in the
 * session.
 */
#pragma once

#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/automatic/CruiseModePlayer.h"
#include "core/session_manager/decks/TrackMessages.h"
#include "core/session_manager/library/AnalysisResultsLink.h"
#include "core/session_manager/library/CollectionSyncLink.h"
#include "core/session_manager/library/LibraryChangeLink.h"
#include "core/session_manager/library/LibrarySessionLink.h"
#include "core/session_manager/library/SessionTracklistLink.h"
#include "core/session_manager/preferences/Notices.h"
#include "core/session_manager/preferences/Preferences.h"
#include "core/session_manager/recording/RecordingManager.h"
#include "core/session_manager/streaming/StreamingServices.h"
#include "core/session_manager/tempo/MasterClock.h"

namespace zo::kesk {

// What the library components use of the session's other concerns,
// forwarded to whoever owns each operation.
class SessionMgr::LibraryLinks final : public LibrarySessionLink,
                                       public SessionTracklistLink,
                                       public CollectionSyncLink,
                                       public LibraryChangeLink,
                                       public AnalysisResultsLink {
public:
    explicit LibraryLinks(SessionMgr& session)
        : m_session(session)
    {
    }

    // True tells the caller to refuse the load. That takes both the load-block preference and an
    // audible deck; if either is missing, the load may go on and nothing is stamped or posted.
    bool blockLoadAt(int position) override
    {
        if (!m_session.isLoadBlockEnabled() || !m_session.isDeckAudible(position))
            return false;
        // Guards the array index: a position outside the decks is still refused and posted, but
        // leaves no time behind.
        if (isDeckPosition(position))
            m_session.m_loadBlockTimes[position] = m_session.now();
        m_session.postDeckUIPos(position, true);
        return true;
    }
    void postTrackInfo(const AssetResID& track, bool withCoverArt) override
    {
        m_session.m_trackMessages->postTrackInfo(track, withCoverArt);
    }
    void refreshCruiseList() override { m_session.m_cruisePlayer->refreshList(); }
    std::vector<zo::vekit::String> recentSearchStrings() const override
    {
        return m_session.m_streaming->recentSearchStrings();
    }

    bool isDeckAudible(int position) override { return m_session.isDeckAudible(position); }
    void followDeckInRecording(int64_t position, const AssetResID& track, int32_t deckId, bool audible) override
    {
        m_session.m_recording->followDeck(position, track, deckId, audible);
    }
    bool isAnyDeckPlaying() const override { return m_session.isAnyDeckPlaying(); }
    const BeatClock& masterClock() const override { return m_session.masterClock(); }
    int64_t getMasterTick() const override { return m_session.getMasterTick(); }
    void applyTempoToDeck(const int& deckId, const float& bpm, bool force) override
    {
        m_session.m_master->applyTempoToDeck(deckId, bpm, force);
    }
    void refreshDeckTrackInfo() override { m_session.refreshDeckTrackInfo(); }
    // A borrowed pointer, null until the session's initialize() makes the scanner and again once
    // the destructor has reset it.
    SongLibMgr* songLibMgr() const override { return m_session.m_songLibMgr.get(); }
    void transferSongItems() override { m_session.transferSongItems(); }
    // False between the steps of a hand-over, while some of the scanned songs have not yet reached
    // the library and the processor.
    bool songItemsHandedOver() const override { return !m_session.m_songHandOver.isUnderWay(); }
    void postLibraryNotices() override { m_session.m_notices->postLibraryNotices(); }

    // --- AnalysisResultsLink -------------------------------------------------------------
    bool isSyncReference(uint32_t deckId) override { return m_session.m_master->isSyncReference(deckId); }
    // Unlike masterClock(), this gives write access, so a change made here acts on the clock that
    // the synced decks follow.
    BeatClock& syncClock() override { return m_session.m_master->clock(); }
    void setAdoptTempo(bool on) override { m_session.m_master->setAdoptTempo(on); }
    void setAdoptOnPlay(bool on) override { m_session.m_master->setAdoptOnPlay(on); }
    void setDeckSync(uint32_t deckId, bool on) override { m_session.m_master->setDeckSync(deckId, on); }
    void runCommand(Command& command) override { m_session.handleCommand(command); }

private:
    SessionMgr& m_session;
};

} // namespace zo::kesk
