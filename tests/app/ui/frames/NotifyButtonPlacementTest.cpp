#include "DeckFrameTest.h"
#include "FakeHostFrameSession.h"

#include <functional>
#include <string>
#include <vector>

#include "app/ui/deck/UITouchMapper.h"
#include "app/ui/frames/UIDeckFrameTablet.h"
#include "app/ui/frames/UIHostFrame.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UISlider.h"

namespace {

using zo::vekit::UIItem;
using zo::vekit::UIPoint;

struct Rect {
    float x, y, width, height;
    bool overlaps(const Rect& o) const
    {
        return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
    }
};

Rect rectOf(const UIItem* item)
{
    return { item->getOrigin().x, item->getOrigin().y, item->getSize().width, item->getSize().height };
}

bool isControl(UIItem* item)
{
    return dynamic_cast<zo::vekit::UIButton*>(item) != nullptr || dynamic_cast<zo::vekit::UISlider*>(item) != nullptr
        || dynamic_cast<zo::kesk::UITouchMapper*>(item) != nullptr;
}

// The names of the shown, touchable controls under rect, at any depth.
void controlsUnder(UIItem* item, const Rect& rect, std::vector<std::string>& out)
{
    for (UIItem* child : item->getChildren()) {
        if (child->isHidden() || child->getAlpha() == 0.0f || !child->isTouchable()) {
            continue;
        }
        if (isControl(child) && rectOf(child).overlaps(rect)) {
            out.push_back(child->getName().toStdString());
        }
        controlsUnder(child, rect, out);
    }
}

// The root screen over each device's deck screen: the notify button, whose
// touches the host frame takes before any deck control, must lie over none.
class NotifyButtonPlacementTest : public testing_support::AppViewTest {
protected:
    void SetUp() override
    {
        AppViewTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        ASSERT_TRUE(zo::kesk::deckViewTypesRegistered());
    }
    // The host frame with the deck screen the factory makes, laid out at the screen's size.
    std::unique_ptr<zo::kesk::UIHostFrame> host(
        zo::kesk::UIHostFrame::DeckFrameFactory factory, float width, float height)
    {
        auto frame = std::make_unique<zo::kesk::UIHostFrame>(hostSession, std::move(factory), [] { return false; });
        frame->layoutChildren(UIPoint(0, 0), zo::vekit::Size<float>(width, height));
        return frame;
    }
    // The host frame over a phone's deck screen, on a phone.
    std::unique_ptr<zo::kesk::UIHostFrame> phoneHost(zo::kesk::UIDeckFramePhone*& phone)
    {
        useDevice(false, 1);
        return host(
            [&] {
                phone = new zo::kesk::UIDeckFramePhone(deckSession);
                return phone;
            },
            1136, 640);
    }
    // The host frame's own notify button (the tablet header has a button of that name too).
    static UIItem* notifyButton(zo::kesk::UIHostFrame& frame)
    {
        for (UIItem* child : frame.getChildren()) {
            if (child->getName() == zo::vekit::String("notifybtn")) {
                return child;
            }
        }
        return nullptr;
    }
    // The shown controls of the deck screen under the host frame's notify button.
    void expectNothingUnderTheButton(zo::kesk::UIHostFrame& frame, const char* screen)
    {
        UIItem* button = notifyButton(frame);
        ASSERT_NE(button, nullptr);
        std::vector<std::string> under;
        controlsUnder(frame.deckFrame(), rectOf(button), under);
        EXPECT_TRUE(under.empty()) << screen << ": " << ::testing::PrintToString(under);
    }

    // Display frames of the host frame, which ticks its deck frame.
    void frames(zo::kesk::UIHostFrame& frame, int count)
    {
        for (int i = 0; i < count; ++i) {
            m_clock.advance(1.0 / 60);
            frame.stepAnimations();
            frame.updateTick(1);
        }
    }

    frames_test::FakeHostFrameSession hostSession;
    deck_frame_test::FakeDeckFrameSession deckSession;
};

TEST_F(NotifyButtonPlacementTest, NoPhoneControlInAnyLayoutLiesUnderTheNotifyButton)
{
    zo::kesk::UIDeckFramePhone* phone = nullptr;
    auto frame = phoneHost(phone);
    ASSERT_NE(phone, nullptr);
    for (int layout : { zo::kesk::UIDeckFramePhone::kLayoutA, zo::kesk::UIDeckFramePhone::kLayoutMiddle,
             zo::kesk::UIDeckFramePhone::kLayoutB }) {
        phone->slideToLayout(layout);
        phone->relayoutAnimated(0.0f, 3);
        expectNothingUnderTheButton(*frame, ("phone layout " + std::to_string(layout)).c_str());
    }
    // A tap on "slide to A", anywhere on it, reaches the deck screen, not the host frame.
    UIItem* slideToA = nullptr;
    ASSERT_TRUE(phone->findChildByName("slidetoAbtn", slideToA));
    const Rect rect = rectOf(slideToA);
    for (float y = rect.y + 1; y < rect.y + rect.height; y += 4) {
        UIItem* hit = nullptr;
        ASSERT_TRUE(frame->hitTest(UIPoint(rect.x + 1, y), hit));
        EXPECT_NE(hit, frame.get()) << "a tap at y " << y << " on slide to A opens the notification centre";
    }
}

// The phone's browser and drawer fill the top-left corner with tabs of their
// own (the library tab, the tempo tab): while either lies there the notify
// button hides, so a tap on the tab reaches the tab.
TEST_F(NotifyButtonPlacementTest, ThePhonesBrowserAndDrawerHideTheNotifyButtonWhileOpen)
{
    zo::kesk::UIDeckFramePhone* phone = nullptr;
    auto frame = phoneHost(phone);
    ASSERT_NE(phone, nullptr);
    UIItem* button = notifyButton(*frame);
    ASSERT_NE(button, nullptr);
    struct Case {
        const char* what;
        std::function<void()> open;
        std::function<void()> close;
    };
    for (const Case& c : std::vector<Case> {
             { "browser", [&] { phone->openBrowser(0); }, [&] { phone->closeBrowser(); } },
             { "drawer", [&] { phone->openDrawer(551); }, [&] { phone->closeDrawer(); } },
         }) {
        c.open();
        frames(*frame, 40);
        EXPECT_TRUE(button->isHidden()) << c.what;
        UIItem* hit = nullptr;
        ASSERT_TRUE(frame->hitTest(UIPoint(4, 636), hit));
        EXPECT_NE(hit, frame.get()) << "a tap on the " << c.what << "'s corner tab opens the notification centre";
        c.close();
        frames(*frame, 60);
        EXPECT_FALSE(button->isHidden()) << c.what << " closed";
    }
}

TEST_F(NotifyButtonPlacementTest, NoTabletControlLiesUnderTheNotifyButton)
{
    useDevice(true, 1);
    zo::kesk::UIDeckFrameTablet* tablet = nullptr;
    auto frame = host(
        [&] {
            tablet = new zo::kesk::UIDeckFrameTablet(deckSession);
            return tablet;
        },
        1024, 768);
    ASSERT_NE(tablet, nullptr);
    tablet->relayoutAnimated(0.0f, 3);
    deckSession.decks = { { 1, 0, AssetResID(11, 1) }, { 2, 1, AssetResID(22, 1) } };
    tablet->rebuildDecks();
    expectNothingUnderTheButton(*frame, "tablet");
}

} // namespace
