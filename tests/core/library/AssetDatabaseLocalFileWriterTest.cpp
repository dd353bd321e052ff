#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "LibraryTestSupport.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "tests/support/HeldWriteGate.h"
#include "vekit/base/BackgroundFileWriter.h"
#include "vekit/base/FileUtils.h"

namespace {

using namespace zo::kesk;
using library_test::readAll;
using library_test::ScratchHome;
using testing_support::HeldWriteGate;
using zo::vekit::BackgroundFileWriter;
using zo::vekit::String;
namespace fs = std::filesystem;

constexpr auto kGenerous = testing_support::kGenerousWait;

// A library whose playlist files go through a file writer.
struct QueuedLibrary {
    ScratchHome home;
    BackgroundFileWriter writer;
    AssetDatabaseLocal db;
    QueuedLibrary()
    {
        db.initialize(home.folders);
        db.setFileWriter(&writer);
    }
    ~QueuedLibrary() { db.setFileWriter(nullptr); }
    fs::path playlists() const { return home.folders->getPlaylistsPath().c_str(); }
};

// A queued playlist write that fails is found at the next periodic save: the
// save answers false with the cause (the user's notice), the playlist stays
// unsaved and is queued again, and once the folder can be written the retry
// lands and the next save is clean.
TEST(AssetDatabaseLocalFileWriter, AFailedQueuedPlaylistWriteIsToldAndTriedAgain)
{
    QueuedLibrary library;
    fs::remove_all(library.playlists());
    std::ofstream(library.playlists()) << "not a folder";
    auto friday = library.db.createPlaylist(String("Friday"), {}, 0);
    ASSERT_TRUE(friday);
    ASSERT_TRUE(library.writer.flush(kGenerous));

    HeldWriteGate gate; // the retry waits until the folder is back
    errno = 0;
    EXPECT_FALSE(library.db.saveChangedFiles());
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_TRUE(library.db.hasUnsavedPlaylists());
    ASSERT_TRUE(HeldWriteGate::writerWaits()) << "the retry is queued";

    fs::remove(library.playlists());
    fs::create_directories(library.playlists());
    HeldWriteGate::release();
    ASSERT_TRUE(library.writer.flush(kGenerous));
    EXPECT_NE(readAll(library.db.playlistFilePath(*friday).c_str()).find("Friday"), std::string::npos);
    EXPECT_TRUE(library.db.saveChangedFiles());
    EXPECT_FALSE(library.db.hasUnsavedPlaylists());
}

// A playlist deleted while its write is still on the way stays deleted: the
// file's removal follows the write.
TEST(AssetDatabaseLocalFileWriter, APlaylistDeletedWhileItsWriteIsQueuedStaysDeleted)
{
    QueuedLibrary library;
    String path;
    {
        HeldWriteGate gate;
        auto gone = library.db.createPlaylist(String("Gone"), {}, 0);
        ASSERT_TRUE(gone);
        path = library.db.playlistFilePath(*gone);
        ASSERT_TRUE(HeldWriteGate::writerWaits());
        library.db.deletePlaylist(gone->m_id);
    }
    ASSERT_TRUE(library.writer.flush(kGenerous));
    EXPECT_FALSE(zo::vekit::fileExists(path));
    EXPECT_TRUE(library.db.saveChangedFiles());
}

// A full save returns with every queued file on disk, and answers false when
// a playlist could not be written.
TEST(AssetDatabaseLocalFileWriter, ASaveWaitsForTheWriterAndTellsAFailedPlaylist)
{
    QueuedLibrary library;
    auto mix = library.db.createPlaylist(String("Mix"), {}, 0);
    ASSERT_TRUE(mix);
    EXPECT_TRUE(library.db.saveFiles());
    EXPECT_FALSE(library.writer.isPending(library.db.playlistFilePath(*mix)));
    EXPECT_TRUE(zo::vekit::fileExists(library.db.playlistFilePath(*mix)));

    fs::remove_all(library.playlists());
    std::ofstream(library.playlists()) << "not a folder";
    EXPECT_FALSE(library.db.saveFiles());
    EXPECT_TRUE(library.db.hasUnsavedPlaylists());
}

} // namespace
