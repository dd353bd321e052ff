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
    if (!m_session.folders())
        return;
    // The library is saved from the start: a large music folder's first scan
    // (and the restore that waits for it) takes minutes, and the cues,
    // grids and tags edited meanwhile would be lost to a kill.
    const bool restored = m_file.isSessionRestored();
    m_catalogSaveUnderWay = m_assets.stepChangedDatabasesSave();
    // Tracks a scan no longer saw left once their copy was written: the
    // lists that showed them are made again, as after the scan.
    if (restored && m_assets.takeUnseenTracksRemoved())
        m_session.postUIMessageId(kUIMsgLibraryReady);
    // The set's list as soon as a track counts as played, not a period
    // later: a kill then loses none of its history.
    if (restored && m_link.isMusicLibraryReady())
        m_link.saveRunningTracklist(false);
    const double time = m_session.now();
    const auto due = [time](double last) { return time - last >= kAutosaveSeconds || time < last; };
    if (!restored) {
        // The library alone, a period after the first frame: what was read
        // is on disk already.
        if (!m_libraryPeriodBegan) {
            m_libraryPeriodBegan = true;
            m_lastLibraryAutosave = time;
        }
        if (!due(m_lastLibraryAutosave))
            return;
        m_lastLibraryAutosave = time;
        saveLibrary();
        return;
    }
    if (!due(m_lastAutosave))
        return;
    m_lastAutosave = time;
    m_lastLibraryAutosave = time;

    if (m_link.isMusicLibraryReady() && m_file.hasChangedSinceWritten())
        m_file.writeSessionFile();
    else if (SettingsMgr* settings = m_session.settings())
        settings->save(); // writes only when a setting changed
    if (m_link.isMusicLibraryReady())
        m_link.saveRunningTracklist(true);
    saveLibrary();
}

void Autosave::saveLibrary()
{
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
