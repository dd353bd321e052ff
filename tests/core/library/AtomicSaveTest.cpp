
#include <gtest/gtest.h>

#include "LibraryTestSupport.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/files/AssetListFile.h"
#include "core/library/sets/MixSet.h"
#include "core/library/sets/SetFile.h"
#include "core/library/sets/Snapshot.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/FileUtils.h"

namespace {

using namespace zo::kesk;
using library_test::readAll;
using library_test::ScratchHome;
using library_test::str;
using zo::vekit::String;

TEST(AtomicSave, AFailedSaveKeepsEveryPreviousFile)
{
    ScratchHome home;
    AssetDatabaseLocal db;
    db.initialize(home.folders);
    auto* item = new AssetItem(true);
    item->m_properties.m_title = String("Keep me");
    const int32_t index = db.addAsset(item);
    auto list = db.createPlaylist(String("List"), { index }, 0);
    auto gone = db.createPlaylist(String("Gone"), {}, 0);
    db.deletePlaylist(gone->m_id);
    db.save();
    MixSet set;
    zo::vekit::SimplePtrArray<Snapshot*> snapshots;
    snapshots.add(new Snapshot);
    const String session = zo::vekit::joinPath(home.folders->getPrivatePath(), String("session.xml"));
    writeSetFile(session, set, snapshots);

    const std::vector<std::string> paths = { home.folders->getCatalogPath().c_str(), db.playlistFilePath(*list).c_str(),
        home.folders->getDeletedPlaylistsPath().c_str(), session.c_str() };
    std::vector<std::string> before;
    for (const std::string& path : paths) {
        before.push_back(readAll(path));
        ASSERT_GT(before.back().size(), 64u) << path;
    }

    for (int i = 0; i < 50; ++i) {
        auto* more = new AssetItem(true);
        more->m_properties.m_title = String("More");
        db.addAsset(more);
    }
    list->setName(String("Renamed"), true);
    testing_support::LogCapture log;
    {
        testing_support::FileSizeLimit fullDisk(64);
        db.save();
        writeSetFile(session, set, snapshots);
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(readAll(paths[i]), before[i]) << paths[i];
    }
    EXPECT_GE(log.count("unable to write"), 3);
    EXPECT_EQ(log.count("### PlaylistDeletionTracker: write file failed! No data is saved @: "), 1);
    zo::vekit::SimplePtrArray<String*> files;
    zo::vekit::listFiles(home.folders->getPrivatePath(), files);
    for (const String* name : files) {
        EXPECT_EQ(std::string(name->c_str()).find(".xml."), std::string::npos)
            << "no temporary left: " << name->c_str();
    }
}

TEST(AtomicSave, AnUnreadableCatalogIsKeptAsideBeforeTheFirstSave)
{
    ScratchHome home;
    const std::string catalog = home.folders->getCatalogPath().c_str();
    const std::string damaged = "<?xml version=\"1.0\"?><document><assetlist><asset name=\"My whole libr";
    home.scratch.write(catalog.substr(home.scratch.path().size() + 1), damaged);
    AssetDatabaseLocal db;
    db.initialize(home.folders);
    testing_support::LogCapture log;
    EXPECT_FALSE(db.loadAssetList());
    EXPECT_EQ(log.count("; kept it aside as " + catalog + ".unreadable-"), 1);
    db.save();
    bool keptAside = false;
    zo::vekit::SimplePtrArray<String*> files;
    zo::vekit::listFiles(home.folders->getPrivatePath(), files);
    for (const String* name : files) {
        const std::string text = name->c_str();
        if (text.rfind("catalog.xml.unreadable-", 0) == 0) {
            keptAside = readAll(std::string(home.folders->getPrivatePath().c_str()) + "/" + text) == damaged;
        }
    }
    EXPECT_TRUE(keptAside);

    // An asset list without assets is readable: nothing is moved.
    AssetDatabaseLocal second;
    second.initialize(home.folders);
    EXPECT_FALSE(second.loadAssetList());
    EXPECT_EQ(probeAssetListFile(home.folders->getCatalogPath()), AssetListFileState::Readable);
}

} // namespace
