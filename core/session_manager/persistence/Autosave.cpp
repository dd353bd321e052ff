#include "core/session_manager/persistence/Autosave.h"

#include <cerrno>

#include "core/library_manager/AssetMgr.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/persistence/AutosaveLink.h"
#include "core/session_manager/persistence/SessionFile.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessageType.h"

namespace zo::kesk {

Autosave::Autosave(SessionServices& session, AssetMgr& assets, SessionFile& file, AutosaveLink& link)
    : m_session(session)
    , m_assets(assets)
    , m_file(file)
    , m_link(link)
{
}

void Autosave::autosaveIfDue()
{
    if (!m_file.isSessionRestored() || !m_session.folders())
        return;
    m_catalogSaveUnderWay = m_assets.stepChangedDatabasesSave();
    // Tracks a scan no longer saw left once their copy was written: the
    // lists that showed them are made again, as after the scan.
    if (m_assets.takeUnseenTracksRemoved())
        m_session.postUIMessageId(kUIMsgLibraryReady);
    // The set's list as soon as a track counts as played, not a period
    // later: a kill then loses none of its history.
    if (m_link.isMusicLibraryReady())
        m_link.saveRunningTracklist(false);
    const double time = m_session.now();
    if (time - m_lastAutosave < kAutosaveSeconds && time >= m_lastAutosave)
        return;
    m_lastAutosave = time;

    if (m_link.isMusicLibraryReady() && m_file.hasChangedSinceWritten())
        m_file.writeSessionFile();
    else if (SettingsMgr* settings = m_session.settings())
        settings->save(); // writes only when a setting changed
    if (!m_link.isMusicLibraryReady())
        return;
    m_link.saveRunningTracklist(true);
    // A library file that cannot be written is tried again at each period;
    // the user hears of it once per run of failures (a home that cannot be
    // written at all has its own notice).
    errno = 0;
    const bool saved = m_assets.saveChangedDatabases();
    const int error = errno != 0 ? errno : EIO;
    if (!saved && !m_librarySaveFailureTold && m_link.storageWriteError() == 0)
        m_link.postWriteFailure("librarysavefailed", error);
    m_librarySaveFailureTold = !saved;
}

} // namespace zo::kesk
