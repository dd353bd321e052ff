/*
 * Runs one import from stream to disk with the real engine, import process and network code,
 * against a local HTTP server and an offline audio driver. A generated MP3 is served as the track,
 * and the import writes into a scratch folder. The test polls for the finished message, stops the
 * process, then polls the two cache files. The frame count of an independent ffmpeg decode is the
 * reference.
 */
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "ProcessingTestFiles.h"
#include "core/audio/engine/AudioEngine.h"
#include "core/audio/stream/WaveFile.h"
#include "core/library/records/AssetProperties.h"
#include "core/net/NetworkStatus.h"
#include "core/processing/SongLibProcess.h"
#include "platform/audio/OfflineAudioDriver.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "vekit/base/UIMessageType.h"

// A SoundCloud track streamed from the loopback server is imported into the
// song-data cache: the WAV file holds the decoded frames and the plot exists.
TEST(StreamImport, WritesTheCacheWaveAndItsPlotFromAStream)
{
    testing_support::ScratchFolder home;
    const std::string mp3 = home / "fixture.mp3";
    ASSERT_TRUE(testing_support::makeMp3(mp3, 3.0));
    // Taken from the same MP3 the server hands out, so the encoder's padding is in both counts.
    const int64_t expectedFrames = testing_support::ffmpegDecodedFrames(mp3);
    testing_support::LoopbackHttpServer server;
    server.answer("/tracks/1/stream", testing_support::ScriptedResponse::ok(testing_support::readFileBytes(mp3)));
    // The status is static and outlives this test, so the last line of the test sets it back.
    zo::kesk::NetworkStatus::setStatus(zo::kesk::NetworkStatus::kReachableViaWiFi);

    zo::kesk::AudioEngine engine;
    engine.setDriverFactory(zo::platform::audio::OfflineAudioDriver::factory({}));
    engine.Initialize();
    engine.Start();
    auto map = std::make_shared<zo::kesk::DirectoryMap>(zo::vekit::String(home.path()), zo::vekit::String(""));
    std::filesystem::create_directories(map->getSongDataPath().toStdString());
    const std::string key = "00000000000000D1";
    const std::string wav = map->getSongDataPath().toStdString() + "/" + key + ".wav";
    const std::string plot = map->getSongDataPath().toStdString() + "/" + key + ".plot";

    {
        // The block ends the process before the files are read and while the engine it samples
        // through still runs.
        zo::kesk::SongLibProcess process;
        ASSERT_TRUE(process.start(map, engine.Sampler()));
        zo::kesk::AssetProperties track(true);
        track.m_resID = AssetResID(1, kResTypeSoundCloudTrack);
        track.m_guid = key.c_str();
        track.setFilePath(zo::vekit::String(server.url("/tracks/1/stream?oauth_token=t")));
        track.setCacheFilePath(zo::vekit::String(wav));
        track.setDurationSeconds(3);
        int position = 1;
        ASSERT_TRUE(process.queueImport(track, position));
        // Kept outside the lambda: each poll collects into a new array, so a finish seen once must
        // survive later polls.
        bool finished = false;
        ASSERT_TRUE(waitUntil([&] {
            zo::vekit::SimplePtrArray<zo::vekit::UIMessage*> out;
            process.collectMessages(out);
            for (const auto* message : out) {
                finished = finished || message->getType() == kUIMsgStreamImportFinished;
            }
            return finished;
        }));
        process.stop();
    }
    // Stays -1 while the file cannot be opened, which is outside the tolerance of 2304 frames
    // either way.
    int64_t frames = -1;
    EXPECT_TRUE(waitUntil([&] {
        zo::kesk::WaveFile file;
        frames = file.Open(zo::vekit::String(wav)) ? file.Frames() : -1;
        return frames == expectedFrames || std::abs(frames - expectedFrames) <= 2 * 1152;
    }));
    // Repeats the check after the wait so that a timeout also reports both counts.
    EXPECT_NEAR(static_cast<double>(frames), static_cast<double>(expectedFrames), 2 * 1152);
    EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(plot) && std::filesystem::file_size(plot) > 0; }));
    engine.Shutdown();
    zo::kesk::NetworkStatus::setStatus(zo::kesk::NetworkStatus::kNotReachable);
}
