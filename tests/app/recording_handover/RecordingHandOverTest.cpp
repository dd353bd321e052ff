/*
 * Checks that a recording is copied into a private folder before another application gets it, and
 * that a request to open it ends in either a posted message or an alert. The fixture builds a
 * scratch tree with one recording. The first three tests call the copying step directly and look
 * at the disk afterwards. The last sends messages through the whole handler, with lambdas standing
 * in for the opener and the message queue.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "app/recording_handover/HandOverCopy.h"
#include "app/recording_handover/RecordingHandOver.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"

using ::testing::ElementsAre;
using testing_support::LogCapture;
using testing_support::ScratchFolder;
using zo::kesk::HandOverCopy;
using zo::kesk::RecordingHandOver;

namespace {

std::string contents(const std::string& path)
{
    // A file that can't be opened reads as an empty string here, so tests that need a file to be
    // absent ask access() instead.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class RecordingAlerts : public zo::vekit::AlertService {
public:
    void raise(const zo::vekit::Alert& alert, Answer) override { raised.push_back(alert); }
    std::vector<zo::vekit::Alert> raised;
};

class HandOver : public ::testing::Test {
protected:
    HandOver()
    {
        recording = folder.write("Recordings/Mix 1.wav", "RIFF mix");
        handOverFolder = folder / "home/handover";
        // Only the parent is made: mkdir creates one level at a time, and the first test expects
        // prepare to create the hand-over folder itself.
        mkdir((folder / "home").c_str(), 0755);
    }

    ScratchFolder folder;
    std::string recording;
    std::string handOverFolder;
    LogCapture log;
};

TEST_F(HandOver, CopyGoesIntoAPrivateFolderAndIsReused)
{
    const std::string copy = HandOverCopy::prepare(recording, handOverFolder);
    EXPECT_EQ(copy, handOverFolder + "/Turnova DJ Mix - Mix 1.wav");
    EXPECT_EQ(contents(copy), "RIFF mix");
    struct stat info { };
    ASSERT_EQ(stat(handOverFolder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(copy.c_str(), &info), 0);
    // The mask keeps the group and other bits only: 0600 gives 0 and passes, 0644 gives 0044 and
    // fails.
    EXPECT_EQ(info.st_mode & 0077, 0u);

    folder.write("Recordings/Mix 1.wav", "changed");
    EXPECT_EQ(HandOverCopy::prepare(recording, handOverFolder), copy); // the earlier copy
    EXPECT_EQ(contents(copy), "RIFF mix");

    chmod(handOverFolder.c_str(), 0777); // a folder left open is closed again
    HandOverCopy::prepare(recording, handOverFolder);
    ASSERT_EQ(stat(handOverFolder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(HandOver, PlantedLinksAreRefusedAndNothingIsWrittenThroughThem)
{
    // Already private, so the planted link is the only thing left for prepare to object to.
    mkdir(handOverFolder.c_str(), 0700);
    const std::string victim = folder.write("victim.txt", "keep me");
    const std::string planted = handOverFolder + "/Turnova DJ Mix - Mix 1.wav";
    ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
    // A refusal shows as the recording's own path coming back in place of a copy's.
    EXPECT_EQ(HandOverCopy::prepare(recording, handOverFolder), recording);
    EXPECT_EQ(contents(victim), "keep me");

    // A link in place of the folder itself.
    const std::string elsewhere = folder / "elsewhere";
    mkdir(elsewhere.c_str(), 0777);
    const std::string linkedFolder = folder / "home/linked";
    ASSERT_EQ(symlink(elsewhere.c_str(), linkedFolder.c_str()), 0);
    EXPECT_EQ(HandOverCopy::prepare(recording, linkedFolder), recording);
    EXPECT_EQ(access((elsewhere + "/Turnova DJ Mix - Mix 1.wav").c_str(), F_OK), -1);
}

TEST_F(HandOver, NamesAreSanitisedAndFailuresFallBackToTheRecording)
{
    // The newline and the byte 1 each turn into one underscore, while the extension stays.
    EXPECT_EQ(HandOverCopy::copyName("/r/a\nb\x01.wav"), "Turnova DJ Mix - a_b_.wav");
    EXPECT_EQ(HandOverCopy::copyName("/r/..\\x.wav"), "Turnova DJ Mix - .._x.wav");
    // Nothing follows the last slash, so a fixed word takes the name's place, without an
    // extension.
    EXPECT_EQ(HandOverCopy::copyName("/r/"), "Turnova DJ Mix - Recording");
    EXPECT_EQ(
        HandOverCopy::prepare(folder / "Recordings/missing.wav", handOverFolder), folder / "Recordings/missing.wav");
    EXPECT_EQ(access((handOverFolder + "/Turnova DJ Mix - missing.wav").c_str(), F_OK), -1);
}

TEST_F(HandOver, OpenInRequests)
{
    RecordingAlerts alerts;
    std::vector<std::string> opened;
    std::vector<uint32_t> posted;
    bool canOpen = true;
    // The lambdas hold references to the locals above, which must outlive the handler; flipping
    // canOpen later changes what the opener answers.
    RecordingHandOver handOver(
        handOverFolder, "/home/dj/Recordings", alerts,
        [&](const std::string& address) {
            opened.push_back(address);
            return canOpen;
        },
        [&](const zo::vekit::UIMessage& message) { posted.push_back(message.getType()); });

    zo::vekit::UIMessage request(50);
    request.setString("textstring", zo::vekit::String(recording));
    handOver.handle(request);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], RecordingHandOver::fileAddress(handOverFolder + "/Turnova DJ Mix - Mix 1.wav"));
    // The line above uses fileAddress on both sides, so the escaping of spaces is checked here
    // against literal text.
    EXPECT_NE(opened[0].find("/Turnova%20DJ%20Mix%20-%20Mix%201.wav"), std::string::npos);
    EXPECT_THAT(posted, ElementsAre(52u));
    EXPECT_TRUE(alerts.raised.empty());

    canOpen = false;
    handOver.handle(request);
    // This request carries no path, which leads to the second alert, naming the recordings folder.
    handOver.handle(zo::vekit::UIMessage(50));
    ASSERT_EQ(alerts.raised.size(), 2u);
    EXPECT_EQ(alerts.raised[0].title, "No Compatible Apps");
    EXPECT_EQ(alerts.raised[0].message, "You do not have any Apps installed that can open a WAV file.");
    EXPECT_EQ(alerts.raised[1].title, "Open In Unavailable");
    EXPECT_EQ(alerts.raised[1].message, "Please go to /home/dj/Recordings to retrieve your Recording.");
    EXPECT_EQ(alerts.raised[1].tag, 7);
    // Still the single 52 from the first request: neither failure posted another.
    EXPECT_THAT(posted, ElementsAre(52u));
}

} // namespace
