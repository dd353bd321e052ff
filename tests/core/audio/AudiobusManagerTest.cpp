/*
 * Tests the audio sender against a scripted inter-app audio service. A test sets plain fields of
 * the fake service, calls the sender, then checks what arrived at the fake or what the sender
 * reports. The fake session sits between the two and holds just a reference to those fields, so a
 * changed field shows at the sender's next query without any notification. The session reaches the
 * sender through a static factory that is read during Setup, so the factory has to be installed
 * before that call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/audio/device/AudiobusManager.h"
#include "core/audio/device/InterAppAudioSession.h"
#include "tests/support/RecordingAnalytics.h"

using namespace zo::kesk;

namespace {

// The service as the sender sees it, steered by the test.
struct FakeService {
    std::vector<std::string> receivers;
    bool muted = false;
    bool hostRunning = true;
    std::vector<int> presses;
    int sends = 0;
    int sendFrames = 0;
    std::string portName, portTitle;
    int portChannels = 0;
};

class FakeSession : public InterAppAudioSession {
public:
    explicit FakeSession(FakeService& service)
        : m_service(service)
    {
    }
    bool addSenderPort(const std::string& name, const std::string& title, int, int channels) override
    {
        m_service.portName = name;
        m_service.portTitle = title;
        m_service.portChannels = channels;
        return true;
    }
    // Counts the call and keeps the frame count of the latest one. The samples are not looked at,
    // so tests of muting inspect their own buffers instead.
    void send(const int32_t* const*, int, int frames, uint64_t) override
    {
        ++m_service.sends;
        m_service.sendFrames = frames;
    }
    bool isPortMuted() const override { return m_service.muted; }
    // Connection follows from the receiver list, so one assignment to receivers changes both
    // answers together.
    bool isConnected() const override { return !m_service.receivers.empty(); }
    // Fixed to false, so a non-empty receiver list counts as a connection without Audiobus.
    bool isAudiobusConnected() const override { return false; }
    bool isHostApplicationRunning() const override { return m_service.hostRunning; }
    std::vector<std::string> receiverTitles() const override { return m_service.receivers; }
    void pollTriggers(const std::function<void(int)>& fn) override
    {
        // Callbacks run while presses is being iterated, so a handler must not modify that vector.
        // Clearing it afterwards delivers each press once, and a test has to refill it before the
        // next poll.
        for (int p : m_service.presses)
            fn(p);
        m_service.presses.clear();
    }

private:
    FakeService& m_service;
};

struct SenderFixture {
    SenderFixture()
    {
        AudiobusManager::SetSessionFactory([this] { return std::make_unique<FakeSession>(service); });
        sender.Setup(44100, 4);
        // The factory is static and its lambda captures this. Left installed, it would outlive the
        // fixture with a dangling pointer and would also hand a session to tests that expect none.
        AudiobusManager::SetSessionFactory(nullptr);
    }
    // Triggers are laid out two per deck, play before loop: index = deck * 2 + (0 for play, 1 for
    // loop), so deck 1's loop trigger is 3. In the checks below, state 0 is idle, 1 selected and 2
    // disabled.
    int state(int trigger) const { return sender.Triggers()[trigger].state; }

    // Must stay declared before sender: members are destroyed in reverse order, and the session
    // refers to this object.
    FakeService service;
    AudiobusManager sender { 2 };
};

} // namespace

TEST(AudiobusManager, WithoutAServiceEverythingIsQuiet)
{
    AudiobusManager sender(2);
    sender.Setup(44100, 4);
    EXPECT_FALSE(sender.HasSession());
    EXPECT_TRUE(sender.CanSuspend());
    EXPECT_FALSE(sender.IsActive());
    EXPECT_FALSE(sender.CheckPortDestinations());
    EXPECT_TRUE(sender.GetDestinationTitles().isEmpty());
    int32_t left[4] = { 1, 2, 3, 4 };
    // All four channels share one array, so a write through any of them would show in left.
    int32_t* buffers[4] = { left, left, left, left };
    sender.SendAudio(buffers, 4, 0);
    EXPECT_EQ(left[3], 4);
    sender.SetPlayTriggerSelected(0, true, false);
    sender.PollTriggers();
}

TEST(AudiobusManager, SendsEveryBufferAndMutesWhenAsked)
{
    SenderFixture f;
    EXPECT_EQ(f.service.portName, "Turnova DJ");
    EXPECT_EQ(f.service.portTitle, "Mix Output");
    EXPECT_EQ(f.service.portChannels, 4);
    int32_t ch[4][8];
    for (auto& c : ch)
        for (int32_t& v : c)
            v = 1000;
    int32_t* buffers[4] = { ch[0], ch[1], ch[2], ch[3] };
    f.sender.SendAudio(buffers, 8, 0); // no receiver: still sent
    EXPECT_EQ(f.service.sends, 1);
    EXPECT_EQ(ch[3][7], 1000);
    // Muting does not stop the send: the count still rises to 2, and the caller's buffers come
    // back zeroed on all channels.
    f.service.muted = true;
    f.sender.SendAudio(buffers, 8, 0);
    EXPECT_EQ(f.service.sends, 2);
    EXPECT_EQ(ch[0][0], 0);
    EXPECT_EQ(ch[3][7], 0);
}

TEST(AudiobusManager, PortDestinationChanges)
{
    testing_support::RecordingAnalytics analytics;
    SenderFixture f;
    EXPECT_FALSE(f.sender.CheckPortDestinations());
    f.service.receivers = { "looper:in_1" };
    EXPECT_TRUE(f.sender.CheckPortDestinations());
    // The same list as at the previous check is no change, so this call returns false and adds no
    // event.
    EXPECT_FALSE(f.sender.CheckPortDestinations());
    ASSERT_EQ(analytics.events.size(), 1u);
    EXPECT_EQ(analytics.events[0].name, "Audiobus Port Change");
    EXPECT_EQ(analytics.events[0].parameters.at("Connection Type"), "looper:in_1");

    f.service.receivers = { "looper:in_1", "recorder:left" };
    EXPECT_TRUE(f.sender.CheckPortDestinations());
    EXPECT_EQ(f.sender.GetDestinationTitles(), "looper:in_1 | recorder:left");
    EXPECT_EQ(analytics.events.back().parameters.at("Connection Type"), "looper:in_1 | recorder:left");
    f.service.receivers.clear();
    EXPECT_TRUE(f.sender.CheckPortDestinations()); // the last one left: no event
    EXPECT_EQ(analytics.events.size(), 2u);

    EXPECT_TRUE(f.sender.IsActive()); // the host runs
    EXPECT_FALSE(f.sender.CanSuspend());
    // Suspending needs both conditions: no running host and no receiver. Either one alone blocks
    // it, as the checks before and after this show.
    f.service.hostRunning = false;
    EXPECT_TRUE(f.sender.CanSuspend());
    f.service.receivers = { "x:y" };
    EXPECT_FALSE(f.sender.CanSuspend());
    EXPECT_TRUE(f.sender.IsConnectedWithoutAudiobus());
}

TEST(AudiobusManager, TriggerStatesAndHandlers)
{
    SenderFixture f;
    ASSERT_EQ(f.sender.Triggers().size(), 4u);
    EXPECT_EQ(f.sender.Triggers()[2].title, "Deck B Play");
    EXPECT_EQ(f.sender.Triggers()[1].image, "common/images/audiobus/audiobus_trigger_loop_off.png");

    // Not connected: trigger operations do nothing.
    f.sender.SetDeckTriggersEnabled(0, false, false);
    EXPECT_EQ(f.state(0), 0);

    f.service.receivers = { "x:y" };
    f.sender.SetDeckTriggersEnabled(0, false, false);
    EXPECT_EQ(f.state(0), 2);
    EXPECT_EQ(f.state(1), 2);
    f.sender.SetDeckTriggersEnabled(0, true, false);
    EXPECT_EQ(f.state(0), 0);
    EXPECT_EQ(f.state(1), 0);

    f.sender.SetLoopTriggerSelected(1, true, false);
    f.sender.SetPlayTriggerSelected(1, true, false);
    EXPECT_EQ(f.state(2), 1);
    EXPECT_EQ(f.state(3), 1);
    f.sender.SetDeckTriggersEnabled(1, true, false); // selected ones stay selected
    EXPECT_EQ(f.state(2), 1);
    EXPECT_EQ(f.state(3), 1);
    f.sender.SetDeckTriggersEnabled(1, true, true); // unless forced
    EXPECT_EQ(f.state(2), 0);
    EXPECT_EQ(f.state(3), 0);
    f.sender.SetPlayTriggerSelected(1, true, false);
    f.sender.SetPlayTriggerSelected(1, false, false);
    EXPECT_EQ(f.state(2), 0);

    // Deck 2 is ignored.
    f.sender.SetPlayTriggerSelected(2, true, true);
    f.sender.SetDeckTriggersEnabled(2, false, true);
    // By the index rule deck 2 would land on triggers 4 and 5, past the end of the list. None of
    // the four real triggers may end up disabled by it.
    for (int t = 0; t < 4; ++t)
        EXPECT_NE(f.state(t), 2) << t;

    // Blinking: every 15th call for deck 0 flips the colour.
    f.sender.SetPlayTriggerSelected(0, true, false);
    int flips = 0;
    // Comparing the colour around each call counts changes whichever colour comes first: 30 calls
    // / 15 = 2 flips.
    for (int frame = 0; frame < 30; ++frame) {
        const auto before = f.sender.Triggers()[0].selectedColour;
        f.sender.BlinkTrigger(0, true);
        flips += before == f.sender.Triggers()[0].selectedColour ? 0 : 1;
    }
    EXPECT_EQ(flips, 2);
    f.sender.BlinkTrigger(0, false);
    EXPECT_EQ(f.sender.Triggers()[0].selectedColour, AudiobusManager::kSelectedColour);

    std::vector<std::string> ran;
    // Polls before a handler is set, with 7 matching none of the four triggers; neither may cause
    // trouble.
    f.service.presses = { 0, 3, 7 };
    f.sender.PollTriggers(); // do-nothing handlers by default
    f.sender.SetPlayTriggerHandler([&](unsigned d) { ran.push_back("play " + std::to_string(d)); });
    f.sender.SetLoopTriggerHandler([&](unsigned d) { ran.push_back("loop " + std::to_string(d)); });
    f.service.presses = { 0, 1, 2, 3, 7 };
    f.sender.PollTriggers();
    // Presses arrive in order and map back to deck and kind: 2 gives play on deck 1, 3 gives loop
    // on deck 1. Press 7 leaves no entry.
    EXPECT_EQ(ran, (std::vector<std::string> { "play 0", "loop 0", "play 1", "loop 1" }));
}
