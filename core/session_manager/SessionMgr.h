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
#include "core/session_manager/recording/MixUpload.h"
#include "core/session_manager/recording/MixUploadLink.h"
#include "core/session_manager/recording/RecordingLink.h"
#include "core/session_manager/recording/RecordingManager.h"
#include "core/session_manager/streaming/StreamingLink.h"
#include "core/session_manager/streaming/StreamingServices.h"
#include "core/sync/CollectionSync.h"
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
struct CueActionRecord;
class CoverArtLoader;
struct CoverArt;
class MusicFolderArtwork;
class DirectoryMap;
class IWaveformDataReducer;
class PlotStream;
class SettingsMgr;
class Snapshot;
class SongLibMgr;
class SongLibProcess;
class StreamObject;
class TempoControl;
class TempoSwitch;
class BeatGridTools;
class EffectControl;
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
// initialize (folder map, settings, library, callbacks; posts UI 14 for the
// second frame); start (when UI 14 comes back: processing, sync, cover art,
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

    SessionMgr();
    ~SessionMgr() override;
    SessionMgr(const SessionMgr&) = delete;
    SessionMgr& operator=(const SessionMgr&) = delete;

    // --- Life cycle -------------------------------------------------------
    void initialize(std::shared_ptr<DirectoryMap> folders);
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
    // then the newest tempo fader (id 31) of position 0 and of the other
    // positions. The shell's control timer calls it while drawing is off.
    void processCommands();
    void updateControlState();
    void serviceFrame(bool initial);
    // Controllers' input threads: a whole copy of the published record.
    void getControlState(ControlState& out) const;

    // --- Commands ----------------------------------------------------------
    void handleCommand(Command& command) override;
    // Whether the dispatcher has a family for this id (others are logged and counted).
    static bool isKnownCommand(int id) { return familyOf(id) != CommandFamily::kNone; }
    // The ids that reached no handler, each logged once, all counted.
    const UnhandledCommands& unhandledCommands() const { return m_unhandledCommands; }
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
    void readSettings();
    void setDefaultBeatQuantize(const int64_t& ticks);
    void setLoadBlock(bool on);
    void setShowMissingTracks(bool show, bool temporary);
    bool isLoadBlockEnabled() const { return m_loadBlock; }

    // --- Start-up continuation ---------------------------------------------
    void startMasterClock();
    // Samples at 44100 Hz of one 4/4 bar at bpm, whole samples; 0 for no tempo.
    static double barLengthSamples(float bpm);
    void restoreWhenLibraryReady();
    void syncSongLibrary();
    bool isRestorePending() const { return m_restorePending; }

    // --- Collection sync ------------------------------------------------------
    CollectionSyncControl& syncControl() { return *m_syncControl; }
    // The screens' sync switch state (0 without a sync).
    int getCollectionSyncState() const;
    CollectionSync* collectionSync() const;

    // --- Accessors ----------------------------------------------------------
    DeviceConnectionMgr& accessories() { return m_accessories; }
    AudioEngine& engine() override { return m_engine; }
    MixSet& mixSet() override { return m_mixSet; }
    AssetMgr& assetMgr() { return m_assetMgr; }
    SongLibMgr* songLibMgr() const { return m_songLibMgr.get(); }
    // The music folder the library scans (absolute); empty before initialize.
    std::string musicFolder() const;
    CruiseModePlayer& cruisePlayer() const { return *m_cruisePlayer; }
    SongLibProcess& songProcessor() const { return *m_songProcessor; }
    SettingsMgr* settings() const override { return m_settings.get(); }
    const std::shared_ptr<DirectoryMap>& folders() const override { return m_folders; }
    ControlState& workingControlState() { return m_controlState; }
    const DeckSettings& deckSettings() const { return m_deckSettings; }
    const ControllerFeatures& controllerFeatures() const { return m_controllerFeatures; }
    // The connected controller's features (the controller commands; tests).
    void setControllerFeatures(const ControllerFeatures& features) { m_controllerFeatures = features; }
    unsigned defaultHotCueCount() const { return m_defaultHotCueCount; }
    int64_t defaultBeatQuantize() const { return m_defaultBeatQuantize; }
    unsigned defaultLoopSize() const { return m_defaultLoopSize; }
    const BeatClock& masterClock() const { return m_masterClock; }
    // Tempo, sync and key lock; the per-frame tempo switch; the beat grid.
    TempoControl& tempo() { return *m_tempo; }
    TempoSwitch& tempoSwitch() { return *m_tempoSwitch; }
    BeatGridTools& beatGrid() { return *m_beatGrid; }
    // The decks' effect slots and panels.
    EffectControl& effects() { return *m_effects; }
    MasterTempo& masterTempo() { return m_masterTempo; }
    bool isMasterClockRunning() const { return m_masterClockRunning; }
    double drawerReminderDeadline() const { return m_drawerReminderDeadline; }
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

    // --- Filled in by the deck issue ------------------------------------------
    // Puts the track on the deck at position 0 or 1 (a null id: an empty
    // deck); a new deck with a new id unless the deck holds this very track.
    void loadTrack(int position, const AssetResID& track, int* outDeckId = nullptr);
    void removeDeck(uint32_t deckId);
    void openAssetOnDeck(const AssetResID& track, uint32_t deckId);
    void addClipToDeck(const AssetResID& track, uint32_t deckId);
    // Free storage of the data root in MiB (-1: not yet reported; loads
    // that need decoding are refused until then).
    // MiB of 16-bit stereo at 44100 Hz for a track of that many seconds.
    static int64_t decodedSizeMiB(int64_t seconds);
    static bool isDeckPosition(int position) { return position == 0 || position == 1; }
    // The shell's periodic report: a recording stops below 450 MiB and is
    // warned about below 500 MiB.
    void reportAvailableDiskSpace(int64_t mebibytes);
    // The shell's periodic report of whether the data folder can be written
    // (0, or the errno of why not: a read-only file system, no permission).
    // A home that cannot be written is told once, with its cause, while it
    // stays so, and is not taken for one short of space.
    void reportStorageWriteError(int error);
    bool isDeckAudible(const int& deckPosition);
    bool isSyncReference(uint32_t deckId);
    bool noAudibleDeckPlaying();
    void applyTempoToDeck(const int& deckId, const float& bpm, bool force);
    void setDeckSync(uint32_t deckId, bool on);
    // A screen (byHardware false) or controller move of the crossfader;
    // a final screen update hands over to a held hardware value.
    void setCrossfader(bool final, bool byHardware, float value);
    // The first tick at or after now with target's phase on a grid of grid
    // ticks (the nearer phase when they are half a grid or more apart);
    // now itself for no grid.
    static int64_t alignToGrid(int64_t now, int64_t target, int64_t grid);
    bool isIdleSyncReference(uint32_t deckId);
    bool adoptTrackTempo(uint32_t deckId);
    // Anchors the master clock at the engine's sample with that tick; the
    // decks are nudged by the same ticks so none jumps.
    void rephaseMasterClock(int64_t tick);
    float currentMasterBpm() const { return m_currentMasterBpm; }
    bool isAdoptTempoSet() const { return m_adoptTempo; }
    bool isAdoptOnPlaySet() const { return m_adoptOnPlay; }
    const TimedValueList& tempoHistory() const { return m_tempoHistory; }
    void setSharpCrossfader(bool on) { m_sharpCrossfader = on; }
    // Ticks at the engine's current sample while the master clock runs,
    // else the stop tick.
    int64_t getMasterTick() const;
    void setMasterTempo(float bpm, int32_t source);
    void resyncDeck(uint32_t deckId, bool setMasterTempo, bool realign, bool tempoFromRate);
    void resyncLoneSyncedDeck();
    void reopenSharedTrackStreams(const AssetResID& track);
    // Decks loaded with the track before its audio was decoded get its clip
    // once the decoding has begun or ended.
    void reopenAwaitedClips(const AssetResID& track);
    void applyMixSetToEngine();
    void applyInterfaceVolumes();
    // Detects the engine's output device (name, channels, port) and routes
    // master and cue by the route stored under its name.
    void refreshHardware(bool force);
    // The output pair of the route text's character at index: its digit,
    // or 0 for a missing or other character.
    static int outputPairOf(const zo::vekit::String& route, int index);
    void playDeck(uint32_t deckId);
    void pauseDeck(uint32_t deckId);
    void quantizedCueStart(uint32_t deckId, bool force);
    void stopAtCue(uint32_t deckId);
    void cueAction(const Command& command);
    void executeCueAction(CueActionRecord& action);

    // --- Routing, interface volumes and hardware connection ------------------
    // Command 1: the interface's master volume, or a deferred notice that
    // the route has none.
    void setMasterVolume(float volume);
    // Commands 29 and 30; stored per route kind, saved with the next save.
    void setMonitorVolume(const float& volume);
    void setCueMix(const float& position);
    // False when the split-output notice was posted instead (the first
    // switch-on on a device of at most 3 outputs).
    bool checkSplitMonoNotice();
    void setSplitOutput(bool on);
    // Command 112: pairs that would collide move out of each other's way.
    void rerouteOutputs(int mainPair, int monitorPair, bool externalMixer);
    void setExternalMixerMode(bool on);
    void resetDeckMix();
    void toggleDeckCue(const unsigned& deckId);
    // Command 15: a screen touch (not hardware, not final) holds the screen's
    // value; hardware moves meanwhile are held aside; the final screen
    // update hands over to the held hardware value when the controller has
    // feature bit 15.
    void setDeckVolume(uint32_t deckId, float value, bool hardware, bool final);

    // --- Panels -------------------------------------------------------------------
    // Command 91: while set, the panels' state in ControlState stays.
    void setPanelLock(bool on) { m_panelLock = on; }
    bool isPanelLocked() const { return m_panelLock; }
    // Command 14: one tenth up or down, within 0..4.
    void stepDeckGain(const Command& command);
    void setHardwareConnected(bool connected);
    bool isHardwareConnected() const { return m_hardwareConnected; }
    bool isSharpCrossfader() const { return m_sharpCrossfader; }
    bool isDeckControllerConnected() const;
    // The engine's current device is external and one of the maker's.
    bool isMakerInterfaceConnected();
    zo::vekit::String getInterfaceDisplayName() const;
    void postHardwareState();
    // The shell keeps the audio device running while the inter-app audio
    // port is connected or its host runs.
    bool keepsAudioAlive() { return !m_engine.GetAudiobusManager().CanSuspend(); }

    // --- Recordings and mix upload ------------------------------------------------
    RecordingManager& recording() { return *m_recording; }
    MixUpload& mixUpload() { return *m_mixUpload; }
    // A track whose audio could not be decoded (its file deleted, cut short
    // or unreadable): the decks holding it are stopped and emptied and the
    // user is told which track (UI 160 "trackoffline").
    void takeTrackOffline(const AssetResID& track);
    // Each frame: a track whose decoded copy turned out shorter than its
    // header while a deck played it loses the copy (it is decoded again at
    // its next load) and is taken offline.
    void takeUnreadableTracksOffline();
    // Deletes the track's decoded copy in the song-data cache.
    void dropCachedCopy(const AssetResID& track);
    // A notice (UI 160, the named dialog) with the cause of a failed write.
    void postWriteFailure(const char* dialog, int error) override;
    int64_t freeStorageMiB() const override { return m_freeStorageMiB; }
    float masterClockBpm() const override { return m_masterClock.GetBpm(); }
    zo::vekit::String usageSessionId() const override;

    // --- Filled in by the deck performance issue ------------------------------
    void applySlicerSettings(DeckPlayer* player);
    void applyTrackCues(DeckPlayer* player);
    void saveTrackCues(DeckPlayer* player);

    // --- Life-cycle hooks (the shell's platform events) ----------------------
    // Background entry, after saveSession: the output hibernates only when no
    // deck plays, the processor is idle, no upload encodes or sends and
    // inter-app audio allows it.
    void enterBackground();
    void enterForeground();
    bool isOutputHibernated() const { return m_hibernating; }
    bool isAnyDeckPlaying() const;
    bool isAnyDeckLoaded() const;
    void onWillResignActive();
    void onDidBecomeActive();
    void refreshAfterActivation();
    void refreshDeckTrackInfo();
    // Pauses or resumes the output device, only while a deck plays.
    void onRemoteControlToggle();
    // The heartbeat found the engine stalled.
    void restartAudioOutput();
    // The program ends: workers stopped and joined, decks released, the
    // engine shut down; no session file is written.
    void shutdown();
    void releaseDecks();
    AudioEngine& getAudioEngine() { return m_engine; }
    // The streaming service's client (sign-in callbacks arrive through the shell).
    SoundCloudWeb& soundCloudWeb() { return m_soundCloud; }
    // The shell's battery monitor (a desktop has none: true).
    void setBatteryAllowsAnalysis(bool allows) { m_batteryAllowsAnalysis = allows; }

    // --- Filled in by the persistence issue -----------------------------------
    // Reads "session.xml" (once the music library is ready): the decks, the
    // tempo, the crossfader and the effect slots; two empty decks without it.
    void restoreSession();
    void restoreDeck(const Snapshot& snapshot);
    // Reads "session.xml" into the set and snapshots, after removing what
    // killed saves left beside it. A file that cannot be read or is larger
    // than kMaxSessionFileBytes is refused with a line and kept aside, so
    // the next save does not overwrite it. False without a usable file.
    bool readSessionFile(zo::vekit::SimplePtrArray<Snapshot*>& snapshots);
    // False when the snapshot has no clip or names a local track the library
    // no longer has (restoreDeck would restore nothing).
    bool mayRestoreTrack(const Snapshot& snapshot) const;
    static constexpr const char* kSessionFileName = "session.xml";
    // Two decks take a few kilobytes; a file of thousands of snapshots is
    // still read (in well under a second), one beyond this is not.
    static constexpr int64_t kMaxSessionFileBytes = 16 * 1024 * 1024;
    // Writes "session.xml" only after the first restore (so an early save
    // cannot wipe the last session), then the history and the settings.
    void writeSessionFile();
    // One snapshot per deck, as the session file keeps them.
    void collectSessionSnapshots(zo::vekit::SimplePtrArray<Snapshot*>& snapshots);
    // Each frame: once restored, every kAutosaveSeconds the session file (when
    // the session changed), the settings and what changed in the library, so
    // a killed program loses at most that much.
    void autosaveIfDue();
    static constexpr double kAutosaveSeconds = 15.0;
    // The background transition: the session file, the tracklist, a service
    // pass of every deck and the databases.
    void saveSession();
    // Command 103: a first start's state (no session file, settings at their
    // defaults, empty history, two empty decks).
    void resetToDefaults();
    // Command 111: every notice of "NotificationFile.xml" counts as
    // undiscovered again.
    void resetDiscoveredFeatures();
    void writeSessionTracklist();
    // UI 160 when the reported free storage is known and below 500 MB.
    void checkLowStorage();
    bool isSessionRestored() const { return m_restored; }
    zo::vekit::String sessionFilePath() const;
    void postDiscoveredFeatures();
    void postStartupHints();
    void postDriftModeNotice();
    void postDriftModeAvailable();
    void postMixcloudNotice();
    void checkSoundCloudIntro();
    void postLibraryNotices();
    void postWhatsNew();
    void updateInterAppAudio();
    void onTrackAnalysed(const AssetResID& track);
    // A track whose file no decoder opens is shown as not playable (until the
    // library is read again).
    void markUnplayable(const AssetResID& track);
    void onFeatureUsed(const zo::vekit::String& feature) override;
    void postLoopLength(uint32_t deckId);
    void postTrackInfo(const AssetResID& track, bool withCoverArt) override;
    void postFxSlotState(uint32_t deckId, int slot, bool on);
    void postEffectsDiscoveryHint();
    void postAudioRouting();

    // --- Online services ----------------------------------------------------------
    StreamingServices& streaming() { return *m_streaming; }
    zo::vekit::String getMixcloudAccessToken() const override;
    void loadStreamedTrack(int position, const AssetResID& track) override { loadTrack(position, track); }
    void emptyDeckAt(int position) override;
    void addSongsToProcess(const zo::vekit::SimplePtrArray<SongProcessEntry*>& songs) override;

    // --- Library and browsing ------------------------------------------------------
    LibraryRequests& library() { return *m_library; }
    LibraryCommands& libraryCommands() { return *m_libraryCommands; }
    PlayHistory& playHistory() { return *m_playHistory; }
    SessionTracklist& tracklist() { return *m_tracklist; }

    // --- Deck queries (false, 0 or empty for a missing deck) -----------------------
    // The deck at index in the deck list; false past its end.
    bool getDeckInfo(int index, DeckInfo& out) const;
    // The deck's clips, the shown track first; false when no deck has that id.
    bool getDeckClipData(uint32_t deckId, std::vector<ClipData>& out) const;
    // Against the master clock; out is left as it is for a missing deck.
    void getDeckPlayPosition(uint32_t deckId, DeckPlayPosition& out);
    bool isDeckLoopActive(uint32_t deckId) const;
    // Loop in and out in 100-ns units; left as they are for a missing deck.
    void getDeckLoopTimes(uint32_t deckId, int64_t& loopIn, int64_t& loopOut) const;
    // In hot-cue touch mode the touched cue's time (100 ns); else false and
    // time -10000000.
    bool getHotCueTouchTime(uint32_t deckId, int64_t& time);
    uint64_t getDeckSongId(int position) const;
    bool isDeckPlaying(int position) const;
    bool hasDeckFinishedLoading(int position) const;
    zo::vekit::SimplePtrArray<CuePoint*> getDeckCuePoints(int position) const;
    // The effect type in that slot of the deck's mixer track; 0 for none.
    int32_t getDeckEffectType(int position, int slot) const;
    // The slicer's loop region (100 ns) and whether it is momentary; false
    // when the deck is missing or not slicing.
    bool getDeckActiveRange(uint32_t deckId, int64_t& start, int64_t& end, bool& momentary) const;
    // Copies of the deck's hot cues (cleared first); floating is the deck's
    // floating cue point when one is set, else empty.
    void getDeckHotCues(
        uint32_t deckId, zo::vekit::SimplePtrArray<CuePoint*>& cues, std::optional<CuePoint>& floating) const;
    // A recording's overview and detailed plot streams, retained for the
    // caller; false when the engine holds no such recording.
    bool getRecordingStripeStream(const AssetResID& recording, PlotStream*& out);
    bool getRecordingPlotStream(const AssetResID& recording, PlotStream*& out);
    // The screens' waveform reducers, taken by the engine's plot streamer
    // once; false for every later call.
    bool setWaveformReducers(IWaveformDataReducer* highRes, IWaveformDataReducer* stripe, IWaveformDataReducer* live);
    bool getCoverArt(const AssetResID& track, CoverArt& out);

    // --- Notices and feature flags ---------------------------------------------------
    // The analytics title of a feature's first use ("stripenavigate",
    // "loadrecommend", "freezecue"); null for other keys.
    static const char* featureEventTitle(const zo::vekit::String& key);
    // Command 192 key 11.
    void setSlicerEnabled(bool on);
    bool isSlicerEnabled() const { return m_slicerEnabled; }
    void postChopGridFeatureFlag();
    void markFeatureSeen(const zo::vekit::String& key);
    void markFeatureDismissed(const zo::vekit::String& key);
    void markNewFeatureSeen(const zo::vekit::String& key);
    void handleRatePopup(bool later);
    bool isRatePopupAllowed() const override { return m_ratePopup; }
    void onBatteryState(bool analysisAllowed);
    bool batteryAllowsAnalysis() const { return m_batteryAllowsAnalysis; }
    void postUIMessage250();
    void onVideoPlayback(bool) { }
    // The setting "Dropbox Dialog Dismissed" (false when absent); set saves.
    bool isDropboxDialogDismissed() const;
    void setDropboxDialogDismissed(bool dismissed);
    // The help article's address: the setting "Help URL", empty when absent.
    zo::vekit::String getHelpUrl() const;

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
        kRecording,
        kSlicer,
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
    virtual bool handleTransportCommand(Command& command, uint32_t deckId, DeckPlayer* preselected);
    // The tempo, beat-grid and effect families' components.
    bool routeTempoCommand(Command& command, uint32_t deckId, DeckPlayer* preselected);
    bool routeBeatGridCommand(Command& command, uint32_t deckId, DeckPlayer* preselected);
    bool routeEffectCommand(Command& command, uint32_t deckId, DeckPlayer* preselected);
    virtual bool handleMixerCommand(Command& command, uint32_t deckId, DeckPlayer* preselected);
    virtual bool handlePreferenceCommand(Command& command, uint32_t deckId, DeckPlayer* preselected);
    virtual bool handleSlicerCommand(Command& command, uint32_t deckId, DeckPlayer* preselected);
    // Replies of the hot-cue and slicer pads (179, 199).
    virtual void handleSlicerReply(Command& command, Command& reply, uint32_t deckId);
    // The song processor's messages of one frame: acted on, then all
    // copied to the screens.
    void serviceSongProcessorMessages(zo::vekit::SimplePtrArray<zo::vekit::UIMessage*>& messages);
    // Whether the music library is ready (its first scan done, or access
    // refused); tests decide it themselves.
    virtual bool isMusicLibraryReady() const;
    // A deck controller's answer.
    void executeReply(Command& command, Command& reply, uint32_t deckId, DeckPlayer* preselected);

private:
    // Stores key := 1 and saves.
    void storeFeatureSeen(const zo::vekit::String& key);
    bool forwardToDeck(Command& command, uint32_t deckId, DeckPlayer* preselected);
    bool forwardBeatLoop(Command& command, uint32_t deckId, DeckPlayer* preselected);
    void serviceDeckControllers(bool initial);
    void serviceDrawerReminder();
    void transferSongItems();
    void installHooks();
    bool isMasterVolumeAvailable() const;
    bool isFennelOutput() const;
    // The item ids of the installed "NotificationFile.xml"; false when it is
    // missing or unreadable.
    bool readNotificationItems(std::vector<zo::vekit::String>& ids) const;
    // Deletes the regular files of the outbox folder.
    void clearOutbox();
    void stopBackgroundWorkers();
    // Commands 83, 134, 136/137 and 81.
    void applyControllerFeatures(const Command& command);
    void applyControllerConnection(const Command& command);
    void openPanelFromCommand(const Command& command, uint32_t deckId, bool fxPanel);
    void setBrowserOpen(bool open);

    std::shared_ptr<CommandQueue> m_commandQueue;
    UnhandledCommands m_unhandledCommands;
    AudioEngine m_engine;
    bool m_restored = false;
    MixSet m_mixSet;
    SoundCloudWeb m_soundCloud;
    AssetMgr m_assetMgr;
    bool m_hibernating = false;
    // Command 134's effect-control flags (keys 50 and 51): slots 0-2, 3-4.
    bool m_fxControlFlags[2] = { false, false };
    bool m_batteryAllowsAnalysis = true;
    // An analysis arrived since the browser was last opened.
    bool m_analysisFinished = false;
    // The inter-app port: the last hardware message sent, connected, and
    // connected without the routing service.
    bool m_lastHardwareMessage = false;
    bool m_interAppConnected = false;
    bool m_interAppViaIAA = false;
    bool m_adoptTempo = true;
    bool m_adoptOnPlay = false;
    // Decks whose play came while their track was still being decoded (no
    // clip yet): they start when the clip comes.
    std::vector<uint32_t> m_playsAwaitingClip;
    float m_currentMasterBpm = 120.0f;
    int64_t m_lastTempoChangeSample = 0;
    TimedValueList m_tempoHistory;
    int64_t m_freeStorageMiB = -1;
    int m_storageWriteError = 0;
    std::shared_ptr<DirectoryMap> m_folders;
    zo::vekit::String m_version;
    zo::vekit::String m_vendorId;
    zo::vekit::SimplePtrArray<DeckController*> m_decks;
    bool m_masterClockRunning = false;
    int64_t m_masterStopTick = 0;
    int m_purgeCountdown = 0;
    zo::vekit::SimplePtrArray<zo::vekit::UIMessage*> m_immediateMessages;
    // Owned: deleted when dropped as a duplicate or at destruction.
    std::vector<std::unique_ptr<zo::vekit::UIMessage>> m_deferredMessages;
    std::unique_ptr<CoverArtLoader> m_coverArt;
    // Made by initialize, once the settings name the music folder.
    std::unique_ptr<SongLibMgr> m_songLibMgr;
    std::unique_ptr<MusicFolderArtwork> m_musicFolderArtwork;
    std::unique_ptr<SongLibProcess> m_songProcessor;
    int64_t m_defaultBeatQuantize = 0; // ticks
    std::unique_ptr<SettingsMgr> m_settings;
    bool m_ratePopup = false;
    bool m_loadBlock = false;
    double m_loadBlockTimes[2] = { 0.0, 0.0 }; // wall-clock seconds per deck position
    unsigned m_defaultLoopSize = 4; // beats
    bool m_freezeOnLoad = false;
    zo::vekit::String m_interfaceName;
    int m_lastOutputChannelCount = -1;
    int m_previousOutputChannelCount = 0;
    bool m_externalInterface = false;
    bool m_headphones = false;
    bool m_slicerQuantized = true;
    MasterTempo m_masterTempo;
    bool m_restorePending = false;
    double m_creationTime = 0.0;
    bool m_splitMode = false;
    bool m_audioMonitor = false;
    double m_drawerReminderDeadline = 0.0; // wall-clock seconds, 0: off
    // The periodic save: when it last ran (session clock) and what the
    // session file held when last written.
    double m_lastAutosave = 0.0;
    std::string m_savedSessionFingerprint;
    bool m_librarySaveFailureTold = false;
    bool m_inactive = false;
    DeckSettings m_deckSettings;
    ControllerFeatures m_controllerFeatures;
    bool m_sharpCrossfader = false;
    bool m_hardwareConnected = false; // an accessory is connected (setHardwareConnected)
    DeviceConnectionMgr m_accessories;
    bool m_panelLock = false;
    bool m_slicerEnabled = false;
    SessionStatistics m_statistics;
    zo::vekit::SimplePtrArray<AssetProperties*> m_scratchAssets;
    unsigned m_defaultHotCueCount = 4;
    BeatClock m_masterClock;
    ControlState m_controlState;
    ControlStatePublication m_publishedControlState;

    bool m_initialised = false;
    bool m_soundCloudActive = false;
    bool m_started = false;
    // Set by the engine's device-change callback (any thread); the next
    // update runs the detection.
    std::atomic<bool> m_deviceChangePending { false };
    Clock m_clock;

    // --- Components, one per concern (each owns its state) --------------------

    // tempo, sync, beat grid
    class TempoLinks;
    std::unique_ptr<TempoLinks> m_tempoLinks;
    std::unique_ptr<TempoControl> m_tempo;
    std::unique_ptr<TempoSwitch> m_tempoSwitch;
    std::unique_ptr<BeatGridTools> m_beatGrid;

    // mixer, routing, hardware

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

    // preferences and notices

    // online services
    std::unique_ptr<StreamingServices> m_streaming;

    // automatic player
    // Made with the session, started by initialize; goes before the library.
    std::unique_ptr<CruiseModePlayer> m_cruisePlayer;

    // session file and life-cycle hooks
};

} // namespace zo::kesk
