#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "vekit/base/AssetResID.h"
#include "vekit/base/Command.h"
#include "vekit/base/SimplePtrArray.h"

namespace zo::kesk {

class AssetMgr;
class CuePoint;
class DeckAudibility;
class DeckController;
class DeckLoadingLink;
class DeckPlayer;
class DecksSessionLink;
class DeckTransport;
class SessionServices;
class TrackFileCheck;

// Putting tracks on decks: a new deck per track, the free-storage gate for
// tracks still to be decoded, the decoding and analysis requests, the
// clips, the copy of a deck onto the other position, and removing a deck.
// Executes the load and duplicate commands (`kCmdLoadTrack`, `kCmdDuplicateDeck`).
class DeckLoader {
public:
    DeckLoader(SessionServices& services, AssetMgr& assets, DecksSessionLink& session, DeckLoadingLink& link,
        DeckAudibility& audibility, DeckTransport& transport);
    ~DeckLoader();
    DeckLoader(const DeckLoader&) = delete;
    DeckLoader& operator=(const DeckLoader&) = delete;

    // `kCmdLoadTrack` and `kCmdDuplicateDeck`; false for another id.
    bool handleLoadCommand(Command& command);

    // Puts the track on the deck at position 0 or 1 (a null id: an empty
    // deck); a new deck with a new id unless the deck holds this very track.
    // A load still waiting for that position is dropped.
    void loadTrack(int position, const AssetResID& track, int* outDeckId = nullptr);
    void removeDeck(uint32_t deckId);
    void openAssetOnDeck(const AssetResID& track, uint32_t deckId);
    void addClipToDeck(const AssetResID& track, uint32_t deckId);
    // The source deck copied onto the other position, replacing its deck.
    void duplicateDeck(const uint32_t& sourceDeckId);
    // Decks loaded with the track before its audio was decoded get its clip
    // once the decoding has begun or ended.
    void reopenAwaitedClips(const AssetResID& track);
    // Two decks holding one track share its sample stream.
    void reopenSharedTrackStreams(const AssetResID& track);
    // MiB of 16-bit stereo at 44100 Hz for a track of that many seconds.
    static int64_t decodedSizeMiB(int64_t seconds);
    // Each frame: the loads that waited for the music folder's songs run
    // once the tracks know their files.
    void loadTracksAwaitingFiles();
    // Each frame: the loads whose file checks have ended replace their
    // decks, or are refused with a notice naming the file.
    void finishFileCheckedLoads();
    // A load onto that position waits for its file's check or for the
    // music folder's scan.
    bool isLoadPending(int position) const;

private:
    void loadFromCommand(const Command& command);
    void duplicateFromCommand(const Command& command);
    // The copy plays on from the source's play time (in the source's bar
    // phase when synced), or stands where the stopped source stands.
    void startCopyWithSource(DeckPlayer& source, DeckPlayer& copy);
    // The new deck of a load: its player set up from the deck it replaces.
    DeckController* createDeck(int position, const AssetResID& track, DeckPlayer* oldPlayer, bool sync);
    void adoptTempoOnLoad(const AssetResID& track, DeckPlayer* player);
    void postLoadedDeckState(int position, DeckPlayer* player, bool carryFilter);
    // A filter held on the hardware stays on through a load.
    bool isHardwareFilterOn(int position);
    void keepHardwareFilter(int position);
    // A local track not decoded yet whose file only the music folder's scan
    // can tell: its load waits for the songs to be handed on.
    bool awaitsSongFiles(const AssetResID& track);
    // The cues tapped on a deck before its audio came join those its track
    // brought, on the pads those leave free.
    static void keepTappedCues(DeckPlayer& player, const zo::vekit::SimplePtrArray<CuePoint*>& tapped);
    // Loads the track now, or once its file is found to open when the deck
    // holds a track it would lose: a load of a file gone since the library
    // listed it (deleted, renamed, moved) leaves the deck playing on.
    void loadOrCheckFile(int position, const AssetResID& track);
    void dropFileCheckedLoad(int position);
    void refuseLoad(int position, const AssetResID& track, const TrackFileCheck& check);

    SessionServices& m_services;
    AssetMgr& m_assets;
    DecksSessionLink& m_session;
    DeckLoadingLink& m_link;
    DeckAudibility& m_audibility;
    DeckTransport& m_transport;
    // Loads waiting for the songs' files: deck position and track, in order.
    std::vector<std::pair<int, AssetResID>> m_loadsAwaitingFiles;
    struct FileCheckedLoad {
        int position = 0;
        AssetResID track;
        std::unique_ptr<TrackFileCheck> check;
    };
    std::vector<FileCheckedLoad> m_fileCheckedLoads;
    // Checks of loads replaced before their check ended, kept until it does.
    std::vector<std::unique_ptr<TrackFileCheck>> m_droppedChecks;
};

} // namespace zo::kesk
