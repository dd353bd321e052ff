#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LibraryTestSupport.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/files/AssetDirReader.h"
#include "core/library/files/AssetListFile.h"
#include "core/library/files/PlaylistFile.h"
#include "core/library/records/AssetItem.h"
#include "core/library/records/PlaylistData.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/FileAside.h"
#include "vekit/base/UnreadableFile.h"

namespace {

using namespace zo::kesk;
using library_test::readAll;
using library_test::ScratchHome;
using library_test::str;
using zo::vekit::String;

const std::string kAside = ".unreadable-2027-01-15T08:00:00";

// A library as the application starts it: the database and the folder reader.
struct Library {
    ScratchHome home;
    std::shared_ptr<AssetDatabaseLocal> database = std::make_shared<AssetDatabaseLocal>();
    std::shared_ptr<AssetDirReader> reader = std::make_shared<AssetDirReader>();

    Library()
    {
        database->initialize(home.folders);
        reader->initialize(home.folders, database);
    }

    bool hasPlaylist(const std::string& name) const
    {
        for (const auto& node : database->getPlaylists()) {
            if (node->m_name.toStdString() == name) {
                return true;
            }
        }
        return false;
    }

    bool hasSession(const std::string& name) const
    {
        for (const auto& node : database->getHistoryPlaylists()) {
            if (node->m_name.toStdString() == name) {
                return true;
            }
        }
        return false;
    }
};

std::string playlistText(const char* name)
{
    auto node = std::make_shared<PlaylistData>();
    node->setName(String(name), false);
    testing_support::ScratchFolder scratch;
    const std::string path = scratch / "p.xml";
    EXPECT_TRUE(savePlaylistFile(str(path), node));
    return readAll(path);
}

std::string catalogText(int tracks)
{
    std::vector<std::unique_ptr<AssetItem>> items;
    std::vector<AssetItem*> pointers;
    for (int i = 0; i < tracks; ++i) {
        items.push_back(std::make_unique<AssetItem>(true));
        items.back()->m_properties.m_persistentID = 0x100 + i;
        items.back()->m_properties.m_title = String(("Track " + std::to_string(i)).c_str());
        pointers.push_back(items.back().get());
    }
    return assetListText(pointers);
}

struct Variant {
    const char* name;
    std::string bytes;
    bool folder = false;
};

// The ways a file of the library arrives damaged.
std::vector<Variant> damagedVariantsOf(const std::string& good)
{
    return {
        { "empty", "" },
        { "cut short", good.substr(0, good.size() / 2) },
        { "another root element", "<?xml version=\"1.0\"?><settings><playlist name=\"x\"/></settings>" },
        { "a folder", "", true },
        { "binary junk", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18) },
    };
}

void put(const std::string& path, const Variant& variant)
{
    if (variant.folder) {
        std::filesystem::create_directories(path);
        std::ofstream(path + "/inside.txt") << "mine";
    } else {
        std::ofstream(path, std::ios::binary) << variant.bytes;
    }
}

// The damaged file is kept aside whole under the name the notice gives,
// with one log line and one notice; the next read does not tell it again.
void expectKeptAside(const std::string& path, const Variant& variant, const testing_support::LogCapture& log,
    const std::vector<zo::vekit::UnreadableFile>& notices)
{
    const std::string aside = path + kAside;
    if (variant.folder) {
        EXPECT_EQ(readAll(aside + "/inside.txt"), "mine");
    } else {
        EXPECT_EQ(readAll(aside), variant.bytes);
        EXPECT_TRUE(std::filesystem::is_regular_file(aside));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(log.count("could not read " + path + " ("), 1);
    EXPECT_EQ(log.count("; kept it aside as " + aside + "\n"), 1);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].path, path);
    EXPECT_EQ(notices[0].aside, aside);
    EXPECT_TRUE(notices[0].moved);
    EXPECT_EQ(zo::vekit::describeUnreadableFile(notices[0]), path + " is kept as " + aside);
}

TEST(UnreadableLibraryFiles, EachDamagedFileIsKeptAsideWithOneLineAndOneNotice)
{
    struct Kind {
        const char* name;
        std::string good;
        std::function<std::string(const Library&)> pathOf;
        std::function<void(Library&)> read;
        // What the good file gives once read.
        std::function<bool(const Library&)> readsGood;
    };
    const std::vector<Kind> kinds = {
        { "playlist", playlistText("Mine"),
            [](const Library& l) { return l.home.folders->getPlaylistsPath().toStdString() + "/Mine.xml"; },
            [](Library& l) { l.reader->loadPlaylistFiles(); }, [](const Library& l) { return l.hasPlaylist("Mine"); } },
        { "history playlist", playlistText("Last night"),
            [](const Library& l) { return l.home.folders->getHistoryPath().toStdString() + "/night.xml"; },
            [](Library& l) { l.reader->buildHistoryTree(); },
            [](const Library& l) { return l.hasSession("Last night"); } },
        { "catalog", catalogText(2), [](const Library& l) { return l.home.folders->getCatalogPath().toStdString(); },
            [](Library& l) { l.database->loadAssetList(); },
            [](const Library& l) { return l.database->assetCount() == 3; } },
    };
    const zo::vekit::FileAsideTime fixed(1800000000);
    for (const Kind& kind : kinds) {
        {
            SCOPED_TRACE(std::string(kind.name) + ": whole");
            Library library;
            std::ofstream(kind.pathOf(library), std::ios::binary) << kind.good;
            zo::vekit::takeUnreadableFileNotices();
            kind.read(library);
            EXPECT_TRUE(kind.readsGood(library));
            EXPECT_TRUE(zo::vekit::takeUnreadableFileNotices().empty());
        }
        for (const Variant& variant : damagedVariantsOf(kind.good)) {
            SCOPED_TRACE(std::string(kind.name) + ": " + variant.name);
            Library library;
            const std::string path = kind.pathOf(library);
            put(path, variant);
            zo::vekit::takeUnreadableFileNotices();
            testing_support::LogCapture log;
            kind.read(library);
            EXPECT_FALSE(kind.readsGood(library));
            expectKeptAside(path, variant, log, zo::vekit::takeUnreadableFileNotices());
        }
    }
}

// The copy kept aside is not taken for a playlist of its own at the next
// start, nor told again.
TEST(UnreadableLibraryFiles, ACopyKeptAsideIsNotReadAgain)
{
    const zo::vekit::FileAsideTime fixed(1800000000);
    Library library;
    const std::string folder = library.home.folders->getPlaylistsPath().toStdString();
    std::ofstream(folder + "/Mine.xml") << "<document><playlist name=\"Mine\"";
    std::ofstream(folder + "/Other.xml") << playlistText("Other");
    zo::vekit::takeUnreadableFileNotices();
    library.reader->loadPlaylistFiles();
    EXPECT_EQ(zo::vekit::takeUnreadableFileNotices().size(), 1u);
    EXPECT_TRUE(library.hasPlaylist("Other"));

    testing_support::LogCapture log;
    library.reader->loadPlaylistFiles();
    EXPECT_TRUE(zo::vekit::takeUnreadableFileNotices().empty());
    EXPECT_EQ(log.count("could not read"), 0);
    EXPECT_TRUE(std::filesystem::exists(folder + "/Mine.xml" + kAside));
}

// A catalog damaged part-way gives back every track before the damage, with
// its cues; the file itself is kept aside whole.
TEST(UnreadableLibraryFiles, ACatalogDamagedPartWayGivesTheTracksBeforeTheDamage)
{
    const zo::vekit::FileAsideTime fixed(1800000000);
    Library library;
    const std::string path = library.home.folders->getCatalogPath().toStdString();
    std::vector<std::unique_ptr<AssetItem>> items;
    for (int i = 0; i < 3; ++i) {
        items.push_back(std::make_unique<AssetItem>(true));
        items.back()->m_properties.m_persistentID = 0x100 + i;
        items.back()->m_properties.m_title = String(("Track " + std::to_string(i)).c_str());
        CuePoint cue;
        cue.m_position = 10000000LL * (i + 1);
        cue.m_hotCueIndex = 1;
        items.back()->m_properties.addCuePoint(cue, false);
    }
    const std::string whole = assetListText({ items[0].get(), items[1].get(), items[2].get() });
    const std::string cut = whole.substr(0, whole.rfind("<asset") + 20);
    std::ofstream(path, std::ios::binary) << cut;
    zo::vekit::takeUnreadableFileNotices();
    testing_support::LogCapture log;
    EXPECT_TRUE(library.database->loadAssetList());
    ASSERT_EQ(library.database->assetCount(), 3u); // the root and two tracks
    AssetProperties second(false);
    ASSERT_TRUE(library.database->findAssetByPersistentID(0x101, second));
    ASSERT_EQ(second.getCuePointCount(), 1u);
    EXPECT_EQ(second.getCuePoint(0).m_position, 20000000LL);
    EXPECT_EQ(log.count("2 tracks read from " + path + " before its damage"), 1);
    EXPECT_EQ(readAll(path + kAside), cut);
    EXPECT_EQ(zo::vekit::takeUnreadableFileNotices().size(), 1u);
}

} // namespace
