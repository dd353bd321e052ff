#include <gtest/gtest.h>

#include "ScratchBundleTest.h"
#include "app/ui/panels/UIFrameImagePopover.h"
#include "app/ui/panels/UIPopupBox.h"
#include "app/ui/panels/UISoundCloudIntroPopup.h"
#include "tests/support/LogCapture.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UITextLabel.h"

using zo::kesk::UIFrameImagePopover;
using zo::kesk::UIPopupBox;
using zo::kesk::UISoundCloudIntroPopup;
using zo::vekit::Size;
using zo::vekit::String;
using zo::vekit::UIPoint;

namespace {

class PopupsTest : public panel_test::ScratchBundleTest {
protected:
    // A popup box made by a host layout naming its own layout file.
    UIPopupBox* makePopupBox(const char* layoutFile)
    {
        writeLayout("PopupHost.xml",
            std::string("<?xml version=\"1.0\"?><document><uiitemlist><uiitem name=\"hwpopup\" type=\"uipopupbox\" "
                        "uiConfigFile=\"")
                + layoutFile
                + "\" leftmargin=\"0\" topmargin=\"0\" width=\"240\" height=\"120\"/></uiitemlist></document>");
        zo::kesk::Resource host("PopupHost.xml");
        host.instantiate(m_root.get());
        zo::vekit::UIItem* found = nullptr;
        m_root->findChildByName("hwpopup", found);
        return dynamic_cast<UIPopupBox*>(found);
    }
};

TEST_F(PopupsTest, PopupBoxLightsOneStepThroughFades)
{
    UIPopupBox* box = makePopupBox("HardwarePopupBox.xml");
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->steps().count(), 4u);
    box->setActiveStep(2);
    box->setAlpha(1.0f);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(box->steps()[i]->image->getAlpha(), i == 2 ? 0.9f : 0.4f) << i;
    }
    box->setAlpha(0.5f);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(box->steps()[i]->image->getAlpha(), i == 2 ? 0.45f : 0.2f) << i;
    }
    box->setActiveStep(7);
    box->setAlpha(1.0f);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(box->steps()[i]->image->getAlpha(), 0.4f) << "none lit " << i;
    }
    box->setTitle(String("Quantize"));
    box->setText(String("1/4"));
    EXPECT_EQ(box->title()->getText(), String("Quantize"));
    EXPECT_EQ(box->text()->getText(), String("1/4"));
}

TEST_F(PopupsTest, PopupBoxWithoutTextLogsAndStillWorks)
{
    writeLayout("NoTextPopup.xml",
        "<?xml version=\"1.0\"?><document><uiitemlist>"
        "<uiitem name=\"title\" type=\"uitext\" leftmargin=\"0\" topmargin=\"0\" width=\"100\" height=\"20\"/>"
        "<uiitem name=\"stepA\" type=\"uiimage\" leftmargin=\"0\" topmargin=\"30\" width=\"10\" height=\"10\"/>"
        "<uiitem name=\"notastep\" type=\"uiimage\" leftmargin=\"0\" topmargin=\"30\" width=\"10\" height=\"10\"/>"
        "<uiitem name=\"steptext\" type=\"uitext\" leftmargin=\"0\" topmargin=\"30\" width=\"10\" height=\"10\"/>"
        "</uiitemlist></document>");
    testing_support::LogCapture log;
    UIPopupBox* box = makePopupBox("NoTextPopup.xml");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(log.count("ERROR: Failed to init uiquantizepopup"), 1);
    EXPECT_EQ(box->text(), nullptr);
    EXPECT_EQ(box->steps().count(), 1u) << "only images named step…";
    box->setText(String("ignored"));
    box->setTitle(String("Tempo Range"));
    EXPECT_EQ(box->title()->getText(), String("Tempo Range"));
    box->setActiveStep(0);
    box->setAlpha(0.5f);
    EXPECT_FLOAT_EQ(box->steps()[0]->image->getAlpha(), 0.45f);
}

TEST_F(PopupsTest, FramePictureIsCentredWithTheOkButtonKeepingItsDistanceAboveTheBottom)
{
    auto* popover = instantiateHosted<UIFrameImagePopover>("uiframeimgpopover", 1024, 768);
    ASSERT_NE(popover, nullptr);
    zo::vekit::UIButton* ok = popover->okButton();
    ASSERT_NE(ok, nullptr);
    // The layout puts the OK button 40 points above the popover's bottom edge.
    const float aboveBottom = ok->getCenter().y - ok->getHeight() / 2 - popover->getOrigin().y;
    EXPECT_FLOAT_EQ(aboveBottom, 40.0f);
    popover->setImage(String("notification/popup_larkin.png"), 1.0f);
    zo::vekit::UIImage* picture = popover->image();
    EXPECT_FLOAT_EQ(picture->getWidth(), 600.0f);
    EXPECT_FLOAT_EQ(picture->getHeight(), 400.0f);
    EXPECT_FLOAT_EQ(picture->getCenter().x, 512.0f);
    EXPECT_FLOAT_EQ(picture->getCenter().y, 384.0f);
    EXPECT_FLOAT_EQ(ok->getCenter().y - ok->getHeight() / 2 - picture->getOrigin().y, 40.0f);
    EXPECT_FLOAT_EQ(ok->getCenter().x, 512.0f);
    EXPECT_TRUE(picture->isTouchable());

    // A second picture moves the button by the difference of the bottom edges.
    const float before = ok->getCenter().y;
    popover->setImage(String("notification/popup_vesper.png"), 0.5f);
    EXPECT_FLOAT_EQ(picture->getHeight(), 200.0f);
    EXPECT_FLOAT_EQ(ok->getCenter().y, before + 100.0f);
}

TEST_F(PopupsTest, IntroPopupButtonsAreDimmedAndUntouchableWhileDisabled)
{
    auto* popup = instantiateHosted<UISoundCloudIntroPopup>("uisoundcloudintropopup", 400, 320);
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(popup->logo(), nullptr);
    ASSERT_NE(popup->message(), nullptr);
    zo::vekit::UIButton* buttons[] = { popup->loginButton(), popup->setupNowButton(), popup->laterButton() };
    popup->setButtonsEnabled(false);
    for (zo::vekit::UIButton* button : buttons) {
        ASSERT_NE(button, nullptr);
        EXPECT_FLOAT_EQ(button->getAlpha(), 0.4f) << button->name().toStdString();
        EXPECT_FALSE(button->isTouchable()) << button->name().toStdString();
    }
    tap(popup->loginButton()->getCenter());
    EXPECT_TRUE(messages().empty());
    popup->setButtonsEnabled(true);
    for (zo::vekit::UIButton* button : buttons) {
        EXPECT_FLOAT_EQ(button->getAlpha(), 1.0f);
        EXPECT_TRUE(button->isTouchable());
    }
    tap(popup->loginButton()->getCenter());
    const std::vector<zo::vekit::UIMessage> list = messages();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(intOf(list[1], "id"), 2200);
}

} // namespace
