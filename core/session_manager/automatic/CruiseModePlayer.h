#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/analysis/Transient.h"
#include "core/session_manager/automatic/CruiseDecks.h"
#include "core/session_manager/automatic/CruiseLibrary.h"
#include "vekit/base/ICCommandHandler.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"
#include "vekit/base/UIMessage.h"

namespace zo::kesk {

class DirectoryMap;

// One deck the automatic player knows: the track on it and the points where
// that track should enter and leave the mix (ticks of 100 ns).
struct CruiseDeck {
    int32_t position = 0; // deck position, the key
    int32_t assetIndex = 0; // local database index of the deck's track
    int32_t deckId = 0; // the deck the hot-cue commands address
    int64_t mixIn = 0;
    int64_t mixOut = 0;
};

// The automatic playlist player: while on, it plays the tracks of "Now
// Playing" one after the other on the two decks, as a DJ would. The first
// track is loaded and played from its start; the next one waits on the other
// deck at its mix-in, synced. When the playing track reaches its mix-out the
// next one starts and the crossfader moves over to it in the mix length
// (capped by what is left of the outgoing track), both scheduled on the
// engine's clock shortly before, so that a late frame delays neither; then the outgoing deck
// stops and takes the following track. Every track a deck loads gets a
// mix-in (hot cue 0) and a mix-out (hot cue 7) from its stored cues or from
// the energy of its bars. When "Now Playing" has run out and the last track
// has ended, the player switches itself off.
//
// It owns no audio: it loads tracks (`kCmdLoadTrack`), sets hot cues (`kCmdSetHotCueAt`),
// positions (`kCmdSetDeckTime`), syncs (`kCmdSetSync`) and starts (`kCmdPlay`) decks and moves the
// crossfader (`kCmdSetCrossfader`) through the command handler; it reads the decks, stops
// them and schedules a start and a crossfader move through CruiseDecks, and tells the screens
// through `kUIMsgCruiseState`
// and `kUIMsgTrackListsChanged`. Everything runs on the main thread.
class CruiseModePlayer {
public:
    using Poster = std::function<void(const zo::vekit::UIMessage&)>;

    static constexpr int kMixSeconds = 180;
    // The key of the warning the screens show when a queued track is skipped
    // (`kUIMsgNotifyWarning`, its "detail" naming the track).
    static constexpr const char* kSkippedNotice = "trackskipped";

    // Where a running mix stands.
    enum class Stage {
        kOff,
        kWaitingForTrack, // on, but "Now Playing" had nothing to start with
        kStarting, // the first track is loading on the on-air deck
        kOnAir, // one deck plays; the next track waits on the other deck
        kFading, // both play while the crossfader moves to the incoming deck
    };

    CruiseModePlayer(ICCommandHandler& commands, Poster post);
    virtual ~CruiseModePlayer();
    CruiseModePlayer(const CruiseModePlayer&) = delete;
    CruiseModePlayer& operator=(const CruiseModePlayer&) = delete;

    // Posts the state (`kUIMsgCruiseState`). The library and the
    // decks are borrowed; the folders name the profiles folder of the
    // transient files. Without decks the player loads but never plays.
    void start(std::shared_ptr<CruiseLibrary> library, std::shared_ptr<DirectoryMap> folders,
        std::shared_ptr<CruiseDecks> decks = nullptr);
    // The first playlist directly under the root with exactly that name.
    void selectPlaylistByName(const zo::vekit::String& name);
    // "Now Playing" read again.
    void refreshList();
    // Each ordinary frame: the next step of the mix (see Stage).
    void update();
    // The first "Now Playing" entry leaves the list and, when it names a
    // track, is loaded onto that deck; false when nothing was loaded.
    bool loadNextTrack(const int& position);
    // Switching on takes the decks known from their loads, else the two
    // empty ones of a started player; `kUIMsgCruiseState` either way. On while a deck
    // plays, the mix carries on from that deck; off in the middle of a fade,
    // the fade ends at once on the incoming deck.
    void setEnabled(const bool& enable);
    // The length of a fade; `kUIMsgCruiseState`.
    void setMixSeconds(int seconds);
    // A deck was loaded: its record is made or updated and its mix points
    // computed; while the player is on, those found are sent as hot cues.
    void prepareTrackCues(int32_t position, int32_t assetIndex, int32_t deckId);
    void computeMixPoints(CruiseDeck& deck);
    // time rounded to the nearest multiple of quantum (1/4096 beats) on the
    // track's beat grid; 0 for a track without tempo.
    int64_t snapToBeatGrid(uint32_t assetIndex, int64_t time, int64_t quantum);

    bool isEnabled() const { return m_enabled; }
    int mixSeconds() const { return m_mixSeconds; }
    Stage stage() const { return m_stage; }
    // The deck position that plays the mix, -1 for none.
    int32_t onAirDeck() const { return m_stage == Stage::kOnAir || m_stage == Stage::kFading ? m_onAir : -1; }
    int32_t namedList() const { return m_namedList; }
    int32_t workingList() const { return m_workingList; }
    const zo::vekit::SimplePtrArray<CruiseDeck*>& decks() const { return m_decks; }

private:
    CruiseDeck* findDeck(int32_t position) const;
    void switchOn();
    bool hasQueuedEntry();
    // Loads the first entry of "Now Playing" that names a track.
    bool loadNextPlayable(int32_t position);
    // The track last sent to a deck never reached it: its load was refused
    // (the deck kept what it had) or its file could not be decoded (the deck
    // was emptied). False while the load waits.
    bool lastLoadFailed();
    // The track that failed is logged and the next playable one sent to
    // the same deck; false when none is left.
    bool skipFailedLoad();
    // Tells the screens that a queued track was skipped (title: empty when
    // unknown); the log alone is not seen while mixing.
    void postSkipped(const zo::vekit::String& title);
    // True about once a second, with "Now Playing" read again.
    bool retryDue();
    void tryFirstTrack();
    void startOnAirDeck();
    void cueIncoming();
    void stepOnAir();
    void beginFade(const CruiseDeckState& outgoing);
    // Near the playing track's mix-out: the next track's start and the
    // crossfader's move are scheduled on the engine's clock at the mix-out.
    void scheduleHandOver(const CruiseDeckState& outgoing, int64_t untilMixOut);
    void stepFade();
    // The crossfader on the incoming deck, the outgoing one stopped, the
    // roles swapped.
    void completeFade();
    // The list has run out and the last track has ended.
    void finish();
    void moveCrossfader(float value, bool final);
    void syncDeck(int32_t deckId);
    int32_t otherDeck(int32_t position) const { return position == 0 ? 1 : 0; }
    void postState();
    void sendHotCue(const CruiseDeck& deck, int index, int64_t time);
    // The track's transients in time order; empty when it has no readable
    // transient file.
    std::vector<daz::dsp::Transient> readTransients(uint64_t persistentId) const;

    ICCommandHandler& m_commands;
    Poster m_post;
    std::shared_ptr<CruiseLibrary> m_library;
    std::shared_ptr<DirectoryMap> m_folders;
    std::shared_ptr<CruiseDecks> m_deckState;
    zo::vekit::SimplePtrArray<CruiseDeck*> m_decks;
    bool m_enabled = false;
    int m_mixSeconds = kMixSeconds;
    int32_t m_namedList = 0;
    int32_t m_workingList = 0;
    Stage m_stage = Stage::kOff;
    int32_t m_onAir = -1; // deck position
    int32_t m_incoming = -1; // deck position
    bool m_incomingLoaded = false; // the next track went onto the incoming deck
    bool m_incomingCued = false; // positioned at its mix-in and synced
    int64_t m_fadeStart = 0; // output time, 100 ns
    int64_t m_fadeLength = 0;
    // The engine moves the crossfader for the running fade.
    bool m_fadeOnEngineClock = false;
    int m_framesToRetry = 0;
    // The last load sent: its deck position, its track's database index and
    // the deck id that position had before it.
    struct SentLoad {
        int32_t position = -1;
        int32_t assetIndex = 0;
        int32_t replacedDeckId = 0;
    };
    SentLoad m_lastLoad;
    // Output time (100 ns) the on-air track ended while the incoming one was
    // still being decoded; -1 when no such wait runs.
    int64_t m_decodeWaitStart = -1;
};

} // namespace zo::kesk
