#include <gtest/gtest.h>

#include "app/ui/browser/UIMediaBrowserPopup.h"
#include "app/ui/browser/UIMediaBrowserTextEntry.h"

#include <algorithm>
#include <vector>

#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "HostFrameLayoutFixture.h"
#include "app/ui/frames/UIHostFrame.h"
#include "app/ui/panels/UINotificationCenter.h"
#include "app/ui/panels/UIPopupBox.h"
#include "app/ui/panels/UISoundCloudIntroPopup.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ui/DeviceClassSetting.h"
#include "tests/support/ui/GLTestSupport.h"
#include "vekit/base/Bundle.h"
#include "vekit/base/FileDirectoryMap.h"
#include "vekit/ui/TextureCache.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIResource.h"
#include "vekit/ui/UITextLabel.h"

namespace {

using zo::vekit::String;
using zo::vekit::UIMessage;

using frames_test::HostFrameLayoutTest;

TEST_F(HostFrameLayoutTest, ShippedLayoutHasEveryOverlay)
{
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
    EXPECT_NE(host.textPad()->okButton()->getId(), host.nameMixBox()->okButton()->getId());
    // The deck frame draws above everything the layout made but the notify
    // button, which rides on its edge.
    const auto& children = host.getChildren();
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
    for (const Case& c : { Case { 156, "Warm-up", true, false }, Case { 158, "", false, false },
             Case { 161, "Friday", false, true }, Case { 161, "", false, false } }) {
        m_session.next = { typed(157, c.kind == 161 ? "" : "x"), typed(161, "") }; // a known starting state
        m_host->updateTick(1);
        m_session.next = { typed(c.kind, c.text) };
        m_host->updateTick(1);
        if (c.kind != 161) {
            EXPECT_EQ(pad->okButton()->isTouchable(), c.padOk) << c.kind << " " << c.text;
            EXPECT_EQ(pad->placeholder() != nullptr && !pad->placeholder()->isHidden(), !c.padOk) << c.kind;
        }
        EXPECT_EQ(mixBox->okButton()->isTouchable(), c.mixOk) << c.kind << " " << c.text;
    }
    EXPECT_EQ(m_host->mixName(), String(""));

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
    tempo.setFloat(String("fvalue"), 12.7f);
    m_session.next = { tempo };
    m_host->updateTick(1);
    zo::kesk::UIPopupBox* popup = m_host->hardwarePopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->isHidden());
    EXPECT_EQ(popup->text()->getText(), String("12%"));
    EXPECT_EQ(popup->title()->getText(), String("Tempo Range"));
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
    for (const Case& c : { Case { 50.0f, "50%" }, Case { 1e12f, "100%" }, Case { -3e9f, "0%" }, Case { 250.0f, "100%" },
             Case { std::numeric_limits<float>::quiet_NaN(), nullptr }, Case { inf, nullptr },
             Case { -inf, nullptr } }) {
        testing_support::LogCapture log;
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

TEST_F(HostFrameLayoutTest, IntroShownOnceTheNetworkReturns)
{
    m_reachable = false;
    m_session.next = { UIMessage(279) };
    m_host->updateTick(1);
    EXPECT_TRUE(m_host->isIntroPending());
    EXPECT_TRUE(m_host->introPopup()->isHidden());
    m_reachable = true;
    m_session.next = { UIMessage(250) };
    m_host->updateTick(1);
    EXPECT_FALSE(m_host->isIntroPending());
    EXPECT_FALSE(m_host->introPopup()->isHidden());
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
        if (IsSkipped()) {
            return;
        }
        m_host->layoutChildren(zo::vekit::UIPoint(0, 0), zo::vekit::Size<float>(1136, 768));
        zo::vekit::UIItem* button = nullptr;
        ASSERT_TRUE(m_host->findChildByName("notifybtn", button));
        const zo::vekit::UIPoint origin = button->getOrigin();
        const zo::vekit::Size<float> size = button->getSize();
        m_grab = zo::vekit::UIPoint(origin.x + size.width / 2, origin.y + size.height / 2);
    }
    // Drag the button by dx (in steps), release.
    void drag(float dx)
    {
        zo::vekit::UIItem* hit = nullptr;
        ASSERT_TRUE(m_host->hitTest(m_grab, hit));
        ASSERT_EQ(hit, m_host.get()) << "the button's touches go to the host frame";
        hit->touchBegan(m_grab, 7, nullptr);
        for (int step = 1; step <= 4; ++step) {
            m_host->touchMoved(zo::vekit::UIPoint(m_grab.x + dx * step / 4, m_grab.y), 7);
        }
        m_host->touchEnded(zo::vekit::UIPoint(m_grab.x + dx, m_grab.y), 7);
    }
    void grabAt(float x) { m_grab.x = x; }

    zo::vekit::UIPoint m_grab;
};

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

TEST_F(NotifyDragTest, ClosedCentreOpensPastThirtyPercent)
{
    drag(130);
    EXPECT_TRUE(m_host->isNotificationCenterOpen()) << "32.5 %";
    EXPECT_FALSE(m_host->closeCover()->isHidden());
}

TEST_F(NotifyDragTest, OpenCentreDraggedBackTo69PercentCloses)
{
    drag(400);
    ASSERT_TRUE(m_host->isNotificationCenterOpen());
    // From fully open (the button rides at 400) back to 276 = 69 %.
    grabAt(m_grab.x + 400);
    m_host->deckFrame()->setOrigin(zo::vekit::UIPoint(400, m_host->deckFrame()->getOrigin().y));
    drag(-124);
    EXPECT_FALSE(m_host->isNotificationCenterOpen());
}

} // namespace
