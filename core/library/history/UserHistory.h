#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <vector>

#include "vekit/base/String.h"

namespace zo::vekit {
class BackgroundFileWriter;
}

namespace zo::kesk {

class DirectoryMap;

// One track that ran on a deck. Times are whole seconds since 1970.
struct UserHistoryEntry {
    uint64_t trackID = 0;
    int32_t loadTime = 0;
    int32_t playTime = 0; // seconds the deck played it
    int32_t deckIndex = 0; // 0 or 1
    uint64_t goodMatchID = 0; // the track mixed with this one; 0 = none
};

// What the session manager mirrors of the mixer for the recommendations.
struct UserHistoryMixerMirror {
    std::array<uint8_t, 2> syncFlags {}; // per deck
    float masterTempo = 0.0f; // BPM; the session manager sets 120 at start-up
    uint8_t trackLoaded = 0; // a track was loaded onto a deck since start
    float crossfader = 0.0f; // as last commanded, not clamped
};

// The play history: which tracks ran on which deck, for how long, and which
// two were mixed together (both decks playing with the crossfader near the
// middle for 1200 frames). Persisted as "UserHistory" in the profiles folder;
// feeds the recommendations. Play times are kept in seconds throughout.
// Main thread only; the file is read at the start on a thread of its own
// (beginLoading), and until that read is taken the history is empty.
class UserHistory {
public:
    // Reads the file at path, appending its entries (readUserHistoryFile).
    using FileReader = std::function<bool(const zo::vekit::String& path, std::vector<UserHistoryEntry>& out)>;

    static constexpr const char* kFileName = "UserHistory";
    // At most this many entries are written, unless this run's alone are more.
    static constexpr std::size_t kMaxWrittenEntries = 500;
    // Frames of mixing (both decks playing, |crossfader| < 0.5) that make
    // the two tracks each other's good match.
    static constexpr int32_t kGoodMatchFrames = 1200;

    UserHistory() = default;

    // A track (id text: 16 hexadecimal digits) was loaded onto a deck: the
    // deck's previous track is closed when it played at all.
    void onTrackLoaded(const zo::vekit::String& trackIDText, int32_t now, int32_t deck);
    // Once a frame for each playing deck.
    void tick(int32_t deck, int32_t now);
    void setAllDecksPlaying(bool playing);
    void setLastActivity(int32_t now) { m_lastStamp = now; }

    // Writes the loaded entries and this run's transitions, the tracks still
    // on the decks included (as copies; they stay open). Given a writer, the
    // file is queued on it (true). While the file is still being read
    // nothing is written (false): the file holds entries not yet known.
    bool save(const DirectoryMap& folders, zo::vekit::BackgroundFileWriter* writer = nullptr);
    // Appends the file's entries to the loaded ones; a missing or malformed
    // file loads nothing.
    void load(const DirectoryMap& folders);
    // Starts reading the file on a thread of its own; takeLoaded appends its
    // entries to the loaded ones once the read has ended.
    void beginLoading(const DirectoryMap& folders);
    // Takes a read that has ended, waiting for it at most wait; true once no
    // read is pending.
    bool takeLoaded(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    bool isLoading() const { return m_pendingRead.valid(); }
    // Forgets the loaded and this run's entries and deletes the file; a read
    // still pending is dropped when it ends. Given a writer, the removal is
    // queued on it, after the history's writes queued before.
    void clear(const DirectoryMap& folders, zo::vekit::BackgroundFileWriter* writer = nullptr);
    // The file reader (a test holds it as a disk that does not answer).
    void setFileReader(FileReader reader) { m_reader = std::move(reader); }

    // Neighbours of the first loaded entry of the track: out[0] entry i-1
    // (from i >= 2), out[1] i+1, out[2] i-2 (from i >= 3), out[3] i+2, and
    // its good match. Outputs without such an entry are left alone.
    void findNeighbours(
        const zo::vekit::String& trackIDText, std::array<uint64_t, 4>& neighbours, uint64_t& goodMatchID) const;
    // The deck index of the current entry holding the track; 0 when none.
    int32_t getLoadedDeck(uint64_t trackID) const;

    // Entries whose deck differs from the next one's (the last: from the
    // previous one's) and that played more than 10 s. A lone entry has no
    // transition and is dropped.
    static std::vector<UserHistoryEntry> keepTransitions(const std::vector<UserHistoryEntry>& entries);

    static zo::vekit::String filePath(const DirectoryMap& folders);

    const std::vector<UserHistoryEntry>& loadedEntries() const { return m_loaded; }
    const std::vector<UserHistoryEntry>& newEntries() const { return m_new; }
    const UserHistoryEntry& currentEntry(int32_t deck) const { return m_current[deck == 1 ? 1 : 0]; }
    int32_t mixCounter() const { return m_mixCounter; }

    // Written by the session manager, read by the recommendations.
    UserHistoryMixerMirror m_mixer;

private:
    FileReader m_reader;
    // The read begun by beginLoading, until taken.
    std::future<std::vector<UserHistoryEntry>> m_pendingRead;
    // clear came while the read was pending: its entries are dropped.
    bool m_dropPendingRead = false;
    std::vector<UserHistoryEntry> m_new;
    std::vector<UserHistoryEntry> m_loaded;
    std::array<UserHistoryEntry, 2> m_current {};
    uint8_t m_allDecksPlaying = 0;
    int32_t m_mixCounter = 0;
    int32_t m_lastStamp = 0;
};

// The history file: root "hist", one "entry" per entry. Writing keeps the
// newest loaded entries so that at most 500 are written (all new ones
// always) and replaces the file atomically.
// Given a writer, the file is queued on it (true).
bool writeUserHistoryFile(const zo::vekit::String& path, const std::vector<UserHistoryEntry>& loaded,
    const std::vector<UserHistoryEntry>& added, zo::vekit::BackgroundFileWriter* writer = nullptr);
// Appends the file's entries; false (nothing appended) when the file cannot
// be read or its root is not "hist".
bool readUserHistoryFile(const zo::vekit::String& path, std::vector<UserHistoryEntry>& out);

} // namespace zo::kesk
