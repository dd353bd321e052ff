#include <gtest/gtest.h>
#include <tinyxml.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LibraryTestSupport.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/files/AssetListFile.h"
#include "core/library/files/PlaylistFile.h"
#include "core/library/history/MixRecordItem.h"
#include "core/library/history/TracklistFile.h"
#include "core/library/records/AssetItem.h"
#include "core/library/records/PlaylistData.h"
#include "core/library/sets/MixSet.h"
#include "core/library/sets/SetFile.h"
#include "core/library/sets/Snapshot.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/DateTime.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Guid.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/XmlGuard.h"
#include "vekit/base/XmlText.h"

namespace {

using namespace zo::kesk;
using library_test::readAll;
using library_test::ScratchHome;
using library_test::str;
using zo::vekit::String;

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

struct Name {
    const char* what;
    std::string text;
    std::string readBack;
};

// File names from other systems, as a song without a title tag is named.
const std::vector<Name> kNames = {
    { "Latin-1", "Caf\xE9 del Mar", "Caf\xEF\xBF\xBD del Mar" },
    { "Shift-JIS", "\x93\xFA\x96\x7B\x8C\xEA", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\x7B\xEF\xBF\xBD\xEF\xBF\xBD" },
    { "control characters",
        "a\x01"
        "b\x1B[0m\x7F"
        "c",
        "ab[0m\x7F"
        "c" },
    { "a lead byte at the end", "end\xE3", "end\xEF\xBF\xBD" },
    { "valid UTF-8 stays", "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC" },
};

AssetItem* namedTrack(const std::string& name)
{
    auto* item = new AssetItem(true);
    item->m_properties.m_title = String(name);
    item->m_properties.m_artist = String(name);
    item->m_properties.m_persistentID = 7;
    item->m_filename = String("song.wav");
    return item;
}

struct Writer {
    const char* what;
    // Writes a file holding name; answers the name as read back.
    std::function<std::string(const std::string& path, const std::string& name)> writeAndRead;
};

const std::vector<Writer> kWriters = {
    { "catalog",
        [](const std::string& path, const std::string& name) {
            std::vector<AssetItem*> written = { namedTrack(name) };
            writeAssetListFile(str(path), written);
            delete written[0];
            std::vector<AssetItem*> read;
            const bool ok = readAssetListFile(str(path), str("/r"), str("/m"), read);
            const std::string title = ok && read.size() == 1 ? read[0]->m_properties.m_title.toStdString() : "-";
            for (AssetItem* item : read) {
                delete item;
            }
            return title;
        } },
    { "playlist",
        [](const std::string& path, const std::string& name) {
            auto node = std::make_shared<PlaylistData>();
            node->setName(String(name), false);
            savePlaylistFile(str(path), node);
            std::vector<std::shared_ptr<PlaylistData>> read;
            loadPlaylistFile(str(path), read);
            return read.size() == 1 ? read[0]->m_name.toStdString() : "-";
        } },
    { "history playlist",
        [](const std::string& path, const std::string& name) {
            HistoryPlaylistEntry entry;
            entry.title = String(name);
            entry.artist = String(name);
            saveHistoryPlaylistFile(str(path), zo::vekit::Guid::create(), DateTime(), { entry });
            // The reader takes the playlist, not its entries' texts.
            TiXmlDocument document;
            if (zo::vekit::XmlGuard::loadFile(document, path) != zo::vekit::XmlGuard::Load::loaded) {
                return std::string("-");
            }
            const TiXmlElement* asset
                = TiXmlHandle(&document).FirstChild("document").FirstChild("playlist").FirstChild("asset").ToElement();
            const char* title = asset != nullptr ? asset->Attribute("name") : nullptr;
            return std::string(title != nullptr ? title : "-");
        } },
    { "set",
        [](const std::string& path, const std::string& name) {
            MixSet set;
            zo::vekit::SimplePtrArray<Snapshot*> snapshots;
            auto* snapshot = new Snapshot;
            ClipData clip;
            clip.name = String(name);
            snapshot->addClip(clip);
            snapshots.add(snapshot);
            writeSetFile(str(path), set, snapshots);
            MixSet readSet;
            zo::vekit::SimplePtrArray<Snapshot*> read;
            ClipData readClip;
            const bool ok = readSetFile(str(path), readSet, read) && read.count() == 1 && read[0]->getClip(0, readClip);
            return ok ? readClip.name.toStdString() : "-";
        } },
    { "track list",
        [](const std::string& path, const std::string& name) {
            MixRecordItem entry;
            entry.m_name = String(name);
            writeTracklistFile(str(path), { entry });
            zo::vekit::SimplePtrArray<MixRecordItem*> read;
            const bool ok = readTracklistFile(str(path), read) && read.count() == 1;
            return ok ? read[0]->m_name.toStdString() : "-";
        } },
};

// A name that is not UTF-8 was written as raw bytes: the next start refused
// the whole catalog and the library showed no tracks. Every writer of the
// library's files writes valid UTF-8 that XML 1.0 allows (no character
// references to control characters either), and the files read back.
TEST(LibraryFilesUtf8, EveryWriterWritesOnlyXmlText)
{
    for (const Writer& writer : kWriters) {
        for (const Name& name : kNames) {
            SCOPED_TRACE(std::string(writer.what) + ", " + name.what);
            testing_support::ScratchFolder scratch;
            const std::string path = scratch / "file.xml";
            EXPECT_EQ(writer.writeAndRead(path, name.text), name.readBack);
            const std::string bytes = readAll(path);
            EXPECT_TRUE(zo::vekit::isXmlText(bytes)) << bytes;
            for (const char* reference : { "&#x01;", "&#x1B;", "&#x1;" }) {
                EXPECT_EQ(bytes.find(reference), std::string::npos) << bytes;
            }
            EXPECT_TRUE(zo::vekit::XmlGuard::check(bytes, path).has_value());
        }
    }
}

// The catalog as the writer left it before the mend: a title and file name
// as raw Latin-1 bytes.
std::string catalogWithRawBytes(int tracks)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<document>\n    <assetlist>\n";
    for (int i = 0; i < tracks; ++i) {
        text += "        <asset filename=\"Caf\xE9 " + std::to_string(i)
            + ".wav\" online=\"1\" name=\"Caf\xE9 del Mar\" uid=\"" + std::to_string(100 + i) + "\" />\n";
    }
    return text + "    </assetlist>\n</document>\n";
}

std::size_t loadedTracks(ScratchHome& home)
{
    AssetDatabaseLocal db;
    db.initialize(home.folders);
    db.loadAssetList();
    db.save();
    return db.assetCount() - 1; // less the placeholder
}

// Users who restarted before the mend found their catalog kept aside and
// the library empty: the kept-aside copy is put back once (nothing thrown
// away) and its raw bytes read as U+FFFD; a catalog with raw bytes in place
// reads the same way.
TEST(LibraryFilesUtf8, CatalogWithRawBytesIsReadBackAndKeptAsideCopyRestoredOnce)
{
    {
        ScratchHome home;
        const std::string catalog = home.folders->getCatalogPath().c_str();
        writeFile(catalog, catalogWithRawBytes(3));
        testing_support::LogCapture log;
        EXPECT_EQ(loadedTracks(home), 3u);
        EXPECT_EQ(log.count("holds bytes that are not UTF-8; read with U+FFFD in their place"), 1);
        EXPECT_TRUE(zo::vekit::isXmlText(readAll(catalog)));
        EXPECT_NE(readAll(catalog).find("name=\"Caf\xEF\xBF\xBD del Mar\""), std::string::npos);
    }
    {
        ScratchHome home;
        const std::string catalog = home.folders->getCatalogPath().c_str();
        const std::string aside = catalog + ".unreadable-2026-11-02T10:00:00";
        const std::string smaller = catalog + ".unreadable-2026-11-03T10:00:00";
        const std::string other = catalog + ".unreadable-2026-11-04T10:00:00";
        writeFile(aside, catalogWithRawBytes(4));
        writeFile(smaller, catalogWithRawBytes(2));
        writeFile(other, "<document><assetlist>");
        // What the emptied library saved since: one track added by hand.
        writeFile(catalog,
            "<?xml version=\"1.0\"?><document><assetlist><asset filename=\"new.wav\" uid=\"9\" /></assetlist>"
            "</document>");
        testing_support::LogCapture log;
        EXPECT_EQ(loadedTracks(home), 4u);
        EXPECT_EQ(log.count("restored " + aside + " (4 tracks"), 1);
        EXPECT_EQ(log.count("(1 tracks) kept aside as " + catalog + ".replaced-"), 1);
        EXPECT_FALSE(zo::vekit::fileExists(str(aside)));
        EXPECT_TRUE(zo::vekit::fileExists(str(smaller)));
        EXPECT_TRUE(zo::vekit::fileExists(str(other)));
        // Once only: the next start reads the catalog as saved.
        log.take();
        EXPECT_EQ(loadedTracks(home), 4u);
        EXPECT_EQ(log.count("restored"), 0);
        EXPECT_EQ(log.count("not UTF-8"), 0);
        int replaced = 0;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(catalog).parent_path())) {
            replaced += entry.path().filename().string().rfind("catalog.xml.replaced-", 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(replaced, 1);
    }
}

} // namespace
