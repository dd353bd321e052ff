/*
 * Streams MP3 data from a local HTTP or HTTPS server through SongLoaderStream and checks the
 * decoded frames, the waiting, the teardown and the failures. The server is given its scripted
 * answers first; then a loader opens the address and readAll pulls frames until Read returns
 * false. Open succeeds even for streams that turn out bad, so errors show only while reading, as
 * missing frames and a log line. Frame counts from ffmpeg serve as the yardstick. The last test
 * goes one level down and reads raw bytes from RemoteSession's ring buffer.
 */
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/analysis/RemoteSession.h"
#include "core/analysis/SongLoaderStream.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "tests/support/net/TestCertificateAuthority.h"

using testing_support::LoopbackHttpServer;
using testing_support::ScriptedResponse;
using zo::kesk::RemoteSession;
using zo::kesk::SongLoaderStream;

namespace {

using Clock = std::chrono::steady_clock;

// A 4-s tone as MP3, made once for the binary.
const std::string& toneMp3()
{
    // The folder must be declared before the bytes, since the function that fills them writes into
    // it. Both are set up on the first call only; if the MP3 cannot be made, the empty string is
    // kept for the later calls too.
    static testing_support::ScratchFolder folder;
    static const std::string bytes = [] {
        const std::string path = folder / "tone.mp3";
        return testing_support::makeMp3(path, 4.0) ? testing_support::readFileBytes(path) : std::string();
    }();
    return bytes;
}

int64_t toneFramesByFfmpeg()
{
    static testing_support::ScratchFolder folder;
    // ffmpeg runs once and its count is kept, as several tests compare against it.
    static const int64_t frames = [] {
        const std::string path = folder.write("tone.mp3", toneMp3());
        return testing_support::ffmpegDecodedFrames(path);
    }();
    return frames;
}

// What readAll gathered. endedWithZero tells whether the read that reported the end carried no
// frames; emptyReads counts reads that brought nothing although the stream was still going on.
struct Decoded {
    std::vector<int16_t> samples;
    bool endedWithZero = true;
    int emptyReads = 0;
};

// Reads until the loader reports the end, chunk frames at a time.
Decoded readAll(SongLoaderStream& loader, int64_t chunk, std::chrono::seconds limit = std::chrono::seconds(20))
{
    Decoded decoded;
    std::vector<int16_t> buffer(static_cast<std::size_t>(chunk) * 2);
    const auto start = Clock::now();
    // The limit is checked between reads only; it ends a stream that never finishes but does not
    // interrupt a Read that blocks.
    while (Clock::now() - start < limit) {
        // frames goes in as the number wanted and comes out as the number delivered, so it has to
        // be set again on each pass.
        int64_t frames = chunk;
        const bool more = loader.Read(buffer.data(), frames);
        // The samples are added before the end is checked, so frames that came with the final read
        // are not lost.
        decoded.samples.insert(decoded.samples.end(), buffer.begin(), buffer.begin() + frames * 2);
        if (!more) {
            decoded.endedWithZero = frames == 0;
            return decoded;
        }
        decoded.emptyReads += frames == 0 ? 1 : 0;
    }
    // Adds a failure without leaving the function; the caller still gets what was read so far.
    ADD_FAILURE() << "the stream did not end";
    return decoded;
}

} // namespace

TEST(SongLoaderStream, DecodesAnMp3StreamLikeFfmpegAndHandsFramesOutInOrder)
{
    ASSERT_FALSE(toneMp3().empty());
    // The capture has to start before the streams do, as it is searched below for the token and
    // the server's address.
    testing_support::LogCapture log;
    LoopbackHttpServer server;
    server.answer("/stream", ScriptedResponse::ok(toneMp3(), "audio/mpeg"));

    SongLoaderStream whole;
    ASSERT_TRUE(whole.Open(server.url("/stream?oauth_token=secret")));
    const Decoded big = readAll(whole, SongLoaderStream::kPcmFrames);
    SongLoaderStream pieces;
    ASSERT_TRUE(pieces.Open(server.url("/stream?oauth_token=secret")));
    // Requests of 1000 frames do not line up with the 1152 frames an MP3 frame decodes to, so the
    // loader has to carry leftovers from one call to the next.
    const Decoded small = readAll(pieces, 1000);

    const int64_t frames = static_cast<int64_t>(big.samples.size() / 2);
    // The decoders may differ by two MP3 frames of 1152 each, 2304 in all or about 52 ms, since
    // they treat the start and end of a stream differently.
    EXPECT_NEAR(static_cast<double>(frames), static_cast<double>(toneFramesByFfmpeg()), 2 * 1152);
    EXPECT_GT(frames, 44100 * 3);
    EXPECT_TRUE(big.endedWithZero);
    EXPECT_EQ(small.samples, big.samples);
    // An address can carry an access token in its query, so neither the token nor the host may
    // reach a log line.
    for (const std::string& line : log.take()) {
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
        EXPECT_EQ(line.find("127.0.0.1"), std::string::npos) << line;
    }
}

TEST(SongLoaderStream, DecodesLargeFramesOtherRatesAndMono)
{
    // 320 kbit/s frames are over 1024 bytes; 48 kHz is resampled to 44.1 kHz.
    // MPEG-2 streams (22050 Hz) trim their encoder delay differently in the
    // two decoders: a wider margin there.
    struct Case {
        int rate;
        const char* kbps;
        const char* channels;
        double margin;
    };
    // At 44.1 kHz and 320 kbit/s an MP3 frame takes 144 * 320000 / 44100, or about 1044 bytes. The
    // mono case at 22050 Hz gets 4608 frames of margin instead of 2304.
    for (const Case c : { Case { 44100, "320", "2", 2 * 1152 }, Case { 48000, "192", "2", 2 * 1152 },
             Case { 22050, "64", "1", 4 * 1152 } }) {
        testing_support::ScratchFolder folder;
        const std::string path = folder / "in.mp3";
        const std::string command
            = std::string("ffmpeg -nostdin -v quiet -y -f lavfi -i sine=frequency=440:sample_rate=")
            + std::to_string(c.rate) + ":duration=3 -ac " + c.channels + " -c:a libmp3lame -b:a " + c.kbps + "k "
            + path;
        // A non-zero status, for instance because ffmpeg is not installed, ends the test here
        // before a missing file is read.
        ASSERT_EQ(std::system(command.c_str()), 0);
        LoopbackHttpServer server;
        server.answer("/stream", ScriptedResponse::ok(testing_support::readFileBytes(path)));
        SongLoaderStream loader;
        ASSERT_TRUE(loader.Open(server.url("/stream")));
        const Decoded decoded = readAll(loader, 8192);
        // Halving the sample count is right for the mono case as well, because the loader hands
        // out stereo pairs whatever the source has.
        EXPECT_NEAR(static_cast<double>(decoded.samples.size() / 2),
            static_cast<double>(testing_support::ffmpegDecodedFrames(path)), c.margin)
            << c.rate << " " << c.kbps;
    }
}

TEST(SongLoaderStream, WaitsTenMillisecondsWhileNoDataIsThereThenEnds)
{
    LoopbackHttpServer server;
    ScriptedResponse stalled = ScriptedResponse::ok(toneMp3());
    // No byte of the body is sent until resume is called, so the loader is connected but has
    // nothing to decode.
    stalled.stallAfter = 0;
    server.answer("/stream", stalled);
    SongLoaderStream loader;
    ASSERT_TRUE(loader.Open(server.url("/stream")));
    std::vector<int16_t> buffer(8192 * 2);
    for (int i = 0; i < 3; ++i) {
        int64_t frames = 8192;
        const auto before = Clock::now();
        // True with zero frames means "not yet", while false means the end. The wait happens
        // inside Read, so a caller that simply loops does not spin.
        EXPECT_TRUE(loader.Read(buffer.data(), frames));
        EXPECT_EQ(frames, 0);
        EXPECT_GE(Clock::now() - before, std::chrono::milliseconds(10));
    }
    server.resume();
    const Decoded rest = readAll(loader, 8192);
    EXPECT_GT(rest.samples.size() / 2, 44100u * 3);
    // Once the end was reported, further reads must keep reporting it with zero frames.
    int64_t frames = 8192;
    EXPECT_FALSE(loader.Read(buffer.data(), frames));
    EXPECT_EQ(frames, 0);
}

TEST(SongLoaderStream, TeardownOfAFullDownloadReturnsAtTheNextAbortCheck)
{
    LoopbackHttpServer server;
    // The body is four times the size of the ring and nobody reads from it, so the download is
    // sure to fill the ring and then be held up.
    server.answer("/big", ScriptedResponse::ok(std::string(4 * RemoteSession::kRingBytes, '\0')));
    auto loader = std::make_unique<SongLoaderStream>();
    ASSERT_TRUE(loader->Open(server.url("/big")));
    ASSERT_EQ(server.waitForRequests(1).size(), 1u);
    // Teardown is timed only once the ring is full, the state in which the download is stuck
    // waiting for room.
    ASSERT_TRUE(testing_support::waitUntil([&] { return loader->BytesWaiting() == RemoteSession::kRingBytes; }));
    const auto before = Clock::now();
    loader.reset();
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(1200));

    // A session whose download never started does not wait for an abort
    // check (100 ms) when it is torn down.
    auto empty = std::make_unique<SongLoaderStream>();
    // An empty address is refused by Open, so no download is started and the read after it ends at
    // once.
    EXPECT_FALSE(empty->Open(""));
    int64_t frames = 16;
    int16_t buffer[32];
    EXPECT_FALSE(empty->Read(buffer, frames));
    const auto unstarted = Clock::now();
    empty.reset();
    // The limit of 90 ms lies just under the 100 ms of one abort check, so waiting for even one
    // would fail.
    EXPECT_LT(Clock::now() - unstarted, std::chrono::milliseconds(90));
}

TEST(SongLoaderStream, BadStreamsEndWithWhatArrivedAndOneLogLine)
{
    testing_support::ScratchFolder folder;
    // A playable MP3 on disk: if the loader followed the redirect to a file address, frames would
    // come out and the case would fail.
    const std::string local = folder.write("local.mp3", toneMp3());
    LoopbackHttpServer server;
    ScriptedResponse cut = ScriptedResponse::ok(toneMp3());
    // The connection drops after half of the body. Half the frames are expected, and the table
    // accepts a quarter to three quarters of the full count.
    cut.disconnectAfter = toneMp3().size() / 2;
    server.answer("/cut", cut);
    ScriptedResponse trickle = ScriptedResponse::ok(toneMp3().substr(0, 6000));
    // 6000 bytes in steps of 700 make eight full pieces and a last one of 400, so MP3 frames
    // arrive split over several pieces.
    trickle.trickleBytes = 700;
    trickle.trickleInterval = std::chrono::milliseconds(5);
    server.answer("/trickle", trickle);
    server.answer("/garbage", ScriptedResponse::ok(std::string(50000, 'G') + "<html>oops</html>"));
    server.answer("/error", ScriptedResponse::withStatus(500, "<html>Internal error</html>"));
    server.answer("/tofile", ScriptedResponse::redirect("file://" + local));
    server.answer("/moved", ScriptedResponse::redirect("/trickle"));
    struct Case {
        const char* path;
        int64_t minFrames, maxFrames;
        const char* logged; // a line that must appear, or null
    };
    const int64_t whole = toneFramesByFfmpeg();
    const Case cases[] = {
        { "/cut", whole / 4, whole * 3 / 4, "Stream download ended" },
        { "/trickle", 1152, 44100, nullptr },
        { "/moved", 1152, 44100, nullptr },
        { "/garbage", 0, 0, nullptr },
        { "/error", 0, 0, "Stream download ended" },
        { "/tofile", 0, 0, "Stream download ended" },
    };
    for (const Case& c : cases) {
        // A new capture for each case, so the count of one below belongs to this stream alone.
        testing_support::LogCapture log;
        SongLoaderStream loader;
        ASSERT_TRUE(loader.Open(server.url(c.path))) << c.path;
        const Decoded decoded = readAll(loader, 8192);
        const auto frames = static_cast<int64_t>(decoded.samples.size() / 2);
        EXPECT_GE(frames, c.minFrames) << c.path;
        EXPECT_LE(frames, c.maxFrames) << c.path;
        if (c.logged != nullptr) {
            EXPECT_EQ(log.count(c.logged), 1) << c.path;
        }
        for (const std::string& line : log.take()) {
            EXPECT_EQ(line.find("127.0.0.1"), std::string::npos) << line;
        }
    }
}

TEST(SongLoaderStream, HttpsNeedsACertificateOfTheConfiguredAuthority)
{
    testing_support::ScratchFolder folder;
    // Two separate authorities: only the certificate of the first is written to ca.pem, the file
    // the loaders are told to trust.
    testing_support::TestCertificateAuthority trusted;
    testing_support::TestCertificateAuthority forger("Forger CA");
    ASSERT_TRUE(trusted.writeCertificate(folder / "ca.pem"));
    const auto good = trusted.issueServerIdentity();
    const auto forged = forger.issueServerIdentity();
    LoopbackHttpServer genuine({ good.certificatePem, good.privateKeyPem });
    LoopbackHttpServer impostor({ forged.certificatePem, forged.privateKeyPem });
    genuine.answer("/stream", ScriptedResponse::ok(toneMp3()));
    impostor.answer("/stream", ScriptedResponse::ok(toneMp3()));
    const RemoteSession::Options options { folder / "ca.pem" };

    SongLoaderStream verified(options);
    ASSERT_TRUE(verified.Open(genuine.url("/stream")));
    EXPECT_GT(readAll(verified, 8192).samples.size() / 2, 44100u * 3);

    testing_support::LogCapture log;
    SongLoaderStream refused(options);
    // Open still returns true; the refusal shows while reading, as no samples and one log line.
    ASSERT_TRUE(refused.Open(impostor.url("/stream")));
    EXPECT_TRUE(readAll(refused, 8192).samples.empty());
    EXPECT_EQ(log.count("Stream download ended"), 1);
    // The certificate is checked during the handshake, before any request is sent, so the impostor
    // must not have seen one.
    EXPECT_TRUE(impostor.requests().empty());
}

// A stream from an https address never follows a redirect down to http.
TEST(SongLoaderStream, RedirectsNeverLeaveHttps)
{
    testing_support::ScratchFolder folder;
    testing_support::TestCertificateAuthority trusted;
    ASSERT_TRUE(trusted.writeCertificate(folder / "ca.pem"));
    const auto good = trusted.issueServerIdentity();
    LoopbackHttpServer secure({ good.certificatePem, good.privateKeyPem });
    LoopbackHttpServer plain;
    plain.answer("/stream", ScriptedResponse::ok(toneMp3()));
    secure.answer("/stream", ScriptedResponse::ok(toneMp3()));
    // The plain server would answer with a full tone, so if the loader followed this redirect,
    // samples would arrive and a request would be recorded.
    secure.answer("/down", ScriptedResponse::redirect(plain.url("/stream")));
    secure.answer("/same", ScriptedResponse::redirect(secure.url("/stream")));
    const RemoteSession::Options options { folder / "ca.pem" };

    SongLoaderStream same(options);
    // The counterpart: a redirect that stays on https is followed, so the refusal below is due to
    // the change of scheme and not to redirects as such.
    ASSERT_TRUE(same.Open(secure.url("/same")));
    EXPECT_GT(readAll(same, 8192).samples.size() / 2, 44100u * 3);

    testing_support::LogCapture log;
    SongLoaderStream down(options);
    ASSERT_TRUE(down.Open(secure.url("/down")));
    EXPECT_TRUE(readAll(down, 8192).samples.empty());
    EXPECT_EQ(log.count("Stream download ended"), 1);
    EXPECT_TRUE(plain.requests().empty());
}

TEST(RemoteSession, ReadsNeverCrossTheRingsEnd)
{
    // One and a half times the ring, so the data must wrap past its end once.
    std::string body(RemoteSession::kRingBytes + RemoteSession::kRingBytes / 2, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) {
        // The pattern repeats only after 2048 bytes, so a slip of fewer bytes than that changes
        // the result.
        body[i] = static_cast<char>((i * 7) >> 3);
    }
    LoopbackHttpServer server;
    server.answer("/bytes", ScriptedResponse::ok(body));
    RemoteSession session;
    ASSERT_TRUE(session.start(server.url("/bytes")));
    std::string got;
    std::vector<uint8_t> buffer(0x30000);
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(20)) {
        int64_t bytes = static_cast<int64_t>(buffer.size());
        // Where the next byte lies in the ring: the total received so far, modulo the ring's size.
        // It is taken before the read, as got grows afterwards.
        const uint64_t position = got.size() % RemoteSession::kRingBytes;
        if (!session.read(buffer.data(), bytes)) {
            break;
        }
        // A read may deliver less than was asked so as to stop at the ring's end. With 1000 bytes
        // left before the end, at most 1000 may come, and the rest follows with the next call.
        EXPECT_LE(position + static_cast<uint64_t>(bytes), RemoteSession::kRingBytes);
        got.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(bytes));
    }
    // Compared inside EXPECT_TRUE, so a mismatch does not print both bodies.
    EXPECT_TRUE(got == body);
}
