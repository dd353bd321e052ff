#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeHostFrameSession.h"
#include "app/ui/frames/UIHostFrame.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIDisplayDemand.h"
#include "vekit/ui/UINavController.h"

namespace {

using zo::vekit::String;
using zo::vekit::UIMessage;

using FakeSession = frames_test::FakeHostFrameSession;

// Stands in for the deck frame: records what reaches it.
class FakeDeckFrame : public zo::vekit::UIBaseFrame {
public:
    std::vector<uint32_t> messages;
    int ticks = 0;
    int beforeDraws = 0;
    std::vector<UIMessage> received;
    void handleEngineMessage(const UIMessage& message) override
    {
        messages.push_back(message.getType());
        received.push_back(message);
    }
    void updateTick(int) override { ++ticks; }
    void updateBeforeDraw() override { ++beforeDraws; }
};

std::vector<UIMessage> typed(std::initializer_list<uint32_t> types)
{
    std::vector<UIMessage> out;
    for (uint32_t type : types) {
        out.emplace_back(type);
    }
    return out;
}

class UIHostFrameTest : public testing::Test {
protected:
    UIHostFrameTest()
    {
        host = new zo::kesk::UIHostFrame(
            session,
            [this] {
                deck = new FakeDeckFrame();
                return deck;
            },
            [this] { return reachable; });
        navController.pushFrame(host, false);
        deck->messages.clear();
    }
    ~UIHostFrameTest() override { delete host; }

    std::vector<uint32_t> drainRootQueue()
    {
        std::vector<uint32_t> out;
        UIMessage message;
        while (navController.popMessage(message)) {
            out.push_back(message.getType());
        }
        return out;
    }
    void tick(bool drawing, std::vector<UIMessage> batch)
    {
        session.batches.push_back(std::move(batch));
        host->updateTick(drawing ? 1 : 0);
    }

    FakeSession session;
    FakeDeckFrame* deck = nullptr;
    bool reachable = true;
    testing_support::LogCapture log;
    zo::kesk::UIHostFrame* host = nullptr;
    zo::vekit::UINavController navController;
};

TEST_F(UIHostFrameTest, RebuildDeckGoesFirstAndOnlyOnce)
{
    tick(true, typed({ 33, 15, 19, 15 }));
    EXPECT_EQ(deck->messages, (std::vector<uint32_t> { 15, 33, 19 }));
}

TEST_F(UIHostFrameTest, WhileNotDrawnOnlyTheKeptSetWaitsForTheFirstDrawnTick)
{
    tick(false, typed({ 18, 33, 19, 500 }));
    tick(false, typed({ 236, 15 }));
    EXPECT_TRUE(deck->messages.empty());
    EXPECT_EQ(deck->ticks, 0) << "nothing else happens while not drawn";
    EXPECT_EQ(host->savedMessageCount(), 3u);
    tick(true, typed({ 22 }));
    EXPECT_EQ(deck->messages, (std::vector<uint32_t> { 22, 18, 19, 236 }));
    EXPECT_EQ(host->savedMessageCount(), 0u);
    // The kept start message goes up, after being held back.
    tick(false, typed({ 14 }));
    EXPECT_TRUE(drainRootQueue().empty());
    tick(true, {});
    EXPECT_EQ(drainRootQueue(), std::vector<uint32_t> { 14 });
}

// A long hidden spell: a newer state of the same deck or track replaces the
// kept one (its place moves to the end), and the rest is capped.
TEST_F(UIHostFrameTest, WhileNotDrawnANewerStateReplacesTheKeptOneAndTheRestIsCapped)
{
    const auto onDeck = [](uint32_t type, int deckId) {
        UIMessage message(type);
        message.setInt(String("deckid"), deckId);
        return message;
    };
    tick(false, { onDeck(19, 1), onDeck(19, 2) });
    for (int step = 0; step < 1000; ++step) {
        UIMessage progress(129);
        progress.setInt(String("resid"), 5);
        progress.setInt(String("restype"), 1);
        progress.setFloat(String("fvalue"), step / 1000.0f);
        tick(false, { progress });
    }
    tick(false, { onDeck(18, 1), onDeck(19, 1) });
    EXPECT_EQ(host->savedMessageCount(), 4u);
    tick(true, {});
    ASSERT_EQ(deck->messages, (std::vector<uint32_t> { 19, 129, 18, 19 }))
        << "deck 2 playing, progress, deck 1 playing";
    int deckId = 0;
    EXPECT_TRUE(deck->received[0].getInt(String("deckid"), deckId));
    EXPECT_EQ(deckId, 2);
    float progress = 0;
    EXPECT_TRUE(deck->received[1].getFloat(String("fvalue"), progress));
    EXPECT_FLOAT_EQ(progress, 0.999f) << "the latest progress";

    deck->messages.clear();
    for (int track = 0; track < 1000; ++track) {
        UIMessage info(48);
        info.setString(String("trackname"), String::format("Track %d", track));
        tick(false, { info });
    }
    EXPECT_EQ(host->savedMessageCount(), 256u);
    tick(true, {});
    EXPECT_EQ(deck->messages.size(), 256u);
}

TEST_F(UIHostFrameTest, BubbledTypesReachTheNativeQueueNeverTheDeck)
{
    const std::vector<uint32_t> bubbled { 14, 50, 70, 73, 112, 113, 130, 153, 204, 217, 245, 251, 253, 255, 258, 283,
        288 };
    std::vector<UIMessage> batch;
    for (uint32_t type : bubbled) {
        batch.emplace_back(type);
    }
    tick(true, batch);
    EXPECT_TRUE(deck->messages.empty());
    EXPECT_EQ(drainRootQueue(), bubbled);
}

TEST_F(UIHostFrameTest, DrawnTickWithoutMessagesStillTicksTheDeck)
{
    tick(true, {});
    host->updateTick(1);
    EXPECT_EQ(deck->ticks, 2);
    host->updateBeforeDraw();
    EXPECT_EQ(deck->beforeDraws, 1);
}

// An idle screen is not drawn again for the reports that repeat the same
// values every few seconds; any other message may change the screen.
TEST_F(UIHostFrameTest, OnlyRepeatedReportsAskForNoFrame)
{
    struct Case {
        uint32_t type;
        bool drawn;
    };
    for (const Case c :
        { Case { 67, false }, Case { 68, false }, Case { kUIMsgDiskSpace, false }, Case { kUIMsgCloseDrawer, true } }) {
        zo::vekit::UIDisplayDemand::take();
        tick(true, typed({ c.type }));
        EXPECT_EQ(zo::vekit::UIDisplayDemand::take(), c.drawn) << c.type;
    }
}

TEST_F(UIHostFrameTest, MixNameEntryIsKeptHereOtherKindsGoOn)
{
    UIMessage mix(75);
    mix.setInt(String("texttype"), 161);
    mix.setString(String("textstring"), String("Friday"));
    UIMessage recording(75);
    recording.setInt(String("texttype"), 157);
    tick(true, { mix, recording });
    EXPECT_EQ(host->mixName(), String("Friday"));
    mix.setString(String("textstring"), String(""));
    tick(true, { mix });
    EXPECT_EQ(host->mixName(), String(""));
    EXPECT_EQ(deck->messages, std::vector<uint32_t> { 75 }) << "only the recording name reaches the deck";
}

TEST_F(UIHostFrameTest, FeaturePagesAreOpenedAFewFramesLater)
{
    struct Case {
        const char* text;
        uint32_t type;
        int frames;
    };
    for (const Case& c : { Case { "feautresoundcloud", 230, 6 }, Case { "newfeaturemixcloud", 229, 3 },
             Case { "newfeaturedriftmode", 228, 3 }, Case { "newfeaturechopgridmode", 228, 3 },
             Case { "featuresoundcloud", 0, 0 }, Case { "", 0, 0 } }) {
        session.deferred.clear();
        UIMessage open(227);
        open.setString(String("textstring"), String(c.text));
        tick(true, { open });
        if (c.type == 0) {
            EXPECT_TRUE(session.deferred.empty()) << c.text;
            continue;
        }
        ASSERT_EQ(session.deferred.size(), 1u) << c.text;
        EXPECT_EQ(session.deferred[0].type, c.type);
        EXPECT_EQ(session.deferred[0].frames, c.frames);
        EXPECT_TRUE(session.deferred[0].keepDuplicates);
    }
    EXPECT_TRUE(deck->messages.empty());
}

TEST_F(UIHostFrameTest, IntroAskedForOfflineWaitsForTheNetwork)
{
    reachable = false;
    tick(true, typed({ 279 }));
    EXPECT_TRUE(host->isIntroPending());
    EXPECT_TRUE(deck->messages.empty());
    tick(true, typed({ 250 }));
    EXPECT_TRUE(host->isIntroPending()) << "still offline";
    reachable = true;
    tick(true, typed({ 250 }));
    EXPECT_EQ(deck->messages, (std::vector<uint32_t> { 250, 250 }));
}

TEST_F(UIHostFrameTest, MissingOverlaysAreSkippedWithALogLine)
{
    UIMessage tempo(201);
    tempo.setFloat(String("fvalue"), 12.7f);
    UIMessage dialog(160);
    dialog.setString(String("textstring"), String("dropboxdeprecated"));
    tick(true, { tempo, UIMessage(202), dialog, UIMessage(161) });
    EXPECT_GE(log.count("HostFrame.xml"), 4);
    // Without a notification centre its messages go to the deck frame.
    tick(true, typed({ 133, 135, 178, 179, 182, 231 }));
    EXPECT_EQ(deck->messages, (std::vector<uint32_t> { 133, 135, 178, 179, 182, 231 }));
}

// Without the layout's boxes and picker: the upload goes out under the
// recording's own name, and the name and picker requests only log.
TEST_F(UIHostFrameTest, WithoutNameBoxesAndPickerRequestsAreSkipped)
{
    UIMessage upload(246);
    upload.setInt(String("resid"), 9);
    upload.setInt(String("restype"), 10);
    EXPECT_TRUE(host->handleMessage(upload));
    ASSERT_EQ(session.commands.size(), 1u);
    EXPECT_EQ(session.commands[0].getType(), kCmdPrepareMixUpload);
    AssetResID recording;
    EXPECT_TRUE(recording.readFromCommand(session.commands[0]));
    EXPECT_EQ(recording, AssetResID(9, 10));

    log.take();
    UIMessage rename(74);
    rename.setInt(String("texttype"), 158);
    UIMessage chosen(106);
    chosen.setInt(String("tableSelectedID"), 3);
    for (const UIMessage& message : { rename, UIMessage(95), chosen }) {
        EXPECT_TRUE(host->handleMessage(message)) << message.getType();
    }
    tick(true, { UIMessage(97) });
    EXPECT_GE(log.count("HostFrame.xml"), 4);
    EXPECT_TRUE(deck->messages.empty());
    EXPECT_TRUE(drainRootQueue().empty()) << "no native field for a box that is not there";
}

// Every overlay button without its overlay: consumed, no crash, and the
// commands that need no overlay still go out.
TEST_F(UIHostFrameTest, OverlayButtonsWithoutTheirOverlays)
{
    for (int id :
        { 400, 507, 508, 509, 1000, 1001, 1002, 1011, 1705, 1706, 1801, 1803, 1808, 1810, 1812, 2202, 2203 }) {
        UIMessage released(2);
        released.setInt(String("id"), id);
        EXPECT_TRUE(host->handleMessage(released)) << id;
    }
    std::vector<int> commands;
    for (const Command& command : session.commands) {
        commands.push_back(command.getType());
    }
    EXPECT_EQ(commands, (std::vector<int> { 6, 206, 207, 206 }));
    EXPECT_EQ(deck->messages, (std::vector<uint32_t> { 158, 158 })) << "ok and folder still report";
}

} // namespace
