#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "core/library/history/MixRecordItem.h"
#include "core/library/history/MixRecordTracker.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/Command.h"
#include "vekit/base/String.h"

namespace zo::kesk {

class AssetMgr;
class DeckPlayer;
class MixUpload;
class RecordingLink;
class SessionServices;

// The mix recording of the master output: starting and stopping it,
// guarded by the free storage the shell reports; the finished file named
// after its time, registered in the library with its track list; renaming
// and deleting recordings; and the recording commands (with the upload's).
class RecordingManager {
public:
    // Renames a finished recording's file; false (errno set) when it failed.
    using FileMover = std::function<bool(const std::string& from, const std::string& to)>;

    RecordingManager(SessionServices& session, AssetMgr& assets, MixUpload& upload, RecordingLink& link);

    // The recording family of commands; false for an id it does not execute.
    bool handleRecordingCommand(Command& command, uint32_t deckId, DeckPlayer* preselected);

    // `kCmdToggleRecording`: a running recording always stops; a new one needs at least
    // 451 MiB free.
    void toggleRecording();
    void startRecording();
    // Each frame: a recording whose file could not be written is stopped,
    // keeping what was written, and the user is told the cause.
    void stopRecordingOnWriteFailure();
    // Each frame while recording: the track list so far, as "Recording.xml"
    // beside "Recording.wav", whenever a track joined it; a killed program's
    // recording gets it at the next start.
    void saveRunningTracklist();
    // Each frame: track lists that could not be written are tried again
    // every few seconds until there is space for them.
    void retryUnwrittenTracklists();
    // Track lists still waiting for space.
    std::size_t unwrittenTracklistCount() const { return m_unwrittenTracklists.size(); }
    // Each frame: waveforms of stored recordings whose plot files could not
    // be written are built again once there is room for them (tried every
    // few seconds, while no waveform is being built).
    void retryUnwrittenWaveforms();
    // Waveforms still waiting for space.
    std::size_t unwrittenWaveformCount() const { return m_unwrittenWaveforms.size(); }
    // At an orderly end: a running recording is stopped and stored with its
    // track list and waveform as a stop by the user would, and waveforms
    // being built are finished (waits, bounded, for the recorder and the
    // waveform builder).
    void finishRecordingAtExit();
    // The shell's report of free storage: a recording stops below 450 MiB
    // and is warned about below 500 MiB.
    void onFreeStorage(int64_t mebibytes);
    // 0 idle, 2 recording.
    int recordingState() const { return m_recordingState; }
    // Recording, or a stopped recording's file not yet stored.
    bool isRecordingOrUnfinished() const { return m_recordingState != 0 || m_unfinishedRecordings > 0; }
    // While recording, the recording's track list follows the decks.
    void followDeck(int64_t position, const AssetResID& track, int32_t deckId, bool audible);

    // name, else name + " 1", " 2", …: the first without a WAV file in the
    // documents folder.
    zo::vekit::String makeUniqueRecordingName(const zo::vekit::String& name);
    // Moves the recording's files to the new name (without \ / . * " ' and
    // control characters, made unique) and then tells the library. False,
    // with a log line, for a name empty after that, one too long for a file
    // name or a failed move.
    bool renameRecording(const AssetResID& recording, const zo::vekit::String& newName);
    // Removes the files (only inside the documents folder) and the asset.
    void deleteRecording(const AssetResID& recording);
    zo::vekit::String recordingsFolder() const;
    // UI "recordings exist" with whether the library holds any.
    void postRecordingsExist();

    // The name of a recording finished at that time, in local time:
    // "Thursday  5th March 2026,  9:05" (one-digit day and hour keep a blank).
    static zo::vekit::String recordingNameAt(std::time_t time);
    // Each frame: a stopped recording the recorder has closed is stored.
    void finishRecording();
    // Names "Recording.wav" after endTime, moves it and registers it with its
    // length (frames) and the set it belongs to (empty: the running one);
    // answers the path the library holds.
    std::string storeRecordingFile(std::time_t endTime, int64_t length, const zo::vekit::String& historyID = {});
    // At the restore: a "Recording.wav" left by a killed program gets the
    // header of the audio it holds and is stored as a finished recording of
    // the set historyID names (empty: the running one), one that cannot hold
    // a frame is removed; stored recordings the library does not list (its
    // catalog could not be written before the end) are registered; and
    // those without a waveform file (a full disk until the last quit) get
    // theirs built as retryUnwrittenWaveforms does.
    void recoverUnfinishedRecording(const zo::vekit::String& historyID = {});
    // Tests: a move that fails on demand.
    void setFileMover(FileMover mover) { m_moveFile = std::move(mover); }

private:
    static constexpr int kRecordingActive = 2;

    struct UnwrittenTracklist {
        zo::vekit::String path;
        std::vector<MixRecordItem> tracks;
    };
    struct UnwrittenWaveform {
        std::string path; // the recording's audio file
        int64_t frames = 0;
    };

    // The recording tracker's played tracks with their titles and artists.
    std::vector<MixRecordItem> currentTracklist();
    std::string runningTracklistPath() const;
    // Writes a stored recording's track list; one that fails is told once
    // and kept for retryUnwrittenTracklists.
    void writeStoredTracklist(const zo::vekit::String& path, std::vector<MixRecordItem> tracks);
    // A stopped recording that holds no audio: its file and track list go,
    // nothing is registered.
    void discardEmptyRecording();
    // Registers the documents folder's recordings (a WAV file with its track
    // list beside it) that the library does not hold, as set historyID's.
    void registerUnlistedRecordings(const zo::vekit::String& historyID);
    // Queues the library's recordings whose plot file is missing.
    void queueMissingWaveforms();
    // The waveform of a recovered recording, built from its file.
    void buildRecoveredPlot(const std::string& path, int64_t frames);

    SessionServices& m_session;
    AssetMgr& m_assets;
    MixUpload& m_upload;
    RecordingLink& m_link;
    FileMover m_moveFile;
    int m_recordingState = 0;
    // Recordings begun and not yet collected by finishRecording.
    int m_unfinishedRecordings = 0;
    bool m_lowSpaceWarned = false;
    // The running recording's file failed before any audio reached it.
    bool m_recordingKeptNoAudio = false;
    std::vector<UnwrittenTracklist> m_unwrittenTracklists;
    double m_nextTracklistRetry = 0.0; // session clock, seconds
    std::vector<UnwrittenWaveform> m_unwrittenWaveforms;
    double m_nextWaveformRetry = 0.0; // session clock, seconds
    MixRecordTracker m_historyTracklist;
};

} // namespace zo::kesk
