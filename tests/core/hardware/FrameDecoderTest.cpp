/*
 * Feeds byte streams to the two frame decoders in whole, split and damaged reads, and compares the
 * frames handed to a recording handler. A decoder keeps an unfinished frame between calls, so
 * reads of one stream must go to the same object in order. The result of feed is false when the
 * handler refuses a frame or the read ends inside one; skipped damage alone leaves it true. Damage
 * is counted as it arrives and logged once an intact frame follows.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/hardware/FrameDecoder.h"
#include "tests/support/LogCapture.h"

using ZO::PADO2::FrameDecoder;
using ZO::PADO2::LegacyFrameDecoder;

namespace {

struct Frame {
    uint8_t type;
    std::vector<uint8_t> payload;
    bool operator==(const Frame& other) const { return type == other.type && payload == other.payload; }
};

// Builds the current layout: a three-byte header, a 16-bit length with the low byte first, the
// type and the payload. Payload {1, 2} gives 33 C3 00 03 00 01 01 02.
std::vector<uint8_t> frameBytes(uint8_t type, const std::vector<uint8_t>& payload)
{
    // The type byte counts towards the length, so an empty payload gives 1, not 0.
    size_t length = payload.size() + 1;
    std::vector<uint8_t> bytes
        = { 0x33, 0xC3, 0x00, static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8), type };
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Keeps what the handler was given and replies with answer, which is read at each call. The
// handler points back to this object and must not outlive it.
struct Recorder {
    std::vector<Frame> frames;
    bool answer = true;
    FrameDecoder::ReportHandler handler()
    {
        return [this](uint8_t type, const uint8_t* payload, size_t length) {
            // The payload is copied, so a recorded frame stays valid whatever the decoder does
            // with its buffer afterwards.
            frames.push_back({ type, std::vector<uint8_t>(payload, payload + length) });
            return answer;
        };
    }
};

const std::vector<uint8_t> kFirst = frameBytes(0x01, { 1, 2 });
const std::vector<uint8_t> kSecond = frameBytes(0x01, { 3, 4, 5 });

} // namespace

TEST(FrameDecoderTest, OneReadWithTwoFramesRaisesBothInOrder)
{
    FrameDecoder decoder;
    Recorder recorder;
    auto bytes = concat(kFirst, kSecond);
    EXPECT_TRUE(decoder.feed(bytes.data(), bytes.size(), recorder.handler()));
    ASSERT_EQ(recorder.frames.size(), 2u);
    EXPECT_EQ(recorder.frames[0], (Frame { 0x01, { 1, 2 } }));
    EXPECT_EQ(recorder.frames[1], (Frame { 0x01, { 3, 4, 5 } }));
}

// A frame of length 1 holds just its type. It is consumed and counts as success, but the handler
// is not called.
TEST(FrameDecoderTest, FrameWithoutPayloadRaisesNothing)
{
    FrameDecoder decoder;
    Recorder recorder;
    auto bytes = frameBytes(0xD0, {});
    ASSERT_EQ(bytes.size(), 6u);
    EXPECT_TRUE(decoder.feed(bytes.data(), bytes.size(), recorder.handler()));
    EXPECT_TRUE(recorder.frames.empty());
    EXPECT_EQ(decoder.pendingBytes(), 0u);
}

TEST(FrameDecoderTest, RefusedFrameMakesTheAnswerFalseButLaterFramesStillGo)
{
    FrameDecoder decoder;
    Recorder recorder;
    // Refusing the first frame must not cost the second: both reach the handler, and the refusal
    // shows only in the result.
    recorder.answer = false;
    auto bytes = concat(kFirst, kSecond);
    EXPECT_FALSE(decoder.feed(bytes.data(), bytes.size(), recorder.handler()));
    EXPECT_EQ(recorder.frames.size(), 2u);
}

TEST(FrameDecoderTest, CutSecondFrameDispatchesTheFirstAndIsCompletedByTheNextRead)
{
    FrameDecoder decoder;
    Recorder recorder;
    auto bytes = concat(kFirst, kSecond);
    // 8 + 7 = 15 bytes: the second frame has its header, length, type and first payload byte, and
    // lacks two bytes.
    size_t cut = kFirst.size() + 7;
    EXPECT_FALSE(decoder.feed(bytes.data(), cut, recorder.handler()));
    ASSERT_EQ(recorder.frames.size(), 1u);
    EXPECT_TRUE(decoder.feed(bytes.data() + cut, bytes.size() - cut, recorder.handler()));
    ASSERT_EQ(recorder.frames.size(), 2u);
    EXPECT_EQ(recorder.frames[1], (Frame { 0x01, { 3, 4, 5 } }));
}

TEST(FrameDecoderTest, ReadsSplitAtEveryPositionLoseNothing)
{
    auto bytes = concat(concat(kFirst, kSecond), kFirst);
    // The three frames take 8 + 9 + 8 = 25 bytes. Every pair of cut points is tried, including
    // equal ones and both ends, so empty reads are covered too.
    for (size_t split = 0; split <= bytes.size(); ++split) {
        for (size_t second = split; second <= bytes.size(); ++second) {
            FrameDecoder decoder;
            Recorder recorder;
            decoder.feed(bytes.data(), split, recorder.handler());
            decoder.feed(bytes.data() + split, second - split, recorder.handler());
            decoder.feed(bytes.data() + second, bytes.size() - second, recorder.handler());
            ASSERT_EQ(recorder.frames.size(), 3u) << "split at " << split << " and " << second;
            EXPECT_EQ(recorder.frames[2], (Frame { 0x01, { 1, 2 } }));
            EXPECT_EQ(decoder.pendingBytes(), 0u);
        }
    }
}

TEST(FrameDecoderTest, DamageSkipsToTheNextHeader)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> damage;
    };
    // The garbage ends in 33 C3, right before a real header, so the decoder must not lose the true
    // start to a false one. A length of 0 leaves no room for the type, and 65535 must be rejected
    // at once instead of being waited for.
    const std::vector<Case> cases = {
        { "garbage", { 0x00, 0x12, 0x33, 0xC3 } },
        { "other header", { 0xB3, 0xC3, 0x00, 0x03, 0x00, 0x01, 9, 9 } },
        { "length 0", { 0x33, 0xC3, 0x00, 0x00, 0x00, 0x01, 9 } },
        { "length 65535", { 0x33, 0xC3, 0x00, 0xFF, 0xFF, 0x01, 9 } },
    };
    for (const Case& c : cases) {
        testing_support::LogCapture log;
        FrameDecoder decoder;
        Recorder recorder;
        auto bytes = concat(concat(kFirst, c.damage), kSecond);
        // Skipping damage is no failure: the result depends on the frames around it.
        EXPECT_TRUE(decoder.feed(bytes.data(), bytes.size(), recorder.handler())) << c.name;
        ASSERT_EQ(recorder.frames.size(), 2u) << c.name;
        EXPECT_EQ(recorder.frames[1], (Frame { 0x01, { 3, 4, 5 } })) << c.name;
        // The byte count covers the whole damaged stretch, 4 for the garbage case, and none of the
        // intact frame after it.
        EXPECT_EQ(log.count("Accessory: damaged frames: 1, " + std::to_string(c.damage.size()) + " bytes skipped\n"), 1)
            << c.name;
        EXPECT_EQ(log.count(""), 1) << c.name;
    }
}

// A device sending nothing but damage: one line for the whole burst, once an
// intact frame ends it, and the stream counts as overwhelmed on the way.
TEST(FrameDecoderTest, ABurstOfDamageIsLoggedOnceWithItsCount)
{
    const std::vector<uint8_t> badLength = { 0x33, 0xC3, 0x00, 0xFF, 0xFF, 0x01, 9 };
    for (bool legacy : { false, true }) {
        testing_support::LogCapture log;
        FrameDecoder decoder;
        LegacyFrameDecoder legacyDecoder;
        Recorder recorder;
        // Sends the same scenario through whichever decoder this pass tests.
        auto feed = [&](const std::vector<uint8_t>& bytes) {
            if (legacy)
                legacyDecoder.feed(bytes.data(), bytes.size(), recorder.handler());
            else
                decoder.feed(bytes.data(), bytes.size(), recorder.handler());
        };
        // Returns a copy of the counters, so it is called again for each check rather than stored.
        auto damage = [&] { return legacy ? legacyDecoder.damage() : decoder.damage(); };
        // A legacy frame has no length to spoil, so bytes without a header serve as its damage.
        const std::vector<uint8_t> bad = legacy ? std::vector<uint8_t> { 0x00, 0x12 } : badLength;
        for (size_t i = 0; i < 1000; ++i)
            feed(bad);
        // Each read adds one to the run, although no intact frame separates them.
        EXPECT_EQ(damage().inARow(), 1000u);
        EXPECT_TRUE(damage().overwhelmed());
        EXPECT_EQ(log.count(""), 0);
        // kFirst has a length field, which the legacy layout lacks, so a legacy frame is put
        // together here with its type in the third byte.
        std::vector<uint8_t> intact = legacy ? std::vector<uint8_t>(35, 0) : kFirst;
        if (legacy) {
            intact[0] = 0x33;
            intact[1] = 0xC3;
            intact[2] = 0x02;
        }
        // An intact frame ends the run, which clears the overwhelmed state and writes the summary
        // line.
        feed(intact);
        EXPECT_FALSE(damage().overwhelmed());
        // The total is 1000 * 7 = 7000 bytes for the current framing and 1000 * 2 = 2000 for the
        // legacy one.
        EXPECT_EQ(
            log.count("Accessory: damaged frames: 1000, " + std::to_string(1000 * bad.size()) + " bytes skipped\n"), 1)
            << legacy;
        EXPECT_EQ(log.count(""), 1) << legacy;
    }
}

TEST(FrameDecoderTest, LegacyFramesHaveFixedPayloads)
{
    // With no length field, the type alone decides the size: 29 payload bytes for 0x01, 32 for
    // 0xD1. The frames take 32 and 35 bytes, 67 together.
    std::vector<uint8_t> input = { 0x33, 0xC3, 0x01 };
    input.resize(3 + 29, 7);
    std::vector<uint8_t> calibration = { 0x33, 0xC3, 0xD1 };
    calibration.resize(3 + 32, 8);
    auto bytes = concat(input, calibration);

    LegacyFrameDecoder decoder;
    Recorder recorder;
    EXPECT_TRUE(decoder.feed(bytes.data(), bytes.size(), recorder.handler()));
    ASSERT_EQ(recorder.frames.size(), 2u);
    EXPECT_EQ(recorder.frames[0].payload.size(), 29u);
    EXPECT_EQ(recorder.frames[1].type, 0xD1);
    EXPECT_EQ(recorder.frames[1].payload.size(), 32u);

    // Cut: false now, completed later.
    Recorder cut;
    // Byte 20 lies inside the first frame, so nothing is raised yet. The same decoder can be
    // reused because the earlier read ended exactly on a frame boundary.
    EXPECT_FALSE(decoder.feed(bytes.data(), 20, cut.handler()));
    EXPECT_TRUE(decoder.feed(bytes.data() + 20, bytes.size() - 20, cut.handler()));
    EXPECT_EQ(cut.frames.size(), 2u);
}
