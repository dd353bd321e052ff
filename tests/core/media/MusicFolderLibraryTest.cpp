/*
 * Builds real folders of music files and checks the songs, playlists, cover images, file URLs and
 * log lines that MusicFolderLibrary makes of them. The scanning tests lay out a ScratchFolder with
 * run, makeSong and links, point a library at its music subfolder and look the results up by title
 * or path. The audio comes from the ffmpeg and sox commands, so both must be installed. Ids are
 * compared with each other and with 0, since they follow from paths that lie inside a scratch
 * folder. Where log lines are counted, the LogCapture is created before the scan that writes them.
 */
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/media/MusicFolderLibrary.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"

using testing_support::ScratchFolder;
using zo::kesk::MusicFolderLibrary;
using zo::kesk::MusicLibraryItem;

namespace {

// Runs the command through the shell with its output silenced, so the command text is what a
// failure shows. A failed ASSERT_EQ returns only from this function: the calling test goes on and
// may fail again later on the file that was not made.
void run(const std::string& command)
{
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// Makes a two-second stereo tone whose format ffmpeg picks from the extension of path. Apart from
// the title the tags are the same for each song, which puts them all on one album. Title and path
// stand in single quotes, so spaces are fine but a single quote in either would break the command;
// extraTags goes in unquoted, as further options.
void makeSong(const std::string& path, const std::string& title, const std::string& extraTags = "")
{
    run("ffmpeg -nostdin -y -f lavfi -i sine=frequency=440:duration=2 -ar 44100 -ac 2 -metadata 'title=" + title
        + "' -metadata artist=Artist -metadata album=Album -metadata album_artist='Album Artist' -metadata genre=House "
          "-metadata track=3/12 -metadata date=2019 "
        + extraTags + " '" + path + "'");
}

// Gives the first item with this title, or null when there is none. The pointer leads into items,
// so the vector must outlive it: keep the result of songs() in a variable and do not pass the call
// itself.
const MusicLibraryItem* findTitle(const std::vector<MusicLibraryItem>& items, const std::string& title)
{
    for (const auto& item : items)
        if (item.title == title)
            return &item;
    return nullptr;
}

} // namespace

TEST(MusicFolderLibrary, ListsTaggedSongsWithStableIds)
{
    ScratchFolder dir;
    std::filesystem::create_directories(dir / "music/sub");
    makeSong(dir / "music/one.mp3", "One");
    makeSong(dir / "music/sub/two.flac", "Two");
    dir.write("music/notes.txt", "not a song");
    // Has the extension of a song but no readable tags, so the title looked up below is the file
    // name without its extension.
    dir.write("music/broken.mp3", "not an mp3 either");
    // A link loop is not followed.
    std::filesystem::create_directory_symlink(dir / "music", dir / "music/sub/loop");

    MusicFolderLibrary library(dir / "music");
    ASSERT_TRUE(library.isAuthorised());
    const auto songs = library.songs();
    const MusicLibraryItem* one = findTitle(songs, "One");
    const MusicLibraryItem* two = findTitle(songs, "Two");
    ASSERT_TRUE(one && two);
    // A file that cannot be read is listed, but not playable.
    const MusicLibraryItem* broken = findTitle(songs, "broken");
    ASSERT_TRUE(broken);
    EXPECT_TRUE(broken->assetAddress.empty());
    EXPECT_NE(broken->persistentID, 0u);
    EXPECT_EQ(one->assetAddress, "file://" + dir.path() + "/music/one.mp3");
    EXPECT_EQ(one->artist, "Artist");
    EXPECT_EQ(one->albumTitle, "Album");
    EXPECT_EQ(one->albumArtist, "Album Artist");
    EXPECT_EQ(one->genre, "House");
    // The single tag track=3/12 is split into the track number and the track count.
    EXPECT_EQ(one->albumTrackNumber, 3);
    EXPECT_EQ(one->albumTrackCount, 12);
    EXPECT_EQ(one->year, 2019);
    // MP3 stores whole frames of 1152 samples: the 88200 samples of two seconds need 77 frames, or
    // about 2.01 s, so an exact comparison would fail.
    EXPECT_NEAR(one->playbackDuration, 2.0, 0.1);
    EXPECT_EQ(one->rating, 0);
    EXPECT_EQ(one->playCount, 0);
    EXPECT_NE(one->persistentID, 0u);
    EXPECT_NE(one->persistentID, two->persistentID);
    // The two files lie in different folders and share album and album artist, so the album id
    // must not depend on the folder.
    EXPECT_EQ(one->albumPersistentID, two->albumPersistentID);
    EXPECT_NE(one->albumPersistentID, 0u);
    // The same path gives the same id on every scan.
    EXPECT_EQ(MusicFolderLibrary(dir / "music").songs().front().persistentID, songs.front().persistentID);
    for (const auto& song : songs)
        EXPECT_EQ(song.assetAddress.find("/loop/"), std::string::npos) << song.assetAddress;

    // A folder that does not exist gives a refusal and empty lists, not an exception.
    EXPECT_FALSE(MusicFolderLibrary(dir / "missing").isAuthorised());
    EXPECT_TRUE(MusicFolderLibrary(dir / "missing").songs().empty());
    EXPECT_TRUE(MusicFolderLibrary(dir / "missing").playlists().empty());
}

TEST(MusicFolderLibrary, ARelativeFolderGivesTheSameSongsAsItsAbsolutePath)
{
    ScratchFolder dir;
    std::filesystem::create_directories(dir / "music");
    makeSong(dir / "music/one.mp3", "One");
    const std::filesystem::path before = std::filesystem::current_path();
    // The working directory belongs to the whole process. The library is both made and scanned
    // while it is changed, so that "music/" can be resolved.
    std::filesystem::current_path(dir.path());
    const MusicFolderLibrary relative("music/");
    const auto songs = relative.songs();
    // Restored before the checks, because the ASSERT_EQ below can leave the test early and later
    // tests would then run in the wrong directory.
    std::filesystem::current_path(before);

    // The folder is reported as an absolute path and without the trailing slash it was given.
    EXPECT_EQ(relative.folder(), dir.path() + "/music");
    ASSERT_EQ(songs.size(), 1u);
    EXPECT_EQ(songs[0].assetAddress, "file://" + dir.path() + "/music/one.mp3");
    // Ids must agree between the two spellings, or the same song would count as a different one
    // depending on how the folder was named.
    EXPECT_EQ(songs[0].persistentID, MusicFolderLibrary(dir / "music").songs().at(0).persistentID);
}

TEST(MusicFolderLibrary, M3uFilesArePlaylistsInOrder)
{
    ScratchFolder dir;
    std::filesystem::create_directories(dir / "music/lists");
    makeSong(dir / "music/a.mp3", "A");
    makeSong(dir / "music/b c.mp3", "B");
    makeSong(dir / "outside.mp3", "Outside");
    // Six entries with CRLF line ends, among # lines and a blank one. The first three name songs
    // in the folder: a path relative to the playlist's own folder (music/lists/../b c.mp3), an
    // absolute path and a file URL with an escaped space. The last three must be dropped: a real
    // song outside the music folder, a web address and a file that does not exist.
    dir.write("music/lists/Set.m3u",
        "#EXTM3U\r\n#EXTINF:2,B\r\n../b c.mp3\r\n\r\n" + dir.path() + "/music/a.mp3\r\nfile://" + dir.path()
            + "/music/b%20c.mp3\r\n../../outside.mp3\r\nhttp://example.invalid/stream.mp3\r\n../missing.mp3\r\n");
    const auto lists = MusicFolderLibrary(dir / "music").playlists();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].name, "Set");
    EXPECT_NE(lists[0].persistentID, 0u);
    EXPECT_FALSE(lists[0].isFolder);
    // Three of the six entries remain. "b c.mp3" is named twice and stays twice, since a playlist
    // keeps its repeats and its order.
    ASSERT_EQ(lists[0].items.size(), 3u);
    EXPECT_EQ(lists[0].items[0].title, "B");
    EXPECT_EQ(lists[0].items[1].title, "A");
    EXPECT_EQ(lists[0].items[2].title, "B");
}

TEST(MusicFolderLibrary, EmbeddedArtworkByPersistentId)
{
    ScratchFolder dir;
    std::filesystem::create_directories(dir / "music");
    run("ffmpeg -nostdin -y -f lavfi -i color=c=red:s=16x16 -frames:v 1 '" + (dir / "cover.png") + "'");
    makeSong(dir / "plain.mp3", "Plain");
    // Copies the tone and adds the PNG as a second stream, which ffmpeg stores in an MP3 as an
    // attached picture. The title tag comes along, so art.mp3 is found below as "Plain". plain.mp3
    // itself lies outside the music folder and is not counted.
    run("ffmpeg -nostdin -y -i '" + (dir / "plain.mp3") + "' -i '" + (dir / "cover.png")
        + "' -map 0 -map 1 -c copy -id3v2_version 3 '" + (dir / "music/art.mp3") + "'");
    makeSong(dir / "music/none.mp3", "None");
    MusicFolderLibrary library(dir / "music");
    const auto songs = library.songs();
    ASSERT_EQ(songs.size(), 2u);
    std::vector<uint8_t> image;
    const MusicLibraryItem* art = findTitle(songs, "Plain");
    ASSERT_TRUE(art);
    ASSERT_TRUE(library.artwork(art->persistentID, image));
    ASSERT_GT(image.size(), 8u);
    // A PNG starts with the byte 0x89 and then the letters PNG, so the first letter is at index 1.
    // The picture is handed out in the format it was embedded in.
    EXPECT_EQ(image[1], 'P'); // PNG signature
    EXPECT_FALSE(library.artwork(findTitle(songs, "None")->persistentID, image));
    // An id that belongs to no song is refused in the same way as a song without a picture.
    EXPECT_FALSE(library.artwork(12345, image));
}

TEST(MusicFolderLibrary, FileUrlsRoundTrip)
{
    // Holds a space, a percent sign, a two-byte UTF-8 letter and a lone 0xFF, which is not valid
    // UTF-8. File names on Linux are plain bytes, so each must come back unchanged.
    const std::string path = "/music/a b%c/\xC3\xA9\xFF.mp3";
    const std::string url = MusicFolderLibrary::fileUrl(path);
    EXPECT_EQ(url.rfind("file:///music/a%20b%25c/", 0), 0u);
    EXPECT_EQ(MusicFolderLibrary::pathFromFileUrl(url), path);
    // "%.m" is not a percent sign followed by two hex digits, so it is kept as written.
    EXPECT_EQ(MusicFolderLibrary::pathFromFileUrl("file:///music/100%.mp3"), "/music/100%.mp3");
    // %00 would decode to a zero byte, at which C file calls would end the path; the whole URL is
    // refused with an empty result.
    EXPECT_EQ(MusicFolderLibrary::pathFromFileUrl("file:///a%00b.mp3"), "");
    EXPECT_EQ(MusicFolderLibrary::pathFromFileUrl("http://x/a.mp3"), "");
    EXPECT_EQ(MusicFolderLibrary::fileUrl("relative.mp3"), "");
}

// A WAV whose data ends before its header says (a copy or a recording cut
// short) is a song of the frames it holds, with one log line; a WAV with no
// frames at all is not playable, and a whole one keeps its tags' length.
TEST(MusicFolderLibrary, AWavCutShortIsASongOfWhatItHolds)
{
    ScratchFolder dir;
    std::filesystem::create_directories(dir / "music");
    struct Case {
        const char* name;
        int64_t keptBytes; // of a 10-s 16-bit stereo tone with a 44-byte header; -1 keeps it whole
        bool playable;
        double seconds;
    };
    // One second is 44100 frames of 4 bytes, or 176400 bytes, after the 44-byte header. The third
    // case keeps 7 s and 3 bytes, less than a frame, so the length stays 7.0 s. The fourth loses
    // only its last frame: 440999 of 441000 frames still round to 10.0 s, yet the file counts as
    // cut short.
    const Case cases[] = {
        { "whole", -1, true, 10.0 },
        { "cut to 4 s", 44 + 4 * 176400, true, 4.0 },
        { "cut inside a frame", 44 + 176400 * 7 + 3, true, 7.0 },
        { "one byte short", 44 + 10 * 176400 - 1, true, 10.0 },
        { "header only", 44, false, 0.0 },
    };
    for (const Case& c : cases) {
        const std::string path = dir / (std::string("music/") + c.name + ".wav");
        run("sox -n -r 44100 -c 2 -b 16 '" + path + "' synth 10 sine 440 vol 0.3");
        // Checked before cutting: a longer header from sox would shift each keptBytes and make the
        // expected lengths wrong.
        ASSERT_EQ(std::filesystem::file_size(path), 44u + 10u * 176400u) << "the sizes assume a plain header";
        if (c.keptBytes >= 0)
            std::filesystem::resize_file(path, static_cast<uintmax_t>(c.keptBytes));
    }
    testing_support::LogCapture log;
    const auto songs = MusicFolderLibrary(dir / "music").songs();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MusicLibraryItem* song = findTitle(songs, c.name);
        ASSERT_TRUE(song);
        EXPECT_EQ(song->assetAddress.empty(), !c.playable);
        if (c.playable) {
            EXPECT_NEAR(song->playbackDuration, c.seconds, 0.05);
        }
    }
    EXPECT_TRUE(log.waitFor("is cut short: it holds 4.0 s of the 10.0 s"));
    // The cuts at 4 s, inside a frame and one byte short give a line each; the whole file and the
    // header-only file give none.
    EXPECT_EQ(log.count("is cut short"), 3);
    EXPECT_EQ(log.count("cannot read"), 1) << "the header-only file";
}

// Links a DJ places in the music folder: a collection on another drive
// linked in as a folder, single files linked in, a file replaced by a link
// to its new place. Each linked file is a song under the path the DJ placed
// it at; a file reached twice is one song; a link back up the tree is not
// followed again (one line); a link that leads nowhere or to a pipe is no
// song. The listing stamp sees a linked file retagged.
TEST(MusicFolderLibrary, LinksInTheMusicFolderAreFollowedEachFileOnce)
{
    namespace fs = std::filesystem;
    struct LinkCase {
        const char* what;
        // Lays out dir/music (and dir/elsewhere); answers the song paths
        // expected below dir/music, sorted.
        std::function<std::vector<std::string>(const ScratchFolder&)> layOut;
    };
    const std::vector<LinkCase> cases {
        { "file link out of the folder",
            [](const ScratchFolder& dir) {
                makeSong(dir / "elsewhere/away.mp3", "Away");
                fs::create_symlink(dir / "elsewhere/away.mp3", dir / "music/away.mp3");
                return std::vector<std::string> { "away.mp3" };
            } },
        { "folder link to another drive",
            [](const ScratchFolder& dir) {
                makeSong(dir / "elsewhere/crate/a.mp3", "A");
                makeSong(dir / "elsewhere/crate/deep/b.flac", "B");
                fs::create_directory_symlink(dir / "elsewhere/crate", dir / "music/crate");
                return std::vector<std::string> { "crate/a.mp3", "crate/deep/b.flac" };
            } },
        { "loop back up the tree",
            [](const ScratchFolder& dir) {
                makeSong(dir / "music/sub/one.mp3", "One");
                fs::create_directory_symlink(dir / "music", dir / "music/sub/up");
                // A relative link target is resolved from the folder that holds the link, so ".."
                // in music/sub leads to music, the same place as the absolute link above.
                fs::create_directory_symlink("..", dir / "music/sub/parent");
                return std::vector<std::string> { "sub/one.mp3" };
            } },
        { "same file twice",
            [](const ScratchFolder& dir) {
                makeSong(dir / "music/real.mp3", "Real");
                fs::create_symlink(dir / "music/real.mp3", dir / "music/alias.mp3");
                fs::create_directory_symlink(dir / "music", dir / "music/again");
                // The real file wins over its link although "alias.mp3" sorts before it.
                return std::vector<std::string> { "real.mp3" };
            } },
        { "two links to one file out of the folder",
            [](const ScratchFolder& dir) {
                makeSong(dir / "elsewhere/away.mp3", "Away");
                fs::create_symlink(dir / "elsewhere/away.mp3", dir / "music/b.mp3");
                fs::create_symlink(dir / "elsewhere/away.mp3", dir / "music/a.mp3");
                // With only links to choose from, the first by name is kept, not the first
                // created: b.mp3 is made before a.mp3.
                return std::vector<std::string> { "a.mp3" };
            } },
        { "file replaced by a link",
            [](const ScratchFolder& dir) {
                makeSong(dir / "elsewhere/moved.mp3", "Moved");
                fs::create_symlink("../elsewhere/moved.mp3", dir / "music/moved.mp3");
                return std::vector<std::string> { "moved.mp3" };
            } },
        { "dangling link and a pipe",
            [](const ScratchFolder& dir) {
                fs::create_symlink(dir / "elsewhere/gone.mp3", dir / "music/gone.mp3");
                // Opening a pipe for reading waits for a writer, and there is none here, so a scan
                // that opened it would hang. EXPECT_EQ is used because ASSERT_EQ cannot return
                // from a function that gives back a value.
                EXPECT_EQ(::mkfifo((dir / "elsewhere/pipe.mp3").c_str(), 0600), 0);
                fs::create_symlink(dir / "elsewhere/pipe.mp3", dir / "music/pipe.mp3");
                return std::vector<std::string> {};
            } },
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder dir;
        fs::create_directories(dir / "music/sub");
        fs::create_directories(dir / "elsewhere/crate/deep");
        // The layout must be complete before the library scans; the folders it relies on are made
        // just above, fresh for each case.
        const std::vector<std::string> expected = c.layOut(dir);
        testing_support::LogCapture log;
        const MusicFolderLibrary library(dir / "music");
        std::vector<std::string> found;
        for (const MusicLibraryItem& song : library.songs()) {
            EXPECT_FALSE(song.assetAddress.empty()) << song.title;
            // Cuts the scratch folder and "music/" off the front, leaving a path that can be
            // compared with the expected ones. The songs must also come in that sorted order.
            found.push_back(MusicFolderLibrary::pathFromFileUrl(song.assetAddress).substr((dir / "music/").size()));
        }
        EXPECT_EQ(found, expected);
        if (std::string(c.what) == "loop back up the tree") {
            // Each link once, also when the folder is looked at again.
            library.listingStamp();
            // The links up and parent give one line each. The scan and the stamp both meet them,
            // so a line for each meeting would give more than two.
            EXPECT_EQ(log.count("not followed"), 2);
        }
    }
}

// A file the DJ moved to another drive and linked back in keeps its path,
// so its id: the track stays. A retag through the link changes the stamp.
TEST(MusicFolderLibrary, AFileReplacedByALinkKeepsItsIdAndItsRetagIsSeen)
{
    namespace fs = std::filesystem;
    ScratchFolder dir;
    fs::create_directories(dir / "music");
    fs::create_directories(dir / "drive");
    makeSong(dir / "music/kept.mp3", "Kept");
    const MusicFolderLibrary library(dir / "music");
    const std::vector<MusicLibraryItem> before = library.songs();
    ASSERT_EQ(before.size(), 1u);
    fs::rename(dir / "music/kept.mp3", dir / "drive/kept.mp3");
    fs::create_symlink(dir / "drive/kept.mp3", dir / "music/kept.mp3");
    // Taken after the move and the link, so that a later difference can only come from the retag
    // and not from the file being replaced.
    const uint64_t stamp = library.listingStamp();
    const std::vector<MusicLibraryItem> after = library.songs();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].persistentID, before[0].persistentID);
    EXPECT_EQ(after[0].assetAddress, before[0].assetAddress);
    EXPECT_EQ(after[0].title, "Kept");
    run("ffmpeg -nostdin -y -i '" + (dir / "drive/kept.mp3") + "' -c copy -metadata title=Retagged '"
        + (dir / "drive/tmp.mp3") + "'");
    // ffmpeg cannot rewrite the file it is reading, so the retagged copy is made beside it and
    // then renamed over it. The link in the music folder is untouched and leads to the new file.
    fs::rename(dir / "drive/tmp.mp3", dir / "drive/kept.mp3");
    EXPECT_NE(library.listingStamp(), stamp);
    // The same library object must read the tags again instead of giving back what it found
    // earlier.
    EXPECT_EQ(library.songs().at(0).title, "Retagged");
}
