#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace zo::kesk {

// One song of the device music library.
struct MusicLibraryItem {
    std::string assetAddress; // "file://" URL of the file, percent-encoded
    std::string title;
    std::string artist;
    std::string albumTitle;
    std::string albumArtist;
    std::string genre;
    int32_t albumTrackNumber = 0;
    int32_t albumTrackCount = 0;
    int32_t year = 0; // 0 when the tags give none
    uint64_t persistentID = 0; // stable, never 0: a hash of the file's path
    uint64_t albumPersistentID = 0; // 0 without an album title
    float beatsPerMinute = 0.0f;
    double playbackDuration = 0.0; // seconds
    int32_t rating = 0; // 0..5 stars
    int32_t playCount = 0;
    int32_t mediaType = 1; // music
};

// One playlist: a ".m3u" file of the folder, its songs in file order.
struct MusicLibraryPlaylist {
    std::string name;
    uint64_t persistentID = 0;
    bool isFolder = false;
    std::vector<MusicLibraryItem> items;
};

// The device music library: a music folder (by default the user's XDG
// music folder) whose audio files are its songs, read with their tags and
// embedded artwork, and whose ".m3u" files are its playlists. Symbolic
// links to files and folders are followed, also out of the folder (a
// collection on another drive linked in): each file is one song, under the
// path with the fewest links that reaches it, and a link back into a folder
// already scanned (a loop) is not followed again. Not for the audio thread.
class MusicFolderLibrary {
public:
    explicit MusicFolderLibrary(std::string folder);

    // XDG_MUSIC_DIR of the user's user-dirs.dirs, else $HOME/Music.
    static std::string defaultFolder();
    const std::string& folder() const { return m_folder; }

    // Access counts as granted when the folder exists and can be read.
    bool isAuthorised() const;
    // Scans the folder; every audio file is one item, sorted by path. A file
    // that cannot be read has no asset address (it is not playable).
    std::vector<MusicLibraryItem> songs() const;
    // The ".m3u" files of the folder. Entries may be relative to the list,
    // absolute or "file://" URLs; entries outside the folder, other URLs and
    // files that are not songs of the folder are left out.
    std::vector<MusicLibraryPlaylist> playlists() const;
    // A hash of the folder's song and playlist files as listed (each one's
    // path, size, modification and change times), without reading them:
    // another value tells that a file was added, removed, renamed, moved,
    // written or retagged. 0 when the folder cannot be read.
    uint64_t listingStamp() const;
    // The embedded picture of the song with that persistent id, as stored
    // (JPEG or PNG bytes); false when there is none.
    bool artwork(uint64_t persistentID, std::vector<uint8_t>& encodedImage) const;

    // A stable, non-zero 64-bit hash (FNV-1a) of a text.
    static uint64_t persistentIdOf(const std::string& text);
    // "file://" URL of an absolute path and back; empty when it is not one.
    static std::string fileUrl(const std::string& path);
    static std::string pathFromFileUrl(const std::string& url);

private:
    // The paths of the regular files the folder holds, links followed as
    // above; sorted.
    std::vector<std::string> files() const;
    void reportLinkNotFollowed(const std::string& link) const;
    bool isSongFile(const std::string& path) const;
    bool readItem(const std::string& path, MusicLibraryItem& item) const;
    // A WAV cut short (its header states more data than it holds) as a
    // song of the frames it holds, logged; false for any other file.
    bool readCutShortWave(const std::string& path, MusicLibraryItem& item) const;

    std::string m_folder;
    // Links already reported as leading to a folder scanned before, so that
    // the periodic look at the folder logs each once.
    mutable std::mutex m_reportedLock;
    mutable std::set<std::string> m_reportedLinks;
};

} // namespace zo::kesk
