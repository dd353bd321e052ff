/*
 * Lets the shell run the session: setup, an update per tick, moves to the background and back, and
 * shutdown. Calls go to the session itself or to its lifecycle, session file, recording, mix
 * upload, deck query or inter-app audio part. A few do more than pass on: update() holds back
 * while the library is being read, saveSession() loads the library before it writes, and
 * pauseDecks() builds a command.
 */
#include "app/shell/session/SessionMgrShellSession.h"

#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/decks/DeckQueries.h"
#include "core/session_manager/mixer/InterAppAudio.h"
#include "core/session_manager/persistence/LifecycleHooks.h"
#include "core/session_manager/persistence/SessionFile.h"
#include "vekit/base/Command.h"
#include "vekit/base/CommandId.h"

namespace zo::kesk {

// A false result can therefore mean that the library isn't ready yet. In that case out is left
// untouched and the session isn't updated at all, so the caller just tries again on a later tick.
bool SessionMgrShellSession::update(zo::vekit::SimplePtrArray<zo::vekit::UIMessage*>& out)
{
    // A large library is still being read: the frames keep drawing, and the
    // updates, which then enter its tracks a few milliseconds a frame, come
    // with a tick that finds the read done.
    if (!m_session.isLibraryReadDone())
        return false;
    return m_session.update(out);
}

void SessionMgrShellSession::postUIMessage(const zo::vekit::UIMessage& message)
{
    m_session.postUIMessage(message);
}

void SessionMgrShellSession::postDeferredUIMessage(const zo::vekit::UIMessage& message, int frames, bool keepDuplicates)
{
    m_session.postDeferredUIMessage(message, frames, keepDuplicates);
}

void SessionMgrShellSession::initialize(std::shared_ptr<DirectoryMap> folders)
{
    // The map arrives by value and is moved on, which hands over this reference without counting
    // another.
    m_session.initialize(std::move(folders));
}

void SessionMgrShellSession::setVersionString(const zo::vekit::String& version)
{
    m_session.setVersionString(version);
}

void SessionMgrShellSession::setVendorId(const zo::vekit::String& vendorId)
{
    m_session.setVendorId(vendorId);
}

// The three reducers are passed on as raw pointers; this class neither keeps nor deletes them.
void SessionMgrShellSession::setWaveformReducers(
    IWaveformDataReducer* highRes, IWaveformDataReducer* stripe, IWaveformDataReducer* liveStripe)
{
    m_session.deckQueries().setWaveformReducers(highRes, stripe, liveStripe);
}

void SessionMgrShellSession::start()
{
    m_session.start();
}

int64_t SessionMgrShellSession::samplePosition() const
{
    // The acquire load makes what a writer stored before its matching release store visible here.
    // The audio may have moved on by the time the caller uses the number.
    return m_session.getAudioEngine().samplePosition.load(std::memory_order_acquire);
}

void SessionMgrShellSession::restartAudioOutput()
{
    m_session.lifecycle().restartAudioOutput();
}

void SessionMgrShellSession::processCommands()
{
    m_session.processCommands();
}

void SessionMgrShellSession::saveSession()
{
    // Entering the background before the first frame saves the library read, not an empty one.
    m_session.loadLibrary();
    m_session.sessionFile().saveSession();
}

void SessionMgrShellSession::enterBackground()
{
    m_session.lifecycle().enterBackground();
}

void SessionMgrShellSession::enterForeground()
{
    m_session.lifecycle().enterForeground();
}

bool SessionMgrShellSession::isOutputHibernated() const
{
    return m_session.lifecycle().isOutputHibernated();
}

bool SessionMgrShellSession::keepsAudioAlive()
{
    return m_session.interAppAudio().keepsAudioAlive();
}

bool SessionMgrShellSession::isAnyDeckPlaying() const
{
    return m_session.isAnyDeckPlaying();
}

bool SessionMgrShellSession::isAnyDeckLoaded() const
{
    return m_session.isAnyDeckLoaded();
}

bool SessionMgrShellSession::needsRegularUpdates() const
{
    return m_session.needsRegularUpdates();
}

bool SessionMgrShellSession::isRecording() const
{
    // Covers unfinished recordings too, so a true result doesn't prove that audio is being
    // captured right now.
    return m_session.recording().isRecordingOrUnfinished();
}

bool SessionMgrShellSession::isMixUploadPending() const
{
    return m_session.mixUpload().isMixUploadPending();
}

bool SessionMgrShellSession::isMixUploadRunning() const
{
    return m_session.mixUpload().isMixUploadRunning();
}

void SessionMgrShellSession::repostMixUploadStatus()
{
    m_session.mixUpload().repostMixUploadStatus();
}

// Separate from enterBackground(): an iOS app can lose the active state, for instance under a
// system alert, and regain it without ever entering the background.
void SessionMgrShellSession::onWillResignActive()
{
    m_session.lifecycle().onWillResignActive();
}

void SessionMgrShellSession::onDidBecomeActive()
{
    m_session.lifecycle().onDidBecomeActive();
}

void SessionMgrShellSession::onRemoteControlToggle()
{
    m_session.lifecycle().onRemoteControlToggle();
}

void SessionMgrShellSession::pauseDecks()
{
    // The command is a local and gone when this method returns, so the session must not hold on to
    // a reference to it.
    Command pause(kCmdPauseDecks);
    m_session.handleCommand(pause);
}

void SessionMgrShellSession::shutdown()
{
    m_session.shutdown();
}

} // namespace zo::kesk
