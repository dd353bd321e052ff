#include <gtest/gtest.h>

#include <stdexcept>

#include "ScratchBundleTest.h"
#include "app/ui/panels/UINotificationCenter.h"
#include "app/ui/panels/UINotificationPage2.h"
#include "app/ui/panels/UINotificationRowInfo.h"
#include "app/ui/panels/UINotificationTableCell.h"
#include "tests/support/RecordingAnalytics.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIStretchImage.h"
#include "vekit/ui/UITable.h"
#include "vekit/ui/UITextLabel.h"

using zo::kesk::UINotificationCenter;
using zo::kesk::UINotificationRowInfo;
using zo::vekit::String;
using zo::vekit::UIMessage;
using zo::vekit::UIPoint;

namespace {

// Two features to try, an empty discovered section, three warnings (two
// whose ids differ only in case) and two news items.
const char* const kFixture = R"(<?xml version="1.0"?>
<document><sectionlist>
  <section title="Try" type="Undiscovered Features">
    <item id="holdloop" title="Hold" text="Hold to loop" xmluiitem="NotifyTopicDriftMode.xml" height="500"/>
    <item id="quickloop" title="Quick" text="Quick loops" linkimage="notification/popup_larkin.png"/>
  </section>
  <section title="Found" type="Features"/>
  <section title="Careful" type="Warnings">
    <item id="lowmemory" title="Low" text="Storage" xmluiitem="NotifyTopicLowMemory.xml" height="420"/>
    <item id="LowMemory" title="Other" text="Same letters"/>
    <item id="plain" title="Plain" text="No content"/>
  </section>
  <section title="News" type="Newsfeed">
    <item id="newfeaturedriftmode" title="Drift" xmluiitem="NotifyTopicDriftMode.xml" height="360"/>
    <item id="newfeaturemixcloud" title="Mixes" xmluiitem="NotifyTopicMixcloud.xml" height="400"/>
  </section>
</sectionlist></document>
)";

constexpr int rowId(int section, int item)
{
    return section << 16 | item;
}

class UINotificationCenterTest : public panel_test::ScratchBundleTest {
protected:
    void writeNotificationFile(const std::string& text) { writeLayout("NotificationFile.xml", text); }
    void removeNotificationFile() { removeLayout("NotificationFile.xml"); }
    UINotificationCenter* makeCenter()
    {
        return instantiateHosted<UINotificationCenter>("uinotificationcenter", 400, 600);
    }
    UINotificationCenter* makeFixtureCenter(const char* text = kFixture)
    {
        writeNotificationFile(text);
        UINotificationCenter* centre = makeCenter();
        EXPECT_NE(centre, nullptr);
        return centre;
    }
    struct Row {
        int id;
        int kind;
        std::string title;
    };
    std::vector<Row> rows(UINotificationCenter* centre)
    {
        std::vector<Row> out;
        const int count = centre->numberOfRows(centre->table());
        for (int r = 0; r < count; ++r) {
            UINotificationRowInfo info;
            info.rowId = -999;
            centre->fillRow(centre->table(), r, &info);
            out.push_back({ info.rowId, info.kind, info.title.toStdString() });
        }
        return out;
    }
    void step(double seconds)
    {
        for (double t = 0; t < seconds - 1e-9; t += 0.01) {
            m_clock.advance(0.01);
            m_root->stepAnimations();
        }
    }
    static float pageX(UINotificationCenter* centre) { return centre->page()->getOrigin().x; }
    static UIMessage released(int id, const char* link = "", int serial = 0)
    {
        UIMessage message(kUIMsgButtonReleased);
        message.setInt("id", id);
        message.setString("stringTag", String(link));
        message.setInt("serial", serial);
        return message;
    }
    static std::string textOf(const UIMessage& message, const char* name)
    {
        String value;
        message.getString(name, value);
        return value.toStdString();
    }
};

TEST_F(UINotificationCenterTest, RowsSkipEmptyAndHiddenSectionsAndCarrySectionAndItemIndexes)
{
    UINotificationCenter* centre = makeFixtureCenter();
    const std::vector<Row> list = rows(centre);
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0].id, -1);
    EXPECT_EQ(list[0].kind, UINotificationRowInfo::kUndiscoveredHeader);
    EXPECT_EQ(list[0].title, "Try");
    EXPECT_EQ(list[1].id, rowId(0, 0));
    EXPECT_EQ(list[1].title, "Hold");
    EXPECT_EQ(list[2].id, rowId(0, 1));
    EXPECT_EQ(list[3].id, -1);
    EXPECT_EQ(list[3].kind, UINotificationRowInfo::kNewsfeedHeader);
    EXPECT_EQ(list[4].id, rowId(3, 0));
    EXPECT_EQ(list[5].id, rowId(3, 1));
    EXPECT_EQ(list[5].kind, UINotificationRowInfo::kItem);
    EXPECT_EQ(centre->table()->rowCount(), 6);

    // One of three warnings: its header and the item (index 1: hidden ones count).
    centre->setWarningActive("LowMemory", true);
    EXPECT_EQ(centre->warningCount(), 1);
    EXPECT_EQ(centre->table()->rowCount(), 6) << "the table changes on the next frame";
    centre->update();
    EXPECT_EQ(centre->table()->rowCount(), 8);
    const std::vector<Row> more = rows(centre);
    EXPECT_EQ(more[3].kind, UINotificationRowInfo::kWarningsHeader);
    EXPECT_EQ(more[4].id, rowId(2, 1));
    EXPECT_EQ(more[4].title, "Other");
}

TEST_F(UINotificationCenterTest, RowHeightFollowsTheDeviceClass)
{
    for (bool tablet : { true, false }) {
        useDevice(tablet, tablet ? 1 : 2);
        m_root = std::make_unique<zo::vekit::UIItem>();
        UINotificationCenter* centre = makeFixtureCenter();
        EXPECT_FLOAT_EQ(centre->table()->totalHeight(), 6 * (tablet ? 64.0f : 80.0f)) << tablet;
    }
}

TEST_F(UINotificationCenterTest, BadgeCountsFeaturesToTryActiveWarningsAndNews)
{
    UINotificationCenter* centre = makeFixtureCenter();
    centre->setWarningActive("lowmemory", true);
    EXPECT_EQ(centre->badgeCount(), 5);
    centre->discoverFeature("holdloop");
    EXPECT_EQ(centre->badgeCount(), 4);
    const zo::kesk::UINotifySection* features = centre->findSection(UINotificationCenter::kFeatures);
    ASSERT_EQ(features->items.count(), 1u);
    EXPECT_EQ(features->items.last()->id, String("holdloop"));
    EXPECT_EQ(features->items.last()->xmluiitem, String("NotifyTopicDriftMode.xml"));
    centre->discoverFeature("holdloop");
    EXPECT_EQ(features->items.count(), 1u) << "a discovered feature moves once";
    centre->discoverFeature("quickloop");
    EXPECT_EQ(features->items.last()->id, String("quickloop")) << "appended at the end";
    centre->discoverFeature("HoldLoop");
    EXPECT_EQ(centre->badgeCount(), 3);
    centre->update();
    EXPECT_EQ(rows(centre)[0].kind, UINotificationRowInfo::kFeaturesHeader);
}

TEST_F(UINotificationCenterTest, DiscoveringANewsItemRemovesItWithoutAFeaturesSection)
{
    UINotificationCenter* centre = makeFixtureCenter(R"(<?xml version="1.0"?>
<document><sectionlist>
  <section title="Try" type="Undiscovered Features"><item id="slicermode" title="Slicer"/></section>
  <section title="News" type="Newsfeed"><item id="slicermode" title="Slicer news"/><item id="other" title="Other"/></section>
</sectionlist></document>)");
    EXPECT_EQ(centre->badgeCount(), 3);
    centre->discoverFeature("slicermode");
    EXPECT_EQ(centre->newsfeedCount(), 1);
    EXPECT_EQ(centre->findSection(UINotificationCenter::kUndiscovered)->items.count(), 1u) << "nowhere to move it";
    centre->update();
    EXPECT_EQ(centre->table()->rowCount(), 4);
}

TEST_F(UINotificationCenterTest, WarningsShowMatchingItemsByteForByteAndLogEachActivation)
{
    UINotificationCenter* centre = makeFixtureCenter(R"(<?xml version="1.0"?>
<document><sectionlist>
  <section title="Try" type="Undiscovered Features"><item id="lowmemory" title="Feature"/></section>
  <section title="Careful" type="Warnings"><item id="lowmemory"/><item id="LowMemory"/><item id="lowmemory"/></section>
  <section title="News" type="Newsfeed"><item id="lowmemory"/></section>
</sectionlist></document>)");
    testing_support::RecordingAnalytics analytics;
    centre->setWarningActive("lowmemory", true);
    EXPECT_EQ(centre->warningCount(), 2);
    EXPECT_EQ(analytics.events.size(), 3u) << "once per matching item, news included";
    for (const auto& event : analytics.events) {
        EXPECT_EQ(event.name, "Warning Message");
        EXPECT_EQ(event.parameters.at("warning"), "lowmemory");
        EXPECT_FALSE(event.timed);
    }
    centre->setWarningActive("lowmemory", true);
    EXPECT_EQ(analytics.events.size(), 6u) << "logged again";
    centre->setWarningActive("lowmemory", false);
    EXPECT_EQ(analytics.events.size(), 6u);
    EXPECT_EQ(centre->warningCount(), 0);
    EXPECT_EQ(centre->newsfeedCount(), 0) << "the news item with that id hides too";
    EXPECT_TRUE(centre->findSection(UINotificationCenter::kUndiscovered)->items[0]->shown) << "never touched";
    EXPECT_EQ(centre->badgeCount(), 1);
}

// A warning can name what it is about this time (the track skipped): its
// row shows that text in place of the file's; an empty one keeps the last.
TEST_F(UINotificationCenterTest, AWarningShowsTheTextItWasGiven)
{
    UINotificationCenter* centre = makeFixtureCenter();
    const auto detailOf = [centre](const char* title) {
        const int count = centre->numberOfRows(centre->table());
        for (int r = 0; r < count; ++r) {
            UINotificationRowInfo info;
            centre->fillRow(centre->table(), r, &info);
            if (info.title.toStdString() == title) {
                return info.detail.toStdString();
            }
        }
        return std::string("(no row)");
    };
    centre->setWarningActive("plain", true);
    centre->update();
    EXPECT_EQ(detailOf("Plain"), "No content");
    centre->setWarningText("plain", "\"Song\" was skipped");
    EXPECT_EQ(detailOf("Plain"), "\"Song\" was skipped");
    centre->setWarningText("plain", "");
    EXPECT_EQ(detailOf("Plain"), "\"Song\" was skipped");
    // Only the warning of that id: not one of another, not a news item.
    centre->setWarningActive("lowmemory", true);
    centre->setWarningText("newfeaturedriftmode", "news");
    centre->update();
    EXPECT_EQ(detailOf("Low"), "Storage");
    EXPECT_EQ(detailOf("Drift"), "");
}

TEST_F(UINotificationCenterTest, TappingATopicOpensItsContentOrAsksForItsLink)
{
    testing_support::RecordingAnalytics analytics;
    UINotificationCenter* centre = makeFixtureCenter();
    centre->setWarningActive("plain", true);
    analytics.events.clear();
    const float listX = pageX(centre);
    EXPECT_FLOAT_EQ(listX, 400.0f);

    // Headers and ids naming no item do nothing.
    for (int id : { -1, rowId(9, 0), rowId(0, 7), -5 }) {
        centre->rowTapped(centre->table(), UIPoint(10, 10), id, 1);
    }
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(centre->page()->isPositionAnimating());

    // No content: the link is asked for, the list stays, nothing is logged.
    centre->rowTapped(centre->table(), UIPoint(10, 10), rowId(2, 2), 1);
    std::vector<UIMessage> list = messages();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].getType(), static_cast<uint32_t>(kUIMsgNotificationLink));
    EXPECT_EQ(textOf(list[0], "textstring"), "plain");
    EXPECT_FALSE(centre->page()->isPositionAnimating());
    EXPECT_TRUE(analytics.events.empty());

    // An item layout: shown in the page, which slides in over 0.15 s.
    centre->rowTapped(centre->table(), UIPoint(10, 10), rowId(0, 0), 1);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(analytics.names(), std::vector<std::string> { "Select Notify Topic" });
    EXPECT_EQ(centre->currentItemId(), String("holdloop"));
    EXPECT_FALSE(centre->page()->container()->isHidden());
    EXPECT_GT(centre->page()->container()->childCount(), 0u);
    EXPECT_TRUE(centre->page()->okButton()->isHidden()) << "OK only for warnings";
    step(0.1);
    EXPECT_LT(pageX(centre), listX);
    EXPECT_GT(pageX(centre), 0.0f);
    step(0.06);
    EXPECT_FLOAT_EQ(pageX(centre), 0.0f);

    // An image topic.
    centre->rowTapped(centre->table(), UIPoint(10, 10), rowId(0, 1), 1);
    EXPECT_FALSE(centre->page()->image()->isHidden());
    EXPECT_TRUE(centre->page()->container()->isHidden());

    // A warning with content shows the OK button.
    centre->rowTapped(centre->table(), UIPoint(10, 10), rowId(2, 0), 1);
    EXPECT_FALSE(centre->page()->okButton()->isHidden());
}

// In the phone drawer the centre is 320 points wide: its rows, their
// arrows and the detail page keep to that width, in and out of a topic.
TEST_F(UINotificationCenterTest, TheRowsAndThePageFitACentreOfTheDrawersWidth)
{
    writeNotificationFile(kFixture);
    UINotificationCenter* centre = instantiateHosted<UINotificationCenter>("uinotificationcenter", 320, 350);
    ASSERT_NE(centre, nullptr);
    step(0.2);
    EXPECT_FLOAT_EQ(centre->table()->getWidth(), 320.0f);
    EXPECT_FLOAT_EQ(pageX(centre), 320.0f);
    int arrows = 0;
    for (zo::vekit::UITableCell* cell : centre->table()->visibleCells()) {
        const auto* row = dynamic_cast<zo::kesk::UINotificationTableCell*>(cell);
        ASSERT_NE(row, nullptr);
        EXPECT_FLOAT_EQ(row->getWidth(), 320.0f);
        if (row->arrow() != nullptr && !row->arrow()->isHidden()) {
            ++arrows;
            EXPECT_LE(row->arrow()->getOrigin().x + row->arrow()->getWidth(), 320.0f);
        }
    }
    EXPECT_GT(arrows, 0);
    centre->rowTapped(centre->table(), UIPoint(10, 10), rowId(0, 0), 1);
    step(0.2);
    EXPECT_FLOAT_EQ(pageX(centre), 0.0f);
    EXPECT_FLOAT_EQ(centre->page()->getWidth(), 320.0f);
    EXPECT_FLOAT_EQ(centre->table()->getOrigin().x, -320.0f);
}

TEST_F(UINotificationCenterTest, ButtonsSendTheirMessagesAndGoBackToTheList)
{
    struct Case {
        int id;
        uint32_t sent; // 0: none
        bool back;
        float duration;
    };
    const Case cases[] = {
        { 1500, 0, true, 0.15f },
        { 1501, kUIMsgNotificationVideo, true, 0.15f },
        { 1600, kUIMsgNotificationLink, true, 0.0f },
        { 16003, kUIMsgNotificationAction, true, 0.15f },
        { 16001, kUIMsgOpenUrl, false, 0.0f },
        { 16000, kUIMsgOpenVideo, false, 0.0f },
        { 16004, kUIMsgOpenVideo, false, 0.0f },
    };
    for (const Case& c : cases) {
        m_root = std::make_unique<zo::vekit::UIItem>();
        UINotificationCenter* centre = makeFixtureCenter();
        centre->rowTapped(centre->table(), UIPoint(10, 10), rowId(3, 1), 1);
        step(0.2);
        ASSERT_FLOAT_EQ(pageX(centre), 0.0f);
        messages();
        EXPECT_TRUE(centre->handleMessage(released(c.id, "https://www.turnova.example/x"))) << c.id;
        const std::vector<UIMessage> list = messages();
        if (c.sent == 0) {
            EXPECT_TRUE(list.empty()) << c.id;
        } else {
            ASSERT_EQ(list.size(), 1u) << c.id;
            EXPECT_EQ(list[0].getType(), c.sent) << c.id;
            if (c.sent == kUIMsgOpenUrl || c.sent == kUIMsgOpenVideo) {
                EXPECT_EQ(textOf(list[0], "stringTag"), "https://www.turnova.example/x") << c.id;
            } else {
                EXPECT_EQ(textOf(list[0], "textstring"), "newfeaturemixcloud") << c.id;
            }
            if (c.sent == kUIMsgOpenVideo) {
                bool enable = false;
                EXPECT_TRUE(list[0].getBool("enable", enable) && enable);
            }
        }
        if (!c.back) {
            EXPECT_FALSE(centre->page()->isPositionAnimating()) << c.id;
            EXPECT_FLOAT_EQ(pageX(centre), 0.0f) << c.id << " stays on the topic";
        } else if (c.duration == 0.0f) {
            EXPECT_FALSE(centre->page()->isPositionAnimating()) << c.id;
            EXPECT_FLOAT_EQ(pageX(centre), 400.0f) << c.id << " back at once";
        } else {
            EXPECT_TRUE(centre->page()->isPositionAnimating()) << c.id;
            step(0.1);
            EXPECT_GT(pageX(centre), 0.0f) << c.id;
            EXPECT_LT(pageX(centre), 400.0f) << c.id;
            step(0.06);
            EXPECT_FLOAT_EQ(pageX(centre), 400.0f) << c.id;
        }
    }
    // Other buttons are not the centre's.
    EXPECT_FALSE(makeFixtureCenter()->handleMessage(released(16002)));
    EXPECT_FALSE(makeFixtureCenter()->handleMessage(UIMessage(kUIMsgButtonPressed)));
}

TEST_F(UINotificationCenterTest, TappedVideoLinkStaysActiveUntilTheNativeLayerIsDone)
{
    UINotificationCenter* centre = makeFixtureCenter();
    centre->rowTapped(centre->table(), UIPoint(10, 10), rowId(3, 0), 1);
    step(0.2);
    centre->update();
    zo::vekit::UIItem* found = nullptr;
    ASSERT_TRUE(centre->page()->container()->findChildByName("videolink", found));
    auto* link = dynamic_cast<zo::vekit::UIButton*>(found);
    ASSERT_NE(link, nullptr);
    tap(link->getCenter());
    const std::vector<UIMessage> list = messages();
    ASSERT_EQ(types(list), (std::vector<uint32_t> { kUIMsgButtonPressed, kUIMsgOpenVideo }))
        << "the release is the centre's; the press passes on";
    EXPECT_EQ(textOf(list[1], "stringTag"), "https://www.turnova.example/videos/drift-mode");
    EXPECT_TRUE(link->isActive());
    centre->clearActiveLink();
    EXPECT_FALSE(link->isActive());
}

TEST_F(UINotificationCenterTest, TableCellsShowTopicsAndColouredHeaders)
{
    UINotificationCenter* centre = makeFixtureCenter();
    std::unique_ptr<zo::vekit::UITableCell> made(centre->createCell(centre->table()));
    auto* cell = dynamic_cast<zo::kesk::UINotificationTableCell*>(made.get());
    ASSERT_NE(cell, nullptr);
    UINotificationRowInfo header;
    header.title = "News";
    header.kind = UINotificationRowInfo::kNewsfeedHeader;
    cell->setRowInfo(header);
    EXPECT_FALSE(cell->sectionLabel()->isHidden());
    EXPECT_TRUE(cell->titleLabel()->isHidden());
    EXPECT_TRUE(cell->arrow()->isHidden());
    EXPECT_FALSE(cell->highlight(4)->isHidden());
    for (int kind : { 1, 2, 3 }) {
        EXPECT_TRUE(cell->highlight(kind)->isHidden()) << kind;
    }
    const zo::vekit::UIColor colour = cell->sectionLabel()->getColor();
    EXPECT_NEAR(colour.green, 206 / 255.0f, 1e-3);
    UINotificationRowInfo item;
    item.title = "Drift";
    item.detail = "Body";
    cell->setRowInfo(item);
    EXPECT_FALSE(cell->titleLabel()->isHidden());
    EXPECT_EQ(cell->bodyText()->getText(), String("Body"));
    EXPECT_TRUE(cell->sectionLabel()->isHidden());
    EXPECT_TRUE(cell->highlight(4)->isHidden());
    EXPECT_TRUE(cell->title()->isHidden()) << "the base cell's own label never shows";
}

TEST_F(UINotificationCenterTest, FileErrors)
{
    removeNotificationFile();
    try {
        makeCenter();
        ADD_FAILURE() << "a missing file fails the owner's layout";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "could not find requested resource");
    }

    writeNotificationFile("<document><sectionlist><section type=\"Warnings\">");
    try {
        makeCenter();
        ADD_FAILURE() << "a malformed file fails the owner's layout";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "UINotificationCenter : unable to load notification resources");
    }

    for (const char* text : { "<?xml version=\"1.0\"?><other/>", "<?xml version=\"1.0\"?><document/>" }) {
        m_root = std::make_unique<zo::vekit::UIItem>();
        UINotificationCenter* centre = makeFixtureCenter(text);
        EXPECT_EQ(centre->numberOfRows(centre->table()), 0) << text;
        EXPECT_EQ(centre->badgeCount(), 0) << text;
        EXPECT_EQ(centre->warningCount(), 0) << text;
        EXPECT_EQ(centre->newsfeedCount(), 0) << text;
        centre->discoverFeature("holdloop");
        centre->setWarningActive("lowmemory", true);
        centre->update();
    }

    m_root = std::make_unique<zo::vekit::UIItem>();
    UINotificationCenter* centre = makeFixtureCenter();
    ASSERT_EQ(centre->table()->rowCount(), 6);
    writeNotificationFile("<document>");
    centre->reloadNotifications();
    EXPECT_EQ(centre->table()->rowCount(), 0) << "a failed reload leaves the list empty";
    EXPECT_EQ(centre->badgeCount(), 0);
    writeNotificationFile(kFixture);
    centre->reloadNotifications();
    EXPECT_EQ(centre->table()->rowCount(), 6);
}

} // namespace
