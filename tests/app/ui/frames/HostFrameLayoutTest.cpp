#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "../panels/PanelViewTest.h"
#include "app/ui/frames/IHostFrameSession.h"
#include "app/ui/frames/UIHostFrame.h"
#include "app/ui/panels/UINotificationCenter.h"
#include "app/ui/panels/UIPopupBox.h"
#include "app/ui/panels/UISoundCloudIntroPopup.h"
#include "tests/support/LogCapture.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UITextLabel.h"

namespace {

using zo::vekit::String;
using zo::vekit::UIMessage;

class BatchSession : public zo::kesk::IHostFrameSession {
public:
    std::vector<UIMessage> next;
    bool update(zo::vekit::SimplePtrArray<UIMessage*>& out) override
    {
        for (const UIMessage& message : next) {
            out.add(new UIMessage(message));
        }
        next.clear();
        return out.size() > 0;
    }
    void postUIMessage(const UIMessage&) override { }
    void postDeferredUIMessage(const UIMessage&, int, bool) override { }
};

// The shipped "HostFrame.xml" on the real item types.
class HostFrameLayoutTest : public panel_test::PanelViewTest {
protected:
    void SetUp() override
    {
        PanelViewTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        m_host = std::make_unique<zo::kesk::UIHostFrame>(m_session, nullptr, [this] { return m_reachable; });
    }
    void TearDown() override
    {
        m_host.reset();
        PanelViewTest::TearDown();
    }

    BatchSession m_session;
    bool m_reachable = true;
    std::unique_ptr<zo::kesk::UIHostFrame> m_host;
};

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
