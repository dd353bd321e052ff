#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/uuid/uuid.hpp>

namespace zo::vekit {
class BackgroundFileWriter;
}

namespace zo::kesk {

class PlaylistData;

// One deleted playlist: its UUID and the UTC time of the deletion.
struct PlaylistDeletionRecord {
    boost::uuids::uuid m_uuid;
    boost::posix_time::ptime m_time;
};

// The playlists the user deleted, kept in "DeletedPlaylists.xml" so that the
// collection sync does not bring them back. read and write hold the
// tracker's mutex for the whole file operation.
class PlaylistDeletionTracker {
public:
    PlaylistDeletionTracker() = default;
    ~PlaylistDeletionTracker() = default;

    PlaylistDeletionTracker(const PlaylistDeletionTracker&) = delete;
    PlaylistDeletionTracker& operator=(const PlaylistDeletionTracker&) = delete;

    // Appends the node's UUID with the current UTC time.
    void recordDeletion(const std::shared_ptr<PlaylistData>& node);
    void clear() { m_records.clear(); }
    // Appends the file's records (a missing file adds nothing, silently).
    void read(const char* path);
    // Replaces the file with the whole list; an empty list writes nothing.
    // False when the file could not be written. Given a writer, the file is
    // queued on it (true; the writer logs a failure).
    bool write(const char* path, zo::vekit::BackgroundFileWriter* writer = nullptr);

    const std::vector<PlaylistDeletionRecord>& records() const { return m_records; }

private:
    std::mutex m_mutex;
    std::vector<PlaylistDeletionRecord> m_records;
};

// The file format: "EVENTS" with one "DELETION" (attributes "UUID", "TIME")
// per record, tab-indented. Both throw on failure (the tracker catches).
void readDeletionFile(const std::string& path, std::vector<PlaylistDeletionRecord>& records);
void writeDeletionFile(const std::string& path, const std::vector<PlaylistDeletionRecord>& records);
// The bytes writeDeletionFile writes.
std::string deletionFileText(const std::vector<PlaylistDeletionRecord>& records);

} // namespace zo::kesk
