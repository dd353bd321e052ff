#include <gtest/gtest.h>

#include "SessionTestSupport.h"

namespace {

using namespace session_test;
using zo::kesk::SessionMgr;

// A session past its start-up messages.
struct QuietSession : SessionHome {
    QuietSession()
    {
        make();
        initialize();
        update();
        update();
    }
    UIMessage message(uint32_t type, int tag)
    {
        UIMessage m(type);
        m.setInt("tag", tag);
        return m;
    }
    // The "tag" of each message of one update.
    std::vector<int> tags()
    {
        update();
        std::vector<int> out;
        for (const UIMessage& m : delivered) {
            int tag = -1;
            m.getInt("tag", tag);
            out.push_back(tag);
        }
        return out;
    }
};

TEST(SessionQueueTest, DeferredMessagesWaitTheirCountOfUpdates)
{
    for (int count : { 0, 1, 3 }) {
        SCOPED_TRACE(count);
        QuietSession s;
        s.session->postDeferredUIMessage(s.message(500, count), count, false);
        for (int frame = 1; frame <= count; ++frame)
            EXPECT_TRUE(s.tags().empty()) << "frame " << frame;
        EXPECT_EQ(s.tags(), std::vector<int> { count });
        int left = -1;
        EXPECT_TRUE(s.delivered[0].getInt("defercount", left));
        EXPECT_EQ(left, 0);
        EXPECT_TRUE(s.tags().empty());
    }
}

TEST(SessionQueueTest, DuplicatesRemovedRestartTheCountAndKeptOnesAllArrive)
{
    {
        QuietSession removed;
        removed.session->postDeferredUIMessage(removed.message(501, 1), 1, false);
        EXPECT_TRUE(removed.tags().empty());
        removed.session->postDeferredUIMessage(removed.message(501, 2), 1, false);
        EXPECT_TRUE(removed.tags().empty());
        EXPECT_EQ(removed.tags(), std::vector<int> { 2 });
        EXPECT_TRUE(removed.tags().empty());
    }
    // One session (one runtime start) at a time.

    QuietSession kept;
    kept.session->postDeferredUIMessage(kept.message(502, 1), 1, true);
    kept.session->postDeferredUIMessage(kept.message(502, 2), 1, true);
    // Another type is never removed as a duplicate.
    kept.session->postDeferredUIMessage(kept.message(503, 3), 1, false);
    EXPECT_TRUE(kept.tags().empty());
    EXPECT_EQ(kept.tags(), (std::vector<int> { 1, 2, 3 }));
}

TEST(SessionQueueTest, DueDeferredMessagesComeBeforeImmediateOnes)
{
    QuietSession s;
    s.session->postUIMessage(s.message(510, 10));
    s.session->postDeferredUIMessage(s.message(511, 11), 0, true);
    s.session->postUIMessageId(512);
    EXPECT_EQ(s.tags(), (std::vector<int> { 11, 10, -1 }));
    EXPECT_EQ(s.delivered.back().getType(), 512u);
}

TEST(SessionQueueTest, UpdateReportsWhetherAnythingCame)
{
    QuietSession s;
    SimplePtrArray<UIMessage*> out;
    EXPECT_FALSE(s.session->update(out));
    s.session->postDeferredUIMessage(UIMessage(520), 1, true);
    EXPECT_FALSE(s.session->update(out));
    EXPECT_TRUE(s.session->update(out));
    EXPECT_EQ(out.count(), 1u);
    s.session->postDeckUIPos(1, true);
    EXPECT_TRUE(s.session->update(out));
    int position = -1;
    EXPECT_TRUE(out.get(1)->getInt("DeckUIPos", position));
    EXPECT_EQ(position, 1);
}

// A message waiting for the next update or counting updates keeps the
// shell's ticks at the display rate: an idling loop would deliver it late
// (a count of 30 updates would take six seconds at the idle rate).
TEST(SessionQueueTest, MessagesWaitingForUpdatesAskForRegularUpdates)
{
    QuietSession s;
    EXPECT_FALSE(s.session->needsRegularUpdates()) << "a quiet session";
    s.session->postUIMessageId(540);
    EXPECT_TRUE(s.session->needsRegularUpdates()) << "a message for the next update";
    EXPECT_EQ(s.tags().size(), 1u);
    EXPECT_FALSE(s.session->needsRegularUpdates());
    s.session->postDeferredUIMessage(s.message(541, 1), 2, true);
    for (int update = 0; update < 2; ++update) {
        EXPECT_TRUE(s.session->needsRegularUpdates()) << "update " << update;
        EXPECT_TRUE(s.tags().empty());
    }
    EXPECT_TRUE(s.session->needsRegularUpdates()) << "the message is due with the next update";
    EXPECT_EQ(s.tags(), std::vector<int> { 1 });
    EXPECT_FALSE(s.session->needsRegularUpdates());
}

TEST(SessionQueueTest, QueuedMessagesGoWithTheSession)
{
    // Under ASan the leak check fails when the lists do not own them.
    QuietSession s;
    for (int i = 0; i < 5; ++i) {
        s.session->postDeferredUIMessage(s.message(530, i), 3, true);
        s.session->postDeferredUIMessage(s.message(531, i), 3, false);
        s.session->postUIMessage(s.message(532, i));
    }
    s.session.reset();
}

} // namespace
