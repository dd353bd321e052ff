/*
 * Carries the session through the platform's pauses: going to the background quiets the engine and
 * puts settings and queued writes on disk, and coming back restarts or services the audio and has
 * the screens and the library told again. The hibernation flag joins the two halves:
 * enterBackground sets it when it stops the output, and enterForeground reads it to choose between
 * a full restart and a single service of each deck. Resign and become active keep a separate flag
 * and refresh only decks, hardware and the recording state.
 */
#include "core/session_manager/persistence/LifecycleHooks.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "core/audio/engine/AudioEngine.h"
#include "core/library/sets/MixSet.h"
#include "core/library_manager/AssetMgr.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/processing/SongLibMgr.h"
#include "core/processing/SongLibProcess.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/persistence/LifecycleLink.h"
#include "vekit/base/BackgroundFileWriter.h"
#include "vekit/base/DeviceClass.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::UIMessage;

namespace {
constexpr float kLifecycleNoJogValue = -2.0f;
} // namespace

LifecycleHooks::LifecycleHooks(SessionServices& session, AssetMgr& assets, LifecycleLink& link)
    : m_session(session)
    , m_assets(assets)
    , m_link(link)
{
}

void LifecycleHooks::enterBackground()
{
    // A slow device has its track processing switched on here, if the battery allows it, and
    // switched off again in enterForeground. The switch comes before isIdle() is read, so the
    // hibernation decision sees the processor as it stands afterwards; no processor counts as
    // idle.
    SongLibProcess* processor = m_link.songProcessor();
    if (isSlowDevice() && m_link.batteryAllowsAnalysis() && processor)
        processor->setProcessingEnabled(true);
    const bool processorIdle = !processor || processor->isIdle();
    AudioEngine& engine = m_session.engine();
    if (!m_hibernating && !m_link.isAnyDeckPlaying() && processorIdle && !m_link.isMixUploadBusy()
        && engine.GetAudiobusManager().CanSuspend()) {
        engine.Hibernate();
        // Set only where the engine really hibernated, so enterForeground never restarts an output
        // that kept running, and a second background entry does not hibernate twice.
        m_hibernating = true;
    }
    m_assets.purgeUnusedCache();
    const auto& decks = m_session.deckControllers();
    for (size_t i = 0; i < decks.count(); ++i)
        decks.get(i)->setLastJogValue(kLifecycleNoJogValue);
    if (SettingsMgr* settings = m_session.settings()) {
        // Set before save() so that the mark is part of this write.
        settings->setInt("Graceful Shutdown", 1);
        settings->save();
    }
    // A program killed in the background finds everything saved on disk.
    if (zo::vekit::BackgroundFileWriter* writer = m_session.fileWriter())
        writer->flush();
    for (size_t i = 0; i < decks.count(); ++i) {
        // The mix set is searched by deck index, not deck id; a deck without a track there is
        // skipped.
        Track* track = nullptr;
        if (m_session.mixSet().findTrack(decks.get(i)->getPlayer()->GetDeckIndex(), track))
            track->flushEffectStats();
    }
}

void LifecycleHooks::enterForeground()
{
    // After hibernation the engine has to be started and the device detected anew; an engine that
    // kept running only needs each deck serviced once against the master clock.
    if (m_hibernating) {
        restartAudioOutput();
        m_hibernating = false;
    } else {
        const auto& decks = m_session.deckControllers();
        for (size_t i = 0; i < decks.count(); ++i)
            decks.get(i)->getPlayer()->Service(m_link.masterClock(), false, true);
    }
    clearOutbox();
    m_link.postRecordingsExist();
    SongLibMgr* library = m_link.songLibMgr();
    // Three cases: a ready library is rescanned, a missing or unauthorized one brings the access
    // notice, and an authorized one that is not ready yet gets neither.
    if (library && m_link.isMusicLibraryReady())
        library->requestRescan();
    else if (!library || !library->isAuthorized())
        // A first scan still running is no reason to tell the user the
        // music folder cannot be read.
        m_session.postUIMessageId(kUIMsgMusicLibraryAccessNeeded);
    if (isSlowDevice() && m_link.songProcessor())
        m_link.songProcessor()->setProcessingEnabled(false);
    m_link.checkLowStorage();
    m_session.postUIMessageId(kUIMsgRestoreTextures);
    m_session.postUIMessageId(kUIMsgQueryNetworkStatus);
    m_link.repostMixUploadStatus();
    m_session.postUIMessageId(kUIMsgForegroundEntered);
    m_link.checkSoundCloudIntro();
}

void LifecycleHooks::clearOutbox()
{
    const auto& folders = m_session.folders();
    if (!folders)
        return;
    // Regular files only: sub-folders stay and links are neither followed nor
    // taken for files.
    std::error_code error;
    // With the error code a missing or unreadable folder ends the clean-up quietly instead of
    // throwing.
    std::filesystem::directory_iterator entries(folders->getOutboxPath().c_str(), error);
    if (error)
        return;
    for (const auto& entry : entries) {
        std::error_code status;
        if (entry.symlink_status(status).type() != std::filesystem::file_type::regular)
            continue;
        std::error_code removed;
        // remove() also returns false, without an error, for a file that is already gone, so that
        // is logged too; either way the loop goes on with the next entry.
        if (!std::filesystem::remove(entry.path(), removed) || removed)
            zo::logger::Logger::instance().logf("Outbox: cannot delete %s\n", entry.path().c_str());
    }
}

void LifecycleHooks::onWillResignActive()
{
    m_inactive = true;
    m_link.exportCollectionIfChanged();
}

void LifecycleHooks::onDidBecomeActive()
{
    // Cleared before the refresh, so whatever the refresh calls already finds isInactive() false.
    m_inactive = false;
    refreshAfterActivation();
}

void LifecycleHooks::refreshAfterActivation()
{
    m_session.postUIMessageId(kUIMsgDecksChanged);
    refreshDeckTrackInfo();
    m_link.refreshHardware(true);
    UIMessage recording(kUIMsgRecordingState);
    // Only state 2 is shown as recording; every other value turns the indicator off.
    recording.set(UIKey::kEnable, m_link.recordingState() == 2);
    m_session.postUIMessage(recording);
}

void LifecycleHooks::refreshDeckTrackInfo()
{
    // The ids are copied first and each deck is looked up again in the second loop, so a deck that
    // goes away during the calls in between is skipped instead of being used through a stale
    // pointer.
    std::vector<uint32_t> ids;
    const auto& decks = m_session.deckControllers();
    for (size_t i = 0; i < decks.count(); ++i)
        ids.push_back(decks.get(i)->getPlayer()->GetDeckId());
    for (uint32_t id : ids) {
        DeckController* deck = m_session.findDeck(id);
        if (!deck)
            continue;
        m_link.applyTrackCues(deck->getPlayer());
        m_link.postTrackInfo(deck->getLoadedTrack(), true);
        m_link.postDeckBpms();
    }
    m_session.postUIMessageId(kUIMsgDecksChanged);
}

void LifecycleHooks::onRemoteControlToggle()
{
    if (!m_link.isAnyDeckPlaying())
        return;
    AudioEngine& engine = m_session.engine();
    // The direction comes from the engine itself, not from a flag kept here, so the toggle stays
    // right when something else paused the device.
    if (engine.IsDeviceRunning())
        engine.PauseDevice();
    else
        engine.ResumeDevice();
}

void LifecycleHooks::restartAudioOutput()
{
    m_session.engine().Start();
    // Has to precede refreshHardware, whose detection then takes the device for a new one even if
    // it is the same as before.
    m_link.forgetOutputDevice();
    m_link.refreshHardware(true);
}

} // namespace zo::kesk
