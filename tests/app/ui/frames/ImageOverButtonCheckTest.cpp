// The layout check's rule for plain images: one drawn over a button hides
// it, unless the layout marks the image as covering (a glow, a frame).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ui/AppViewTest.h"
#include "tests/support/ui/ScreenLayoutCheck.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"

namespace {

using zo::vekit::Size;
using zo::vekit::UIPoint;

// Builds one button and one image under the root and returns the faults the layout check reports.
// Nothing is removed afterwards, so a test that calls it twice must clear the root in between.
class ImageOverButtonCheck : public testing_support::AppViewTest {
protected:
    // A worded button at 0,0 60x60 and a named image at x, in the order given.
    std::vector<std::string> faultsWith(float imageX, bool imageFirst, bool covering, const char* name = "tab")
    {
        auto* button = new zo::vekit::UIButton();
        button->setOriginAndSize(UIPoint(0, 0), Size<float>(60, 60));
        button->setText(zo::vekit::String("A"));
        auto* image = new zo::vekit::UIImage();
        image->setName(zo::vekit::String(name));
        image->setImage(zo::vekit::String("frame/drawer_tab.png"), true);
        // At x 0 the 14x40 image lies wholly inside the 60x60 button; at x 70 it starts 10 beyond
        // the button's right edge.
        image->setOriginAndSize(UIPoint(imageX, 10), Size<float>(14, 40));
        image->setCovering(covering);
        // Children draw in the order they are added, so imageFirst puts the image beneath the
        // button. The cast gives both branches one pointer type.
        m_root->addChild(imageFirst ? static_cast<zo::vekit::UIItem*>(image) : button);
        m_root->addChild(imageFirst ? static_cast<zo::vekit::UIItem*>(button) : image);
        testing_support::ScreenLayoutCheck check(zo::vekit::UIRect(0, 0, 400, 300));
        return check.faults(*m_root, "s");
    }
};

TEST_F(ImageOverButtonCheck, APlainImageDrawnOverAButtonIsAFault)
{
    const std::vector<std::string> faults = faultsWith(0, false, false);
    ASSERT_EQ(faults.size(), 1u);
    // Only the start of the line is compared, which leaves the wording after "over" free to
    // change.
    EXPECT_NE(faults[0].find("s: a picture drawn over a button: tab at 0,10 14x40 over"), std::string::npos)
        << faults[0];
}

TEST_F(ImageOverButtonCheck, ImagesThatDoNotHideAButtonPass)
{
    struct Case {
        const char* what;
        float x;
        bool imageFirst;
        bool covering;
        const char* name;
    };
    for (const Case& c : std::vector<Case> {
             { "beside the button", 70, false, false, "tab" },
             { "drawn under the button", 0, true, false, "tab" },
             { "marked as covering", 0, false, true, "glow" },
             { "a control's unnamed inner look", 0, false, false, "" },
         }) {
        // Without this the pair from the case before would remain and could add its own faults.
        m_root->removeAllChildren();
        EXPECT_TRUE(faultsWith(c.x, c.imageFirst, c.covering, c.name).empty()) << c.what;
    }
}

} // namespace
