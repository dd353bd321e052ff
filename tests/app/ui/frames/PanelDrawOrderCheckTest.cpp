// The layout check's rule for panels (an open browser or drawer): what lies
// under a panel is not seen, but what is drawn after it lies over it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/ui/AppViewTest.h"
#include "tests/support/ui/ScreenLayoutCheck.h"
#include "vekit/ui/UIButton.h"

namespace {

using zo::vekit::Size;
using zo::vekit::UIPoint;

class PanelDrawOrderCheck : public testing_support::AppViewTest {
protected:
    static zo::vekit::UIButton* wordedButton(const char* name, const char* text, float x, float y)
    {
        auto* button = new zo::vekit::UIButton();
        button->setName(zo::vekit::String(name));
        button->setText(zo::vekit::String(text));
        button->setOriginAndSize(UIPoint(x, y), Size<float>(44, 20));
        return button;
    }

    // A panel over the whole screen holding a tab at its top-left, and a
    // corner button at the same place, drawn before or after the panel.
    std::vector<std::string> faultsWithCornerButton(bool drawnAfterThePanel)
    {
        auto* panel = new zo::vekit::UIItem();
        panel->setOriginAndSize(UIPoint(0, 0), Size<float>(400, 300));
        panel->addChild(wordedButton("tab", "LIB", 0, 250));
        auto* corner = wordedButton("corner", "!", 0, 260);
        m_root->addChild(drawnAfterThePanel ? static_cast<zo::vekit::UIItem*>(panel) : corner);
        m_root->addChild(drawnAfterThePanel ? static_cast<zo::vekit::UIItem*>(corner) : panel);
        testing_support::ScreenLayoutCheck check(zo::vekit::UIRect(0, 0, 400, 300));
        return check.faults(*m_root, "s", { panel });
    }
};

TEST_F(PanelDrawOrderCheck, AButtonUnderAPanelIsNotSeen)
{
    EXPECT_EQ(faultsWithCornerButton(false), std::vector<std::string> {});
}

TEST_F(PanelDrawOrderCheck, AButtonDrawnAfterAPanelLiesOverItsControls)
{
    const std::vector<std::string> faults = faultsWithCornerButton(true);
    EXPECT_NE(
        std::find(faults.begin(), faults.end(), "s: buttons overlap: tab at 0,250 44x20 and corner at 0,260 44x20"),
        faults.end())
        << ::testing::PrintToString(faults);
}

} // namespace
