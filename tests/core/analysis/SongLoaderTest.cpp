/*
 * Checks the two loaders that decode local audio, one opened by path and one by a file address,
 * against tracks generated with sox and ffmpeg. Whatever the source's rate and channel count, both
 * hand out interleaved stereo int16 at 44100 Hz. The tests share one pattern: make a file in a
 * scratch folder, open it, then let readAll call Read until it returns false. SongLoaderMediaLib
 * also puts silence, its pre-pad, in front of MP3 audio, and its tests check the length of that
 * silence.
 */
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/analysis/SongLoaderFile.h"
#include "core/analysis/SongLoaderMediaLib.h"
#include "core/media/MusicFolderLibrary.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"

using testing_support::LogCapture;
using testing_support::ScratchFolder;
using zo::kesk::SongLoader;
using zo::kesk::SongLoaderFile;
using zo::kesk::SongLoaderMediaLib;

namespace {

// The tool's own output is thrown away, so the command is shown on failure. ASSERT leaves only
// this function; the calling test goes on.
void run(const std::string& command)
{
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// Reads the whole track in requests of chunk frames; the interleaved samples.
std::vector<int16_t> readAll(SongLoader& loader, int64_t chunk, int* calls = nullptr)
{
    // Read may deliver fewer frames than asked, so only the delivered part of the block is added.
    // The end is a false return, which must come with zero frames; calls, if given, receives the
    // number of reads before it.
    std::vector<int16_t> all;
    std::vector<int16_t> block(static_cast<size_t>(2 * chunk));
    int n = 0;
    while (true) {
        int64_t frames = chunk;
        if (!loader.Read(block.data(), frames)) {
            EXPECT_EQ(frames, 0);
            break;
        }
        ++n;
        all.insert(all.end(), block.begin(), block.begin() + 2 * frames);
    }
    if (calls)
        *calls = n;
    return all;
}

} // namespace

TEST(SongLoaderFile, ConvertsA48kFileTo44100Frames)
{
    ScratchFolder dir;
    const std::string path = dir / "tone.wav";
    // 480,000 frames at 48 kHz are 10 s, which at 44.1 kHz is 480000 * 147 / 160 = 441,000 frames,
    // with nothing left over. The length can therefore be checked exactly.
    run("sox -n -r 48000 -c 2 -b 16 " + path + " synth 480000s sine 440 sine 660 vol 0.5");
    LogCapture log;
    SongLoaderFile loader;
    ASSERT_TRUE(loader.Open(path));
    // The length is a developer's line on standard error, not the log's.
    EXPECT_EQ(log.count("Decoded length: 441000 samples\n"), 0);
    EXPECT_DOUBLE_EQ(loader.Duration(), 10.0);
    EXPECT_EQ(loader.GetPrePadFrames(), 0);
    // 57345 does not divide 441,000: seven full requests cover 401,415 frames and leave 39,585, so
    // the last one cannot be filled.
    const std::vector<int16_t> pcm = readAll(loader, 57345);
    EXPECT_EQ(pcm.size(), 2u * 441000u);
    // Reading again after the end must give the same answer, false and zero frames.
    int64_t frames = 100;
    std::vector<int16_t> more(200);
    EXPECT_FALSE(loader.Read(more.data(), frames));
    EXPECT_EQ(frames, 0);
}

TEST(SongLoaderFile, MonoSourceGivesEqualChannels)
{
    ScratchFolder dir;
    const std::string path = dir / "mono.wav";
    run("sox -n -r 44100 -c 1 -b 16 " + path + " synth 1 sine 440 vol 0.5");
    SongLoaderFile loader;
    ASSERT_TRUE(loader.Open(path));
    const std::vector<int16_t> pcm = readAll(loader, 4096);
    // ASSERT here, because the loop below reads samples in pairs and relies on an even count.
    ASSERT_EQ(pcm.size(), 2u * 44100u);
    int peak = 0;
    for (size_t i = 0; i < pcm.size(); i += 2) {
        ASSERT_EQ(pcm[i], pcm[i + 1]);
        peak = std::max<int>(peak, pcm[i]);
    }
    // At volume 0.5 the tone peaks near 16384. Had the mono signal been lowered by 3 dB when
    // spread over two channels, the peak would be about 11600 and fail.
    EXPECT_GT(peak, 15000);
}

TEST(SongLoaderFile, MissingDamagedAndFolderPathsFailWithoutACrash)
{
    ScratchFolder dir;
    LogCapture log;
    SongLoaderFile missing;
    const std::string missingPath = dir / "missing.wav";
    EXPECT_FALSE(missing.Open(missingPath));
    EXPECT_EQ(log.count("Failed to open URL " + missingPath + "\n"), 1);

    SongLoaderFile text;
    // The name ends in .wav but the content is plain text, so the content must decide.
    EXPECT_FALSE(text.Open(dir.write("x.wav", "this is not audio at all\n")));
    SongLoaderFile empty;
    EXPECT_FALSE(empty.Open(dir.write("empty.wav", "")));
    SongLoaderFile folder;
    EXPECT_FALSE(folder.Open(dir.path()));

    // Reading an unopened loader delivers nothing.
    std::vector<int16_t> block(64);
    int64_t frames = 32;
    EXPECT_FALSE(text.Read(block.data(), frames));
    EXPECT_EQ(frames, 0);
}

TEST(SongLoaderFile, TruncatedWaveDeliversWhatItHolds)
{
    ScratchFolder dir;
    const std::string path = dir / "cut.wav";
    run("sox -n -r 44100 -c 2 -b 16 " + path + " synth 1 sine 440");
    run("truncate -s 20000 " + path);
    SongLoaderFile loader;
    ASSERT_TRUE(loader.Open(path));
    const std::vector<int16_t> pcm = readAll(loader, 4096);
    // All of its whole frames, and it counts as whole: a WAV states no more
    // than the frames it holds (a recording cut short plays what it kept).
    EXPECT_EQ(pcm.size() / 2, (20000u - 44u) / 4u);
    EXPECT_FALSE(loader.EndedShort());
}

// A file whose header states ten seconds but whose data was cut (a partial
// download) ends short; a whole file, or one missing only its last frames,
// does not: encoder padding and a damaged last frame are no cause to refuse.
TEST(SongLoaderFile, AFileCutWellShortOfItsStatedLengthEndsShort)
{
    ScratchFolder dir;
    const std::string flac = dir / "tone.flac";
    run("sox -n -r 44100 -c 2 -b 16 " + flac + " synth 10 sine 220 vol 0.5");
    const std::string mp3 = dir / "tone.mp3";
    ASSERT_TRUE(testing_support::makeMp3(mp3, 10.0));
    const int64_t flacSize = testing_support::fileSize(flac);
    const int64_t mp3Size = testing_support::fileSize(mp3);
    // Each case names a source file, the bytes to keep of it and the verdict expected. The source
    // is held by reference, which is fine as both strings outlive the table.
    const struct {
        const char* name;
        const std::string& source;
        int64_t keptBytes;
        bool endsShort;
    } cases[] = {
        { "whole.flac", flac, flacSize, false },
        { "half.flac", flac, flacSize / 2, true },
        { "last bytes lost.flac", flac, flacSize - 500, false },
        { "whole.mp3", mp3, mp3Size, false },
        { "half.mp3", mp3, mp3Size / 2, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        std::filesystem::copy_file(c.source, path);
        // The copy is cut and not the source, which later cases still need at full length.
        std::filesystem::resize_file(path, static_cast<uintmax_t>(c.keptBytes));
        SongLoaderFile loader;
        ASSERT_TRUE(loader.Open(path));
        EXPECT_NEAR(loader.Duration(), 10.0, 0.1); // the header's length
        const std::vector<int16_t> pcm = readAll(loader, 8192);
        // Asked after the track was read to its end, since the verdict compares what was delivered
        // with the stated length.
        EXPECT_EQ(loader.EndedShort(), c.endsShort) << pcm.size() / 2 << " frames";
        EXPECT_EQ(std::filesystem::file_size(path), static_cast<uintmax_t>(c.keptBytes)); // never touched
    }
}

// pad is the expected leading silence in frames. The two values used below, 1685 and 533, differ
// by 1152, the length of one MP3 frame.
struct PadCase {
    const char* name;
    const char* ffmpegOptions;
    int64_t pad;
};

class SongLoaderMediaLibPad : public testing::TestWithParam<PadCase> { };

TEST_P(SongLoaderMediaLibPad, Mp3HeaderPadFollowsTheTwoDecodeCheck)
{
    ScratchFolder dir;
    const std::string path = dir / "song name.mp3";
    run(std::string("ffmpeg -nostdin -y -f lavfi -i sine=frequency=440:duration=4 -ar 44100 -ac 2 -c:a libmp3lame ")
        + GetParam().ffmpegOptions + " '" + path + "'");
    // The space in the file name is written as %20, so opening works only if the address is
    // decoded first.
    const std::string address = "file://" + dir.path() + "/song%20name.mp3";

    SongLoaderMediaLib loader;
    ASSERT_TRUE(loader.Open(address));
    EXPECT_EQ(loader.GetPrePadFrames(), GetParam().pad);
    // The silence comes first, in pieces when less is asked.
    std::vector<int16_t> block(2 * 500, 7);
    int64_t frames = 500;
    ASSERT_TRUE(loader.Read(block.data(), frames));
    EXPECT_EQ(frames, 500);
    EXPECT_EQ(block, std::vector<int16_t>(1000, 0));
    std::vector<int16_t> rest(2 * 4000, 7);
    // 4000 frames are asked, but only the rest of the pad may come: 1185 of 1685, or 33 of 533. A
    // read stops where the silence ends and does not mix in audio.
    frames = 4000;
    ASSERT_TRUE(loader.Read(rest.data(), frames));
    EXPECT_EQ(frames, GetParam().pad - 500);
    rest.resize(static_cast<size_t>(2 * frames));
    EXPECT_EQ(rest, std::vector<int16_t>(rest.size(), 0));
    const std::vector<int16_t> audio = readAll(loader, 57345);
    EXPECT_GT(audio.size(), 2u * 44100u * 3u);

    // With the pad imposed as 0 the track opens without leading silence.
    SongLoaderMediaLib again;
    // Set before Open, so that the imposed value takes the place of the one Open would work out.
    again.SetPrePadFrames(0);
    ASSERT_TRUE(again.Open(address));
    EXPECT_EQ(again.GetPrePadFrames(), 0);
    const std::vector<int16_t> direct = readAll(again, 4096);
    // The pad only goes in front: without it the same samples come out, even though this track was
    // read in requests of another size.
    EXPECT_EQ(direct, audio);
}

// With -write_xing 0 ffmpeg leaves out the header frame that states the encoder delay, which leads
// to the smaller pad.
INSTANTIATE_TEST_SUITE_P(Mp3, SongLoaderMediaLibPad,
    testing::Values(PadCase { "DelayHeader", "", 1685 }, PadCase { "NoDelayHeader", "-write_xing 0", 533 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SongLoaderMediaLib, WaveAssetHasNoPadAndBadAddressesFail)
{
    ScratchFolder dir;
    const std::string path = dir / "tone.wav";
    run("sox -n -r 48000 -c 1 -b 16 " + path + " synth 1 sine 440");
    SongLoaderMediaLib loader;
    ASSERT_TRUE(loader.Open("file://" + path));
    EXPECT_EQ(loader.GetPrePadFrames(), 0);
    EXPECT_NEAR(static_cast<double>(readAll(loader, 1000).size()), 2 * 44100.0, 2.0);

    LogCapture log;
    // Four ways to fail: another scheme, a path that is not absolute, a file that does not exist
    // and a file that is no MP3. Each address differs, so one capture can serve the whole loop.
    for (const std::string& address : { std::string("http://example.invalid/a.mp3"), std::string("file://relative.mp3"),
             "file://" + dir.path() + "/missing.mp3", "file://" + dir.write("fake.mp3", "not an mp3") }) {
        SongLoaderMediaLib bad;
        EXPECT_FALSE(bad.Open(address)) << address;
        EXPECT_EQ(log.count(" ### Failed-Asset: " + address), 1) << address;
    }
    SongLoaderMediaLib unopened;
    std::vector<int16_t> block(8);
    int64_t frames = 4;
    EXPECT_FALSE(unopened.Read(block.data(), frames));
    EXPECT_EQ(log.count("object not initialized"), 1);
}

TEST(SongLoaderMediaLib, LocalPathDecodesEscapes)
{
    // An escaped slash is decoded like any other character.
    EXPECT_EQ(SongLoaderMediaLib::LocalPath("file:///music/a%20b%2Fc.mp3"), "/music/a b/c.mp3");
    // A percent sign without two hex digits after it stays as it is.
    EXPECT_EQ(SongLoaderMediaLib::LocalPath("file:///music/100%.mp3"), "/music/100%.mp3");
    // A decoded zero byte would end the path early in C file functions, so the address is refused
    // with an empty result.
    EXPECT_EQ(SongLoaderMediaLib::LocalPath("file:///a%00b.mp3"), "");
    EXPECT_EQ(SongLoaderMediaLib::LocalPath("/music/a.mp3"), "");
}

TEST(SongLoaderMediaLib, DecodesAMusicFolderItemByItsAssetAddress)
{
    ScratchFolder dir;
    std::filesystem::create_directories(dir / "music");
    // The name holds an accented letter in UTF-8, a space and the byte FF, which never occurs in
    // valid UTF-8. The library's address has to carry such bytes through unchanged for the file to
    // be found again.
    const std::string path = dir / "music/caf\xC3\xA9 \xFF.flac";
    run("sox -n -r 48000 -c 1 -b 16 '" + path + "' synth 1 sine 440");
    const auto songs = zo::kesk::MusicFolderLibrary(dir / "music").songs();
    ASSERT_EQ(songs.size(), 1u);
    SongLoaderMediaLib loader;
    ASSERT_TRUE(loader.Open(songs[0].assetAddress));
    EXPECT_EQ(loader.GetPrePadFrames(), 0);
    const std::vector<int16_t> pcm = readAll(loader, 57345);
    EXPECT_NEAR(static_cast<double>(pcm.size()), 2 * 44100.0, 4.0);
    for (size_t i = 0; i < pcm.size(); i += 2)
        ASSERT_EQ(pcm[i], pcm[i + 1]);
}

TEST(SongLoaderFile, OddRatesAndManyChannelsComeOutAsStereoAt44100)
{
    ScratchFolder dir;
    // Six channels at a high rate, mono at a low one, and 22051 Hz, which has no simple ratio to
    // 44100. At 2 s each, all three should come out at 88,200 frames.
    const struct {
        const char* name;
        const char* soxFormat;
    } cases[] = { { "six.wav", "-r 96000 -c 6 -b 24" }, { "low.flac", "-r 8000 -c 1 -b 16" },
        { "odd.wav", "-r 22051 -c 2 -b 16" } };
    for (const auto& c : cases) {
        const std::string path = dir / c.name;
        run(std::string("sox -n ") + c.soxFormat + " " + path + " synth 2 sine 440 vol 0.5");
        SongLoaderFile loader;
        ASSERT_TRUE(loader.Open(path)) << c.name;
        EXPECT_NEAR(loader.Duration(), 2.0, 1e-3) << c.name;
        // Asked before the first read, so the count must be known once the file is open. The read
        // below may differ by 8 samples, which is 4 frames.
        EXPECT_NEAR(static_cast<double>(loader.DecodedFrames()), 88200.0, 2.0) << c.name;
        EXPECT_NEAR(static_cast<double>(readAll(loader, 10000).size()), 2 * 88200.0, 8.0) << c.name;
    }
}
