/*
 * Gives track deck tests a deck in a real view tree, a delegate that records its commands, and
 * helpers for both sides of the traffic. Input goes in through engine() for engine messages and
 * button() for control messages, and frame() lets time pass. What the deck sends collects in the
 * delegate until commands() takes it out. A test normally calls loadTrack() first, which leaves
 * the record empty. On the way out, TearDown() also checks that no recorded command carried a NaN
 * or infinite float.
 */
#pragma once

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DeckTestStream.h"
#include "DeckViewTest.h"
#include "app/ui/deck/DeckViewTypes.h"
#include "app/ui/deck/IUIBaseDeckDelegate.h"
#include "app/ui/deck/UITrackDeck.h"
#include "app/ui/waveform/UIScrollingPlot.h"
#include "core/playback/ClipData.h"
#include "tests/support/RecordingAnalytics.h"
#include "vekit/base/Command.h"
#include "vekit/base/UIMessage.h"

namespace deck_test {

// Keeps a copy of each command in the order sent, and checks its float parameters on arrival, so
// that a bad number is noticed even if the test never looks at that command.
class RecordingDelegate : public zo::kesk::IUIBaseDeckDelegate {
public:
    void handleDeckCommand(Command& command) override
    {
        for (int i = 0; i < Command::kParamCount; ++i) {
            const CommandParam& slot = command.getSlot(i);
            // Slots with key 0 are passed over as unused, and other types cannot hold a NaN.
            if (slot.key != 0 && slot.type == kParamTypeFloat) {
                float value = 0;
                command.getParam(slot.key, value);
                nonFinite += std::isfinite(value) ? 0 : 1;
            }
        }
        commands.push_back(command);
    }
    std::vector<Command> commands;
    int nonFinite = 0; // float parameters that were NaN or infinite
};

// Reads a parameter as type T. A missing one fails the test but does not stop it: the caller gets
// a zero value, and the message names the command and key.
template <typename T> T param(const Command& command, int key)
{
    T value {};
    EXPECT_TRUE(command.getParam(key, value)) << "command " << command.getType() << " key " << key;
    return value;
}

// A track deck of 1000 x 300 points with its real layouts, a recording
// delegate, a 200-s track streamed into both waveforms, on the test clock.
class TrackDeckTest : public DeckViewTest {
protected:
    static constexpr int kDeckId = 3;
    static constexpr int64_t kSecond = 10000000;

    void SetUp() override
    {
        DeckViewTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        ASSERT_TRUE(zo::kesk::deckViewTypesRegistered());
        // The query is shared by the class, not held by one deck. It captures the fixture and
        // reads m_controller at the time of asking, so a test may change the flag midway.
        zo::kesk::UITrackDeck::setControllerQuery([this] { return m_controller; });
        buildDeck();
    }
    void TearDown() override
    {
        // The deck goes first, while the delegate and stream it points to still exist.
        if (m_deck != nullptr) {
            m_root->removeChild(m_deck);
            m_deck = nullptr;
        }
        if (m_stream != nullptr) {
            m_stream->release();
            m_stream = nullptr;
        }
        EXPECT_EQ(m_delegate.nonFinite, 0) << "a command carried NaN or infinity";
        // Cleared because the lambda holds a pointer to this fixture, which is about to be
        // destroyed.
        zo::kesk::UITrackDeck::setControllerQuery(nullptr);
        DeckViewTest::TearDown();
    }
    void buildDeck()
    {
        m_deck = new zo::kesk::UITrackDeck();
        m_deck->setId(kDeckId);
        m_deck->setDeckPosition(1);
        m_root->addChild(m_deck);
        m_deck->setOriginAndSize(zo::vekit::UIPoint(0, 0), zo::vekit::Size<float>(1000, 300));
        // Set last, so nothing the deck might send during its set-up reaches the recorder.
        m_deck->setDelegate(&m_delegate);
    }
    // A loaded 200-s track at the given tempo, both waveforms fed.
    void loadTrack(float bpm = 120.0f, int type = 1)
    {
        zo::kesk::ClipData clip;
        clip.asset = AssetResID(5, type);
        clip.length = 200 * kSecond;
        clip.key = 3;
        m_deck->setTrack(clip);
        // Made once and reused, so a test can load several tracks and still owe only one release
        // in TearDown(). Its 200 x 44100 samples match the 200 s of the clip.
        if (m_stream == nullptr) {
            m_stream = new deck_test::DeckTestStream(200 * 44100);
        }
        m_deck->setScrollingPlot(m_stream);
        m_deck->setOverviewPlot(m_stream);
        m_deck->setDisplayMode(1, nullptr, 0, 0.0f);
        zo::vekit::UIMessage info(kUIMsgTrackInfo);
        // Carries the same asset as the clip above, so that the information belongs to the loaded
        // track.
        AssetResID(5, type).writeToMessage(info);
        info.setString("trackname", zo::vekit::String("Title"));
        info.setString("artist", zo::vekit::String("Artist"));
        info.setFloat("bpm", bpm);
        m_deck->handleEngineMessage(info);
        // Drops what loading itself sent, so that a test sees only the commands it causes.
        m_delegate.commands.clear();
    }
    void engine(
        uint32_t type, const std::map<std::string, int>& ints = {}, const std::map<std::string, bool>& bools = {})
    {
        zo::vekit::UIMessage message(type);
        for (const auto& [name, value] : ints) {
            message.setInt(zo::vekit::String(name.c_str()), value);
        }
        for (const auto& [name, value] : bools) {
            message.setBool(zo::vekit::String(name.c_str()), value);
        }
        m_deck->handleEngineMessage(message);
    }
    // Returns whether the deck consumed the message. A tag of -1000 means that no tag is put in at
    // all, which differs from sending a tag of 0.
    bool button(uint32_t type, int id, int tag = -1000)
    {
        zo::vekit::UIMessage message(type);
        message.setInt("id", id);
        if (tag != -1000) {
            message.setInt("tag", tag);
        }
        return m_deck->handleMessage(message);
    }
    void frame(double seconds = 1.0 / 60)
    {
        m_clock.advance(seconds);
        m_deck->update();
        m_deck->updateDisplay();
    }
    // Takes the commands out by swapping with an empty list, so the next call returns only what
    // was sent since this one.
    std::vector<Command> commands()
    {
        std::vector<Command> out;
        out.swap(m_delegate.commands);
        return out;
    }
    static std::vector<int> typesOf(const std::vector<Command>& list)
    {
        std::vector<int> out;
        for (const Command& c : list) {
            out.push_back(c.getType());
        }
        return out;
    }
    // Gives the first command of that type, or null. The pointer leads into the list passed in, so
    // keep that list in a variable for as long as the result is used.
    static const Command* find(const std::vector<Command>& list, int type)
    {
        for (const Command& c : list) {
            if (c.getType() == type) {
                return &c;
            }
        }
        return nullptr;
    }

    RecordingDelegate m_delegate;
    testing_support::RecordingAnalytics m_analytics;
    bool m_controller = false;
    zo::kesk::UITrackDeck* m_deck = nullptr;
    deck_test::DeckTestStream* m_stream = nullptr;
};

} // namespace deck_test
