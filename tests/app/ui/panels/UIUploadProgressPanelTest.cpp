/*
 * Checks an upload panel by setting a state and a progress fraction and reading back its child
 * items. The state decides which children show, and also which half of the bar a fraction fills,
 * while the percentage text covers the current phase alone. Some tests take one panel through
 * several states in a row, so anything left over from an earlier state makes them fail. The
 * remaining tests cover the dimmed retry button and the place of the cancel button.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PanelViewTest.h"
#include "app/ui/panels/UIUploadProgressPanel.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIProgressBar.h"
#include "vekit/ui/UITextLabel.h"

using zo::kesk::UIUploadProgressPanel;
using zo::vekit::Size;
using zo::vekit::UIPoint;

namespace {

class UIUploadProgressPanelTest : public panel_test::PanelViewTest {
protected:
    // The tests use coordinates of this 300 x 200 panel at the origin. It is left in m_root, and
    // the fixture does not delete it.
    UIUploadProgressPanel* makePanel()
    {
        auto* panel = new UIUploadProgressPanel();
        m_root->addChild(panel);
        panel->setOriginAndSize(UIPoint(0, 0), Size<float>(300, 200));
        return panel;
    }
    static std::string percentText(UIUploadProgressPanel* panel)
    {
        return panel->percentLabel()->getText().toStdString();
    }
};

TEST_F(UIUploadProgressPanelTest, ProgressCoversBothPhasesAndRoundsThePercentage)
{
    struct Case {
        int state;
        float fraction;
        float bar;
        const char* text;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Fractions are limited to 0 to 1, and NaN counts as 0. States 0 and 1 fill the lower half of
    // the bar, 2, 3 and 5 the upper: 0.5 in state 2 gives 0.5 + 0.5 / 2 = 0.75 with the text at
    // 50%. The text rounds to the nearest percent, so 0.994 gives 99 and 0.995 already gives 100.
    const Case cases[] = {
        { 1, 1.2f, 0.5f, "100% Complete" },
        { 1, -1.0f, 0.0f, "0% Complete" },
        { 0, -1.0f, 0.0f, "0% Complete" },
        { 2, -1.0f, 0.5f, "0% Complete" },
        { 5, -1.0f, 0.5f, "0% Complete" },
        { 2, 0.5f, 0.75f, "50% Complete" },
        { 1, 0.994f, 0.497f, "99% Complete" },
        { 1, 0.995f, 0.4975f, "100% Complete" },
        { 1, nan, 0.0f, "0% Complete" },
        { 3, nan, 0.5f, "0% Complete" },
    };
    UIUploadProgressPanel* panel = makePanel();
    for (const Case& c : cases) {
        // The state is set first because the bar value for a fraction depends on it.
        panel->setState(c.state);
        panel->setProgress(c.fraction);
        // A NaN that reached the bar would fail here too, since no comparison with NaN holds.
        EXPECT_NEAR(panel->progressBar()->getValue(), c.bar, 1e-6) << c.state << " " << c.fraction;
        EXPECT_EQ(percentText(panel), c.text) << c.state << " " << c.fraction;
    }
}

TEST_F(UIUploadProgressPanelTest, EachStateShowsItsChildren)
{
    struct Case {
        int state;
        bool progress;
        bool big;
        bool retry;
        bool cancel;
        bool done;
    };
    // The last two rows are values without a label of their own: they show no state label, but the
    // progress items, the small frame and both the retry and cancel buttons.
    const Case cases[] = {
        { 1, true, false, false, true, false },
        { 2, true, false, false, true, false },
        { 3, false, true, true, true, false },
        { 4, false, true, true, true, false },
        { 5, false, true, false, false, true },
        { 0, true, false, true, true, false },
        { 9, true, false, true, true, false },
    };
    UIUploadProgressPanel* panel = makePanel();
    for (const Case& c : cases) {
        panel->setState(c.state);
        const std::string label = "state " + std::to_string(c.state);
        for (int s = 1; s <= 5; ++s) {
            // The labels are numbered from 1 like the states, so at most one shows at a time, and
            // none for 0 and 9.
            EXPECT_EQ(panel->stateLabel(s)->isHidden(), s != c.state) << label << ", label " << s;
        }
        EXPECT_EQ(panel->progressBar()->isHidden(), !c.progress) << label;
        EXPECT_EQ(panel->percentLabel()->isHidden(), !c.progress) << label;
        EXPECT_EQ(panel->bigFrame()->isHidden(), !c.big) << label;
        EXPECT_EQ(panel->smallFrame()->isHidden(), c.big) << label;
        EXPECT_EQ(panel->retryButton()->isHidden(), !c.retry) << label;
        EXPECT_EQ(panel->cancelButton()->isHidden(), !c.cancel) << label;
        EXPECT_EQ(panel->okButton()->isHidden(), !c.done) << label;
        EXPECT_EQ(panel->profileButton()->isHidden(), !c.done) << label;
    }
}

TEST_F(UIUploadProgressPanelTest, WaitingRetryButtonStaysDimmedAndUntouchableThroughFades)
{
    UIUploadProgressPanel* panel = makePanel();
    panel->setState(UIUploadProgressPanel::kWaiting);
    EXPECT_FLOAT_EQ(panel->retryButton()->getAlpha(), 0.4f);
    EXPECT_FALSE(panel->retryButton()->isTouchable());
    panel->setAlpha(0.5f);
    // The dimming multiplies with the panel's alpha: 0.4 x 0.5 = 0.2. Setting the panel's alpha
    // straight on the button would lose the dimming during a fade.
    EXPECT_FLOAT_EQ(panel->retryButton()->getAlpha(), 0.2f);
    EXPECT_FLOAT_EQ(panel->cancelButton()->getAlpha(), 0.5f);
    tap(panel->retryButton()->getCenter());
    // Other items may answer the tap, so the test rules out just the retry button's id instead of
    // expecting an empty list.
    for (const zo::vekit::UIMessage& message : messages()) {
        EXPECT_NE(intOf(message, "id"), 512) << "the waiting retry button takes no touch";
    }
    panel->setState(UIUploadProgressPanel::kFailed);
    // Leaving the waiting state removes the factor of 0.4 but keeps the panel's own 0.5; the
    // button must not jump to full alpha in the middle of a fade.
    EXPECT_FLOAT_EQ(panel->retryButton()->getAlpha(), 0.5f);
    EXPECT_TRUE(panel->retryButton()->isTouchable());
    panel->setAlpha(1.0f);
    EXPECT_FLOAT_EQ(panel->retryButton()->getAlpha(), 1.0f);
}

TEST_F(UIUploadProgressPanelTest, CancelTakesTheRetryPlaceOrSitsBelowIt)
{
    for (bool tablet : { true, false }) {
        // The device is chosen before the panel is built, so that the panel is made and laid out
        // for it.
        useDevice(tablet, tablet ? 1 : 2);
        m_root = std::make_unique<zo::vekit::UIItem>();
        UIUploadProgressPanel* panel = makePanel();
        // Taken before a state is set, this centre is the reference for every position below.
        const UIPoint retry = panel->retryButton()->getCenter();
        panel->setState(UIUploadProgressPanel::kFailed);
        // The cancel button's centre sits one retry button height plus a gap under the retry
        // button's centre; the gap is 6 points on a tablet and 7 otherwise.
        const float below = retry.y - panel->retryButton()->getHeight() - (tablet ? 6.0f : 7.0f);
        EXPECT_FLOAT_EQ(panel->cancelButton()->getCenter().y, below) << tablet;
        panel->setState(UIUploadProgressPanel::kEncoding);
        EXPECT_FLOAT_EQ(panel->cancelButton()->getCenter().x, retry.x) << tablet;
        EXPECT_FLOAT_EQ(panel->cancelButton()->getCenter().y, retry.y) << tablet;
        // Going back to the failed state must give the same place as the first time. A layout that
        // moved the button relative to its current position would drift here.
        panel->setState(UIUploadProgressPanel::kFailed);
        EXPECT_FLOAT_EQ(panel->cancelButton()->getCenter().y, below) << tablet;
        EXPECT_FLOAT_EQ(panel->cancelButton()->getCenter().x, retry.x) << tablet << " keeps its x";
    }
}

} // namespace
