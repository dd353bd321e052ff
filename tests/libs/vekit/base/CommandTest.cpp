/*
 * Checks Command as a small table of typed values: what the constructors store, how the getters
 * match types, how many keys fit, and that copies stay separate. The tests build commands directly
 * and read them back, with no queue or second thread. The overflow test starts a LogCapture before
 * it fills the table, so it can show that the first ten keys log nothing and the eleventh logs one
 * line. The last test fixes the numeric ids that other tests spell out as literals.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <type_traits>

#include "tests/support/LogCapture.h"
#include "vekit/base/Command.h"

using ::testing::ElementsAre;
using testing_support::LogCapture;

// A member that owns memory, such as a std::string, would make the copy non-trivial and stop the
// build here.
static_assert(std::is_trivially_copyable_v<Command>, "commands are copied whole into rings");

TEST(Command, ConstructorsFillKeyOneAndTheExtraParameter)
{
    const Command play(kCmdPlayPause, 0);
    EXPECT_EQ(play.getType(), 23);
    int deck = -1;
    EXPECT_TRUE(play.getDeckId(deck));
    EXPECT_EQ(deck, 0);
    EXPECT_EQ(play.getParamType(1), kParamTypeInt);

    // After the id and deck come one extra key and its value. The argument's C++ type picks the
    // stored type, so 8 is kept as an int and 0.25f as a float.
    const Command withInt(kCmdBeatLoop, 3, 45, 8);
    const Command withFloat(kCmdTempoFader, 2, 106, 0.25f);
    int size = 0;
    float bend = 0;
    EXPECT_TRUE(withInt.getParam(45, size));
    EXPECT_EQ(size, 8);
    EXPECT_TRUE(withFloat.getParam(106, bend));
    EXPECT_EQ(bend, 0.25f);

    const Command bare;
    EXPECT_EQ(bare.getType(), 0);
    EXPECT_FALSE(bare.getDeckId(deck));
    EXPECT_EQ(Command(kCmdToggleSync).getType(), 35);
}

TEST(Command, GettersMatchTheStoredTypeExactly)
{
    Command command(kCmdJogTurn);
    command.setParam(7, 1.5f);
    command.setParam(7, 9); // same key, another type: replaces it
    command.setParam(8, 5u);
    command.setParam(9, true);
    // The value needs more than 32 bits, so a getter or setter that cut it short would give back
    // 5.
    command.setParam(26, (int64_t(1) << 40) + 5);

    struct Case {
        int key;
        CommandParamType stored;
    };
    // Keys 10 and 0 were never set, so both must report no type and fail in all five getters.
    const Case cases[] = { { 7, kParamTypeInt }, { 8, kParamTypeUInt }, { 9, kParamTypeBool }, { 26, kParamTypeInt64 },
        { 10, kParamTypeNone }, { 0, kParamTypeNone } };
    for (const Case& c : cases) {
        int i = -11;
        unsigned u = 77;
        float f = -3.0f;
        bool b = false;
        int64_t l = -99;
        EXPECT_EQ(command.getParam(c.key, i), c.stored == kParamTypeInt) << c.key;
        EXPECT_EQ(command.getParam(c.key, u), c.stored == kParamTypeUInt) << c.key;
        EXPECT_EQ(command.getParam(c.key, f), c.stored == kParamTypeFloat) << c.key;
        EXPECT_EQ(command.getParam(c.key, b), c.stored == kParamTypeBool) << c.key;
        EXPECT_EQ(command.getParam(c.key, l), c.stored == kParamTypeInt64) << c.key;
        EXPECT_EQ(command.getParamType(c.key), c.stored) << c.key;
        // A failed getter leaves its out argument at the caller's default.
        EXPECT_EQ(i, c.stored == kParamTypeInt ? 9 : -11);
        EXPECT_EQ(u, c.stored == kParamTypeUInt ? 5u : 77u);
        // No row expects a float, because the int 9 replaced the 1.5f under key 7.
        EXPECT_EQ(f, -3.0f);
        EXPECT_EQ(b, c.stored == kParamTypeBool);
        EXPECT_EQ(l, c.stored == kParamTypeInt64 ? (int64_t(1) << 40) + 5 : -99);
    }
    int viaIntParam = 0;
    EXPECT_TRUE(command.getIntParam(7, viaIntParam));
    EXPECT_EQ(viaIntParam, 9);
}

TEST(Command, TenKeysFitAnEleventhIsRefusedWithOneLine)
{
    LogCapture log;
    Command command(kCmdJogTurn);
    for (int key = 1; key <= 10; ++key) {
        EXPECT_TRUE(command.setParam(key, key * 10));
    }
    EXPECT_TRUE(log.take().empty());

    EXPECT_FALSE(command.setParam(11, 1.0f));
    EXPECT_THAT(log.take(), ElementsAre("ERROR: Command unable to allocate new parameter."));
    float missing = 0;
    EXPECT_FALSE(command.getParam(11, missing));

    // Every stored key is intact and can still be overwritten.
    EXPECT_TRUE(command.setParam(4, int64_t(-4)));
    // Key 4 now holds a 64-bit value, so the int getter fails for it alone. The others keep key *
    // 10, for example 70 under key 7.
    for (int key = 1; key <= 10; ++key) {
        int value = 0;
        EXPECT_EQ(command.getParam(key, value), key != 4) << key;
        if (key != 4) {
            EXPECT_EQ(value, key * 10);
        }
    }
    EXPECT_TRUE(log.take().empty());
    EXPECT_FALSE(command.setParam(0, 1));
}

TEST(Command, CopiesAreIndependentAndTheIdCanBeReused)
{
    Command original(kCmdPlayPause, 1);
    Command reply = original;
    // Changing the id leaves the parameters in place, which lets a reply keep the deck of the
    // command it was copied from.
    reply.setType(180);
    reply.setParam(2, 0);
    EXPECT_EQ(original.getType(), kCmdPlayPause);
    EXPECT_FALSE(original.hasParam(2));
    int deck = 0;
    EXPECT_TRUE(reply.getDeckId(deck));
    EXPECT_EQ(deck, 1);
}

TEST(CommandId, HoldsTheSharedNumbers)
{
    EXPECT_EQ(kCmdPlayPause, 23);
    EXPECT_EQ(kCmdTempoFader, 31);
    EXPECT_EQ(kCmdToggleSync, 35);
    EXPECT_EQ(kCmdJogTouch, 38);
    EXPECT_EQ(kCmdBeatLoop, 43);
    EXPECT_EQ(kCmdJogTopTouch, 176);
    EXPECT_EQ(kCmdJogTurn, 177);
    EXPECT_EQ(kCmdJogPlatterRelease, 178);
}
