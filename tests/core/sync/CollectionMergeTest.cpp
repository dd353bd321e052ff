/*
 * Checks how an imported cloud record is combined with the local one, and how imported records
 * find their local track. The first tests call merge on two records built by side and vary author
 * type, times and job kind; the local record is changed in place and the cloud one is only read.
 * The last test runs a whole import against a real local database and looks at the UUIDs and
 * states that it leaves behind.
 */
#include "core/sync/CollectionMerge.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include "SyncTestSupport.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/records/AssetItem.h"
#include "core/library/records/LibraryTime.h"
#include "core/library/records/LibraryUuid.h"
#include "core/library/records/PlaylistData.h"
#include "core/sync/SyncJobKind.h"

using namespace zo::kesk;
using namespace sync_test;
using boost::posix_time::ptime;
using boost::posix_time::time_from_string;

namespace {

// Only the order of these two times matters to the tests.
const ptime kEarly = time_from_string("2016-01-01 00:00:00");
const ptime kLate = time_from_string("2017-01-01 00:00:00");

// Builds one side of a merge. Title, cue name and BPM differ between the two sides, so a test can
// tell from the result which side each value came from. The anchor of -1 means no grid, and a BPM
// of 0 counts as missing.
AssetProperties side(const char* title, uint32_t author, ptime modified, float bpm, const char* cueName)
{
    AssetProperties record = makeRecord(5, bpm, -1);
    record.m_title = title;
    record.setAuthorType(author);
    record.setModificationTime(modified);
    CuePoint cue = makeCue(kCuePointCue, 1.0, 0);
    cue.m_name = cueName;
    record.addCuePoint(cue, false);
    return record;
}

} // namespace

TEST(CollectionMerge, AuthorTypeRanksBeforeTimes)
{
    struct Case {
        uint32_t localAuthor;
        ptime localTime;
        uint32_t cloudAuthor;
        ptime cloudTime;
        int kind;
        bool cloudTagsWin;
    };
    // Author type is compared first and the modification time only breaks a tie. 2 against 2 with
    // a later cloud time gives the cloud's tags, but 3 against 2 keeps the local ones however late
    // the cloud is. The cloud-wins kind only changes the tie, by making the local time the oldest
    // possible.
    const Case cases[] = {
        { 2, kEarly, 2, kEarly, kSyncJobImport, false }, // equal: local stays
        { 2, kEarly, 2, kLate, kSyncJobImport, true },
        { 2, kLate, 2, kEarly, kSyncJobImport, false },
        { 3, kEarly, 2, kLate, kSyncJobImport, false }, // lower cloud author never wins
        { 2, kLate, 3, kEarly, kSyncJobImportReported, true },
        { 2, kLate, 2, kEarly, kSyncJobImportCloudWins, true }, // local time becomes the null date
        { 3, kEarly, 2, kLate, kSyncJobImportCloudWins, false }, // ... but author type ranks first
        { 0, kEarly, 3, kLate, kSyncJobImportLocalWins, false },
    };
    for (const Case& c : cases) {
        AssetProperties local = side("local", c.localAuthor, c.localTime, 120.0f, "local cue");
        const AssetProperties cloud = side("cloud", c.cloudAuthor, c.cloudTime, 128.0f, "cloud cue");
        CollectionMerge::merge(local, cloud, c.kind);
        SCOPED_TRACE(testing::Message() << c.localAuthor << "/" << c.cloudAuthor << " kind " << c.kind);
        EXPECT_EQ(local.m_title.toStdString(), c.cloudTagsWin ? "cloud" : "local");
        // Cues are taken as a set from the winning side, so there must be one cue, not both; the
        // next line also needs it to exist.
        ASSERT_EQ(local.getCuePointCount(), 1u);
        EXPECT_EQ(local.getCuePoint(0).m_name.toStdString(), c.cloudTagsWin ? "cloud cue" : "local cue");
        EXPECT_EQ(local.getBPM(), c.cloudTagsWin ? 128.0f : 120.0f);
        // With the local-wins kind the cloud's higher author type of 3 does not decide, so the
        // maximum is not expected there.
        if (c.kind != kSyncJobImportLocalWins) {
            EXPECT_EQ(local.getAuthorType(), std::max(c.localAuthor, c.cloudAuthor));
        }
    }
}

TEST(CollectionMerge, MissingValuesAreFilledFromALowerAuthor)
{
    // The local side wins on author type but lacks BPM, key and grid cue. Those gaps are filled
    // from the losing side, while the title and the modification time stay local.
    AssetProperties local = side("local", 3, kLate, 0.0f, "local cue");
    AssetProperties cloud = side("cloud", 1, kEarly, 126.0f, "cloud cue");
    // The analysis info is edited as a copy and has to be set back to take effect.
    TrackAnalysisInfo info = cloud.getAnalysisInfo();
    info.setUserKey(7);
    cloud.setAnalysisInfo(info, false);
    cloud.addCuePoint(makeCue(kCuePointGrid, 0.5), false);
    CollectionMerge::merge(local, cloud, kSyncJobImport);
    EXPECT_EQ(local.getKey(), 7);
    EXPECT_EQ(local.getBPM(), 126.0f);
    EXPECT_TRUE(local.hasGridCue());
    EXPECT_EQ(local.m_title.toStdString(), "local");
    EXPECT_EQ(local.getModificationTime(), kLate);
}

TEST(CollectionMerge, LocalWinsStampsNowAndTakesNothing)
{
    AssetProperties local = side("local", 0, kEarly, 0.0f, "local cue");
    local.setLock(true, false);
    AssetProperties cloud = side("cloud", 3, kLate, 128.0f, "cloud cue");
    // Taken before the merge, so that both stamps must be at or after it; kEarly or an untouched
    // lock time would fail.
    const ptime before = utcNow();
    CollectionMerge::merge(local, cloud, kSyncJobImportLocalWins);
    EXPECT_GE(local.getModificationTime(), before);
    EXPECT_GE(local.getLockModificationTime(), before);
    // Unlike a normal import, this kind does not even fill a missing BPM.
    EXPECT_EQ(local.getBPM(), 0.0f);
    EXPECT_EQ(local.m_title.toStdString(), "local");
}

TEST(CollectionMerge, LockFollowsTheLaterLockTime)
{
    struct Case {
        bool localLocked;
        bool cloudLocked;
        ptime cloudLockTime;
        bool expectLocked;
        ptime expectTime;
    };
    // An unlock travels just as a lock does: the second row ends unlocked because the cloud's
    // change is later.
    const Case cases[] = {
        { false, true, kLate, true, kLate }, { true, false, kLate, false, kLate },
        { false, true, kEarly, false, kLate }, // cloud lock change is older
    };
    for (const Case& c : cases) {
        AssetProperties local = side("local", 2, kEarly, 0.0f, "l");
        local.setLock(c.localLocked, false);
        // Gives the local side the opposite time. Author types and modification times are equal,
        // so only the lock times can decide.
        local.setLockModificationTime(c.cloudLockTime == kLate ? kEarly : kLate);
        AssetProperties cloud = side("cloud", 2, kEarly, 0.0f, "c");
        cloud.setLock(c.cloudLocked, false);
        cloud.setLockModificationTime(c.cloudLockTime);
        CollectionMerge::merge(local, cloud, kSyncJobImport);
        EXPECT_EQ(local.isLocked(), c.expectLocked);
        EXPECT_EQ(local.getLockModificationTime(), c.expectTime);
    }
}

namespace {

// Returns a raw pointer that the test passes straight to addAsset and does not delete itself.
AssetItem* track(uint64_t persistentID, const char* title, uint32_t durationMs)
{
    auto* item = new AssetItem(true);
    item->m_properties.m_persistentID = persistentID;
    item->m_properties.m_title = title;
    item->m_properties.m_artist = "Artist";
    item->m_properties.setDurationMs(durationMs);
    item->m_properties.setZoUIDBytes(sharedUUIDGenerator());
    return item;
}

} // namespace

TEST(CollectionMerge, MatchingGoesByUUIDThenPersistentIdThenContent)
{
    AssetDatabaseLocal database;
    const int32_t byUUID = database.addAsset(track(10, "A", 1000));
    const int32_t byID = database.addAsset(track(11, "B", 2000));
    const int32_t byContent = database.addAsset(track(12, "C", 3000));
    // Copies taken before the import, so a still holds the UUID that importA has to match.
    AssetProperties a(false), b(false), c(false);
    database.getAssetProperties(byUUID, a);
    database.getAssetProperties(byID, b);
    database.getAssetProperties(byContent, c);

    // The playlist holds track B before the import, to show that its entry follows when the
    // track's UUID is replaced.
    auto list = std::make_shared<PlaylistData>();
    list->m_kind = 1;
    list->addTrack(database.assetAt(byID), false);
    database.getPlaylists().push_back(list);

    AssetProperties importA = side("A", 2, kEarly, 0, "x");
    importA.setZoUIDBytes(a.m_zoUID);
    // No local track has this persistent ID, so only the UUID can match.
    importA.m_persistentID = 999;
    AssetProperties importB = side("B", 2, kEarly, 0, "x");
    importB.m_persistentID = 11;
    // A UUID unknown to the database makes the search fall through to persistent ID 11.
    importB.setZoUIDBytes(sharedUUIDGenerator());
    importB.setZoUIDState(2);
    AssetProperties importC = side("C", 2, kEarly, 0, "x");
    importC.m_persistentID = 777;
    importC.m_artist = "Artist";
    // 2 ms away from the local 3000: the content match on title, artist and duration tolerates a
    // small difference.
    importC.setDurationMs(3002);
    AssetProperties nothing = side("none", 2, kEarly, 0, "x");
    nothing.m_persistentID = 555;

    EXPECT_EQ(
        CollectionMerge::applyImportedEntries(database, { importA, importB, importC, nothing }, kSyncJobImport), 7);
    AssetProperties out(false);
    database.getAssetProperties(byUUID, out);
    EXPECT_EQ(out.getZoUIDState(), 3u);
    database.getAssetProperties(byID, out);
    EXPECT_EQ(out.m_zoUID, importB.m_zoUID);
    // The import carried state 2, so the 3 is set by the match and not copied from the file.
    EXPECT_EQ(out.getZoUIDState(), 3u);
    EXPECT_EQ(list->m_items.at(0)->getUUID(), importB.m_zoUID);
    database.getAssetProperties(byContent, out);
    EXPECT_EQ(out.m_zoUID, importC.m_zoUID);
    EXPECT_EQ(out.getZoUIDState(), 3u);
}
