/*
 * Feeds the tablet deck header battery, plug and notification values and reads the outcome back
 * from real widgets. The fixture hangs the widgets under m_root and gives the header their
 * pointers through setItems(), which comes before the first update. Charge and plug news share
 * message type 67 and differ in the field they carry, "fvalue" or "enable". The header remembers
 * its battery level between messages, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/ui/frames/TabletDeckHeader.h"
#include "tests/support/ui/AppViewTest.h"
#include "vekit/base/UIMessage.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UITextLabel.h"
#include "vekit/ui/UITriStateButton.h"

namespace {

using zo::kesk::TabletDeckHeader;
using zo::vekit::String;
using zo::vekit::UIMessage;

class TabletDeckHeaderTest : public testing_support::AppViewTest {
protected:
    void SetUp() override
    {
        // The base class's own set-up runs first, before any widget is hung under its m_root.
        AppViewTest::SetUp();
        TabletDeckHeader::Items items;
        items.batteryText = add(new zo::vekit::UITextLabel());
        items.batteryImage = add(new zo::vekit::UIImage());
        items.notifyBadge = add(new zo::vekit::UIImage());
        items.notifyBadge2 = add(new zo::vekit::UIImage());
        items.notifyText = add(new zo::vekit::UITextLabel());
        items.notifyButton = add(new zo::vekit::UITriStateButton());
        header.setItems(items);
    }
    // Returns the item with its own type, so it can be created, hung under m_root and stored in
    // one expression.
    template <typename T> T* add(T* item)
    {
        m_root->addChild(item);
        return item;
    }
    UIMessage battery(float charge)
    {
        UIMessage message(67);
        message.setFloat(String("fvalue"), charge);
        return message;
    }
    UIMessage plugged(bool on)
    {
        UIMessage message(67);
        message.setBool(String("enable"), on);
        return message;
    }
    std::string percent() const { return header.items().batteryText->getText().toStdString(); }
    std::string image() const { return header.items().batteryImage->imageName().toStdString(); }

    TabletDeckHeader header;
    // Handed to each showBattery() call, which writes the plug state into it: a plug message
    // changes it, a charge reading leaves it alone.
    bool pluggedIn = false;
};

TEST_F(TabletDeckHeaderTest, BatteryShowsPercentAndLevelImage)
{
    struct Case {
        float charge;
        const char* text;
        int index;
    };
    // Level 1 is the fullest, 4 the emptiest. A charge exactly on a border falls to the emptier
    // side: 0.76 gives 1 but 0.75 gives 2, 0.5 gives 3 and 0.25 gives 4.
    const Case cases[] = {
        { 0.9f, "90%", 1 },
        { 0.76f, "76%", 1 },
        { 0.75f, "75%", 2 },
        { 0.5f, "50%", 3 },
        { 0.3f, "30%", 3 },
        { 0.25f, "25%", 4 },
        { 0.1f, "10%", 4 },
        { 0.0f, "0%", 4 },
        { 1.0f, "100%", 1 },
    };
    for (const Case& c : cases) {
        header.showBattery(battery(c.charge), pluggedIn);
        EXPECT_EQ(percent(), c.text) << c.charge;
        EXPECT_EQ(header.batteryLevel(), c.index) << c.charge;
        EXPECT_EQ(image(), TabletDeckHeader::batteryImageName(c.index).toStdString()) << c.charge;
    }
    EXPECT_EQ(TabletDeckHeader::batteryImageName(3).toStdString(), "frame/batterymeter_3_.png");
    EXPECT_FALSE(pluggedIn);
}

TEST_F(TabletDeckHeaderTest, SameLevelDoesNotSetTheImageAgainAndPluggingSwapsIt)
{
    header.showBattery(battery(0.9f), pluggedIn);
    EXPECT_EQ(image(), "frame/batterymeter_1_.png");
    // Stand-in image: a second reading of the same level must leave it.
    header.items().batteryImage->setImage(String("marker.png"), true);
    // 0.8 is still above 0.75, so the level stays 1 while the text moves on.
    header.showBattery(battery(0.8f), pluggedIn);
    EXPECT_EQ(image(), "marker.png");
    EXPECT_EQ(percent(), "80%");

    header.showBattery(plugged(true), pluggedIn);
    EXPECT_TRUE(pluggedIn);
    EXPECT_EQ(image(), "frame/batterymeter_plugged.png");
    header.showBattery(plugged(false), pluggedIn);
    EXPECT_FALSE(pluggedIn);
    // The image of the remembered level has to come back although the level itself never changed,
    // so skipping an equal level must not apply after a plug message.
    EXPECT_EQ(image(), "frame/batterymeter_1_.png");
    EXPECT_EQ(percent(), "80%");
}

TEST_F(TabletDeckHeaderTest, UnknownOrDamagedChargeKeepsTheMeter)
{
    header.showBattery(battery(0.3f), pluggedIn);
    ASSERT_EQ(image(), "frame/batterymeter_3_.png");
    // -1 is the platform's "unknown": no number, the image stays.
    header.showBattery(battery(-1.0f), pluggedIn);
    EXPECT_EQ(percent(), "");
    EXPECT_EQ(image(), "frame/batterymeter_3_.png");
    // The level is kept with the image, so unplugging later still has a level to return to.
    EXPECT_EQ(header.batteryLevel(), 3);

    header.showBattery(battery(0.3f), pluggedIn);
    header.showBattery(battery(std::nanf("")), pluggedIn);
    // Unlike -1, a reading that is not a number leaves the text as it was, too.
    EXPECT_EQ(percent(), "30%");
    EXPECT_EQ(image(), "frame/batterymeter_3_.png");

    // Out-of-range readings convert without overflow.
    header.showBattery(battery(std::numeric_limits<float>::infinity()), pluggedIn);
    EXPECT_EQ(header.batteryLevel(), 1);
    header.showBattery(battery(1e30f), pluggedIn);
    EXPECT_EQ(header.batteryLevel(), 1);

    // Unplugged before any reading: the full meter.
    TabletDeckHeader fresh;
    fresh.setItems(header.items());
    fresh.showBattery(plugged(false), pluggedIn);
    EXPECT_EQ(image(), "frame/batterymeter_1_.png");
}

TEST_F(TabletDeckHeaderTest, BadgeShowsOneOrTwoDigitsOnlyWithNotificationsOn)
{
    const auto& items = header.items();
    struct Case {
        bool show;
        int count;
        bool text;
        bool oneDigit;
        bool twoDigits;
    };
    // The badge changes between 9 and 10, as each width has its own image. Zero and negative
    // counts hide text and badges alike, as does switching notifications off.
    const Case cases[] = {
        { true, 0, false, false, false },
        { true, 1, true, true, false },
        { true, 9, true, true, false },
        { true, 10, true, false, true },
        { false, 10, false, false, false },
        { true, -3, false, false, false },
    };
    for (const Case& c : cases) {
        header.setShowNotifications(c.show);
        header.setBadgeCount(c.count);
        EXPECT_EQ(!items.notifyText->isHidden(), c.text) << c.count;
        EXPECT_EQ(!items.notifyBadge->isHidden(), c.oneDigit) << c.count;
        EXPECT_EQ(!items.notifyBadge2->isHidden(), c.twoDigits) << c.count;
        if (c.text) {
            EXPECT_EQ(items.notifyText->getText().toStdString(), std::to_string(c.count));
        }
    }
    header.showWarnings(true);
    EXPECT_TRUE(items.notifyButton->isThirdState());
}

TEST_F(TabletDeckHeaderTest, MissingItemsAreSkipped)
{
    // setItems() is not called, so the updates below have no widget to write to and must still run
    // through.
    TabletDeckHeader bare;
    bare.showBattery(battery(0.5f), pluggedIn);
    bare.showBattery(plugged(true), pluggedIn);
    bare.setShowNotifications(true);
    bare.setBadgeCount(12);
    bare.showTempo(UIMessage(39));
    bare.showClock(UIMessage(68));
    bare.showNotificationBlock(false);
    bare.showWarnings(true);
    // State is kept without widgets: 0.5 still gives level 3, the plug message does not alter that
    // level, and pluggedIn is still written.
    EXPECT_EQ(bare.batteryLevel(), 3);
    EXPECT_TRUE(pluggedIn);
}

} // namespace
