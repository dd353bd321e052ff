/*
 * Sends zoom commands to a deck controller built without a session and inspects the messages it
 * queues. A nonzero factor travels as a float, zero as an integer, and analytics are logged for
 * the final update alone.
 */
#include <gtest/gtest.h>

#include "core/audio/engine/AudioEngine.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/decks/DeckSettings.h"
#include "tests/support/RecordingAnalytics.h"
#include "vekit/base/CommandId.h"

namespace deck_zoom_test {

using zo::kesk::DeckController;
using zo::kesk::DeckPlayer;

TEST(DeckZoomTest, ZoomPostsTheFactorOrZeroAndLogsOnlyTheFinalUpdate)
{
    // Declared before the deck so that it outlives the player built on it.
    zo::kesk::AudioEngine engine;
    DeckController deck(std::make_unique<DeckPlayer>(engine));
    zo::kesk::DeckSettings settings;
    struct Case {
        float factor;
        bool final;
        bool hasFloat;
    };
    for (const Case& c : { Case { 1.5f, false, true }, Case { 0.0f, true, false } }) {
        SCOPED_TRACE(c.factor);
        // A new recorder for each case, so the event count below starts from zero.
        testing_support::RecordingAnalytics analytics;
        Command zoom(kCmdZoomWaveform);
        zoom.setParam(CommandKey::kValue, c.factor);
        zoom.setParam(CommandKey::kFinalUpdate, c.final);
        Command reply;
        deck.handleCommand(zoom, settings, reply);
        zo::vekit::SimplePtrArray<zo::vekit::UIMessage*> out;
        deck.collectUIMessages(out);
        const zo::vekit::UIMessage* message = nullptr;
        for (zo::vekit::UIMessage* m : out)
            if (m->getType() == kUIMsgWaveformZoom)
                message = m;
        ASSERT_NE(message, nullptr);
        float factor = 0.0f;
        // Starts at -1 so that the check for 0 proves the value was really read from the message.
        int value = -1;
        // The two fields exclude each other: 1.5 has to appear under fvalue with no ivalue, and 0
        // the other way round.
        EXPECT_EQ(message->getFloat("fvalue", factor), c.hasFloat);
        EXPECT_EQ(message->getInt("ivalue", value), !c.hasFloat);
        if (!c.hasFloat) {
            EXPECT_EQ(value, 0);
        }
        EXPECT_EQ(analytics.names().size(), c.final ? 1u : 0u);
    }
}

} // namespace deck_zoom_test
