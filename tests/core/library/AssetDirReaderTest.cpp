/*
 * Tests AssetDirReader, which connects the folders on disk with the asset database: it creates
 * folders, imports audio files, registers assets and recordings, and arranges saved sessions into
 * a history tree. A fixture supplies a scratch home, a database and a reader, initialized in that
 * order. Process-wide state, namely the umask and the feature toggles, is changed only for a short
 * stretch and then put back, and the history test fixes the clock so that its day names are
 * stable.
 */
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "LibraryTestSupport.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/files/AssetDirReader.h"
#include "core/library/files/PlaylistFile.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/AppFeatureToggles.h"
#include "vekit/base/FeatureToggles.h"

namespace {

using namespace zo::kesk;
using library_test::ScratchHome;
using zo::vekit::String;

// Fields of tm count years from 1900 and months from 0, so June 2026 is stored as 126 and 5. With
// tm_isdst at -1, mktime itself finds out whether summer time applies; a fixed 0 could shift
// summer hours by one and spoil titles such as "Today, 14:05".
time_t localTime(int year, int month, int day, int hour, int minute)
{
    struct tm fields { };
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_isdst = -1;
    return std::mktime(&fields);
}

struct ReaderFixture {
    ScratchHome home;
    std::shared_ptr<AssetDatabaseLocal> database = std::make_shared<AssetDatabaseLocal>();
    std::shared_ptr<AssetDirReader> reader = std::make_shared<AssetDirReader>();

    ReaderFixture()
    {
        database->initialize(home.folders);
        reader->initialize(home.folders, database);
    }

    // The time of the session is stored in the node, so a test can place it on any day without
    // touching the date of the file.
    void writeHistory(const std::string& file, const char* name, time_t when) const
    {
        auto node = std::make_shared<PlaylistData>();
        node->setName(String(name), false);
        node->m_globalTimeSecs = when;
        savePlaylistFile(String(home.folders->getHistoryPath().toStdString() + "/" + file), node);
    }
};

// The toggles are global. The destructor installs a set without overrides instead of the one that
// was there before, so scopes should follow one another and not be nested.
struct ToggleScope {
    explicit ToggleScope(bool importDocuments)
    {
        zo::vekit::FeatureToggles::install(
            zo::vekit::FeatureToggles(appFeatureNames(), { { kFeatureImportSongsFromDocuments, importDocuments } }));
    }
    ~ToggleScope() { zo::vekit::FeatureToggles::install(zo::vekit::FeatureToggles(appFeatureNames())); }
};

// Returns the first match or null. Where a session can be listed twice under one name, use
// countNamed to see that.
std::shared_ptr<PlaylistData> named(const std::vector<std::shared_ptr<PlaylistData>>& list, const std::string& name)
{
    for (const auto& node : list) {
        if (node->m_name.toStdString() == name) {
            return node;
        }
    }
    return nullptr;
}

int countNamed(const std::vector<std::shared_ptr<PlaylistData>>& list, const std::string& name)
{
    int count = 0;
    for (const auto& node : list) {
        count += node->m_name.toStdString() == name ? 1 : 0;
    }
    return count;
}

} // namespace

TEST(AssetDirReader, CreatesTheMediaFoldersAndTheCaches)
{
    // With the mask cleared, the folders get exactly the mode the reader asks for; a mask of 022
    // would turn 0775 into 0755. The fixture has to be built between the two umask calls, since
    // its constructor makes the folders.
    const mode_t previous = umask(0);
    ReaderFixture f;
    umask(previous);
    const std::string media = f.home.folders->getMediaPath().toStdString();
    const std::string caches = f.home.scratch / "Library/Caches";
    for (const std::string& folder :
        { media, media + "/MyContent", media + "/MySets", media + "/MyMetaData", media + "/MySequences",
            media + "/MyPlaylists", media + "/MyHistory", caches + "/Media", caches + "/SongData" }) {
        struct stat info { };
        ASSERT_EQ(::stat(folder.c_str(), &info), 0) << folder;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << folder;
        EXPECT_EQ(info.st_mode & 0777, 0775u) << folder;
    }
}

TEST(AssetDirReader, ImportsAudioFilesOfTheDocumentsFolderOnceWithTheToggle)
{
    ReaderFixture f;
    // The upper-case extension must be accepted and the text file ignored, which leaves two assets
    // from three files.
    for (const char* file : { "Song.MP3", "notes.txt", "Loop.aiff" }) {
        f.home.scratch.write(std::string("Documents/") + file, "bytes");
    }
    const std::size_t before = f.database->assetCount();
    {
        ToggleScope off(false);
        f.reader->scanFolders();
        EXPECT_EQ(f.database->assetCount(), before);
    }
    ToggleScope on(true);
    f.reader->scanFolders();
    ASSERT_EQ(f.database->assetCount(), before + 2);
    AssetProperties song(true);
    AssetProperties loop(true);
    int32_t index = 0;
    for (const AssetItem* item : f.database->assets()) {
        if (item == nullptr || item->m_filename.isEmpty()) {
            continue;
        }
        (item->m_properties.m_title == String("Song") ? song : loop) = item->m_properties;
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test: the stored path is relative to the home folder.
        EXPECT_EQ(item->m_filename.toStdString().rfind("/Documents/", 0), 0u);
    }
    EXPECT_EQ(song.m_title.toStdString(), "Song");
    EXPECT_EQ(loop.m_title.toStdString(), "Loop");
    EXPECT_NE(song.m_persistentID, loop.m_persistentID);
    EXPECT_TRUE(f.database->getIndexByPersistentID(song.m_persistentID, index));

    // A second scan must recognise the files it has already imported.
    f.reader->scanFolders();
    EXPECT_EQ(f.database->assetCount(), before + 2);
}

TEST(AssetDirReader, RelativePathsAndAssetsOutsideTheRoots)
{
    testing_support::LogCapture log;
    ReaderFixture f;
    EXPECT_EQ(f.reader->getRelativePath(String(f.home.scratch / "Documents/a.mp3")).toStdString(), "/Documents/a.mp3");
    // A path outside the home folder is reduced to its file name, with one log message.
    EXPECT_EQ(f.reader->getRelativePath(String("/elsewhere/b.mp3")).toStdString(), "b.mp3");
    EXPECT_EQ(log.count("Asset at /elsewhere/b.mp3 not in home folder path.\n"), 1);

    AssetProperties record(true);
    record.m_persistentID = 77;
    int32_t index = -1;
    ASSERT_TRUE(f.reader->addAsset(record, String("/cache/x.wav"), index));
    AssetProperties stored(true);
    ASSERT_TRUE(f.database->getAssetProperties(index, stored));
    EXPECT_EQ(stored.getFilePath().toStdString(), "/cache/x.wav");
    EXPECT_EQ(stored.m_persistentID, 77u);
    // The record still carries 77, which the asset above already uses, so the recording is given a
    // new id.
    ASSERT_TRUE(f.reader->addRecording(record, String(f.home.scratch / "rec.wav"), index, String("H-1")));
    ASSERT_TRUE(f.database->getAssetProperties(index, stored));
    EXPECT_EQ(stored.m_persistentID, 1u); // the smallest free id
    EXPECT_TRUE(f.database->isRecording(index));

    // The reader does not keep the database alive. Once the fixture lets go of it, calls must fail
    // with false instead of reaching a dead object.
    f.database.reset();
    EXPECT_FALSE(f.reader->addAsset(record, String("/cache/y.wav"), index));
    EXPECT_FALSE(f.reader->buildHistoryTree());
}

TEST(AssetDirReader, HistoryTreeUnderAFixedClock)
{
    ReaderFixture f;
    const time_t now = localTime(2026, 6, 15, 18, 0);
    // All expected titles count from this moment, 15 June 2026 at 18:00: the 14th is yesterday,
    // the 12th is three days back, and 6 May is forty.
    f.reader->setClock([now] { return now; });
    f.writeHistory("a.xml", "Afternoon", localTime(2026, 6, 15, 14, 5));
    f.writeHistory("b.xml", "Late night", localTime(2026, 6, 14, 22, 30));
    f.writeHistory("c.xml", "Three days", localTime(2026, 6, 12, 10, 0));
    f.writeHistory("d.xml", "Forty days", localTime(2026, 5, 6, 20, 0));
    f.writeHistory("e.xml", "Last year", localTime(2025, 3, 10, 21, 0));
    f.writeHistory("f.xml", "Last year too", localTime(2025, 3, 20, 21, 0));
    // write takes a path relative to the scratch folder, so that prefix and its slash are cut off.
    // The unreadable file must not keep the other sessions from being listed.
    f.home.scratch.write(
        f.home.folders->getHistoryPath().toStdString().substr(f.home.scratch.path().size() + 1) + "/broken.xml",
        "<not a playlist");

    const auto list = f.reader->buildHistoryList();
    // Recent sessions appear twice: at the top under a day title and again under their own name in
    // the month folder. Older ones appear only in their month.
    const auto today = named(list, "Today, 14:05");
    ASSERT_TRUE(today);
    EXPECT_EQ(today->m_parentID, AssetDirReader::kHistoryRootID);
    EXPECT_TRUE(named(list, "Yesterday, 22:30"));
    const auto june = named(list, "June 2026");
    ASSERT_TRUE(june);
    EXPECT_TRUE(june->isFolder());
    EXPECT_EQ(june->m_items.size(), 3u); // Afternoon, Late night, Three days
    EXPECT_EQ(named(list, "Afternoon")->m_parentID, june->m_id);
    EXPECT_EQ(countNamed(list, "Three days"), 2); // at the top and in June
    EXPECT_EQ(countNamed(list, "Forty days"), 1);
    EXPECT_EQ(named(list, "Forty days")->m_parentID, named(list, "May 2026")->m_id);

    const auto year = named(list, "2025");
    ASSERT_TRUE(year);
    // Both sessions of March 2025 must share one month folder, which in turn sits inside a folder
    // for the past year.
    EXPECT_EQ(countNamed(list, "March 2025"), 1);
    const auto march = named(list, "March 2025");
    EXPECT_EQ(march->m_parentID, year->m_id);
    EXPECT_EQ(year->m_items.size(), 1u);
    EXPECT_EQ(march->m_items.size(), 2u);
    EXPECT_EQ(named(list, "Last year too")->m_parentID, march->m_id);

    // Builds the same list again and hands it to the database, so the sizes have to agree.
    EXPECT_TRUE(f.reader->buildHistoryTree());
    EXPECT_EQ(f.database->getHistoryPlaylists().size(), list.size());
}
