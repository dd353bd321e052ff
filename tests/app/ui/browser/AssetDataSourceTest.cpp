/*
 * Checks how the browser table's data source turns rows of the asset manager's lists into cell
 * records, heights and an alphabet index, and how it passes list operations on. Each test builds a
 * Browser, which joins a started manager, the data source and a table. listOf fills a list with
 * hand-made rows, row shows that list in the table and fills one record from it, and the test
 * compares the record's fields. Network status and the device's screen are shared by the whole
 * process, so scope objects set them around a test or a case. The cover art tests add a loader
 * that fetches from a loopback server.
 */
#include "app/ui/browser/AssetDataSource.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/library_manager/CoverArtAssetSource.h"
#include "core/library_manager/CoverArtLoader.h"
#include "core/library_manager/MusicLibraryArtworkSource.h"
#include "core/net/NetworkStatus.h"
#include "core/online/SoundCloudWeb.h"
#include "tests/support/FixedScreen.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/library_manager/AssetMgrTestSupport.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "vekit/base/Device.h"
#include "vekit/ui/UITable.h"

namespace zo::kesk {
namespace {

using asset_mgr_test::FakeStore;
using asset_mgr_test::ScratchHome;
using asset_mgr_test::ToggleScope;
using asset_mgr_test::TrackSpec;
using testing_support::LoopbackHttpServer;
using testing_support::ScriptedResponse;
using zo::vekit::String;
using namespace std::chrono_literals;

// The streaming-service store that also notes the types it was asked for.
class RecordingStore : public FakeStore {
public:
    bool getAssetProperties(const AssetResID& resID, AssetProperties& out) override
    {
        // Noted before the lookup, so a question the base class fails to answer is recorded as
        // well.
        askedTypes.push_back(resID.restype);
        return FakeStore::getAssetProperties(resID, out);
    }
    // Grows for as long as the store lives. A test that counts questions clears it just before the
    // call it measures.
    std::vector<int32_t> askedTypes;
};

// Puts a RecordingStore in the place of the streaming service's store by overriding the factory
// method, and keeps a way for the tests to reach it.
class Manager : public AssetMgr {
public:
    explicit Manager(SoundCloudWeb* client)
        : AssetMgr(client)
    {
    }
    // Null until createSoundCloudStore has run, so tests go through it only after Browser's
    // constructor has initialized the manager.
    RecordingStore* store = nullptr; // owned by the manager

protected:
    // The base can reach this override only once Manager is constructed; a virtual call from
    // AssetMgr's own constructor would not arrive here.
    std::unique_ptr<AssetManager> createSoundCloudStore() override
    {
        auto fake = std::make_unique<RecordingStore>();
        // The address is taken before the return moves ownership out; afterwards fake is empty.
        store = fake.get();
        return fake;
    }
};

// Sets the network status for one test and takes it down again after.
struct NetworkScope {
    explicit NetworkScope(bool reachable)
    {
        NetworkStatus::setStatus(reachable ? NetworkStatus::kReachableViaWiFi : NetworkStatus::kNotReachable);
    }
    // Sets "not reachable" rather than the status found at the start, so the end of an inner scope
    // leaves an outer one offline too.
    ~NetworkScope() { NetworkStatus::setStatus(NetworkStatus::kNotReachable); }
};

// Gives the process-wide device a fixed screen, a 1024 x 768 tablet or a 375 x 667 phone. The
// loading row's height depends on which it is: 420 on the tablet, 200 on the phone.
struct ScreenScope {
    explicit ScreenScope(bool tablet)
    {
        zo::vekit::ScreenMetrics metrics;
        metrics.idiom = tablet ? zo::vekit::ScreenMetrics::kTablet : zo::vekit::ScreenMetrics::kPhone;
        metrics.widthPoints = tablet ? 1024.0f : 375.0f;
        metrics.heightPoints = tablet ? 768.0f : 667.0f;
        metrics.scale = 2.0f;
        zo::vekit::Device::instance().setScreenSource(std::make_shared<FixedScreen>(metrics));
    }
    // The device is a singleton and would otherwise carry this screen into later cases and tests.
    ~ScreenScope() { zo::vekit::Device::instance().setScreenSource(nullptr); }
};

// A started manager (with the recording store and an optional client), its
// data source and a table to show lists in.
struct Browser {
    explicit Browser(SoundCloudWeb* client = nullptr, CoverArtLoader* loader = nullptr)
        : mgr(client)
        , source(&mgr, loader)
    {
        // The manager is started on the scratch folders before the table gets its source, so
        // whatever the table asks reaches a working manager.
        mgr.initialize(home.folders);
        table.setDataSource(&source);
    }

    // Returns the id the database gave the track, which rowData takes as its resid. Ids in a fresh
    // database count up from 1, and the track row test relies on that. The default key of 1000
    // stands for a track without a known key.
    int32_t addTrack(const TrackSpec& spec, int32_t durationSeconds = 180, int32_t key = 1000)
    {
        AssetItem* item = asset_mgr_test::makeTrack(spec);
        item->m_properties.setDurationSeconds(durationSeconds);
        // info is a copy, so the key reaches the track only when setAnalysisInfo writes it back.
        TrackAnalysisInfo info = item->m_properties.getAnalysisInfo();
        info.setAutoKey(key);
        item->m_properties.setAnalysisInfo(info, false);
        return mgr.database()->addAsset(item);
    }

    // A list of the given type holding exactly these rows (details and keys).
    int32_t listOf(uint32_t type, const std::vector<AssetListRowData>& rows)
    {
        // A search list serves as the blank: its own entries are dropped and its type is
        // overwritten. That lets a test have a list of any type, even one whose type is a track's
        // id, as recommendation lists need.
        const int32_t id = mgr.createList(AssetMgr::kListSearch);
        AssetList* list = nullptr;
        EXPECT_TRUE(mgr.findList(static_cast<uint32_t>(id), list));
        list->clearEntries();
        list->m_type = type;
        for (const AssetListRowData& row : rows) {
            list->addEntry(row);
        }
        return id;
    }

    // Leaves the table showing listId, so later calls on the source see that list. The record is
    // new on each call: a field the source does not fill keeps its default and nothing carries
    // over from an earlier row.
    UIMediaTableRowInfo row(int32_t listId, int position)
    {
        table.setList(listId);
        UIMediaTableRowInfo info;
        source.fillRow(&table, position, &info);
        return info;
    }

    // The order of these members matters. The source is built with the address of mgr, and
    // destruction runs backwards: the table goes first, then the source, then the manager, and
    // last the scratch home it was started on.
    ScratchHome home;
    Manager mgr;
    AssetDataSource source;
    zo::vekit::UITable table;
};

// detail is the text shown by rows that name no track, such as an artist's or a genre's name. For
// an album row, key holds the album's id as 16 hexadecimal digits.
AssetListRowData rowData(int32_t resid, int32_t restype, const char* detail = "", const char* key = "")
{
    AssetListRowData row(resid, restype);
    row.m_detail = String(detail);
    row.m_key = String(key);
    return row;
}

TEST(AssetDataSource, CellStylesFollowTheResourceType)
{
    // Several types share a style: 1, 5, 11 and 14 all look like tracks. The last three entries,
    // 0, 24 and -1, lie outside the known types and must give an empty style instead of a default
    // one.
    const std::vector<std::pair<int32_t, std::string>> cases
        = { { 1, "MediaTCTrack" }, { 2, "MediaTCAlbum" }, { 3, "MediaTCGroup" }, { 4, "MediaTCPlaylist" },
              { 5, "MediaTCTrack" }, { 6, "MediaTCFolder" }, { 7, "MediaTCHistory" }, { 8, "MediaTCGenre" },
              { 9, "MediaTCRecommend" }, { 10, "MediaTCRecording" }, { 11, "MediaTCTrack" }, { 12, "MediaTCPlaylist" },
              { 13, "MediaTCPlaylist" }, { 14, "MediaTCTrack" }, { 15, "MediaTCGroup" }, { 21, "MediaTCGroup" },
              { 22, "MediaTCRecommend" }, { 23, "MediaTCHeader" }, { 0, "" }, { 24, "" }, { -1, "" } };
    for (const auto& [type, style] : cases) {
        EXPECT_EQ(AssetDataSource::cellStyleOf(type).toStdString(), style) << type;
    }

    // rowInfo hands out a media record carrying the style; unknown rows get none.
    Browser b;
    const int32_t list = b.listOf(3, { rowData(0, 3, "Abba") });
    b.table.setList(list);
    // rowInfo hands over a newly made record that the caller must delete, hence the unique_ptr.
    std::unique_ptr<zo::vekit::UITableRowInfo> info(b.source.rowInfo(&b.table, 0));
    ASSERT_NE(dynamic_cast<UIMediaTableRowInfo*>(info.get()), nullptr);
    EXPECT_EQ(info->cellType, "MediaTCGroup");
    // Position 1 is one past the end of this single-row list. A record still comes back, not null,
    // but without a style.
    std::unique_ptr<zo::vekit::UITableRowInfo> beyond(b.source.rowInfo(&b.table, 1));
    EXPECT_TRUE(beyond->cellType.isEmpty());
    EXPECT_EQ(b.source.numberOfRows(&b.table), 1);
    // List 0 means no list, and the source reports no rows for it.
    b.table.setList(0);
    EXPECT_EQ(b.source.numberOfRows(&b.table), 0);
}

TEST(AssetDataSource, TrackRowsShowTextsTempoKeyAndDuration)
{
    Browser b;
    struct Case {
        int32_t seconds;
        const char* text;
    };
    // Minutes are not padded and seconds take two digits: 187 s is 3 * 60 + 7, so "3:07". A length
    // of zero is written out as "0:00", not left blank.
    const std::vector<Case> cases = { { 187, "3:07" }, { 600, "10:00" }, { 59, "0:59" }, { 0, "0:00" } };
    std::vector<AssetListRowData> rows;
    for (const Case& c : cases) {
        rows.push_back(rowData(b.addTrack({ "Title", "Artist", "Album", 124.5f }, c.seconds, 7), kResTypeLocal));
    }
    const int32_t list = b.listOf(1, rows);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const UIMediaTableRowInfo info = b.row(list, static_cast<int>(i));
        EXPECT_EQ(info.durationText, cases[i].text) << cases[i].seconds;
        EXPECT_EQ(info.cellType, "MediaTCTrack");
        EXPECT_EQ(info.title, "Title");
        EXPECT_EQ(info.artistText, "Artist");
        EXPECT_EQ(info.albumText, "Album");
        EXPECT_FLOAT_EQ(info.bpm, 124.5f);
        EXPECT_EQ(info.musicalKey, 7);
        EXPECT_EQ(info.unavailable, 0);
        // Shade alternates with the position in the list: rows 0 and 2 get 0, rows 1 and 3 get 1.
        EXPECT_EQ(info.shade, static_cast<int32_t>(i % 2));
        // The tracks were added in order to an empty database, so the row at position i shows the
        // track with id i + 1.
        EXPECT_EQ(info.assetId, AssetResID(static_cast<int32_t>(i + 1), kResTypeLocal));
        EXPECT_EQ(info.rowState, 0u);
        EXPECT_EQ(info.checkable, 1);
    }
}

TEST(AssetDataSource, MissingRecordingsStandInsAndOfflineStreamsAreMarked)
{
    NetworkScope offline(false);
    Browser b;
    // Built by hand with nothing but a title, unlike the tracks from makeTrack. Its row still
    // shows the title but is marked unavailable.
    auto* missing = new AssetItem(false);
    missing->m_properties.m_title = String("Gone");
    const int32_t gone = b.mgr.database()->addAsset(missing);
    const int32_t recording = b.addTrack({ "Mix" });
    b.mgr.store->add(4, "4000", 128.0f);
    const int32_t list = b.listOf(1,
        { rowData(gone, kResTypeLocal), rowData(recording, kResTypeRecording), rowData(4, kResTypeSoundCloudTrack),
            rowData(-2, kResTypeLocal, "Stand-in text") });

    const UIMediaTableRowInfo missingRow = b.row(list, 0);
    EXPECT_EQ(missingRow.title, "Gone");
    EXPECT_EQ(missingRow.unavailable, 1);
    const UIMediaTableRowInfo recordingRow = b.row(list, 1);
    EXPECT_EQ(recordingRow.cellType, "MediaTCRecording");
    // A recording is available like any local track, yet its row cannot be checked.
    EXPECT_EQ(recordingRow.checkable, 0);
    EXPECT_EQ(recordingRow.unavailable, 0);
    const UIMediaTableRowInfo streamed = b.row(list, 2);
    EXPECT_EQ(streamed.title, "4000");
    EXPECT_EQ(streamed.unavailable, 1) << "a streamed track is unavailable offline";
    EXPECT_EQ(streamed.rowState, AssetDataSource::kRowLocked);
    // The row with id -2 matches no track, so its title comes from the row's detail and the
    // duration stays empty.
    const UIMediaTableRowInfo standIn = b.row(list, 3);
    EXPECT_EQ(standIn.title, "Stand-in text");
    EXPECT_TRUE(standIn.durationText.isEmpty());

    // Set while the first scope is still alive. The same list row is now available, which shows
    // that the network is looked at when a record is filled, not when the list is made.
    NetworkScope online(true);
    EXPECT_EQ(b.row(list, 2).unavailable, 0);
}

TEST(AssetDataSource, RecommendedRowsCarryTempoAndKeyMatchFlags)
{
    Browser b;
    // Seed in C major; the master tempo stands at 126.
    const int32_t seed = b.addTrack({ "Seed", "", "", 126.0f }, 200, 0);
    // The seed has the same tempo as the mixer, so each candidate's distance is the same from
    // either: 130 is 4 BPM away and 140 is 14.
    b.mgr.history().m_mixer.masterTempo = 126.0f;
    struct Case {
        float bpm;
        int32_t key;
        uint32_t flags;
    };
    // Tempo counts as good at 2.9 BPM but only fair at exactly 3 (126 - 123), fair at 4 and poor
    // at 14. Minor keys are numbered 12 above the major ones, so 9 + 12 = 21 is A minor, the
    // relative minor of C major, and matches as well as the same key. A track without a key is not
    // marked down.
    const std::vector<Case> cases = {
        { 130.0f, 7, AssetDataSource::kTempoMatchFair | AssetDataSource::kKeyMatchFair }, // 4 BPM, G major
        { 128.9f, 0, AssetDataSource::kTempoMatchGood | AssetDataSource::kKeyMatchGood }, // 2.9 BPM, same key
        { 123.0f, 9 + 12, AssetDataSource::kTempoMatchFair | AssetDataSource::kKeyMatchGood }, // A minor
        { 140.0f, 6, AssetDataSource::kTempoMatchPoor | AssetDataSource::kKeyMatchPoor },
        { 126.0f, 1000, AssetDataSource::kTempoMatchGood | AssetDataSource::kKeyMatchGood }, // keyless
    };
    std::vector<AssetListRowData> rows;
    for (const Case& c : cases) {
        rows.push_back(rowData(b.addTrack({ "Candidate", "", "", c.bpm }, 200, c.key), kResTypeRecommendedLocal));
    }
    // The list's type holds the seed's id; that is the link from a candidate row to the track it
    // is matched against.
    const int32_t list = b.listOf(static_cast<uint32_t>(seed), rows);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const UIMediaTableRowInfo info = b.row(list, static_cast<int>(i));
        EXPECT_EQ(info.cellType, "MediaTCRecommend");
        EXPECT_EQ(info.rowState, cases[i].flags) << "bpm " << cases[i].bpm << " key " << cases[i].key;
    }
}

TEST(AssetDataSource, RecommendedStreamedTrackIsAskedAsAStreamedTrack)
{
    NetworkScope online(true);
    Browser b;
    const int32_t seed = b.addTrack({ "Seed", "", "", 120.0f }, 200, 0);
    b.mgr.history().m_mixer.masterTempo = 120.0f;
    b.mgr.store->add(3, "3000", 124.0f);
    b.mgr.store->tracks.at(3).m_artist = String("Streamer");
    const int32_t list = b.listOf(static_cast<uint32_t>(seed), { rowData(3, kResTypeRecommendedSoundCloud) });
    b.table.setList(list);
    // Cleared after setList, so that just the questions put by fillRow are counted. Calling b.row
    // here would set the list a second time.
    b.mgr.store->askedTypes.clear();

    UIMediaTableRowInfo info;
    b.source.fillRow(&b.table, 0, &info);
    EXPECT_EQ(info.cellType, "MediaTCRecommend");
    EXPECT_EQ(info.title, "3000");
    EXPECT_EQ(info.artistText, "Streamer");
    EXPECT_EQ(b.mgr.store->askedTypes, std::vector<int32_t> { kResTypeSoundCloudTrack });
    // The match flags replace the streamed row's lock flag (4 BPM away, key unknown).
    EXPECT_EQ(info.rowState, AssetDataSource::kTempoMatchFair | AssetDataSource::kKeyMatchGood);
    // The change to the plain streamed type is for the lookup alone; the record keeps the type the
    // list row had.
    EXPECT_EQ(info.assetId, AssetResID(3, kResTypeRecommendedSoundCloud));
}

TEST(AssetDataSource, GroupAlbumAndHistoryRowsShowTheirTexts)
{
    Browser b;
    TrackSpec first { "One", "Artist", "Album" };
    const int32_t track = b.addTrack(first);
    AssetProperties p(true);
    ASSERT_TRUE(b.mgr.getAssetProperties(AssetResID(track, kResTypeLocal), p));
    // The same number as in the album row's key below, "0000000000ABCDEF"; that match lets the row
    // find the album artist.
    p.setAlbumPersistentID(0xABCDEF);
    p.setAlbumArtist(String("Album Artist"));
    // p was filled by the lookup and is separate from the stored track, so the changes count only
    // after this call.
    b.mgr.updateAssetProperties(p);

    const int32_t list = b.listOf(2,
        { rowData(track, kResTypeAlbumRow, "Album", "0000000000ABCDEF"), rowData(0, kResTypeArtistRow, "Artist"),
            rowData(0, kResTypeGenreRow, "House"), rowData(0, 17, "More..."), rowData(5, 30, "Odd") });
    const UIMediaTableRowInfo album = b.row(list, 0);
    EXPECT_EQ(album.title, "Album");
    EXPECT_EQ(album.artistText, "Album Artist");
    // Albums without an album id show the artist of the row's own track, not
    // of the first track without one.
    b.addTrack({ "Loose", "First Artist", "Loose Album" });
    // This is the third track added. The row for second + 7 below therefore names a track that
    // does not exist, and its artist text stays empty.
    const int32_t second = b.addTrack({ "Two", "Second Artist", "Other Album" });
    const int32_t noID = b.listOf(6,
        { rowData(second, kResTypeAlbumRow, "Other Album", "0000000000000000"),
            rowData(second + 7, kResTypeAlbumRow, "Nowhere", "0000000000000000") });
    EXPECT_EQ(b.row(noID, 0).artistText, "Second Artist");
    EXPECT_TRUE(b.row(noID, 1).artistText.isEmpty());

    const UIMediaTableRowInfo artist = b.row(list, 1);
    EXPECT_EQ(artist.title, "Artist");
    EXPECT_EQ(artist.checkable, 0);
    EXPECT_EQ(b.row(list, 2).title, "House");
    // Type 17 still shows the row's detail, while type 30 gets no text at all.
    EXPECT_EQ(b.row(list, 3).title, "More...");
    const UIMediaTableRowInfo odd = b.row(list, 4);
    EXPECT_TRUE(odd.title.isEmpty()) << "types beyond 23 stop after the row's identity";
    EXPECT_EQ(odd.assetId, AssetResID(5, 30));
}

// One state of service, network and screen together with the header row's place in the list,
// followed by the height, texts and retry offer expected from it.
struct HeaderCase {
    const char* name;
    bool soundCloud;
    bool reachable;
    bool failedRequest;
    bool tablet;
    int position;
    bool answers; // getRowHeight's result
    float height;
    const char* title;
    // Compared with the record's genreText. "Loading..." also means that the row is expected to
    // ask for content.
    const char* message;
    uint8_t retry;
};

// A client whose last transfer failed: its search went to a closed port.
std::unique_ptr<SoundCloudWeb> failedClient()
{
    SoundCloudConfig config;
    config.restBase = String("http://127.0.0.1:1");
    config.v2Base = String("http://127.0.0.1:1");
    auto client = std::make_unique<SoundCloudWeb>(config);
    client->queueRequest(13, String("anything"), String(), true, 1);
    const auto end = std::chrono::steady_clock::now() + 20s;
    // A new client counts as successful until a transfer fails, so the loop polls until that
    // changes. It gives up after 20 seconds and may then return a client that has not failed,
    // which is why the caller checks the state again.
    while (client->lastTransferSucceeded() && std::chrono::steady_clock::now() < end) {
        client->poll();
        std::this_thread::sleep_for(1ms);
    }
    return client;
}

TEST(AssetDataSource, LoadingRowHeightAndTextFollowTheServiceAndTheNetwork)
{
    // The tall row appears only when the service works and the header is the first row; further
    // down, the method answers false but still writes 90. Trouble gives 90 with an answer of true
    // in any position. Being offline offers no retry, whereas a failed request or a switched-off
    // feature does.
    const std::vector<HeaderCase> cases = {
        { "healthy phone", true, true, false, false, 0, true, 200.0f, "", "Loading...", 0 },
        { "healthy tablet", true, true, false, true, 0, true, 420.0f, "", "Loading...", 0 },
        { "healthy, not first", true, true, false, false, 1, false, 90.0f, "", "Loading...", 0 },
        { "failed request", true, true, true, false, 0, true, 90.0f, "Cannot reach SoundCloud right now", "", 1 },
        { "failed, not first", true, true, true, false, 1, true, 90.0f, "Cannot reach SoundCloud right now", "", 1 },
        { "offline", true, false, false, false, 0, true, 90.0f,
            "You need to connect to the Internet to search SoundCloud", "", 0 },
        { "feature off", false, true, false, true, 0, true, 90.0f, "Cannot reach SoundCloud right now", "", 1 },
    };
    for (const HeaderCase& c : cases) {
        // The three scopes and the client are made before the browser, so the manager starts under
        // the case's settings and is destroyed before they are undone.
        ToggleScope toggles({ { kFeatureSoundcloud, c.soundCloud } });
        NetworkScope network(c.reachable);
        ScreenScope screen(c.tablet);
        // The cases without a failed request pass no client at all, and the source treats that as
        // a healthy service.
        std::unique_ptr<SoundCloudWeb> client = c.failedRequest ? failedClient() : nullptr;
        ASSERT_TRUE(client == nullptr || !client->lastTransferSucceeded()) << c.name;
        Browser b(client.get());
        std::vector<AssetListRowData> rows;
        // A streamed track goes in front, which moves the header row to position 1, an odd row.
        if (c.position == 1) {
            rows.push_back(rowData(1, kResTypeSoundCloudTrack));
        }
        rows.push_back(rowData(10, kResTypeHeaderRow, "ignored"));
        const int32_t list = b.listOf(24, rows);
        b.table.setList(list);

        // Starts at a value no case expects, so the check fails if the method leaves the height
        // unwritten, including when it answers false.
        float height = -1.0f;
        EXPECT_EQ(b.source.getRowHeight(&b.table, c.position, &height), c.answers) << c.name;
        EXPECT_FLOAT_EQ(height, c.height) << c.name;
        const UIMediaTableRowInfo info = b.row(list, c.position);
        EXPECT_EQ(info.title, c.title) << c.name;
        EXPECT_EQ(info.genreText, c.message) << c.name;
        EXPECT_EQ(info.retryOffered, c.retry) << c.name;
        EXPECT_EQ(info.needsContent, std::string(c.message) == "Loading...") << c.name;
        // The kind is the header row's resid, 10 for the loading row.
        EXPECT_EQ(info.headerKind, 10) << c.name;
        EXPECT_EQ(info.shade, 0) << c.name << ": the odd-row flag is cleared";
        EXPECT_EQ(info.rowState, AssetDataSource::kRowLocked) << c.name;
    }
}

TEST(AssetDataSource, SectionTitlesAndEmptyListMessages)
{
    ToggleScope toggles({ { kFeatureSoundcloud, true } });
    NetworkScope online(true);
    Browser b;
    // The resid of a header row selects what it shows: 9 is a section title taken from the detail,
    // while 13 and 14 have messages of their own. The last row has type 1 and is no header.
    const int32_t list = b.listOf(21,
        { rowData(9, kResTypeHeaderRow, "Local Results"), rowData(13, kResTypeHeaderRow, ""),
            rowData(14, kResTypeHeaderRow, ""), rowData(1, kResTypeHeaderRow, "Other"), rowData(0, 1) });
    b.table.setList(list);

    float height = 0.0f;
    EXPECT_TRUE(b.source.getRowHeight(&b.table, 0, &height));
    EXPECT_FLOAT_EQ(height, 20.0f);
    // Section titles go into genreText, the same field as the loading and empty-list messages, and
    // title stays empty.
    const UIMediaTableRowInfo title = b.row(list, 0);
    EXPECT_TRUE(title.title.isEmpty());
    EXPECT_EQ(title.genreText, "Local Results");

    const UIMediaTableRowInfo liked = b.row(list, 1);
    EXPECT_EQ(liked.genreText, "You don't have any liked tracks");
    EXPECT_EQ(liked.shade, 0);
    EXPECT_EQ(b.row(list, 2).genreText, "You don't have any tracks in your Stream");

    EXPECT_FALSE(b.source.getRowHeight(&b.table, 3, &height)) << "another header code";
    EXPECT_FALSE(b.source.getRowHeight(&b.table, 4, &height)) << "no header";
    EXPECT_FALSE(b.source.getRowHeight(&b.table, 5, &height)) << "no row";
    // No list with this id was made, so the source has to refuse instead of reading a row.
    b.table.setList(999);
    EXPECT_FALSE(b.source.getRowHeight(&b.table, 0, &height)) << "no list";
}

TEST(AssetDataSource, AlphabetIndexPointsAtTheFirstRowOfEachLetter)
{
    Browser b;
    // Spells out the 27 entries of an index: entry 0 for what sorts before "a", then 1 to 26 for
    // "a" to "z". The entries not given in head are all set to rest.
    auto expected = [](std::vector<int> head, int rest) {
        head.resize(27, rest);
        return head;
    };
    struct Case {
        const char* name;
        std::vector<const char*> texts;
        std::vector<int> index;
    };
    // A letter without rows points to the next row of a later letter. In the first case "a" is row
    // 0, "b" is row 1 ("Beck", with "beta" counted under the same letter), and "c" to "z" all give
    // row 3, "Zappa". In the second, every entry is 0, the number of rows.
    const std::vector<Case> cases = {
        { "four groups", { "Abba", "Beck", "beta", "Zappa" }, expected({ 0, 0, 1 }, 3) },
        { "empty list", {}, expected({}, 0) },
        // Digits count before "a"; an empty text and a non-ASCII first byte are passed over.
        { "odd texts", { "2Pac", "", "\xC3\x89mile", "apple", "zebra" }, expected({ 0, 3, 4 }, 4) },
    };
    for (const Case& c : cases) {
        std::vector<AssetListRowData> rows;
        for (const char* text : c.texts) {
            rows.push_back(rowData(0, kResTypeArtistRow, text));
        }
        const int32_t list = b.listOf(3, rows);
        b.table.setList(list);
        std::vector<int> index;
        b.source.getIndexRows(&b.table, &index);
        EXPECT_EQ(index, c.index) << c.name;
    }

    // A track list goes by the tracks' titles.
    const int32_t beta = b.addTrack({ "beta" });
    // Added after "beta" but listed before it: the index goes by positions in the list, not by
    // track ids.
    const int32_t alpha = b.addTrack({ "Alpha" });
    const int32_t list = b.listOf(1, { rowData(alpha, kResTypeLocal), rowData(beta, kResTypeLocal) });
    b.table.setList(list);
    std::vector<int> index;
    b.source.getIndexRows(&b.table, &index);
    // No row follows "beta", so the entries from "c" on hold 2, the row count, which is one past
    // the last row.
    EXPECT_EQ(index, expected({ 0, 0, 1 }, 2));
}

TEST(AssetDataSource, ListOperationsGoToTheAssetManager)
{
    Browser b;
    const int32_t seed = b.addTrack({ "Seed", "", "", 120.0f });
    b.addTrack({ "Other", "", "", 121.0f });
    // The list of all tracks is fixed, so it is rebuilt after the two tracks are added; the size
    // check below expects both.
    b.mgr.recreateFixedLists();

    const int32_t all = b.source.createList(1);
    ASSERT_NE(all, 0);
    EXPECT_EQ(b.mgr.getListSize(all), 2u);
    int32_t rowNumber = 0;
    AssetResID resID;
    // rowNumber identifies the row inside its list and is not its position.
    // createRecommendListForRow takes this number and returns 0 for one the list does not have.
    ASSERT_TRUE(b.mgr.getListEntry(all, 0, rowNumber, resID));
    const int32_t recommended = b.source.createRecommendListForRow(all, rowNumber);
    ASSERT_NE(recommended, 0);
    uint32_t type = 0;
    ASSERT_TRUE(b.source.getListType(recommended, type));
    EXPECT_EQ(type, static_cast<uint32_t>(resID.resid)) << "a recommendation list's type is its seed";
    EXPECT_EQ(b.source.createRecommendListForRow(all, 123456), 0);
    std::vector<int32_t> rows;
    EXPECT_TRUE(b.source.findRowsOfAsset(all, AssetResID(seed, kResTypeLocal), rows));
    EXPECT_EQ(rows.size(), 1u);

    // Only search lists go through the interface's release.
    const int32_t search = b.source.createSearchList(1, String("seed"));
    ASSERT_TRUE(b.source.getListType(search, type));
    EXPECT_EQ(type, AssetMgr::kListSearch);
    b.source.releaseList(all);
    // listExists returns the list's own id while the list is there and 0 once it is gone.
    EXPECT_EQ(b.mgr.listExists(all), all);
    b.source.releaseList(search);
    EXPECT_EQ(b.mgr.listExists(search), 0);
    b.source.releaseList(0);
    // discardList also removes lists that releaseList keeps, such as this one of all tracks.
    b.source.discardList(all);
    EXPECT_EQ(b.mgr.listExists(all), 0);
}

// Streamed track n has its artwork at "/art/<n>.png" of the server; local
// tracks have none. Counts the requests that reach it.
class ArtworkAddresses : public CoverArtAssetSource {
public:
    explicit ArtworkAddresses(const LoopbackHttpServer& server)
        : m_server(server)
    {
    }
    bool getAssetProperties(const AssetResID& resID, AssetProperties& out) override
    {
        ++asked;
        out.m_resID = resID;
        return true;
    }
    bool resolvePlaylistEntryResID(const AssetResID&, AssetResID&) override { return false; }
    bool resolveAlbumResID(const AssetResID&, AssetResID&) override { return false; }
    bool getArtworkURL(const AssetResID& resID, String& out, bool) override
    {
        ++asked;
        out = String(m_server.url("/art/" + std::to_string(resID.resid) + ".png").c_str());
        return true;
    }
    // Goes up for property questions as well as for addresses. A test that reads it as the number
    // of requests depends on each request asking just one thing.
    int asked = 0;

private:
    const LoopbackHttpServer& m_server;
};

// Never has a picture, so no artwork in these tests can come from the music library.
class NoMusicLibrary : public MusicLibraryArtworkSource {
public:
    bool artwork(uint64_t, std::vector<uint8_t>&) const override { return false; }
};

// The base class is constructed before the members below, so Browser receives the address of a
// loader that does not exist yet. Browser's constructor may store that address but must not call
// through it; the loader is first used in this constructor's body.
struct CoverArtBrowser : Browser {
    // The loader is made before the base uses it: Browser only keeps its address.
    CoverArtBrowser()
        : Browser(nullptr, &loader)
    {
        // The streaming service is this test's server.
        loader.setServiceBase(server.url(""));
        loader.start(&addresses, &library);
    }
    ~CoverArtBrowser()
    {
        // An answer may still be stalled and the worker held up by it, so the server lets it go
        // before the loader is told to stop.
        server.resume();
        loader.stop();
    }
    bool waitUntilHandled(uint32_t count)
    {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (loader.handledRequests() < count && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(1ms);
        }
        // Reads the counter once more after the loop, so a request finished right at the deadline
        // still counts.
        return loader.handledRequests() >= count;
    }
    // addresses keeps a reference to server, so server has to come first. loader is last and is
    // therefore destroyed before the sources and the server it works with.
    LoopbackHttpServer server;
    ArtworkAddresses addresses { server };
    NoMusicLibrary library;
    CoverArtLoader loader;
};

TEST(AssetDataSource, DiscardingAStreamedListCancelsItsQueuedDownloads)
{
    NetworkScope online(true);
    CoverArtBrowser b;
    // The first download stalls, holding the worker while the rows queue theirs.
    ScriptedResponse stalled = ScriptedResponse::ok("not a picture at all", "image/png");
    stalled.stallAfter = 4;
    b.server.answer("/art/1.png", stalled);
    b.loader.requestCoverArt(AssetResID(1, kResTypeSoundCloudTrack), false);
    // Waits until the worker is really busy with track 1. Without this the rows' requests might be
    // taken up before the list is discarded, and there would be nothing left to cancel.
    ASSERT_EQ(b.server.waitForRequests(1).size(), 1u);

    const int32_t liked = b.listOf(24, { rowData(2, kResTypeSoundCloudTrack), rowData(3, kResTypeSoundCloudTrack) });
    // Filling the record of a streamed row is enough to queue its artwork.
    b.row(liked, 0);
    b.row(liked, 1);
    // Takes the list off the table before it is dropped.
    b.table.setList(0);
    b.source.releaseList(liked);
    EXPECT_EQ(b.mgr.listExists(liked), liked) << "the interface's release keeps a SoundCloud list";
    b.source.discardList(liked);
    EXPECT_EQ(b.mgr.listExists(liked), 0);

    // Only now may the worker go on, when the downloads for tracks 2 and 3 have already been
    // cancelled.
    b.server.resume();
    // Every request asked for its address once.
    ASSERT_TRUE(b.waitUntilHandled(static_cast<uint32_t>(b.addresses.asked)));
    // Three addresses were asked for, for tracks 1, 2 and 3. All three count as handled, but only
    // the first reached the server.
    ASSERT_EQ(b.server.requests().size(), 1u) << "the rows' downloads were skipped";

    // A list of another type leaves the queue alone.
    const int32_t local = b.listOf(1, { rowData(5, kResTypeSoundCloudTrack) });
    b.row(local, 0);
    b.source.discardList(local);
    // The HTTP client may send a request again on a fresh connection when the
    // kept one turns out closed, so the targets are compared, not the count.
    const auto targetsAsked = [&b] {
        std::set<std::string> targets;
        for (const auto& request : b.server.requests())
            targets.insert(request.target);
        return targets;
    };
    ASSERT_TRUE(testing_support::waitUntil([&] { return targetsAsked().count("/art/5.png") == 1; }));
    // Track 5 came through although its list was discarded, and tracks 2 and 3 were never fetched.
    EXPECT_EQ(targetsAsked(), (std::set<std::string> { "/art/1.png", "/art/5.png" }));
}

TEST(AssetDataSource, RowCoverArtIsRequestedOncePerRecord)
{
    CoverArtBrowser b;
    const int32_t list = b.listOf(1, { rowData(b.addTrack({ "One" }), kResTypeLocal) });
    b.table.setList(list);
    // An untouched record, not one from b.row, so that no earlier fill can have requested the
    // artwork already.
    UIMediaTableRowInfo info;
    const int before = b.addresses.asked;
    b.source.loadRowCoverArt(&b.table, 0, info);
    // The first call sets coverArtRequested in the record, and that makes this one do nothing.
    b.source.loadRowCoverArt(&b.table, 0, info);
    // Read straight after the calls without waiting: the address is asked for within the call, not
    // later by the worker.
    EXPECT_EQ(b.addresses.asked, before + 1);
    EXPECT_EQ(info.coverArtRequested, 1);
    b.source.loadRowCoverArt(&b.table, 5, info);
    EXPECT_EQ(b.addresses.asked, before + 1) << "no row, no request";
}

TEST(AssetDataSource, PlaylistAndFolderRowsShowTheirState)
{
    Browser b;
    const int32_t track = b.addTrack({ "One" });
    const auto crate = b.mgr.database()->createPlaylistFolder(String("Crate"), 0);
    ASSERT_TRUE(crate);
    // The parent folder is given by m_id, while collecting nodes further down takes m_runningID.
    // The two ids are not interchangeable.
    ASSERT_TRUE(b.mgr.database()->createPlaylist(String("Set"), { track }, crate->m_id));

    // Root level, the folder's contents, the playlist's entries.
    const int32_t top = b.source.createList(8);
    const UIMediaTableRowInfo crateRow = b.row(top, 0);
    EXPECT_EQ(crateRow.cellType, "MediaTCPlaylist");
    EXPECT_EQ(crateRow.title, "Crate");
    EXPECT_EQ(crateRow.rowState, AssetDataSource::kRowIsFolder);
    EXPECT_EQ(crateRow.readOnly, 0);
    EXPECT_EQ(crateRow.checkable, 1) << "the root holds a folder";
    // Child lists are opened by the row's rowId from its record, not by its position.
    const int32_t inCrate = b.source.createChildList(top, crateRow.rowId);
    const UIMediaTableRowInfo setRow = b.row(inCrate, 0);
    EXPECT_EQ(setRow.title, "Set");
    EXPECT_EQ(setRow.rowState, 0u);
    const int32_t inSet = b.source.createChildList(inCrate, setRow.rowId);
    const UIMediaTableRowInfo entry = b.row(inSet, 0);
    EXPECT_EQ(entry.assetId.restype, kResTypePlaylistEntry);
    EXPECT_EQ(entry.title, "One") << "a playlist entry shows its track";

    // The folder tree: depth by folder; folders collected for a move are locked.
    const int32_t tree = b.source.createList(17);
    const UIMediaTableRowInfo root = b.row(tree, 0);
    const UIMediaTableRowInfo crateFolder = b.row(tree, 1);
    EXPECT_EQ(root.cellType, "MediaTCFolder");
    EXPECT_EQ(root.indentLevel, 0);
    EXPECT_EQ(crateFolder.title, "Crate");
    EXPECT_EQ(crateFolder.indentLevel, 1);
    EXPECT_EQ(crateFolder.rowState, AssetDataSource::kRowIsFolder);
    // The list is not rebuilt after this. Filling the same row again shows the lock, so the
    // collected state is read at fill time, and the folder flag stays set beside it.
    b.mgr.collectPlaylistNodes({ crate->m_runningID });
    const UIMediaTableRowInfo collected = b.row(tree, 1);
    EXPECT_EQ(collected.rowState, AssetDataSource::kRowIsFolder | AssetDataSource::kRowLocked);
    EXPECT_EQ(collected.readOnly, 1);
}

} // namespace
} // namespace zo::kesk
