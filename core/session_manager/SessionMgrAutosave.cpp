// The periodic save: a program that is killed, or a machine that loses power,
// finds its session and library again as they stood a few seconds before.
// Main thread, from the frame service; writes only what changed, so an idle
// session costs a comparison every few seconds.

#include <cerrno>

#include "core/library/sets/SetFile.h"
#include "core/library/sets/Snapshot.h"
#include "core/session_manager/SessionMgr.h"
#include "vekit/base/SettingsMgr.h"

namespace zo::kesk {

void SessionMgr::autosaveIfDue()
{
    if (!m_restored || !m_folders)
        return;
    const double time = now();
    if (time - m_lastAutosave < kAutosaveSeconds && time >= m_lastAutosave)
        return;
    m_lastAutosave = time;

    zo::vekit::SimplePtrArray<Snapshot*> snapshots;
    collectSessionSnapshots(snapshots);
    if (isMusicLibraryReady() && setFileFingerprint(m_mixSet, snapshots) != m_savedSessionFingerprint)
        writeSessionFile();
    else if (m_settings)
        m_settings->save(); // writes only when a setting changed
    if (!isMusicLibraryReady())
        return;
    // A library file that cannot be written is tried again at each period;
    // the user hears of it once per run of failures (a home that cannot be
    // written at all has its own notice).
    errno = 0;
    const bool saved = m_assetMgr.saveChangedDatabases();
    const int error = errno != 0 ? errno : EIO;
    if (!saved && !m_librarySaveFailureTold && m_storageWriteError == 0)
        postWriteFailure("librarysavefailed", error);
    m_librarySaveFailureTold = !saved;
}

} // namespace zo::kesk
