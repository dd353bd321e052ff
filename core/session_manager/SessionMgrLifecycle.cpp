// The end of the session's life: the decks released and the final shutdown,
// which saves the session; and the deck queries the shell's events ask.
// Main thread.

#include <atomic>

#include "core/audio/sampler/SynthEngine.h"
#include "core/library_manager/CoverArtLoader.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/processing/SongLibMgr.h"
#include "core/processing/SongLibProcess.h"
#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/automatic/CruiseModePlayer.h"
#include "core/session_manager/library/CollectionSyncControl.h"
#include "core/session_manager/mixer/AudioRouting.h"
#include "core/session_manager/persistence/Autosave.h"
#include "core/session_manager/persistence/LifecycleHooks.h"
#include "core/session_manager/persistence/SessionFile.h"
#include "core/session_manager/persistence/SessionRestore.h"
#include "core/session_manager/recording/RecordingManager.h"
#include "core/session_manager/tempo/TempoControl.h"
#include "vekit/base/DeviceClass.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/Logger.h"
#include "vekit/base/ProgressBeat.h"
#include "vekit/base/SettingsMgr.h"
#include "zolibs/gp/Init_GP.h"

namespace zo::kesk {

bool SessionMgr::isAnyDeckPlaying() const
{
    for (size_t i = 0; i < m_decks.count(); ++i)
        if (m_decks.get(i)->getPlayer()->IsPlaying())
            return true;
    return false;
}

bool SessionMgr::needsRegularUpdates() const
{
    return m_immediateMessages.count() != 0 || !m_deferredMessages.empty() || m_sessionRestore->isRestorePending()
        || m_autosave->isCatalogSaveUnderWay() || m_songProcessor->isImportDecoding();
}

bool SessionMgr::isAnyDeckLoaded() const
{
    for (size_t i = 0; i < m_decks.count(); ++i)
        if (m_decks.get(i)->getPlayer()->GetAssetResID() != 0)
            return true;
    return false;
}

void SessionMgr::refreshDeckTrackInfo()
{
    m_lifecycle->refreshDeckTrackInfo();
}

void SessionMgr::releaseDecks()
{
    for (int position = 0; position < static_cast<int>(m_decks.count()); ++position)
        if (const DeckController* deck = findDeckAtPosition(position))
            m_statistics.addPlayedTrack(deck->getPlayer()->GetPlayTime());
    m_decks.clear();
    m_immediateMessages.clear();
    m_sessionFile->setSessionRestored(false);
}

void SessionMgr::shutdown()
{
    // A write that fails from here on keeps the settings from being marked
    // a graceful shutdown.
    const unsigned long failedBefore = m_fileWriter->writesFailed();
    // Every wait for the disk from here on, the saves' own flushes included,
    // waits while files still reach the disk and may show the files left.
    // A quit that waited so long is told in the log too, once it has written
    // everything.
    const double quitBegan = now();
    std::atomic<bool> waitShown { false };
    m_fileWriter->setQuitRule(zo::vekit::BackgroundFileWriter::QuitRule { m_clock });
    m_fileWriter->setWaitReport([this, &waitShown](std::size_t filesLeft) {
        waitShown = true;
        if (m_quitSaveProgress)
            m_quitSaveProgress(filesLeft);
    });
    // A quit before the library has entered does not wait for its read: the
    // read stops, and the catalog on disk, which nothing could change
    // meanwhile, stays as it is.
    if (m_libraryPending) {
        m_libraryPending = false;
        m_commandsAwaitingLibrary.clear();
        m_assetMgr.abandonLoading();
        zo::logger::Logger::instance().logf("library load given up at the quit; the catalog is kept as it is\n");
    }
    // Each step of the end that ends is progress the end watchdog sees: a
    // slow end goes on, one held in a step is cut.
    const auto stepEnded = [] { zo::vekit::ProgressBeat::beat(); };
    m_accessories.shutdown();
    stepEnded();
    m_engine.SetControlBridge(nullptr);
    m_syncControl->stopCollectionSync(!m_lifecycle->isInactive());
    stepEnded();
    if (m_coverArt)
        m_coverArt->stop();
    m_engine.Sampler().SetDeleteOnRelease(false);
    stepEnded();
    if (m_songProcessor)
        m_songProcessor->stop();
    stepEnded();
    // A running recording is stored as a stop would store it, with its track
    // list and waveform, while the engine still runs.
    if (m_started)
        m_recording->finishRecordingAtExit();
    stepEnded();
    // Every orderly end (the window closed, SIGINT, SIGTERM) keeps the
    // session: on this platform a quit need not pass through the background.
    bool librarySaved = true;
    if (m_sessionFile->isSessionRestored())
        librarySaved = m_sessionFile->saveSession();
    else if (!isMusicLibraryReady())
        // The restore waits for the music folder's first scan; the library's
        // edits made meanwhile are kept all the same.
        librarySaved = m_assetMgr.saveCatalogBeforeFirstScan();
    else
        // The scan has ended and the restore waits for its merge, or for its
        // songs to be handed on: the merge ends first, then the whole
        // library is saved as after it.
        librarySaved = m_assetMgr.saveDatabases();
    if (!librarySaved)
        zo::logger::Logger::instance().logf(
            "Quit: the library was not saved; the settings are not marked as a graceful shutdown\n");
    stepEnded();
    releaseDecks();
    // The engine's command queue goes first: nothing may post to it while
    // the engine shuts down.
    m_commandQueue.reset();
    if (m_started)
        m_engine.Shutdown();
    m_started = false;
    stepEnded();
    if (m_songLibMgr)
        m_songLibMgr->stop();
    stepEnded();
    stopBackgroundWorkers();
    stepEnded();
    if (m_settings)
        m_statistics.endSession(*m_settings);
    m_soundCloud.releaseProfile();
    if (m_settings)
        m_settings->save();
    // The process ends after this, without the writer's own end: every
    // queued file is on disk first. Graceful only once all of it is; the
    // mark itself is the last write.
    if (waitForFileWritesAtQuit(failedBefore) && librarySaved && m_settings) {
        m_settings->setInt("Graceful Shutdown", 1);
        m_settings->save();
        if (waitForFileWritesAtQuit(failedBefore) && waitShown)
            zo::logger::Logger::instance().logf(
                "Quit: every queued file is written, %.1f s after the quit began\n", now() - quitBegan);
    }
    m_fileWriter->setWaitReport({});
    m_fileWriter->setQuitRule(std::nullopt);
    if (ZO::GP::isInitialised())
        ZO::GP::Exit_GP();
}

bool SessionMgr::waitForFileWritesAtQuit(unsigned long failedBefore)
{
    auto& log = zo::logger::Logger::instance();
    const bool drained = m_fileWriter->drain(zo::vekit::BackgroundFileWriter::kStallBound, m_clock);
    const unsigned long failed = m_fileWriter->writesFailed() - failedBefore;
    if (!drained)
        log.logf("Quit: the disk stopped answering; the settings are not marked as a graceful shutdown\n");
    else if (failed != 0)
        log.logf("Quit: %lu file writes failed; the settings are not marked as a graceful shutdown\n", failed);
    return drained && failed == 0;
}

void SessionMgr::stopBackgroundWorkers()
{
    // The sync's job thread is joined by its destruction, so no worker is
    // left for the exit-time destructor of the program's session.
    m_syncControl->releaseCollectionSync();
}

} // namespace zo::kesk
