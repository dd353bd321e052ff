// The platform's life-cycle events as the shell hands them on: background and
// foreground, resign and become active, the remote play/pause toggle, the
// audio-stall recovery and the final shutdown, which saves the session.
// Main thread.

#include <filesystem>
#include <system_error>

#include "core/audio/sampler/SynthEngine.h"
#include "core/library_manager/CoverArtLoader.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/processing/SongLibMgr.h"
#include "core/processing/SongLibProcess.h"
#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/automatic/CruiseModePlayer.h"
#include "core/session_manager/library/CollectionSyncControl.h"
#include "core/session_manager/tempo/TempoControl.h"
#include "vekit/base/DeviceClass.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingsMgr.h"
#include "zolibs/gp/Init_GP.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
constexpr float kNoJogValue = -2.0f;
const char* const kNoOutputPort = "no output port";
} // namespace

bool SessionMgr::isAnyDeckPlaying() const
{
    for (size_t i = 0; i < m_decks.count(); ++i)
        if (m_decks.get(i)->getPlayer()->IsPlaying())
            return true;
    return false;
}

bool SessionMgr::isAnyDeckLoaded() const
{
    for (size_t i = 0; i < m_decks.count(); ++i)
        if (m_decks.get(i)->getPlayer()->GetAssetResID() != 0)
            return true;
    return false;
}

void SessionMgr::enterBackground()
{
    if (isSlowDevice() && m_batteryAllowsAnalysis && m_songProcessor)
        m_songProcessor->setProcessingEnabled(true);
    const bool processorIdle = !m_songProcessor || m_songProcessor->isIdle();
    if (!m_hibernating && !isAnyDeckPlaying() && processorIdle && !m_mixUpload->isMixUploadBusy()
        && m_engine.GetAudiobusManager().CanSuspend()) {
        m_engine.Hibernate();
        m_hibernating = true;
    }
    m_assetMgr.purgeUnusedCache();
    for (size_t i = 0; i < m_decks.count(); ++i)
        m_decks.get(i)->setLastJogValue(kNoJogValue);
    if (m_settings) {
        m_settings->setInt("Graceful Shutdown", 1);
        m_settings->save();
    }
    for (size_t i = 0; i < m_decks.count(); ++i) {
        Track* track = nullptr;
        if (m_mixSet.findTrack(m_decks.get(i)->getPlayer()->GetDeckIndex(), track))
            track->flushEffectStats();
    }
}

void SessionMgr::enterForeground()
{
    if (m_hibernating) {
        m_engine.Start();
        m_interfaceName = String(kNoOutputPort);
        m_lastOutputChannelCount = -1;
        refreshHardware(true);
        m_hibernating = false;
    } else {
        for (size_t i = 0; i < m_decks.count(); ++i)
            m_decks.get(i)->getPlayer()->Service(m_masterClock, false, true);
    }
    clearOutbox();
    m_recording->postRecordingsExist();
    if (m_songLibMgr && isMusicLibraryReady())
        m_songLibMgr->requestRescan();
    else if (!m_songLibMgr || !m_songLibMgr->isAuthorized())
        // A first scan still running is no reason to tell the user the
        // music folder cannot be read.
        postUIMessageId(kUIMsgLibraryNotAuthorised);
    if (isSlowDevice() && m_songProcessor)
        m_songProcessor->setProcessingEnabled(false);
    checkLowStorage();
    postUIMessageId(kUIMsgSessionStarted);
    postUIMessageId(kUIMsgSettingsRead);
    m_mixUpload->repostMixUploadStatus();
    postUIMessageId(kUIMsgForegroundEntered);
    checkSoundCloudIntro();
}

void SessionMgr::clearOutbox()
{
    if (!m_folders)
        return;
    // Regular files only: sub-folders stay and links are neither followed nor
    // taken for files.
    std::error_code error;
    std::filesystem::directory_iterator entries(m_folders->getOutboxPath().c_str(), error);
    if (error)
        return;
    for (const auto& entry : entries) {
        std::error_code status;
        if (entry.symlink_status(status).type() != std::filesystem::file_type::regular)
            continue;
        std::error_code removed;
        if (!std::filesystem::remove(entry.path(), removed) || removed)
            zo::logger::Logger::instance().logf("Outbox: cannot delete %s\n", entry.path().c_str());
    }
}

void SessionMgr::onWillResignActive()
{
    m_inactive = true;
    m_syncControl->exportCollectionIfChanged();
}

void SessionMgr::onDidBecomeActive()
{
    m_inactive = false;
    refreshAfterActivation();
}

void SessionMgr::refreshAfterActivation()
{
    postUIMessageId(kUIMsgDecksChanged);
    refreshDeckTrackInfo();
    refreshHardware(true);
    UIMessage recording(kUIMsgRecordingState);
    recording.setBool("enable", m_recording->recordingState() == 2);
    postUIMessage(recording);
}

void SessionMgr::refreshDeckTrackInfo()
{
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < m_decks.count(); ++i)
        ids.push_back(m_decks.get(i)->getPlayer()->GetDeckId());
    for (uint32_t id : ids) {
        DeckController* deck = findDeck(id);
        if (!deck)
            continue;
        applyTrackCues(deck->getPlayer());
        postTrackInfo(deck->getLoadedTrack(), true);
        m_tempo->postDeckBpms();
    }
    postUIMessageId(kUIMsgDecksChanged);
}

void SessionMgr::onRemoteControlToggle()
{
    if (!isAnyDeckPlaying())
        return;
    if (m_engine.IsDeviceRunning())
        m_engine.PauseDevice();
    else
        m_engine.ResumeDevice();
}

void SessionMgr::restartAudioOutput()
{
    m_engine.Start();
    m_interfaceName = String(kNoOutputPort);
    m_lastOutputChannelCount = -1;
    refreshHardware(true);
}

void SessionMgr::releaseDecks()
{
    for (int position = 0; position < static_cast<int>(m_decks.count()); ++position)
        if (const DeckController* deck = findDeckAtPosition(position))
            m_statistics.addPlayedTrack(deck->getPlayer()->GetPlayTime());
    m_decks.clear();
    m_immediateMessages.clear();
    m_restored = false;
}

void SessionMgr::shutdown()
{
    m_accessories.shutdown();
    m_engine.SetControlBridge(nullptr);
    m_syncControl->stopCollectionSync(!m_inactive);
    if (m_coverArt)
        m_coverArt->stop();
    m_engine.Sampler().SetDeleteOnRelease(false);
    if (m_songProcessor)
        m_songProcessor->stop();
    // Every orderly end (the window closed, SIGINT, SIGTERM) keeps the
    // session: on this platform a quit need not pass through the background.
    if (m_restored)
        saveSession();
    releaseDecks();
    // The engine's command queue goes first: nothing may post to it while
    // the engine shuts down.
    m_commandQueue.reset();
    if (m_started)
        m_engine.Shutdown();
    m_started = false;
    if (m_songLibMgr)
        m_songLibMgr->stop();
    stopBackgroundWorkers();
    if (m_settings)
        m_statistics.endSession(*m_settings);
    m_soundCloud.releaseProfile();
    if (m_settings) {
        m_settings->setInt("Graceful Shutdown", 1);
        m_settings->save();
    }
    if (ZO::GP::isInitialised())
        ZO::GP::Exit_GP();
}

void SessionMgr::stopBackgroundWorkers()
{
    // The sync's job thread is joined by its destruction and the automatic
    // player's by wake, so no worker is left for the exit-time destructor of
    // the program's session.
    m_syncControl->releaseCollectionSync();
    m_cruisePlayer->wake();
}

} // namespace zo::kesk
