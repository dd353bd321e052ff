/*
 * Exercises the item tree through hit testing, drawing, alpha, messages, lookups, removal and
 * pixel snapping. Children are kept in the order they were added; drawing follows that order,
 * while hit tests and the position lookups go through it backwards, so the item drawn on top is
 * found first. Messages and removal notices travel from an item up through its parents to the
 * root. A parent owns its children and deletes them. Recording items write calls such as draw into
 * a shared journal, whose order the tests compare.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "UITestItems.h"
#include "tests/support/LogCapture.h"
#include "vekit/ui/UILayoutParams.h"
#include "vekit/ui/UIRelativeLayout.h"

namespace zo::vekit {
namespace {

using testing::Journal;
using testing::makeItem;
using testing::RecordingItem;

TEST(UIItem, NewItemDefaultsAndIncreasingSerials)
{
    UIItem a;
    UIItem b;
    EXPECT_EQ(a.getAlpha(), 1.0f);
    EXPECT_TRUE(a.isTouchable());
    EXPECT_FALSE(a.isHidden());
    // Other tests in this process may have made items before, so just the lower bound of a and the
    // step to b are fixed. No item may be created between the two.
    EXPECT_GE(a.getSerial(), 1);
    EXPECT_EQ(b.getSerial(), a.getSerial() + 1);
    EXPECT_EQ(a.getClipRect(), UIRect());
    EXPECT_EQ(a.getParent(), nullptr);
}

// A fresh process (the death-test child re-runs this binary) numbers its
// first item 1.
TEST(UIItem, FirstItemOfTheProcessHasSerialOne)
{
    // The threadsafe style runs the binary anew for the child instead of merely forking this
    // process, so earlier tests cannot have used up serials. The parent cannot read the child's
    // variables, so the result travels in the exit code.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            UIItem first;
            std::exit(first.getSerial() == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(UIItem, ContainsPointCountsEdgesAsInside)
{
    UIItem item;
    // Half sizes of 10 and 5 give x 40 to 60 and y 45 to 55, so the first two points are opposite
    // corners.
    item.setCenterAndSize(UIPoint(50, 50), Size<float>(20, 10));
    EXPECT_TRUE(item.containsPoint(UIPoint(40, 45)));
    EXPECT_TRUE(item.containsPoint(UIPoint(60, 55)));
    EXPECT_FALSE(item.containsPoint(UIPoint(60.01f, 50)));
    EXPECT_FALSE(item.containsPoint(UIPoint(50, 44.99f)));
}

// Root 0..100 square with two overlapping children: "a" (added first) and
// "b" (added last), plus a grandchild inside "a".
struct HitFixture {
    HitFixture()
    {
        root.reset(makeItem(50, 50, 100, 100));
        a = makeItem(40, 50, 40, 40); // 20..60
        b = makeItem(60, 50, 40, 40); // 40..80
        inner = makeItem(30, 50, 10, 10); // 25..35
        a->addChild(inner);
        root->addChild(a);
        root->addChild(b);
    }
    // Turns a miss into null, so a caller needs just the pointer.
    UIItem* hit(float x, float y)
    {
        UIItem* out = nullptr;
        return root->hitTest(UIPoint(x, y), out) ? out : nullptr;
    }
    // Owns the whole tree; the three pointers below are borrowed and their items die with it.
    std::unique_ptr<UIItem> root;
    UIItem* a;
    UIItem* b;
    UIItem* inner;
};

TEST(UIItem, HitTestTable)
{
    struct Case {
        const char* what;
        void (*setup)(HitFixture&);
        float x, y;
        const char* expected; // "a", "b", "inner", "root" or "none"
    };
    // At (50, 50) both children are hit, since a spans x 20 to 60 and b 40 to 80. The point (25,
    // 30) lies on the bottom edge of a, whose y range is 30 to 70, and clear of inner, which
    // starts at y 45. At x 30 the clip of a, ending at 28, rules out inner as well, even though
    // inner spans 25 to 35.
    const Case cases[] = {
        { "overlap goes to the child added last", [](HitFixture&) {}, 50, 50, "b" },
        { "only a below", [](HitFixture&) {}, 25, 30, "a" },
        { "grandchild", [](HitFixture&) {}, 30, 50, "inner" },
        { "outside children", [](HitFixture&) {}, 90, 90, "root" },
        { "outside everything", [](HitFixture&) {}, 150, 50, "none" },
        { "hidden child is skipped", [](HitFixture& f) { f.b->setHidden(true); }, 50, 50, "a" },
        { "alpha 0 child is skipped", [](HitFixture& f) { f.b->setAlpha(0.0f); }, 50, 50, "a" },
        { "untouchable child is skipped", [](HitFixture& f) { f.b->setTouchable(false); }, 50, 50, "a" },
        { "untouchable parent hides its subtree", [](HitFixture& f) { f.a->setTouchable(false); }, 30, 50, "root" },
        { "bringChildToFront changes the hit order", [](HitFixture& f) { f.root->bringChildToFront(f.a); }, 50, 50,
            "a" },
        { "untouchable root still tests children", [](HitFixture& f) { f.root->setTouchable(false); }, 50, 50, "b" },
        { "untouchable root never returns itself", [](HitFixture& f) { f.root->setTouchable(false); }, 90, 90, "none" },
        { "clip edge counts as inside", [](HitFixture& f) { f.root->setClipRect(UIRect(0, 0, 50, 100)); }, 50, 50,
            "b" },
        { "point outside the clip hits nothing", [](HitFixture& f) { f.root->setClipRect(UIRect(0, 0, 45, 100)); }, 50,
            50, "none" },
        { "child clip excludes its subtree", [](HitFixture& f) { f.a->setClipRect(UIRect(0, 0, 28, 100)); }, 30, 50,
            "root" },
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps one setup from affecting the next.
        HitFixture f;
        c.setup(f);
        UIItem* h = f.hit(c.x, c.y);
        const char* got = h == nullptr ? "none"
            : h == f.a                 ? "a"
            : h == f.b                 ? "b"
            : h == f.inner             ? "inner"
            : h == f.root.get()        ? "root"
                                       : "?";
        EXPECT_STREQ(got, c.expected) << c.what;
    }
}

TEST(UIItem, DrawOrderSkipsHiddenAndTransparentAndFollowsBringToFront)
{
    Journal journal;
    UIItem root;
    auto* a = new RecordingItem(&journal, "a");
    auto* b = new RecordingItem(&journal, "b");
    auto* c = new RecordingItem(&journal, "c");
    root.addChild(a);
    root.addChild(b);
    root.addChild(c);
    const UIRect screen(0, 0, 100, 100);

    root.draw(screen);
    EXPECT_EQ(journal, (Journal { "a: draw", "b: draw", "c: draw" }));

    journal.clear();
    b->setHidden(true);
    c->setAlpha(0.0f);
    root.draw(screen);
    EXPECT_EQ(journal, (Journal { "a: draw" }));

    journal.clear();
    b->setHidden(false);
    c->setAlpha(1.0f);
    root.bringChildToFront(a);
    root.draw(screen);
    EXPECT_EQ(journal, (Journal { "b: draw", "c: draw", "a: draw" }));

    journal.clear();
    root.setClipRect(UIRect(200, 200, 10, 10));
    root.draw(screen);
    EXPECT_TRUE(journal.empty()) << "a clip rectangle outside the drawn area draws nothing";
    // A null child is ignored: a, brought to the front earlier, is still last of the three.
    root.bringChildToFront(nullptr);
    EXPECT_EQ(root.childAt(2), a);
}

TEST(UIItem, ApplyAlphaMultipliesLayoutAlphaOnceAndReachesTransparentChildren)
{
    UIItem parent;
    auto* child = new RecordingItem();
    auto* grandchild = new RecordingItem();
    auto* hiddenByAlpha = new RecordingItem();
    UILayoutParams lp;
    lp.alpha = 0.4f;
    child->setLayoutParams(lp);
    child->addChild(grandchild);
    parent.addChild(child);
    parent.addChild(hiddenByAlpha);
    hiddenByAlpha->setAlpha(0.0f);

    // The child gets 0.5 x 0.4 = 0.2 and passes 0.2 on, which the grandchild takes over unchanged.
    // The product replaces the old alpha instead of being multiplied into it, which is why a child
    // at 0 becomes 0.5 and a repeated call still gives 0.2 rather than 0.1.
    parent.applyAlpha(0.5f);
    EXPECT_FLOAT_EQ(child->getAlpha(), 0.2f);
    EXPECT_FLOAT_EQ(grandchild->getAlpha(), 0.2f);
    EXPECT_FLOAT_EQ(hiddenByAlpha->getAlpha(), 0.5f) << "a child with alpha 0 is still updated";

    const int calls = grandchild->applyAlphaCalls;
    parent.applyAlpha(0.5f);
    EXPECT_FLOAT_EQ(child->getAlpha(), 0.2f);
    EXPECT_EQ(grandchild->applyAlphaCalls, calls) << "an unchanged alpha visits no child";
}

TEST(UIItem, UnconsumedMessagesQueueOnTheRootOldestFirst)
{
    Journal journal;
    RecordingItem root(&journal, "root");
    auto* layout = new RecordingItem(&journal, "layout");
    auto* button = new RecordingItem(&journal, "button");
    root.addChild(layout);
    layout->addChild(button);

    UIMessage first(1);
    first.setInt("id", 7);
    UIMessage second(2);
    // A return of false means that no ancestor handled the message; it then waits on the root, the
    // topmost parent, until popMessage takes it.
    EXPECT_FALSE(button->sendMessage(first));
    EXPECT_FALSE(button->sendMessage(second));
    EXPECT_EQ(journal,
        (Journal {
            "layout: handleMessage 1", "root: handleMessage 1", "layout: handleMessage 2", "root: handleMessage 2" }))
        << "every ancestor is asked, the sender never";
    first.setInt("id", 8);

    UIMessage out;
    ASSERT_TRUE(root.popMessage(out));
    EXPECT_EQ(out.getType(), 1u);
    int id = 0;
    EXPECT_TRUE(out.getInt("id", id));
    EXPECT_EQ(id, 7) << "the queue holds its own copy";
    ASSERT_TRUE(root.popMessage(out));
    EXPECT_EQ(out.getType(), 2u);
    EXPECT_FALSE(root.popMessage(out));

    journal.clear();
    layout->consume(3);
    EXPECT_TRUE(button->sendMessage(UIMessage(3)));
    EXPECT_EQ(journal, (Journal { "layout: handleMessage 3" })) << "the first consumer stops the walk";
    EXPECT_FALSE(root.popMessage(out));

    UIItem lonely;
    EXPECT_FALSE(lonely.sendMessage(UIMessage(4)));
    ASSERT_TRUE(lonely.popMessage(out)) << "an item without a parent queues on itself";
    EXPECT_EQ(out.getType(), 4u);
}

// deck > (unnamed layout) > (unnamed layout) > play, plus a second "play"
// directly in deck and a hidden "play" elsewhere.
struct LookupFixture {
    // The centres (10, 10), (20, 20) and (30, 30) tell the three items named play apart, as the
    // lookups report positions. Only secondPlay has an id and a tag set, and hiddenPlay is a
    // direct child of frame added after deck, so it is the first one met from the back.
    LookupFixture()
    {
        deck = new UIItem();
        deck->setName("deck");
        auto* l1 = new UIItem();
        auto* l2 = new UIItem();
        play = makeItem(10, 10, 5, 5);
        play->setName("play");
        l2->addChild(play);
        l1->addChild(l2);
        deck->addChild(l1);
        secondPlay = makeItem(20, 20, 5, 5);
        secondPlay->setName("play");
        secondPlay->setId(3);
        secondPlay->setTag(9);
        deck->addChild(secondPlay);
        frame.setName("frame");
        frame.addChild(deck);
        hiddenPlay = makeItem(30, 30, 5, 5);
        hiddenPlay->setName("play");
        hiddenPlay->setHidden(true);
        frame.addChild(hiddenPlay);
    }
    UIItem frame;
    UIItem* deck;
    UIItem* play;
    UIItem* secondPlay;
    UIItem* hiddenPlay;
};

TEST(UIItem, PathSkipsUnnamedAncestors)
{
    LookupFixture f;
    EXPECT_EQ(f.play->getPath(), "frame.deck.play");
    UIItem orphan;
    orphan.setName("solo");
    auto* child = new UIItem();
    child->setName("x");
    auto* unnamed = new UIItem();
    orphan.addChild(unnamed);
    unnamed->addChild(child);
    EXPECT_EQ(child->getPath(), "solo.x");
    // With no named ancestor the path is the bare name, without a leading dot.
    UIItem anonymousRoot;
    auto* named = new UIItem();
    named->setName("only");
    anonymousRoot.addChild(named);
    EXPECT_EQ(named->getPath(), "only");
}

TEST(UIItem, FindItemPositionsFollowsMatchRulesAndIndex)
{
    LookupFixture f;
    struct Case {
        const char* name;
        int id;
        int tag;
        unsigned matchIndex;
        bool found;
        UIPoint last;
    };
    // The index counts matches from 0, so 1 passes over secondPlay and takes play, and 2 fails as
    // just two visible ones exist. An id or tag of 0 does not restrict the search: secondPlay,
    // with id 3 and tag 9, still matches 0, 0. Nonzero values must both fit, so id 3 with tag 8
    // finds nothing.
    const Case cases[] = {
        // Children are visited last to first: secondPlay before play; the
        // hidden play is never found.
        { "play", 0, 0, 0, true, UIPoint(20, 20) },
        { "play", 0, 0, 1, true, UIPoint(10, 10) },
        { "play", 0, 0, 2, false, UIPoint(10, 10) },
        { "play", 3, 9, 0, true, UIPoint(20, 20) },
        { "play", 3, 8, 0, false, UIPoint() },
        { "", 3, 0, 0, true, UIPoint(20, 20) },
    };
    for (const Case& c : cases) {
        std::vector<UIPoint> out;
        EXPECT_EQ(f.frame.findItemPositions(c.name, c.id, c.tag, c.matchIndex, out), c.found)
            << c.name << " id " << c.id << " tag " << c.tag << " index " << c.matchIndex;
        // Positions are compared just for a successful lookup; the match is the last entry,
        // whatever else was collected.
        if (c.found) {
            ASSERT_FALSE(out.empty());
            EXPECT_EQ(out.back(), c.last);
        }
    }
}

TEST(UIItem, FindItemPositionsByPathCrossesUnnamedLayouts)
{
    LookupFixture f;
    struct Case {
        const char* path;
        int id;
        int tag;
        unsigned matchIndex;
        bool found;
        UIPoint last;
    };
    // The two unnamed layouts between deck and play are passed over, and a path may start below
    // the root, as deck.play does. In the last case the walk from the back meets hiddenPlay, then
    // secondPlay, then play, so index 2 lands on (10, 10).
    const Case cases[] = {
        { "deck.play", 0, 0, 0, true, UIPoint(20, 20) },
        { "deck.play", 0, 0, 1, true, UIPoint(10, 10) },
        { "deck..play", 0, 0, 1, true, UIPoint(10, 10) },
        { "deck.play", 3, 9, 0, true, UIPoint(20, 20) },
        { "deck.play", 3, 9, 1, false, UIPoint() },
        { "frame.deck.play", 0, 0, 1, true, UIPoint(10, 10) },
        { "nothing.play", 0, 0, 0, false, UIPoint() },
        // A single piece matches anywhere, hidden items included.
        { "play", 0, 0, 2, true, UIPoint(10, 10) },
    };
    for (const Case& c : cases) {
        std::vector<UIPoint> out;
        EXPECT_EQ(f.frame.findItemPositionsByPath(c.path, c.id, c.tag, c.matchIndex, out, 0), c.found)
            << c.path << " id " << c.id << " index " << c.matchIndex;
        if (c.found) {
            ASSERT_FALSE(out.empty());
            EXPECT_EQ(out.back(), c.last) << c.path;
        }
    }
}

TEST(UIItem, RemoveChildNotifiesEveryAncestorBeforeDeleting)
{
    Journal journal;
    RecordingItem root(&journal, "root");
    auto* parent = new RecordingItem(&journal, "parent");
    auto* child = new RecordingItem(&journal, "child");
    auto* grandchild = new RecordingItem(&journal, "grandchild");
    child->addChild(grandchild);
    parent->addChild(child);
    root.addChild(parent);
    // Read now, because removeChild deletes the child and its serial could not be asked for
    // afterwards.
    const std::string serial = std::to_string(child->getSerial());

    // Notices run from the parent upwards while the child still exists; then the child is deleted,
    // and its own children after it.
    parent->removeChild(child);
    EXPECT_EQ(journal,
        (Journal { "parent: childRemoved " + serial, "root: childRemoved " + serial, "child: deleted",
            "grandchild: deleted" }));
    EXPECT_EQ(parent->childCount(), 0u);

    journal.clear();
    UIItem stranger;
    // The stranger lives on the stack, so deleting it here would be an invalid free.
    parent->removeChild(&stranger);
    EXPECT_TRUE(journal.empty()) << "an item that is not a child is neither deleted nor reported";
    parent->removeChild(nullptr);
}

// An item held by another parent is not this parent's to remove: nothing
// of it changes, its ancestors hear nothing, and its animations keep running.
TEST(UIItem, RemoveChildOfAnItemThatIsNotAChildOnlyLogs)
{
    testing_support::LogCapture log;
    testing::ManualClock clock;
    Journal journal;
    RecordingItem root(&journal, "root");
    auto* b = new RecordingItem(&journal, "b");
    auto* c = new RecordingItem(&journal, "c");
    auto* d = new RecordingItem(&journal, "d");
    root.addChild(b);
    root.addChild(c);
    c->addChild(d);
    d->setName("d");
    b->setName("b");
    // Starts a fade to alpha 0 that the manual clock carries out later. It puts d in the animating
    // list, which the refused removal must leave alone.
    d->animateAlpha(0.0f, 1.0f, 0, false, 0.0f);
    // Empties the log, so that the count below covers messages from removeChild alone.
    log.take();

    b->removeChild(d);
    EXPECT_TRUE(journal.empty()) << "no childRemoved to d's real ancestors";
    EXPECT_EQ(d->getParent(), c);
    EXPECT_EQ(c->childCount(), 1u);
    EXPECT_TRUE(d->isInAnimatingList());
    EXPECT_EQ(log.count("\"d\" is not a child of \"b\""), 1);

    clock.advance(1.0);
    root.stepAnimations();
    EXPECT_FLOAT_EQ(d->getAlpha(), 0.0f) << "its animation still runs";
}

TEST(UIItem, RemoveChildrenWithIdAndRemoveAll)
{
    Journal journal;
    RecordingItem root(&journal, "root");
    auto* a = new RecordingItem(&journal, "a");
    auto* b = new RecordingItem(&journal, "b");
    auto* c = new RecordingItem(&journal, "c");
    a->setId(5);
    c->setId(5);
    root.addChild(a);
    root.addChild(b);
    root.addChild(c);
    // Both matches go although b stands between them, so removing one must not make the walk skip
    // another.
    root.removeChildrenWithId(5);
    ASSERT_EQ(root.childCount(), 1u);
    EXPECT_EQ(root.childAt(0), b);

    journal.clear();
    root.removeAllChildren();
    EXPECT_EQ(journal, (Journal { "b: deleted" })) << "no childRemoved notifications";
    EXPECT_EQ(root.childCount(), 0u);
}

TEST(UIItem, LookupsBySerialAndName)
{
    LookupFixture f;
    UIItem* out = nullptr;
    EXPECT_TRUE(f.frame.findBySerial(f.frame.getSerial(), out));
    EXPECT_EQ(out, &f.frame);
    EXPECT_TRUE(f.frame.findBySerial(f.play->getSerial(), out));
    EXPECT_EQ(out, f.play);
    // Serials start at 1, so 0 belongs to no item.
    EXPECT_FALSE(f.frame.findBySerial(0, out));
    // This lookup leaves out the item it is called on, while findBySerial includes it.
    EXPECT_EQ(f.frame.findDescendantBySerial(f.frame.getSerial()), nullptr);
    EXPECT_EQ(f.frame.findDescendantBySerial(f.play->getSerial()), f.play);
    EXPECT_TRUE(f.frame.findChildByName("deck", out));
    EXPECT_EQ(out, f.deck);
    EXPECT_TRUE(f.frame.findChildByName("play", out));
    EXPECT_EQ(out, f.hiddenPlay) << "only direct children count, hidden or not";
    // A failed lookup overwrites the pointer left by the previous one.
    EXPECT_FALSE(f.frame.findChildByName("missing", out));
    EXPECT_EQ(out, nullptr);
}

TEST(UIItem, RoundToMultipleAndPixelSnapping)
{
    EXPECT_EQ(roundToMultiple(14.0f, 10), 10.0f);
    // Halves round away from zero: 15 / 10 = 1.5 gives 2 steps, or 20, and -1.5 gives -2 steps, or
    // -20. A step of 0 cannot be divided by, hence its separate result below.
    EXPECT_EQ(roundToMultiple(15.0f, 10), 20.0f);
    EXPECT_EQ(roundToMultiple(-15.0f, 10), -20.0f);
    EXPECT_EQ(roundToMultiple(-14.0f, 10), -10.0f);
    EXPECT_EQ(roundToMultiple(7.0f, 0), 7.0f) << "a zero step leaves the value";

    UIItem item;
    EXPECT_EQ(item.snapToPixels(UIPoint(10.5f, -2.5f)), UIPoint(11.0f, -3.0f));
    item.animateAlpha(0.5f, 1.0f, 0, false, 0.0f);
    EXPECT_EQ(item.snapToPixels(UIPoint(10.5f, -2.5f)), UIPoint(10.5f, -2.5f)) << "no snapping while animating";
}

} // namespace
} // namespace zo::vekit
