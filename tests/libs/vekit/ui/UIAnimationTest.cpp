/*
 * Checks how items move, resize and fade, mostly on a ManualClock that the tests advance by hand.
 * Starting an animation puts the item in a list kept by its root; stepAnimations on the root then
 * works out each listed item's progress from the clock or a delegate, applies the values and drops
 * items that have finished. The clock is made before the animations, since they start from its
 * time. The later tests delete items before or during a pass and partly rely on AddressSanitizer
 * to report a bad access.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <memory>

#include "UITestItems.h"
#include "vekit/ui/IUIAnimationDelegate.h"
#include "vekit/ui/UIAnimation.h"
#include "vekit/ui/UIAnimationParams.h"
#include "vekit/ui/UILayoutParams.h"

namespace zo::vekit {
namespace {

using testing::Journal;
using testing::ManualClock;
using testing::RecordingItem;

TEST(UIAnimation, EasingTable)
{
    struct Case {
        int easing;
        float p;
        float expected;
    };
    // Easing 3 is made of two mirrored halves: 2 x 0.25 x 0.25 = 0.125 early on, and 1 - 0.125 =
    // 0.875 late. Easing 0 and the unknown 42 return the progress unchanged.
    const Case cases[] = {
        { 3, 0.25f, 0.125f },
        { 3, 0.75f, 0.875f },
        { 1, 0.2f, 0.08f },
        { 1, 0.5f, 0.425f },
        { 2, 0.5f, 0.59f },
        { 2, 0.9f, 0.98f },
        { 0, 0.3f, 0.3f },
        { 42, 0.6f, 0.6f },
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(UIAnimation::ease(c.easing, c.p), c.expected, 1e-6) << "easing " << c.easing << " p " << c.p;
    }
}

TEST(UIAnimation, ClockIsMonotonic)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The reference is read first, so now can only be equal or later. No ManualClock is made here,
    // because the real clock is what is checked.
    const double monotonic = static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
    const double now = UIAnimationClock::now();
    EXPECT_GE(now, monotonic);
    EXPECT_LT(now - monotonic, 1.0) << "a wall-clock change cannot move the animation time base";
}

TEST(UIAnimation, ClockDrivenValuesFollowTheEasing)
{
    ManualClock clock;
    UIItem root;
    root.setCenterAndSize(UIPoint(0, 0), Size<float>(10, 10));
    root.animateFrame(UIPoint(100, 0), Size<float>(30, 10), 1.0f, 3, false);
    clock.advance(0.25);
    root.stepAnimations();
    // A quarter of the time eases to 0.125, so x is 12.5 of 100 and the width is 10 + 0.125 x 20 =
    // 12.5. At 0.75 the eased value is 0.875; at 1 the targets are set exactly and the item leaves
    // the list.
    EXPECT_NEAR(root.getCenter().x, 12.5f, 1e-4);
    EXPECT_NEAR(root.getSize().width, 12.5f, 1e-4);
    clock.advance(0.5);
    root.stepAnimations();
    EXPECT_NEAR(root.getCenter().x, 87.5f, 1e-4);
    clock.advance(0.25);
    root.stepAnimations();
    EXPECT_EQ(root.getCenter(), UIPoint(100, 0));
    EXPECT_FALSE(root.isPositionAnimating());
    EXPECT_FALSE(root.isInAnimatingList());
}

TEST(UIAnimation, ZeroDurationAppliesTargetsOnTheNextPass)
{
    ManualClock clock;
    UIItem root;
    auto* child = new UIItem();
    root.addChild(child);
    child->animateFrame(UIPoint(5, 6), Size<float>(7, 8), 0.0f, 3, false);
    child->animateAlpha(0.25f, 0.0f, 3, false, 0.0f);
    EXPECT_EQ(child->getCenter(), UIPoint(0, 0)) << "nothing happens before the pass";
    // The clock has not moved: a duration of 0 counts as finished in the first pass. The pass runs
    // on the root and still reaches the child, since the root's list holds it.
    root.stepAnimations();
    EXPECT_EQ(child->getCenter(), UIPoint(5, 6));
    EXPECT_EQ(child->getSize(), Size<float>(7, 8));
    EXPECT_EQ(child->getAlpha(), 0.25f);
    EXPECT_FALSE(child->isInAnimatingList());
}

TEST(UIAnimation, DelayedAlphaHoldsItsStartValue)
{
    ManualClock clock;
    UIItem root;
    // The last argument is a delay of 1 s. At 0.5 and 1.0 s the start value stands, at 1.5 s the
    // fade is (1.5 - 1) / 1 = half done, and at 2 s it ends.
    root.animateAlpha(0.0f, 1.0f, 0, false, 1.0f);
    clock.advance(0.5);
    root.stepAnimations();
    EXPECT_EQ(root.getAlpha(), 1.0f);
    clock.advance(0.5);
    root.stepAnimations();
    EXPECT_EQ(root.getAlpha(), 1.0f);
    clock.advance(0.5);
    root.stepAnimations();
    EXPECT_FLOAT_EQ(root.getAlpha(), 0.5f);
    clock.advance(0.5);
    root.stepAnimations();
    EXPECT_EQ(root.getAlpha(), 0.0f);
    EXPECT_FALSE(root.isAlphaAnimating());
}

TEST(UIAnimation, FadeWithRemoveWhenDoneDeletesThenReportsToTheParent)
{
    ManualClock clock;
    Journal journal;
    RecordingItem root(&journal, "root");
    auto* parent = new RecordingItem(&journal, "parent");
    auto* fading = new RecordingItem(&journal, "fading");
    root.addChild(parent);
    parent->addChild(fading);
    // Read now, because the item is gone by the time the journal is compared.
    const std::string serial = std::to_string(fading->getSerial());
    fading->animateAlpha(0.0f, 0.5f, 0, true, 0.0f);

    clock.advance(0.25);
    root.stepAnimations();
    EXPECT_TRUE(journal.empty());
    clock.advance(0.25);
    root.stepAnimations();
    // The removal is reported first, to the parent and on up to the root; then the item is
    // deleted, and last the parent hears that the animation finished. By then only the serial can
    // name the child, as a pointer would dangle.
    EXPECT_EQ(journal,
        (Journal { "parent: childRemoved " + serial, "root: childRemoved " + serial, "fading: deleted",
            "parent: animationFinished " + serial }));
    EXPECT_EQ(parent->childCount(), 0u);
    journal.clear();
    root.stepAnimations();
    EXPECT_TRUE(journal.empty()) << "the list no longer holds the deleted item";
}

TEST(UIAnimation, AnimationNotifyOffSuppressesTheReport)
{
    ManualClock clock;
    Journal journal;
    RecordingItem root(&journal, "root");
    auto* child = new RecordingItem(&journal, "child");
    root.addChild(child);
    child->setAnimationNotify(false);
    child->animateAlpha(0.5f, 0.0f, 0, false, 0.0f);
    root.stepAnimations();
    EXPECT_TRUE(journal.empty());
}

TEST(UIAnimation, SetCenterCancelsAndKeepsTheItemListedOnlyWhileAlphaRuns)
{
    ManualClock clock;
    UIItem root;
    auto* child = new UIItem();
    root.addChild(child);
    child->animateFrame(UIPoint(50, 50), Size<float>(10, 10), 1.0f, 0, false);
    child->animateAlpha(0.0f, 1.0f, 0, false, 0.0f);
    // Setting a value by hand cancels only its own animation, so the fade keeps the item listed.
    // The setAlpha below cancels too, although it sets the 1.0 that the item already has.
    child->setCenter(UIPoint(3, 3));
    EXPECT_FALSE(child->isPositionAnimating());
    EXPECT_TRUE(child->isInAnimatingList());
    child->setAlpha(1.0f);
    EXPECT_FALSE(child->isInAnimatingList());
    clock.advance(0.5);
    root.stepAnimations();
    EXPECT_EQ(child->getCenter(), UIPoint(3, 3));
}

TEST(UIAnimation, RelayoutAnimatedGlidesChildrenToTheirNewFrames)
{
    ManualClock clock;
    UIItem root;
    root.setOriginAndSize(UIPoint(0, 0), Size<float>(100, 100));
    auto* child = new UIItem();
    UILayoutParams lp;
    lp.leftMargin = 0;
    lp.bottomMargin = 0;
    lp.width = 10;
    lp.height = 10;
    child->setLayoutParams(lp);
    root.addChild(child);
    root.relayoutAnimated(0.0f, 0);
    EXPECT_EQ(child->getCenter(), UIPoint(5, 5)) << "duration 0 lays out at once";

    UILayoutParams moved = lp;
    moved.leftMargin = 40;
    child->setLayoutParams(moved);
    // The new margin moves the centre from 5 to 45, and half the time gives 5 + 0.5 x 40 = 25. The
    // call itself must leave the child in place, or the glide would start at its end.
    root.relayoutAnimated(1.0f, 0);
    EXPECT_EQ(child->getCenter(), UIPoint(5, 5));
    clock.advance(0.5);
    root.stepAnimations();
    EXPECT_FLOAT_EQ(child->getCenter().x, 25.0f);
    clock.advance(0.5);
    root.stepAnimations();
    EXPECT_EQ(child->getCenter(), UIPoint(45, 5));
}

// Stands in for the clock: the animation takes its progress from the out parameter and goes on
// until animationStep returns true.
class HalfwayDelegate : public IUIAnimationDelegate {
public:
    bool animationStep(int tag, float& progress) override
    {
        lastTag = tag;
        progress = 0.5f;
        return finishNow;
    }
    int lastTag = 0;
    bool finishNow = false;
};

TEST(UIAnimation, DelegateDrivesTheProgress)
{
    ManualClock clock;
    UIItem root;
    root.setCenterAndSize(UIPoint(0, 0), Size<float>(0, 0));
    HalfwayDelegate delegate;
    UIAnimationParams params;
    params.targetCenter = UIPoint(100, 40);
    params.targetSize = Size<float>(20, 20);
    params.easing = 0;
    params.duration = 0.25;
    params.tag = 77;
    root.animateFrameWithParams(params, &delegate);
    clock.advance(100.0);
    root.stepAnimations();
    EXPECT_EQ(root.getCenter(), UIPoint(50, 20)) << "the midpoint, whatever the clock says";
    EXPECT_EQ(root.getSize(), Size<float>(10, 10));
    EXPECT_EQ(delegate.lastTag, 77);

    // A true result ends the animation at its targets, even though the progress still says 0.5.
    delegate.finishNow = true;
    root.stepAnimations();
    EXPECT_EQ(root.getCenter(), UIPoint(100, 40));
    EXPECT_FALSE(root.isPositionAnimating());
}

TEST(UIAnimation, SpringAndDecayEasingsRunPastTheDurationAndEndAtRest)
{
    ManualClock clock;
    UIItem root;
    root.animateFrame(UIPoint(100, 0), Size<float>(0, 0), 0.5f, UIAnimation::kSpring, false);
    ASSERT_NE(root.positionAnimation()->springState(), nullptr);
    float peak = 0.0f;
    int frames = 0;
    // The cap of 1000 frames, over 16 s, keeps a spring that does not settle from hanging the
    // test. At 60 frames a second the 0.5 s duration is 30 frames.
    while (root.isPositionAnimating() && frames < 1000) {
        clock.advance(1.0 / 60.0);
        root.stepAnimations();
        peak = std::max(peak, root.getCenter().x);
        ++frames;
    }
    EXPECT_GT(frames, 30) << "the spring outlives the 0.5 s duration";
    EXPECT_GT(peak, 100.0f);
    EXPECT_EQ(root.getCenter(), UIPoint(100, 0));

    UIItem glide;
    glide.animateFrame(UIPoint(100, 0), Size<float>(0, 0), 0.5f, UIAnimation::kDecay, false);
    clock.advance(0.25);
    glide.stepAnimations();
    EXPECT_FLOAT_EQ(glide.getCenter().x, 50.0f) << "linear before the duration ends";
    frames = 0;
    // The glide covers 100 in 0.5 s, so it enters the decay at 200 a second and coasts about 97
    // beyond its target, where it stays.
    while (glide.isPositionAnimating() && frames < 1000) {
        clock.advance(1.0 / 60.0);
        glide.stepAnimations();
        ++frames;
    }
    EXPECT_NEAR(glide.getCenter().x, 197.3f, 0.5f) << "the decay carries on at the linear speed and slows down";
}

// Deleting an animating item by any path must not leave a dangling link in
// its root's list: the next pass would read freed memory (ASan reports it).
TEST(UIAnimation, DeletingAnAnimatingItemDirectlyLeavesNoDanglingLink)
{
    ManualClock clock;
    // The root keeps a stale child pointer after the direct delete, so it
    // must never be destroyed; a static keeps it reachable for LeakSanitizer.
    static UIItem* root = new UIItem();
    auto* a = new UIItem();
    auto* b = new UIItem();
    auto* c = new UIItem();
    root->addChild(a);
    root->addChild(b);
    root->addChild(c);
    a->animateAlpha(0.0f, 1.0f, 0, false, 0.0f);
    b->animateAlpha(0.0f, 1.0f, 0, false, 0.0f);
    c->animateAlpha(0.0f, 1.0f, 0, false, 0.0f);

    // Deleted without removeChild, so the destructor has to take the item out of the list. As the
    // middle one of three, it would cut off a neighbour if the links around it were not joined.
    delete b;
    clock.advance(0.5);
    root->stepAnimations();
    EXPECT_FLOAT_EQ(a->getAlpha(), 0.5f);
    EXPECT_FLOAT_EQ(c->getAlpha(), 0.5f) << "the list still reaches the items after the deleted one";
    delete a;
    delete c;
    clock.advance(0.5);
    // The list is empty now. The pass must follow the list and not the root's children, which are
    // stale pointers here.
    root->stepAnimations();
}

TEST(UIAnimation, RootDeletedWithAnimatingChildrenAndChildDeletedFirst)
{
    ManualClock clock;
    auto root = std::make_unique<UIItem>();
    auto* child = new UIItem();
    auto* grandchild = new UIItem();
    root->addChild(child);
    child->addChild(grandchild);
    // Grandchild, child and root are all in the list of a root that is itself being destroyed, so
    // no item may unlink itself through a list head that is already gone.
    grandchild->animateAlpha(0.0f, 1.0f, 0, false, 0.0f);
    child->animateFrame(UIPoint(1, 1), Size<float>(1, 1), 1.0f, 0, false);
    root->animateAlpha(0.0f, 1.0f, 0, false, 0.0f);
    root.reset(); // ASan: no use after free while the list is torn down
    SUCCEED();
}

// A delegate that removes the very item it animates from inside its step:
// the pass must not touch the freed animation or item (ASan reports it).
class SelfRemovingDelegate : public IUIAnimationDelegate {
public:
    bool animationStep(int, float& progress) override
    {
        progress = 0.5f;
        if (item) {
            // The member is cleared before the removal, which deletes the item, so a later step
            // cannot remove it twice. Returning false asks for more steps, so the pass has to
            // notice by itself that the item is gone.
            UIItem* doomed = item;
            item = nullptr;
            doomed->getParent()->removeChild(doomed);
        }
        return false;
    }
    UIItem* item = nullptr;
};

TEST(UIAnimation, DelegateMayRemoveItsOwnItem)
{
    ManualClock clock;
    for (const bool alpha : { false, true }) {
        UIItem root;
        auto* doomed = new UIItem();
        auto* other = new UIItem();
        root.addChild(doomed);
        root.addChild(other);
        SelfRemovingDelegate delegate;
        delegate.item = doomed;
        UIAnimationParams params;
        params.targetCenter = UIPoint(100, 40);
        params.targetSize = Size<float>(20, 20);
        params.targetAlpha = 0.0f;
        params.easing = 0;
        params.duration = 0.25;
        if (alpha) {
            doomed->animateAlphaWithParams(params, &delegate);
        } else {
            doomed->animateFrameWithParams(params, &delegate);
        }
        other->animateAlpha(0.0f, 1.0f, 0, false, 0.0f);
        clock.advance(0.5);
        root.stepAnimations();
        EXPECT_EQ(root.childCount(), 1u);
        EXPECT_FLOAT_EQ(other->getAlpha(), 0.5f) << "the pass goes on with the other items";
        clock.advance(0.5);
        root.stepAnimations();
        EXPECT_FALSE(other->isAlphaAnimating());
    }
}

// An item whose layoutContents deletes an animating sibling during the pass.
class SiblingKiller : public UIItem {
public:
    void layoutContents() override
    {
        if (victim && getParent()) {
            // Cleared first, because layoutContents can run again on later steps, when the sibling
            // no longer exists.
            UIItem* v = victim;
            victim = nullptr;
            getParent()->removeChild(v);
        }
    }
    UIItem* victim = nullptr;
};

TEST(UIAnimation, ItemRemovedDuringThePassIsSkipped)
{
    ManualClock clock;
    UIItem root;
    auto* killer = new SiblingKiller();
    auto* victim = new UIItem();
    root.addChild(killer);
    root.addChild(victim);
    killer->animateFrame(UIPoint(10, 10), Size<float>(1, 1), 1.0f, 0, false);
    victim->animateFrame(UIPoint(10, 10), Size<float>(1, 1), 1.0f, 0, false);
    // Set after both animations are started, so the removal can only happen inside the pass, where
    // the resized killer lays out its contents.
    killer->victim = victim;
    clock.advance(0.5);
    root.stepAnimations();
    EXPECT_EQ(root.childCount(), 1u);
    clock.advance(0.6);
    root.stepAnimations();
    EXPECT_EQ(killer->getCenter(), UIPoint(10, 10));
}

} // namespace
} // namespace zo::vekit
