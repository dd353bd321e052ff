#include <gtest/gtest.h>

#include "ScratchBundleTest.h"
#include "app/ui/panels/UIDialogBox.h"
#include "app/ui/panels/UINotificationPage2.h"
#include "app/ui/panels/UIUploadProgressPanel.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/UIMessageType.h"

using zo::vekit::Size;
using zo::vekit::String;
using zo::vekit::UIPoint;

namespace {

// Layouts that lack the children a panel looks for: one log line per
// missing child naming the file, and every operation still safe. (The
// notification centre keeps its layouts for the whole process, so a sparse
// one here would follow every later test.)
class MissingChildrenTest : public panel_test::ScratchBundleTest {
protected:
    void writeSparseLayout(const char* name, const char* items)
    {
        writeLayout(
            name, std::string("<?xml version=\"1.0\"?><document><uiitemlist>") + items + "</uiitemlist></document>");
    }
};

TEST_F(MissingChildrenTest, UploadPanelWithOnlyABar)
{
    writeSparseLayout("UploadProgressPanel.xml",
        "<uiitem name=\"progressbar\" type=\"uiprogressbar\" leftmargin=\"0\" topmargin=\"0\" width=\"100\" "
        "height=\"10\"/><uiitem name=\"retry\" type=\"uitext\" leftmargin=\"0\" topmargin=\"0\" width=\"10\" "
        "height=\"10\"/>");
    testing_support::LogCapture log;
    auto* panel = instantiateHosted<zo::kesk::UIUploadProgressPanel>("uiuploadprogresspanel", 300, 200);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(log.count("UploadProgressPanel.xml lacks the child \"retry\""), 1) << "present, but not a button";
    EXPECT_EQ(log.count("UploadProgressPanel.xml lacks the child \"cancel\""), 1);
    EXPECT_EQ(log.count("UploadProgressPanel.xml lacks the child \"percentcomplete\""), 1);
    for (int state = -1; state <= 6; ++state) {
        panel->setState(state);
        panel->setProgress(0.5f);
        panel->setAlpha(0.5f);
        panel->setAlpha(1.0f);
    }
}

TEST_F(MissingChildrenTest, NotificationPageWithoutScrollBarAndOkButton)
{
    writeSparseLayout("NotificationPage2.xml",
        "<uiitem name=\"unrelated\" type=\"uiimage\" leftmargin=\"0\" topmargin=\"0\" width=\"10\" height=\"10\"/>");
    testing_support::LogCapture log;
    auto* page = new zo::kesk::UINotificationPage2();
    m_root->addChild(page);
    page->setOriginAndSize(UIPoint(0, 0), Size<float>(300, 500));
    EXPECT_EQ(log.count("NotificationPage2.xml lacks the child \"scrollbar\""), 1);
    EXPECT_EQ(log.count("NotificationPage2.xml lacks the child \"okbtn\""), 1);
    page->showItemLayout(String("NotifyTopicDriftMode.xml"), 900);
    page->setOkButtonVisible(true);
    touchDown(UIPoint(150, 100));
    m_clock.advance(0.02);
    touchMove(UIPoint(150, 200));
    page->update();
    touchUp(UIPoint(150, 200));
    for (int i = 0; i < 10; ++i) {
        m_clock.advance(0.02);
        page->update();
    }
    EXPECT_GT(page->contentTop(), 500.0f);
}

TEST_F(MissingChildrenTest, DialogBoxWithoutMessageTitleOrButtons)
{
    writeSparseLayout("DialogBox.xml",
        "<uiitem name=\"background\" type=\"uiimage\" leftmargin=\"0\" topmargin=\"0\" width=\"10\" height=\"10\"/>");
    testing_support::LogCapture log;
    auto* box = instantiateHosted<zo::kesk::UIDialogBox>("uidialogbox", 400, 224);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(log.count("DialogBox.xml lacks the child \"message\""), 1);
    Size<float> size;
    ASSERT_TRUE(box->setDialog(String("splitaudio"), size));
    EXPECT_FLOAT_EQ(size.width, 400.0f);
    EXPECT_FLOAT_EQ(size.height, 224.0f);
    box->setCenterAndSize(UIPoint(500, 400), size);
}

} // namespace
