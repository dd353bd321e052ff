// The music folder's songs handed on to the library and the analysis queue a
// bounded share a frame.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "core/session_manager/library/SongHandOver.h"
#include "vekit/base/AddOwned.h"

using zo::kesk::SongHandOver;
using zo::kesk::SongProcessEntry;

namespace {

// Ids run on without gaps from firstID, so an id tells a song's place in the list: songs(300,
// 9000) holds 9000 to 9299.
zo::vekit::SimplePtrArray<SongProcessEntry*> songs(std::size_t count, uint64_t firstID)
{
    zo::vekit::SimplePtrArray<SongProcessEntry*> list;
    for (std::size_t i = 0; i < count; ++i) {
        auto song = std::make_unique<SongProcessEntry>();
        song->m_persistentID = firstID + i;
        zo::vekit::addOwned(list, std::move(song));
    }
    return list;
}

// Each share the receiver was given: the songs' ids, and the whole list's length.
struct Shares {
    std::vector<std::vector<uint64_t>> ids;
    std::vector<std::size_t> listLengths;
    // The receiver captures this, so the Shares object must outlive each step that calls it. It
    // copies the ids out, which keeps the record readable once the list itself is gone.
    SongHandOver::Receiver receiver()
    {
        return [this](const zo::vekit::SimplePtrArray<SongProcessEntry*>& list, std::size_t first, std::size_t count) {
            std::vector<uint64_t> share;
            // first is an index into the whole list, not into the share, so a share covers first
            // up to but not including first + count.
            for (std::size_t i = first; i < first + count; ++i)
                share.push_back(list[i]->m_persistentID);
            ids.push_back(share);
            listLengths.push_back(list.count());
        };
    }
};

} // namespace

TEST(SongHandOverTest, AFolderOfTwentyThousandSongsGoesOnAShareAStepEachSongOnceInOrder)
{
    SongHandOver handOver;
    Shares shares;
    auto list = songs(20000, 100);
    handOver.begin(list);
    EXPECT_EQ(list.count(), 0u) << "taken, not copied";
    int steps = 0;
    // The limit of 1000 makes a hand-over that never finishes fail at the step count below instead
    // of hanging the test.
    while (handOver.isUnderWay() && steps < 1000) {
        handOver.step(shares.receiver());
        ++steps;
    }
    EXPECT_EQ(steps, 20);
    std::vector<uint64_t> all;
    for (std::size_t s = 0; s < shares.ids.size(); ++s) {
        EXPECT_LE(shares.ids[s].size(), SongHandOver::kSongsPerStep) << "share " << s;
        EXPECT_EQ(shares.listLengths[s], 20000u) << "the receiver sees each song's place in the whole list";
        all.insert(all.end(), shares.ids[s].begin(), shares.ids[s].end());
    }
    ASSERT_EQ(all.size(), 20000u);
    // The shares were joined in the order received, so a song left out, repeated or swapped shows
    // up as a wrong id at its position.
    for (std::size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], 100 + i);
    // A step after the end must not call the receiver either: the number of shares stays at 20.
    EXPECT_FALSE(handOver.step(shares.receiver())) << "nothing left";
    EXPECT_EQ(shares.ids.size(), 20u);
}

TEST(SongHandOverTest, ANewScansSongsReplaceWhatWasLeftAndASmallFolderGoesInOneStep)
{
    SongHandOver handOver;
    Shares shares;
    auto first = songs(2500, 1);
    handOver.begin(first);
    EXPECT_TRUE(handOver.step(shares.receiver()));
    auto second = songs(300, 9000);
    // Begun while part of the 2500 songs is still waiting. That rest is dropped, so the next share
    // starts at id 9000.
    handOver.begin(second);
    EXPECT_FALSE(handOver.step(shares.receiver())) << "300 songs are one share";
    EXPECT_FALSE(handOver.isUnderWay());
    ASSERT_EQ(shares.ids.size(), 2u);
    EXPECT_EQ(shares.ids[1].size(), 300u);
    EXPECT_EQ(shares.ids[1].front(), 9000u);

    auto none = songs(0, 0);
    // An empty list never gets under way, and the receiver is not called with an empty share: the
    // count stays at 2.
    handOver.begin(none);
    EXPECT_FALSE(handOver.isUnderWay());
    EXPECT_FALSE(handOver.step(shares.receiver()));
    EXPECT_EQ(shares.ids.size(), 2u);
}
