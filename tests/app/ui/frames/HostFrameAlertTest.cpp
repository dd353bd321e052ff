// Alerts shown inside the window by the root screen: they fit the window
// at the sizes the application runs in, wrap long words, and answer
// through their buttons.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostFrameLayoutFixture.h"
#include "app/alerts/AppAlerts.h"
#include "app/ui/panels/UIAlertBox.h"
#include "tests/support/ui/ScreenLayoutCheck.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UITextLabel.h"

namespace {

using zo::kesk::UIAlertBox;
using zo::vekit::Alert;
using zo::vekit::Size;
using zo::vekit::UIPoint;
using zo::vekit::UIRect;

// Sizes in the units the layout uses; place() gives them to the host frame unchanged.
struct Window {
    float width;
    float height;
};

// The tablet's and the phone's windows, and a 1280 x 720 screen.
const Window kWindows[] = { { 1024, 768 }, { 1280, 720 }, { 1136, 640 } };

// The order matters to callers: other tests take entry 0 as an alert with one button and entry 3
// as the one with three. The texts are long on purpose, so that wrapping and the box's height
// limit are put to work.
std::vector<Alert> longestAlerts()
{
    const std::string home = "/home/a-dj-with-a-rather-long-user-name/.local/share/turnovadj-for-the-weekend-gigs";
    return {
        { "Music Library Access", zo::kesk::AppAlerts::musicFolderMessage("/media/usb-drive/Music/Sets/" + home, home),
            { { 6, "Dismiss" } }, 10 },
        { "New Firmware Available",
            zo::kesk::AppAlerts::firmwareMessage("Orrin", "https://downloads.example.com/controllers/firmware/orrin"),
            { { 0, "OK" } }, 3 },
        // A path with no space to break at.
        { "Hardware incompatible with JACK output", "/" + std::string(400, 'x') + "/end", { { 0, "OK" } }, 0 },
        { "Love TurnovaDJ?", "Share the love with a rating!",
            { { 3, "Rate Now!" }, { 4, "No Thanks" }, { 5, "Later" } }, 2 },
    };
}

// With top(), gives the far edges of a rectangle whose origin is its lower left corner: y grows
// upwards in these checks.
float right(const UIRect& r)
{
    return r.origin.x + r.size.width;
}
float top(const UIRect& r)
{
    return r.origin.y + r.size.height;
}

// Where a left-aligned or centred label's text is drawn (as the layout
// check reads it).
UIRect textRect(const zo::vekit::UITextLabel& label)
{
    Size<float> size;
    label.getTextSize(size);
    // Centred text spreads evenly about the label's centre: a centre at 500 and a text 200 wide
    // start at 400. Left-aligned text starts at the label's own origin instead.
    const float x = label.getCenter().x - size.width / 2;
    const float left = label.textTexture()->isLeftAligned() ? label.getOrigin().x : x;
    // The first line's top is fixed by the baseline and point size, and further lines grow
    // downwards from it. With origin 100, baseline 5, point height 20 and a text 60 high, the text
    // runs from 55 up to 115.
    const float y = label.getOrigin().y - label.baseline() + label.pointSize().height - size.height;
    return UIRect(left, y, size.width, size.height);
}

// Adds window placement and a filtered layout check to the shared fixture. The tests' callbacks
// append to answers, so its content shows both which id came back and how often.
class HostFrameAlertTest : public frames_test::HostFrameLayoutTest {
protected:
    void place(const Window& window)
    {
        m_host->setOriginAndSize(UIPoint(0, 0), Size<float>(window.width, window.height));
    }
    // The alert box's faults under the layout check, one a line.
    std::string alertFaults(const std::string& state)
    {
        // The bounds come from the host frame's present size, so place() has to run before this.
        testing_support::ScreenLayoutCheck check(UIRect(0, 0, m_host->getWidth(), m_host->getHeight()));
        std::string text;
        for (const std::string& fault : check.faults(*m_host, state, { m_host->alertBox() })) {
            // The check walks the whole host frame; faults whose text does not mention the alert
            // box are dropped, so other items cannot fail these tests.
            if (fault.find("alertbox") != std::string::npos) {
                text += fault + "\n";
            }
        }
        return text;
    }
    std::vector<int> answers;
};

// Shows each long alert in each window and measures the box and its texts. Nothing closes an alert
// between rounds, so showAlert must also accept a new one after the last and lay it out afresh for
// the current window.
TEST_F(HostFrameAlertTest, TheLongestAlertsFitEveryWindowWrappedAndWhole)
{
    ASSERT_NE(m_host->alertBox(), nullptr);
    for (const Window& window : kWindows) {
        place(window);
        for (const Alert& alert : longestAlerts()) {
            const std::string state = std::to_string(static_cast<int>(window.width)) + "x"
                + std::to_string(static_cast<int>(window.height)) + " " + alert.title;
            // Names the window and alert in a failure, which the loops would otherwise hide.
            SCOPED_TRACE(state);
            ASSERT_TRUE(m_host->showAlert(alert, nullptr));
            const UIAlertBox& box = *m_host->alertBox();
            const UIRect frame(box.getOrigin(), box.getSize());
            // Half a unit of slack on all four sides allows for rounding when the box is centred
            // or sized.
            EXPECT_GE(frame.origin.x, UIAlertBox::kWindowMargin - 0.5f);
            EXPECT_GE(frame.origin.y, UIAlertBox::kWindowMargin - 0.5f);
            EXPECT_LE(right(frame), window.width - UIAlertBox::kWindowMargin + 0.5f);
            EXPECT_LE(top(frame), window.height - UIAlertBox::kWindowMargin + 0.5f);
            // Both texts inside the box, the message between the title and
            // the buttons.
            const UIRect title = textRect(*box.title());
            const UIRect message = textRect(*box.message());
            for (const UIRect& text : { title, message }) {
                EXPECT_GE(text.origin.x, frame.origin.x);
                EXPECT_LE(right(text), right(frame));
                EXPECT_LE(top(text), top(frame));
            }
            // Since y grows upwards, the message's top may at most touch the title's bottom edge.
            EXPECT_LE(top(message), title.origin.y);
            const zo::vekit::UIButton& button = *box.buttons()[0];
            // The first button stands for the row: the message must end at or above that button's
            // top edge.
            EXPECT_GE(message.origin.y, button.getOrigin().y + button.getHeight());
            EXPECT_EQ(alertFaults(state), "");
            // The label must hand back the full message, so wrapping may not shorten the stored
            // text or put line breaks into it.
            EXPECT_EQ(box.message()->getText().toStdString(), alert.message);
        }
    }
}

// Follows a real touch from hit test to answer, after first showing that a release from the touch
// block around the box does not count as one.
TEST_F(HostFrameAlertTest, AButtonAnswersWithItsIdAndTakesTheAlertAway)
{
    place(kWindows[0]);
    const Alert rate = longestAlerts()[3];
    ASSERT_TRUE(m_host->showAlert(rate, [this](int id) { answers.push_back(id); }));
    ASSERT_TRUE(m_host->isAlertShown());
    EXPECT_FALSE(m_host->touchBlock()->isHidden());
    // Three buttons side by side, labelled as the alert says.
    const auto& buttons = m_host->alertBox()->buttons();
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(buttons[i]->isHidden());
        EXPECT_EQ(buttons[i]->label()->getText().toStdString(), rate.buttons[i].label);
    }
    // A tap beside the box leaves it open.
    zo::vekit::UIMessage beside(kUIMsgButtonReleased);
    beside.setInt(zo::vekit::String("id"), 507);
    m_host->touchBlock()->sendMessage(beside);
    EXPECT_TRUE(m_host->isAlertShown());
    EXPECT_TRUE(answers.empty());

    zo::vekit::UIItem* handler = nullptr;
    // The second button has id 4 but index 1, so an answer given by position instead of by id
    // would fail below.
    const UIPoint middle = buttons[1]->getCenter();
    zo::vekit::UIItem* hit = nullptr;
    ASSERT_TRUE(m_host->hitTest(middle, hit));
    // Proves the button itself lies on top at that point, before the touch is passed to it by
    // hand.
    ASSERT_EQ(hit, buttons[1]);
    hit->touchBegan(middle, 1, &handler);
    ASSERT_NE(handler, nullptr);
    // The release goes to the handler that touchBegan reported, which need not be the item that
    // was hit.
    handler->touchEnded(middle, 1);
    EXPECT_EQ(answers, std::vector<int>({ 4 }));
    EXPECT_FALSE(m_host->isAlertShown());
    EXPECT_TRUE(m_host->touchBlock()->isHidden());
    // The release went to the alert alone, never on to the native layer.
    zo::vekit::UIMessage queued;
    // Empties the host frame's queue, so a release queued behind other messages is found too.
    while (m_host->popMessage(queued)) {
        EXPECT_NE(queued.getType(), static_cast<uint32_t>(kUIMsgButtonReleased));
    }
}

// An empty button list must still leave one visible button, or the modal box could not be
// dismissed. Pressing it reports kClosed, as the alert has no id of its own to give.
TEST_F(HostFrameAlertTest, AnAlertWithoutButtonsCanStillBeClosed)
{
    place(kWindows[1]);
    ASSERT_TRUE(m_host->showAlert({ "Note", "Nothing to choose.", {}, 0 }, [this](int id) { answers.push_back(id); }));
    const zo::vekit::UIButton& only = *m_host->alertBox()->buttons()[0];
    EXPECT_FALSE(only.isHidden());
    EXPECT_TRUE(m_host->alertBox()->buttons()[1]->isHidden());
    zo::vekit::UIMessage release(kUIMsgButtonReleased);
    // The release names its button by serial, so the message sent by hand must carry the serial of
    // the button shown.
    release.setInt(zo::vekit::String("serial"), only.getSerial());
    m_host->alertBox()->buttons()[0]->sendMessage(release);
    EXPECT_EQ(answers, std::vector<int>({ zo::vekit::AlertService::kClosed }));
}

// Closing from code is not an answer: the box and touch block go away and the callback stays
// uncalled.
TEST_F(HostFrameAlertTest, ClosingTheAlertAnswersNothing)
{
    place(kWindows[2]);
    // A real callback is passed so that an unwanted answer would show up in answers.
    ASSERT_TRUE(m_host->showAlert(longestAlerts()[0], [this](int id) { answers.push_back(id); }));
    m_host->closeAlert();
    EXPECT_FALSE(m_host->isAlertShown());
    EXPECT_TRUE(m_host->touchBlock()->isHidden());
    EXPECT_FALSE(m_host->alertBox()->isWaitingForAnswer());
    EXPECT_TRUE(answers.empty());
}

} // namespace
