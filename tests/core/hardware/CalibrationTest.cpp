/*
 * Plays the device side of the calibration handshake. A RecordingLink keeps what an accessory
 * writes, and the tests push block frames back through onData. The link is set before start,
 * because start already writes the first request. The outcome is read from the recorded writes,
 * the start-up flag, the analog ranges and the log.
 */
#include <gtest/gtest.h>

#include "HardwareTestSupport.h"
#include "core/hardware/TactraBellacAccessory.h"
#include "core/hardware/TactraOrrinAccessory.h"
#include "core/hardware/TactraTamsinAccessory.h"
#include "tests/support/LogCapture.h"

using namespace hardware_test;
using ZO::PADO2::CalibratedAccessory;
namespace Orrin = ZO::PADO2::Turnova::TactraOrrin;
namespace Bellac = ZO::PADO2::Turnova::TactraBellac;
namespace Tamsin = ZO::PADO2::Turnova::TactraTamsin;

namespace {

// A block payload is 32 bytes. Filled with 0xFF, its 16-bit values all read 0xFFFF, which leaves
// the default ranges in place.
std::vector<uint8_t> block(uint8_t fill = 0xFF)
{
    return std::vector<uint8_t>(32, fill);
}

// Answers every request the accessory wrote since the last call.
void answer(
    CalibratedAccessory& accessory, RecordingLink& link, size_t& seen, const std::vector<std::vector<uint8_t>>& blocks)
{
    // The size is read again on each pass, since onData may append the next request while the loop
    // runs. One call can therefore carry the whole handshake.
    while (seen < link.writes.size()) {
        // The type is copied out before onData runs: a growing link.writes may move its elements
        // and leave this reference dangling.
        const auto& request = link.writes[seen++];
        uint8_t type = request.back();
        // Types below 0xD0, such as the closing 0x01, ask for no block.
        if (type < 0xD0)
            continue;
        // Request 0xD2 gets blocks[2]. at() throws if a model asks for more blocks than the test
        // supplied.
        auto bytes = frame(type, blocks.at(type - 0xD0));
        EXPECT_TRUE(accessory.onData(bytes.data(), bytes.size()));
    }
}

} // namespace

TEST(CalibrationTest, EachModelAsksForItsBlocksInTurnThenStarts)
{
    struct Case {
        const char* name;
        std::unique_ptr<CalibratedAccessory> accessory;
        int blocks;
    };
    std::vector<Case> cases;
    cases.push_back({ "two-deck", std::make_unique<Orrin::Accessory>(), 4 });
    cases.push_back({ "four-deck", std::make_unique<Bellac::Accessory>(), 6 });
    cases.push_back({ "mixer", std::make_unique<Tamsin::Accessory>(), 3 });
    for (Case& c : cases) {
        RecordingLink link;
        c.accessory->setSession(&link);
        c.accessory->start();
        size_t seen = 0;
        // Six blocks cover the longest handshake; the shorter ones leave the rest unused.
        answer(*c.accessory, link, seen, std::vector<std::vector<uint8_t>>(6, block()));
        std::vector<std::vector<uint8_t>> expected;
        // For the mixer this gives 0xD0, 0xD1, 0xD2 and then 0x01.
        for (int n = 0; n < c.blocks; ++n)
            expected.push_back(simpleCommand(static_cast<uint8_t>(0xD0 + n)));
        expected.push_back(simpleCommand(0x01));
        EXPECT_EQ(link.writes, expected) << c.name;
        EXPECT_FALSE(c.accessory->isStartingUp()) << c.name;
    }
}

TEST(CalibrationTest, BlocksOfTheWrongLengthOrOutOfTurnAreNotFollowedUp)
{
    Orrin::Accessory accessory;
    RecordingLink link;
    accessory.setSession(&link);
    accessory.start();
    auto shortBlock = frame(0xD0, std::vector<uint8_t>(31, 0));
    EXPECT_FALSE(accessory.onData(shortBlock.data(), shortBlock.size()));
    // Block 0xD0 is still awaited. A well-formed 0xD2 is accepted, but must not trigger another
    // request.
    auto outOfTurn = frame(0xD2, block());
    EXPECT_TRUE(accessory.onData(outOfTurn.data(), outOfTurn.size()));
    auto unknown = frame(0xD7, block());
    EXPECT_FALSE(accessory.onData(unknown.data(), unknown.size()));
    EXPECT_EQ(link.writes.size(), 1u); // only the first request
    EXPECT_TRUE(accessory.isStartingUp());
}

TEST(CalibrationTest, EntriesApplyUnlessGarbage)
{
    testing_support::LogCapture log;
    Orrin::Accessory accessory;
    RecordingLink link;
    accessory.setSession(&link);
    accessory.start();
    // Four blocks of 32 bytes form one table. Three-value entries take 6 bytes (low, centre, high)
    // and two-value entries take 4 (low, high), so analog 10 starts at 18 and analog 2 at 112.
    std::vector<uint8_t> data(128, 0xFF);
    // First three-value entry (analog 9) at byte 12: 100, 2000, 3900.
    put16(data, 12, 100);
    put16(data, 14, 2000);
    put16(data, 16, 3900);
    // Second (analog 10): centre below low, refused.
    put16(data, 18, 3000);
    put16(data, 20, 1000);
    put16(data, 22, 4000);
    // Third (analog 11): only the centre given; 0xFFFF keeps the others.
    put16(data, 26, 1900);
    // First two-value entry (analog 1) at byte 108: 50, 4000.
    put16(data, 108, 50);
    put16(data, 110, 4000);
    // Second (analog 2): no travel, refused.
    put16(data, 112, 500);
    put16(data, 114, 510);
    std::vector<std::vector<uint8_t>> blocks;
    // Byte 108 lands in the fourth block, at its byte 12.
    for (int n = 0; n < 4; ++n)
        blocks.emplace_back(data.begin() + 32 * n, data.begin() + 32 * (n + 1));
    size_t seen = 0;
    answer(accessory, link, seen, blocks);

    EXPECT_EQ(accessory.analog(9).low, 100);
    EXPECT_EQ(accessory.analog(9).centre, 2000);
    EXPECT_EQ(accessory.analog(9).high, 3900);
    // A refused entry is dropped whole: its low of 3000 is not taken either, and the defaults
    // stay.
    EXPECT_EQ(accessory.analog(10).low, 16);
    EXPECT_EQ(accessory.analog(10).centre, 2048);
    EXPECT_EQ(accessory.analog(11).low, 16);
    EXPECT_EQ(accessory.analog(11).centre, 1900);
    EXPECT_EQ(accessory.analog(11).high, 4080);
    EXPECT_EQ(accessory.analog(1).low, 50);
    EXPECT_EQ(accessory.analog(1).high, 4000);
    EXPECT_EQ(accessory.analog(2).low, 16);
    EXPECT_EQ(accessory.analog(2).high, 4080);
    // Analog 10 and analog 2 share one log line. The partly filled analog 11 does not count as
    // unusable.
    EXPECT_EQ(log.count("2 calibration entries unusable"), 1);
}

TEST(CalibrationTest, MixerFramingFollowsTheFirmwareRevision)
{
    struct Case {
        const char* revision;
        bool legacy;
    };
    // Legacy framing is expected for three numeric parts with a last part of 7 or less here; a
    // missing or non-numeric part means current framing.
    const std::vector<Case> cases = { { "1.2.7", true }, { "1.2.8", false }, { "1.2", false }, { "", false },
        { "v1.x.7", false }, { "0.0.0", true } };
    for (const Case& c : cases) {
        Tamsin::Accessory mixer;
        RecordingLink link(c.revision);
        mixer.setSession(&link);
        mixer.start();
        EXPECT_EQ(mixer.usesLegacyFraming(), c.legacy) << c.revision;
        ASSERT_EQ(link.writes.size(), 1u);
        // A legacy request is the two header bytes and the type, with no length field.
        const std::vector<uint8_t> expected
            = c.legacy ? std::vector<uint8_t> { 0x33, 0xC3, 0xD0 } : simpleCommand(0xD0);
        EXPECT_EQ(link.writes[0], expected) << c.revision;
    }
}

TEST(CalibrationTest, LegacyMixerCompletesItsHandshake)
{
    Tamsin::Accessory mixer;
    RecordingLink link("2.0.7");
    mixer.setSession(&link);
    mixer.start();
    for (uint8_t type = 0xD0; type <= 0xD2; ++type) {
        std::vector<uint8_t> bytes = { 0x33, 0xC3, type };
        // Two header bytes, the type and 32 payload bytes make 35.
        bytes.resize(3 + 32, 0xFF);
        EXPECT_TRUE(mixer.onData(bytes.data(), bytes.size()));
    }
    // The closing 0x01 must use legacy framing as well.
    EXPECT_EQ(link.writes,
        (std::vector<std::vector<uint8_t>> {
            { 0x33, 0xC3, 0xD0 }, { 0x33, 0xC3, 0xD1 }, { 0x33, 0xC3, 0xD2 }, { 0x33, 0xC3, 0x01 } }));
}
