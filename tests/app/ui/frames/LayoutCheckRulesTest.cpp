// The layout check's rules for what a person cannot read: texts over texts,
// one pane's controls under another's, pictures drawn over texts, and texts
// cut by their box, their clip or their button; a case each that must be
// told and one beside it that must pass.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ui/AppViewTest.h"
#include "tests/support/ui/ScreenLayoutCheck.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UISlider.h"
#include "vekit/ui/UITextLabel.h"

namespace {

using zo::vekit::Size;
using zo::vekit::UIPoint;
using zo::vekit::UIRect;

class LayoutCheckRules : public testing_support::AppViewTest {
protected:
    zo::vekit::UITextLabel* label(const char* name, const char* text, float x, float y, float areaWidth = 300)
    {
        auto* label = new zo::vekit::UITextLabel();
        label->setName(zo::vekit::String(name));
        label->setFont(zo::vekit::String("Helvetica"), 15);
        label->setTextAreaSize(areaWidth, 20);
        label->setText(zo::vekit::String(text));
        label->setOrigin(UIPoint(x, y));
        return label;
    }
    zo::vekit::UIImage* picture(const char* name, float x, float y)
    {
        auto* image = new zo::vekit::UIImage();
        image->setName(zo::vekit::String(name));
        image->setImage(zo::vekit::String("frame/drawer_tab.png"), true);
        image->setOriginAndSize(UIPoint(x, y), Size<float>(14, 40));
        return image;
    }
    // The check's lines for the items under root that contain what.
    std::vector<std::string> faultsOf(const std::string& what)
    {
        testing_support::ScreenLayoutCheck check(UIRect(0, 0, 800, 600));
        std::vector<std::string> found;
        for (const std::string& fault : check.faults(*m_root, "s")) {
            if (fault.find(what) != std::string::npos) {
                found.push_back(fault);
            }
        }
        m_root->removeAllChildren();
        return found;
    }
};

TEST_F(LayoutCheckRules, TextsOverTextsAreTold)
{
    m_root->addChild(label("artist", "The Quiet Orchestra", 10, 100));
    m_root->addChild(label("bpm", "124.0", 60, 102));
    EXPECT_EQ(faultsOf("texts overlap").size(), 1u);

    m_root->addChild(label("artist", "The Quiet Orchestra", 10, 100));
    m_root->addChild(label("bpm", "124.0", 260, 100));
    EXPECT_TRUE(faultsOf("texts overlap").empty());
}

// A pane slid over another shows as the one's controls over the other's.
TEST_F(LayoutCheckRules, APaneOverAnotherPanesControlsIsTold)
{
    for (const float sliderX : { 40.0f, 200.0f }) {
        auto* button = new zo::vekit::UIButton();
        button->setName(zo::vekit::String("hold"));
        button->setText(zo::vekit::String("HOLD"));
        button->setOriginAndSize(UIPoint(10, 10), Size<float>(150, 44));
        auto* otherPane = new zo::vekit::UIItem();
        auto* slider = new zo::vekit::UISlider();
        slider->setName(zo::vekit::String("bass"));
        slider->setOriginAndSize(UIPoint(sliderX, 0), Size<float>(100, 180));
        otherPane->addChild(slider);
        m_root->addChild(button);
        m_root->addChild(otherPane);
        EXPECT_EQ(faultsOf("controls overlap: hold").size(), sliderX < 160 ? 1u : 0u) << sliderX;
    }
}

TEST_F(LayoutCheckRules, APictureDrawnAfterATextLiesOverIt)
{
    m_root->addChild(label("title", "A Very Long Title", 10, 100));
    m_root->addChild(picture("note", 40, 90));
    EXPECT_EQ(faultsOf("a picture drawn over a text: note").size(), 1u);

    // A background drawn first is what the text stands on.
    m_root->addChild(picture("note", 40, 90));
    m_root->addChild(label("title", "A Very Long Title", 10, 100));
    EXPECT_TRUE(faultsOf("a picture drawn over a text").empty());
}

// A picture shows only inside its clip (the slicer's dimming block, wider
// than the deck, stops at the waveform's edge): what the clip cuts off lies
// over nothing.
TEST_F(LayoutCheckRules, APictureCutByItsClipLiesOnlyWhereItShows)
{
    for (const float clipLeft : { 0.0f, 60.0f }) {
        m_root->addChild(label("title", "A Very Long Title", 10, 100));
        auto* overlay = new zo::vekit::UIItem();
        overlay->setOriginAndSize(UIPoint(0, 0), Size<float>(800, 600));
        overlay->setClipRect(UIRect(clipLeft, 0, 800 - clipLeft, 600));
        overlay->addChild(picture("waveblock", 40, 90));
        m_root->addChild(overlay);
        EXPECT_EQ(faultsOf("a picture drawn over a text: waveblock").size(), clipLeft == 0.0f ? 1u : 0u) << clipLeft;
    }
}

TEST_F(LayoutCheckRules, TextsCutByTheirBoxClipOrButtonAreTold)
{
    // Wrapped onto a second line its box has no room for.
    m_root->addChild(label("title", "Saturday night at the harbour warehouse", 10, 100, 120));
    EXPECT_EQ(faultsOf("text cut off its box: title").size(), 1u);

    // A clip that cuts a text across its line; one that cuts it from below
    // lets it scroll into view.
    for (const auto& [clip, cut] :
        { std::pair { UIRect(0, 0, 60, 600), true }, std::pair { UIRect(0, 105, 800, 495), false } }) {
        auto* row = new zo::vekit::UIItem();
        row->setOriginAndSize(UIPoint(0, 0), Size<float>(800, 600));
        row->setClipRect(clip);
        row->addChild(label("tracktime", "1:00:00", 10, 100));
        m_root->addChild(row);
        EXPECT_EQ(faultsOf("text cut off by its clip: tracktime").size(), cut ? 1u : 0u) << cut;
    }

    auto* tab = new zo::vekit::UIButton();
    tab->setName(zo::vekit::String("tab"));
    tab->setText(zo::vekit::String("Continue without an account"));
    tab->setOriginAndSize(UIPoint(10, 10), Size<float>(36, 36));
    m_root->addChild(tab);
    EXPECT_EQ(faultsOf("text wider than its button: tab").size(), 1u);
}

} // namespace
