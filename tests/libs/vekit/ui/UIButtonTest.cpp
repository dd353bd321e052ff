/*
 * Checks buttons from two sides: the messages they send up to the root item, and the images and
 * label they show in each state. The message tests feed touches straight to the button, move a
 * manual clock by hand and call checkHold once per simulated frame, then drain the root's queue,
 * so each check sees just what came since the last drain. The layout tests configure buttons from
 * resource items or by setters and look at hidden flags, alpha, fonts and colours.
 */
#include <gtest/gtest.h>

#include <memory>

#include "UITestItems.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/GLTextTexture.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIResourceItem.h"
#include "vekit/ui/UITextLabel.h"
#include "vekit/ui/UITriStateButton.h"

namespace zo::vekit {
namespace {

using testing::drainMessages;
using testing::ManualClock;
using testing::messageTypes;

// A missing parameter fails the test here, since the returned false alone could not be told from a
// real false. EXPECT is used because gtest's ASSERT macros need a function that returns void.
bool boolParam(const UIMessage& m, const char* name)
{
    bool value = false;
    EXPECT_TRUE(m.getBool(name, value)) << name;
    return value;
}

// The button covers x 60 to 140 and y 80 to 120, so (100, 100) is inside while (300, 100) and (0,
// 0) are outside. The clock is declared first and therefore outlives the items, as members are
// destroyed in reverse order.
struct ButtonFixture : ::testing::Test {
    ButtonFixture()
    {
        button = new UIButton();
        button->setCenterAndSize(UIPoint(100, 100), Size<float>(80, 40));
        button->setId(7);
        button->setTag(3);
        root.addChild(button);
    }
    ManualClock clock;
    UIItem root;
    UIButton* button;
};

TEST_F(ButtonFixture, PressAndReleaseInsideAndOutside)
{
    button->setStringTag("deck1");
    UIItem* handler = nullptr;
    button->touchBegan(UIPoint(100, 100), 5, &handler);
    EXPECT_EQ(handler, button);
    button->touchEnded(UIPoint(100, 100), 5);
    button->touchBegan(UIPoint(100, 100), 6, &handler);
    button->touchEnded(UIPoint(300, 100), 6);

    const auto messages = drainMessages(root);
    // ASSERT stops the test on a wrong count, because the checks below index into the list.
    ASSERT_EQ(messageTypes(messages),
        (std::vector<uint32_t> {
            kUIMsgButtonPressed, kUIMsgButtonReleased, kUIMsgButtonPressed, kUIMsgButtonReleased }));
    int id = 0, tag = 0, serial = 0;
    EXPECT_TRUE(messages[0].getInt("id", id));
    EXPECT_TRUE(messages[0].getInt("tag", tag));
    EXPECT_TRUE(messages[0].getInt("serial", serial));
    EXPECT_EQ(id, 7);
    EXPECT_EQ(tag, 3);
    EXPECT_EQ(serial, button->getSerial());
    EXPECT_FALSE(boolParam(messages[0], "enable"));
    // The press has no release position to judge, so this parameter is absent rather than false;
    // it comes with the release.
    EXPECT_FALSE(messages[0].hasParam("releasedinbounds"));
    EXPECT_TRUE(boolParam(messages[1], "releasedinbounds"));
    String stringTag;
    EXPECT_TRUE(messages[1].getString("stringTag", stringTag));
    EXPECT_EQ(stringTag, String("deck1"));
    EXPECT_FALSE(boolParam(messages[3], "releasedinbounds")) << "released outside still reports the release";
}

TEST_F(ButtonFixture, HoldStartsOnTheFirstFrameAfterTheHoldTimeAndRepeats)
{
    UIItem* handler = nullptr;
    button->touchBegan(UIPoint(100, 100), 1, &handler);
    drainMessages(root);
    // 60 frames per second: frame k is at k / 60 s after the press.
    int firstHeldFrame = 0;
    int heldCount = 0;
    for (int frame = 1; frame <= 70; ++frame) {
        // Time moves before the check, so the k-th call sees k / 60 seconds. Draining after each
        // call shows that one frame yields at most one held message.
        clock.advance(1.0 / 60.0);
        button->checkHold();
        const auto messages = drainMessages(root);
        if (!messages.empty()) {
            EXPECT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].getType(), kUIMsgButtonHeld);
            EXPECT_FALSE(messages[0].hasParam("enable"));
            heldCount += 1;
            if (firstHeldFrame == 0) {
                firstHeldFrame = frame;
            }
        }
    }
    EXPECT_EQ(firstHeldFrame, 61) << "the first frame after one second";
    // Once the hold has begun, each further check reports it again: frames 61 to 70 give 10
    // messages.
    EXPECT_EQ(heldCount, 10);
    button->touchEnded(UIPoint(100, 100), 1);
    EXPECT_EQ(messageTypes(drainMessages(root)), (std::vector<uint32_t> { kUIMsgButtonReleased }));
    button->checkHold();
    EXPECT_TRUE(drainMessages(root).empty()) << "no hold after release";
}

TEST_F(ButtonFixture, ShortHoldTimeStillWaitsForTheThirdFrame)
{
    // One millisecond has already passed at the first frame, 1 / 60 s after the press, yet the
    // first two checks stay silent. The hold therefore depends on a count of checks as well as on
    // time.
    button->setHoldTime(0.001f);
    UIItem* handler = nullptr;
    button->touchBegan(UIPoint(100, 100), 1, &handler);
    drainMessages(root);
    std::vector<size_t> perFrame;
    for (int frame = 0; frame < 4; ++frame) {
        clock.advance(1.0 / 60.0);
        button->checkHold();
        perFrame.push_back(drainMessages(root).size());
    }
    EXPECT_EQ(perFrame, (std::vector<size_t> { 0, 0, 1, 1 }));
}

TEST_F(ButtonFixture, CancelAndDisable)
{
    UIItem* handler = nullptr;
    button->touchBegan(UIPoint(100, 100), 1, &handler);
    button->touchCancelled(UIPoint(100, 100), 1);
    EXPECT_FALSE(button->isPressed());
    auto messages = drainMessages(root);
    ASSERT_EQ(messageTypes(messages), (std::vector<uint32_t> { kUIMsgButtonPressed, kUIMsgButtonCancelled }));
    EXPECT_TRUE(boolParam(messages[1], "releasedinbounds"));

    // Disabling sends a cancel at (0, 0), outside this button.
    button->setEnabled(false);
    messages = drainMessages(root);
    ASSERT_EQ(messageTypes(messages), (std::vector<uint32_t> { kUIMsgButtonCancelled }));
    EXPECT_FALSE(boolParam(messages[0], "releasedinbounds"));
    button->setEnabled(false);
    EXPECT_TRUE(drainMessages(root).empty()) << "unchanged: nothing";

    // A disabled button swallows the touch and says nothing.
    handler = nullptr;
    button->touchBegan(UIPoint(100, 100), 2, &handler);
    EXPECT_EQ(handler, button);
    button->checkHold();
    button->touchEnded(UIPoint(100, 100), 2);
    EXPECT_TRUE(drainMessages(root).empty());
    // The disabled image is shown even though this button was never given one.
    EXPECT_FALSE(button->disabledImage()->isHidden());

    auto* corner = new UIButton();
    // This button spans -10 to 30 on both axes, so the fixed cancel point (0, 0) counts as in
    // bounds here.
    corner->setCenterAndSize(UIPoint(10, 10), Size<float>(40, 40));
    root.addChild(corner);
    corner->setEnabled(false);
    messages = drainMessages(root);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(boolParam(messages[0], "releasedinbounds")) << "(0, 0) lies inside this one";
}

TEST(UIButtonLayout, LayoutButtonsGetHelvetica17AndCodeButtonsHelveticaBold16)
{
    ASSERT_TRUE(UIItemFactory::isRegistered("uibutton"));
    ASSERT_TRUE(UIItemFactory::isRegistered("uitristatebutton"));
    std::unique_ptr<UIItem> made(UIItemFactory::create("uibutton"));
    auto* fromLayout = dynamic_cast<UIButton*>(made.get());
    ASSERT_NE(fromLayout, nullptr);
    UIResourceItem item;
    item.images[0] = "play.png";
    fromLayout->configure(item, nullptr);
    ASSERT_NE(fromLayout->label(), nullptr);
    // Dividing by 17 gives the factor applied to font sizes, so the test need not know it. If the
    // texture reported 34, the factor would be 2 and the 16 point font below would have to report
    // 32.
    const float scale = fromLayout->label()->textTexture()->fontSize() / 17.0f;
    EXPECT_EQ(fromLayout->label()->textTexture()->fontName(), String("Helvetica"));

    UIButton inCode;
    // The label is created on demand: a fresh button has none until a text is set.
    EXPECT_EQ(inCode.label(), nullptr);
    inCode.setText("Play");
    ASSERT_NE(inCode.label(), nullptr);
    EXPECT_EQ(inCode.label()->textTexture()->fontName(), String("Helvetica-Bold"));
    EXPECT_FLOAT_EQ(inCode.label()->textTexture()->fontSize(), 16.0f * scale);
}

TEST(UIButtonLayout, PressedLooks)
{
    // Only "image": the image dims to a quarter while pressed, the label too.
    UIItem root;
    auto* plain = new UIButton();
    root.addChild(plain);
    UIResourceItem item;
    item.images[0] = "play.png";
    plain->configure(item, nullptr);
    UIItem* handler = nullptr;
    plain->touchBegan(UIPoint(0, 0), 1, &handler);
    EXPECT_FALSE(plain->normalImage()->isHidden());
    EXPECT_FLOAT_EQ(plain->normalImage()->getAlpha(), 0.25f);
    EXPECT_FLOAT_EQ(plain->label()->getAlpha(), 0.25f);
    plain->touchEnded(UIPoint(0, 0), 1);
    EXPECT_FLOAT_EQ(plain->normalImage()->getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ(plain->label()->getAlpha(), 1.0f);

    // With a highlight image: the highlight at full alpha, the normal hidden.
    auto* lit = new UIButton();
    root.addChild(lit);
    // The resource item is reused, so image 0 is still the normal image and image 1 adds the
    // highlight. With a picture of its own for the pressed state, nothing needs dimming.
    item.images[1] = "play_down.png";
    lit->configure(item, nullptr);
    lit->touchBegan(UIPoint(0, 0), 2, &handler);
    EXPECT_TRUE(lit->normalImage()->isHidden());
    EXPECT_FALSE(lit->highlightImage()->isHidden());
    EXPECT_FLOAT_EQ(lit->highlightImage()->getAlpha(), 1.0f);

    // Active with only an active image: that image, dimmed.
    auto* active = new UIButton();
    root.addChild(active);
    active->setImage("a.png");
    active->setActiveImage("b.png");
    active->setActive(true);
    // Dimming applies to whichever image the state shows. Here that is the active one, as no
    // separate image for active and pressed was set.
    active->touchBegan(UIPoint(0, 0), 3, &handler);
    EXPECT_FALSE(active->activeImage()->isHidden());
    EXPECT_TRUE(active->normalImage()->isHidden());
    EXPECT_FLOAT_EQ(active->activeImage()->getAlpha(), 0.25f);
}

TEST(UIButtonLayout, SetActiveWithTheSameValueChangesNothing)
{
    UIButton button;
    button.setTextColor(1, 1, 1, 1);
    button.setActiveTextColor(1, 0, 0, 1, 0.5f);
    button.label()->setColorFloats(0, 1, 0, 1);
    button.setActive(false);
    EXPECT_EQ(button.label()->getColor().green, 1.0f) << "no colour applied";
    // A real change does apply the active colour: the label goes from green (0, 1, 0) to red (1,
    // 0, 0). Setting text colours was enough to create the label.
    button.setActive(true);
    EXPECT_EQ(button.label()->getColor().red, 1.0f);
    EXPECT_EQ(button.label()->getColor().green, 0.0f);
}

TEST(UIButtonLayout, TriStateUsesTheAlternateSetAndNeverTheDisabledImage)
{
    UITriStateButton button;
    UIResourceItem item;
    item.images[0] = "base.png";
    // Slots 6 and 8 fill the alternate set, which setThirdState swaps in for the base images.
    item.images[6] = "alt.png";
    item.images[8] = "altactive.png";
    button.configure(item, nullptr);
    EXPECT_FALSE(button.normalImage()->isHidden());
    EXPECT_TRUE(button.altNormalImage()->isHidden());
    button.setThirdState(true);
    EXPECT_TRUE(button.normalImage()->isHidden());
    EXPECT_FALSE(button.altNormalImage()->isHidden());
    // A plain button shows its disabled image at this point. This one keeps the image of its
    // current state, so the third state stays visible while disabled.
    button.setEnabled(false);
    EXPECT_TRUE(button.disabledImage()->isHidden());
    EXPECT_FALSE(button.altNormalImage()->isHidden());
}

} // namespace
} // namespace zo::vekit
