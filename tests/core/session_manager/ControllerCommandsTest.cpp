/*
 * Checks what a session answers to controller connection, feature-word and recording-date
 * commands. Each test builds a home with one loaded track, runs a command through the session,
 * updates, and then reads the delivered UI messages together with deck values, settings or
 * analytics events. The messages read belong to the latest run, since a notice posted by one
 * command is expected to be gone after a later one. Analytics events, in contrast, add up over the
 * runs of a test.
 */
#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/records/PlaylistData.h"
#include "tests/support/RecordingAnalytics.h"
#include "vekit/base/DateTime.h"

namespace {

using namespace session_test;
using zo::kesk::SessionMgr;

constexpr uint64_t kControllerTrack = 0x7171;

struct ControllerHome : DeckHome {
    ControllerHome()
        : DeckHome({ { kControllerTrack, 120.0f } })
    {
        load(0, idOf(kControllerTrack));
        update();
    }
    void run(Command command)
    {
        session->handleCommand(command);
        update();
    }
    // Keeps the order of delivery, not the order of `wanted`, so comparing the result with a list
    // also checks which message came first. A type without a message is left out.
    std::vector<uint32_t> typesOf(std::initializer_list<uint32_t> wanted) const
    {
        std::vector<uint32_t> out;
        for (const UIMessage& m : delivered)
            for (uint32_t type : wanted)
                if (m.getType() == type)
                    out.push_back(type);
        return out;
    }
    // Reads the last message of the type. A missing message or field records a test failure and
    // returns false, so EXPECT_FALSE on the result cannot pass unnoticed when nothing was posted.
    bool boolOf(uint32_t type, const char* name)
    {
        const std::vector<UIMessage> found = messagesOf(type);
        bool value = false;
        EXPECT_FALSE(found.empty()) << type;
        EXPECT_TRUE(!found.empty() && found.back().getBool(name, value)) << type << " " << name;
        return value;
    }
};

// Sets just the parameters that are given: an absent `connected` differs from false, and a kind of
// 0 means that no kind is sent.
Command connection(std::optional<bool> connected, int kind = 0, std::optional<unsigned> firmware = std::nullopt)
{
    Command command(kCmdControllerConnection);
    if (connected)
        command.setParam(CommandKey::kEnable, *connected);
    if (kind != 0)
        command.setParam(CommandKey::Controller::kKind, kind);
    if (firmware)
        command.setParam(CommandKey::Controller::kFirmware, *firmware);
    return command;
}

TEST(ControllerCommandsTest, AConnectedControllerPostsItsFirmwareAndCountsItsFirstUseOncePerModel)
{
    ControllerHome home;
    testing_support::RecordingAnalytics analytics;
    home.run(connection(true, 3, 3u));
    EXPECT_EQ(home.typesOf({ kUIMsgFirmwareNotice, kUIMsgControllerConnection }),
        (std::vector<uint32_t> { kUIMsgFirmwareNotice, kUIMsgControllerConnection }));
    const UIMessage notice = home.messagesOf(kUIMsgFirmwareNotice).at(0);
    int value = 0;
    String text;
    EXPECT_TRUE(notice.getInt("id", value));
    EXPECT_EQ(value, 60);
    EXPECT_TRUE(notice.getInt("ivalue", value));
    EXPECT_EQ(value, 3);
    EXPECT_TRUE(notice.getString("textstring", text));
    EXPECT_EQ(text, String("Orrin"));
    EXPECT_TRUE(home.boolOf(kUIMsgControllerConnection, "controllerconnection"));

    home.run(connection(true, 3, 3u));
    home.run(connection(true, 2)); // another model: its own first use, no firmware without key 85
    EXPECT_TRUE(home.messagesOf(kUIMsgFirmwareNotice).empty());
    // Three connections of two models should leave two events: the second connection of kind 3
    // adds none.
    std::vector<std::string> devices;
    for (const auto& event : analytics.events)
        if (event.name == "Use Controller First Time")
            devices.push_back(event.parameters.at("device"));
    EXPECT_EQ(devices, (std::vector<std::string> { "Turnova Tactra Orrin", "Turnova Tactra Bellac" }));

    // A kind without a short name gets no firmware notice.
    home.run(connection(std::nullopt, 1, 9u));
    EXPECT_TRUE(home.messagesOf(kUIMsgFirmwareNotice).empty());
}

TEST(ControllerCommandsTest, ADisconnectionForgetsTheControllerAndTheFaderValues)
{
    ControllerHome home;
    // Bit 8 is the chained-effects bit, so the zero word and the false flag expected below must
    // come from the disconnection.
    home.session->setControllerFeatures(ControllerFeatures((1u << 6) | (1u << 8)));
    home.deckAt(0)->setLastJogValue(0.3f);
    home.run(connection(false));
    EXPECT_FLOAT_EQ(home.deckAt(0)->getLastJogValue(), -2.0f);
    EXPECT_EQ(home.session->controllerFeatures().getBits(), 0u);
    EXPECT_FALSE(home.boolOf(kUIMsgControllerConnection, "controllerconnection"));
    EXPECT_FALSE(home.boolOf(kUIMsgControllerConnection, "contsupportschainedfx"));
    EXPECT_EQ(home.messagesOf(kUIMsgFxSlotState).size(), 5u); // the deck's five slots
    EXPECT_EQ(home.messagesOf(kUIMsgLoopText).size(), 1u);
}

TEST(ControllerCommandsTest, AFeatureWordSetsLoopsDriftAndCrossfaderControl)
{
    struct Case {
        const char* what;
        // Without a value the command carries no feature word at all, which is not the same as a
        // word of 0.
        std::optional<unsigned> bits;
        // Expected whenever a word is sent, even with bit 12 clear: the drift case gets the
        // message with "enable" false.
        bool crossfaderMessage; // `kUIMsgHardwareCrossfader` posted
        bool drift;
        bool chained;
    };
    const Case cases[] = {
        { "crossfader and chained effects", (1u << 12) | (1u << 8), true, false, true },
        { "drift controls", 1u << 13, true, true, false },
        { "no word: only the answers", std::nullopt, false, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh home for each case keeps the drift setting and features of one case out of the
        // next.
        ControllerHome home;
        // Starts from a stored 0, so a 1 read later was written by the command; the -1 fallback
        // used there would reveal a missing setting.
        home.session->settings()->setInt("newfeaturedriftmode", 0);
        Command command(kCmdSetControllerFeatures);
        if (c.bits)
            command.setParam(CommandKey::Controller::kFeatureBits, *c.bits);
        home.run(command);
        EXPECT_EQ(home.messagesOf(kUIMsgHardwareCrossfader).size(), c.crossfaderMessage ? 1u : 0u);
        if (c.crossfaderMessage) {
            // For the drift case, 1 << 13 masked with 1 << 12 gives 0, hence false. Testing
            // `c.bits` first avoids reading an empty optional.
            EXPECT_EQ(home.boolOf(kUIMsgHardwareCrossfader, "enable"), c.bits && (*c.bits & (1u << 12)) != 0);
        }
        EXPECT_EQ(home.session->settings()->getInt("newfeaturedriftmode", -1), c.drift ? 1 : 0);
        EXPECT_EQ(home.boolOf(kUIMsgDriftControlOnHardware, "enable"), c.drift);
        EXPECT_EQ(home.boolOf(kUIMsgControllerConnection, "contsupportschainedfx"), c.chained);
        EXPECT_FALSE(home.messagesOf(kUIMsgDriftModeAvailable).empty());
        EXPECT_FALSE(home.messagesOf(kUIMsgEffectsDiscoveryHint).empty());
        // Without loop-size control the deck's loop text is posted again.
        EXPECT_EQ(home.messagesOf(kUIMsgLoopText).size(), c.bits ? 1u : 0u);
    }
}

TEST(ControllerCommandsTest, TheRecordingDateIsPostedWhenThePlaylistHasATime)
{
    ControllerHome home;
    auto database = home.session->assetMgr().database();
    database->getCurrentSession()->m_globalTimeSecs = 1772719389; // 5 March 2026
    Command dated(kCmdQueryRecordingDate);
    dated.setParam(CommandKey::kRowId, database->getCurrentSessionPlaylistID());
    home.run(dated);
    String text;
    // Must be an ASSERT, because the next line indexes the first message.
    ASSERT_EQ(home.messagesOf(kUIMsgRecordingDate).size(), 1u);
    EXPECT_TRUE(home.messagesOf(kUIMsgRecordingDate)[0].getString("textstring", text));
    // Formats the same time with the same function, so no date layout is fixed here; the year is
    // checked separately below.
    EXPECT_EQ(text, DateTime(1772719389).getLongDateText());
    EXPECT_GE(text.find(String("2026")), 0);

    Command unknown(kCmdQueryRecordingDate);
    unknown.setParam(CommandKey::kRowId, 987654);
    home.run(unknown);
    // An unknown row is still answered with one message, but without a text.
    ASSERT_EQ(home.messagesOf(kUIMsgRecordingDate).size(), 1u);
    // Checks the return value because `text` may still hold the date from the first query.
    EXPECT_FALSE(home.messagesOf(kUIMsgRecordingDate)[0].getString("textstring", text));
}

} // namespace
