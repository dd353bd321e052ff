#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/library/files/FileContentKeyReader.h"
#include "core/library/files/FileDigestReader.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/ScratchFolder.h"

namespace {

using zo::kesk::FileDigest;
using zo::kesk::readFileContentKey;
using zo::kesk::readFileDigest;
namespace fs = std::filesystem;

// The same audio with other tags, as a tagger program writes it: ffmpeg
// copying the audio packets and writing new metadata.
bool retag(const std::string& from, const std::string& to, const std::string& genre)
{
    const std::string command = "ffmpeg -nostdin -v quiet -y -i '" + from + "' -map 0:a -c copy -metadata genre='"
        + genre + "' -metadata comment='retagged by a test' -metadata title='Another title' '" + to + "'";
    return std::system(command.c_str()) == 0;
}

// A tone in the given container, made by ffmpeg.
bool makeTone(const std::string& path, double hz)
{
    const std::string command = "ffmpeg -nostdin -v quiet -y -f lavfi -i sine=frequency=" + std::to_string(hz)
        + ":duration=1 -ac 2 '" + path + "'";
    return std::system(command.c_str()) == 0;
}

// The digest of a song's audio packets: the same for every retagging in
// each container read (ID3v2 and ID3v1, Vorbis comments, FLAC and MP4 tags,
// WAV chunks) though the file's size and ends change, and another for
// other audio in the same container.
TEST(FileDigestReader, RetaggedFilesKeepTheirDigestAndOtherAudioChangesIt)
{
    testing_support::ScratchFolder folder;
    for (const char* extension : { ".mp3", ".ogg", ".flac", ".m4a", ".wav", ".opus" }) {
        SCOPED_TRACE(extension);
        const std::string song = folder / (std::string("song") + extension);
        const std::string tagged = folder / (std::string("tagged") + extension);
        const std::string other = folder / (std::string("other") + extension);
        ASSERT_TRUE(makeTone(song, 440.0));
        ASSERT_TRUE(retag(song, tagged, "Techno"));
        ASSERT_TRUE(makeTone(other, 660.0));
        ASSERT_NE(readFileContentKey(song), readFileContentKey(tagged)) << "the tags changed the file";
        const FileDigest digest = readFileDigest(song);
        EXPECT_TRUE(digest.isKnown());
        EXPECT_EQ(readFileDigest(tagged), digest);
        EXPECT_NE(readFileDigest(other), digest);
    }
    // An MP3 tagged by ID3v1 at its end and an APE tag after it.
    const std::string mp3 = folder / "song.mp3";
    const std::string v1 = folder / "v1.mp3";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v quiet -y -i '" + mp3 + "' -c copy -write_id3v1 1 -metadata genre=Jazz '"
                  + v1 + "'")
                              .c_str()),
        0);
    std::ofstream(v1, std::ios::binary | std::ios::app)
        << std::string("APETAGEX\xd0\x07\0\0", 12) << std::string(20, '\0');
    EXPECT_EQ(readFileDigest(v1), readFileDigest(mp3));
}

// A file that cannot be read as audio, an empty one, a folder and a read cut
// short have no digest; a link (the music folder's are followed) has that of
// the file it names.
TEST(FileDigestReader, NoDigestWithoutReadableAudio)
{
    testing_support::ScratchFolder folder;
    const std::string song = folder / "long.wav";
    ASSERT_TRUE(testing_support::makeWav(song, 30.0));
    ASSERT_TRUE(readFileDigest(song).isKnown());
    fs::create_symlink(song, folder / "link.wav");
    EXPECT_EQ(readFileDigest(folder / "link.wav"), readFileDigest(song));
    EXPECT_FALSE(readFileDigest(folder / "missing.mp3").isKnown());
    EXPECT_FALSE(readFileDigest(folder.write("empty.mp3", "")).isKnown());
    EXPECT_FALSE(readFileDigest(folder.write("text.mp3", std::string(100000, 'x'))).isKnown());
    fs::create_directories(folder / "folder.mp3");
    EXPECT_FALSE(readFileDigest(folder / "folder.mp3").isKnown());
    int asked = 0;
    EXPECT_FALSE(readFileDigest(song, [&asked] { return ++asked < 2; }).isKnown()) << "stopped";
    EXPECT_EQ(asked, 2);
}

} // namespace
