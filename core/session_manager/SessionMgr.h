#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/engine/BeatClock.h"
#include "core/audio/engine/MasterTempo.h"
#include "core/audio/stream/StreamReadRequest.h"
#include "core/hardware/DeviceConnectionMgr.h"
#include "core/library/history/MixRecordTracker.h"
#include "core/library/history/SessionStatistics.h"
#include "core/library/sets/MixSet.h"
#include "core/library_manager/AssetMgr.h"
#include "core/online/ISoundCloudWebDelegate.h"
#include "core/online/SoundCloudWeb.h"
#include "core/playback/ClipData.h"
#include "core/playback/DeckPlayPosition.h"
#include "core/session/ControlState.h"
#include "core/session/ControlStatePublication.h"
#include "core/session/ControllerFeatures.h"
#include "core/session/CredentialFile.h"
#include "core/session_manager/DeckInfo.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/TimedValueList.h"
#include "core/session_manager/UnhandledCommands.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/decks/DeckSettings.h"
#include "core/session_manager/library/LibraryRequests.h"
#include "core/session_manager/library/SongHandOver.h"
#include "core/session_manager/preferences/ConnectedController.h"
#include "core/session_manager/preferences/Notices.h"
#include "core/session_manager/preferences/Preferences.h"
#include "core/session_manager/recording/MixUpload.h"
#include "core/session_manager/recording/MixUploadLink.h"
#include "core/session_manager/recording/RecordingLink.h"
#include "core/session_manager/recording/RecordingManager.h"
#include "core/session_manager/streaming/StreamingLink.h"
#include "core/session_manager/streaming/StreamingServices.h"
#include "core/sync/CollectionSync.h"
#include "vekit/base/BackgroundFileWriter.h"
#include "vekit/base/Command.h"
#include "vekit/base/Fraction.h"
#include "vekit/base/Guid.h"
#include "vekit/base/ICCommandHandler.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"
#include "vekit/base/UIMessage.h"

namespace zo::kesk {

class CloudContainer;
class CollectionFileStore;
class CommandQueue;
class CruiseModePlayer;
class CueActions;
class CueAndSlicerControl;
class TrackMessages;
class StorageReports;
class AnalysisResults;
class DeckAudibility;
class DeckLoader;
class DeckQueries;
class DeckTransport;
class CoverArtLoader;
struct CoverArt;
class MusicFolderArtwork;
class DirectoryMap;
class IWaveformDataReducer;
class PlotStream;
class SettingsMgr;
class SongLibMgr;
class SongLibProcess;
class StreamObject;
class MasterClock;
class TempoControl;
class TrackOffline;
class TempoSwitch;
class BeatGridTools;
class EffectControl;
class MixerControl;
class AudioRouting;
class InterAppAudio;
class SessionFile;
class SessionRestore;
class Autosave;
class LifecycleHooks;
class SessionReset;
class LibraryCommands;
class PlayHistory;
class SessionTracklist;
class CollectionSyncControl;
class LibraryChanges;

// The application core: owns and starts the engine, the library, the track
// processing and the collection sync, executes every engine command by id,
// keeps the controllers' state mirror and tells the screens everything
// through UI messages.
//
// Life: construction starts nothing and needs no logger, folder map or
// settings (the program's one instance may be built before main);
// initialize (folder map, settings, library, callbacks; posts `kUIMsgStartSession` for the
// second frame); start (when `kUIMsgStartSession` comes back: processing, sync, cover art,
// engine, then the restore of the last session once the music library is
// ready); then update once per frame.
//
// Threads: everything runs on the main thread except getControlState (the
// controllers' input threads) and the engine's device-change callback, which
// only queues a detection for the next update.
class SessionMgr : public ICCommandHandler,
                   public SessionServices,
                   public RecordingLink,
                   public MixUploadLink,
                   public StreamingLink {
public:
    // Wall-clock seconds (the drawer reminder, the load-block blink).
    using Clock = std::function<double()>;

    static constexpr int32_t kCreatorCode = ('Z' << 24) | ('o' << 16) | ('$' << 8) | 'G';
    // The music folder the scanner reads (string, tag 0); the XDG music
    // folder when absent.
    static constexpr const char* kMusicFolderSetting = "Music Folder";

    // Whether the music library is ready (its first scan done, or access refused).
    using LibraryReadiness = std::function<bool()>;

    // libraryReady replaces the library's own answer (tests decide it).
    explicit SessionMgr(LibraryReadiness libraryReady = nullptr);
    ~SessionMgr() override;
    SessionMgr(const SessionMgr&) = delete;
    SessionMgr& operator=(const SessionMgr&) = delete;

    // --- Life cycle -------------------------------------------------------
    // The library's catalog is read on a thread of its own from here on; its
    // tracks enter with loadLibrary.
    void initialize(std::shared_ptr<DirectoryMap> folders);
    // Before initialize: the music folder the library scans in place of the
    // setting kMusicFolderSetting, which is left as it is (a tool's run on a
    // folder of its own changes no saved setting).
    void setMusicFolder(const std::string& folder) { m_musicFolder = folder; }
    // Waits for the catalog read that initialize began, enters the library
    // and starts the automatic player; once. The start, the saves and the
    // screens' library access run it first, so nothing sees or saves a
    // library not yet read.
    void loadLibrary();
    // One main-thread turn's share of that load, which never waits for the
    // read: the tracks enter a few milliseconds at a time. The frames' update
    // and the commands' run go through it and do nothing else until it is
    // done; a command that needs the library waits in a queue meanwhile, and
    // the quit abandons a load not done. True once the library is loaded.
    bool stepLibraryLoad();
    bool isLibraryLoaded() const { return m_initialised && !m_libraryPending; }
    // Whether loadLibrary would find the catalog read and not wait for it:
    // the shell's frames skip the update until then and keep drawing.
    bool isLibraryReadDone() const { return !m_libraryPending || m_assetMgr.isLoadReady(); }
    // Throws std::runtime_error "failed to init audio engine" when the
    // engine has no working driver; nothing after the engine start runs then.
    void start();
    bool isStarted() const { return m_started; }

    // --- Frame loop --------------------------------------------------------
    // Runs commands, publishes the controller state, services the decks and
    // components and moves every due UI message into out (which owns them
    // afterwards). True when at least one message was appended.
    bool update(zo::vekit::SimplePtrArray<zo::vekit::UIMessage*>& out);
    // Post-and-wait commands, then controller commands in arrival order,
    // then the newest tempo fader (`kCmdTempoFader`) of position 0 and of the other
    // positions. The shell's control timer calls it while drawing is off.
    void processCommands();
    void updateControlState();
    void serviceFrame(bool initial);
    // Controllers' input threads: a whole copy of the published record.
    void getControlState(ControlState& out) const;
    // The song processor's messages of one frame: acted on, then all
    // copied to the screens.
    void serviceSongProcessorMessages(zo::vekit::SimplePtrArray<zo::vekit::UIMessage*>& messages);

    // --- Commands ----------------------------------------------------------
    void handleCommand(Command& command) override;
    // Whether the dispatcher has a family for this id (others are logged and counted).
    static bool isKnownCommand(int id) { return familyOf(id) != CommandFamily::kNone; }
    // The ids that reached no handler, each logged once, all counted.
    const UnhandledCommands& unhandledCommands() const { return m_unhandledCommands; }
    // How often the application has been started, as the shell counted it
    // when its window opened; 0 before it reports.
    unsigned launchCount() const { return m_launchCount; }
    std::shared_ptr<CommandQueue> getCommandQueue();
    unsigned countAudibleSyncedDecks();

    // --- UI messages (main thread) ------------------------------------------
    void postUIMessage(const zo::vekit::UIMessage& message) override;
    void postUIMessageId(int type) override;
    // Delivered by the (count + 1)-th update from now, still carrying
    // "defercount" 0. Without keepDuplicates every queued deferred message
    // of the same type is dropped first.
    void postDeferredUIMessage(
        const zo::vekit::UIMessage& message, const int& count, const bool& keepDuplicates) override;
    zo::vekit::UIMessage* findDeferredUIMessage(int type) override;
    void postDeckUIPos(int deckPosition, bool enable);

    // --- Settings -----------------------------------------------------------
    bool isLoadBlockEnabled() const { return m_preferences->isLoadBlockEnabled(); }

    // --- Start-up continuation ---------------------------------------------
    // Whether the scan is merged (a merge that waits for the disk goes on
    // at the next call).
    bool syncSongLibrary();

    // --- Collection sync ------------------------------------------------------
    CollectionSyncControl& syncControl() { return *m_syncControl; }
    // The screens' sync switch state (0 without a sync).
    int getCollectionSyncState() const;
    CollectionSync* collectionSync() const;

    // --- Accessors ----------------------------------------------------------
    DeviceConnectionMgr& accessories() { return m_accessories; }
    AudioEngine& engine() override { return m_engine; }
    MixSet& mixSet() override { return m_mixSet; }
    AssetMgr& assetMgr()
    {
        loadLibrary();
        return m_assetMgr;
    }
    SongLibMgr* songLibMgr() const { return m_songLibMgr.get(); }
    // The music folder the library scans (absolute); empty before initialize.
    std::string musicFolder() const;
    CruiseModePlayer& cruisePlayer() const { return *m_cruisePlayer; }
    SongLibProcess& songProcessor() const { return *m_songProcessor; }
    SettingsMgr* settings() const override { return m_settings.get(); }
    zo::vekit::BackgroundFileWriter* fileWriter() const override { return m_fileWriter.get(); }
    const std::shared_ptr<DirectoryMap>& folders() const override { return m_folders; }
    ControlState& workingControlState() { return m_controlState; }
    const DeckSettings& deckSettings() const { return m_deckSettings; }
    const ControllerFeatures& controllerFeatures() const { return m_controller->features(); }
    // The connected controller's features (the controller commands; tests).
    // The master clock and tempo and the sync of decks to them.
    MasterClock& master() { return *m_master; }
    const BeatClock& masterClock() const;
    // Ticks at the engine's current sample while the master clock runs,
    // else the stop tick.
    int64_t getMasterTick() const;
    float currentMasterBpm() const;
    void setControllerFeatures(const ControllerFeatures& features) { m_controller->setFeatures(features); }
    unsigned defaultHotCueCount() const { return m_preferences->defaultHotCueCount(); }
    int64_t defaultBeatQuantize() const { return m_preferences->defaultBeatQuantize(); }
    unsigned defaultLoopSize() const { return m_preferences->defaultLoopSize(); }
    // Settings, preference commands and the drawer reminder; notices and
    // what's-new flags; the connected controller, its panels and the browser.
    Preferences& preferences() { return *m_preferences; }
    Notices& notices() { return *m_notices; }
    // The data folder's free space and writability, and their notices.
    StorageReports& storage() { return *m_storage; }
    ConnectedController& controller() { return *m_controller; }
    // Tempo, sync and key lock; the per-frame tempo switch; the beat grid.
    TempoControl& tempo() { return *m_tempo; }
    TempoSwitch& tempoSwitch() { return *m_tempoSwitch; }
    BeatGridTools& beatGrid() { return *m_beatGrid; }
    // The decks' effect slots and panels.
    EffectControl& effects() { return *m_effects; }
    // Faders, crossfader, gains and cue; the interface, routing and its
    // volumes; the inter-app audio port.
    MixerControl& mixer() { return *m_mixer; }
    AudioRouting& routing() { return *m_routing; }
    InterAppAudio& interAppAudio() { return *m_interAppAudio; }
    void setVersionString(const zo::vekit::String& version) { m_version = version; }
    // The installation's random id, kept for the services; nothing reads it yet.
    void setVendorId(const zo::vekit::String& vendorId) { m_vendorId = vendorId; }
    // The library's cover-art loader, which the browser's table rows ask for pictures.
    CoverArtLoader* coverArtLoader() const { return m_coverArt.get(); }
    float getCrossfader() const { return m_mixSet.getCrossfader(); }
    uint32_t getDeckIdAtPosition(int position) const;
    const zo::vekit::SimplePtrArray<DeckController*>& deckControllers() const override { return m_decks; }
    DeckController* findDeck(uint32_t deckId) const override;
    DeckController* findDeckAtPosition(int position) const override;
    double now() const override;
    // Adds a loaded deck (the deck loader's last step; tests add their own).
    void adoptDeckController(std::unique_ptr<DeckController> controller);
    // Tests: the wall clock of the reminders (seconds).
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // --- Decks: loading, storage reports, audibility, mixer and transport -----
    // The deck loader's, for the many callers: puts the track on the deck at
    // position 0 or 1 (a null id: an empty deck).
    void loadTrack(int position, const AssetResID& track, int* outDeckId = nullptr);
    // Loading, duplicating and removing decks.
    DeckLoader& loader() { return *m_loader; }
    static bool isDeckPosition(int position) { return position == 0 || position == 1; }
    // The storage reports', for the shell's device reports.
    void reportAvailableDiskSpace(int64_t mebibytes);
    void reportStorageWriteError(int error);
    bool isDeckAudible(const int& deckPosition);
    bool noAudibleDeckPlaying();
    // The mixer's and the routing's, for the session's many callers.
    void applyMixSetToEngine();
    void refreshHardware(bool force);

    // The deck transport's, for the session's other concerns.
    void playDeck(uint32_t deckId);
    void pauseDeck(uint32_t deckId);
    // Play and pause in phase, and the quantized cue actions.
    DeckTransport& transport() { return *m_transport; }
    CueActions& cueActions() { return *m_cueActions; }
    // Hot cues kept with their tracks, the slicer switch, rows and row modes.
    CueAndSlicerControl& cueAndSlicer() { return *m_cueAndSlicer; }

    // --- Panels -------------------------------------------------------------------
    // A maker accessory is connected (the mixer's).
    bool isHardwareConnected() const;

    // --- Recordings and mix upload ------------------------------------------------
    RecordingManager& recording() { return *m_recording; }
    MixUpload& mixUpload() { return *m_mixUpload; }
    // Unreadable tracks taken off the decks.
    TrackOffline& trackOffline() { return *m_trackOffline; }
    // The storage reports'.
    void postWriteFailure(const char* dialog, int error) override;
    int64_t freeStorageMiB() const override;
    float masterClockBpm() const override { return masterClock().GetBpm(); }
    zo::vekit::String usageSessionId() const override;

    // --- Life cycle's end and the platform's events ----------------------------
    // The session file, its restore and periodic save; the background,
    // foreground and activation hooks.
    SessionFile& sessionFile() { return *m_sessionFile; }
    SessionRestore& sessionRestore() { return *m_sessionRestore; }
    Autosave& autosave() { return *m_autosave; }
    LifecycleHooks& lifecycle() { return *m_lifecycle; }
    // The reset to a first start (`kCmdResetToDefaults`) and the notices' discovered state (`kCmdResetNotifications`).
    SessionReset& sessionReset() { return *m_reset; }
    bool isAnyDeckPlaying() const;
    bool isAnyDeckLoaded() const;
    // Work that moves on with each frame's update is under way: a message
    // waiting for the next update or counting updates, the restore of the
    // last session, the periodic save's catalog steps, a track's import.
    // The shell keeps the regular tick rate meanwhile.
    bool needsRegularUpdates() const;
    void refreshDeckTrackInfo();
    // The program ends: workers stopped and joined, decks released, the
    // engine shut down, the session saved; returns once the file writer has
    // written everything queued (however long a slow disk takes while
    // writes keep ending), or has stalled. The settings are marked a
    // graceful shutdown only when every file was written.
    void shutdown();
    // Called on the main thread while shutdown waits for the file writer
    // (its saves' waits included), once a second from its first second on,
    // with the files left (the shell shows it).
    void setQuitSaveProgress(zo::vekit::BackgroundFileWriter::DrainReport report)
    {
        m_quitSaveProgress = std::move(report);
    }
    void releaseDecks();
    AudioEngine& getAudioEngine() { return m_engine; }
    // The streaming service's client (sign-in callbacks arrive through the shell).
    SoundCloudWeb& soundCloudWeb() { return m_soundCloud; }

    // --- The session tracklist, feature use and track information -------------
    void writeSessionTracklist();
    // The notices' and the track messages', for the session's many callers.
    void onFeatureUsed(const zo::vekit::String& feature) override;
    void postTrackInfo(const AssetResID& track, bool withCoverArt) override;

    // --- Online services ----------------------------------------------------------
    StreamingServices& streaming() { return *m_streaming; }
    zo::vekit::String getMixcloudAccessToken() const override;
    void loadStreamedTrack(int position, const AssetResID& track) override { loadTrack(position, track); }
    void emptyDeckAt(int position) override;
    void addSongsToProcess(const zo::vekit::SimplePtrArray<SongProcessEntry*>& songs) override;

    // --- Library and browsing ------------------------------------------------------
    LibraryRequests& library()
    {
        loadLibrary();
        return *m_library;
    }
    LibraryCommands& libraryCommands() { return *m_libraryCommands; }
    PlayHistory& playHistory() { return *m_playHistory; }
    SessionTracklist& tracklist() { return *m_tracklist; }
    // Finished analyses merged into the library and taken over by the decks.
    AnalysisResults& analysisResults() { return *m_analysisResults; }

    // --- Deck queries (false, 0 or empty for a missing deck) -----------------------
    // The deck screens' questions about one deck and the plot streams.
    DeckQueries& deckQueries() { return *m_deckQueries; }
    bool getCoverArt(const AssetResID& track, CoverArt& out);

    bool isRatePopupAllowed() const override;
    void onVideoPlayback(bool) { }

protected:
    // The command families; each id of 1..211 belongs to one (or none).
    enum class CommandFamily {
        kNone,
        kForward,
        kBeatLoop,
        kTransport,
        kTempo,
        kBeatGrid,
        kMixer,
        kEffects,
        kLibrary,
        kPreferences,
        kController,
        kRecording,
        kSlicer,
        kLaunch, // the shell's launch count, kept for the session
    };
    static CommandFamily familyOf(int id);

    // One line per command the session executes: its id and its family.
    struct CommandRoute {
        CommandId id;
        CommandFamily family;
    };
    static const std::vector<CommandRoute>& commandRoutes();

    // The family handlers. They get the command, the resolved deck id (0:
    // none) and the pre-selected player, and answer false for an id they do
    // not execute.
    bool routeTransportCommand(Command& command, uint32_t deckId, DeckPlayer* preselected);
    // The tempo, beat-grid and effect families' components.
    bool routeTempoCommand(Command& command, uint32_t deckId, DeckPlayer* preselected);
    bool routeBeatGridCommand(Command& command, uint32_t deckId, DeckPlayer* preselected);
    bool routeEffectCommand(Command& command, uint32_t deckId, DeckPlayer* preselected);
    // The mixer's two components: the faders' commands, then the routing's.
    bool routeMixerCommand(Command& command, uint32_t deckId, DeckPlayer* preselected);
    // The readiness given at construction, else the library's own.
    bool isMusicLibraryReady() const;
    // The music folder's scan has ended and its songs are handed on (the
    // restore's, or a rescan's): the tracks know their files. True before
    // the start.
    bool areSongFilesKnown() const;
    // A deck controller's answer.
    void executeReply(Command& command, Command& reply, uint32_t deckId, DeckPlayer* preselected);

private:
    bool forwardToDeck(Command& command, uint32_t deckId, DeckPlayer* preselected);
    bool forwardBeatLoop(Command& command, uint32_t deckId, DeckPlayer* preselected);
    void serviceDeckControllers(bool initial);
    // Begins handing the scanner's songs on to the library and the analysis
    // queue (SongHandOver), with its first share; each frame hands on the next.
    void transferSongItems();
    // Hands on the next share; true once every song begun is handed on.
    bool stepSongHandOver();
    void installHooks();
    void stopBackgroundWorkers();
    // The quit's wait for the file writer; true when everything queued is
    // written and no write failed since failedBefore was counted.
    bool waitForFileWritesAtQuit(unsigned long failedBefore);

    std::shared_ptr<CommandQueue> m_commandQueue;
    SongHandOver m_songHandOver;
    UnhandledCommands m_unhandledCommands;
    unsigned m_launchCount = 0;
    AudioEngine m_engine;
    MixSet m_mixSet;
    SoundCloudWeb m_soundCloud;
    // Declared before every part that queues files on it, so it goes last
    // and writes what they queued before it joins.
    std::unique_ptr<zo::vekit::BackgroundFileWriter> m_fileWriter;
    AssetMgr m_assetMgr;
    std::shared_ptr<DirectoryMap> m_folders;
    zo::vekit::String m_version;
    std::string m_musicFolder; // empty: the setting's
    zo::vekit::String m_vendorId;
    zo::vekit::SimplePtrArray<DeckController*> m_decks;
    int m_purgeCountdown = 0;
    zo::vekit::SimplePtrArray<zo::vekit::UIMessage*> m_immediateMessages;
    // Owned: deleted when dropped as a duplicate or at destruction.
    std::vector<std::unique_ptr<zo::vekit::UIMessage>> m_deferredMessages;
    std::unique_ptr<CoverArtLoader> m_coverArt;
    // Made by initialize, once the settings name the music folder.
    std::unique_ptr<SongLibMgr> m_songLibMgr;
    std::unique_ptr<MusicFolderArtwork> m_musicFolderArtwork;
    std::unique_ptr<SongLibProcess> m_songProcessor;
    std::unique_ptr<SettingsMgr> m_settings;
    double m_loadBlockTimes[2] = { 0.0, 0.0 }; // wall-clock seconds per deck position
    double m_creationTime = 0.0;
    DeckSettings m_deckSettings;
    DeviceConnectionMgr m_accessories;
    SessionStatistics m_statistics;
    zo::vekit::SimplePtrArray<AssetProperties*> m_scratchAssets;
    ControlState m_controlState;
    ControlStatePublication m_publishedControlState;

    bool m_initialised = false;
    // initialize began the catalog's read; loadLibrary has not entered it yet.
    bool m_libraryPending = false;
    // What the load cost the main thread (its own CPU), for its log line.
    struct LibraryLoadCost {
        double seconds = 0.0;
        double longestTurn = 0.0;
        unsigned turns = 0;
    };
    LibraryLoadCost m_libraryLoadCost;
    // Commands that need the library and came before it was loaded; run in
    // order by the first commands' run after it.
    std::vector<Command> m_commandsAwaitingLibrary;
    // Counts a turn of the load begun at cpuBegan (the thread's CPU clock).
    void countLibraryLoadTurn(double cpuBegan);
    // The library's tracks have entered: the scan learns the known files and
    // the automatic player starts.
    void libraryLoaded();
    void logLibraryLoaded() const;
    bool m_soundCloudActive = false;
    bool m_started = false;
    // Set by the engine's device-change callback (any thread); the next
    // update runs the detection.
    std::atomic<bool> m_deviceChangePending { false };
    Clock m_clock;
    LibraryReadiness m_libraryReady;
    zo::vekit::BackgroundFileWriter::DrainReport m_quitSaveProgress;

    // --- Components, one per concern (each owns its state) --------------------

    // decks: loading, transport and cue actions
    class DecksLinks;
    std::unique_ptr<DecksLinks> m_decksLinks;
    std::unique_ptr<DeckAudibility> m_audibility;
    std::unique_ptr<DeckTransport> m_transport;
    std::unique_ptr<CueActions> m_cueActions;
    std::unique_ptr<DeckLoader> m_loader;
    std::unique_ptr<TrackOffline> m_trackOffline;
    std::unique_ptr<DeckQueries> m_deckQueries;
    std::unique_ptr<CueAndSlicerControl> m_cueAndSlicer;
    std::unique_ptr<TrackMessages> m_trackMessages;

    // tempo, sync, beat grid
    class TempoLinks;
    std::unique_ptr<TempoLinks> m_tempoLinks;
    std::unique_ptr<MasterClock> m_master;
    std::unique_ptr<TempoControl> m_tempo;
    std::unique_ptr<TempoSwitch> m_tempoSwitch;
    std::unique_ptr<BeatGridTools> m_beatGrid;

    // mixer, routing, hardware
    class MixerLinks;
    std::unique_ptr<MixerLinks> m_mixerLinks;
    std::unique_ptr<MixerControl> m_mixer;
    std::unique_ptr<AudioRouting> m_routing;
    std::unique_ptr<InterAppAudio> m_interAppAudio;

    // effects
    class EffectsLinks;
    std::unique_ptr<EffectsLinks> m_effectsLinks;
    std::unique_ptr<EffectControl> m_effects;

    // recordings and mix upload
    std::unique_ptr<MixUpload> m_mixUpload;
    std::unique_ptr<RecordingManager> m_recording;

    // library and browsing commands
    std::unique_ptr<LibraryRequests> m_library;
    class LibraryLinks;
    std::unique_ptr<LibraryLinks> m_libraryLinks;
    std::unique_ptr<LibraryCommands> m_libraryCommands;
    std::unique_ptr<PlayHistory> m_playHistory;
    std::unique_ptr<SessionTracklist> m_tracklist;
    std::unique_ptr<CollectionSyncControl> m_syncControl;
    std::unique_ptr<LibraryChanges> m_libraryChanges;
    std::unique_ptr<AnalysisResults> m_analysisResults;

    // preferences and notices
    class PreferencesLinks;
    std::unique_ptr<PreferencesLinks> m_preferencesLinks;
    std::unique_ptr<Notices> m_notices;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<ConnectedController> m_controller;
    std::unique_ptr<StorageReports> m_storage;

    // online services
    std::unique_ptr<StreamingServices> m_streaming;

    // automatic player
    // Made with the session, started by initialize; goes before the library.
    std::unique_ptr<CruiseModePlayer> m_cruisePlayer;

    // session file and life-cycle hooks
    class PersistenceLinks;
    std::unique_ptr<PersistenceLinks> m_persistenceLinks;
    std::unique_ptr<SessionFile> m_sessionFile;
    std::unique_ptr<SessionRestore> m_sessionRestore;
    std::unique_ptr<Autosave> m_autosave;
    std::unique_ptr<LifecycleHooks> m_lifecycle;
    std::unique_ptr<SessionReset> m_reset;
};

} // namespace zo::kesk
