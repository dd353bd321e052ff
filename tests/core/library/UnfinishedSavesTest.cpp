#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "LibraryTestSupport.h"
#include "core/library/database/AssetDatabaseLite.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "tests/support/LogCapture.h"

namespace {

using library_test::ScratchHome;

// A save killed mid-write left its temporary file for good. The next start
// removes the temporaries of the files the library saves, and only those.
TEST(UnfinishedSaves, LibraryTemporariesAreRemovedAtTheNextStart)
{
    ScratchHome home;
    const std::string privateFolder = home.folders->getPrivatePath().c_str();
    const std::string playlists = home.folders->getPlaylistsPath().c_str();
    const std::string history = home.folders->getHistoryPath().c_str();
    std::filesystem::create_directories(playlists);
    std::filesystem::create_directories(history);
    const std::string profiles = home.folders->getProfilesPath().c_str();
    std::filesystem::create_directories(profiles);
    struct Row {
        std::string path;
        bool removed;
    };
    const std::vector<Row> rows = {
        { privateFolder + "/catalog.xml.partial-a1B2c3", true },
        { privateFolder + "/DeletedPlaylists.xml.partial-ZZZZZZ", true },
        { playlists + "/Warm up.xml.partial-Qw3rTy", true },
        { history + "/2026-11-02.xml.partial-000000", true },
        { profiles + "/00000000000000AB.xml.partial-x9Y8z7", true }, // a track's analysis file
        // Names the library's saves never make, or files of others.
        { privateFolder + "/settings.xml.partial-a1B2c3", false },
        { privateFolder + "/catalog.xml.unreadable-2026-11-02T10:00:00", false },
        { privateFolder + "/catalog.xml.partial-a1B2c", false },
        { privateFolder + "/catalog.xml.partial-a1B2c3d", false },
        { privateFolder + "/catalog.xml.partial-a1-2c3", false },
        { privateFolder + "/catalog.xml.backup", false },
        { privateFolder + "/catalog.xml.bak", false },
        { privateFolder + "/catalogSC.xml.partial-a1B2c3", false }, // the streaming-service database's own
        { playlists + "/notes.txt.partial-a1B2c3", false },
        { playlists + "/Warm up.xml", false },
        { profiles + "/00000000000000AB.tmbr", false },
    };
    for (const Row& row : rows) {
        std::ofstream(row.path) << "partial";
    }
    // A link named like a temporary is not followed nor removed.
    const std::string target = home.scratch / "kept";
    std::ofstream(target) << "kept";
    ASSERT_EQ(::symlink(target.c_str(), (privateFolder + "/catalog.xml.partial-L1nk00").c_str()), 0);

    testing_support::LogCapture log;
    zo::kesk::AssetDatabaseLocal db;
    db.initialize(home.folders);
    for (const Row& row : rows) {
        EXPECT_EQ(std::filesystem::exists(row.path), !row.removed) << row.path;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(privateFolder + "/catalog.xml.partial-L1nk00"));
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ(log.count("AssetDatabaseLocal: removed 2 temporary files of unfinished saves in " + privateFolder), 1);
    EXPECT_EQ(log.count("AssetDatabaseLocal: removed 1 temporary files of unfinished saves in " + playlists), 1);

    zo::kesk::AssetDatabaseLite lite;
    lite.load(home.folders->getSoundCloudCatalogPath(), 11);
    EXPECT_FALSE(std::filesystem::exists(privateFolder + "/catalogSC.xml.partial-a1B2c3"));
    EXPECT_TRUE(std::filesystem::exists(privateFolder + "/catalog.xml.bak"));
}

} // namespace
