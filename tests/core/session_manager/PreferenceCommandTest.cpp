/*
 * Sends settings, recording and upload commands through a whole session, then checks the messages
 * delivered, the settings stored and the upload state. CommandHome brings the session up, and its
 * run() pairs one command with one update, so that the list it returns belongs to that command.
 * The tests pick messages from that list with find() and types(). The list is the fixture's own,
 * so a found message has to be read before the next run.
 */
#include <gtest/gtest.h>

#include "SessionTestSupport.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/CommandKeys.h"

namespace {

using namespace session_test;

struct CommandHome : SessionHome {
    CommandHome()
    {
        make();
        initialize();
        update();
        update();
    }
    // The messages one command posts, delivered by the next update.
    const std::vector<UIMessage>& run(Command command)
    {
        session->handleCommand(command);
        update();
        return delivered;
    }
    // Ints and flags come in two lists so that a value keeps its type on the way to setParam. A
    // command with flags alone still passes `{}` for the ints.
    static Command with(int type, std::initializer_list<std::pair<int, int>> ints = {},
        std::initializer_list<std::pair<int, bool>> flags = {})
    {
        Command command(type);
        for (const auto& [key, value] : ints)
            command.setParam(key, value);
        for (const auto& [key, value] : flags)
            command.setParam(key, value);
        return command;
    }
};

// Gives the first match, or null if there is none. The pointer leads into the vector passed in and
// is good only while that vector stays unchanged.
const UIMessage* find(const std::vector<UIMessage>& messages, uint32_t type)
{
    for (const UIMessage& m : messages)
        if (m.getType() == type)
            return &m;
    return nullptr;
}

std::vector<uint32_t> types(const std::vector<UIMessage>& messages)
{
    std::vector<uint32_t> out;
    for (const UIMessage& m : messages)
        out.push_back(m.getType());
    return out;
}

} // namespace

TEST(PreferenceCommandTest, SettingsCommandsStoreAndAnnounce)
{
    CommandHome home;
    const UIMessage* hotCues = find(home.run(CommandHome::with(kCmdSetNumberOfHotCues)), kUIMsgHotCueCount);
    ASSERT_NE(hotCues, nullptr);
    int count = 0;
    hotCues->getInt("ivalue", count);
    EXPECT_EQ(count, 8);
    EXPECT_EQ(home.session->settings()->getInt("Number of hot cues", 0), 8);

    for (bool expected : { true, false, true }) {
        const UIMessage* shown = find(home.run(CommandHome::with(kCmdToggleShowTransients)), kUIMsgShowTransients);
        ASSERT_NE(shown, nullptr);
        // Starts as the opposite of what is expected, so a message lacking `enable` fails instead
        // of passing by luck.
        bool enable = !expected;
        shown->getBool("enable", enable);
        EXPECT_EQ(enable, expected);
    }

    home.run(CommandHome::with(kCmdSetRecordMixMetadata, {}, { { CommandKey::kEnable, true } }));
    EXPECT_EQ(home.session->settings()->getInt("Record Mixfile MetaData", 0), 1);
    EXPECT_NE(find(home.delivered, kUIMsgRecordMixMetadata), nullptr);
}

// The profile address carries the stored id as one percent-encoded segment;
// without an id nothing is posted.
TEST(PreferenceCommandTest, TheMixcloudProfileAddressEncodesTheUserId)
{
    CommandHome home;
    EXPECT_EQ(find(home.run(CommandHome::with(kCmdOpenMixcloudProfile)), kUIMsgOpenUrl), nullptr);
    // Space, slash, question mark and percent sign become %20, %2F, %3F and %25. A bare slash
    // would split the id into two path segments, and a bare question mark would start the query.
    home.session->settings()->setString("Mixcloud User ID", String("dj a/b?c%"), 0);
    const UIMessage* open = find(home.run(CommandHome::with(kCmdOpenMixcloudProfile)), kUIMsgOpenUrl);
    ASSERT_NE(open, nullptr);
    String address;
    open->getString("stringTag", address);
    EXPECT_EQ(address.toStdString(), "https://www.mixcloud.com/dj%20a%2Fb%3Fc%25/");
}

// `kCmdToggleRecording` answers with the recording state after the storage check.
TEST(PreferenceCommandTest, TheRecordingToggleAnswersWithTheState)
{
    struct Case {
        int64_t free;
        uint32_t notice;
        bool recording;
    };
    // The limit lies between the two amounts: with 460 free the recording runs under a warning,
    // with 440 the state comes back false.
    for (const Case& c :
        { Case { 460, kUIMsgLowDiskRecordWarning, true }, Case { 440, kUIMsgRecordStoppedDiskFull, false } }) {
        CommandHome home;
        home.session->reportAvailableDiskSpace(c.free);
        home.update();
        std::vector<uint32_t> posted = types(home.run(CommandHome::with(kCmdToggleRecording)));
        // Other messages are dropped but the order is kept, so the comparison still demands the
        // notice before the state.
        std::erase_if(posted, [&](uint32_t t) { return t != c.notice && t != kUIMsgRecordingState; });
        EXPECT_EQ(posted, (std::vector<uint32_t> { c.notice, kUIMsgRecordingState })) << c.free;
        const UIMessage* state = find(home.delivered, kUIMsgRecordingState);
        ASSERT_NE(state, nullptr);
        bool enable = !c.recording;
        state->getBool("enable", enable);
        EXPECT_EQ(enable, c.recording) << c.free;
        // Toggles the recording off again, so the home is not torn down while it runs.
        if (c.recording)
            home.run(CommandHome::with(kCmdToggleRecording));
    }
}

// Waiting for the upload: the status is posted in state 4; ending it goes
// back to 0 and says so.
TEST(PreferenceCommandTest, StartAndEndTheMixUpload)
{
    CommandHome home;
    const UIMessage* status = find(home.run(CommandHome::with(kCmdStartMixUpload)), kUIMsgUploadStatus);
    ASSERT_NE(status, nullptr);
    int state = 0;
    status->getInt("ivalue", state);
    EXPECT_EQ(state, 4);
    EXPECT_EQ(home.session->mixUpload().mixUploadState(), 4);
    EXPECT_NE(find(home.run(CommandHome::with(kCmdEndMixUpload)), kUIMsgMixUploadEnded), nullptr);
    EXPECT_EQ(home.session->mixUpload().mixUploadState(), 0);
}
