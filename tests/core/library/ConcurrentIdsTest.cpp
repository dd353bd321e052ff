#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/library/records/CuePoint.h"
#include "core/library/records/LibraryTime.h"
#include "core/library/records/LibraryUuid.h"
#include "core/library/records/PlaylistData.h"
#include "core/library/records/RandomID64.h"

namespace {

using namespace zo::kesk;

// Every process-wide generator gives distinct values from several threads;
// run under ThreadSanitizer by make test-tsan.
TEST(ConcurrentIds, GeneratorsGiveDistinctValuesFromManyThreads)
{
    constexpr int kThreads = 6;
    constexpr int kPerThread = 500;
    struct Results {
        std::vector<boost::uuids::uuid> shared, playlist;
        std::vector<int32_t> cues, nodes, entries;
        std::vector<uint64_t> ids;
        std::vector<std::string> times;
    };
    std::vector<Results> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&results, t] {
            Results& r = results[t];
            for (int i = 0; i < kPerThread; ++i) {
                r.shared.push_back(sharedUUIDGenerator());
                r.playlist.push_back(playlistUUIDGenerator());
                r.cues.push_back(CuePoint().m_id);
                r.nodes.push_back(PlaylistData().m_runningID);
                r.entries.push_back(nextPlaylistItemID());
                r.ids.push_back(generateRandomID64());
                r.times.push_back(ptimeToString(ptimeFromString("2017-03-05T14:02:09")));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::set<boost::uuids::uuid> shared, playlist;
    std::set<int32_t> cues, nodes, entries;
    std::set<uint64_t> ids;
    for (const Results& r : results) {
        shared.insert(r.shared.begin(), r.shared.end());
        playlist.insert(r.playlist.begin(), r.playlist.end());
        cues.insert(r.cues.begin(), r.cues.end());
        nodes.insert(r.nodes.begin(), r.nodes.end());
        entries.insert(r.entries.begin(), r.entries.end());
        ids.insert(r.ids.begin(), r.ids.end());
        for (const std::string& time : r.times) {
            EXPECT_EQ(time, "2017-03-05T14:02:09");
        }
    }
    const std::size_t total = kThreads * kPerThread;
    EXPECT_EQ(shared.size(), total);
    EXPECT_EQ(playlist.size(), total);
    EXPECT_EQ(cues.size(), total);
    EXPECT_EQ(nodes.size(), total);
    EXPECT_EQ(entries.size(), total);
    EXPECT_EQ(ids.size(), total);
}

} // namespace
