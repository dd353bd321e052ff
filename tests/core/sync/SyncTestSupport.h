/*
 * Helpers shared by the reader and writer tests: reading a written file back, counting tags in it,
 * building records and cues, and two delegates that keep what they are called with. The recorders
 * append and never clear themselves, so a test that parses or writes twice has to reset them or
 * allow for the earlier calls. Their vectors keep the order of the calls, which lets tests compare
 * progress step by step.
 */
#pragma once

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/library/records/AssetProperties.h"
#include "core/sync/WKXReadDelegate.h"
#include "core/sync/WKXWriteDelegate.h"

namespace sync_test {

inline std::string readAll(const std::string& path)
{
    // A file that cannot be opened gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Steps one character past each hit, so overlapping matches count too.
inline int occurrences(const std::string& text, const std::string& needle)
{
    int count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

// A present track record with a persistent id, a tempo and an anchor.
inline zo::kesk::AssetProperties makeRecord(uint64_t persistentID, float bpm, int64_t anchor)
{
    zo::kesk::AssetProperties record(true);
    record.m_persistentID = persistentID;
    record.m_title = "Title";
    record.m_artist = "Artist";
    TrackAnalysisInfo info;
    info.setUserBPM(bpm);
    info.setUserDownbeat(anchor);
    record.setAnalysisInfo(info, false);
    return record;
}

inline zo::kesk::CuePoint makeCue(uint32_t type, double seconds, int32_t hotCue = -1)
{
    zo::kesk::CuePoint cue;
    cue.m_type = type;
    // Positions are in units of 100 ns: 2.1 seconds become 21000000.
    cue.m_position = static_cast<int64_t>(seconds * 10000000.0);
    cue.m_hotCueIndex = hotCue;
    return cue;
}

// Records what the writer asks and reports.
struct WriteRecorder : zo::kesk::WKXWriteDelegate {
    std::vector<float> fractions;
    std::vector<float> totals;
    zo::kesk::EntryUUID answer;
    std::function<void()> onFirstProgress;

    zo::kesk::EntryUUID getEntryUUID(const uint64_t& /*persistentID*/) override { return answer; }
    void onProgress(zo::kesk::WKXWrite* /*writer*/, float fraction, float total) override
    {
        fractions.push_back(fraction);
        totals.push_back(total);
        if (onFirstProgress) {
            // The callback may start another write that reports progress here again, so it is
            // moved out and cleared first and runs only once.
            auto call = std::move(onFirstProgress);
            onFirstProgress = nullptr;
            call();
        }
    }
};

// Records what the reader hands over.
struct ReadRecorder : zo::kesk::WKXReadDelegate {
    std::vector<std::string> programs;
    std::vector<zo::kesk::AssetProperties> entries;
    std::vector<std::shared_ptr<zo::kesk::PlaylistItem>> roots;
    std::vector<float> fractions;

    void onHead(const zo::vekit::String& program) override { programs.push_back(program.toStdString()); }
    void onEntry(zo::kesk::AssetProperties&& entry) override { entries.push_back(std::move(entry)); }
    void onPlaylists(std::shared_ptr<zo::kesk::PlaylistItem> root) override { roots.push_back(std::move(root)); }
    void onProgress(float fraction, float /*total*/) override { fractions.push_back(fraction); }
    int calls() const { return static_cast<int>(programs.size() + entries.size() + roots.size() + fractions.size()); }
};

} // namespace sync_test
