#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PrefsViewTest.h"
#include "app/ui/deck/DeckViewTypes.h"
#include "app/ui/prefs/UIHardwareDebug.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/Command.h"
#include "vekit/base/ICCommandHandler.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UISlider.h"
#include "vekit/ui/UITextLabel.h"

using prefs_test::flag;
using prefs_test::integer;
using prefs_test::message;
using prefs_test::real;
using zo::kesk::UIHardwareDebug;
using zo::vekit::Size;
using zo::vekit::UIPoint;

namespace {

// Keeps every command the page sends, in order.
class RecordingCommands : public ICCommandHandler {
public:
    void handleCommand(Command& command) override { commands.push_back(command); }
    std::vector<int> ids() const
    {
        std::vector<int> out;
        for (const Command& c : commands) {
            out.push_back(c.getType());
        }
        return out;
    }
    std::vector<Command> take()
    {
        std::vector<Command> out;
        out.swap(commands);
        return out;
    }
    std::vector<Command> commands;
};

int intKey(const Command& c, int key)
{
    int value = -999;
    c.getParam(key, value);
    return value;
}

bool boolKey(const Command& c, int key)
{
    bool value = false;
    EXPECT_TRUE(c.getParam(key, value)) << "command " << c.getType() << " key " << key;
    return value;
}

float floatKey(const Command& c, int key)
{
    float value = -999.0f;
    c.getParam(key, value);
    return value;
}

class UIHardwareDebugTest : public prefs_test::PrefsViewTest {
protected:
    void SetUp() override
    {
        PrefsViewTest::SetUp();
        ASSERT_TRUE(zo::kesk::deckViewTypesRegistered());
        UIHardwareDebug::setCommandHandler(&m_commands);
        UIHardwareDebug::setSearchHistoryClearer([this] { ++m_searchClears; });
    }
    void TearDown() override
    {
        UIHardwareDebug::setCommandHandler(nullptr);
        UIHardwareDebug::setSearchHistoryClearer(nullptr);
        PrefsViewTest::TearDown();
    }
    UIHardwareDebug* makePage()
    {
        auto* page = new UIHardwareDebug();
        m_root->addChild(page);
        page->setOriginAndSize(UIPoint(0, 0), Size<float>(760, 400));
        return page;
    }
    void press(UIHardwareDebug* page, int id)
    {
        EXPECT_TRUE(page->handleMessage(message(kUIMsgButtonPressed, { integer("id", id) })));
    }
    void release(UIHardwareDebug* page, int id)
    {
        EXPECT_TRUE(page->handleMessage(message(kUIMsgButtonReleased, { integer("id", id) })));
    }
    // The controls shown, by the three-character prefix of their names.
    static std::vector<std::string> shownPrefixes(UIHardwareDebug* page)
    {
        std::vector<std::string> out;
        for (zo::vekit::UIItem* child : page->getChildren()) {
            const std::string name = child->name().toStdString();
            if (name.size() > 3 && name[2] == '_' && !child->isHidden()) {
                const std::string prefix = name.substr(0, 3);
                if (out.empty() || out.back() != prefix) {
                    out.push_back(prefix);
                }
            }
        }
        return out;
    }

    RecordingCommands m_commands;
    int m_searchClears = 0;
};

TEST_F(UIHardwareDebugTest, StartsOnTheEmptyPageAndCyclesThroughEveryPageWithItsFlag)
{
    prefs_test::ToggleSetting toggles({ { zo::kesk::kFeatureHardwareEmulationOverlay, true } });
    UIHardwareDebug* page = makePage();
    EXPECT_FALSE(page->nextScreen()->isHidden());
    EXPECT_EQ(page->shownPage(), 0);
    EXPECT_EQ(page->title()->getText().toStdString(), "");
    EXPECT_TRUE(shownPrefixes(page).empty());
    std::vector<Command> sent = m_commands.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].getType(), kCmdSetHardwareConnected);
    EXPECT_FALSE(boolKey(sent[0], CommandKey::kEnable));

    struct Step {
        int page;
        const char* title;
        const char* prefix;
        bool hardware;
    };
    const std::vector<Step> steps = {
        { 1, "Floating Cue and Restart", "fc_", false },
        { 2, "Browser Encoder", "be_", false },
        { 3, "Tempo Slider and Grid Edit", "ts_", false },
        { 4, "Beat Jump", "bj_", true },
        { 5, "General Debug", "gd_", true },
        { 6, "Hot Cue and Slicer", "hc_", false },
        { 0, "", nullptr, false },
        { 1, "Floating Cue and Restart", "fc_", false },
    };
    for (const Step& step : steps) {
        release(page, 50); // the next-screen button
        EXPECT_EQ(page->shownPage(), step.page);
        EXPECT_EQ(page->title()->getText().toStdString(), step.title);
        EXPECT_EQ(shownPrefixes(page),
            step.prefix != nullptr ? std::vector<std::string> { step.prefix } : std::vector<std::string> {});
        sent = m_commands.take();
        ASSERT_EQ(sent.size(), 1u) << "page " << step.page;
        EXPECT_EQ(sent[0].getType(), kCmdSetHardwareConnected);
        EXPECT_EQ(boolKey(sent[0], CommandKey::kEnable), step.hardware) << "page " << step.page;
    }
    EXPECT_FALSE(page->nextScreen()->isHidden()) << "the button is on no page";
}

TEST_F(UIHardwareDebugTest, PageControlsAreButtonsThenSlidersThenJogWheels)
{
    UIHardwareDebug* page = makePage();
    const zo::kesk::UIHWDbgConfig* tempo = page->page(3);
    ASSERT_NE(tempo, nullptr);
    std::vector<std::string> names;
    for (zo::vekit::UIItem* control : tempo->controls) {
        names.push_back(control->name().toStdString());
    }
    ASSERT_EQ(names.size(), 13u);
    EXPECT_EQ(names[0], "ts_keylockA") << "buttons first, in layout order";
    EXPECT_EQ(names[10], "ts_tempoSliderA");
    EXPECT_EQ(names[11], "ts_tempoSliderB");
    EXPECT_EQ(names[12], "ts_jogWheelA");
    EXPECT_TRUE(page->page(0)->controls.empty());
}

TEST_F(UIHardwareDebugTest, WithoutTheToggleTheNextScreenButtonHides)
{
    UIHardwareDebug* page = makePage();
    EXPECT_TRUE(page->nextScreen()->isHidden());
    EXPECT_EQ(page->shownPage(), 0);
}

TEST_F(UIHardwareDebugTest, PagesWithoutControlsAreSkipped)
{
    testing_support::ScratchFolder bundle;
    bundle.write("common/layout/HardwareDebug.xml",
        "<?xml version=\"1.0\"?><document><uiitemlist>"
        "<uiitem name=\"title\" type=\"uitext\" leftmargin=\"0\" topmargin=\"0\" width=\"100\" height=\"20\"/>"
        "<uiitem name=\"nextscreen\" type=\"uibutton\" id=\"50\" leftmargin=\"0\" topmargin=\"30\" width=\"60\" "
        "height=\"30\"/>"
        "<uiitem name=\"be_back\" type=\"uibutton\" id=\"582\" leftmargin=\"0\" topmargin=\"60\" width=\"60\" "
        "height=\"30\"/>"
        "<uiitem name=\"hc_pad1\" type=\"uibutton\" id=\"650\" leftmargin=\"0\" topmargin=\"90\" width=\"60\" "
        "height=\"30\"/>"
        "</uiitemlist></document>");
    zo::vekit::Bundle::setMain(
        std::make_shared<zo::vekit::Bundle>(zo::vekit::String(bundle.path()), zo::vekit::String("test")));
    testing_support::LogCapture log;
    UIHardwareDebug* page = makePage();
    EXPECT_EQ(log.count("HardwareDebug.xml lacks the child \"ts_tempoSliderA\""), 1);
    m_commands.take();
    page->nextPage();
    EXPECT_EQ(page->shownPage(), 2) << "no \"fc_\" control: page 1 is skipped";
    page->nextPage();
    EXPECT_EQ(page->shownPage(), 6);
    page->nextPage();
    EXPECT_EQ(page->shownPage(), 0);
    EXPECT_EQ(m_commands.ids(), (std::vector<int> { 133, 133, 133 }));
    // The missing tempo controls are checked, not used.
    EXPECT_TRUE(page->handleMessage(message(kUIMsgSliderChanged, { integer("id", 22000), real("fvalue", 0.5f) })));
    press(page, 22006);
}

TEST_F(UIHardwareDebugTest, PressesAndReleasesSendTheControllerCommands)
{
    UIHardwareDebug* page = makePage();
    m_commands.take();
    struct Case {
        int type; // 1 press, 2 release
        int id;
        int command;
        int deck; // key 2; -1 = absent
    };
    const std::vector<Case> cases = {
        { 1, 374, 48, 0 },
        { 1, 376, 48, 1 },
        { 1, 375, 48, 0 },
        { 2, 375, 49, 0 },
        { 2, 377, 49, 1 },
        { 1, 378, 127, 0 },
        { 1, 379, 127, 1 },
        { 2, 576, 202, -1 },
        { 2, 578, 77, 0 },
        { 2, 579, 77, 1 },
        { 2, 584, 65, 0 },
        { 2, 595, 65, 1 },
        { 2, 586, 66, 0 },
        { 2, 597, 66, 1 },
        { 1, 650, 169, 0 },
        { 1, 657, 169, 0 },
        { 2, 653, 170, 0 },
        { 1, 22006, 132, 0 },
        { 1, 22007, 132, 1 },
        { 1, 22008, 118, -1 },
        { 1, 22011, 131, -1 },
        { 2, 582, 75, -1 },
        { 2, 580, 76, -1 },
        { 1, 701, 176, 0 },
        { 2, 701, 38, 0 },
    };
    for (const Case& c : cases) {
        if (c.type == 1) {
            press(page, c.id);
        } else {
            release(page, c.id);
        }
        std::vector<Command> sent = m_commands.take();
        ASSERT_EQ(sent.size(), 1u) << "id " << c.id;
        EXPECT_EQ(sent[0].getType(), c.command) << "id " << c.id;
        if (c.deck >= 0) {
            EXPECT_EQ(intKey(sent[0], CommandKey::kDeckPosition), c.deck) << "id " << c.id;
        } else {
            EXPECT_FALSE(sent[0].hasParam(CommandKey::kDeckPosition)) << "id " << c.id;
        }
    }
    // The keys that go with them.
    press(page, 374);
    EXPECT_TRUE(boolKey(m_commands.take()[0], 57)) << "restart";
    press(page, 375);
    EXPECT_FALSE(m_commands.take()[0].hasParam(CommandKey::kShift)) << "floating cue";
    press(page, 655);
    EXPECT_EQ(intKey(m_commands.take()[0], 39), 5);
    release(page, 581);
    Command scroll = m_commands.take()[0];
    EXPECT_EQ(intKey(scroll, CommandKey::kSteps), -1);
    EXPECT_FALSE(boolKey(scroll, CommandKey::kShift));
    press(page, 22009);
    EXPECT_FALSE(boolKey(m_commands.take()[0], 12));
    press(page, 22010);
    EXPECT_TRUE(boolKey(m_commands.take()[0], 12));
    release(page, 587);
    Command loop = m_commands.take()[0];
    EXPECT_EQ(intKey(loop, CommandKey::kSteps), -1);
    EXPECT_FALSE(boolKey(loop, CommandKey::Loop::kBeatJumpHeld));
    // The keylock buttons flip their look with each press.
    EXPECT_TRUE(dynamic_cast<zo::vekit::UIButton*>(page->page(3)->controls[0])->isActive());
    // Unknown ids and other message types are consumed without effect.
    press(page, 12345);
    release(page, 999);
    EXPECT_TRUE(page->handleMessage(message(kUIMsgSwitchChanged, { integer("id", 50) })));
    EXPECT_TRUE(page->handleMessage(message(kUIMsgSliderChanged, { integer("id", 7), real("fvalue", 1) })));
    EXPECT_TRUE(m_commands.take().empty());
    EXPECT_EQ(page->shownPage(), 0);
    release(page, 589);
    EXPECT_EQ(m_searchClears, 1);
    EXPECT_TRUE(m_commands.take().empty());
}

TEST_F(UIHardwareDebugTest, HeldModifiersChangeLaterCommands)
{
    UIHardwareDebug* page = makePage();
    m_commands.take();
    press(page, 588);
    release(page, 584);
    release(page, 594);
    std::vector<Command> sent = m_commands.take();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].getType(), 42) << "deck A's modifier is held";
    EXPECT_EQ(intKey(sent[0], CommandKey::kSteps), 1);
    EXPECT_EQ(sent[1].getType(), 65) << "deck B's is not";
    release(page, 586);
    EXPECT_TRUE(boolKey(m_commands.take()[0], 49));
    release(page, 588);
    release(page, 584);
    EXPECT_EQ(m_commands.take()[0].getType(), 65);

    press(page, 583); // shift
    sent = m_commands.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].getType(), 32);
    release(page, 578);
    sent = m_commands.take();
    EXPECT_EQ(sent[0].getType(), 78);
    EXPECT_EQ(intKey(sent[0], CommandKey::kDeckPosition), 0);
    release(page, 582);
    EXPECT_TRUE(boolKey(m_commands.take()[0], 57));
    release(page, 583);
    EXPECT_EQ(m_commands.take()[0].getType(), 33);
    release(page, 578);
    EXPECT_EQ(m_commands.take()[0].getType(), 77);
}

TEST_F(UIHardwareDebugTest, JogCommandsFollowTheHeldJogOptions)
{
    UIHardwareDebug* page = makePage();
    m_commands.take();
    press(page, 701); // first option of deck A (sends 176)
    press(page, 700); // second option of deck A
    m_commands.take();
    page->handleMessage(message(kUIMsgJogTouchBegan, { integer("id", 590), integer("playPos", 0) }));
    page->handleMessage(message(
        kUIMsgJogRotated, { integer("id", 590), real("fvalue", 2.5f), real("rotation", 0.1f), integer("playPos", 0) }));
    page->handleMessage(message(kUIMsgJogTouchEnded, { integer("id", 590), integer("playPos", 0) }));
    std::vector<Command> sent = m_commands.take();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].getType(), 120);
    EXPECT_TRUE(boolKey(sent[0], CommandKey::kEnable));
    EXPECT_EQ(sent[1].getType(), 121);
    EXPECT_FLOAT_EQ(floatKey(sent[1], CommandKey::Jog::kSpeed), 2.5f);
    EXPECT_FLOAT_EQ(floatKey(sent[1], CommandKey::Jog::kRotation), 0.1f);
    EXPECT_EQ(sent[2].getType(), 121);
    EXPECT_FLOAT_EQ(floatKey(sent[2], CommandKey::Jog::kSpeed), 0.0f);
    EXPECT_TRUE(boolKey(sent[2], CommandKey::kFinalUpdate));
    for (const Command& c : sent) {
        EXPECT_EQ(intKey(c, CommandKey::kDeckPosition), 0);
    }
    release(page, 700);
    m_commands.take();
    page->handleMessage(message(kUIMsgJogTouchBegan, { integer("playPos", 0) }));
    EXPECT_EQ(m_commands.take()[0].getType(), 130) << "only the first option";
    // Deck B with nothing held, and a position that names no deck.
    page->handleMessage(message(kUIMsgJogRotated, { integer("id", 591), real("fvalue", 1), real("rotation", 1) }));
    page->handleMessage(message(kUIMsgJogTouchBegan, { integer("playPos", 7) }));
    sent = m_commands.take();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].getType(), 119);
    EXPECT_EQ(intKey(sent[0], CommandKey::kDeckPosition), 1);
    EXPECT_EQ(sent[1].getType(), 119);
    EXPECT_EQ(intKey(sent[1], CommandKey::kDeckPosition), 7);
}

TEST_F(UIHardwareDebugTest, TempoSlidersStartCentredAndReportTheirValue)
{
    UIHardwareDebug* page = makePage();
    for (zo::vekit::UISlider* slider : { page->tempoSliderA(), page->tempoSliderB() }) {
        EXPECT_FLOAT_EQ(slider->getValue(), 0.0f);
        EXPECT_TRUE(slider->m_momentum);
        EXPECT_TRUE(slider->isTouchable());
    }
    m_commands.take();
    EXPECT_TRUE(page->handleMessage(message(kUIMsgSliderChanged, { integer("id", 22001), real("fvalue", -0.25f) })));
    EXPECT_FLOAT_EQ(page->tempoSliderB()->getValue(), -0.25f);
    EXPECT_FLOAT_EQ(page->tempoSliderA()->getValue(), 0.0f);
    std::vector<Command> sent = m_commands.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].getType(), kCmdTempoFader);
    EXPECT_FLOAT_EQ(floatKey(sent[0], CommandKey::Tempo::kFaderValue), -0.25f);
    EXPECT_EQ(intKey(sent[0], CommandKey::kDeckPosition), 1);
}

TEST_F(UIHardwareDebugTest, TouchesOnTheBackgroundReachWhatLiesBelow)
{
    auto* below = new zo::vekit::UIButton();
    m_root->addChild(below);
    below->setOriginAndSize(UIPoint(0, 0), Size<float>(760, 400));
    prefs_test::ToggleSetting toggles({ { zo::kesk::kFeatureHardwareEmulationOverlay, true } });
    UIHardwareDebug* page = makePage();
    zo::vekit::UIItem* hit = nullptr;
    ASSERT_TRUE(m_root->hitTest(UIPoint(700, 200), hit));
    EXPECT_EQ(hit, below);
    const UIPoint next = page->nextScreen()->getCenter();
    ASSERT_TRUE(m_root->hitTest(next, hit));
    EXPECT_EQ(hit, page->nextScreen());
    // A real tap on the button turns the page.
    m_commands.take();
    touchDown(next);
    touchUp(next);
    EXPECT_EQ(page->shownPage(), 1);
    EXPECT_TRUE(messages().empty()) << "the page consumes its controls' messages";
}

// The jog wheel is the deck's, made from the layout by its type name: a
// drag on its ring reaches the page as jog messages of deck A.
TEST_F(UIHardwareDebugTest, DraggingTheJogWheelSendsDeckAJogCommands)
{
    prefs_test::ToggleSetting toggles({ { zo::kesk::kFeatureHardwareEmulationOverlay, true } });
    UIHardwareDebug* page = makePage();
    page->nextPage();
    page->nextPage();
    page->nextPage();
    ASSERT_EQ(page->shownPage(), 3);
    zo::vekit::UIItem* wheel = nullptr;
    ASSERT_TRUE(page->findChildByName("ts_jogWheelA", wheel));
    zo::vekit::UIItem* outer = nullptr;
    ASSERT_TRUE(wheel->findChildByName("scrollwheelouter", outer));
    zo::vekit::UIItem* inner = nullptr;
    ASSERT_TRUE(wheel->findChildByName("scrollwheelinner", inner));
    const UIPoint c = outer->getCenter();
    const float r = (outer->getWidth() + inner->getWidth()) / 4; // on the ring
    m_commands.take();
    touchDown(UIPoint(c.x + r, c.y));
    for (int i = 1; i <= 3; ++i) {
        m_clock.advance(0.02);
        const float a = 0.2f * static_cast<float>(i);
        touchMove(UIPoint(c.x + r * std::cos(a), c.y + r * std::sin(a)));
    }
    touchUp(UIPoint(c.x + r * std::cos(0.6f), c.y + r * std::sin(0.6f)));
    std::vector<Command> sent = m_commands.take();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent.front().getType(), 119);
    EXPECT_TRUE(boolKey(sent.front(), 11));
    EXPECT_EQ(sent.back().getType(), 119);
    EXPECT_TRUE(boolKey(sent.back(), 17));
    for (std::size_t i = 1; i + 1 < sent.size(); ++i) {
        EXPECT_EQ(sent[i].getType(), 119);
        EXPECT_TRUE(sent[i].hasParam(CommandKey::Jog::kRotation)) << "a turn";
    }
    for (const Command& command : sent) {
        EXPECT_EQ(intKey(command, CommandKey::kDeckPosition), 0) << "deck A";
    }
}

} // namespace
