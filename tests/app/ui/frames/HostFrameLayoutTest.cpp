/*
 * Checks the host frame as a whole on its shipped layout: which overlays exist, how session
 * messages change them, and where touches land. Most tests put messages in m_session.next, call
 * updateTick so the frame fetches them, and then read the state of its items; the list must be
 * filled again before another tick. The drag tests use a second fixture that finds the notify
 * button and moves a finger from it, without ticking.
 */
#include <gtest/gtest.h>

#include "app/ui/browser/UIMediaBrowserPopup.h"
#include "app/ui/browser/UIMediaBrowserTextEntry.h"

#include <algorithm>
#include <functional>
#include <vector>

#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "HostFrameLayoutFixture.h"
#include "app/ui/frames/UIHostFrame.h"
#include "app/ui/panels/UIAlertBox.h"
#include "app/ui/panels/UIDialogBox.h"
#include "app/ui/panels/UINotificationCenter.h"
#include "app/ui/panels/UIPopupBox.h"
#include "app/ui/panels/UISoundCloudIntroPopup.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ui/DeviceClassSetting.h"
#include "tests/support/ui/GLTestSupport.h"
#include "vekit/base/Bundle.h"
#include "vekit/base/FileDirectoryMap.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/TextureCache.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIResource.h"
#include "vekit/ui/UITextLabel.h"

namespace {

using zo::vekit::String;
using zo::vekit::UIMessage;

using frames_test::HostFrameLayoutTest;

// Loads the layout once more under a log capture, then checks the overlays' presence, their hidden
// start and the drawing order.
TEST_F(HostFrameLayoutTest, ShippedLayoutHasEveryOverlay)
{
    // Must exist before the host frame is built, because complaints about the layout are logged
    // during loading.
    testing_support::LogCapture log;
    zo::kesk::UIHostFrame host(m_session);
    for (const std::string& line : log.take()) {
        EXPECT_EQ(line.find("HostFrame.xml"), std::string::npos) << line;
    }
    ASSERT_NE(host.notificationCenter(), nullptr);
    EXPECT_NE(host.hardwarePopup(), nullptr);
    EXPECT_NE(host.introPopup(), nullptr);
    EXPECT_NE(host.darkening(), nullptr);
    EXPECT_TRUE(host.notificationCenter()->isHidden());
    EXPECT_TRUE(host.closeCover()->isHidden());
    // The browser's picker and name boxes wait hidden, each box bound to its own layout.
    ASSERT_NE(host.browserPopup(), nullptr);
    ASSERT_NE(host.textPad(), nullptr);
    ASSERT_NE(host.nameMixBox(), nullptr);
    EXPECT_NE(host.textPad(), host.nameMixBox());
    for (const zo::vekit::UIItem* overlay : { static_cast<const zo::vekit::UIItem*>(host.browserPopup()),
             static_cast<const zo::vekit::UIItem*>(host.textPad()),
             static_cast<const zo::vekit::UIItem*>(host.nameMixBox()) }) {
        EXPECT_TRUE(overlay->isHidden());
    }
    EXPECT_NE(host.textPad()->okButton(), nullptr);
    EXPECT_NE(host.nameMixBox()->okButton(), nullptr);
    // Two boxes sharing an OK id could not be told apart by a handler that goes by id.
    EXPECT_NE(host.textPad()->okButton()->getId(), host.nameMixBox()->okButton()->getId());
    // The deck frame draws above everything the layout made but the notify
    // button, which rides on its edge.
    const auto& children = host.getChildren();
    // Later children draw above earlier ones, so a greater index means further in front. An item
    // that is not a direct child yields the number of children.
    const auto indexOf = [&children](const zo::vekit::UIItem* item) {
        return std::find(children.begin(), children.end(), item) - children.begin();
    };
    zo::vekit::UIItem* button = nullptr;
    ASSERT_TRUE(host.findChildByName("notifybtn", button));
    EXPECT_GT(indexOf(host.deckFrame()), indexOf(host.notificationCenter()));
    EXPECT_GT(indexOf(host.deckFrame()), indexOf(host.introPopup()));
    EXPECT_GT(indexOf(button), indexOf(host.deckFrame()));
}

TEST_F(HostFrameLayoutTest, TypedNamesEnableTheBoxesOkAndEndingTheFieldHidesThePad)
{
    // Builds the message sent for typed text: the kind says which field it belongs to, the string
    // is its whole content.
    const auto typed = [](int kind, const char* text) {
        UIMessage message(75);
        message.setInt(String("texttype"), kind);
        message.setString(String("textstring"), String(text));
        return message;
    };
    zo::kesk::UIMediaBrowserTextEntry* pad = m_host->textPad();
    zo::kesk::UIMediaBrowserTextEntry* mixBox = m_host->nameMixBox();
    ASSERT_NE(pad, nullptr);
    ASSERT_NE(mixBox, nullptr);
    struct Case {
        int kind;
        const char* text;
        bool padOk;
        bool mixOk;
    };
    // Kinds 156 and 158 belong to the pad and 161 to the mix box. A filled and an empty text are
    // tried for both, as OK must go on with the first and off with the second.
    for (const Case& c : { Case { 156, "Warm-up", true, false }, Case { 158, "", false, false },
             Case { 161, "Friday", false, true }, Case { 161, "", false, false } }) {
        // For a pad case the pad begins with "x", so the empty 158 text has something to switch
        // off. The mix box begins empty in all cases, so "Friday" has to switch it on.
        m_session.next = { typed(157, c.kind == 161 ? "" : "x"), typed(161, "") }; // a known starting state
        m_host->updateTick(1);
        m_session.next = { typed(c.kind, c.text) };
        m_host->updateTick(1);
        // The pad is judged for its own kinds alone, but the mix box after each case, which shows
        // that text meant for the pad does not enable it.
        if (c.kind != 161) {
            EXPECT_EQ(pad->okButton()->isTouchable(), c.padOk) << c.kind << " " << c.text;
            // The placeholder and the OK button are opposites: the hint shows exactly while there
            // is no text to accept.
            EXPECT_EQ(pad->placeholder() != nullptr && !pad->placeholder()->isHidden(), !c.padOk) << c.kind;
        }
        EXPECT_EQ(mixBox->okButton()->isTouchable(), c.mixOk) << c.kind << " " << c.text;
    }
    // The last case typed an empty text, so the "Friday" from before it must not linger.
    EXPECT_EQ(m_host->mixName(), String(""));

    // The pad starts hidden, so it is shown first; otherwise the check after the tick would prove
    // nothing.
    pad->setHidden(false);
    UIMessage ended(81);
    ended.setInt(String("texttype"), 156);
    m_session.next = { ended };
    m_host->updateTick(1);
    EXPECT_TRUE(pad->isHidden());
}

TEST_F(HostFrameLayoutTest, TempoRangeFlashesTheHardwarePopup)
{
    UIMessage tempo(201);
    // The fraction is cut off, not rounded: 12.7 must show as "12%", where rounding would give
    // "13%".
    tempo.setFloat(String("fvalue"), 12.7f);
    m_session.next = { tempo };
    m_host->updateTick(1);
    zo::kesk::UIPopupBox* popup = m_host->hardwarePopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->isHidden());
    EXPECT_EQ(popup->text()->getText(), String("12%"));
    EXPECT_EQ(popup->title()->getText(), String("Tempo Range"));
    // Read straight after the tick that showed the popup, before any fading can have lowered it.
    EXPECT_FLOAT_EQ(popup->getAlpha(), 1.0f);
}

// The engine's float becomes the popup's whole percent: out-of-range values
// are clamped, values that are not numbers are logged and show nothing.
TEST_F(HostFrameLayoutTest, TempoRangeOutsideZeroToHundredIsClampedAndNonNumbersIgnored)
{
    zo::kesk::UIPopupBox* popup = m_host->hardwarePopup();
    ASSERT_NE(popup, nullptr);
    struct Case {
        float value;
        const char* shown; // null: ignored
    };
    const float inf = std::numeric_limits<float>::infinity();
    // 1e12 and -3e9 lie outside a 32-bit int, so the clamp has to come before the conversion to a
    // whole number. 250 would convert without trouble and tests the upper limit by itself.
    for (const Case& c : { Case { 50.0f, "50%" }, Case { 1e12f, "100%" }, Case { -3e9f, "0%" }, Case { 250.0f, "100%" },
             Case { std::numeric_limits<float>::quiet_NaN(), nullptr }, Case { inf, nullptr },
             Case { -inf, nullptr } }) {
        // A new capture for each case, so the count below cannot include a line logged by an
        // earlier value.
        testing_support::LogCapture log;
        // Hiding the popup and giving it a known text makes both outcomes visible: an ignored
        // value must leave "before" hidden, and a shown one must replace it.
        popup->setHidden(true);
        popup->setText(String("before"));
        UIMessage tempo(201);
        tempo.setFloat(String("fvalue"), c.value);
        m_session.next = { tempo };
        m_host->updateTick(1);
        if (c.shown == nullptr) {
            EXPECT_TRUE(popup->isHidden()) << c.value;
            EXPECT_EQ(popup->text()->getText().toStdString(), "before") << c.value;
            EXPECT_EQ(log.count("HostFrame.xml: tempo range"), 1) << c.value;
        } else {
            EXPECT_FALSE(popup->isHidden()) << c.value;
            EXPECT_EQ(popup->text()->getText().toStdString(), c.shown) << c.value;
        }
    }
}

// The request arrives offline and must be remembered, not dropped; a later message 250 with the
// network back then brings up the intro.
TEST_F(HostFrameLayoutTest, IntroShownOnceTheNetworkReturns)
{
    m_reachable = false;
    m_session.next = { UIMessage(279) };
    m_host->updateTick(1);
    EXPECT_TRUE(m_host->isIntroPending());
    EXPECT_TRUE(m_host->introPopup()->isHidden());
    // Changing the flag alone does nothing yet: the frame looks again when the next message
    // reaches it.
    m_reachable = true;
    m_session.next = { UIMessage(250) };
    m_host->updateTick(1);
    EXPECT_FALSE(m_host->isIntroPending());
    EXPECT_FALSE(m_host->introPopup()->isHidden());
    // The darkening behind the intro must take touches, so that the screen beneath it does not.
    EXPECT_TRUE(m_host->darkening()->isTouchable());
}

} // namespace

namespace {

// The notify button's drag on the shipped layout: the centre is 400 points
// wide, the deck frame starts at the host frame's left edge.
class NotifyDragTest : public HostFrameLayoutTest {
protected:
    void SetUp() override
    {
        HostFrameLayoutTest::SetUp();
        // The base SetUp returns here even when it skipped, and then there is no host frame to lay
        // out.
        if (IsSkipped()) {
            return;
        }
        m_host->layoutChildren(zo::vekit::UIPoint(0, 0), zo::vekit::Size<float>(1136, 768));
        zo::vekit::UIItem* button = nullptr;
        ASSERT_TRUE(m_host->findChildByName("notifybtn", button));
        const zo::vekit::UIPoint origin = button->getOrigin();
        const zo::vekit::Size<float> size = button->getSize();
        // The middle of the button, taken after the new layout because that may move it. Drags
        // start from this point.
        m_grab = zo::vekit::UIPoint(origin.x + size.width / 2, origin.y + size.height / 2);
    }
    // Drag the button by dx (in steps), release.
    void drag(float dx)
    {
        zo::vekit::UIItem* hit = nullptr;
        ASSERT_TRUE(m_host->hitTest(m_grab, hit));
        // Guards the rest of the drag: were another item hit, the moves sent to the host frame
        // below would not belong to this touch.
        ASSERT_EQ(hit, m_host.get()) << "the button's touches go to the host frame";
        hit->touchBegan(m_grab, 7, nullptr);
        // Four equal steps, as a finger would make: a drag of 130 moves to 32.5, 65, 97.5 and 130
        // from the start.
        for (int step = 1; step <= 4; ++step) {
            m_host->touchMoved(zo::vekit::UIPoint(m_grab.x + dx * step / 4, m_grab.y), 7);
        }
        m_host->touchEnded(zo::vekit::UIPoint(m_grab.x + dx, m_grab.y), 7);
    }
    // drag() leaves the starting point as it was, so a test that moved the button must shift the
    // grab itself.
    void grabAt(float x) { m_grab.x = x; }

    zo::vekit::UIPoint m_grab;
};

// An open picker, naming dialog, dialog or alert is modal: every part of it
// takes the finger (where a button of the screen lies under it too), and
// the screen around it reaches nothing, the notify button's corner
// included, which would otherwise slide the notification centre out under
// the overlay.
TEST_F(NotifyDragTest, AnOpenOverlayTakesEveryTouchOnItAndTheScreenAroundIt)
{
    // Delivers a message the way the session would, through a tick, in contrast to calling
    // handleMessage directly.
    const auto send = [this](UIMessage message) {
        m_session.next = { std::move(message) };
        m_host->updateTick(1);
    };
    UIMessage newPlaylist(kUIMsgPopupCreatePlaylist);
    newPlaylist.set(UIKey::kSelectedRowId, -1);
    UIMessage dialog(kUIMsgShowDialog);
    dialog.set(UIKey::kText, "splitaudio");
    // Opening an overlay also returns it, because the item is looked up after the request that may
    // have set it up.
    struct Case {
        const char* name;
        std::function<zo::vekit::UIItem*()> open;
    };
    const Case cases[] = {
        { "playlist picker",
            [&] {
                // As the browser asks for it.
                m_host->handleMessage(UIMessage(kUIMsgOpenPicker));
                return m_host->browserPopup();
            } },
        { "naming dialog",
            [&] {
                m_host->handleMessage(newPlaylist);
                return m_host->textPad();
            } },
        { "dialog",
            [&] {
                send(dialog);
                return m_host->popover();
            } },
        { "alert",
            [&] {
                m_host->showAlert(
                    zo::vekit::Alert { "Music Library Access", "The folder is gone.", { { 0, "Dismiss" } }, 0 },
                    nullptr);
                return m_host->alertBox();
            } },
    };
    // All cases share one host frame, so each must end with its overlay and the touch block hidden
    // again.
    for (const Case& c : cases) {
        zo::vekit::UIItem* overlay = c.open();
        ASSERT_NE(overlay, nullptr) << c.name;
        ASSERT_FALSE(overlay->isHidden()) << c.name;
        const zo::vekit::UIItem* block = m_host->touchBlock();
        ASSERT_NE(block, nullptr);
        // A hit usually lands on a button or label inside the overlay, so the search climbs the
        // parents until it meets the overlay or runs out.
        const auto inOverlay = [overlay](const zo::vekit::UIItem* hit) {
            for (const zo::vekit::UIItem* at = hit; at != nullptr; at = at->getParent()) {
                if (at == overlay) {
                    return true;
                }
            }
            return false;
        };
        const zo::vekit::UIPoint origin = overlay->getOrigin();
        const zo::vekit::Size<float> size = overlay->getSize();
        int through = 0;
        // Probes a grid 6 apart, kept 1 inside the edges so that rounding there cannot matter. An
        // overlay of 400 by 300 gets 67 by 50 points, close enough to find small gaps between its
        // parts.
        for (float y = origin.y + 1; y < origin.y + size.height - 1; y += 6) {
            for (float x = origin.x + 1; x < origin.x + size.width - 1; x += 6) {
                zo::vekit::UIItem* hit = nullptr;
                // A point where nothing is hit counts as well: it does not stop the finger any
                // more than a foreign item does.
                if (!m_host->hitTest(zo::vekit::UIPoint(x, y), hit) || !inOverlay(hit)) {
                    ++through;
                }
            }
        }
        EXPECT_EQ(through, 0) << c.name << ": points of it that pass the finger on";
        // The notify button's place, then a point low on the screen and one near its upper right,
        // with y growing upwards.
        for (const zo::vekit::UIPoint& beside :
            { m_grab, zo::vekit::UIPoint(600, 20), zo::vekit::UIPoint(1100, 700) }) {
            zo::vekit::UIItem* hit = nullptr;
            ASSERT_TRUE(m_host->hitTest(beside, hit)) << c.name;
            // Both answers are allowed because a large overlay may itself cover one of these
            // points.
            EXPECT_TRUE(hit == block || inOverlay(hit))
                << c.name << ": a touch beside it at " << beside.x << "," << beside.y << " reaches "
                << (hit == m_host.get() ? "the root screen" : hit->getPath().toStdString());
        }
        // The alert is closed through its own call, so the host frame does not go on regarding it
        // as shown in a later case.
        if (m_host->isAlertShown()) {
            m_host->closeAlert();
        }
        for (zo::vekit::UIItem* shown : { overlay, static_cast<zo::vekit::UIItem*>(m_host->touchBlock()) }) {
            shown->setHidden(true);
        }
    }
}

// 10 of 400 points is 2.5 %, far below the share needed to open, so the release must leave no
// cover behind.
TEST_F(NotifyDragTest, ShortDragCloses)
{
    drag(10);
    EXPECT_FALSE(m_host->isNotificationCenterOpen());
    EXPECT_TRUE(m_host->closeCover()->isHidden());
}

TEST_F(NotifyDragTest, ClosedCentreStaysClosedUpToThirtyPercent)
{
    drag(110);
    EXPECT_FALSE(m_host->isNotificationCenterOpen()) << "27.5 %";
}

// Together with the test before it this brackets the limit: 110 points stay closed, 130 open, and
// 30 % of 400 is 120.
TEST_F(NotifyDragTest, ClosedCentreOpensPastThirtyPercent)
{
    drag(130);
    EXPECT_TRUE(m_host->isNotificationCenterOpen()) << "32.5 %";
    EXPECT_FALSE(m_host->closeCover()->isHidden());
}

// The limit depends on the starting state: a closed centre opens at 32.5 %, yet an open one pulled
// back to 69 % closes. Judging by position alone would get one of them wrong.
TEST_F(NotifyDragTest, OpenCentreDraggedBackTo69PercentCloses)
{
    drag(400);
    ASSERT_TRUE(m_host->isNotificationCenterOpen());
    // From fully open (the button rides at 400) back to 276 = 69 %.
    grabAt(m_grab.x + 400);
    // No tick runs between the two drags, so the deck frame is put by hand where a fully open
    // centre leaves it.
    m_host->deckFrame()->setOrigin(zo::vekit::UIPoint(400, m_host->deckFrame()->getOrigin().y));
    drag(-124);
    EXPECT_FALSE(m_host->isNotificationCenterOpen());
}

} // namespace
