/*
 * Tests the robot keywords of the application against fakes of the session, the gestures and the
 * command handler. RobotServer registers its methods with a recording transport, and the tests
 * call them directly as a remote host would. A keyword runs on the test thread and hands its work
 * to the command queue, which a second thread drains into the handler or the fake session. The
 * fakes note their calls, so a test checks both the keyword's answer and what reached the
 * application. The last test leaves this fixture and checks when setupRobotFramework gives no
 * server.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

#include "RecordingTransport.h"
#include "core/robot/RobotFrameworkSetup.h"
#include "core/robot/RobotServer.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/FeatureToggles.h"
#include "vekit/base/ICCommandHandler.h"

using robot_testing::RecordingTransport;
using ::testing::ElementsAre;
using testing_support::LogCapture;
using zo::kesk::RobotHotCue;
using zo::robot::Value;

namespace {

// The session as the keywords see it: two decks (ids 11 and 12 at positions
// 0 and 1), and a record of which thread read it.
class FakeSession : public zo::kesk::RobotSession {
public:
    int deckCount() const override { return 2; }
    // Ids differ from positions, so a keyword that sends one in place of the other is caught. Any
    // other position, negative ones included, has no deck.
    std::optional<uint32_t> deckIdAtPosition(int position) const override
    {
        noteThread();
        if (position == 0 || position == 1)
            return 11 + position;
        return std::nullopt;
    }
    // Deck 0 has song id 0 and counts as empty: Get Song From Deck answers -1 for it and Toggle
    // Playback Of Deck refuses it.
    uint64_t deckSongId(int position) const override
    {
        noteThread();
        return position == 1 ? 42 : 0;
    }
    bool hasDeckFinishedLoading(int position) const override { return position == 1; }
    bool isDeckPlaying(int) const override { return false; }
    // Builds a distinct type from both arguments, so swapped ones show: deck 1 and slot 2 give 12,
    // deck 2 and slot 1 would give 21.
    int32_t deckEffectType(int deckIndex, int slot) const override { return deckIndex * 10 + slot; }
    std::vector<RobotHotCue> deckHotCues(int position) const override
    {
        noteThread();
        // Each pair is the cue's index, then its type. The indexes have gaps, which tells a cue's
        // index apart from its place in the list.
        if (position == 0)
            return { { 0, 1 }, { 2, 1 }, { 5, 3 } };
        return {};
    }
    float crossfader() const override
    {
        noteThread();
        // A quarter is exact in binary, so the float still equals the double 0.25 the test
        // expects.
        return 0.25f;
    }
    // The library holds the songs 1 to 100.
    std::optional<std::string> refusalOfLoad(int song, int position) const override
    {
        noteThread();
        if (song >= 1 && song <= 100)
            return std::nullopt;
        // A returned text is the reason for refusing, and the keyword's error repeats it word for
        // word; nullopt lets the load go on.
        return "No song " + std::to_string(song) + " for deck " + std::to_string(position);
    }
    void postUIMessage(const zo::vekit::UIMessage& message) override
    {
        noteThread();
        immediate.push_back(message);
    }
    void postDeferredUIMessage(const zo::vekit::UIMessage& message, int frames, bool keepDuplicates) override
    {
        noteThread();
        deferred.push_back({ message, frames, keepDuplicates });
    }

    // Keeps the delay and the duplicate flag beside the message, since the tests check how it was
    // posted as well as what it holds.
    struct Deferred {
        zo::vekit::UIMessage message;
        int frames;
        bool keepDuplicates;
    };
    std::vector<zo::vekit::UIMessage> immediate;
    std::vector<Deferred> deferred;
    // Mutable because the const queries add to it through noteThread.
    mutable std::vector<std::thread::id> readers;

private:
    void noteThread() const { readers.push_back(std::this_thread::get_id()); }
};

// A screen of every name but "gone": a gesture there is missed.
class FakeGestures : public zo::kesk::RobotGestures {
public:
    void tap(const std::string& name, int id, int tag, int match) override { note("tap", name, id, tag, match); }
    void tapShort(const std::string& name, int id, int tag, int match) override
    {
        note("tapShort", name, id, tag, match);
    }
    void doubleTap(const std::string& name, int id, int tag, int match) override
    {
        note("doubleTap", name, id, tag, match);
    }
    // Writes its own line because note has no place for direction and speed, but counts a miss on
    // "gone" in the same way.
    void swipe(const std::string& name, int direction, int speed, int id, int tag, int match) override
    {
        missed += name == "gone" ? 1 : 0;
        calls.push_back("swipe " + name + " " + std::to_string(direction) + " " + std::to_string(speed) + " "
            + std::to_string(id) + " " + std::to_string(tag) + " " + std::to_string(match));
    }
    // A pinch names no item and so cannot be missed. The coordinates are cut to whole numbers to
    // keep the recorded text short.
    void pinchOut(float x, float y) override
    {
        calls.push_back("pinchOut " + std::to_string(int(x)) + " " + std::to_string(int(y)));
    }
    void pinchIn(float x, float y) override
    {
        calls.push_back("pinchIn " + std::to_string(int(x)) + " " + std::to_string(int(y)));
    }
    bool waitUntilDone() override
    {
        // Goes into the same list as the gestures, so the list shows that the wait came after the
        // gesture.
        calls.push_back("wait");
        return played;
    }
    unsigned missedItems() const override { return missed; }
    std::vector<std::string> calls;
    // A running total that is not reset between gestures; a keyword has to tell a new miss from
    // the earlier ones.
    unsigned missed = 0;
    bool played = true; // false: the driver gives up waiting

private:
    void note(const std::string& what, const std::string& name, int id, int tag, int match)
    {
        // The gesture is recorded even when it misses, and its wait is recorded after it.
        missed += name == "gone" ? 1 : 0;
        calls.push_back(
            what + " " + name + " " + std::to_string(id) + " " + std::to_string(tag) + " " + std::to_string(match));
    }
};

// Keeps the commands that the queue delivers. The pumping thread writes the list and the test
// thread reads it, so both sides take the mutex.
class RecordingHandler : public ICCommandHandler {
public:
    void handleCommand(Command& command) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        commands.push_back(command);
    }
    std::mutex mutex;
    std::vector<Command> commands;
};

// The keywords run on the test thread (the robot thread); a second thread
// plays the main thread and drains the post-and-wait queue.
class KeywordModules : public ::testing::Test {
protected:
    // The context is filled before the server is built from it, and the thread starts last, when
    // the queue it drains is ready.
    KeywordModules()
    {
        // The context holds plain pointers to members of the fixture. They are declared before
        // robot, so they are destroyed after it.
        context.session = &session;
        context.commandQueue = queue;
        context.gestures = &gestures;
        // The transport keeps references to methods and order and fills them as the server
        // registers, which makes the keywords callable without a port.
        robot = std::make_unique<zo::kesk::RobotServer>(context, std::make_unique<RecordingTransport>(methods, order));
        mainThread = std::thread([this] {
            // The pause of one millisecond bounds how long a waiting keyword is held up and keeps
            // the loop from spinning.
            while (pumping.load()) {
                queue->processPending();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~KeywordModules() override
    {
        // The flag must fall before the join, or the loop would not end. The join must come before
        // the members are destroyed, because the thread uses the queue and a joinable std::thread
        // ends the program when destroyed.
        pumping = false;
        mainThread.join();
    }

    // Calls run_keyword on the calling thread with the name and the positional arguments as two
    // parameters. It returns once the keyword has answered, so a test must not hold the handler's
    // mutex here when a command is to be delivered.
    Value run(const std::string& name, Value::Array arguments)
    {
        return methods.at("run_keyword").method({ name, std::move(arguments) });
    }
    // The default empty text is the answer of a keyword that returns nothing.
    static Value pass(Value result = "")
    {
        return Value::Struct { { "status", "PASS" }, { "return", std::move(result) } };
    }
    // Relies on the order of the members in a failed answer: the status first, the error text
    // second. A wrong status is reported without ending the test.
    static std::string failure(const Value& result)
    {
        const auto& members = result.asStruct();
        EXPECT_EQ(members.at(0).second, Value("FAIL"));
        return members.at(1).second.asString();
    }

    FakeSession session;
    FakeGestures gestures;
    RecordingHandler handler;
    // Declared after the handler, whose address it takes.
    std::shared_ptr<zo::kesk::CommandQueue> queue = std::make_shared<zo::kesk::CommandQueue>(&handler);
    zo::kesk::RobotTestContext context;
    std::map<std::string, RecordingTransport::Registered> methods;
    std::vector<std::string> order;
    std::unique_ptr<zo::kesk::RobotServer> robot;
    // Atomic because the test thread clears it while the pumping thread reads it.
    std::atomic<bool> pumping { true };
    std::thread mainThread;
};

TEST_F(KeywordModules, TheApplicationOffersTwentyFourKeywordsInByteOrder)
{
    const Value::Array names = methods.at("get_keyword_names").method({}).asArray();
    ASSERT_EQ(names.size(), 24u);
    EXPECT_EQ(names.front(), Value("Double Tap"));
    EXPECT_EQ(names.back(), Value("Toggle Playback Of Deck"));
    auto position
        = [&](const char* name) { return std::find(names.begin(), names.end(), Value(name)) - names.begin(); };
    // Byte order compares "Q" with "n", and capitals come before small letters, so "EQ Fader"
    // precedes "Enter Text". An order that ignores case would reverse the two.
    EXPECT_LT(position("EQ Fader"), position("Enter Text"));
    // The version is joined to the name at compile time, so the macro has to be a string literal.
    EXPECT_EQ(run("Get Version", {}), pass("Turnova DJ " TURNOVA_VERSION));
    // The argument types would stand after "Arguments: "; this keyword takes none, so the blank
    // line follows at once.
    EXPECT_EQ(methods.at("get_keyword_documentation").method({ "Get Version" }),
        Value("Arguments: \n\nReturns the application name and version"));
}

// Each keyword names its arguments and says in one line what it does and
// what each argument means.
TEST_F(KeywordModules, EveryKeywordHasOneLineOfDocumentationNamingItsArguments)
{
    EXPECT_EQ(
        methods.at("get_keyword_arguments").method({ "Load Effect" }), Value(Value::Array { "deck", "type", "slot" }));
    const Value names = methods.at("get_keyword_names").method({});
    for (const Value& name : names.asArray()) {
        const std::string doc = methods.at("get_keyword_documentation").method({ name }).asString();
        // Skips the list of argument types, which ends at the first blank line, and keeps the
        // description.
        const std::string text = doc.substr(doc.find("\n\n") + 2);
        EXPECT_FALSE(text.empty()) << name.asString();
        EXPECT_EQ(text.find('\n'), std::string::npos) << name.asString();
        const Value arguments = methods.at("get_keyword_arguments").method({ name });
        for (const Value& argument : arguments.asArray()) {
            // An argument registered without a name is called arg1, arg2 and so on, so "arg" in a
            // name betrays a forgotten one. A proper name containing these letters would fail here
            // too.
            EXPECT_EQ(argument.asString().find("arg"), std::string::npos) << name.asString();
            // The description has to explain each argument in the form "deck:" and so on.
            EXPECT_NE(text.find(argument.asString() + ":"), std::string::npos) << name.asString();
        }
    }
}

TEST_F(KeywordModules, CommandsRunOnTheMainThreadBeforeTheKeywordReturns)
{
    EXPECT_EQ(run("Toggle Playback Of Deck", { 1 }), pass());
    {
        // The block frees the mutex before the next keyword runs. Held any longer, it would stop
        // the handler from taking the command, and the keyword would wait for it without end.
        std::lock_guard<std::mutex> lock(handler.mutex);
        ASSERT_EQ(handler.commands.size(), 1u); // ran before the keyword returned
        const Command& command = handler.commands[0];
        EXPECT_EQ(command.getType(), kCmdPlayPause);
        int deck = -1;
        EXPECT_TRUE(command.getParam(CommandKey::kDeckPosition, deck));
        EXPECT_EQ(deck, 1);
        EXPECT_EQ(command.getSlot(1).key, 0); // the single parameter
    }
    EXPECT_EQ(run("Load Song To Deck", { 77, 1 }), pass());
    EXPECT_EQ(run("Load Effect", { 1, 4, 2 }), pass());
    // As a test host sends "Load Effect  slot=2  deck=1  type=4": text, by name.
    EXPECT_EQ(methods.at("run_keyword")
                  .method({ "Load Effect", Value::Array {},
                      Value::Struct { { "slot", "2" }, { "deck", "1" }, { "type", "4" } } }),
        pass());
    // Taken only after the last keyword has returned, for the same reason as above.
    std::lock_guard<std::mutex> lock(handler.mutex);
    int value = 0;
    EXPECT_TRUE(handler.commands[1].getParam(CommandKey::kDatabaseIndex, value));
    EXPECT_EQ(value, 77);
    // Commands 0 and 1 are the playback and the song load; 2 and 3 are the effect loaded by
    // position and by name, which must come out alike.
    for (size_t i : { 2u, 3u }) {
        EXPECT_TRUE(handler.commands[i].getParam(CommandKey::kDeckId, value));
        EXPECT_EQ(value, 12); // the deck id, not the position
        EXPECT_TRUE(handler.commands[i].getParam(CommandKey::kFxType, value));
        EXPECT_EQ(value, 4);
        EXPECT_TRUE(handler.commands[i].getParam(CommandKey::kFxSlot, value));
        EXPECT_EQ(value, 2);
    }
}

TEST_F(KeywordModules, EqFaderBandKeys)
{
    // Ties each band number to the parameter key that carries its value: the keys run on from 70
    // in the order of the bands.
    struct Case {
        int band;
        int key;
    } cases[] = { { 1, 70 }, { 2, 71 }, { 3, 72 } };
    for (const Case& c : cases) {
        EXPECT_EQ(run("EQ Fader", { 1, c.band, 0.5 }), pass()) << c.band;
        // Lives for one round of the loop, so it is released before the next keyword needs the
        // handler.
        std::lock_guard<std::mutex> lock(handler.mutex);
        float value = 0;
        EXPECT_TRUE(handler.commands.back().getParam(c.key, value)) << c.band;
        // The script's double arrives as a float parameter; 0.5 is exact in both.
        EXPECT_FLOAT_EQ(value, 0.5f);
        int deckId = 0;
        EXPECT_TRUE(handler.commands.back().getParam(CommandKey::kDeckId, deckId));
        EXPECT_EQ(deckId, 12);
    }
}

// A script reads the mixer keywords' ranges from their documentation: the
// crossfader's value goes to the session unchanged, -1 being the first deck
// alone, and the band numbers are the keys' order (low, high, mid).
TEST_F(KeywordModules, MixerDocumentationGivesTheValuesTheSessionTakes)
{
    // The lower end of the range must be accepted as it stands; -1.5 is refused in a later test.
    EXPECT_EQ(run("Set Fader", { -1.0 }), pass());
    {
        std::lock_guard<std::mutex> lock(handler.mutex);
        float value = 0;
        EXPECT_TRUE(handler.commands.back().getParam(CommandKey::kCrossfader, value));
        EXPECT_FLOAT_EQ(value, -1.0f);
    }
    // Fetches the text a script would read, so the phrases below are checked as published to the
    // host.
    auto doc = [&](const char* name) { return methods.at("get_keyword_documentation").method({ name }).asString(); };
    EXPECT_NE(doc("Set Fader").find("-1 (first deck only)"), std::string::npos);
    EXPECT_NE(doc("Get Fader").find("-1 (first deck only)"), std::string::npos);
    EXPECT_NE(doc("EQ Fader").find("1 low, 2 high or 3 mid"), std::string::npos);
}

TEST_F(KeywordModules, OutOfRangeDecksAndIndicesFailWithoutPostingCommands)
{
    const std::string noDeck = "Argument deck out of range: no deck at position ";
    // The rows cover a position just past the last deck, negative ones down to INT_MIN, arguments
    // of a wrong type, and a missing or extra argument. A hot cue index is checked against the
    // deck's own list: deck 0 has three cues, so 3 is the first index refused.
    struct Case {
        const char* name;
        Value::Array arguments;
        std::string error;
    } cases[] = {
        { "EQ Fader", { 5, 1, 0.5 }, noDeck + "5" },
        { "Load Effect", { -1, 1, 0 }, noDeck + "-1" },
        { "Toggle Playback Of Deck", { 2 }, noDeck + "2" },
        { "Toggle Playback Of Deck", { INT_MIN }, noDeck + "-2147483648" },
        { "Load Song To Deck", { 7, INT_MIN }, noDeck + "-2147483648" },
        { "Is Deck Playing", { 7 }, noDeck + "7" },
        { "Has Deck Finished Loading", { 2 }, noDeck + "2" },
        { "Get Song From Deck", { 9 }, noDeck + "9" },
        { "Get Hotcue Indexes", { 4 }, noDeck + "4" },
        { "Get Effect Loaded", { 2, 1, 0 }, "Argument deck out of range: no deck at index 2" },
        { "Get Hotcue Type For Index", { 0, 3 }, "Argument index out of range: no hot cue at index 3 of deck 0" },
        { "Get Hotcue Type For Index", { 1, 0 }, "Argument index out of range: no hot cue at index 0 of deck 1" },
        { "Toggle Playback Of Deck", { 0.5 }, "Parameter conversion error: not an int at idx=0 (deck)" },
        { "Set Fader", { "left" }, "Parameter conversion error: not a number at idx=0 (value): \"left\"" },
        { "Tap Button", { 3 }, "Parameter conversion error: not a string at idx=0 (name)" },
        { "Toggle Playback Of Deck", { 0, 1 }, "Unexpected argument at idx=1 (the keyword takes deck)" },
        { "Load Song To Deck", { 7 }, "Missing argument deck at idx=1 (the keyword takes song, deck)" },
    };
    // The handler is shared by the rows, so the one check after the loop covers them all.
    for (const Case& c : cases)
        EXPECT_EQ(failure(run(c.name, c.arguments)), c.error) << c.name;
    std::lock_guard<std::mutex> lock(handler.mutex);
    EXPECT_TRUE(handler.commands.empty());
}

// What the application would refuse, clamp or not do at all fails the
// keyword with the reason, and nothing reaches the application: a load of no
// song would empty a playing deck.
TEST_F(KeywordModules, WhatTheApplicationWouldNotDoFailsAndSendsNothing)
{
    const double infinity = std::numeric_limits<double>::infinity();
    // Where a row names a deck, the deck exists and the arguments convert, except in the two rows
    // with numbers that are not finite. The refusals therefore come from the checks on the values:
    // 0 and 999 lie outside the effect types 1 to 29, and 9 and -1 outside the slots 0 to 4.
    struct Case {
        const char* name;
        Value::Array arguments;
        std::string error;
    } cases[] = {
        { "Load Song To Deck", { 123456, 1 }, "No song 123456 for deck 1" },
        { "Load Song To Deck", { 999, 0 }, "No song 999 for deck 0" },
        { "Load Song To Deck", { -5, 1 }, "No song -5 for deck 1" },
        { "Load Effect", { 1, 999, 0 }, "Effect type 999 refused: the types are 1 to 29" },
        { "Load Effect", { 1, 0, 0 }, "Effect type 0 refused: the types are 1 to 29" },
        { "Load Effect", { 1, 4, 9 }, "Effect slot 9 refused: the slots are 0 to 4" },
        { "Load Effect", { 1, 4, -1 }, "Effect slot -1 refused: the slots are 0 to 4" },
        { "EQ Fader", { 1, 7, 0.5 }, "Equaliser band 7 refused: the bands are 1 low, 2 high and 3 mid" },
        { "EQ Fader", { 1, 0, 0.5 }, "Equaliser band 0 refused: the bands are 1 low, 2 high and 3 mid" },
        { "EQ Fader", { 1, 1, 3 }, "Equaliser value 3 refused: the range is 0 to 1" },
        { "EQ Fader", { 1, 1, -0.25 }, "Equaliser value -0.25 refused: the range is 0 to 1" },
        { "Set Fader", { 5 }, "Crossfader value 5 refused: the range is -1 to 1" },
        { "Set Fader", { -1.5 }, "Crossfader value -1.5 refused: the range is -1 to 1" },
        // Finite as a double, infinite as the float the application keeps.
        { "Set Fader", { "1e39" }, "Crossfader value 1e+39 refused: the range is -1 to 1" },
        { "Set Fader", { infinity }, "Parameter conversion error: not a finite number at idx=0 (value)" },
        { "EQ Fader", { 1, 1, std::nan("") }, "Parameter conversion error: not a finite number at idx=2 (value)" },
        { "Toggle Playback Of Deck", { 0 }, "Deck 0 holds no track: nothing to play" },
    };
    // Compares whole messages, so the number in each reason must read as the script gave it, for
    // example -0.25 without trailing zeros.
    for (const Case& c : cases)
        EXPECT_EQ(failure(run(c.name, c.arguments)), c.error) << c.name;
    std::lock_guard<std::mutex> lock(handler.mutex);
    EXPECT_TRUE(handler.commands.empty());
}

TEST_F(KeywordModules, AGestureOnNoItemFailsAndEveryGestureStillWaits)
{
    // Tap Button takes no id or tag, and the message then shows both as 0.
    EXPECT_EQ(
        failure(run("Tap Button", { "gone" })), "No item \"gone\" on the screen (id 0, tag 0): nothing was touched");
    EXPECT_EQ(failure(run("Tap Button With Id", { "gone", 3, 4 })),
        "No item \"gone\" on the screen (id 3, tag 4): nothing was touched");
    // Searching backwards from place 0 can match only at the start, so this asks whether the
    // message begins with the text.
    for (const char* name : { "Tap Button Short", "Double Tap" })
        EXPECT_EQ(failure(run(name, { "gone" })).rfind("No item \"gone\"", 0), 0u) << name;
    EXPECT_EQ(failure(run("Swipe Item Name And Id", { "gone", "up", "slow", 0, 0 })).rfind("No item", 0), 0u);
    EXPECT_EQ(run("Tap Button", { "there" }), pass()); // a miss before does not count again
    // From here the item is found but the wait reports failure, which must fail the keyword as
    // well.
    gestures.played = false;
    const std::string late = "The gesture was not played within the driver's waiting limit";
    EXPECT_EQ(failure(run("Tap Button", { "there" })), late);
    EXPECT_EQ(failure(run("Pinch Out", { 1, 2 })), late);
    // Five gestures on "gone", one on "there" that passed and two that were late make 8 waits, so
    // a missed gesture is waited for too.
    EXPECT_EQ(std::count(gestures.calls.begin(), gestures.calls.end(), "wait"), 8);
}

TEST_F(KeywordModules, QueriesAnswerFromTheMainThread)
{
    // The indexes 0, 2 and 5 are written one after another with no separator.
    EXPECT_EQ(run("Get Hotcue Indexes", { 0 }), pass("025"));
    EXPECT_EQ(run("Get Hotcue Indexes", { 1 }), pass(""));
    EXPECT_EQ(run("Get Hotcue Count For Deck", { 0 }), pass(3));
    // The index here is the place in the list, not the cue's own index: place 2 is the cue { 5, 3
    // } of type 3, while the cue whose own index is 2 has type 1.
    EXPECT_EQ(run("Get Hotcue Type For Index", { 0, 2 }), pass(3));
    // The session's song id 0 is answered as -1.
    EXPECT_EQ(run("Get Song From Deck", { 0 }), pass(-1));
    EXPECT_EQ(run("Get Song From Deck", { 1 }), pass(42));
    EXPECT_EQ(run("Has Deck Finished Loading", { 1 }), pass(true));
    // The arguments are deck, type and slot. The fake holds 1 * 10 + 2 = 12 in slot 2 of deck 1,
    // so 12 is loaded and 13 is not.
    EXPECT_EQ(run("Get Effect Loaded", { 1, 12, 2 }), pass(true));
    EXPECT_EQ(run("Get Effect Loaded", { 1, 13, 2 }), pass(false));
    EXPECT_EQ(run("Get Fader", {}), pass(0.25));
    // Without this an empty list would let the loop below pass with nothing checked.
    ASSERT_FALSE(session.readers.empty());
    for (const auto& reader : session.readers)
        EXPECT_EQ(reader, mainThread.get_id());
}

TEST_F(KeywordModules, EnterTextDefersTheSearchText)
{
    // The text type decides the route: 154 is posted with a delay and 12 at once. One message in
    // each list shows that neither call took both routes.
    EXPECT_EQ(run("Enter Text", { "house", 154 }), pass());
    EXPECT_EQ(run("Enter Text", { "name", 12 }), pass());
    ASSERT_EQ(session.deferred.size(), 1u);
    EXPECT_EQ(session.deferred[0].frames, 30);
    EXPECT_FALSE(session.deferred[0].keepDuplicates); // a newer search text replaces a pending one
    EXPECT_EQ(session.deferred[0].message.getType(), 75u);
    ASSERT_EQ(session.immediate.size(), 1u);
    int type = 0;
    EXPECT_TRUE(session.immediate[0].getInt("texttype", type));
    EXPECT_EQ(type, 12);
    // The last entry comes from the immediate post, so that one also ran on the pumping thread.
    EXPECT_EQ(session.readers.back(), mainThread.get_id());
}

TEST_F(KeywordModules, GesturesWaitUntilPlayed)
{
    // Case matters in the direction: "Up" reaches the gestures as 1 and "up" as 0. The speeds
    // "medium", "slow" and "very_fast" arrive as 0, 1 and 3.
    EXPECT_EQ(run("Swipe Item Name And Id", { "list", "Up", "medium", 3, 4 }), pass());
    EXPECT_EQ(run("Swipe Item Name And Id", { "list", "up", "very_fast", 0, 0 }), pass());
    EXPECT_EQ(run("Swipe Item Name And Id", { "list", "right", "slow", 0, 0 }), pass());
    EXPECT_EQ(run("Tap Button With Id", { "deck.play", 2, 1 }), pass());
    EXPECT_EQ(run("Pinch In", { 10, 20 }), pass());
    // Direction and speed stand before id, tag and match in a swipe's line. Each gesture is
    // followed by its own wait before the next one starts.
    EXPECT_THAT(gestures.calls,
        ElementsAre("swipe list 1 0 3 4 0", "wait", "swipe list 0 3 0 0 0", "wait", "swipe list 3 1 0 0 0", "wait",
            "tap deck.play 2 1 0", "wait", "pinchIn 10 20", "wait"));
}

TEST_F(KeywordModules, AClosedQueueEndsAWaitingKeywordWithFail)
{
    // The pumping thread has to be joined first: it would serve the command, and assigning to a
    // std::thread that is still joinable ends the program.
    pumping = false;
    mainThread.join();
    mainThread = std::thread([this] {
        // Closing only once a command is pending makes sure the keyword is caught while it waits,
        // not before it has posted.
        while (queue->pendingCount() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        queue->close(); // the session stopped serving commands
    });
    Value result = run("Stop All Decks", {});
    EXPECT_NE(failure(result).find("shutting down"), std::string::npos);
    // The queue is closed by now and no thread drains it, so a new keyword must fail at once
    // instead of waiting.
    EXPECT_NE(failure(run("Get Fader", {})).find("shutting down"), std::string::npos);
}

} // namespace

namespace {

TEST(RobotFrameworkSetup, OnlyWithTheRobotToggleAndABindFailureLeavesTheApplicationRunning)
{
    // Set up before the first call so that it catches the lines of each attempt.
    LogCapture log;
    std::map<std::string, RecordingTransport::Registered> methods;
    std::vector<std::string> order;
    zo::kesk::RobotTestContext context;
    context.commandQueue = std::make_shared<zo::kesk::CommandQueue>(nullptr);

    // The first list names toggle 0 and the second gives its state, here off.
    zo::vekit::FeatureToggles::install(zo::vekit::FeatureToggles({ { 0, "robot" } }, { { 0, false } }));
    EXPECT_EQ(
        zo::kesk::setupRobotFramework(context, std::make_unique<RecordingTransport>(methods, order), ""), nullptr);
    // An empty order means that no server registered its methods with the transport.
    EXPECT_TRUE(order.empty()); // nothing was built

    // With the toggle on, setup goes as far as binding. The transport throws there, and setup must
    // answer with a null pointer instead of letting the exception out.
    zo::vekit::FeatureToggles::install(zo::vekit::FeatureToggles({ { 0, "robot" } }, { { 0, true } }));
    // The recording transport refuses every bind, as a busy port does.
    EXPECT_EQ(zo::kesk::setupRobotFramework(context, std::make_unique<RecordingTransport>(methods, order), "127.0.0.2"),
        nullptr);
    // Only a loopback address is taken from the setting.
    for (const char* open : { "0.0.0.0", "10.0.0.5" })
        EXPECT_EQ(zo::kesk::setupRobotFramework(context, std::make_unique<RecordingTransport>(methods, order), open),
            nullptr);
    // The installed toggles are shared by the whole program, so an empty set is left for the tests
    // that follow.
    zo::vekit::FeatureToggles::install(zo::vekit::FeatureToggles({}));
    // Three attempts leave two lines each, one on the address and one on the failed bind. The
    // attempt with the toggle off leaves none.
    EXPECT_THAT(log.take(),
        ElementsAre("Robot Server Address from settings: 127.0.0.2\n",
            "Robot server not started: can't bind to port for robotframework\n",
            "Robot Server Address from settings is not a loopback address, serving on 127.0.0.1: 0.0.0.0\n",
            "Robot server not started: can't bind to port for robotframework\n",
            "Robot Server Address from settings is not a loopback address, serving on 127.0.0.1: 10.0.0.5\n",
            "Robot server not started: can't bind to port for robotframework\n"));
}

} // namespace
