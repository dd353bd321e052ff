// Song files renamed, moved or replaced while the application is closed, as
// the starts of the application see them: the library read, the music
// folder scanned with what the library knows, the scan merged, and the
// digests read after the scan stored.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/library/files/AssetListFile.h"
#include "core/library/files/FileContentKeyReader.h"
#include "core/library/files/RemovedTracks.h"
#include "core/library/records/AssetItem.h"
#include "core/library/records/TrackKeyText.h"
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
        merge(music);
        // As the session does once the scan's songs are handed over.
        m_library.loadPlaylistFiles();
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
    // The folder scanned again while running, as back in the foreground.
    void rescan(const std::string& music)
    {
        m_scanner.requestRescan();
        ASSERT_TRUE(testing_support::waitUntil([this] { return m_scanner.hasLibraryChanged(); }));
        merge(music);
    }
    void makePlaylist(const std::string& name, const std::vector<std::string>& tracks)
    {
        std::vector<uint32_t> indices;
        for (const std::string& track : tracks) {
            int32_t index = 0;
            ASSERT_TRUE(m_library.database()->getIndexByPersistentID(id(track), index)) << track;
            indices.push_back(static_cast<uint32_t>(index));
        }
        m_library.createPlaylist(zo::vekit::String(name), indices, 0);
    }
    // The persistent ids of a playlist's tracks; 0 for an entry that finds
    // no track.
    std::vector<uint64_t> playlistTracks(const std::string& name)
    {
        std::vector<uint64_t> ids;
        for (const auto& node : m_library.database()->getPlaylists()) {
            if (node->m_name.toStdString() != name) {
                continue;
            }
            for (const auto& item : node->m_items) {
                ids.push_back(item->m_asset != nullptr ? item->m_asset->m_properties.m_persistentID : 0);
            }
        }
        return ids;
    }
    std::size_t trackCount() const { return m_library.knownSongFiles().size(); }
    // Until every track's digest tells its audio format too (a digest of an
    // older version is read again after the scan).
    bool awaitFormats()
    {
        return testing_support::waitUntil([this] {
            m_library.storeFileDigests(m_scanner.takeLateDigests());
            const KnownSongFiles known = m_library.knownSongFiles();
            // A digest without its format is its packets' alone.
            return std::all_of(known.begin(), known.end(),
                [](const auto& file) { return file.second.digest != FileDigest { file.second.digest.bytes }; });
        });
    }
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
    void merge(const std::string& music)
    {
        zo::vekit::SimplePtrArray<AssetProperties*> scanned;
        m_scanner.getTrackProperties(scanned);
        m_library.mergeLibraryScan(scanned);
        m_ids.clear();
        for (const AssetProperties* track : scanned) {
            m_ids[fs::path(MusicFolderLibrary::pathFromFileUrl(track->getFilePath().toStdString()))
                      .lexically_relative(music)
                      .string()]
                = track->m_persistentID;
        }
    }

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

// New tags written over a song file, its audio untouched, as a tagger
// program does it: ffmpeg copies the audio packets under new metadata, and
// the result takes the file's place.
bool retagInPlace(const std::string& path, const std::string& genre, const std::string& title = "")
{
    const std::string copy = path + ".retagged" + fs::path(path).extension().string();
    const std::string command = "ffmpeg -nostdin -v quiet -y -i '" + path + "' -map 0:a -c copy -metadata genre='"
        + genre + "' -metadata comment='" + genre + "'" + (title.empty() ? "" : " -metadata title='" + title + "'")
        + " '" + copy + "'";
    std::error_code error;
    return std::system(command.c_str()) == 0 && (fs::rename(copy, path, error), !error);
}

// A one-second tone in the container the name's extension gives, made by
// ffmpeg.
bool makeTone(const std::string& path, double hz)
{
    const std::string command = "ffmpeg -nostdin -v quiet -y -f lavfi -i sine=frequency=" + std::to_string(hz)
        + ":duration=1 -ac 2 '" + path + "'";
    return std::system(command.c_str()) == 0;
}

// The test's own tag writer: the MP3's ID3v2 tag replaced in place by one of
// another size holding only a title and a genre, and an ID3v1 tag added at
// its end; the MPEG frames between stay as they were.
bool writeId3Tags(const std::string& path, const std::string& title, const std::string& genre)
{
    const std::string bytes = testing_support::readFileBytes(path);
    std::size_t audioStart = 0;
    if (bytes.size() > 10 && bytes.compare(0, 3, "ID3") == 0) {
        audioStart = 10
            + ((static_cast<std::size_t>(bytes[6] & 0x7f) << 21) | ((bytes[7] & 0x7f) << 14) | ((bytes[8] & 0x7f) << 7)
                | (bytes[9] & 0x7f));
    }
    const auto frame = [](const char* id, const std::string& text) {
        const std::size_t size = text.size() + 1;
        std::string out(id, 4);
        out += { static_cast<char>(size >> 24), static_cast<char>(size >> 16), static_cast<char>(size >> 8),
            static_cast<char>(size), '\0', '\0', '\0' };
        return out + text;
    };
    const std::string frames = frame("TIT2", title) + frame("TCON", genre) + std::string(512, '\0');
    const std::size_t size = frames.size();
    std::string tag = "ID3";
    tag += { '\3', '\0', '\0', static_cast<char>((size >> 21) & 0x7f), static_cast<char>((size >> 14) & 0x7f),
        static_cast<char>((size >> 7) & 0x7f), static_cast<char>(size & 0x7f) };
    std::string v1 = "TAG" + title.substr(0, 30);
    v1.resize(128, '\0');
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << tag << frames << bytes.substr(audioStart) << v1;
    return static_cast<bool>(file.flush());
}

// The persistent ids of the tracks kept aside.
std::set<uint64_t> keptAside(const ScratchHome& home)
{
    std::set<uint64_t> ids;
    for (const auto& [id, file] : RemovedTracks(
             zo::vekit::joinPath(home.folders->getPrivatePath(), zo::vekit::String(AssetMgr::kRemovedTracksFolder)))
                                      .knownFiles()) {
        ids.insert(id);
    }
    return ids;
}

bool nothingKeptAside(const ScratchHome& home)
{
    return keptAside(home).empty();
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

// A playlist's tracks renamed or moved while the application was closed stay
// in it: the start that finds them moved keeps them, and so does every start
// after it, which knows them only by their new paths.
TEST(AssetMgrMovedFiles, FilesRenamedOrMovedWhileClosedStayInTheirPlaylists)
{
    ScratchHome home;
    testing_support::ScratchFolder music;
    ASSERT_TRUE(testing_support::makeWav(music / "opener.wav", 1.0, 330.0));
    ASSERT_TRUE(testing_support::makeWav(music / "closer.wav", 1.0, 440.0));
    ASSERT_TRUE(testing_support::makeWav(music / "stays.wav", 1.0, 550.0));
    {
        Start first(home, music.path());
        first.makePlaylist("Set", { "opener.wav", "stays.wav", "closer.wav" });
    }
    fs::create_directories(music / "Moved");
    fs::rename(music / "opener.wav", music / "Moved/opener.wav");
    fs::rename(music / "closer.wav", music / "closer renamed.wav");
    std::vector<uint64_t> expected;
    {
        Start moved(home, music.path());
        expected = { moved.id("Moved/opener.wav"), moved.id("stays.wav"), moved.id("closer renamed.wav") };
        EXPECT_EQ(moved.playlistTracks("Set"), expected);
    }
    Start after(home, music.path());
    EXPECT_EQ(after.playlistTracks("Set"), expected);
}

// The same while the application runs: the scan back in the foreground
// finds the tracks moved, and the next start still has them in the playlist.
TEST(AssetMgrMovedFiles, FilesRenamedWhileRunningStayInTheirPlaylists)
{
    ScratchHome home;
    testing_support::ScratchFolder music;
    ASSERT_TRUE(testing_support::makeWav(music / "opener.wav", 1.0, 330.0));
    ASSERT_TRUE(testing_support::makeWav(music / "stays.wav", 1.0, 550.0));
    std::vector<uint64_t> expected;
    {
        Start running(home, music.path());
        running.makePlaylist("Set", { "opener.wav", "stays.wav" });
        fs::rename(music / "opener.wav", music / "opener renamed.wav");
        running.rescan(music.path());
        expected = { running.id("opener renamed.wav"), running.id("stays.wav") };
        EXPECT_EQ(running.playlistTracks("Set"), expected);
    }
    Start next(home, music.path());
    EXPECT_EQ(next.playlistTracks("Set"), expected);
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

// Files whose tags alone changed while the application was closed, in
// every container the scan reads tags of: retagged by ffmpeg (the audio
// packets copied under new metadata) or by a tag writer in place. Each keeps
// its cues, grid and tempo and takes the new tags; its content key changed,
// its audio digest did not.
TEST(AssetMgrMovedFiles, RetaggedFilesKeepTheirTracksAndTakeTheNewTags)
{
    ScratchHome home;
    testing_support::ScratchFolder music;
    const std::vector<std::string> names
        = { "tagged.mp3", "vorbis.ogg", "lossless.flac", "aac.m4a", "untagged.wav", "own writer.mp3" };
    double hz = 300.0;
    for (const std::string& name : names) {
        hz += 70.0;
        ASSERT_TRUE(name.ends_with(".mp3") ? testing_support::makeMp3(music / name, 1.0, 44100, "128", hz)
                                           : makeTone(music / name, hz));
    }
    std::map<std::string, FileContentKey> keys;
    {
        Start first(home, music.path());
        float bpm = 120.0f;
        for (const std::string& name : names) {
            first.prepare(name, bpm += 1.0f);
            keys[name] = first.track(name).getContentKey();
        }
    }
    for (const std::string& name : names) {
        ASSERT_TRUE(name == "own writer.mp3" ? writeId3Tags(music / name, "Retagged", "House")
                                             : retagInPlace(music / name, "House", "Retagged"));
        ASSERT_NE(readFileContentKey(music / name), keys[name]) << name;
    }
    Start next(home, music.path());
    float bpm = 120.0f;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const AssetProperties track = next.track(name);
        EXPECT_EQ(track.getContentKey(), readFileContentKey(music / name));
        expectPrepared(track, bpm += 1.0f);
        if (name.ends_with(".wav")) {
            continue; // TagLib reads none of the tags ffmpeg writes into a WAV file
        }
        EXPECT_EQ(std::string(track.m_title.c_str()), "Retagged");
        EXPECT_EQ(std::string(track.getGenre().c_str()), "House");
    }
    EXPECT_EQ(next.trackCount(), names.size());
    EXPECT_TRUE(nothingKeptAside(home));
}

// A profile file of the track's analysis, holding text to tell it by.
void writeProfile(const ScratchHome& home, uint64_t id, const std::string& text)
{
    const std::string folder = home.folders->getProfilesPath().toStdString();
    fs::create_directories(folder);
    std::ofstream(folder + "/" + persistentIdText(id).c_str() + ".tnst") << text;
}

// A decoded copy of the track in the song-data cache, as a load leaves it.
std::string writeDecodedCopy(const ScratchHome& home, uint64_t id)
{
    const std::string folder = home.folders->getSongDataPath().toStdString();
    fs::create_directories(folder);
    const std::string path = folder + "/" + persistentIdText(id).c_str() + ".wav";
    std::ofstream(path) << "decoded old audio";
    return path;
}

std::string readProfile(const ScratchHome& home, uint64_t id)
{
    return testing_support::readFileBytes(
        home.folders->getProfilesPath().toStdString() + "/" + persistentIdText(id).c_str() + ".tnst");
}

// Files whose audio moved to another known path while the application was
// closed: two tagged MP3s with equal tags and two WAVs that swapped names,
// and an old version renamed aside as a new one was saved under its name.
// Each audio keeps its cues, tempo and analysis results wherever it went;
// the new version is analysed again, and the old results of no audio stay
// but in the keep of removed tracks.
TEST(AssetMgrMovedFiles, AudioThatMovedToAnotherKnownPathKeepsItsTrack)
{
    ScratchHome home;
    testing_support::ScratchFolder music;
    ASSERT_TRUE(testing_support::makeMp3(music / "a.mp3", 1.0, 44100, "128", 440.0));
    ASSERT_TRUE(testing_support::makeMp3(music / "b.mp3", 1.0, 44100, "128", 550.0));
    ASSERT_TRUE(testing_support::makeWav(music / "c.wav", 1.0, 660.0));
    ASSERT_TRUE(testing_support::makeWav(music / "d.wav", 1.0, 770.0));
    ASSERT_TRUE(testing_support::makeMp3(music / "version.mp3", 1.0, 44100, "128", 880.0));
    ASSERT_TRUE(testing_support::makeMp3(music / "over.mp3", 1.0, 44100, "128", 990.0));
    const std::map<std::string, float> bpms = { { "a.mp3", 121.0f }, { "b.mp3", 122.0f }, { "c.wav", 123.0f },
        { "d.wav", 124.0f }, { "version.mp3", 125.0f }, { "over.mp3", 126.0f } };
    std::map<std::string, uint64_t> ids;
    {
        Start first(home, music.path());
        for (const auto& [name, bpm] : bpms) {
            first.prepare(name, bpm);
            ids[name] = first.id(name);
            writeProfile(home, first.id(name), name);
        }
    }
    const auto swap = [&music](const std::string& x, const std::string& y) {
        fs::rename(music / x, music / "swapping");
        fs::rename(music / y, music / x);
        fs::rename(music / "swapping", music / y);
    };
    swap("a.mp3", "b.mp3");
    swap("c.wav", "d.wav");
    fs::rename(music / "version.mp3", music / "version old.mp3");
    ASSERT_TRUE(testing_support::makeMp3(music / "version.mp3", 1.0, 44100, "128", 1100.0));
    ASSERT_TRUE(testing_support::makeMp3(music / "over.mp3", 1.0, 44100, "128", 1210.0));

    {
        Start next(home, music.path());
        expectPrepared(next.track("a.mp3"), 122.0f);
        expectPrepared(next.track("b.mp3"), 121.0f);
        expectPrepared(next.track("c.wav"), 124.0f);
        expectPrepared(next.track("d.wav"), 123.0f);
        expectPrepared(next.track("version old.mp3"), 125.0f);
        expectUnprepared(next.track("version.mp3"));
        expectUnprepared(next.track("over.mp3"));
        EXPECT_EQ(readProfile(home, ids["a.mp3"]), "b.mp3");
        EXPECT_EQ(readProfile(home, ids["b.mp3"]), "a.mp3");
        EXPECT_EQ(readProfile(home, ids["c.wav"]), "d.wav");
        EXPECT_EQ(readProfile(home, ids["d.wav"]), "c.wav");
        EXPECT_EQ(readProfile(home, next.id("version old.mp3")), "version.mp3");
        EXPECT_EQ(readProfile(home, ids["version.mp3"]), "");
        EXPECT_EQ(readProfile(home, ids["over.mp3"]), "") << "its analysis is made again";
        // A saved deck of a track whose audio moved loads that audio.
        EXPECT_EQ(next.library().currentTrackID(ids["a.mp3"]), ids["b.mp3"]);
        EXPECT_EQ(next.library().currentTrackID(ids["version.mp3"]), next.id("version old.mp3"));
        EXPECT_EQ(next.library().currentTrackID(ids["over.mp3"]), ids["over.mp3"]);
        EXPECT_EQ(next.trackCount(), 7u);
    }
    // The audio no file holds now: what its track held is kept aside.
    EXPECT_EQ(keptAside(home), std::set<uint64_t> { ids["over.mp3"] });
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
// decoded and analysed again, and its old decoded copy and analysis results
// go, also when the writer put the old modification time back. One written
// with the same bytes keeps all.
TEST(AssetMgrMovedFiles, AFileWrittenOverAtItsPathWithAnotherMiddleIsAnalysedAgain)
{
    ScratchHome home;
    testing_support::ScratchFolder music;
    ASSERT_TRUE(testing_support::makeWav(music / "middle.wav", 3.0, 440.0));
    ASSERT_TRUE(testing_support::makeWav(music / "same.wav", 3.0, 550.0));
    ASSERT_TRUE(testing_support::makeWav(music / "time put back.wav", 3.0, 660.0));
    uint64_t putBack = 0;
    {
        Start first(home, music.path());
        first.prepare("middle.wav", 110.0f);
        first.prepare("same.wav", 111.0f);
        first.prepare("time put back.wav", 112.0f);
        putBack = first.id("time put back.wav");
    }
    writeProfile(home, putBack, "old analysis");
    const std::string decodedCopy = writeDecodedCopy(home, putBack);
    for (const char* name : { "middle.wav", "time put back.wav" }) {
        const fs::file_time_type written = fs::last_write_time(music / name);
        writeOtherMiddle(music / name, music / "new middle");
        fs::rename(music / "new middle", music / name);
        // Written later than the start read them, whatever the clock's grain;
        // or the old time put back, as a careful tagger does.
        fs::last_write_time(
            music / name, std::string(name) == "middle.wav" ? written + std::chrono::seconds(10) : written);
    }
    const std::string same = testing_support::readFileBytes(music / "same.wav");
    std::ofstream(music / "same.wav", std::ios::binary | std::ios::trunc) << same;
    fs::last_write_time(music / "same.wav", fs::last_write_time(music / "same.wav") + std::chrono::seconds(10));
    {
        Start next(home, music.path());
        expectUnprepared(next.track("middle.wav"));
        expectUnprepared(next.track("time put back.wav"));
        expectPrepared(next.track("same.wav"), 111.0f);
        EXPECT_EQ(next.trackCount(), 3u);
        EXPECT_EQ(readProfile(home, putBack), "");
        EXPECT_FALSE(fs::exists(decodedCopy));
    }
    Start again(home, music.path());
    expectUnprepared(again.track("middle.wav"));
    expectPrepared(again.track("same.wav"), 111.0f);
}

// A catalog of a version that stored no digests, or the whole file's
// digest ("filesha256", which a retag changes), loads whole; its tracks get
// their audio digests from the files after the scan (the next save keeps
// them). Until then a track is told changed by its size and ends: one
// retagged before its digest was read is analysed again, one retagged after
// keeps all. A digest that is not 64 hexadecimal digits reads as not known.
TEST(AssetMgrMovedFiles, AnOlderCatalogGetsAudioDigestsFilledIn)
{
    ScratchHome home;
    testing_support::ScratchFolder music;
    ASSERT_TRUE(testing_support::makeWav(music / "a.wav", 1.0, 440.0));
    ASSERT_TRUE(testing_support::makeWav(music / "b.wav", 1.0, 550.0));
    ASSERT_TRUE(testing_support::makeMp3(music / "early.mp3", 1.0, 44100, "128", 660.0));
    ASSERT_TRUE(testing_support::makeMp3(music / "late.mp3", 1.0, 44100, "128", 770.0));
    {
        Start first(home, music.path());
        first.prepare("a.wav", 120.0f);
        first.prepare("early.mp3", 121.0f);
        first.prepare("late.mp3", 122.0f);
    }
    const std::string catalogPath = home.folders->getCatalogPath().toStdString();
    const std::string written = testing_support::readFileBytes(catalogPath);
    const std::regex digest(" audiosha256=\"[0-9a-f]{64}\"");
    const std::regex stamp(" filectime=\"[0-9]+\"");
    ASSERT_TRUE(std::regex_search(written, digest));
    ASSERT_TRUE(std::regex_search(written, stamp));
    // As the older version wrote it: the whole file's digest and its time.
    std::string older = std::regex_replace(std::regex_replace(written, stamp, " filemtime=\"1\""), digest,
        " filesha256=\"0000000000000000000000000000000000000000000000000000000000000001\"");
    ASSERT_FALSE(std::regex_search(older, digest));
    std::ofstream(catalogPath, std::ios::trunc) << older;
    {
        std::vector<AssetItem*> read;
        ASSERT_TRUE(readAssetListFile(home.folders->getCatalogPath(), zo::vekit::String(), zo::vekit::String(), read));
        EXPECT_EQ(read.size(), 4u);
        for (AssetItem* item : read) {
            EXPECT_TRUE(item->m_properties.getContentKey().isKnown());
            EXPECT_FALSE(item->m_properties.getFileDigest().isKnown());
            delete item;
        }
    }
    ASSERT_TRUE(retagInPlace(music / "early.mp3", "Retagged before the digest"));
    {
        Start next(home, music.path()); // waits for every digest
        expectPrepared(next.track("a.wav"), 120.0f);
        expectUnprepared(next.track("b.wav"));
        expectUnprepared(next.track("early.mp3"));
        expectPrepared(next.track("late.mp3"), 122.0f);
    }
    const std::string saved = testing_support::readFileBytes(catalogPath);
    const auto count = std::distance(std::sregex_iterator(saved.begin(), saved.end(), digest), std::sregex_iterator());
    EXPECT_EQ(count, 4);
    ASSERT_TRUE(retagInPlace(music / "late.mp3", "Retagged after the digest"));
    {
        Start again(home, music.path());
        expectPrepared(again.track("late.mp3"), 122.0f);
    }

    // A damaged digest is not known; the track is read again.
    const std::string resaved = testing_support::readFileBytes(catalogPath);
    std::ofstream(catalogPath, std::ios::trunc) << std::regex_replace(resaved, digest, " audiosha256=\"12zz\"");
    std::vector<AssetItem*> read;
    ASSERT_TRUE(readAssetListFile(home.folders->getCatalogPath(), zo::vekit::String(), zo::vekit::String(), read));
    for (AssetItem* item : read) {
        EXPECT_FALSE(item->m_properties.getFileDigest().isKnown());
        delete item;
    }
    Start last(home, music.path());
    expectPrepared(last.track("a.wav"), 120.0f);
    expectPrepared(last.track("late.mp3"), 122.0f);
}

// One change another program makes to a song file; it answers the file's
// name afterwards.
struct FileChange {
    const char* what;
    std::function<std::string(const fs::path& music, const std::string& name)> apply;
};

const FileChange kRetag { "retagged", [](const fs::path& music, const std::string& name) {
                             EXPECT_TRUE(retagInPlace(music / name, "Techno", "Retitled by a tagger"));
                             return name;
                         } };
const FileChange kRename { "renamed", [](const fs::path& music, const std::string& name) {
                              const std::string to = "Renamed " + name;
                              fs::rename(music / name, music / to);
                              return to;
                          } };
const FileChange kMove { "moved", [](const fs::path& music, const std::string& name) {
                            const std::string to = "Artist/Album/" + fs::path(name).filename().string();
                            fs::create_directories(music / "Artist/Album");
                            fs::rename(music / name, music / to);
                            return to;
                        } };
// A cover picture added to the tags (ffmpeg copies the audio packets).
const FileChange kCoverArt { "cover art added", [](const fs::path& music, const std::string& name) {
                                const std::string path = music / name;
                                const std::string cover = path + ".png";
                                const std::string with = path + ".cover" + fs::path(name).extension().string();
                                const std::string command
                                    = "ffmpeg -nostdin -v quiet -y -f lavfi -i color=c=red:s=64x64 -frames:v 1 '"
                                    + cover + "' && ffmpeg -nostdin -v quiet -y -i '" + path + "' -i '" + cover
                                    + "' -map 0:a -map 1 -c copy -disposition:v attached_pic '" + with + "'";
                                EXPECT_EQ(std::system(command.c_str()), 0) << name;
                                fs::rename(with, path);
                                fs::remove(cover);
                                return name;
                            } };

// Two changes at once, as a tagger that names files from their tags makes
// them, in both orders, while the application was closed and while it ran
// (a scan between the two): each track keeps its cues, grid and tempo under
// the file's new path and tags, and becomes no second track. The quick key
// (size and ends) changed with the tags; the audio digest decides.
TEST(AssetMgrMovedFiles, FilesChangedTwiceAtOnceKeepTheirTracks)
{
    struct Case {
        const char* name;
        const FileChange& first;
        const FileChange& second;
    };
    const Case cases[] = {
        { "song.mp3", kRename, kRetag },
        { "song.mp3", kRetag, kRename },
        { "song.mp3", kMove, kRetag },
        { "song.mp3", kRetag, kMove },
        { "song.ogg", kMove, kRetag },
        { "song.flac", kRetag, kRename },
        { "song.mp3", kCoverArt, kMove },
        { "song.mp3", kRetag, kCoverArt },
    };
    for (const bool running : { false, true }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ": " + c.first.what + ", then " + c.second.what
                + (running ? ", while running" : ", while closed"));
            ScratchHome home;
            testing_support::ScratchFolder music;
            ASSERT_TRUE(std::string(c.name).ends_with(".mp3") ? testing_support::makeMp3(music / c.name, 1.0)
                                                              : makeTone(music / c.name, 550.0));
            // Another file stays as it was: it keeps its own.
            ASSERT_TRUE(testing_support::makeWav(music / "other.wav", 1.0, 660.0));
            std::string name = c.name;
            {
                Start start(home, music.path());
                start.prepare(name, 124.0f);
                start.prepare("other.wav", 125.0f);
                if (running) {
                    name = c.first.apply(music.path(), name);
                    start.rescan(music.path());
                    name = c.second.apply(music.path(), name);
                    start.rescan(music.path());
                    expectPrepared(start.track(name), 124.0f);
                    EXPECT_EQ(start.trackCount(), 2u);
                }
            }
            if (!running) {
                name = c.second.apply(music.path(), c.first.apply(music.path(), name));
            }
            Start next(home, music.path());
            expectPrepared(next.track(name), 124.0f);
            expectPrepared(next.track("other.wav"), 125.0f);
            if (&c.first == &kRetag || &c.second == &kRetag) {
                EXPECT_EQ(std::string(next.track(name).m_title.c_str()), "Retitled by a tagger");
            }
            EXPECT_EQ(next.trackCount(), 2u);
            EXPECT_TRUE(nothingKeptAside(home));
        }
    }
}

// The file cut to its first half, as an interrupted copy leaves it.
void cutToHalf(const fs::path& path)
{
    fs::resize_file(path, fs::file_size(path) / 2);
}

// A file cut short (while closed, or while running) is a track of other
// audio: it is analysed again, and what the track held is kept aside as a
// removed track's is. The whole file put back, at its path or under another
// name beside the cut one, gets it all back.
TEST(AssetMgrMovedFiles, AFileCutShortKeepsItsCuesAsideUntilItsAudioReturns)
{
    struct Case {
        const char* name;
        const char* backAs;
    };
    const Case cases[] = {
        { "cut.wav", "cut.wav" },
        { "cut.wav", "Copied again/cut.wav" },
        { "cut.mp3", "cut.mp3" },
        { "cut.mp3", "cut (1).mp3" },
    };
    testing_support::ScratchFolder spare;
    for (const bool running : { false, true }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(
                std::string(c.name) + " back as " + c.backAs + (running ? ", while running" : ", while closed"));
            ScratchHome home;
            testing_support::ScratchFolder music;
            ASSERT_TRUE(std::string(c.name).ends_with(".mp3")
                    ? testing_support::makeMp3(music / c.name, 4.0, 44100, "128", 440.0)
                    : testing_support::makeWav(music / c.name, 4.0, 440.0));
            const fs::path whole = spare / "whole";
            fs::copy_file(music / c.name, whole, fs::copy_options::overwrite_existing);
            const auto restore = [&] {
                fs::create_directories(fs::path(music / c.backAs).parent_path());
                fs::copy_file(whole, music / c.backAs, fs::copy_options::overwrite_existing);
            };
            {
                Start start(home, music.path());
                start.prepare(c.name, 126.0f);
                if (running) {
                    cutToHalf(music / c.name);
                    start.rescan(music.path());
                    expectUnprepared(start.track(c.name));
                    restore();
                    start.rescan(music.path());
                    expectPrepared(start.track(c.backAs), 126.0f);
                    continue;
                }
            }
            cutToHalf(music / c.name);
            {
                Start cut(home, music.path());
                expectUnprepared(cut.track(c.name));
            }
            EXPECT_FALSE(nothingKeptAside(home)) << "what the track held is kept aside";
            restore();
            Start back(home, music.path());
            expectPrepared(back.track(c.backAs), 126.0f);
            if (std::string(c.backAs) != c.name) {
                expectUnprepared(back.track(c.name));
                EXPECT_EQ(back.trackCount(), 2u);
            } else {
                EXPECT_EQ(back.trackCount(), 1u);
            }
        }
    }
}

// The same data under a header that states other channels, another rate or
// another sample size (a canonical 44-byte header, as makeWav writes it).
void restateWavHeader(const fs::path& path, uint16_t channels, uint32_t rate, uint16_t bits)
{
    std::string bytes = testing_support::readFileBytes(path);
    const auto put = [&bytes](std::size_t at, uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes[at + i] = static_cast<char>(value >> (8 * i));
        }
    };
    put(22, channels, 2);
    put(24, rate, 4);
    put(28, rate * channels * bits / 8, 4);
    put(32, channels * bits / 8, 2);
    put(34, bits, 2);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A WAV whose header alone changed (its data the same bytes) plays other
// audio: its track is analysed again, while closed and while running. One
// written again with the same header keeps all.
TEST(AssetMgrMovedFiles, AWavWhoseHeaderAloneChangedIsAnalysedAgain)
{
    struct Case {
        const char* name;
        uint16_t channels;
        uint32_t rate;
        uint16_t bits;
    };
    const Case cases[] = {
        { "rate.wav", 2, 48000, 16 },
        { "channels.wav", 1, 44100, 16 },
        { "bits.wav", 2, 44100, 24 },
        { "same.wav", 2, 44100, 16 },
    };
    for (const bool running : { false, true }) {
        SCOPED_TRACE(running ? "while running" : "while closed");
        ScratchHome home;
        testing_support::ScratchFolder music;
        double hz = 300.0;
        for (const Case& c : cases) {
            ASSERT_TRUE(testing_support::makeWav(music / c.name, 1.0, hz += 110.0));
        }
        const auto restate = [&] {
            for (const Case& c : cases) {
                restateWavHeader(music / c.name, c.channels, c.rate, c.bits);
            }
        };
        const auto expectAnalysedAgain = [&](Start& start) {
            for (const Case& c : cases) {
                SCOPED_TRACE(c.name);
                if (std::string(c.name) == "same.wav") {
                    expectPrepared(start.track(c.name), 130.0f);
                } else {
                    expectUnprepared(start.track(c.name));
                }
            }
            EXPECT_EQ(start.trackCount(), std::size(cases));
        };
        {
            Start start(home, music.path());
            for (const Case& c : cases) {
                start.prepare(c.name, 130.0f);
            }
            if (running) {
                restate();
                start.rescan(music.path());
                expectAnalysedAgain(start);
            }
        }
        if (!running) {
            restate();
        }
        Start next(home, music.path());
        expectAnalysedAgain(next);
    }
}

// A catalog whose digests have no audio format (an older version's) sees no
// track as changed: each keeps its analysis, and its format is read after
// the scan and saved.
TEST(AssetMgrMovedFiles, DigestsWithoutAFormatKeepTheirTracksAndGetOne)
{
    ScratchHome home;
    testing_support::ScratchFolder music;
    ASSERT_TRUE(testing_support::makeWav(music / "a.wav", 1.0, 440.0));
    ASSERT_TRUE(testing_support::makeMp3(music / "b.mp3", 1.0, 44100, "128", 550.0));
    {
        Start first(home, music.path());
        first.prepare("a.wav", 120.0f);
        first.prepare("b.mp3", 121.0f);
    }
    const std::string catalogPath = home.folders->getCatalogPath().toStdString();
    const std::regex format(" audioformat=\"[0-9A-F]{16}\"");
    const std::string written = testing_support::readFileBytes(catalogPath);
    ASSERT_EQ(std::distance(std::sregex_iterator(written.begin(), written.end(), format), std::sregex_iterator()), 2);
    std::ofstream(catalogPath, std::ios::trunc) << std::regex_replace(written, format, "");
    {
        Start next(home, music.path());
        expectPrepared(next.track("a.wav"), 120.0f);
        expectPrepared(next.track("b.mp3"), 121.0f);
        EXPECT_TRUE(next.awaitFormats());
    }
    const std::string saved = testing_support::readFileBytes(catalogPath);
    EXPECT_EQ(std::distance(std::sregex_iterator(saved.begin(), saved.end(), format), std::sregex_iterator()), 2);
    restateWavHeader(music / "a.wav", 1, 44100, 16);
    Start last(home, music.path());
    expectUnprepared(last.track("a.wav"));
    expectPrepared(last.track("b.mp3"), 121.0f);
}

// Three files of the same audio, each a track with its own cues: tagged
// copies (other tags, so other content keys) or byte-for-byte copies. Two
// swap names and one is cut short in one closed spell: each whole file keeps
// its own track's cues wherever it went (of byte-for-byte copies, those at
// its path), the cut one is analysed again, and no twin takes the cut
// file's cues; they are kept aside and come back with the whole file.
TEST(AssetMgrMovedFiles, TwinsThatSwapWhileOneIsCutShortKeepTheirOwn)
{
    struct Case {
        const char* kind;
        std::string swapped[2];
        std::string cut;
        std::map<std::string, float> after; // 0: analysed again
        std::string copiedBack; // the cut file's whole audio, from the copy of this one
    };
    const Case cases[] = {
        { "tagged", { "a.mp3", "b.mp3" }, "b.mp3", { { "a.mp3", 102.0f }, { "b.mp3", 0.0f }, { "c.mp3", 103.0f } },
            "a.mp3" },
        { "byte for byte", { "a.wav", "b.wav" }, "c.wav",
            { { "a.wav", 101.0f }, { "b.wav", 102.0f }, { "c.wav", 0.0f } }, "c.wav" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ScratchHome home;
        testing_support::ScratchFolder music;
        testing_support::ScratchFolder spare;
        const std::string ext = fs::path(c.cut).extension().string();
        const std::vector<std::string> names = { "a" + ext, "b" + ext, "c" + ext };
        if (ext == ".wav") {
            for (const std::string& name : names) {
                ASSERT_TRUE(testing_support::makeWav(music / name, 4.0, 440.0));
            }
        } else {
            ASSERT_TRUE(testing_support::makeMp3(music / names[0], 4.0, 44100, "128", 440.0));
            for (const std::string& name : { names[1], names[2] }) {
                fs::copy_file(music / names[0], music / name);
                ASSERT_TRUE(writeId3Tags(music / name, "Twin " + name, "House"));
            }
        }
        for (const std::string& name : names) {
            fs::copy_file(music / name, spare / name);
        }
        {
            Start first(home, music.path());
            float bpm = 100.0f;
            for (const std::string& name : names) {
                first.prepare(name, bpm += 1.0f);
            }
        }
        fs::rename(music / c.swapped[0], music / "swapping");
        fs::rename(music / c.swapped[1], music / c.swapped[0]);
        fs::rename(music / "swapping", music / c.swapped[1]);
        cutToHalf(music / c.cut);
        {
            Start next(home, music.path());
            for (const auto& [name, bpm] : c.after) {
                SCOPED_TRACE(name);
                if (bpm == 0.0f) {
                    expectUnprepared(next.track(name));
                } else {
                    expectPrepared(next.track(name), bpm);
                }
            }
            EXPECT_EQ(next.trackCount(), 3u);
        }
        fs::copy_file(spare / c.copiedBack, music / c.cut, fs::copy_options::overwrite_existing);
        Start back(home, music.path());
        expectPrepared(back.track(c.cut), 100.0f + 1.0f + static_cast<float>(c.copiedBack[0] - 'a'));
    }
}

} // namespace
} // namespace zo::kesk
