/*
 * Hands literal JSON answers to one of the client's workers and checks the records that come out,
 * without running a transfer. The helper parse() prepares worker 0 for a request kind and feeds it
 * the body; the tests then read the worker directly or pass it to the client, which merges its
 * records into the known tracks and gives out resource ids. Since parse() uses the same worker
 * each time, the results of one call have to be checked or merged before the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "SoundCloudTestSupport.h"
#include "core/library/database/AssetList.h"
#include "core/library/records/AssetProperties.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/FileUtils.h"

using namespace online_test;
using zo::kesk::CurlParams;
using zo::kesk::CurlRequestItem;
using zo::kesk::SoundCloudWebWorker;
using zo::kesk::StreamObject;
using zo::vekit::String;

namespace {

// Raised before each use, so the first parse gets 101 and no two parses share a number.
int g_requestNumber = 100;

// Parses body as an answer of kind into worker 0 of the client.
SoundCloudWebWorker& parse(zo::kesk::SoundCloudWeb& client, int kind, const std::string& body, int listId = 3)
{
    SoundCloudWebWorker& worker = client.worker(0);
    // The kind given here decides how the body is read, and the list id ends up in the records, so
    // prepare() has to come before parseResponse().
    worker.prepare(CurlRequestItem(String("x"), kind, CurlParams(), ++g_requestNumber, CurlRequestItem::kGet, listId));
    worker.parseResponse(body.data(), body.size());
    return worker;
}

// Pastes the id in without quotes, so it must be a valid JSON number. The extra part has to begin
// with its own comma and may repeat a key that is already written, such as duration or streamable;
// the tests count on the later value winning.
std::string track(const std::string& id, const std::string& extra = "")
{
    return "{\"id\":" + id + ",\"title\":\"T" + id + "\",\"duration\":1000,\"streamable\":true" + extra + "}";
}

} // namespace

TEST(SoundCloudParsers, Tracks)
{
    ClientFixture f;
    struct Case {
        int kind;
        std::string body;
        size_t records;
        std::string check; // id|streamable|artwork|large|parentId|parentType of the first record
    };
    const std::string avatar = ",\"user\":{\"username\":\"Ann\",\"avatar_url\":\"http://a/x-large.jpg\"}";
    // A null id or "../1" leaves the record with no id and not streamable. Own artwork wins over
    // the user's avatar in either key order, and the large address swaps "large" for "t300x300". A
    // playlist passes its id on only if that came before its tracks. Kind 21 keeps a duration of
    // 1200000 and drops 1200001; kind 24 keeps only track 4, as track 1 is too long, track 2 has
    // its origin before its type and track 3 belongs to a playlist.
    const Case cases[] = {
        { 9, "{\"id\":null,\"title\":\"t\",\"streamable\":true}", 1, "|0|||0" },
        { 9, "{\"id\":\"../1\",\"streamable\":true}", 1, "|0|||0" },
        { 9, track("12", avatar), 1, "12|1|http://a/x-large.jpg|http://a/x-t300x300.jpg|0" },
        { 9, "{\"artwork_url\":null" + avatar.substr(0) + ",\"id\":3}", 1,
            "3|0|http://a/x-large.jpg|http://a/x-t300x300.jpg|0" },
        { 9, "{\"id\":4,\"artwork_url\":\"http://own/large.png\"" + avatar + "}", 1,
            "4|0|http://own/large.png|http://own/t300x300.png|0" },
        { 9, "{\"id\":4" + avatar + ",\"artwork_url\":\"http://own/large.png\"}", 1,
            "4|0|http://own/large.png|http://own/t300x300.png|0" },
        { 8, "{\"id\":77,\"title\":\"P\",\"tracks\":[" + track("1") + "," + track("2") + "]}", 2, "1|1|||77|12" },
        { 8, "{\"tracks\":[" + track("1") + "],\"id\":77}", 1, "1|1||||12" },
        { 7, "[{\"id\":5,\"title\":\"P\",\"tracks\":[" + track("1") + "]}]", 1, "5|0|||0" },
        { 21, "{\"tracks\":[" + track("1", ",\"duration\":1200000") + "," + track("2", ",\"duration\":1200001") + "]}",
            1, "1|1||||13" },
        { 24,
            "{\"collection\":[{\"type\":\"track\",\"origin\":" + track("1", ",\"duration\":1200001")
                + "},{\"origin\":" + track("2") + ",\"type\":\"track\"},{\"type\":\"playlist\",\"origin\":" + track("3")
                + "},{\"type\":\"track\",\"origin\":" + track("4") + "}]}",
            1, "4|1|||0" },
        { 11, "{\"error\":\"Unauthorized\"}", 0, "" },
        { 11, "<html>error</html>", 0, "" },
        { 17, "{\"collection\":[" + track("1") + "],\"next_href\":\"http://n\"}", 1, "1|1|||0" },
    };
    for (const Case& c : cases) {
        SoundCloudWebWorker& worker = parse(*f.client, c.kind, c.body);
        ASSERT_EQ(worker.m_records.count(), c.records) << c.kind << " " << c.body;
        if (c.records == 0) {
            continue;
        }
        const StreamObject& r = *worker.m_records[0];
        std::string seen = r.m_id.toStdString() + "|" + (r.m_streamable ? "1" : "0") + "|"
            + r.m_artworkURL.toStdString() + "|" + r.m_largeArtworkURL.toStdString() + "|";
        // The parent id takes up a field only when a parent is set, so a plain track without
        // artwork ends in "|||0", while one with parent type 12 and no parent id ends in "||||12".
        if (!r.m_parentId.isEmpty() || r.m_parentType != 0) {
            seen += r.m_parentId.toStdString() + "|";
        }
        seen += std::to_string(r.m_parentType);
        EXPECT_EQ(seen, c.check) << c.kind << " " << c.body;
        EXPECT_EQ(r.m_listId, 3);
    }
}

TEST(SoundCloudParsers, CategoriesProfileAndSearch)
{
    ClientFixture f;
    SoundCloudWebWorker& categories = parse(*f.client, 20, "{\"music\":[\"Hip+Hop\",\"Techno\",\"Deep%20House\"]}");
    ASSERT_EQ(categories.m_records.count(), 3u);
    EXPECT_EQ(categories.m_records[0]->m_title.toStdString(), "Hip Hop");
    EXPECT_EQ(categories.m_records[1]->m_title.toStdString(), "Techno ");
    EXPECT_EQ(categories.m_records[2]->m_title.toStdString(), "Deep House "); // one piece: the blank is appended
    EXPECT_EQ(categories.m_records[0]->m_resID.restype, 13);

    // This is the same worker object that categories refers to, so the category checks have to
    // come first. The track count is sent as text here and must still be read as a number.
    SoundCloudWebWorker& profile
        = parse(*f.client, 6, "{\"id\":9,\"username\":\"user\",\"full_name\":\"\",\"track_count\":\"7\"}");
    EXPECT_EQ(profile.m_profile.m_name.toStdString(), "user");
    EXPECT_EQ(profile.m_profile.m_trackCount, 7);

    testing_support::LogCapture log;
    SoundCloudWebWorker& search = parse(*f.client, 13, "[]");
    EXPECT_EQ(search.m_records.count(), 0u);
    EXPECT_EQ(log.count(" *** ParseSearch Failed"), 1);
}

TEST(SoundCloudKnownTracks, MergesKeepResourceIdsAndLikes)
{
    ClientFixture f;
    zo::vekit::SimplePtrArray<AssetResID*> first;
    f.client->collectResultIds(parse(*f.client, 11, "[" + track("1") + "," + track("2") + "]"), first, true);
    ASSERT_EQ(first.count(), 2u);
    EXPECT_EQ(*first[0], AssetResID(1, 11));
    EXPECT_EQ(*first[1], AssetResID(2, 11));
    EXPECT_TRUE(f.client->setTrackFavorite(String("2"), true));
    EXPECT_FALSE(f.client->setTrackFavorite(String("999"), true));

    // The same tracks in another list: the same resource ids; the like stays.
    zo::vekit::SimplePtrArray<AssetResID*> again;
    f.client->collectResultIds(parse(*f.client, 11, "[" + track("2") + "," + track("1") + "]"), again, true);
    ASSERT_EQ(again.count(), 2u);
    EXPECT_EQ(again[0]->resid, 2);
    EXPECT_EQ(again[1]->resid, 1);
    // Merging appends a record even for a known track, so the known list now reads 1, 2, 2, 1. The
    // last entry is the new record of track 1, and index 2 is the new one of track 2, which must
    // have taken over the like.
    EXPECT_TRUE(f.client->knownTracks().last()->m_resID.resid == 1);
    EXPECT_TRUE(f.client->knownTracks()[2]->m_liked);

    // Not streamable tracks are kept but not reported.
    std::string page = "[";
    for (int i = 0; i < 50; ++i) {
        // The extra text overrides the streamable flag that track() has already written for ids
        // 1000 and 1001, which leaves 50 - 2 = 48 to report.
        page += (i ? "," : "") + track(std::to_string(1000 + i), i < 2 ? ",\"streamable\":false" : "");
    }
    zo::vekit::SimplePtrArray<AssetResID*> fifty;
    f.client->collectResultIds(parse(*f.client, 11, page + "]"), fifty, true);
    EXPECT_EQ(fifty.count(), 48u);
}

// A track list of tens of thousands of tracks merged into as many known
// ones: each new id was compared with every known one (40,000 tracks took
// 12 s). The merge's work is counted: it follows the records, x4 tracks
// giving about x4 work.
TEST(SoundCloudKnownTracks, MergeWorkGrowsWithTheTracksNotTheirSquare)
{
    uint64_t previousWork = 0;
    for (const int tracks : { 10000, 40000 }) {
        SCOPED_TRACE(tracks);
        ClientFixture f;
        std::string page = "[";
        for (int i = 0; i < tracks; ++i) {
            page += (i ? "," : "") + track(std::to_string(100000 + i));
        }
        page += "]";
        zo::vekit::SimplePtrArray<AssetResID*> first;
        f.client->collectResultIds(parse(*f.client, 11, page), first, true);
        ASSERT_EQ(first.count(), static_cast<size_t>(tracks));
        EXPECT_TRUE(f.client->setTrackFavorite(String(std::to_string(100000 + tracks - 1).c_str()), true));
        // The same list again: every track is known, keeps its resource id and like.
        SoundCloudWebWorker& worker = parse(*f.client, 11, page);
        // The counter runs on in the worker, so the merge's own share is the difference between
        // the readings before and after it.
        const uint64_t before = worker.mergeWork();
        zo::vekit::SimplePtrArray<AssetResID*> again;
        f.client->collectResultIds(worker, again, true);
        const uint64_t work = worker.mergeWork() - before;
        ASSERT_EQ(again.count(), static_cast<size_t>(tracks));
        EXPECT_EQ(again[0]->resid, first[0]->resid);
        EXPECT_EQ(again.last()->resid, first.last()->resid);
        EXPECT_TRUE(f.client->knownTracks().last()->m_liked);
        // Allows eight steps for each track: 320,000 for 40,000 tracks, where comparing each with
        // every other would take 1.6 billion.
        EXPECT_LE(work, static_cast<uint64_t>(tracks) * 8);
        if (previousWork != 0) {
            // Multiplying before dividing keeps the factor at 4.5 in whole numbers; 9 / 2 alone
            // would be 4. Linear work grows four times here and passes, while squared work would
            // grow sixteen times.
            EXPECT_LE(work, previousWork * 9 / 2);
        }
        previousWork = work;
    }
}

TEST(SoundCloudKnownTracks, KnownIdsAndLookups)
{
    ClientFixture f;
    zo::vekit::SimplePtrArray<zo::kesk::AssetProperties*> stored;
    auto* asset = new zo::kesk::AssetProperties(false);
    asset->m_guid = String("55");
    asset->m_resID = AssetResID(900, 11);
    stored.add(asset);
    // Both calls must come before the merge: track 55 then takes back its stored resource id 900,
    // while the unknown track 56 gets 901 and moves the counter to 902. Starting at 901 keeps new
    // ids clear of the stored one.
    f.client->setKnownTrackIds(stored);
    f.client->setNextResourceId(901);

    zo::vekit::SimplePtrArray<AssetResID*> ids;
    f.client->collectResultIds(parse(*f.client, 11, "[" + track("55") + "," + track("56") + "]"), ids, true);
    ASSERT_EQ(ids.count(), 2u);
    EXPECT_EQ(ids[0]->resid, 900);
    EXPECT_EQ(ids[1]->resid, 901);
    EXPECT_EQ(f.client->nextResourceId(), 902);

    zo::kesk::AssetProperties properties(false);
    EXPECT_FALSE(f.client->getTrackProperties(AssetResID(900, 12), properties));
    ASSERT_TRUE(f.client->getTrackProperties(AssetResID(900, 11), properties));
    EXPECT_EQ(properties.getCacheFilePath().toStdString(), f.home.path() + "/Library/Caches/SongData/55.wav");
    EXPECT_EQ(properties.getFilePath().toStdString(),
        f.service.baseUrl() + "/tracks/55/stream?oauth_token=" + testing_support::FakeOnlineService::kSoundCloudToken);
    EXPECT_EQ(properties.m_title.toStdString(), "T55");

    AssetResID found;
    EXPECT_TRUE(f.client->findResIDByTrackId(String("56"), found));
    EXPECT_EQ(found.resid, 901);
    StreamObject record;
    EXPECT_FALSE(f.client->findTrack(AssetResID(12345, 11), record));
    // Both tracks were parsed with the default list id 3, so dropping that list leaves nothing
    // known.
    f.client->removeListTracks(3);
    EXPECT_TRUE(f.client->knownTracks().empty());
}

TEST(SoundCloudKnownTracks, LikedListHoldsEachTrackOnce)
{
    ClientFixture f;
    // Imports track 8 three times over; the list filled below must still show it once, so with
    // track 9 it counts 2.
    for (int copy = 0; copy < 3; ++copy) {
        std::vector<StreamObject*> imported;
        f.client->collectImportedTracks(parse(*f.client, 26, "{\"collection\":[" + track("8") + "]}"), imported, true);
    }
    std::vector<StreamObject*> other;
    f.client->collectImportedTracks(parse(*f.client, 27, "{\"collection\":[" + track("9") + "]}"), other, true);
    zo::kesk::AssetList list;
    f.client->fillLikedList(list);
    EXPECT_EQ(list.count(), 2u);
}

TEST(SoundCloudKnownTracks, PictureThatIsNoImageRemovesTheFile)
{
    ClientFixture f;
    const std::string destination = f.home.write("Library/Caches/SoundCloudProfilePic.png", "old");
    parse(*f.client, 19, "<html>not a picture</html>");
    f.client->onProfilePictureReceived(f.client->worker(0));
    EXPECT_EQ(f.delegate.picturePath, "");
    EXPECT_FALSE(zo::vekit::fileExists(String(destination)));
}
