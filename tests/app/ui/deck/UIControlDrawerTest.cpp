#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "DeckViewTest.h"
#include "app/ui/deck/UIBpmControl.h"
#include "app/ui/deck/UIControlDrawer.h"
#include "app/ui/deck/UIVolumeControl.h"
#include "app/ui/panels/UINotificationCenter.h"
#include "app/ui/panels/UIUploadProgressPanel.h"
#include "vekit/base/FeatureToggles.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UILabel.h"
#include "vekit/ui/UIProgressBar.h"
#include "vekit/ui/UISlider.h"
#include "vekit/ui/UITextLabel.h"
#include "vekit/ui/UITriStateButton.h"

using zo::kesk::UIControlDrawer;
using zo::vekit::Size;
using zo::vekit::String;
using zo::vekit::UIMessage;
using zo::vekit::UIPoint;

namespace {

class UIControlDrawerTest : public deck_test::DeckViewTest {
protected:
    void SetUp() override
    {
        DeckViewTest::SetUp();
        useDevice(false, 2);
    }
    void TearDown() override
    {
        zo::vekit::FeatureToggles::install(zo::vekit::FeatureToggles({}));
        DeckViewTest::TearDown();
    }
    UIControlDrawer* makeDrawer()
    {
        auto* drawer = new UIControlDrawer();
        m_root->addChild(drawer);
        drawer->setOriginAndSize(UIPoint(0, 0), Size<float>(320, 420));
        return drawer;
    }
    zo::vekit::UIButton* tab(UIControlDrawer* drawer, int id)
    {
        for (zo::vekit::UIButton* button : drawer->tabButtons()) {
            if (button->getId() == id) {
                return button;
            }
        }
        return nullptr;
    }
    static UIMessage battery(const float* charge, const bool* charging)
    {
        UIMessage message(kUIMsgBattery);
        if (charge != nullptr) {
            message.setFloat("fvalue", *charge);
        }
        if (charging != nullptr) {
            message.setBool("enable", *charging);
        }
        return message;
    }
    static UIMessage textAndEnable(uint32_t type, const char* text, bool enable)
    {
        UIMessage message(type);
        message.setString("textstring", String(text));
        message.setBool("enable", enable);
        return message;
    }
    static std::string imageOf(zo::vekit::UIImage* image) { return image->imageName().toStdString(); }
};

TEST_F(UIControlDrawerTest, TabsShowOnePageAtATime)
{
    UIControlDrawer* drawer = makeDrawer();
    std::vector<int> ids;
    for (zo::vekit::UIButton* button : drawer->tabButtons()) {
        ids.push_back(button->getId());
    }
    EXPECT_EQ(ids, (std::vector<int> { 551, 504, 509, 510 })) << "document order, without the reset button";
    struct Case {
        int id;
        bool tempo, volume, notifications, upload;
    };
    const Case cases[] = {
        { 504, false, true, false, false },
        { 509, false, false, true, false },
        { 510, false, false, false, true },
        { 551, true, false, false, false },
    };
    EXPECT_TRUE(tab(drawer, 551)->isActive()) << "the tempo page comes first";
    for (const Case& c : cases) {
        EXPECT_TRUE(drawer->selectTab(c.id));
        for (zo::vekit::UIButton* button : drawer->tabButtons()) {
            EXPECT_EQ(button->isActive(), button->getId() == c.id) << c.id;
        }
        EXPECT_EQ(drawer->bpmControl()->isHidden(), !c.tempo) << c.id;
        EXPECT_EQ(drawer->bpmGlowText()->isHidden(), !c.tempo) << c.id;
        EXPECT_EQ(drawer->bpmText()->isHidden(), c.tempo) << c.id;
        EXPECT_EQ(drawer->heartOn()->isHidden(), !c.tempo) << c.id;
        EXPECT_EQ(drawer->heartOff()->isHidden(), c.tempo) << c.id;
        EXPECT_EQ(drawer->volumeControl()->isHidden(), !c.volume) << c.id;
        EXPECT_EQ(drawer->notificationCenter()->isHidden(), !c.notifications) << c.id;
        EXPECT_EQ(drawer->uploadPanel()->isHidden(), !c.upload) << c.id;
    }
    EXPECT_FALSE(drawer->selectTab(506));
    EXPECT_TRUE(tab(drawer, 551)->isActive()) << "an unknown id changes nothing";
}

TEST_F(UIControlDrawerTest, TabReleasesAreConsumedUnknownIdsPassOn)
{
    UIControlDrawer* drawer = makeDrawer();
    zo::vekit::UIButton* volume = tab(drawer, 504);
    touchDown(volume->getCenter());
    touchUp(UIPoint(volume->getCenter().x, volume->getCenter().y - 300));
    EXPECT_TRUE(volume->isActive()) << "released outside its bounds";
    EXPECT_EQ(types(messages()), std::vector<uint32_t> { kUIMsgButtonPressed });

    // The record button's release is no tab: it reaches the frame.
    tap(drawer->volumeControl()->recordButton()->getCenter());
    const std::vector<UIMessage> list = messages();
    ASSERT_EQ(types(list), (std::vector<uint32_t> { kUIMsgButtonPressed, kUIMsgButtonReleased }));
    EXPECT_EQ(intOf(list[1], "id"), 1304);
    EXPECT_TRUE(volume->isActive());
}

TEST_F(UIControlDrawerTest, BatteryShowsPercentageAndMeter)
{
    struct Case {
        float charge;
        const char* text;
        int image;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { 1.0f, "100%", 1 },
        { 0.75f, "75%", 2 },
        { 0.5f, "50%", 3 },
        { 0.25f, "25%", 4 },
        { 0.0f, "0%", 4 },
        { 1.5f, "100%", 1 }, // held to 0..1
        { -0.5f, "0%", 4 },
    };
    for (const Case& c : cases) {
        m_root = std::make_unique<zo::vekit::UIItem>();
        UIControlDrawer* drawer = makeDrawer();
        drawer->handleEngineMessage(battery(&c.charge, nullptr));
        EXPECT_EQ(drawer->batteryText()->text(), c.text) << c.charge;
        EXPECT_EQ(imageOf(drawer->batteryImage()), "frame/iph_batterymeter_" + std::to_string(c.image) + "_.png")
            << c.charge;
        const bool plugged = true;
        drawer->handleEngineMessage(battery(&c.charge, &plugged));
        EXPECT_EQ(imageOf(drawer->batteryImage()), "frame/iph_batterymeter_plugged.png") << c.charge;
        const bool unplugged = false;
        drawer->handleEngineMessage(battery(nullptr, &unplugged));
        EXPECT_EQ(imageOf(drawer->batteryImage()), "frame/iph_batterymeter_" + std::to_string(c.image) + "_.png")
            << c.charge << " the stored level";
        drawer->handleEngineMessage(battery(&nan, nullptr));
        EXPECT_EQ(drawer->batteryText()->text(), c.text) << "NaN is no reading";
    }

    // Only "enable" false before any level: image 1.
    m_root = std::make_unique<zo::vekit::UIItem>();
    UIControlDrawer* drawer = makeDrawer();
    drawer->batteryImage()->setImage(String("frame/iph_batterymeter_3_.png"), false);
    const bool unplugged = false;
    drawer->handleEngineMessage(battery(nullptr, &unplugged));
    EXPECT_EQ(imageOf(drawer->batteryImage()), "frame/iph_batterymeter_1_.png");
}

TEST_F(UIControlDrawerTest, BadgeShowsTheCountWhenEnabledWithTwoDigitArtFromTen)
{
    UIControlDrawer* drawer = makeDrawer();
    // The bundled notification file: six features to try and three news items.
    ASSERT_EQ(drawer->notificationCenter()->badgeCount(), 9);
    drawer->updateBadge();
    EXPECT_TRUE(drawer->badge()->isHidden()) << "not enabled";
    EXPECT_TRUE(drawer->badgeText()->isHidden());

    UIMessage enable(kUIMsgShowNotifications);
    enable.setBool("enable", true);
    drawer->handleEngineMessage(enable);
    EXPECT_FALSE(drawer->badge()->isHidden());
    EXPECT_TRUE(drawer->badgeTwoDigits()->isHidden());
    EXPECT_EQ(drawer->badgeText()->getText(), String("9"));
    EXPECT_FALSE(drawer->notifyButton()->isThirdState());

    drawer->handleEngineMessage(textAndEnable(kUIMsgNotifyWarning, "lowmemory", true));
    EXPECT_TRUE(drawer->badge()->isHidden());
    EXPECT_FALSE(drawer->badgeTwoDigits()->isHidden());
    EXPECT_EQ(drawer->badgeText()->getText(), String("10"));
    EXPECT_TRUE(drawer->notifyButton()->isThirdState()) << "a warning is active";

    drawer->handleEngineMessage(textAndEnable(kUIMsgWarningState, "lowmemory", true));
    EXPECT_FALSE(drawer->notifyButton()->isThirdState()) << "182 inverts";
    EXPECT_EQ(drawer->badgeText()->getText(), String("9"));

    UIMessage discovered(kUIMsgFeatureDiscovered);
    discovered.setString("Name", String("holdloop"));
    drawer->handleEngineMessage(discovered);
    EXPECT_EQ(drawer->badgeText()->getText(), String("8"));

    enable.setBool("enable", false);
    drawer->handleEngineMessage(enable);
    EXPECT_TRUE(drawer->badge()->isHidden());
    EXPECT_TRUE(drawer->badgeTwoDigits()->isHidden());
    EXPECT_TRUE(drawer->badgeText()->isHidden());
}

TEST_F(UIControlDrawerTest, UploadTabAppearsWithAnUploadAndGoesOnlyWhenDismissed)
{
    UIControlDrawer* drawer = makeDrawer();
    UIMessage off(kUIMsgUploadStatus);
    off.setBool("enable", false);
    off.setInt("ivalue", 3);
    drawer->handleEngineMessage(off);
    EXPECT_TRUE(drawer->uploadButton()->isHidden());

    UIMessage failed(kUIMsgUploadStatus);
    failed.setInt("ivalue", 3);
    failed.setFloat("fvalue", 0.5f);
    drawer->handleEngineMessage(failed);
    EXPECT_FALSE(drawer->uploadButton()->isHidden());
    EXPECT_TRUE(drawer->uploadButton()->isThirdState());
    EXPECT_EQ(drawer->uploadPanel()->state(), 3);
    EXPECT_FLOAT_EQ(drawer->uploadPanel()->progressBar()->getValue(), 0.75f);

    drawer->handleEngineMessage(off);
    EXPECT_FALSE(drawer->uploadButton()->isHidden()) << "enable false leaves it";
    EXPECT_EQ(drawer->uploadPanel()->state(), 3);

    UIMessage uploading(kUIMsgUploadStatus);
    uploading.setInt("ivalue", 2);
    drawer->handleEngineMessage(uploading);
    EXPECT_FALSE(drawer->uploadButton()->isThirdState());

    ASSERT_TRUE(drawer->selectTab(510));
    drawer->dismissUploadTab();
    EXPECT_TRUE(drawer->uploadButton()->isHidden());
    EXPECT_TRUE(tab(drawer, 551)->isActive());
    EXPECT_TRUE(drawer->uploadPanel()->isHidden());
}

TEST_F(UIControlDrawerTest, LeavingTheTempoPageEndsAPressOnTheWheelCentre)
{
    UIControlDrawer* drawer = makeDrawer();
    touchDown(drawer->bpmControl()->getCenter());
    ASSERT_TRUE(drawer->bpmControl()->isCentreHeld());
    messages();
    drawer->selectTab(509);
    const std::vector<UIMessage> list = messages();
    ASSERT_EQ(types(list), std::vector<uint32_t> { kUIMsgTempoWheelActive });
    bool enable = true;
    EXPECT_TRUE(list[0].getBool("enable", enable));
    EXPECT_FALSE(enable);
    EXPECT_FALSE(drawer->bpmControl()->isCentreHeld());
}

TEST_F(UIControlDrawerTest, ResetButtonNeedsItsToggleAndHoldsForTwoSeconds)
{
    EXPECT_TRUE(makeDrawer()->resetButton()->isHidden());
    zo::vekit::FeatureToggles::install(
        zo::vekit::FeatureToggles({ { 3, "hardware_emulation_overlay" } }, { { 3, true } }));
    m_root = std::make_unique<zo::vekit::UIItem>();
    UIControlDrawer* drawer = makeDrawer();
    zo::vekit::UIButton* reset = drawer->resetButton();
    ASSERT_FALSE(reset->isHidden());
    touchDown(reset->getCenter());
    messages();
    for (int i = 0; i < 110; ++i) {
        m_clock.advance(1.0 / 60);
        drawer->update();
    }
    EXPECT_TRUE(messages().empty()) << "not held before 2 s";
    for (int i = 0; i < 15; ++i) {
        m_clock.advance(1.0 / 60);
        drawer->update();
    }
    std::vector<UIMessage> list = messages();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0].getType(), static_cast<uint32_t>(kUIMsgButtonHeld));
    EXPECT_EQ(intOf(list[0], "id"), 506);
    drawer->cancelResetHold();
    EXPECT_FALSE(reset->isPressed());
    messages();
    drawer->update();
    EXPECT_TRUE(messages().empty()) << "the held message stops";
}

TEST_F(UIControlDrawerTest, StatusTextsAndRecordingFollowTheEngine)
{
    UIControlDrawer* drawer = makeDrawer();
    UIMessage tempo(kUIMsgMasterTempo);
    tempo.setFloat("fvalue", 126.04f);
    drawer->handleEngineMessage(tempo);
    EXPECT_EQ(drawer->bpmText()->text(), "126.0");
    EXPECT_EQ(drawer->bpmGlowText()->text(), "126.0");
    ASSERT_NE(drawer->bpmControl()->tempoLabel(), nullptr);
    EXPECT_EQ(drawer->bpmControl()->tempoLabel()->text(), "126.0") << "the wheel's centre reads the tempo";
    drawer->handleEngineMessage(UIMessage(kUIMsgMasterTempo));
    EXPECT_EQ(drawer->bpmText()->text(), "120.0");
    EXPECT_EQ(drawer->bpmControl()->tempoLabel()->text(), "120.0");

    UIMessage clock(kUIMsgClockText);
    clock.setString("textstring", String("21:07"));
    drawer->handleEngineMessage(clock);
    EXPECT_EQ(drawer->clockText()->text(), "21:07");
    drawer->handleEngineMessage(UIMessage(kUIMsgClockText));
    EXPECT_EQ(drawer->clockText()->text(), "");

    UIMessage recording(kUIMsgRecordingState);
    recording.setBool("enable", true);
    drawer->handleEngineMessage(recording);
    EXPECT_TRUE(drawer->volumeControl()->recordButton()->isActive());
    EXPECT_TRUE(dynamic_cast<zo::vekit::UITriStateButton*>(tab(drawer, 504))->isThirdState());
    drawer->handleEngineMessage(UIMessage(kUIMsgRecordingState));
    EXPECT_FALSE(drawer->volumeControl()->recordButton()->isActive());

    drawer->setRecordEnabled(false);
    EXPECT_FALSE(drawer->volumeControl()->recordButton()->isTouchable());

    UIMessage master(kUIMsgMasterVolume);
    master.setFloat("fvalue", 0.3f);
    drawer->handleEngineMessage(master);
    EXPECT_FLOAT_EQ(drawer->volumeControl()->masterSlider()->getValue(), 0.3f);
}

} // namespace
