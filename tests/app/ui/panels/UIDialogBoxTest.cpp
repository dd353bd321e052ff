#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <set>
#include <stdexcept>

#include "ScratchBundleTest.h"
#include "app/ui/panels/DialogTextFile.h"
#include "app/ui/panels/UIDialogBox.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UITextLabel.h"

using zo::kesk::UIDialogBox;
using zo::vekit::Size;
using zo::vekit::String;
using zo::vekit::UIPoint;

namespace {

const char* const kDialogs = R"(<?xml version="1.0"?>
<document><dialogitemlist>
  <notadialog id="skipped"/>
  <dialogitem id="one" title="One" text="Short."><button name="generic" label="OK" id="1808"/></dialogitem>
  <dialogitem id="three" title="Three" text="Three buttons.">
    <button name="generic" label="A" id="1"/><button name="generic" label="B" id="2"/><button name="generic" label="C" id="3"/>
  </dialogitem>
  <dialogitem id="soundcloudhistory" title="History" text="Streams.">
    <button name="generic" label="Cancel" id="1808"/><button name="generic" label="Playlists" id="1810"/>
  </dialogitem>
  <dialogitem id="two" title="Two" text="Two buttons.">
    <button name="generic" label="A" id="1801"/><x name="generic" label="B" labelalpha="0.5"/>
  </dialogitem>
  <dialogitem id="odd" text="Odd numbers.">
    <button name="generic" label="A" labelalpha="half" id="12abc"/><button name="generic" labelalpha="" id=" 7 "/>
  </dialogitem>
  <dialogitem id="one" title="Duplicate" text="Never shown."/>
  <dialogitem id="many" text="More buttons than the layout.">
    <button name="generic" id="1"/><button name="generic" id="2"/><button name="generic" id="3"/><button name="generic" id="4"/>
  </dialogitem>
  <dialogitem id="wideimage" text="Beside a picture wider than the box." image="notification/popup_larkin.png">
    <button name="generic" id="1808"/>
  </dialogitem>
  <dialogitem id="tall" text="A long message that wraps over many lines in the message area of the box, so that its measured height is well above the height of a short text. It goes on a little longer to make sure of that, and then a little more, and more."/>
  <dialogitem id="dropboxdeprecated" title="Drop" text="Going." image="dialog/cloud.png">
    <button name="learnmore" label="Learn more" id="1811"/><button name="ok" label="OK" id="1808"/>
  </dialogitem>
</dialogitemlist></document>
)";

class UIDialogBoxTest : public panel_test::ScratchBundleTest {
protected:
    // A box layout whose general buttons are firstWidth points wide.
    void writeBoxLayout(float firstWidth)
    {
        std::string items
            = "<uiitem name=\"title\" type=\"uitext\" leftmargin=\"0\" topmargin=\"20\" width=\"400\" "
              "height=\"32\"/><uiitem name=\"message\" type=\"uitext\" leftmargin=\"42\" topmargin=\"60\" "
              "width=\"316\" height=\"128\" font=\"Helvetica\" fontsize=\"15\"/>";
        for (int i = 1; i <= 3; ++i) {
            items += "<uiitem name=\"generic" + std::to_string(i)
                + "\" type=\"uibutton\" leftmargin=\"0\" "
                  "bottommargin=\"20\" width=\""
                + std::to_string(firstWidth) + "\" height=\"44\"/>";
        }
        items += "<uiitem name=\"ok\" type=\"uibutton\" leftmargin=\"0\" bottommargin=\"20\" width=\"120\" "
                 "height=\"44\"/>"
                 "<uiitem name=\"learnmore\" type=\"uibutton\" leftmargin=\"0\" bottommargin=\"20\" width=\"180\" "
                 "height=\"36\"/>";
        writeLayout(
            "DialogBox.xml", "<?xml version=\"1.0\"?><document><uiitemlist>" + items + "</uiitemlist></document>");
    }
    UIDialogBox* makeBox(float firstWidth = 150)
    {
        writeBoxLayout(firstWidth);
        writeLayout("DialogText.xml", kDialogs);
        return instantiateHosted<UIDialogBox>("uidialogbox", 400, 224);
    }
    // Shows the dialog as the host frame does: the size it asks for, centred at (500, 400).
    Size<float> show(UIDialogBox* box, const char* name)
    {
        Size<float> size(-1, -1);
        EXPECT_TRUE(box->setDialog(String(name), size)) << name;
        box->setCenterAndSize(UIPoint(500, 400), size);
        return size;
    }
    std::vector<zo::vekit::UIButton*> visibleButtons(UIDialogBox* box)
    {
        std::vector<zo::vekit::UIButton*> out;
        for (zo::vekit::UIButton* button : box->buttons()) {
            if (!button->isHidden()) {
                out.push_back(button);
            }
        }
        return out;
    }
};

TEST_F(UIDialogBoxTest, WidthFollowsButtonsAndDialogKind)
{
    struct Case {
        bool tablet;
        float firstWidth;
        const char* name;
        float width;
    };
    const Case cases[] = {
        { true, 150, "one", 400 }, // 1 x 162 + 84 = 246, raised to the minimum
        { true, 150, "three", 3 * 162 + 84 + 126 },
        { true, 100, "soundcloudhistory", 480 },
        { false, 100, "soundcloudhistory", 400 },
        { false, 150, "soundcloudhistory", 2 * 162 + 84 },
        { true, 150, "many", 4 * 162 + 84 }, // dropped buttons still count
        { true, 150, "dropboxdeprecated", 700 },
    };
    for (const Case& c : cases) {
        useDevice(c.tablet, c.tablet ? 1 : 2);
        m_root = std::make_unique<zo::vekit::UIItem>();
        UIDialogBox* box = makeBox(c.firstWidth);
        ASSERT_NE(box, nullptr);
        const Size<float> size = show(box, c.name);
        EXPECT_FLOAT_EQ(size.width, c.width) << c.name << " tablet " << c.tablet << " b " << c.firstWidth;
    }
}

TEST_F(UIDialogBoxTest, ShortTextGivesThePlainBoxTallerTextGrowsIt)
{
    UIDialogBox* box = makeBox();
    const Size<float> one = show(box, "one");
    EXPECT_FLOAT_EQ(box->message()->getTextAreaSize().width, 316.0f);
    EXPECT_FLOAT_EQ(one.height, 224.0f);
    EXPECT_EQ(box->title()->getText(), String("One"));
    EXPECT_EQ(box->message()->getText(), String("Short."));

    const Size<float> tall = show(box, "tall");
    Size<float> text;
    ASSERT_TRUE(box->message()->getTextSize(text));
    ASSERT_GE(text.height, 54.0f) << "the fixture text must wrap to a tall block";
    EXPECT_FLOAT_EQ(tall.height, text.height + 170);
    EXPECT_FLOAT_EQ(box->message()->getTextAreaSize().height, text.height);

    const Size<float> drop = show(box, "dropboxdeprecated");
    ASSERT_TRUE(box->message()->getTextSize(text));
    EXPECT_FLOAT_EQ(drop.height, 40 + (text.height < 54 ? 224 : text.height + 170))
        << "40 more for the dropbox notices";
}

TEST_F(UIDialogBoxTest, ButtonsAreCentredInARowWithTheirIdsLabelsAndTags)
{
    UIDialogBox* box = makeBox();
    show(box, "two");
    std::vector<zo::vekit::UIButton*> shown = visibleButtons(box);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_FLOAT_EQ(shown[0]->getCenter().x, 500 - 162 / 2.0f);
    EXPECT_FLOAT_EQ(shown[1]->getCenter().x, 500 + 162 / 2.0f);
    EXPECT_EQ(shown[0]->getId(), 1801);
    EXPECT_EQ(shown[1]->getId(), 0) << "no id attribute";
    EXPECT_EQ(shown[0]->getTag(), 0);
    EXPECT_EQ(shown[1]->getTag(), 1);
    ASSERT_NE(shown[0]->label(), nullptr);
    EXPECT_EQ(shown[0]->label()->getText(), String("A"));
    EXPECT_FLOAT_EQ(shown[0]->label()->getColor().alpha, 1.0f) << "no labelalpha: opaque";
    EXPECT_FLOAT_EQ(shown[1]->label()->getColor().alpha, 0.5f);

    // A tap sends the dialog's id and the index.
    tap(shown[1]->getCenter());
    const std::vector<zo::vekit::UIMessage> list = messages();
    ASSERT_EQ(types(list), (std::vector<uint32_t> { kUIMsgButtonPressed, kUIMsgButtonReleased }));
    EXPECT_EQ(intOf(list[1], "id"), 0);
    EXPECT_EQ(intOf(list[1], "tag"), 1);

    show(box, "three");
    shown = visibleButtons(box);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_FLOAT_EQ(shown[0]->getCenter().x, 500 - 162);
    EXPECT_FLOAT_EQ(shown[1]->getCenter().x, 500);
    EXPECT_FLOAT_EQ(shown[2]->getCenter().x, 500 + 162);

    show(box, "many");
    EXPECT_EQ(visibleButtons(box).size(), 3u) << "the fourth has no generic button left";
    show(box, "one");
    EXPECT_EQ(visibleButtons(box).size(), 1u) << "the earlier buttons are hidden again";
    EXPECT_FLOAT_EQ(visibleButtons(box)[0]->getCenter().x, 500);
}

TEST_F(UIDialogBoxTest, NumbersThatAreNotNumbersTakeTheirDefaultsInEveryLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // a decimal comma where installed
    UIDialogBox* box = makeBox();
    std::setlocale(LC_NUMERIC, saved.c_str());
    show(box, "odd");
    const std::vector<zo::vekit::UIButton*> shown = visibleButtons(box);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0]->getId(), 0) << "\"12abc\"";
    EXPECT_FLOAT_EQ(shown[0]->label()->getColor().alpha, 1.0f) << "\"half\"";
    EXPECT_EQ(shown[1]->getId(), 7) << "blanks around a number";
    show(box, "two");
    EXPECT_FLOAT_EQ(visibleButtons(box)[1]->label()->getColor().alpha, 0.5f);
}

TEST_F(UIDialogBoxTest, UnknownNameKeepsTheShownDialogFirstDuplicateWins)
{
    UIDialogBox* box = makeBox();
    show(box, "one");
    EXPECT_EQ(box->title()->getText(), String("One")) << "the first of two dialogs named \"one\"";
    Size<float> size(-1, -1);
    EXPECT_FALSE(box->setDialog(String("nosuchdialog"), size));
    EXPECT_FLOAT_EQ(size.width, -1.0f);
    EXPECT_EQ(box->title()->getText(), String("One"));
    EXPECT_EQ(box->message()->getText(), String("Short."));
    EXPECT_EQ(visibleButtons(box).size(), 1u);
    EXPECT_EQ(box->dialogName(), String("nosuchdialog"));
}

TEST_F(UIDialogBoxTest, ImageWiderThanTheBoxLeavesTheMessageAPoint)
{
    UIDialogBox* box = makeBox();
    const Size<float> size = show(box, "wideimage");
    ASSERT_FALSE(box->image()->isHidden());
    ASSERT_GT(box->image()->getImageSize().width, size.width - 84);
    EXPECT_FLOAT_EQ(box->message()->getTextAreaSize().width, 1.0f);
    EXPECT_GE(box->message()->getSize().width, 0.0f);
}

TEST_F(UIDialogBoxTest, DropboxNoticesPlaceImageMessageAndTheirOwnButtons)
{
    UIDialogBox* box = makeBox();
    const Size<float> size = show(box, "dropboxdeprecated");
    const float x0 = 500 - size.width / 2;
    const Size<float> picture = box->image()->getImageSize();
    ASSERT_GT(picture.width, 0.0f);
    EXPECT_FLOAT_EQ(box->image()->getCenter().x, x0 + 42 + picture.width / 2);
    EXPECT_FLOAT_EQ(box->image()->getCenter().y, 406);
    const Size<float> message = box->message()->getSize();
    EXPECT_FLOAT_EQ(box->message()->getCenter().x, x0 + 42 + picture.width + 15 + message.width / 2);
    // The message's text starts under the title, inside the frame.
    const zo::vekit::UITextLabel& text = *box->message();
    EXPECT_FLOAT_EQ(text.getOrigin().y - text.baseline() + text.pointSize().height, 400 + size.height / 2 - 60);
    zo::vekit::UIButton* ok = nullptr;
    zo::vekit::UIButton* learnMore = nullptr;
    for (zo::vekit::UIButton* button : box->buttons()) {
        if (button->name() == "ok") {
            ok = button;
        } else if (button->name() == "learnmore") {
            learnMore = button;
        }
    }
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(learnMore, nullptr);
    EXPECT_FALSE(ok->isHidden());
    EXPECT_EQ(ok->getId(), 1808);
    EXPECT_FLOAT_EQ(ok->getCenter().x, 500 + 132.0f * 1) << "(width + 12) x its tag";
    EXPECT_FLOAT_EQ(learnMore->getCenter().x, 500 - 206);
    EXPECT_FLOAT_EQ(learnMore->getCenter().y, 400 - 47);
}

// The shipped box, dialogs and picture: on each cloud-folder notice the
// "Learn more" button stays clear of the cloud picture.
TEST_F(UIDialogBoxTest, TheShippedCloudNoticesKeepLearnMoreOffTheirPicture)
{
    UIDialogBox* box = instantiateHosted<UIDialogBox>("uidialogbox", 400, 224);
    ASSERT_NE(box, nullptr);
    auto bounds = [](const zo::vekit::UIItem* item) {
        const UIPoint c = item->getCenter();
        const Size<float> s = item->getSize();
        return std::array<float, 4> { c.x - s.width / 2, c.y - s.height / 2, c.x + s.width / 2, c.y + s.height / 2 };
    };
    for (const char* name : { "dropboxdeprecated", "dropboxdeprecatedios9", "dropboxdeprecatedicloudoff" }) {
        show(box, name);
        ASSERT_FALSE(box->image()->isHidden()) << name;
        ASSERT_GT(box->image()->getSize().height, 0.0f) << name;
        const zo::vekit::UIButton* learnMore = nullptr;
        for (const zo::vekit::UIButton* button : visibleButtons(box)) {
            if (button->name() == "learnmore") {
                learnMore = button;
            }
        }
        ASSERT_NE(learnMore, nullptr) << name;
        const auto picture = bounds(box->image());
        const auto button = bounds(learnMore);
        const bool apart
            = picture[2] <= button[0] || button[2] <= picture[0] || picture[3] <= button[1] || button[3] <= picture[1];
        EXPECT_TRUE(apart) << name << ": picture from y " << picture[1] << " to " << picture[3] << ", button from y "
                           << button[1] << " to " << button[3];
    }
}

TEST_F(UIDialogBoxTest, FileErrors)
{
    writeBoxLayout(150);
    removeLayout("DialogText.xml");
    try {
        instantiateHosted<UIDialogBox>("uidialogbox", 400, 224);
        ADD_FAILURE() << "a missing dialog file fails the host's layout";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "could not find requested resource");
    }
    for (const char* text : { "<document><dialogitemlist><dialogitem id=\"one\">", "<?xml version=\"1.0\"?><document/>",
             "<?xml version=\"1.0\"?><other><dialogitemlist><dialogitem id=\"one\"/></dialogitemlist></other>" }) {
        m_root = std::make_unique<zo::vekit::UIItem>();
        writeLayout("DialogText.xml", text);
        UIDialogBox* box = instantiateHosted<UIDialogBox>("uidialogbox", 400, 224);
        ASSERT_NE(box, nullptr) << text;
        Size<float> size;
        EXPECT_FALSE(box->setDialog(String("one"), size)) << text;
        EXPECT_TRUE(box->dialogs().empty()) << text;
    }
}

TEST(ShippedDialogText, NamesTheSixDialogsWithTheHostFramesButtonIds)
{
    const char* source = std::getenv("TURNOVA_SOURCE_DIR");
    const std::string path = std::string(source != nullptr ? source : ".") + "/resources/common/layout/DialogText.xml";
    zo::vekit::SimplePtrArray<zo::kesk::UIDialogItem*> dialogs;
    ASSERT_TRUE(zo::kesk::readDialogTextFile(String(path), dialogs));
    std::set<std::string> names;
    const std::set<int> hostIds = { 1801, 1802, 1808, 1810, 1811, 1812 };
    for (const zo::kesk::UIDialogItem* dialog : dialogs) {
        EXPECT_TRUE(names.insert(dialog->name.toStdString()).second) << "duplicate " << dialog->name.toStdString();
        EXPECT_FALSE(dialog->buttons.empty()) << dialog->name.toStdString();
        for (const zo::kesk::UIDialogButton* button : dialog->buttons) {
            EXPECT_EQ(hostIds.count(button->id), 1u) << dialog->name.toStdString() << " " << button->id;
        }
    }
    EXPECT_EQ(names,
        (std::set<std::string> { "lowstoragespace", "splitaudio", "soundcloudhistory", "dropboxdeprecated",
            "dropboxdeprecatedios9", "dropboxdeprecatedicloudoff", "recordingwritefailed", "recordingempty",
            "recordingtracklistfailed", "librarysavefailed", "readonlystorage", "trackoffline", "trackfilemissing",
            "accessoriesfolderrefused", "fileunreadable" }));
}

} // namespace
