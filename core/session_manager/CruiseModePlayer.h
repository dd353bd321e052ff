#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/analysis/Transient.h"
#include "core/session_manager/CruiseLibrary.h"
#include "vekit/base/Event.h"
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

// The automatic playlist player: while on, it takes the tracks of "Now
// Playing" one by one and loads each onto the decks in turn, as soon as the
// track of the deck that plays next is decoded. Every deck it knows gets a
// mix-in (hot cue 0) and a mix-out (hot cue 7) from the track's stored cues
// or from the energy of its bars.
//
// It owns no audio: it loads tracks (command 183) and sets hot cues (command
// 205) through the command handler, and tells the screens through UI
// messages 141 and 173. Everything runs on the main thread except a worker
// thread that only waits until wake.
class CruiseModePlayer {
public:
    using Poster = std::function<void(const zo::vekit::UIMessage&)>;

    static constexpr int kMixSeconds = 180;

    CruiseModePlayer(ICCommandHandler& commands, Poster post);
    virtual ~CruiseModePlayer();
    CruiseModePlayer(const CruiseModePlayer&) = delete;
    CruiseModePlayer& operator=(const CruiseModePlayer&) = delete;

    // Starts the worker and posts the state (UI 141). The library is
    // borrowed; the folders name the profiles folder of the transient files.
    void start(std::shared_ptr<CruiseLibrary> library, std::shared_ptr<DirectoryMap> folders);
    // Stops the worker and joins it; later calls do nothing.
    void wake();
    bool isWorkerRunning() const { return m_workerRunning.load(); }

    // The first playlist directly under the root with exactly that name.
    void selectPlaylistByName(const zo::vekit::String& name);
    // "Now Playing" read again.
    void refreshList();
    // Each ordinary frame: the next "Now Playing" track goes onto the current
    // deck once the next deck's track is decoded.
    void update();
    void loadNextTrack(const int& position);
    // Switching on needs a known deck; UI 141 either way.
    void setEnabled(const bool& enable);
    // A deck was loaded: its record is made or updated and its mix points
    // computed; while the player is on, those found are sent as hot cues.
    void prepareTrackCues(int32_t position, int32_t assetIndex, int32_t deckId);
    void computeMixPoints(CruiseDeck& deck);
    // time rounded to the nearest multiple of quantum (1/4096 beats) on the
    // track's beat grid; 0 for a track without tempo.
    int64_t snapToBeatGrid(uint32_t assetIndex, int64_t time, int64_t quantum);

    bool isEnabled() const { return m_enabled; }
    int mixSeconds() const { return m_mixSeconds; }
    int32_t currentDeck() const { return m_currentDeck; }
    int32_t namedList() const { return m_namedList; }
    int32_t workingList() const { return m_workingList; }
    const zo::vekit::SimplePtrArray<CruiseDeck*>& decks() const { return m_decks; }

private:
    CruiseDeck* findDeck(int32_t position) const;
    void postState();
    void threadMain();
    void sendHotCue(const CruiseDeck& deck, int index, int64_t time);
    // The track's transients in time order; empty when it has no readable
    // transient file.
    std::vector<daz::dsp::Transient> readTransients(uint64_t persistentId) const;

    ICCommandHandler& m_commands;
    Poster m_post;
    std::shared_ptr<CruiseLibrary> m_library;
    std::shared_ptr<DirectoryMap> m_folders;
    zo::vekit::SimplePtrArray<CruiseDeck*> m_decks;
    bool m_enabled = false;
    int m_mixSeconds = kMixSeconds;
    int32_t m_namedList = 0;
    int32_t m_currentDeck = 0;
    int32_t m_workingList = 0;
    std::atomic<bool> m_workerRunning { false };
    std::atomic<bool> m_keepRunning { false };
    Event m_event;
    std::thread m_worker;
};

} // namespace zo::kesk
