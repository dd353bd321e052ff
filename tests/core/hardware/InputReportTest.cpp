/*
 * Input reports of three accessory models are built byte by byte, framed as type 0x01 and passed
 * to onData, and the resulting listener events are compared as text. An accessory gets its
 * listener and is started before the first report. Later reports in a test are read against the
 * earlier ones, so a test sends a baseline, clears the log and then changes a few bytes. The
 * two-deck tests share a fixture; the other two models are set up inside their own test.
 */
#include <gtest/gtest.h>

#include "HardwareTestSupport.h"
#include "core/hardware/TactraBellacAccessory.h"
#include "core/hardware/TactraOrrinAccessory.h"
#include "core/hardware/TactraTamsinAccessory.h"

using namespace hardware_test;
namespace Orrin = ZO::PADO2::Turnova::TactraOrrin;
namespace Bellac = ZO::PADO2::Turnova::TactraBellac;
namespace Tamsin = ZO::PADO2::Turnova::TactraTamsin;

namespace {

// A two-deck report with every analog at its centre and nothing pressed.
std::vector<uint8_t> orrinReport()
{
    // The zeroed part leaves jogs, buttons, status and encoders at 0. The 23 analogs are 16-bit
    // values from byte 20 on.
    std::vector<uint8_t> payload(Orrin::Accessory::kInputReportBytes, 0);
    for (size_t n = 0; n < 23; ++n)
        put16(payload, 20 + 2 * n, 2048);
    return payload;
}

struct OrrinFixture : testing::Test {
    Orrin::Accessory accessory;
    EventLog log;
    void SetUp() override
    {
        accessory.setListener(&log);
        accessory.start();
    }
    // Expects the report to be accepted, so a report that should be refused has to go to onData
    // directly.
    void send(const std::vector<uint8_t>& payload)
    {
        auto bytes = frame(0x01, payload);
        EXPECT_TRUE(accessory.onData(bytes.data(), bytes.size()));
    }
};

} // namespace

TEST_F(OrrinFixture, FirstReportPrimesEncodersAndJogsButReportsButtonsAndAnalogs)
{
    auto payload = orrinReport();
    payload[8] = 0x05; // buttons 0 and 2 held
    put32(payload, 0, 100);
    // Two encoders share the byte: 10 in the low half and 3 in the high half. A first position has
    // nothing to be compared with, so no encoder or jog event is expected.
    payload[16] = 0x3A;
    send(payload);
    std::vector<std::string> expected = { "button 0 down", "button 2 down" };
    // Unipolar analogs at 2048 read 0.5; centred ones at their centre read 0.5.
    for (int n = 0; n < 23; ++n)
        expected.push_back("analog " + std::to_string(n) + " 0.5000");
    EXPECT_EQ(log.events, expected);
}

TEST_F(OrrinFixture, EncodersJogsAndButtonsFoldAndReportInOrder)
{
    auto payload = orrinReport();
    // The low 10 bits hold the jog position and the bits above them the time, here position 1020
    // at time 5.
    put32(payload, 0, 1020 | (5u << 10));
    put32(payload, 4, 3);
    payload[16] = 0x0F; // encoder 0 at 15, encoder 1 at 0
    payload[17] = 0x08; // encoder 2 at 8
    send(payload);
    log.events.clear();

    // Positions wrap at 1024: 1020 to 3 is +7, and 3 to 1020 on the other jog is -7.
    put32(payload, 0, 3 | (77u << 10));
    put32(payload, 4, 1020);
    payload[15] = 0x80;
    // Encoder positions wrap at 16. Half a turn is ambiguous and is expected as +8 in both
    // directions, 0 to 8 and 8 to 0.
    payload[16] = 0x80; // encoder 0: 15 -> 0, encoder 1: 0 -> 8
    payload[17] = 0x00; // encoder 2: 8 -> 0
    payload[9] = 0x80; // button 15
    send(payload);
    EXPECT_EQ(log.events,
        (std::vector<std::string> {
            "jog 0 7 t77 fast", "jog 1 -7 t0 fast", "button 15 down", "encoder 0 1", "encoder 1 8", "encoder 2 8" }));
}

TEST_F(OrrinFixture, AnalogsFollowTheirCalibration)
{
    auto payload = orrinReport();
    send(payload);
    log.events.clear();
    put16(payload, 20 + 2 * 0, 10); // unipolar 0 at raw 10
    // Produces no event, because the value inside the detent is still the 0.5 already reported.
    put16(payload, 20 + 2 * 3, 2070); // centred 3, still in the detent
    send(payload);
    put16(payload, 20 + 2 * 3, 2100); // out of the detent
    send(payload);
    put16(payload, 20 + 2 * 3, 2040); // back in
    send(payload);
    EXPECT_EQ(log.events, (std::vector<std::string> { "analog 0 0.0000", "analog 3 0.5050", "analog 3 0.5000" }));
}

TEST_F(OrrinFixture, StatusBitAndWrongLength)
{
    auto payload = orrinReport();
    // Bit 0 of this byte is reported as a property, and the value can also be read back
    // afterwards.
    payload[12] = 0x01;
    send(payload);
    EXPECT_EQ(log.events.back(), "property BPwr 1");
    int power = 0;
    EXPECT_TRUE(accessory.getProperty(ZO::PADO2::fourCharCode("BPwr"), power));
    EXPECT_EQ(power, 1);

    log.events.clear();
    // The frame is built from the shortened payload, so its length field is consistent and just
    // the report size is wrong.
    payload.pop_back();
    // Would press buttons if the short report were read in part; the empty log shows that it is
    // dropped whole.
    payload[8] = 0xFF;
    auto bytes = frame(0x01, payload);
    EXPECT_FALSE(accessory.onData(bytes.data(), bytes.size()));
    EXPECT_TRUE(log.events.empty());
}

TEST(InputReportTest, FourDeckStatusBitsAndMixerLayout)
{
    Bellac::Accessory fourDeck;
    EventLog log;
    fourDeck.setListener(&log);
    fourDeck.start();
    std::vector<uint8_t> payload(Bellac::Accessory::kInputReportBytes, 0);
    for (size_t n = 0; n < 36; ++n)
        put16(payload, 26 + 2 * n, 2048);
    // One byte feeds both buttons and properties. The properties come last, so the final three
    // events are enough to check them.
    payload[8] = 0x64; // bits 2, 5, 6 (buttons 2, 5, 6 too)
    auto bytes = frame(0x01, payload);
    EXPECT_TRUE(fourDeck.onData(bytes.data(), bytes.size()));
    std::vector<std::string> tail(log.events.end() - 3, log.events.end());
    EXPECT_EQ(tail, (std::vector<std::string> { "property FS   1", "property PhnA 1", "property PhnB 1" }));

    Tamsin::Accessory mixer;
    EventLog mixerLog;
    mixer.setListener(&mixerLog);
    mixer.start();
    std::vector<uint8_t> mixerPayload(Tamsin::Accessory::kInputReportBytes, 0);
    for (size_t n = 0; n < 14; ++n)
        put16(mixerPayload, 2 * n, 2048);
    // The 14 analogs fill bytes 0 to 27, so the buttons start at 28. On this model they are
    // reported after the analogs, giving 14 + 1 events.
    mixerPayload[28] = 0x10;
    bytes = frame(0x01, mixerPayload);
    EXPECT_TRUE(mixer.onData(bytes.data(), bytes.size()));
    EXPECT_EQ(mixerLog.events.back(), "button 4 down");
    EXPECT_EQ(mixerLog.events.size(), 15u);
}
