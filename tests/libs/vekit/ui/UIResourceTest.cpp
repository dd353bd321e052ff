#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "UITestItems.h"
#include "tests/support/FixedScreen.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/Bundle.h"
#include "vekit/base/Device.h"
#include "vekit/base/FileDirectoryMap.h"
#include "vekit/ui/LoadOnce.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIItemRegisterException.h"
#include "vekit/ui/UILinearLayout.h"
#include "vekit/ui/UIResource.h"

namespace zo::vekit {
namespace {

namespace fs = std::filesystem;
using testing::Journal;

const float U = UILayoutParams::kUnset;

// Items that log their construction steps into one journal.
Journal* g_journal = nullptr;

class JournalItem : public UIItem {
public:
    void configure(const UIResourceItem& item, std::shared_ptr<FileDirectoryMap>) override
    {
        m_configuredName = item.name.toStdString();
        if (g_journal) {
            g_journal->push_back("configure " + m_configuredName);
        }
    }
    void addChild(UIItem* child) override
    {
        if (g_journal) {
            auto* journalChild = dynamic_cast<JournalItem*>(child);
            g_journal->push_back("attach " + (journalChild ? journalChild->m_configuredName : "?") + " to "
                + (m_configuredName.empty() ? name().toStdString() : m_configuredName));
        }
        UIItem::addChild(child);
    }
    std::string m_configuredName;
};

class JournalContainer : public JournalItem {
public:
    bool isLayoutContainer() const override { return true; }
};

UIItemRegistrar<JournalItem> s_journalItem("uitestjournalitem");
UIItemRegistrar<JournalContainer> s_journalContainer("uitestjournalcontainer");

// A temporary bundle of layout files and a folder map that finds them.
class UIResourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_root / "home");
        Bundle::setMain(std::make_shared<Bundle>(String((m_root / "resources").string()), String("test")));
        usePhone(600);
        UIResource::setDirectoryMap(std::make_shared<FileDirectoryMap>(String((m_root / "home").string())));
    }
    void TearDown() override
    {
        UIResource::setDirectoryMap(nullptr);
        Bundle::setMain(nullptr);
        Device::instance().setScreenSource(nullptr);
        g_journal = nullptr;
    }
    void usePhone(float longSide, int idiom = ScreenMetrics::kPhone)
    {
        ScreenMetrics metrics;
        metrics.idiom = idiom;
        metrics.widthPoints = 320;
        metrics.heightPoints = longSide;
        Device::instance().setScreenSource(std::make_shared<FixedScreen>(metrics));
    }
    // Writes resources/<folder>/<name> with the items wrapped in a document.
    void writeLayout(const std::string& folder, const std::string& name, const std::string& items)
    {
        writeRaw(folder, name,
            "<?xml version=\"1.0\"?>\n<document>\n<uiitemlist>\n" + items + "\n</uiitemlist>\n</document>\n");
    }
    void writeRaw(const std::string& folder, const std::string& name, const std::string& contents)
    {
        const fs::path dir = m_root / "resources" / folder;
        fs::create_directories(dir);
        std::ofstream(dir / name) << contents;
    }
    testing_support::ScratchFolder m_scratch;
    const fs::path m_root { m_scratch.path() };
};

const UIResourceItem& only(const UIResource& resource)
{
    EXPECT_EQ(resource.items().count(), 1u);
    return *resource.items()[0];
}

TEST_F(UIResourceTest, AttributeTable)
{
    struct Case {
        const char* attributes;
        void (*check)(const UIResourceItem&);
    };
    const Case cases[] = {
        { "leftmargin=\"25%\"",
            [](const UIResourceItem& i) {
                EXPECT_FLOAT_EQ(i.layoutParams->leftMarginFraction, 0.25f);
                EXPECT_EQ(i.layoutParams->leftMargin, U);
            } },
        { "leftmargin=\"12.7\"", [](const UIResourceItem& i) { EXPECT_EQ(i.layoutParams->leftMargin, 12.0f); } },
        { "width=\"12.7\"", [](const UIResourceItem& i) { EXPECT_FLOAT_EQ(i.layoutParams->width, 12.7f); } },
        { "width=\"\"",
            [](const UIResourceItem& i) {
                EXPECT_EQ(i.layoutParams->width, U);
                EXPECT_EQ(i.layoutParams->widthFraction, U);
            } },
        { "width=\"%\" height=\"abc\" hcenter=\"x5\"",
            [](const UIResourceItem& i) {
                EXPECT_EQ(i.layoutParams->widthFraction, U);
                EXPECT_EQ(i.layoutParams->width, U);
                EXPECT_EQ(i.layoutParams->height, U);
                EXPECT_EQ(i.layoutParams->hCenter, U);
            } },
        { "height=\"50%\" vcenter=\"10px\" hcenter=\"75%\" rightmargin=\"-4.5\"",
            [](const UIResourceItem& i) {
                EXPECT_FLOAT_EQ(i.layoutParams->heightFraction, 0.5f);
                EXPECT_FLOAT_EQ(i.layoutParams->vCenter, 10.0f);
                EXPECT_FLOAT_EQ(i.layoutParams->hCenterFraction, 0.75f);
                EXPECT_FLOAT_EQ(i.layoutParams->rightMargin, -4.5f);
            } },
        { "topmargin=\" 7\" bottommargin=\"+3\"",
            [](const UIResourceItem& i) {
                EXPECT_FLOAT_EQ(i.layoutParams->topMargin, 7.0f);
                EXPECT_FLOAT_EQ(i.layoutParams->bottomMargin, 3.0f);
            } },
        { "imagehandle=\"\" imageoverlay=\"over.png\" imagemini=\"mini.png\"",
            [](const UIResourceItem& i) { EXPECT_EQ(i.images[4], "over.png"); } },
        { "image=\"a.png\" imagedisabled=\"d.png\" imagealtactive=\"alt.png\" imagealtactivehigh=\"h.png\"",
            [](const UIResourceItem& i) {
                EXPECT_EQ(i.images[0], "a.png");
                EXPECT_EQ(i.images[8], "d.png");
                EXPECT_EQ(i.images[9], "h.png");
            } },
        { "endcap=\"0\" hendcap=\"3\" vendcap=\"4\"",
            [](const UIResourceItem& i) {
                EXPECT_EQ(i.hEndCap, 3.0f);
                EXPECT_EQ(i.vEndCap, 4.0f);
            } },
        { "endcap=\"8\" hendcap=\"3\"",
            [](const UIResourceItem& i) {
                EXPECT_EQ(i.hEndCap, 8.0f);
                EXPECT_EQ(i.vEndCap, 8.0f);
            } },
        { "",
            [](const UIResourceItem& i) {
                EXPECT_EQ(i.hEndCap, -1.0f);
                EXPECT_EQ(i.vEndCap, -1.0f);
                EXPECT_EQ(i.alpha, 1.0f);
                EXPECT_FALSE(i.layoutParams->hasAlpha());
                EXPECT_TRUE(i.vertical);
                EXPECT_EQ(i.animatorRows, 1);
                EXPECT_EQ(i.textColor, UIColor(1, 1, 1, 1));
            } },
        { "markerheight=\"0\" cellheight=\"44\"", [](const UIResourceItem& i) { EXPECT_EQ(i.markerHeight, 44.0f); } },
        { "markerheight=\"12\" cellheight=\"44\"", [](const UIResourceItem& i) { EXPECT_EQ(i.markerHeight, 12.0f); } },
        { "vertical=\"NO\"", [](const UIResourceItem& i) { EXPECT_FALSE(i.vertical); } },
        { "vertical=\"Yes\"", [](const UIResourceItem& i) { EXPECT_TRUE(i.vertical); } },
        { "vertical=\"0\"", [](const UIResourceItem& i) { EXPECT_FALSE(i.vertical); } },
        { "alpha=\"0.5\"",
            [](const UIResourceItem& i) {
                EXPECT_EQ(i.alpha, 0.5f);
                EXPECT_EQ(i.layoutParams->alpha, 0.5f);
            } },
        { "alpha=\"-1\" opacity=\"-1\"",
            [](const UIResourceItem& i) {
                EXPECT_EQ(i.alpha, 1.0f);
                EXPECT_FALSE(i.layoutParams->hasAlpha());
                EXPECT_EQ(i.opacity, 0.0f);
            } },
        { "active=\"2\" id=\"17\" tag=\"-3\" animatorrow=\"4\" animatorcol=\"5\"",
            [](const UIResourceItem& i) {
                EXPECT_TRUE(i.active);
                EXPECT_EQ(i.id, 17);
                EXPECT_EQ(i.tag, -3);
                EXPECT_EQ(i.animatorRows, 4);
                EXPECT_EQ(i.animatorColumns, 5);
            } },
        { "id=\"99999999999\"",
            [](const UIResourceItem& i) { EXPECT_EQ(i.id, 0) << "out of range counts as absent"; } },
        { "align=\"center\"",
            [](const UIResourceItem& i) {
                EXPECT_TRUE(i.alignCenter);
                EXPECT_FALSE(i.alignLeft);
            } },
        { "align=\"Center\"", [](const UIResourceItem& i) { EXPECT_FALSE(i.alignCenter) << "exact words only"; } },
        { "textcolor=\"255,0,51\"",
            [](const UIResourceItem& i) {
                EXPECT_EQ(i.textColor, UIColor(1, 0, 0.2f, 1));
                EXPECT_EQ(i.activeTextColor, i.textColor);
            } },
        { "backdrop=\"24,24,26\"",
            [](const UIResourceItem& i) { EXPECT_EQ(i.backdrop, UIColor(24 / 255.0f, 24 / 255.0f, 26 / 255.0f, 1)); } },
        { "textcolor=\"0,0,0\"",
            [](const UIResourceItem& i) { EXPECT_FALSE(i.backdrop.has_value()) << "no backdrop unless written"; } },
        { "textcolor=\"255,255,255,0\" activetextcolor=\"0,255,0\"",
            [](const UIResourceItem& i) {
                EXPECT_EQ(i.textColor, UIColor(1, 1, 1, 0));
                EXPECT_EQ(i.activeTextColor, UIColor(0, 1, 0, 1));
            } },
        { "type=\"uilabel\" name=\"title\" text=\"Hi &amp; bye\" stringtag=\"s\" font=\"Main.ttf\" fontsize=\"17.5\" "
          "uiConfigFile=\"c.xml\" holdtime=\"0.75\" glow=\"0.25\" markerwidth=\"3\" imagewidth=\"20\" "
          "imageheight=\"30\"",
            [](const UIResourceItem& i) {
                EXPECT_EQ(i.type, "uilabel");
                EXPECT_EQ(i.name, "title");
                EXPECT_EQ(i.text, "Hi & bye");
                EXPECT_EQ(i.stringTag, "s");
                EXPECT_EQ(i.font, "Main.ttf");
                EXPECT_EQ(i.fontSize, 17.5f);
                EXPECT_EQ(i.configFile, "c.xml");
                EXPECT_EQ(i.holdTime, 0.75f);
                EXPECT_EQ(i.glow, 0.25f);
                EXPECT_EQ(i.markerWidth, 3.0f);
                EXPECT_EQ(i.imageWidth, 20.0f);
                EXPECT_EQ(i.imageHeight, 30.0f);
                EXPECT_FALSE(i.layoutContainer);
            } },
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string file = "case" + std::to_string(n++) + ".xml";
        writeLayout("common/layout", file, std::string("<uiitem ") + c.attributes + "/>");
        UIResource resource;
        resource.load(file.c_str());
        SCOPED_TRACE(c.attributes);
        ASSERT_EQ(resource.items().count(), 1u);
        c.check(only(resource));
    }
}

// Reads every number of the table under a locale whose decimal separator is
// a comma, when the machine can provide one.
TEST_F(UIResourceTest, NumbersIgnoreTheCLocale)
{
    writeLayout("common/layout", "n.xml", "<uiitem width=\"12.7\" leftmargin=\"25.5%\" alpha=\"0.25\"/>");
    const char* saved = std::setlocale(LC_NUMERIC, nullptr);
    const std::string previous = saved ? saved : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        const fs::path locales = m_root / "locales";
        fs::create_directories(locales);
        const std::string command
            = "localedef -i de_DE -f UTF-8 " + (locales / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0) {
            setenv("LOCPATH", locales.c_str(), 1);
        }
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
            unsetenv("LOCPATH");
            GTEST_SKIP() << "no locale with a decimal comma on this machine";
        }
    }
    ASSERT_EQ(std::string(localeconv()->decimal_point), ",");
    UIResource resource;
    resource.load("n.xml");
    std::setlocale(LC_NUMERIC, previous.c_str());
    unsetenv("LOCPATH");
    ASSERT_EQ(resource.items().count(), 1u);
    EXPECT_FLOAT_EQ(resource.items()[0]->layoutParams->width, 12.7f);
    EXPECT_FLOAT_EQ(resource.items()[0]->layoutParams->leftMarginFraction, 0.255f);
    EXPECT_FLOAT_EQ(resource.items()[0]->alpha, 0.25f);
}

TEST_F(UIResourceTest, ListsSkipOtherNodesAndNestContainers)
{
    writeLayout("common/layout", "list.xml",
        "<!-- a comment --> text\n"
        "<unknown name=\"skipped\"/>\n"
        "<uiitem name=\"first\"/>\n"
        "<uiitemlayout name=\"box\" type=\"uilinearlayout\">\n"
        "  <uiitem name=\"inner\"/> stray text <other/>\n"
        "  <uiitemlayout name=\"nested\"><uiitem name=\"deep\"/></uiitemlayout>\n"
        "</uiitemlayout>\n"
        "<uiitem name=\"last\"/>");
    writeRaw("common/layout", "top.xml",
        "<document><other><uiitemlist><uiitem name=\"no\"/></uiitemlist></other>"
        "<uiitemlist><uiitem name=\"yes\"/></uiitemlist><uiitemlist><uiitem name=\"second list\"/></uiitemlist>"
        "</document>");
    UIResource resource;
    resource.load("list.xml");
    ASSERT_EQ(resource.items().count(), 3u);
    EXPECT_EQ(resource.items()[0]->name, "first");
    const UIResourceItem* box = resource.items()[1];
    EXPECT_TRUE(box->layoutContainer);
    ASSERT_EQ(box->children.count(), 2u);
    EXPECT_EQ(box->children[1]->children[0]->name, "deep");
    UIResourceItem* found = nullptr;
    EXPECT_TRUE(resource.findItem("deep", found));
    EXPECT_EQ(found, box->children[1]->children[0]);
    EXPECT_TRUE(resource.findItem("last", found));
    EXPECT_FALSE(resource.findItem("skipped", found));
    EXPECT_EQ(found, nullptr);

    UIResource top;
    top.load("top.xml");
    ASSERT_EQ(top.items().count(), 1u);
    EXPECT_EQ(top.items()[0]->name, "yes") << "only the first uiitemlist of the document element";
}

TEST_F(UIResourceTest, LayoutFolderFollowsTheDevice)
{
    writeLayout("tablet/layout-large", "deck.xml", "<uiitem name=\"tablet large\"/>");
    writeLayout("phone/layout", "deck.xml", "<uiitem name=\"phone\"/>");
    writeLayout("common/layout", "deck.xml", "<uiitem name=\"common\"/>");
    UIResource phone;
    phone.load("deck.xml");
    EXPECT_EQ(only(phone).name, "phone");
    usePhone(1366, ScreenMetrics::kTablet);
    UIResource tablet;
    tablet.load("deck.xml");
    EXPECT_EQ(only(tablet).name, "tablet large");
    usePhone(1024, ScreenMetrics::kTablet);
    UIResource plainTablet;
    plainTablet.load("deck.xml");
    EXPECT_EQ(only(plainTablet).name, "common");
}

TEST_F(UIResourceTest, InstantiateBuildsChildrenBeforeAttachingTheirContainer)
{
    writeLayout("common/layout", "tree.xml",
        "<uiitemlayout type=\"uitestjournalcontainer\" name=\"box\" alpha=\"0.5\" tag=\"4\" id=\"9\" width=\"50%\">\n"
        "  <uiitem type=\"uitestjournalitem\" name=\"a\"/>\n"
        "  <uiitem type=\"uitestjournalitem\" name=\"b\" id=\"0\"/>\n"
        "</uiitemlayout>\n"
        "<uiitem type=\"uiplaceholder\" name=\"spot\"/>\n"
        "<uiitem type=\"uitestjournalitem\" name=\"c\"/>");
    Journal journal;
    g_journal = &journal;
    JournalItem parent;
    parent.setName("parent");
    parent.setId(0);
    UIResource resource;
    resource.load("tree.xml");
    resource.instantiate(&parent);
    g_journal = nullptr;
    EXPECT_EQ(journal,
        (Journal { "configure box", "configure a", "attach a to box", "configure b", "attach b to box",
            "attach box to parent", "configure c", "attach c to parent" }));

    ASSERT_EQ(parent.childCount(), 2u);
    UIItem* box = parent.childAt(0);
    EXPECT_EQ(box->name(), "box");
    EXPECT_FLOAT_EQ(box->getAlpha(), 0.5f);
    EXPECT_EQ(box->getTag(), 4);
    EXPECT_EQ(box->getId(), 9);
    ASSERT_NE(box->getLayoutParams(), nullptr);
    EXPECT_FLOAT_EQ(box->getLayoutParams()->widthFraction, 0.5f);
    EXPECT_EQ(box->childCount(), 2u);
    EXPECT_FLOAT_EQ(box->childAt(0)->getAlpha(), 0.5f) << "the container's alpha reaches its children";
    EXPECT_EQ(box->childAt(1)->name(), "b");

    UIResourceItem* spot = nullptr;
    ASSERT_TRUE(resource.findItem("spot", spot));
    EXPECT_EQ(spot->createdItem, nullptr) << "a placeholder creates nothing";
    UIResourceItem* a = nullptr;
    ASSERT_TRUE(resource.findItem("a", a));
    EXPECT_EQ(a->createdItem, box->childAt(0));

    parent.setOriginAndSize(UIPoint(0, 0), Size<float>(200, 100));
    EXPECT_EQ(box->getWidth(), 100.0f) << "the caller lays the tree out";
}

TEST_F(UIResourceTest, InstantiateKeepsAnIdSetInCodeWhenTheFileHasNone)
{
    class PresetId : public UIItem {
    public:
        PresetId() { setId(42); }
    };
    UIItemFactory::registerType("uitestpresetid", []() -> UIItem* { return new PresetId(); });
    writeLayout(
        "common/layout", "id.xml", "<uiitem type=\"uitestpresetid\"/><uiitem type=\"uitestpresetid\" id=\"3\"/>");
    UIItem parent;
    UIResource resource;
    resource.load("id.xml");
    resource.instantiate(&parent);
    EXPECT_EQ(parent.childAt(0)->getId(), 42);
    EXPECT_EQ(parent.childAt(1)->getId(), 3);
}

TEST_F(UIResourceTest, LinearLayoutFromAFileIsVerticalUnlessToldOtherwise)
{
    writeLayout("common/layout", "linear.xml",
        "<uiitemlayout type=\"uilinearlayout\" name=\"v\"/><uiitemlayout type=\"uilinearlayout\" name=\"h\" "
        "vertical=\"NO\"/>");
    UIItem parent;
    UIResource resource;
    resource.load("linear.xml");
    resource.instantiate(&parent);
    EXPECT_EQ(dynamic_cast<UILinearLayout*>(parent.childAt(0))->orientation(), UILinearLayout::kVertical);
    EXPECT_EQ(dynamic_cast<UILinearLayout*>(parent.childAt(1))->orientation(), UILinearLayout::kHorizontal);
}

TEST_F(UIResourceTest, ApplyLayoutReplacesByName)
{
    writeLayout("common/layout", "portrait.xml",
        "<uiitemlayout type=\"uirelativelayout\" name=\"panel\" width=\"100\" height=\"50\">"
        "  <uiitem type=\"uirelativelayout\" name=\"knob\" width=\"10\" height=\"10\" alpha=\"0.5\"/>"
        "</uiitemlayout>"
        "<uiitem type=\"uirelativelayout\" name=\"fader\" width=\"20\" height=\"20\"/>");
    writeLayout("common/layout", "landscape.xml",
        "<uiitemlayout name=\"panel\" width=\"300\" height=\"80\" alpha=\"-1\">"
        "  <uiitem name=\"knob\" width=\"30\" height=\"30\"/>"
        "</uiitemlayout>"
        "<uiitem name=\"nobody\" width=\"1\" height=\"1\"/>"
        "<uiitem name=\"fader\" width=\"40\" height=\"40\" alpha=\"0.75\"/>");
    UIItem screen;
    UIResource portrait;
    portrait.load("portrait.xml");
    portrait.instantiate(&screen);
    screen.setOriginAndSize(UIPoint(0, 0), Size<float>(400, 400));
    UIItem* panel = screen.childAt(0);
    UIItem* knob = panel->childAt(0);
    UIItem* fader = screen.childAt(1);
    EXPECT_EQ(knob->getSize(), Size<float>(10, 10));
    EXPECT_FLOAT_EQ(knob->getAlpha(), 0.5f);

    UIResource landscape;
    landscape.load("landscape.xml");
    landscape.applyLayout(&screen);
    screen.setOriginAndSize(UIPoint(0, 0), Size<float>(400, 400));
    EXPECT_EQ(panel->getSize(), Size<float>(300, 80));
    EXPECT_EQ(knob->getSize(), Size<float>(30, 30));
    EXPECT_FLOAT_EQ(knob->getAlpha(), 1.0f) << "no layout alpha: the resource alpha (1) is set";
    EXPECT_EQ(fader->getSize(), Size<float>(40, 40));
    EXPECT_FLOAT_EQ(fader->getAlpha(), 0.75f);
    EXPECT_EQ(screen.childCount(), 2u);

    UIResource strangers;
    writeLayout("common/layout", "strangers.xml", "<uiitem name=\"x\" width=\"5\"/><uiitemlayout name=\"y\"/>");
    strangers.load("strangers.xml");
    strangers.applyLayout(&screen);
    screen.setOriginAndSize(UIPoint(0, 0), Size<float>(400, 400));
    EXPECT_EQ(panel->getSize(), Size<float>(300, 80)) << "unknown names change nothing";
}

TEST_F(UIResourceTest, ApplicationResourceCollectsPickItems)
{
    writeLayout("common/layout", "picker.xml",
        "<uiitem name=\"rate\">"
        "  <pickitem text=\"Slow\" id=\"1\"/><pickitem text=\"Fast\" id=\"2\"/><pickitem text=\"Default\"/>"
        "</uiitem>"
        "<uiitemlayout name=\"box\"><pickitem text=\"Only\" id=\"7\"/><uiitem name=\"inside\"/></uiitemlayout>"
        "<uiitem name=\"mixed\"><pickitem text=\"Kept\"/><uiitem name=\"lost\"/></uiitem>");
    testing_support::LogCapture log;
    zo::kesk::Resource resource("picker.xml");
    ASSERT_EQ(resource.items().count(), 3u);
    // Only the item whose children are really dropped is reported.
    std::vector<std::string> lines = log.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("the elements inside \"mixed\" are left out"), std::string::npos) << lines[0];
    // The toolkit's own resource reads no choices: there they are dropped.
    UIResource plain;
    plain.load("picker.xml");
    EXPECT_EQ(log.count("are left out"), 2);
    auto* rate = dynamic_cast<zo::kesk::ResourceItem*>(resource.items()[0]);
    ASSERT_NE(rate, nullptr);
    ASSERT_EQ(rate->pickerItems.count(), 3u);
    EXPECT_EQ(rate->pickerItems[0]->text, "Slow");
    EXPECT_EQ(rate->pickerItems[1]->id, 2);
    EXPECT_EQ(rate->pickerItems[2]->text, "Default");
    EXPECT_EQ(rate->pickerItems[2]->id, 0);
    auto* box = dynamic_cast<zo::kesk::ResourceItem*>(resource.items()[1]);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->pickerItems.count(), 1u);
    EXPECT_EQ(box->children.count(), 1u);
    EXPECT_NE(dynamic_cast<zo::kesk::ResourceItem*>(box->children[0]), nullptr);

    LoadOnce<zo::kesk::Resource> once;
    EXPECT_FALSE(once.isLoaded());
    EXPECT_EQ(once.get("picker.xml").items().count(), 3u);
    EXPECT_EQ(&once.get("other.xml"), &once.get("picker.xml")) << "loaded once, then kept";
}

TEST_F(UIResourceTest, BrokenFilesGiveAnEmptyResourceAndOneLogLine)
{
    writeRaw("common/layout", "malformed.xml", "<document><uiitemlist><uiitem name=\"a\"></uiitemlist>");
    writeRaw("common/layout", "empty.xml", "");
    writeRaw("common/layout", "wrongroot.xml", "<layout><uiitemlist><uiitem name=\"a\"/></uiitemlist></layout>");
    std::string deep;
    for (int i = 0; i < 5000; ++i) {
        deep += "<uiitemlayout name=\"n\">";
    }
    for (int i = 0; i < 5000; ++i) {
        deep += "</uiitemlayout>";
    }
    writeLayout("common/layout", "deep.xml", deep);
    testing_support::LogCapture log;
    for (const char* name : { "missing.xml", "malformed.xml", "empty.xml", "wrongroot.xml", "deep.xml" }) {
        UIResource resource;
        EXPECT_NO_THROW(resource.load(name)) << name;
        EXPECT_EQ(resource.items().count(), 0u) << name;
        UIResourceItem* found = nullptr;
        EXPECT_FALSE(resource.findItem("a", found)) << name;
        EXPECT_EQ(log.take().size(), 1u) << name;
        UIItem parent;
        resource.instantiate(&parent);
        EXPECT_EQ(parent.childCount(), 0u);
    }

    std::string nested;
    for (int i = 0; i < 100; ++i) {
        nested += "<uiitemlayout name=\"n\">";
    }
    for (int i = 0; i < 100; ++i) {
        nested += "</uiitemlayout>";
    }
    writeLayout("common/layout", "nested.xml", nested);
    UIResource fine;
    fine.load("nested.xml");
    EXPECT_EQ(fine.items().count(), 1u) << "ordinary depth is accepted";
    EXPECT_TRUE(log.take().empty());
}

// Layouts repeat names on purpose for lists of like items (pads, sort
// buttons), which pass unremarked; a sibling of another type under a name
// taken is told, once per file and run with the count, whatever the file's
// size and however often it is loaded; a name met again in another container
// is no repeat.
TEST_F(UIResourceTest, RepeatedNamesAreToldOncePerFileWithACount)
{
    std::string items = "<uiitemlayout name=\"box\"><uiitem name=\"b\" type=\"uibutton\"/>"
                        "<uiitem name=\"b\" type=\"uiimage\"/><uiitem name=\"pad\" type=\"uibutton\"/></uiitemlayout>";
    for (int i = 0; i < 99999; ++i) {
        items += i % 2 == 0 ? "<uiitem name=\"pad\" type=\"uibutton\"/>" : "<uiitem name=\"pad\" type=\"uitext\"/>";
    }
    writeLayout("common/layout", "sortbuttons.xml",
        "<uiitem name=\"sortbutton\" type=\"uibutton\" id=\"300\"/><uiitem name=\"sortbutton\" type=\"uibutton\" "
        "id=\"301\"/><uiitem name=\"sortbutton\" type=\"uibutton\" id=\"302\"/>");
    writeLayout("common/layout", "pads.xml", items);
    writeLayout("common/layout", "apart.xml",
        "<uiitemlayout name=\"left\"><uiitem name=\"pad\"/></uiitemlayout>"
        "<uiitemlayout name=\"right\"><uiitem name=\"pad\"/></uiitemlayout>");
    testing_support::LogCapture log;
    for (int load = 0; load < 2; ++load) {
        UIResource resource;
        resource.load("pads.xml");
        ASSERT_EQ(resource.items().count(), 100000u);
        UIResourceItem* found = nullptr;
        ASSERT_TRUE(resource.findItem("pad", found));
    }
    const std::vector<std::string> lines = log.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("pads.xml: items named like an earlier sibling: 50000 (first \"b\")"), std::string::npos)
        << lines[0];
    UIResource apart;
    apart.load("apart.xml");
    UIResource sortButtons;
    sortButtons.load("sortbuttons.xml");
    EXPECT_EQ(sortButtons.items().count(), 3u);
    EXPECT_TRUE(log.take().empty());
}

// Generated layouts that once got past the nesting check or went unreported:
// none crashes or hangs, each gets one clear line.
TEST_F(UIResourceTest, HostileLayoutsAreRefusedWithOneLineEach)
{
    // The declaration lacks its "?>", so a pre-scan that trusts the "?>" in
    // the comment and TinyXML disagree on where the markup ends.
    std::string bypass = "<?xml version=\"1.0\">\n<!--?>-->\n<document><uiitemlist>";
    for (int i = 0; i < 100000; ++i) {
        bypass += "<uiitemlayout>";
    }
    writeRaw("common/layout", "bypass.xml", bypass);
    // Each character reference runs to the next ";" in TinyXML's reading,
    // hiding the end tag before it: every "<uiitemlayout>" nests one deeper.
    std::string references = "<?xml version=\"1.0\"?><document><uiitemlist>";
    for (int i = 0; i < 100000; ++i) {
        references += "<uiitemlayout>&#x</uiitemlayout>x;";
    }
    writeRaw("common/layout", "references.xml", references);
    writeRaw("common/layout", "doctype.xml",
        "<?xml version=\"1.0\"?><!DOCTYPE document [<!ENTITY a \"b\">]><document><uiitemlist>"
        "<uiitem name=\"a\"/></uiitemlist></document>");
    std::string huge = "<?xml version=\"1.0\"?><document><uiitemlist><uiitem name=\"a\"/>";
    huge += std::string(50u << 20, ' ');
    huge += "</uiitemlist></document>";
    writeRaw("common/layout", "huge.xml", huge);
    writeRaw("common/layout", "bom.xml",
        "\xEF\xBB\xBF<?xml version=\"1.0\"?><document><uiitemlist><uiitem name=\"a\"/></uiitemlist></document>");
    // A trailing UTF-8 lead byte took TinyXML's reader past the buffer.
    writeRaw("common/layout", "leadbyte.xml", std::string("<?xml?><document><uiitemlist>") + '\xE3');
    writeLayout("common/layout", "twins.xml",
        "<uiitem name=\"a\" type=\"uibutton\" tag=\"1\"/><uiitem name=\"a\" type=\"uiimage\" tag=\"2\"/>");
    writeLayout("common/layout", "unknown.xml", "<uiitem type=\"uinosuchwidget\" name=\"a\"/>");

    struct Case {
        const char* file;
        size_t items; // items read
        const char* line; // the one line logged, or null for none
    } cases[] = {
        { "bypass.xml", 0, "XmlGuard: refused" },
        { "doctype.xml", 0, "XmlGuard: refused" },
        { "references.xml", 0, "XmlGuard: refused" },
        { "huge.xml", 0, "more than a layout may hold" },
        { "leadbyte.xml", 0, "XmlGuard: refused" },
        { "bom.xml", 1, nullptr },
        { "twins.xml", 2, "items named like an earlier sibling: 1 (first \"a\")" },
        { "unknown.xml", 1, nullptr },
    };
    testing_support::LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        log.take();
        const auto start = std::chrono::steady_clock::now();
        UIResource resource;
        EXPECT_NO_THROW(resource.load(c.file));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(resource.items().count(), c.items);
        const std::vector<std::string> lines = log.take();
        ASSERT_EQ(lines.size(), c.line ? 1u : 0u);
        if (c.line) {
            EXPECT_NE(lines[0].find(c.line), std::string::npos) << lines[0];
        }
    }
    // A type nobody registered is refused when the items are made, with its line.
    UIResource unknown;
    unknown.load("unknown.xml");
    UIItem parent;
    EXPECT_THROW(unknown.instantiate(&parent), UIItemRegisterException);
    EXPECT_EQ(log.count("uinosuchwidget"), 1);
    UIResource twins;
    twins.load("twins.xml");
    UIResourceItem* found = nullptr;
    ASSERT_TRUE(twins.findItem("a", found));
    EXPECT_EQ(found->tag, 1) << "the first of the two";
}

// Colours are read as documented (decimal red,green,blue[,alpha]); other
// spellings read as that rule gives, with a line, so a white that draws
// black is told. Items inside an item that is not a layout are told too.
TEST_F(UIResourceTest, UndocumentedColoursAndChildrenOfPlainItemsAreTold)
{
    writeLayout("common/layout", "colours.xml",
        "<uiitem name=\"rgb\" textcolor=\"255, 255,255\"/>"
        "<uiitem name=\"rgba\" textcolor=\"0,128,255,64\" activetextcolor=\"+10,20,30\"/>"
        "<uiitem name=\"blue\" textcolor=\"200\"/>"
        "<uiitem name=\"hex\" textcolor=\"#FFFFFF\"/>"
        "<uiitem name=\"named\" textcolor=\"255,255,255\" activetextcolor=\"white\"/>"
        "<uiitem name=\"large\" textcolor=\"256,0,0\"/>"
        "<uiitem name=\"two\" textcolor=\"1,2\"/>"
        "<uiitem name=\"plain\"><uiitem name=\"inner\"/></uiitem>");
    testing_support::LogCapture log;
    UIResource resource;
    resource.load("colours.xml");
    ASSERT_EQ(resource.items().count(), 8u);
    const auto color = [&](int index, bool active) {
        const UIColor c = active ? resource.items()[index]->activeTextColor : resource.items()[index]->textColor;
        return std::vector<float> { c.red * 255.0f, c.green * 255.0f, c.blue * 255.0f, c.alpha * 255.0f };
    };
    EXPECT_EQ(color(0, false), (std::vector<float> { 255, 255, 255, 255 }));
    EXPECT_EQ(color(1, false), (std::vector<float> { 0, 128, 255, 64 }));
    EXPECT_EQ(color(1, true), (std::vector<float> { 10, 20, 30, 255 }));
    EXPECT_EQ(color(2, false), (std::vector<float> { 0, 0, 200, 255 }));
    EXPECT_EQ(color(3, false), (std::vector<float> { 0, 0, 0, 255 }));
    EXPECT_EQ(color(4, true), (std::vector<float> { 0, 0, 0, 255 }));
    EXPECT_TRUE(resource.items()[7]->children.count() == 0);
    const std::vector<std::string> lines = log.take();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(lines[0].find("attribute \"textcolor\" is not a colour written as red,green,blue[,alpha] from 0 to "
                            "255: \"#FFFFFF\", read as 0,0,0,255"),
        std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("attribute \"activetextcolor\" is not a colour"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("\"white\""), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("\"256,0,0\""), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("\"1,2\""), std::string::npos) << lines[3];
    EXPECT_NE(lines[4].find("the elements inside \"plain\" are left out"), std::string::npos) << lines[4];
}

TEST_F(UIResourceTest, BadValuesAreAbsentWithALogLineEach)
{
    writeLayout("common/layout", "values.xml",
        "<uiitem name=\"a\" width=\"%\" height=\"abc\" leftmargin=\"x%\" alpha=\"half\" id=\"seven\" "
        "vertical=\"maybe\" glow=\"\" topmargin=\"\"/>"
        "<uiitem name=\"b\" width=\"-10\" height=\"5\"/>");
    testing_support::LogCapture log;
    UIResource resource;
    resource.load("values.xml");
    ASSERT_EQ(resource.items().count(), 2u);
    const UIResourceItem& a = *resource.items()[0];
    EXPECT_EQ(a.layoutParams->width, U);
    EXPECT_EQ(a.layoutParams->widthFraction, U);
    EXPECT_EQ(a.layoutParams->height, U);
    EXPECT_EQ(a.layoutParams->leftMarginFraction, U);
    EXPECT_EQ(a.alpha, 1.0f);
    EXPECT_EQ(a.id, 0);
    EXPECT_TRUE(a.vertical);
    const std::vector<std::string> lines = log.take();
    EXPECT_EQ(lines.size(), 7u) << "six bad values and one negative size; empty values are not reported";
    bool widthReported = false;
    for (const std::string& line : lines) {
        widthReported = widthReported || line.find("\"width\" is not a number: \"%\"") != std::string::npos;
    }
    EXPECT_TRUE(widthReported);

    UIItem parent;
    EXPECT_THROW(resource.instantiate(&parent), UIItemRegisterException) << "an item without a type is unknown";
    EXPECT_EQ(log.take().size(), 1u) << "the failing type is logged too";
}

TEST_F(UIResourceTest, QuietlyOddValuesGetTheirLine)
{
    writeLayout("common/layout", "odd.xml",
        "<uiitem name=\"bright\" alpha=\"1.5\" width=\"12,5\"/>"
        "<uiitem name=\"dark\" alpha=\"-0.5\" leftmargin=\"12.7\" height=\"40%\" id=\"7x\"/>"
        "<uiitem name=\"plain\" alpha=\"-1\" width=\" 30 \"/>");
    testing_support::LogCapture log;
    UIResource resource;
    resource.load("odd.xml");
    ASSERT_EQ(resource.items().count(), 3u);
    const UIResourceItem& bright = *resource.items()[0];
    const UIResourceItem& dark = *resource.items()[1];
    EXPECT_EQ(bright.alpha, 1.0f);
    EXPECT_EQ(bright.layoutParams->alpha, 1.0f);
    EXPECT_EQ(bright.layoutParams->width, 12.0f) << "the leading number, as always";
    EXPECT_EQ(dark.alpha, 0.0f);
    EXPECT_EQ(dark.layoutParams->leftMargin, 12.0f);
    EXPECT_EQ(dark.id, 7);
    EXPECT_EQ(log.count("alpha 1.5 of \"bright\" is outside 0..1"), 1);
    EXPECT_EQ(log.count("alpha -0.5 of \"dark\" is outside 0..1"), 1);
    EXPECT_EQ(log.count("attribute \"width\" is a malformed number: \"12,5\", read as 12"), 1);
    EXPECT_EQ(log.count("attribute \"id\" is a malformed number: \"7x\""), 1);
    EXPECT_EQ(log.take().size(), 4u) << "a whole-number margin of 12.7, a percentage, -1 and blanks are fine";

    // Items below the nesting limit are left out with a line, not silently.
    std::string nested;
    for (int i = 0; i < UIResource::kMaxNesting + 20; ++i) {
        nested += "<uiitemlayout name=\"n" + std::to_string(i) + "\">";
    }
    for (int i = 0; i < UIResource::kMaxNesting + 20; ++i) {
        nested += "</uiitemlayout>";
    }
    writeLayout("common/layout", "nested.xml", nested);
    UIResource deep;
    deep.load("nested.xml");
    EXPECT_EQ(deep.items().count(), 1u);
    const std::string last = "n" + std::to_string(UIResource::kMaxNesting);
    EXPECT_EQ(log.count("the items inside \"" + last + "\" are nested deeper than 128 levels"), 1);
    EXPECT_EQ(log.take().size(), 1u);
}

TEST_F(UIResourceTest, UnregisteredTypeThrowsAndKeepsWhatWasAttached)
{
    writeLayout("common/layout", "bad.xml",
        "<uiitem type=\"uirelativelayout\" name=\"ok\"/>\n"
        "<uiitemlayout type=\"uirelativelayout\" name=\"box\">\n"
        "  <uiitem type=\"uirelativelayout\" name=\"inner\"/>\n"
        "  <uiitem type=\"uinosuchthing\" name=\"broken\"/>\n"
        "</uiitemlayout>\n"
        "<uiitem type=\"uirelativelayout\" name=\"never\"/>");
    UIItem parent;
    UIResource resource;
    resource.load("bad.xml");
    try {
        resource.instantiate(&parent);
        FAIL() << "no exception";
    } catch (const UIItemRegisterException& e) {
        EXPECT_STREQ(e.what(), "type not found typeid: uinosuchthing\n");
    }
    ASSERT_EQ(parent.childCount(), 1u);
    EXPECT_EQ(parent.childAt(0)->name(), "ok");
    UIResourceItem* box = nullptr;
    ASSERT_TRUE(resource.findItem("box", box));
    EXPECT_EQ(box->createdItem, nullptr) << "the container that never got attached is gone";
    UIResourceItem* inner = nullptr;
    ASSERT_TRUE(resource.findItem("inner", inner));
    EXPECT_EQ(inner->createdItem, nullptr);
    // LeakSanitizer checks that the unattached container and its child were freed.
}

} // namespace
} // namespace zo::vekit
