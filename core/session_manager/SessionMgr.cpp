/*
 * Builds the session's components, brings them up in stages and hands most public calls on to the
 * component in charge. The constructor only wires objects together; initialize() opens settings,
 * scanner and hooks and begins the library read; loadLibrary() or repeated stepLibraryLoad() calls
 * finish that read; start() then runs the workers and the engine and restores the decks.
 * Components reach each other through links objects that refer back to this session. Scanned songs
 * go to the library and the processor in steps, and the deck list kept here is what deck lookups
 * search.
 */
#include "core/session_manager/SessionMgr.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

#include "core/effects/EffectSlot.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/sets/Track.h"
#include "core/library_manager/CoverArtLoader.h"
#include "core/library_manager/MusicFolderArtwork.h"
#include "core/media/MusicFolderLibrary.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/processing/SongLibMgr.h"
#include "core/processing/SongLibProcess.h"
#include "core/processing/SongProcessEntry.h"

#include "core/session_manager/SessionDecksLinks.h"
#include "core/session_manager/SessionEffectsLinks.h"
#include "core/session_manager/SessionLibraryLinks.h"
#include "core/session_manager/SessionMixerLinks.h"
#include "core/session_manager/SessionPersistenceLinks.h"
#include "core/session_manager/SessionPreferencesLinks.h"
#include "core/session_manager/SessionTempoLinks.h"
#include "core/session_manager/automatic/CruiseModePlayer.h"
#include "core/session_manager/decks/CueActions.h"
#include "core/session_manager/decks/CueAndSlicerControl.h"
#include "core/session_manager/decks/DeckAudibility.h"
#include "core/session_manager/decks/DeckLoader.h"
#include "core/session_manager/decks/DeckQueries.h"
#include "core/session_manager/decks/DeckTransport.h"
#include "core/session_manager/decks/TrackMessages.h"
#include "core/session_manager/decks/TrackOffline.h"
#include "core/session_manager/effects/EffectControl.h"
#include "core/session_manager/library/AnalysisResults.h"
#include "core/session_manager/library/CollectionSyncControl.h"
#include "core/session_manager/library/LibraryChanges.h"
#include "core/session_manager/library/LibraryCommands.h"
#include "core/session_manager/library/PlayHistory.h"
#include "core/session_manager/library/SessionTracklist.h"
#include "core/session_manager/mixer/AudioRouting.h"
#include "core/session_manager/mixer/InterAppAudio.h"
#include "core/session_manager/mixer/MixerControl.h"
#include "core/session_manager/persistence/Autosave.h"
#include "core/session_manager/persistence/LifecycleHooks.h"
#include "core/session_manager/persistence/SessionFile.h"
#include "core/session_manager/persistence/SessionReset.h"
#include "core/session_manager/persistence/SessionRestore.h"
#include "core/session_manager/preferences/StorageReports.h"
#include "core/session_manager/tempo/BeatGridTools.h"
#include "core/session_manager/tempo/MasterClock.h"
#include "core/session_manager/tempo/TempoControl.h"
#include "core/session_manager/tempo/TempoSwitch.h"
#include "core/sync/BorrowedCloudContainer.h"
#include "core/sync/CloudContainer.h"
#include "core/sync/CollectionFileStore.h"
#include "core/sync/iCloudFileManager.h"
#include "vekit/base/BackgroundFileWriter.h"
#include "vekit/base/ControlBridge.h"
#include "vekit/base/CurrentTime.h"
#include "vekit/base/Device.h"
#include "vekit/base/DeviceClass.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/Logger.h"
#include "vekit/base/MainLoopWake.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/ThreadCpuClock.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "zolibs/gp/Init_GP.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {

constexpr const char* kApplicationName = "KESK";
constexpr int kLimiterEffectType = 24;
// Effect types announced as new when used before, in this order.
constexpr int kNewEffectTypes[] = { 27, 26, 28 };

} // namespace

// Components take references to earlier ones, so the order below is a dependency order: moving a
// line above something it dereferences would bind a reference through a null pointer. No settings,
// scanner or engine start is involved yet.
SessionMgr::SessionMgr(LibraryReadiness libraryReady)
    : m_fileWriter(std::make_unique<zo::vekit::BackgroundFileWriter>())
    , m_assetMgr(&m_soundCloud)
    , m_coverArt(std::make_unique<CoverArtLoader>())
    , m_songProcessor(std::make_unique<SongLibProcess>())
    , m_libraryReady(std::move(libraryReady))
{
    // The database borrows the writer, which this object owns; the destructor takes it back before
    // the writer goes.
    m_assetMgr.database()->setFileWriter(m_fileWriter.get());
    m_deckSettings.hotCueCount = 8;
    m_deckSettings.slicerQuantized = false;
    m_creationTime = now();
    // The hook gets a const command while handleCommand takes one it may change, hence the copy.
    m_accessories.setCommandHook([this](const Command& command) {
        Command copy = command;
        handleCommand(copy);
    });
    // m_mixer is still empty here and is read only when the hook runs, so no connection may be
    // reported before the mixer is made further down.
    m_accessories.setConnectionHook([this](bool connected, uint32_t) { m_mixer->setHardwareConnected(connected); });
    // Made first because the deck components take it by reference. It stores just the session, so
    // it does not matter that its targets, such as the master clock, come later, as long as no
    // constructor in between calls them.
    m_decksLinks = std::make_unique<DecksLinks>(*this);
    m_audibility = std::make_unique<DeckAudibility>(*this, *m_decksLinks);
    m_transport = std::make_unique<DeckTransport>(*this, *m_decksLinks, *m_audibility);
    m_cueActions = std::make_unique<CueActions>(*this, *m_decksLinks, *m_audibility, *m_transport);
    // The same links object is passed twice because it fills two of the loader's interfaces, the
    // general deck one and the loading one.
    m_loader
        = std::make_unique<DeckLoader>(*this, m_assetMgr, *m_decksLinks, *m_decksLinks, *m_audibility, *m_transport);
    m_trackOffline = std::make_unique<TrackOffline>(*this, m_assetMgr, *m_loader);
    m_deckQueries = std::make_unique<DeckQueries>(*this, *m_decksLinks);
    m_cueAndSlicer = std::make_unique<CueAndSlicerControl>(*this, m_assetMgr, *m_decksLinks);
    m_trackMessages = std::make_unique<TrackMessages>(*this, m_assetMgr, *m_decksLinks);
    m_tempoLinks = std::make_unique<TempoLinks>(*this);
    // The clock comes before the tempo control, and both before the tempo switch and the grid
    // tools, which take references to them.
    m_master = std::make_unique<MasterClock>(*this, m_assetMgr, *m_tempoLinks);
    m_tempo = std::make_unique<TempoControl>(*this, m_assetMgr, *m_master, *m_tempoLinks);
    m_tempoSwitch = std::make_unique<TempoSwitch>(*this, *m_master, *m_tempoLinks, *m_tempo);
    m_beatGrid = std::make_unique<BeatGridTools>(*this, m_assetMgr, *m_master, *m_tempoLinks, *m_tempo);
    m_effectsLinks = std::make_unique<EffectsLinks>(*this);
    m_effects = std::make_unique<EffectControl>(*this, *m_effectsLinks);
    m_mixerLinks = std::make_unique<MixerLinks>(*this);
    m_mixer = std::make_unique<MixerControl>(*this, *m_mixerLinks);
    m_routing = std::make_unique<AudioRouting>(*this, *m_mixer, *m_mixerLinks);
    m_interAppAudio = std::make_unique<InterAppAudio>(*this, *m_routing, *m_mixerLinks);
    m_preferencesLinks = std::make_unique<PreferencesLinks>(*this);
    m_notices = std::make_unique<Notices>(*this, *m_preferencesLinks);
    m_preferences = std::make_unique<Preferences>(*this, *m_preferencesLinks, *m_notices);
    m_controller = std::make_unique<ConnectedController>(*this, *m_preferencesLinks, *m_preferences, *m_notices);
    m_storage = std::make_unique<StorageReports>(*this, *m_preferencesLinks);
    m_publishedControlState.publish(m_controlState);
    m_cruisePlayer = std::make_unique<CruiseModePlayer>(*this, [this](const UIMessage& m) { postUIMessage(m); });
    // These three take the session itself where other components take a links object. The upload
    // is made before the recording manager, which keeps working with it.
    m_mixUpload = std::make_unique<MixUpload>(*this, m_assetMgr, *this);
    m_recording = std::make_unique<RecordingManager>(*this, m_assetMgr, *m_mixUpload, *this);
    m_streaming = std::make_unique<StreamingServices>(*this, m_assetMgr, m_soundCloud, *this);
    m_libraryLinks = std::make_unique<LibraryLinks>(*this);
    m_library = std::make_unique<LibraryRequests>(*this, m_assetMgr, *m_libraryLinks);
    m_persistenceLinks = std::make_unique<PersistenceLinks>(*this);
    // Restore, autosave and reset all work through this one session file object, so it has to
    // exist before them.
    m_sessionFile = std::make_unique<SessionFile>(*this, m_assetMgr, *m_persistenceLinks);
    m_sessionRestore = std::make_unique<SessionRestore>(*this, m_assetMgr, *m_sessionFile, *m_persistenceLinks);
    m_autosave = std::make_unique<Autosave>(*this, m_assetMgr, *m_sessionFile, *m_persistenceLinks);
    m_lifecycle = std::make_unique<LifecycleHooks>(*this, m_assetMgr, *m_persistenceLinks);
    m_reset = std::make_unique<SessionReset>(*this, m_assetMgr, *m_sessionFile, *m_persistenceLinks);
    m_libraryCommands = std::make_unique<LibraryCommands>(*this, m_assetMgr, m_soundCloud, *m_library, *m_libraryLinks);
    m_playHistory = std::make_unique<PlayHistory>(*this, m_assetMgr);
    m_tracklist = std::make_unique<SessionTracklist>(*this, m_assetMgr, m_statistics, *m_libraryLinks);
    m_syncControl = std::make_unique<CollectionSyncControl>(*this, m_assetMgr, *m_libraryLinks);
    m_libraryChanges = std::make_unique<LibraryChanges>(*this, m_assetMgr, *m_syncControl, *m_libraryLinks);
    m_analysisResults = std::make_unique<AnalysisResults>(*this, m_assetMgr, *m_libraryLinks);
}

SessionMgr::~SessionMgr()
{
    // The global bridge outlives this object: nobody may call back into it.
    if (m_initialised)
        ControlBridge::instance().setStateListener(nullptr);
    // The callback captures this object and runs on the engine's own thread, so it is cleared
    // before any member is torn down.
    m_engine.SetDeviceCallback(nullptr);
    // The streaming client outlives its delegate, a component.
    m_soundCloud.setDelegate(nullptr);
    // Workers go before what they read: cover art, processing, scanning and
    // sync before the library, the engine last.
    m_coverArt.reset();
    // The scanner goes before the library is touched, since it was given the library's known files
    // and its songs feed the processor.
    m_songLibMgr.reset();
    // The database may be shared beyond this object; the writer is not.
    m_assetMgr.database()->setFileWriter(nullptr);
    // Reset by hand and not left to member order, so that song processing ends while the library
    // and the engine's sampler still exist.
    m_songProcessor.reset();
    m_syncControl.reset();
    // The engine was brought up only if start() ran; a session that was merely built or
    // initialised has nothing to shut down.
    if (m_started)
        m_engine.Shutdown();
}

bool SessionMgr::isRatePopupAllowed() const
{
    return m_notices->isRatePopupAllowed();
}

String SessionMgr::getMixcloudAccessToken() const
{
    return m_streaming->getMixcloudAccessToken();
}

void SessionMgr::onFeatureUsed(const String& feature)
{
    m_notices->onFeatureUsed(feature);
}

void SessionMgr::postTrackInfo(const AssetResID& track, bool withCoverArt)
{
    m_trackMessages->postTrackInfo(track, withCoverArt);
}

void SessionMgr::reportAvailableDiskSpace(int64_t mebibytes)
{
    m_storage->reportAvailableDiskSpace(mebibytes);
}

void SessionMgr::reportStorageWriteError(int error)
{
    m_storage->reportStorageWriteError(error);
}

void SessionMgr::postWriteFailure(const char* dialog, int error)
{
    m_storage->postWriteFailure(dialog, error);
}

int64_t SessionMgr::freeStorageMiB() const
{
    return m_storage->freeStorageMiB();
}

String SessionMgr::usageSessionId() const
{
    return m_tracklist->usageSessionId();
}

void SessionMgr::writeSessionTracklist()
{
    m_tracklist->writeSessionTracklist();
}

bool SessionMgr::syncSongLibrary()
{
    return m_libraryChanges->syncSongLibrary();
}

// Empties a deck in two steps: the current deck is removed, then an empty track is loaded at the
// same position. With no deck there, the id passed on is 0.
void SessionMgr::emptyDeckAt(int position)
{
    m_loader->removeDeck(getDeckIdAtPosition(position));
    m_loader->loadTrack(position, AssetResID());
}

void SessionMgr::loadTrack(int position, const AssetResID& track, int* outDeckId)
{
    m_loader->loadTrack(position, track, outDeckId);
}

void SessionMgr::addSongsToProcess(const zo::vekit::SimplePtrArray<SongProcessEntry*>& songs)
{
    // The destructor resets the processor, so songs that arrive during teardown are dropped.
    if (m_songProcessor)
        m_songProcessor->addSongs(songs);
}

// A clock set on the session replaces the system time. Times that are compared with each other,
// such as the load-block stamps, should all come from here so that they share one time base.
double SessionMgr::now() const
{
    return m_clock ? m_clock() : zo::vekit::currentTime();
}

const BeatClock& SessionMgr::masterClock() const
{
    return m_master->masterClock();
}

int64_t SessionMgr::getMasterTick() const
{
    return m_master->getMasterTick();
}

float SessionMgr::currentMasterBpm() const
{
    return m_master->currentMasterBpm();
}

// Second stage, to be run once before loadLibrary() and start(): both need the folders, and
// start() also uses the settings and the scanner made here.
void SessionMgr::initialize(std::shared_ptr<DirectoryMap> folders)
{
    ZO::GP::Init_GP(static_cast<uint32_t>(kCreatorCode), kApplicationName, 0x2030000, 71);
    m_folders = std::move(folders);
    // The preferences read their values from these settings, so the settings must exist before
    // readSettings().
    m_settings = std::make_unique<SettingsMgr>(m_folders);
    m_settings->setFileWriter(m_fileWriter.get());
    m_preferences->readSettings();

    // The scanner needs the music folder, a setting; it starts scanning as
    // soon as the folder can be read (a missing one is an empty, ready library).
    const String musicFolder = !m_musicFolder.empty()
        ? String(m_musicFolder.c_str())
        : m_settings->getString(kMusicFolderSetting, String(MusicFolderLibrary::defaultFolder().c_str()), 0);
    // A folder already set on the session wins over the stored setting, which in turn falls back
    // to the default folder. The scanner and the artwork must get the same path, or covers would
    // be looked for in another place than the songs.
    m_songLibMgr = std::make_unique<SongLibMgr>(musicFolder.toStdString());
    m_musicFolderArtwork = std::make_unique<MusicFolderArtwork>(musicFolder.toStdString());
    // Whole files are read only where the library has no digest of their
    // content: the scan's digests wait for the library's read.
    m_songLibMgr->awaitKnownFiles();
    // Comes after awaitKnownFiles(), so that a scan which starts as soon as access is granted
    // already knows that it has to wait with its digests.
    m_songLibMgr->requestAuthorization();

    if (isSoundCloudEnabled()) {
        // The delegate is set before the client is initialised, so that anything the client
        // reports from then on has a receiver.
        m_soundCloud.setDelegate(m_streaming.get());
        m_soundCloud.initialize(m_folders);
        m_soundCloudActive = true;
    }
    // A library of tens of thousands of tracks takes a good part of a
    // second to read: the first frame does not wait for it.
    m_assetMgr.beginLoading(m_folders);
    // Marks the read as begun but not yet entered; loadLibrary() and stepLibraryLoad() do their
    // work only while this is set.
    m_libraryPending = true;
    installHooks();
    m_loadBlockTimes[0] = 0.0;
    m_loadBlockTimes[1] = 0.0;
    postDeferredUIMessage(UIMessage(kUIMsgStartSession), 1, false);
    // Tells the destructor that the global bridge holds a listener of this object that it has to
    // remove.
    m_initialised = true;
}

// Finishes the read in one go and blocks until it is done. It does nothing if the steps have
// already entered the library, so start() can call it in either case.
void SessionMgr::loadLibrary()
{
    if (!m_libraryPending)
        return;
    const double began = zo::vekit::ThreadCpuClock::now();
    m_assetMgr.finishLoading();
    libraryLoaded();
    // Counted before the log line is written, so that the figures include this last turn.
    countLibraryLoadTurn(began);
    logLibraryLoaded();
}

// Does one turn of the read, for a caller that wants to keep drawing frames in between. True means
// that no read is pending any more; on false, call again.
bool SessionMgr::stepLibraryLoad()
{
    if (!m_libraryPending)
        return true;
    const double began = zo::vekit::ThreadCpuClock::now();
    const bool entered = m_assetMgr.stepLoading();
    // Runs in the one turn that enters the library. It clears the pending flag, so later calls
    // return at the top and the follow-up work is not done twice.
    if (entered)
        libraryLoaded();
    countLibraryLoadTurn(began);
    if (entered)
        logLibraryLoaded();
    return entered;
}

// Adds up the thread's CPU time, not the time that passed, so waiting does not count. Turns of 5,
// 12 and 8 ms give 25 ms in total, 12 ms as the longest, and 3 turns.
void SessionMgr::countLibraryLoadTurn(double cpuBegan)
{
    const double took = zo::vekit::ThreadCpuClock::now() - cpuBegan;
    m_libraryLoadCost.seconds += took;
    m_libraryLoadCost.longestTurn = std::max(m_libraryLoadCost.longestTurn, took);
    ++m_libraryLoadCost.turns;
}

// Follow-up work that needs the whole library, shared by the blocking and the stepwise read.
void SessionMgr::libraryLoaded()
{
    m_libraryPending = false;
    // Ends the wait set up in initialize(): the scanner now learns which files the library knows
    // and needs to read in full only the others.
    if (m_songLibMgr)
        m_songLibMgr->setKnownFiles(m_assetMgr.knownSongFiles(), m_assetMgr.keptAsideSongFiles());
    // The cruise player gets its library and its decks through small adapters, and starts only now
    // because its track choice draws on the loaded library.
    m_cruisePlayer->start(
        std::make_shared<AssetMgrCruiseLibrary>(m_assetMgr), m_folders, std::make_shared<SessionCruiseDecks>(*this));
}

void SessionMgr::logLibraryLoaded() const
{
    const auto database = m_assetMgr.database();
    // One entry is left out of the count, so a count of 1 is logged as 0 tracks. Seconds are
    // turned into milliseconds here.
    zo::logger::Logger::instance().logf(
        "library loaded: %zu tracks, %.0f ms on the main thread (its own CPU) in %u turns, the longest %.0f ms\n",
        database ? database->assets().count() - 1 : 0, m_libraryLoadCost.seconds * 1000.0, m_libraryLoadCost.turns,
        m_libraryLoadCost.longestTurn * 1000.0);
}

// Connects the callbacks that lead back into this object. Each captures this, so none may be
// called once the session is gone.
void SessionMgr::installHooks()
{
    ControlBridge& bridge = ControlBridge::instance();
    m_engine.SetControlBridge(&bridge);
    // The bridge passes in the state to fill, so a reader gets the values of that moment and not a
    // reference into the session.
    bridge.setStateListener([this](ControlState& state) { getControlState(state); });
    // The engine reports device changes on its notification thread; the
    // detection runs on the main thread with the next update.
    m_engine.SetDeviceCallback([this] {
        // Only a flag is set on this foreign thread. The release order makes what was written
        // before it visible to a thread that reads the flag with acquire.
        m_deviceChangePending.store(true, std::memory_order_release);
        zo::vekit::MainLoopWake::request();
    });
    AudiobusManager& port = m_engine.GetAudiobusManager();
    // A trigger from the port becomes an ordinary command for a deck position, so it takes the
    // same path as other commands and needs no playback code of its own.
    port.SetPlayTriggerHandler([this](unsigned deck) {
        Command play(kCmdPlayPause);
        play.setParam(Command::kKeyDeckPosition, static_cast<int>(deck));
        handleCommand(play);
    });
    port.SetLoopTriggerHandler([this](unsigned deck) {
        Command loop(kCmdBeatLoop);
        loop.setParam(Command::kKeyDeckPosition, static_cast<int>(deck));
        handleCommand(loop);
    });
}

// Third stage, after initialize(). The order counts: library first, then the workers that read it,
// then the engine, and the decks last, because restoring them needs all of these.
void SessionMgr::start()
{
    // Completes the read if the steps have not done so; the workers started below expect a loaded
    // library.
    loadLibrary();
    // Switched off before the processor starts, so that a slow device does not begin analysing
    // songs in between.
    if (isSlowDevice())
        m_songProcessor->setProcessingEnabled(false);
    m_songProcessor->start(m_folders, m_engine.Sampler());
    m_syncControl->startCollectionSync();
    m_coverArt->start(&m_assetMgr, m_musicFolderArtwork.get());

    m_engine.Initialize();
    m_engine.Start();
    // From here on the destructor shuts the engine down, and areSongFilesKnown() gives a real
    // answer instead of a plain true.
    m_started = true;
    m_engine.recordOutput.store(true, std::memory_order_release);

    m_engine.SetTimeshifterMode(isNewDevice());
    m_routing->applyInterfaceVolumes();
    m_cueAndSlicer->readSlicerSetting();

    // Limiters on the master (through the mix set) and on the cue bus.
    Track* master = nullptr;
    // The lookup hands the track back through the pointer, so both the result and the pointer are
    // checked; without a master track, the limiter is left out.
    if (m_mixSet.findTrack(AudioEngine::kMasterTrackId, master) && master) {
        EffectSlot limiter;
        limiter.SetType(kLimiterEffectType);
        limiter.SetSlotIndex(0);
        master->setEffect(limiter);
    }
    // The master's limiter is so far only an entry in the mix set; this call takes it to the
    // engine. The cue bus gets its limiter from the engine directly.
    applyMixSetToEngine();
    EffectSlot cueLimiter;
    cueLimiter.SetType(kLimiterEffectType);
    cueLimiter.SetSlotIndex(0);
    m_engine.CreateEffect(AudioEngine::kCueBusTrackId, cueLimiter);

    UIMessage recordings(kUIMsgRecordingsExist);
    const auto database = m_assetMgr.database();
    recordings.set(UIKey::kRecordings, database && database->hasExistingRecording());
    postUIMessage(recordings);
    m_reset->postDiscoveredFeatures();
    UIMessage version(kUIMsgVersionText);
    version.set(UIKey::kText, String::format("Version %s", m_version.c_str()));
    postUIMessage(version);

    // With the folder scanned, the decks are restored at once. Otherwise the songs found so far
    // are handed on and the restore is marked as pending, to be done later unless the library
    // already knows the saved tracks.
    if (isMusicLibraryReady()) {
        m_sessionRestore->restoreWhenLibraryReady();
    } else {
        transferSongItems();
        // Set before the early restore, so that restoreSession() finds the restore marked as
        // pending when it runs.
        m_sessionRestore->setRestorePending(true);
        // The decks do not wait for the music folder's first scan when the
        // library read knows their tracks.
        if (m_sessionRestore->savedDecksAreKnown())
            m_sessionRestore->restoreSession();
    }
    m_notices->postStartupHints();
    m_master->startMasterClock();
    postUIMessageId(kUIMsgRestoreTextures);
    // A stored key such as UsedNewEffect_27 is enough, whatever its value; types without a key
    // send no message.
    for (int type : kNewEffectTypes) {
        if (m_settings->exists(String::format("UsedNewEffect_%d", type))) {
            UIMessage used(kUIMsgEffectMarkedUsed);
            used.set(UIKey::kFxType, type);
            postUIMessage(used);
        }
    }
    // Writes the default only if nothing is stored, so a 0 saved earlier survives the next start.
    if (!m_settings->exists("Record Mixfile MetaData"))
        m_settings->setInt("Record Mixfile MetaData", 1);
    postUIMessageId(kUIMsgSessionPlaylistUpdated);
    UIMessage dropbox(kUIMsgDropboxLinked);
    dropbox.set(UIKey::kDropboxIsLinked, m_settings->getInt("Content Sync", 0) != 0);
    // Both cloud messages are posted as deferred, unlike the direct ones above, so they go out
    // after this method's other messages.
    postDeferredUIMessage(dropbox, 1, true);
    UIMessage cloud(kUIMsgCloudSyncAvailable);
    cloud.set(UIKey::kEnable, getCollectionSyncState() == 2);
    postDeferredUIMessage(cloud, 1, true);
}

// Asks the scanner, not the setting, so the answer is the folder really in use, and is empty
// before initialize().
std::string SessionMgr::musicFolder() const
{
    return m_songLibMgr ? m_songLibMgr->musicFolder() : std::string();
}

bool SessionMgr::getCoverArt(const AssetResID& track, CoverArt& out)
{
    // Without a loader, as during teardown, the answer is false and out is left as it was.
    return m_coverArt && m_coverArt->getCoverArt(track, out);
}

bool SessionMgr::isMusicLibraryReady() const
{
    // A readiness check passed to the constructor replaces the scanner's own answer entirely.
    if (m_libraryReady)
        return m_libraryReady();
    return m_songLibMgr && m_songLibMgr->isLibraryReady();
}

// True once nothing that could still change the song list is under way: the scan is done, no
// restore is pending and the hand-over has ended. A caller that sees false should ask again later
// and not treat a song as missing.
bool SessionMgr::areSongFilesKnown() const
{
    // Before the start nothing is handed on, and nothing waits for it.
    return !m_started
        || (isMusicLibraryReady() && !m_sessionRestore->isRestorePending() && !m_songHandOver.isUnderWay());
}

// Begins handing over the songs the scanner has now and does the first step at once; further steps
// follow through stepSongHandOver(). The scanner must exist, so this is for use after
// initialize().
void SessionMgr::transferSongItems()
{
    zo::vekit::SimplePtrArray<SongProcessEntry*> items;
    m_songLibMgr->getSongItems(items);
    m_songHandOver.begin(items);
    stepSongHandOver();
}

// Does one step of the hand-over and returns true when none is left, also if none was under way to
// begin with.
bool SessionMgr::stepSongHandOver()
{
    m_songHandOver.step(
        [this](const zo::vekit::SimplePtrArray<SongProcessEntry*>& songs, std::size_t first, std::size_t count) {
            // The library and the processor get the same range, the library first, so songs are
            // queued for processing only after their entries are refreshed. With first 200 and
            // count 100, that is songs 200 to 299.
            m_assetMgr.refreshSongLibItems(songs, first, count);
            m_songProcessor->addSongs(songs, first, count);
        });
    return !m_songHandOver.isUnderWay();
}

int SessionMgr::getCollectionSyncState() const
{
    return m_syncControl->getCollectionSyncState();
}

CollectionSync* SessionMgr::collectionSync() const
{
    return m_syncControl->collectionSync();
}

void SessionMgr::playDeck(uint32_t deckId)
{
    m_transport->playDeck(deckId);
}

void SessionMgr::pauseDeck(uint32_t deckId)
{
    m_transport->pauseDeck(deckId);
}

bool SessionMgr::isDeckAudible(const int& deckPosition)
{
    return m_audibility->isDeckAudible(deckPosition);
}

bool SessionMgr::noAudibleDeckPlaying()
{
    return m_audibility->noAudibleDeckPlaying();
}

// 0 stands for no deck at this position, so callers that need a real deck must check for it.
uint32_t SessionMgr::getDeckIdAtPosition(int position) const
{
    const DeckController* deck = findDeckAtPosition(position);
    return deck ? deck->getPlayer()->GetDeckId() : 0;
}

void SessionMgr::adoptDeckController(std::unique_ptr<DeckController> controller)
{
    // Keeps the rule that each deck in the list has a player, which the lookups below rely on when
    // they call getPlayer() unchecked. A controller without one is destroyed on return; otherwise
    // release() gives it to the list.
    if (controller && controller->getPlayer())
        m_decks.add(controller.release());
}

// Goes through the list in order, and returns null for an unknown id. The pointer is borrowed and
// must not be used after the deck is removed.
DeckController* SessionMgr::findDeck(uint32_t deckId) const
{
    for (size_t i = 0; i < m_decks.count(); ++i) {
        DeckController* deck = m_decks.get(i);
        if (deck->getPlayer()->GetDeckId() == deckId)
            return deck;
    }
    return nullptr;
}

// Matches the player's deck index, not the place in the list, as decks may have been added in
// another order. If two decks shared an index, the one added first would be found.
DeckController* SessionMgr::findDeckAtPosition(int position) const
{
    for (size_t i = 0; i < m_decks.count(); ++i) {
        DeckController* deck = m_decks.get(i);
        if (deck->getPlayer()->GetDeckIndex() == position)
            return deck;
    }
    return nullptr;
}

} // namespace zo::kesk
