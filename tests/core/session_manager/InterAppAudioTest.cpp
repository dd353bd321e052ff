/*
 * Runs a deck session against a fake inter-app audio connection and checks what the session posts
 * and records when the connection starts and ends. The test owns the list of receiver titles, and
 * the fake session reads it by reference. Each step changes the list, runs one update and then
 * reads the messages of that update alone.
 */
#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/audio/device/InterAppAudioSession.h"
#include "tests/support/RecordingAnalytics.h"

namespace {

using namespace session_test;
using zo::kesk::AudiobusManager;

// A receiving application, connected while it has a title.
struct InterAppReceiver {
    std::vector<std::string> titles;
};

class ReceiverSession : public zo::kesk::InterAppAudioSession {
public:
    explicit ReceiverSession(InterAppReceiver& receiver)
        : m_receiver(receiver)
    {
    }
    bool addSenderPort(const std::string&, const std::string&, int, int) override { return true; }
    void send(const int32_t* const*, int, int, uint64_t) override { }
    bool isPortMuted() const override { return false; }
    // The title list is the whole connection state: one title means connected, an empty list means
    // not connected. The test switches it by editing the vector, without calling the session.
    bool isConnected() const override { return !m_receiver.titles.empty(); }
    bool isAudiobusConnected() const override { return false; }
    bool isHostApplicationRunning() const override { return false; }
    std::vector<std::string> receiverTitles() const override { return m_receiver.titles; }
    void pollTriggers(const std::function<void(int)>&) override { }

private:
    InterAppReceiver& m_receiver;
};

constexpr uint64_t kInterAppTrack = 0x5151;

// A connection blocks streamed tracks (`kUIMsgStreamingBlocked`) and is timed for the
// statistics; the end of it unblocks them.
TEST(InterAppAudioTest, AConnectionIsReportedOnceAndTimedUntilItEnds)
{
    DeckHome home({ { kInterAppTrack, 120.0f } });
    home.load(0, home.idOf(kInterAppTrack));
    home.update();
    InterAppReceiver receiver;
    // The factory must be in place before Setup, so that the manager gets the fake session bound
    // to this test's receiver.
    AudiobusManager::SetSessionFactory([&receiver] { return std::make_unique<ReceiverSession>(receiver); });
    home.session->engine().GetAudiobusManager().Setup(44100, 4);
    // The factory is static, so it would otherwise outlast this test along with its reference to a
    // local variable.
    AudiobusManager::SetSessionFactory(nullptr);
    testing_support::RecordingAnalytics analytics;

    home.update();
    EXPECT_TRUE(home.messagesOf(kUIMsgStreamingBlocked).empty()); // nothing connected yet

    receiver.titles = { "Recorder" };
    home.update();
    ASSERT_EQ(home.messagesOf(kUIMsgStreamingBlocked).size(), 1u);
    bool blocked = false;
    EXPECT_TRUE(home.messagesOf(kUIMsgStreamingBlocked)[0].getBool("enable", blocked));
    EXPECT_TRUE(blocked);
    size_t timedConnections = 0;
    for (const auto& event : analytics.events)
        timedConnections += event.name == "Connected IAA" && event.timed ? 1 : 0;
    EXPECT_EQ(timedConnections, 1u);
    home.update();
    EXPECT_TRUE(home.messagesOf(kUIMsgStreamingBlocked).empty()); // only changes are posted

    receiver.titles.clear();
    home.update();
    ASSERT_EQ(home.messagesOf(kUIMsgStreamingBlocked).size(), 1u);
    // blocked is still true from the first message, so the check for false passes only if this
    // call really wrote the new value.
    EXPECT_TRUE(home.messagesOf(kUIMsgStreamingBlocked)[0].getBool("enable", blocked));
    EXPECT_FALSE(blocked);
}

} // namespace
