/*
 * Drives CoverArtLoader from the test thread while its worker loads pictures from a fake music
 * library, a real folder of songs or a loopback HTTP server. A test queues requests, waits for the
 * loaded messages to come back through takeUIMessages, then copies pictures out with getCoverArt
 * and checks their pixels. Tests that depend on what is queued together first hold the worker
 * inside a library load and release it once the queue is set up. Failed loads send no message, so
 * tests put a request that must succeed last and take its message as proof that the earlier ones
 * are done.
 */
#include "core/library_manager/CoverArtLoader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CoverArtTestPictures.h"
#include "core/library_manager/CoverArtAssetSource.h"
#include "core/library_manager/MusicFolderArtwork.h"
#include "core/library_manager/MusicLibraryArtworkSource.h"
#include "tests/support/FixedScreen.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "vekit/base/Device.h"
#include "vekit/base/UIMessageType.h"

namespace zo::kesk {
namespace {

using namespace cover_art_test;
using namespace std::chrono_literals;
using testing_support::LoopbackHttpServer;
using testing_support::ScriptedResponse;
using zo::vekit::String;

// Local track n has persistent id 0xABC00000 + n; streamed track n has the
// artwork address urls[n]. Main thread only, as the loader asks it.
class FakeAssets : public CoverArtAssetSource {
public:
    // The high base keeps persistent ids apart from track indexes, so mixing the two up would fail
    // a comparison. It also keeps them from being 0, the value of holdOn when nothing is to be
    // held.
    static uint64_t persistentIdOf(int32_t index) { return 0xABC00000ull + static_cast<uint64_t>(index); }

    bool getAssetProperties(const AssetResID& resID, AssetProperties& out) override
    {
        // Indexes 1 to 1000 of the two local types count as known tracks. This lets a test ask for
        // 5000 to get an unknown one, and leaves 999 free for startHeld.
        if ((resID.restype != kResTypeLocal && resID.restype != kResTypeRecommendedLocal) || resID.resid <= 0
            || resID.resid > 1000) {
            return false;
        }
        out.m_resID = resID;
        const auto known = persistentIds.find(resID.resid);
        out.m_persistentID = known != persistentIds.end() ? known->second : persistentIdOf(resID.resid);
        return true;
    }
    bool resolvePlaylistEntryResID(const AssetResID& row, AssetResID& out) override
    {
        return resolve(entries, row, kResTypePlaylistEntry, out);
    }
    bool resolveAlbumResID(const AssetResID& row, AssetResID& out) override
    {
        return resolve(albums, row, kResTypeAlbumRow, out);
    }
    bool getArtworkURL(const AssetResID& resID, String& out, bool large) override
    {
        // The lookup uses resid alone, so a streamed track and a recommended one with the same
        // number share an address. A track without an entry returns false, which stands for a song
        // with no artwork.
        const auto found = urls.find(resID.resid);
        if (found == urls.end()) {
            return false;
        }
        // The suffix makes the size asked for visible in the path the server records.
        out = String(large ? found->second + "?large" : found->second);
        return true;
    }

    std::map<int32_t, uint64_t> persistentIds; // in place of persistentIdOf
    std::map<int32_t, int32_t> albums; // album row id -> local track index
    std::map<int32_t, int32_t> entries; // playlist-entry row id -> local track index
    std::map<int32_t, std::string> urls;

private:
    // A row resolves only if its type matches the map it is looked up in. The result is a plain
    // local track: with albums[4] = 7, album row 4 becomes local track 7. On failure out is left
    // untouched.
    static bool resolve(const std::map<int32_t, int32_t>& rows, const AssetResID& row, int32_t type, AssetResID& out)
    {
        const auto found = rows.find(row.resid);
        if (row.restype != type || found == rows.end()) {
            return false;
        }
        out = AssetResID(found->second, kResTypeLocal);
        return true;
    }
};

// Every song has the same small picture, except where set otherwise. A song
// can be made to hold the worker until the test lets it go.
class FakeMusicLibrary : public MusicLibraryArtworkSource {
public:
    bool artwork(uint64_t persistentID, std::vector<uint8_t>& encodedImage) const override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Recorded before any waiting, so the held song is the first entry in askedIds() even
        // while its load is still blocked.
        asked.push_back(persistentID);
        if (persistentID == holdOn) {
            m_held = true;
            m_changed.notify_all();
            // Waiting gives up the mutex, so the test thread can still call askedIds() and
            // release() while the worker is held here. Once release() has cleared m_holding, later
            // loads of the same song pass straight through.
            m_changed.wait(lock, [this] { return !m_holding; });
        }
        const auto found = pictures.find(persistentID);
        encodedImage = found != pictures.end() ? found->second : picture;
        // An empty vector is how a song without a picture is expressed, both here and in the
        // pictures map.
        return !encodedImage.empty();
    }

    // The worker is inside artwork(holdOn).
    bool waitUntilHeld()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // m_held is never cleared, so this returns at once if the worker got there first. The wait
        // is bounded, so a loader that never asks for the song fails the test and does not hang
        // it.
        return m_changed.wait_for(lock, testing_support::kGenerousWait, [this] { return m_held; });
    }
    void release()
    {
        // May be called more than once, and before the worker arrives. The fixture destructors
        // rely on this, as they call it whether or not the test already did.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_holding = false;
        m_changed.notify_all();
    }
    std::vector<uint64_t> askedIds() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return asked;
    }

    std::vector<uint8_t> picture = pngBytes(40, 40);
    std::map<uint64_t, std::vector<uint8_t>> pictures; // set before the loader starts
    // Like picture and pictures, this is read on the worker, so it is set before the loader
    // starts.
    uint64_t holdOn = 0;

private:
    mutable std::mutex m_mutex;
    // One condition variable serves both directions, worker held and worker released. That is why
    // both sides use notify_all and wait with a predicate.
    mutable std::condition_variable m_changed;
    mutable std::vector<uint64_t> asked;
    mutable bool m_held = false;
    bool m_holding = true;
};

zo::vekit::ScreenMetrics phoneScreen(float scale)
{
    zo::vekit::ScreenMetrics metrics;
    metrics.idiom = zo::vekit::ScreenMetrics::kPhone;
    metrics.widthPoints = 375; // size class 1
    metrics.heightPoints = 600;
    metrics.scale = scale;
    return metrics;
}

class CoverArtLoaderTest : public ::testing::Test {
protected:
    // Member initialisers run before this body, so the loader object already exists when the
    // screen is set, but its worker has not been started.
    CoverArtLoaderTest() { useScreenScale(1.0f); }
    ~CoverArtLoaderTest() override
    {
        // Order matters. A test that ended early may have left the worker waiting in artwork(),
        // and it can leave only after release(). The loader then goes while assets and library,
        // which it was given by pointer, still exist.
        library.release();
        loader.reset();
        zo::vekit::Device::instance().setScreenSource(nullptr);
    }

    static void useScreenScale(float scale)
    {
        zo::vekit::Device::instance().setScreenSource(std::make_shared<FixedScreen>(phoneScreen(scale)));
    }

    // Holds the worker inside a music-library load, so that what the test
    // queues next waits for it as if requested before the worker woke.
    void startHeld()
    {
        // Track 999 is outside the indexes the tests request, so its load cannot be confused with
        // theirs. It still completes after release(), so its message comes first and waitForLoaded
        // counts must include it.
        library.holdOn = FakeAssets::persistentIdOf(999);
        loader->start(&assets, &library);
        loader->requestCoverArt(AssetResID(999, kResTypeLocal), false);
        // A failed ASSERT here returns from startHeld only; the calling test goes on.
        ASSERT_TRUE(library.waitUntilHeld());
    }

    // The assets of the loaded messages, until count arrived or time ran out.
    std::vector<AssetResID> waitForLoaded(size_t count)
    {
        // loaded keeps growing over the whole test, so count is a total and not a number of new
        // messages. One call to takeUIMessages may bring several, so the result can be longer than
        // count. On a timeout it is shorter, which is why callers check the size or the contents.
        testing_support::waitUntil(
            [&] {
                zo::vekit::SimplePtrArray<zo::vekit::UIMessage*> messages;
                if (loader->takeUIMessages(messages)) {
                    for (const zo::vekit::UIMessage* message : messages) {
                        EXPECT_EQ(message->getType(), kUIMsgCoverArtLoaded);
                        AssetResID id;
                        id.readFromMessage(*message);
                        loaded.push_back(id);
                    }
                }
                return loaded.size() >= count;
            },
            testing_support::kGenerousWait, 2ms);
        return loaded;
    }

    // Requests the local tracks one after another and waits for each.
    void loadLocal(int first, int last)
    {
        for (int index = first; index <= last; ++index) {
            loader->requestCoverArt(AssetResID(index, kResTypeLocal), false);
            // Waiting for each message before the next request keeps the worker from skipping any
            // of a long run, and fixes the order in which pictures become the least recently used.
            ASSERT_EQ(waitForLoaded(loaded.size() + 1).back(), AssetResID(index, kResTypeLocal));
        }
    }

    // Not a neutral check: getCoverArt also marks the picture as just used, so a call here changes
    // which one is dropped next.
    bool isLoaded(int index)
    {
        CoverArt art;
        return loader->getCoverArt(AssetResID(index, kResTypeLocal), art);
    }

    FakeAssets assets;
    FakeMusicLibrary library;
    // Created without being started, so a test can still set up the library, the service address
    // or a log capture before its worker runs.
    std::unique_ptr<CoverArtLoader> loader = std::make_unique<CoverArtLoader>();
    std::vector<AssetResID> loaded;
};

// While track 999 holds the worker, 30 requests pile up. The newest 21, tracks 10 to 30, are
// loaded and the oldest nine are passed over, so 1 + 21 = 22 messages arrive.
TEST_F(CoverArtLoaderTest, OfThirtyQueuedRequestsTheFirstNineAreSkipped)
{
    startHeld();
    for (int index = 1; index <= 30; ++index) {
        loader->requestCoverArt(AssetResID(index, kResTypeLocal), false);
    }
    library.release();
    const std::vector<AssetResID> ids = waitForLoaded(22);
    ASSERT_EQ(ids.size(), 22u);
    EXPECT_EQ(ids.front(), AssetResID(999, kResTypeLocal));
    for (int i = 1; i < 22; ++i) {
        // Entry 0 is track 999, so entry 1 is track 10 and entry 21 is track 30.
        EXPECT_EQ(ids[static_cast<size_t>(i)], AssetResID(9 + i, kResTypeLocal));
    }
    const std::vector<uint64_t> asked = library.askedIds();
    ASSERT_EQ(asked.size(), 22u) << "skipped requests never reach the music library";
    EXPECT_EQ(asked[1], FakeAssets::persistentIdOf(10));
    EXPECT_FALSE(isLoaded(9));
    EXPECT_TRUE(isLoaded(10));
    // The count is 999 plus all 30 queued requests, skipped or not. It is polled because the
    // worker may not have counted the last request yet when its message is taken.
    testing_support::waitUntil([&] { return loader->handledRequests() >= 31; });
    EXPECT_EQ(loader->handledRequests(), 31u) << "skipped ones count as handled";
}

// Messages and getCoverArt use the row that was asked for, while the music library is asked for
// the track behind it. Album row 4 is reported as row 4 but loaded as track 7. Requests that lead
// to no track or no source give neither a message nor a library call.
TEST_F(CoverArtLoaderTest, RowsAndUnknownTracksAreKeyedByTheirTrack)
{
    assets.albums[4] = 7;
    assets.entries[5] = 8;
    loader->start(&assets, &library);
    loader->requestCoverArt(AssetResID(4, kResTypeAlbumRow), false);
    loader->requestCoverArt(AssetResID(5, kResTypePlaylistEntry), true);
    loader->requestCoverArt(AssetResID(6, kResTypePlaylistEntry), false); // resolves to nothing
    loader->requestCoverArt(AssetResID(3, kResTypeRecommendedLocal), false);
    loader->requestCoverArt(AssetResID(5000, kResTypeLocal), false); // not in the library
    loader->requestCoverArt(AssetResID(0, kResTypeLocal), false); // null: not queued
    loader->requestCoverArt(AssetResID(3, kResTypeArtistRow), false); // no source
    // A recording needs no library call, yet does send a message. Coming last, it shows that the
    // requests before it have been dealt with, without adding to askedIds().
    loader->requestCoverArt(AssetResID(1, kResTypeRecording), false); // marks the end
    const std::vector<AssetResID> ids = waitForLoaded(4);
    EXPECT_EQ(ids,
        (std::vector<AssetResID> { AssetResID(4, kResTypeAlbumRow), AssetResID(5, kResTypePlaylistEntry),
            AssetResID(3, kResTypeRecommendedLocal), AssetResID(1, kResTypeRecording) }));
    EXPECT_EQ(library.askedIds(),
        (std::vector<uint64_t> {
            FakeAssets::persistentIdOf(7), FakeAssets::persistentIdOf(8), FakeAssets::persistentIdOf(3) }));
    CoverArt art;
    ASSERT_TRUE(loader->getCoverArt(AssetResID(5, kResTypePlaylistEntry), art));
    EXPECT_EQ(art.large, 1);
    EXPECT_EQ(art.side, 128);
}

TEST_F(CoverArtLoaderTest, ARecordingGetsAnEmptyPictureAndACoverArtLoadedMessage)
{
    loader->start(&assets, &library);
    loader->requestCoverArt(AssetResID(7, kResTypeRecording), false);
    zo::vekit::SimplePtrArray<zo::vekit::UIMessage*> messages;
    testing_support::waitUntil([&] { return loader->takeUIMessages(messages); }, testing_support::kGenerousWait, 2ms);
    ASSERT_EQ(messages.count(), 1u);
    // Written as a number on purpose of pinning the value itself; waitForLoaded compares against
    // the named constant.
    EXPECT_EQ(messages[0]->getType(), 36u);
    int resid = 0;
    int restype = 0;
    EXPECT_TRUE(messages[0]->getInt("resid", resid));
    EXPECT_TRUE(messages[0]->getInt("restype", restype));
    EXPECT_EQ(AssetResID(resid, restype), AssetResID(7, kResTypeRecording));
    EXPECT_FALSE(loader->takeUIMessages(messages)) << "taken once";

    CoverArt art;
    art.pixels.assign(16, 1); // a copy-out replaces what the record held
    // True means that a record exists, not that there is something to draw: the recording has one
    // with side 0 and no bytes. Recording 8, never requested, has no record and gives false.
    ASSERT_TRUE(loader->getCoverArt(AssetResID(7, kResTypeRecording), art));
    EXPECT_EQ(art.resID, AssetResID(7, kResTypeRecording));
    EXPECT_EQ(art.side, 0);
    EXPECT_EQ(art.byteSize(), 0u);
    EXPECT_FALSE(art.hasPicture());
    EXPECT_FALSE(loader->getCoverArt(AssetResID(8, kResTypeRecording), art));
}

// The cache holds 51 pictures. Reading track 1 after loading 1 to 51 makes track 2 the oldest, so
// loading 52 drops 2. Loading 53 then drops 3, and not 1, which was read again in between.
TEST_F(CoverArtLoaderTest, TheLeastRecentlyUsedPictureGoesPastFiftyOne)
{
    loader->start(&assets, &library);
    loadLocal(1, 51);
    EXPECT_EQ(loader->loadedCount(), 51u);
    // Copied out just before: no longer the least recently used.
    EXPECT_TRUE(isLoaded(1));
    loadLocal(52, 52);
    EXPECT_EQ(loader->loadedCount(), 51u);
    EXPECT_TRUE(isLoaded(1));
    EXPECT_FALSE(isLoaded(2));
    EXPECT_TRUE(isLoaded(52));
    loadLocal(53, 53);
    EXPECT_FALSE(isLoaded(3)) << "the lowest stamp goes";
    EXPECT_TRUE(isLoaded(4));
}

// The 200 x 100 picture is scaled to the full width of the square and centred. At scale 2 the side
// is 256, so the picture is 128 rows high and starts at (256 - 128) / 2 = 64, ending at 191. At
// scale 3 the side is 512, with 256 rows from 128 to 383.
TEST_F(CoverArtLoaderTest, MusicLibraryPicturesFollowTheMainScreensOwnScale)
{
    // Scale 3 in size class 1: the toolkit draws at 2, the pictures use 3.
    library.pictures[FakeAssets::persistentIdOf(1)] = pngBytes(200, 100);
    struct Case {
        float scale;
        int side;
        int top, bottom;
    } cases[] = { { 2.0f, 256, 64, 191 }, { 3.0f, 512, 128, 383 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        useScreenScale(c.scale);
        loader = std::make_unique<CoverArtLoader>();
        // waitForLoaded counts from the start of the test, so the message of the previous scale
        // would otherwise satisfy the wait below at once.
        loaded.clear();
        loader->start(&assets, &library);
        EXPECT_FLOAT_EQ(loader->screenScale(), c.scale);
        loader->requestCoverArt(AssetResID(1, kResTypeLocal), false);
        ASSERT_EQ(waitForLoaded(1).size(), 1u);
        CoverArt art;
        ASSERT_TRUE(loader->getCoverArt(AssetResID(1, kResTypeLocal), art));
        ASSERT_EQ(art.side, c.side);
        ASSERT_EQ(art.byteSize(), uint32_t(c.side) * c.side * 4);
        EXPECT_EQ(drawnBounds(art.pixels, c.side), (Bounds { 0, c.top, c.side - 1, c.bottom }));
    }
}

TEST_F(CoverArtLoaderTest, PicturesComeFromTheMusicFoldersSongs)
{
    // A song with an embedded 300 x 200 JPEG and one without a picture.
    testing_support::ScratchFolder dir;
    std::filesystem::create_directories(dir / "music");
    const auto run
        = [](const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; };
    // Needs ffmpeg on the path. A non-zero exit status makes run() false, which ends the test
    // here.
    ASSERT_TRUE(run("ffmpeg -nostdin -y -f lavfi -i color=c=blue:s=300x200 -frames:v 1 '" + (dir / "cover.jpg") + "'"));
    // The sound and the picture are separate inputs, both mapped into the output. Copying the
    // video stream embeds the picture's bytes without encoding them again, and the attached_pic
    // flag marks it as the cover.
    ASSERT_TRUE(run("ffmpeg -nostdin -y -f lavfi -i sine=duration=1 -i '" + (dir / "cover.jpg")
        + "' -map 0 -map 1 -c:v copy -id3v2_version 3 -disposition:v attached_pic '" + (dir / "music/art.mp3") + "'"));
    ASSERT_TRUE(run("ffmpeg -nostdin -y -f lavfi -i sine=duration=1 '" + (dir / "music/plain.mp3") + "'"));
    MusicFolderArtwork folder(dir / "music");
    // Overrides the made-up ids, so that tracks 1 and 2 lead to the ids the folder library derives
    // from these two file paths.
    assets.persistentIds[1] = MusicFolderLibrary::persistentIdOf(dir / "music/art.mp3");
    assets.persistentIds[2] = MusicFolderLibrary::persistentIdOf(dir / "music/plain.mp3");

    loader->start(&assets, &folder);
    loader->requestCoverArt(AssetResID(1, kResTypeLocal), false);
    loader->requestCoverArt(AssetResID(2, kResTypeLocal), false);
    loader->requestCoverArt(AssetResID(3, kResTypeRecording), false); // marks the end
    EXPECT_EQ(
        waitForLoaded(2), (std::vector<AssetResID> { AssetResID(1, kResTypeLocal), AssetResID(3, kResTypeRecording) }));
    CoverArt art;
    ASSERT_TRUE(loader->getCoverArt(AssetResID(1, kResTypeLocal), art));
    ASSERT_EQ(art.side, 128);
    // 300 x 200 fitted into 128 gives 128 x 85.3, with (128 - 85.3) / 2 = 21.3 rows above, so rows
    // 21 to 105 are drawn.
    EXPECT_EQ(drawnBounds(art.pixels, 128), (Bounds { 0, 21, 127, 105 }));
    const uint8_t* middle = pixelAt(art.pixels, 128, 64, 64);
    // The source is plain blue and the pixel order is red, green, blue, alpha. JPEG is lossy, so
    // the colours get some room, while alpha must be fully opaque.
    EXPECT_LT(middle[0], 10);
    EXPECT_GT(middle[2], 240);
    EXPECT_EQ(middle[3], 255);
}

TEST_F(CoverArtLoaderTest, SongsWithEmbeddedPicturesInOtherFormatsGiveNoPictureAndOneLineEach)
{
    // GIF and BMP covers are stored as they are; the loader draws only PNG and JPEG.
    testing_support::ScratchFolder dir;
    std::filesystem::create_directories(dir / "music");
    const auto run
        = [](const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; };
    // The PNG song goes through the same steps as the other two and acts as the control: if it
    // loads, the failures come from the picture format and not from the way the songs were made.
    // Requested last, it also marks the end.
    for (const std::string format : { "gif", "bmp", "png" }) {
        const std::string cover = dir / ("cover." + format);
        ASSERT_TRUE(run("ffmpeg -nostdin -y -f lavfi -i color=c=blue:s=40x30 -frames:v 1 '" + cover + "'"));
        ASSERT_TRUE(run("ffmpeg -nostdin -y -f lavfi -i sine=duration=1 -i '" + cover
            + "' -map 0 -map 1 -c:v copy -id3v2_version 3 -disposition:v attached_pic '"
            + (dir / ("music/" + format + ".mp3")) + "'"));
    }
    MusicFolderArtwork folder(dir / "music");
    assets.persistentIds[1] = MusicFolderLibrary::persistentIdOf(dir / "music/gif.mp3");
    assets.persistentIds[2] = MusicFolderLibrary::persistentIdOf(dir / "music/bmp.mp3");
    assets.persistentIds[3] = MusicFolderLibrary::persistentIdOf(dir / "music/png.mp3");
    std::vector<uint8_t> stored;
    // Without this check, a GIF that was never embedded would look the same as one the loader
    // turned down.
    ASSERT_TRUE(folder.artwork(assets.persistentIds[1], stored)) << "the GIF is embedded";

    testing_support::LogCapture log;
    loader->start(&assets, &folder);
    for (int32_t index = 1; index <= 3; ++index) {
        loader->requestCoverArt(AssetResID(index, kResTypeLocal), false);
    }
    EXPECT_EQ(waitForLoaded(1), std::vector<AssetResID> { AssetResID(3, kResTypeLocal) });
    EXPECT_FALSE(isLoaded(1));
    EXPECT_FALSE(isLoaded(2));
    EXPECT_TRUE(isLoaded(3));
    EXPECT_EQ(log.count("not a PNG or JPEG"), 2);
}

class CoverArtDownloadTest : public CoverArtLoaderTest {
protected:
    // The streaming service is this test's server.
    CoverArtDownloadTest() { loader->setServiceBase(server.url("")); }
    // The worker ends before the server it may be talking to.
    ~CoverArtDownloadTest() override
    {
        // The base destructor does the same, but only after server has been destroyed, which is
        // too late. Its second run is harmless: release() can be repeated and loader is null by
        // then.
        library.release();
        loader.reset();
    }

    // Streamed track n is served from "/art/<n>.png".
    void serve(int32_t track, ScriptedResponse response)
    {
        // Registered without a query, though a large picture is requested with "?large" appended.
        // The recorded target keeps the query, so fetchedPaths() tells the two sizes apart.
        const std::string path = "/art/" + std::to_string(track) + ".png";
        assets.urls[track] = server.url(path);
        server.answer(path, std::move(response));
    }
    std::vector<std::string> fetchedPaths() const
    {
        std::vector<std::string> paths;
        for (const auto& request : server.requests()) {
            paths.push_back(request.target);
        }
        return paths;
    }

    LoopbackHttpServer server;
};

// Unlike library pictures, a download is neither scaled nor centred. The 100 x 100 picture keeps
// its size in the corner of a 128 x 128 buffer, so side and bufferSide() differ.
TEST_F(CoverArtDownloadTest, ADownloadedPictureSitsTopLeftPremultiplied)
{
    serve(3,
        ScriptedResponse::ok(
            [] {
                const std::vector<uint8_t> png = pngBytes(100, 100, { 200, 100, 50, 128 });
                return std::string(png.begin(), png.end());
            }(),
            "image/png"));
    loader->start(&assets, &library);
    loader->requestCoverArt(AssetResID(3, kResTypeSoundCloudTrack), false);
    ASSERT_EQ(waitForLoaded(1).size(), 1u);
    EXPECT_EQ(fetchedPaths(), std::vector<std::string> { "/art/3.png" });

    CoverArt art;
    ASSERT_TRUE(loader->getCoverArt(AssetResID(3, kResTypeSoundCloudTrack), art));
    EXPECT_EQ(art.side, 100);
    ASSERT_EQ(art.bufferSide(), 128);
    ASSERT_EQ(art.byteSize(), 128u * 128u * 4u);
    for (const auto& [x, y] : std::vector<std::pair<int, int>> { { 0, 0 }, { 99, 0 }, { 0, 99 }, { 99, 99 } }) {
        const uint8_t* p = pixelAt(art.pixels, 128, x, y);
        // Premultiplied by alpha 128: 200 * 128 / 255 is about 100, 100 gives 50 and 50 gives 25.
        // The tolerance of 1 allows for either way of rounding.
        EXPECT_NEAR(p[0], 100, 1);
        EXPECT_NEAR(p[1], 50, 1);
        EXPECT_NEAR(p[2], 25, 1);
        EXPECT_EQ(p[3], 128);
    }
    // The first column and the first row past the picture must be transparent.
    EXPECT_EQ(pixelAt(art.pixels, 128, 100, 0)[3], 0);
    EXPECT_EQ(pixelAt(art.pixels, 128, 0, 100)[3], 0);
}

// Tracks 1 to 3 are queued behind the held load and then cancelled. All have a working answer on
// the server, so their absence from the fetched paths is due to the cancelling. The local load
// already under way is not affected.
TEST_F(CoverArtDownloadTest, AfterCancellingOnlyANewerRequestIsFetched)
{
    const std::vector<uint8_t> png = pngBytes(10, 10);
    for (int32_t track = 1; track <= 4; ++track) {
        serve(track, ScriptedResponse::ok(std::string(png.begin(), png.end()), "image/png"));
    }
    startHeld();
    loader->requestCoverArt(AssetResID(1, kResTypeSoundCloudTrack), false);
    loader->requestCoverArt(AssetResID(2, kResTypeRecommendedSoundCloud), false);
    loader->requestCoverArt(AssetResID(3, kResTypeSoundCloudTrack), true);
    loader->cancelPendingDownloads();
    loader->requestCoverArt(AssetResID(4, kResTypeSoundCloudTrack), true);
    loader->requestCoverArt(AssetResID(5, kResTypeSoundCloudTrack), false); // no artwork: not queued
    library.release();
    const std::vector<AssetResID> ids = waitForLoaded(2);
    EXPECT_EQ(
        ids, (std::vector<AssetResID> { AssetResID(999, kResTypeLocal), AssetResID(4, kResTypeSoundCloudTrack) }));
    EXPECT_EQ(fetchedPaths(), std::vector<std::string> { "/art/4.png?large" });
}

TEST_F(CoverArtDownloadTest, BadDownloadsGiveNoPictureAndOneLineEach)
{
    const std::vector<uint8_t> png = pngBytes(100, 100);
    // Half the file keeps a valid PNG signature, so the failure comes from the PNG decoder and not
    // from the format check.
    const std::vector<uint8_t> truncated(png.begin(), png.begin() + png.size() / 2);
    // Pixels of this declared size would take 60000 * 60000 * 4 bytes, over 14 GB, while the data
    // behind them is that of a 100 x 100 picture. The header must be enough to turn it down.
    const std::vector<uint8_t> huge = withDeclaredSize(png, 60000, 60000);
    serve(1, ScriptedResponse::withStatus(404, "<html>Not found</html>"));
    serve(2, ScriptedResponse::ok(std::string(truncated.begin(), truncated.end()), "image/png"));
    serve(3, ScriptedResponse::ok(std::string(huge.begin(), huge.end()), "image/png"));
    ScriptedResponse dropped = ScriptedResponse::ok(std::string(png.begin(), png.end()), "image/png");
    dropped.disconnectAfter = 50;
    serve(4, dropped);
    assets.urls[5] = "file:///etc/passwd"; // only http and https are fetched
    serve(6, ScriptedResponse::ok(std::string(png.begin(), png.end()), "image/png"));
    testing_support::LogCapture log;
    startHeld();
    for (int32_t track = 1; track <= 6; ++track) {
        loader->requestCoverArt(AssetResID(track, kResTypeSoundCloudTrack), false);
    }
    library.release();
    // Downloads run in order: once the good one is in, the others are done.
    EXPECT_EQ(waitForLoaded(2).back(), AssetResID(6, kResTypeSoundCloudTrack));
    const std::vector<std::string> lines = log.take();
    // One line for each of tracks 1 to 5, in request order. The 404 page is reported as a wrong
    // picture format, not as a failed download, while the broken connection and the file address
    // are reported as failed downloads.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(lines[0].find("Cover art: not a PNG or JPEG"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].rfind("PNG: ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("PNG: ", 0), 0u) << lines[2];
    EXPECT_NE(lines[3].find("Cover art: download failed"), std::string::npos) << lines[3];
    EXPECT_NE(lines[4].find("Cover art: download failed"), std::string::npos) << lines[4];
    for (int32_t track = 1; track <= 5; ++track) {
        CoverArt art;
        EXPECT_FALSE(loader->getCoverArt(AssetResID(track, kResTypeSoundCloudTrack), art)) << "track " << track;
    }
}

// An artwork address comes from a service's answer: one naming this machine
// or its network (by number or by a name that resolves there) is never
// fetched, even with a server listening; only the service's own host is.
TEST_F(CoverArtDownloadTest, ArtworkOnAPrivateAddressIsNeverFetched)
{
    LoopbackHttpServer inside;
    inside.answer("/secret.png", ScriptedResponse::ok("secret", "image/png"));
    const std::string port = std::to_string(inside.port());
    const std::vector<std::string> addresses { "http://127.0.0.1:" + port + "/secret.png",
        "http://localhost:" + port + "/secret.png", "http://[::ffff:127.0.0.1]:" + port + "/secret.png",
        "http://169.254.169.254/latest/meta-data", "http://10.1.2.3/a.png", "http://[::1]:" + port + "/a.png" };
    for (size_t i = 0; i < addresses.size(); ++i)
        assets.urls[static_cast<int32_t>(i + 1)] = addresses[i];
    const std::vector<uint8_t> png = pngBytes(10, 10);
    // This server is on the loopback interface too, but it is the one given to setServiceBase, so
    // its picture must still load.
    serve(9, ScriptedResponse::ok(std::string(png.begin(), png.end()), "image/png"));
    testing_support::LogCapture log;
    startHeld();
    for (size_t i = 1; i <= addresses.size(); ++i)
        loader->requestCoverArt(AssetResID(static_cast<int32_t>(i), kResTypeSoundCloudTrack), false);
    loader->requestCoverArt(AssetResID(9, kResTypeSoundCloudTrack), false);
    library.release();
    // Downloads run in order: once the service's own picture is in, the others are done.
    EXPECT_EQ(waitForLoaded(2).back(), AssetResID(9, kResTypeSoundCloudTrack));
    // The body served there is no picture, so a fetch would also have ended without cover art. The
    // empty request list is what shows that no request was made.
    EXPECT_TRUE(inside.requests().empty());
    EXPECT_GE(log.count("an address from a service's answer must be public"), 5);
    for (size_t i = 1; i <= addresses.size(); ++i) {
        CoverArt art;
        EXPECT_FALSE(loader->getCoverArt(AssetResID(static_cast<int32_t>(i), kResTypeSoundCloudTrack), art))
            << addresses[i - 1];
    }
}

TEST_F(CoverArtDownloadTest, StopReturnsAfterTheWorkerHasLeftEvenDuringAStalledDownload)
{
    loader->start(&assets, &library);
    // The worker comes up on its own time, so the test waits for it; otherwise stop() might be
    // tried before there is a running worker to end.
    ASSERT_TRUE(testing_support::waitUntil([&] { return loader->isAlive(); }));
    loader->stop();
    EXPECT_FALSE(loader->isAlive());
    EXPECT_FALSE(loader->isRunning());

    // A server that never finishes its answer does not hold the stop up.
    const std::vector<uint8_t> png = pngBytes(10, 10);
    ScriptedResponse stalled = ScriptedResponse::ok(std::string(png.begin(), png.end()), "image/png");
    stalled.stallAfter = 10;
    serve(1, stalled);
    loader = std::make_unique<CoverArtLoader>();
    loader->setServiceBase(server.url(""));
    loader->start(&assets, &library);
    loader->requestCoverArt(AssetResID(1, kResTypeSoundCloudTrack), false);
    // Once the server has seen the request, the worker is inside the download, so the stop below
    // really does interrupt one.
    ASSERT_EQ(server.waitForRequests(1).size(), 1u);
    const auto start = std::chrono::steady_clock::now();
    loader->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_FALSE(loader->isAlive());
    CoverArt art;
    EXPECT_FALSE(loader->getCoverArt(AssetResID(1, kResTypeSoundCloudTrack), art));
    server.resume();
}

TEST_F(CoverArtLoaderTest, AFullQueueDropsTheRequestWithOneLine)
{
    startHeld();
    testing_support::LogCapture log;
    // The worker has already taken track 999 off the queue and takes nothing more while held. The
    // first 256 requests therefore fill the queue and the 257th is the one dropped, giving exactly
    // one line.
    for (int index = 1; index <= 257; ++index) {
        loader->requestCoverArt(AssetResID(index, kResTypeLocal), false);
    }
    ASSERT_TRUE(log.waitFor("ERROR: AtomicQueue overflow"));
    EXPECT_EQ(log.take(), std::vector<std::string> { "ERROR: AtomicQueue overflow\n" });
}

} // namespace
} // namespace zo::kesk
