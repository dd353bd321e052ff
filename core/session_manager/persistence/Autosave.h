#pragma once

namespace zo::kesk {

class AssetMgr;
class AutosaveLink;
class SessionFile;
class SessionServices;

// The periodic save: a program that is killed, or a machine that loses power,
// finds its session and library again as they stood a few seconds before.
// Main thread, from the frame service; writes only what changed, so an idle
// session costs a comparison every few seconds. The library's catalog is
// compared and written in steps over the following frames (its text a few
// milliseconds at a time, the write on a thread of its own), so a large
// library never costs one frame a stall.
class Autosave {
public:
    static constexpr double kAutosaveSeconds = 15.0;

    Autosave(SessionServices& session, AssetMgr& assets, SessionFile& file, AutosaveLink& link);

    // Each frame: every kAutosaveSeconds what changed in the library (from
    // the start, the music folder's first scan included) and, once restored,
    // the session file (when the session changed), the settings and the
    // running set's track list, so a killed program loses at most that much.
    void autosaveIfDue();
    // Whether the last frame left the catalog's text or write under way.
    bool isCatalogSaveUnderWay() const { return m_catalogSaveUnderWay; }

private:
    SessionServices& m_session;
    AssetMgr& m_assets;
    SessionFile& m_file;
    AutosaveLink& m_link;
    // The library's part of the save: what changed, and the notice of a
    // file that cannot be written.
    void saveLibrary();

    // When the save last ran (session clock).
    double m_lastAutosave = 0.0;
    // When the library's alone last ran, before the restore; its period
    // begins at the first frame.
    double m_lastLibraryAutosave = 0.0;
    bool m_libraryPeriodBegan = false;
    bool m_librarySaveFailureTold = false;
    bool m_catalogSaveUnderWay = false;
};

} // namespace zo::kesk
