// Song files renamed, moved or replaced while the application is closed, as
// the starts of the application see them: the library read, the music
// folder scanned with what the library knows, the scan merged, and the
// digests read after the scan stored.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/library/files/AssetListFile.h"
#include "core/library/files/FileContentKeyReader.h"
#include "core/library/files/RemovedTracks.h"
#include "core/library/records/AssetItem.h"
#include "core/media/MusicFolderLibrary.h"
#include "core/processing/SongLibMgr.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/library_manager/AssetMgrTestSupport.h"
#include "vekit/base/FileUtils.h"

namespace zo::kesk {
namespace {

using asset_mgr_test::ManagerWithFakeStore;
using asset_mgr_test::ScratchHome;
namespace fs = std::filesystem;

// One start of the application on a home and a music folder, up to a
// library with every file's digest; the library is saved at the end.
class Start {
public:
    Start(const ScratchHome& home, const std::string& music)
        : m_scanner(music)
    {
        m_library.initialize(home.folders);
        m_scanner.awaitKnownFiles();
        m_scanner.requestAuthorization();
        m_scanner.setKnownFiles(m_library.knownSongFiles(), m_library.keptAsideSongFiles());
        EXPECT_TRUE(testing_support::waitUntil([this] { return m_scanner.isLibraryReady(); }));
        zo::vekit::SimplePtrArray<AssetProperties*> scanned;
        m_scanner.getTrackProperties(scanned);
        m_library.mergeLibraryScan(scanned);
        for (const AssetProperties* track : scanned) {
            m_ids[fs::path(MusicFolderLibrary::pathFromFileUrl(track->getFilePath().toStdString()))
                      .lexically_relative(music)
                      .string()]
                = track->m_persistentID;
        }
        // The digests read after the scan, until every track has its own.
        EXPECT_TRUE(testing_support::waitUntil([this] {
            m_library.storeFileDigests(m_scanner.takeLateDigests());
            for (const auto& [name, id] : m_ids) {
                AssetProperties found(true);
                if (m_library.findAsset(id, found, 1) && !found.getFileDigest().isKnown()) {
                    return false;
                }
            }
            return true;
        }));
    }
    ~Start()
    {
        m_scanner.stop();
        m_library.saveDatabases();
    }

    AssetProperties track(const std::string& name)
    {
        AssetProperties found(true);
        const auto id = m_ids.find(name);
        EXPECT_TRUE(id != m_ids.end()) << name << " was not scanned";
        if (id != m_ids.end()) {
            EXPECT_TRUE(m_library.findAsset(id->second, found, 1)) << name << " is not in the library";
        }
        return found;
    }
    uint64_t id(const std::string& name) { return m_ids[name]; }
    std::size_t trackCount() const { return m_library.knownSongFiles().size(); }
    AssetMgr& library() { return m_library; }

    // Three hot cues, a grid and its tempo, as a prepared set has.
    void prepare(const std::string& name, float bpm)
    {
        int32_t index = 0;
        ASSERT_TRUE(m_library.database()->getIndexByPersistentID(id(name), index));
        AssetProperties& p = m_library.database()->assetAt(index)->m_properties;
        TrackAnalysisInfo info;
        info.setAutoBPM(bpm);
        p.setAnalysisInfo(info, false);
        for (int cue = 0; cue < 3; ++cue) {
            CuePoint point;
            point.m_hotCueIndex = cue + 1;
            point.m_position = 1000000LL * (cue + 1);
            p.addCuePoint(point, false);
        }
        CuePoint grid;
        grid.m_type = kCuePointGrid;
        grid.m_position = 1234567;
        p.addCuePoint(grid, false);
    }

private:
    ManagerWithFakeStore m_library;
    SongLibMgr m_scanner;
    std::map<std::string, uint64_t> m_ids;
};

void expectPrepared(const AssetProperties& track, float bpm)
{
    EXPECT_FLOAT_EQ(track.getAnalysisInfo().getAutoBPM(), bpm);
    ASSERT_EQ(track.getCuePointCount(), 4u);
    EXPECT_EQ(track.getCuePoint(1).m_position, 2000000LL);
    EXPECT_EQ(track.getCuePoint(3).m_type, static_cast<uint32_t>(kCuePointGrid));
}

void expectUnprepared(const AssetProperties& track)
{
    EXPECT_FLOAT_EQ(track.getAnalysisInfo().getAutoBPM(), 0.0f);
    EXPECT_EQ(track.getCuePointCount(), 0u);
}

bool nothingKeptAside(const ScratchHome& home)
{
    return RemovedTracks(
        zo::vekit::joinPath(home.folders->getPrivatePath(), zo::vekit::String(AssetMgr::kRemovedTracksFolder)))
        .knownFiles()
        .empty();
}

// Untagged WAV files (their title is their file name) and tagged MP3 files
// (all with the same title and length, as a tagger's template leaves them)
// renamed or moved into another folder while the application was closed:
// the next start's one scan gives each track back under its new path, with
// its cues, grid and tempo; no file becomes a second track and nothing is
// kept aside.
TEST(AssetMgrMovedFiles, FilesRenamedOrMovedWhileClosedKeepTheirTracksInTheSameScan)
{
    ScratchHome home;
    testing_support::ScratchFolder music;
    struct Case {
        std::string before;
        std::string after;
        float bpm;
    };
    const Case cases[] = {
        { "untagged.wav", "untagged renamed.wav", 121.0f },
        { "untagged to move.wav", "Other folder/untagged to move.wav", 122.0f },
        { "tagged.mp3", "tagged renamed.mp3", 123.0f },
        { "tagged to move.mp3", "Other folder/tagged to move.mp3", 124.0f },
    };
    double hz = 300.0;
    for (const Case& c : cases) {
        hz += 110.0;
        const std::string path = music / c.before;
        ASSERT_TRUE(c.before.ends_with(".mp3") ? testing_support::makeMp3(path, 1.0, 44100, "128", hz)
                                               : testing_support::makeWav(path, 1.0, hz));
    }
    {
        Start first(home, music.path());
        for (const Case& c : cases) {
            first.prepare(c.before, c.bpm);
        }
    }
    fs::create_directories(music / "Other folder");
    for (const Case& c : cases) {
        fs::rename(music / c.before, music / c.after);
    }

    Start next(home, music.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        expectPrepared(next.track(c.after), c.bpm);
    }
    EXPECT_EQ(next.trackCount(), std::size(cases)) << "no file is a second track";
    EXPECT_TRUE(nothingKeptAside(home));
}

// A title is text from a file (here an untagged file's name): in the log
// line that tells the track was found moved, a line feed in it is escaped and
// cannot forge a line of its own.
TEST(AssetMgrMovedFiles, TheFoundMovedLineEscapesTheTitle)
{
    ScratchHome home;
    testing_support::ScratchFolder music;
    const std::string before = "Intro\nAssetMgr: forged.wav";
    const std::string after = "Renamed intro.wav";
    ASSERT_TRUE(testing_support::makeWav(music / before, 1.0));
    {
        Start first(home, music.path());
    }
    fs::rename(music / before, music / after);
    testing_support::LogCapture log;
    Start next(home, music.path());
    EXPECT_EQ(next.trackCount(), 1u);
    int found = 0;
    for (const std::string& line : log.take()) {
        if (line.find("found moved") == std::string::npos) {
            continue;
        }
        ++found;
        EXPECT_NE(line.find("\"Intro\\x0aAssetMgr: forged\" found moved to "), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    }
    EXPECT_EQ(found, 1);
}

// Writes a copy of a WAV file with the same size and the same first and
// last 64 KiB but another middle.
void writeOtherMiddle(const std::string& from, const std::string& to)
{
    std::string bytes = testing_support::readFileBytes(from);
    ASSERT_GT(bytes.size(), 3 * kContentKeyEndBytes);
    for (std::size_t i = kContentKeyEndBytes; i < bytes.size() - kContentKeyEndBytes; ++i) {
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    }
    std::ofstream(to, std::ios::binary) << bytes;
}

// Files of the same size, intro and outro but another middle share a
// content key, never a track: not when one replaces the other under a new
// name while the application is closed (the found file is a new track, the
// old one is kept aside), not when the replacement comes after a scan kept
// the old track aside, and not later. A byte-for-byte copy beside its
// original is a track of its own; the original keeps its cues. The replaced
// file back under another name is its kept track again.
TEST(AssetMgrMovedFiles, FilesSharingAContentKeyNeverShareATrack)
{
    ScratchHome home;
    testing_support::ScratchFolder music;
    testing_support::ScratchFolder away;
    ASSERT_TRUE(testing_support::makeWav(music / "110.wav", 3.0, 440.0));
    ASSERT_TRUE(testing_support::makeWav(music / "115.wav", 3.0, 660.0));
    ASSERT_TRUE(testing_support::makeMp3(music / "tagged.mp3", 1.0));
    {
        Start first(home, music.path());
        first.prepare("110.wav", 110.0f);
        first.prepare("115.wav", 115.0f);
        first.prepare("tagged.mp3", 126.0f);
    }
    // 115 replaced by another middle in one go; 110 taken away for a while.
    writeOtherMiddle(music / "115.wav", music / "118.wav");
    ASSERT_EQ(readFileContentKey(music / "115.wav"), readFileContentKey(music / "118.wav"));
    fs::remove(music / "115.wav");
    fs::rename(music / "110.wav", away / "110.wav");
    fs::copy_file(music / "tagged.mp3", music / "tagged copy.mp3");
    {
        Start next(home, music.path());
        expectUnprepared(next.track("118.wav"));
        expectPrepared(next.track("tagged.mp3"), 126.0f);
        expectUnprepared(next.track("tagged copy.mp3"));
    }
    writeOtherMiddle(away / "110.wav", music / "121.wav");
    {
        Start again(home, music.path());
        expectUnprepared(again.track("121.wav"));
        expectUnprepared(again.track("118.wav"));
        expectPrepared(again.track("tagged.mp3"), 126.0f);
        again.prepare("121.wav", 121.0f);
    }
    fs::rename(away / "110.wav", music / "110 back.wav");
    Start last(home, music.path());
    expectPrepared(last.track("121.wav"), 121.0f);
    expectPrepared(last.track("110 back.wav"), 110.0f);
    EXPECT_EQ(last.trackCount(), 5u);
}

// A file written over at its path while the application was closed, with
// the same size and ends but another middle, is another file: its track is
// decoded and analysed again. One written with the same bytes keeps all.
TEST(AssetMgrMovedFiles, AFileWrittenOverAtItsPathWithAnotherMiddleIsAnalysedAgain)
{
    ScratchHome home;
    testing_support::ScratchFolder music;
    ASSERT_TRUE(testing_support::makeWav(music / "middle.wav", 3.0, 440.0));
    ASSERT_TRUE(testing_support::makeWav(music / "same.wav", 3.0, 550.0));
    {
        Start first(home, music.path());
        first.prepare("middle.wav", 110.0f);
        first.prepare("same.wav", 111.0f);
    }
    writeOtherMiddle(music / "middle.wav", music / "new middle");
    fs::rename(music / "new middle", music / "middle.wav");
    const std::string same = testing_support::readFileBytes(music / "same.wav");
    std::ofstream(music / "same.wav", std::ios::binary | std::ios::trunc) << same;
    // Written later than the start read them, whatever the clock's grain.
    for (const char* name : { "middle.wav", "same.wav" }) {
        fs::last_write_time(music / name, fs::last_write_time(music / name) + std::chrono::seconds(10));
    }
    {
        Start next(home, music.path());
        expectUnprepared(next.track("middle.wav"));
        expectPrepared(next.track("same.wav"), 111.0f);
        EXPECT_EQ(next.trackCount(), 2u);
    }
    Start again(home, music.path());
    expectUnprepared(again.track("middle.wav"));
    expectPrepared(again.track("same.wav"), 111.0f);
}

// A catalog of a version that stored no digests loads whole, and its tracks
// get their digests from the files after the scan (the next save keeps
// them); a digest that is not 64 hexadecimal digits reads as not known.
TEST(AssetMgrMovedFiles, AnOlderCatalogWithoutDigestsGetsThemFilledIn)
{
    ScratchHome home;
    testing_support::ScratchFolder music;
    ASSERT_TRUE(testing_support::makeWav(music / "a.wav", 1.0, 440.0));
    ASSERT_TRUE(testing_support::makeWav(music / "b.wav", 1.0, 550.0));
    {
        Start first(home, music.path());
        first.prepare("a.wav", 120.0f);
    }
    const std::string catalogPath = home.folders->getCatalogPath().toStdString();
    const std::string written = testing_support::readFileBytes(catalogPath);
    ASSERT_NE(written.find("filesha256=\""), std::string::npos);
    const std::regex digest(" filesha256=\"[0-9a-f]{64}\"");
    std::string older = std::regex_replace(written, digest, "");
    ASSERT_EQ(older.find("filesha256"), std::string::npos);
    std::ofstream(catalogPath, std::ios::trunc) << older;
    {
        std::vector<AssetItem*> read;
        ASSERT_TRUE(readAssetListFile(home.folders->getCatalogPath(), zo::vekit::String(), zo::vekit::String(), read));
        EXPECT_EQ(read.size(), 2u);
        for (AssetItem* item : read) {
            EXPECT_TRUE(item->m_properties.getContentKey().isKnown());
            EXPECT_FALSE(item->m_properties.getFileDigest().isKnown());
            delete item;
        }
    }

    {
        Start next(home, music.path()); // waits for every digest
        expectPrepared(next.track("a.wav"), 120.0f);
        expectUnprepared(next.track("b.wav"));
    }
    const std::string saved = testing_support::readFileBytes(catalogPath);
    const auto count = std::distance(std::sregex_iterator(saved.begin(), saved.end(), digest), std::sregex_iterator());
    EXPECT_EQ(count, 2);

    // A damaged digest is not known; the track is read again.
    std::ofstream(catalogPath, std::ios::trunc) << std::regex_replace(saved, digest, " filesha256=\"12zz\"");
    std::vector<AssetItem*> read;
    ASSERT_TRUE(readAssetListFile(home.folders->getCatalogPath(), zo::vekit::String(), zo::vekit::String(), read));
    for (AssetItem* item : read) {
        EXPECT_FALSE(item->m_properties.getFileDigest().isKnown());
        delete item;
    }
    Start last(home, music.path());
    expectPrepared(last.track("a.wav"), 120.0f);
}

} // namespace
} // namespace zo::kesk
