#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LibraryTestSupport.h"
#include "core/effects/EffectSlot.h"
#include "core/library/files/AssetAnalysisFile.h"
#include "core/library/files/AssetListFile.h"
#include "core/library/files/PlaylistDeletionTracker.h"
#include "core/library/files/PlaylistFile.h"
#include "core/library/history/TracklistFile.h"
#include "core/library/records/AssetItem.h"
#include "core/library/records/PlaylistData.h"
#include "core/library/sets/EffectSnapshotFile.h"
#include "core/library/sets/MixSet.h"
#include "core/library/sets/SetFile.h"
#include "core/library/sets/Snapshot.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/TrackAnalysisInfo.h"

namespace {

using namespace zo::kesk;
using library_test::str;

std::string repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// Files of the library's own folders come from backups, synced folders and
// crashes: each of these once crashed a reader (a read past the buffer in
// TinyXML from a trailing UTF-8 lead byte, a stack overflow from deep
// nesting). Every reader refuses them with nothing read and one line naming
// the file.
TEST(HostileLibraryFiles, EveryReaderRefusesThemWithOneLine)
{
    struct Hostile {
        const char* name;
        std::string text;
        bool invalidUtf8 = false;
    };
    const std::vector<Hostile> hostile = {
        { "trailing lead byte", std::string("<?xml?><a>") + '\xE3', true },
        { "trailing lead byte in a document",
            std::string("<?xml version=\"1.0\"?><document><assetlist><asset filename=\"x\">") + '\xE3', true },
        { "deep nesting", "<?xml version=\"1.0\"?><document><assetlist><asset>" + repeated("<cue>", 100000) },
        { "deep nesting of a playlist", "<document>" + repeated("<playlist>", 100000) },
        { "deep nesting of events", "<EVENTS>" + repeated("<DELETION>", 100000) },
    };

    struct Reader {
        const char* name;
        std::function<bool(const std::string& path)> readsNothing;
        // The catalog reads bytes that are not UTF-8 as U+FFFD (catalogs
        // written before the writers kept to UTF-8 hold them); the guard
        // then refuses or TinyXML fails on what is left.
        bool repairsUtf8 = false;
    };
    const std::vector<Reader> readers = {
        { "catalog",
            [](const std::string& path) {
                std::vector<AssetItem*> items;
                const bool read = readAssetListFile(str(path), str("/r"), str("/m"), items);
                const bool nothing = !read && items.empty();
                for (AssetItem* item : items) {
                    delete item;
                }
                return nothing;
            },
            true },
        { "catalog probe",
            [](const std::string& path) { return probeAssetListFile(str(path)) == AssetListFileState::Unreadable; } },
        { "playlist",
            [](const std::string& path) {
                std::vector<std::shared_ptr<PlaylistData>> nodes;
                loadPlaylistFile(str(path), nodes);
                return nodes.empty();
            } },
        { "analysis",
            [](const std::string& path) {
                TrackAnalysisInfo info;
                return !readAssetAnalysisFile(str(path), info);
            } },
        { "effect snapshots",
            [](const std::string& path) {
                EffectSlot slots[5];
                return !readEffectSnapshotFile(str(path), slots, 5);
            } },
        { "session",
            [](const std::string& path) {
                MixSet set;
                zo::vekit::SimplePtrArray<Snapshot*> snapshots;
                return !readSetFile(str(path), set, snapshots) && snapshots.count() == 0;
            } },
        { "track list",
            [](const std::string& path) {
                zo::vekit::SimplePtrArray<MixRecordItem*> tracks;
                return !readTracklistFile(str(path), tracks) && tracks.count() == 0;
            } },
        { "deleted playlists",
            [](const std::string& path) {
                PlaylistDeletionTracker tracker;
                tracker.read(path.c_str());
                return tracker.records().empty();
            } },
    };

    for (const Reader& reader : readers) {
        for (const Hostile& file : hostile) {
            SCOPED_TRACE(std::string(reader.name) + ": " + file.name);
            testing_support::ScratchFolder scratch;
            const std::string path = scratch.write("file.xml", file.text);
            testing_support::LogCapture log;
            EXPECT_TRUE(reader.readsNothing(path));
            if (reader.repairsUtf8 && file.invalidUtf8) {
                EXPECT_EQ(log.count(path + " holds bytes that are not UTF-8"), 1);
            } else {
                EXPECT_EQ(log.count("XmlGuard: refused " + path + ": "), 1);
            }
        }
    }
}

} // namespace
