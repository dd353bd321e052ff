#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>

#include "DeckViewTest.h"
#include "app/ui/deck/DeckViewTypes.h"
#include "app/ui/deck/UIControlBtnGroup.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"

using zo::kesk::UIControlBtnGroup;
using zo::vekit::Size;
using zo::vekit::UIPoint;

namespace {

constexpr int kDeckId = 2;
constexpr double kFrame = 1.0 / 60.0;

const char* const kChildNames[] = { "play", "loop", "loophw", "playmini", "loopmini", "loopminihw", "fx", "eq",
    "fxglow", "eqglow", "divider", "controlbuttongroup_overlay", "trackanalysisstatus_frame", "playloadbg" };

class UIControlBtnGroupTest : public deck_test::DeckViewTest {
protected:
    UIControlBtnGroup* makeGroup()
    {
        auto* group = new UIControlBtnGroup();
        group->setId(kDeckId);
        m_root->addChild(group);
        group->setOriginAndSize(UIPoint(0, 0), Size<float>(314, 64));
        return group;
    }
    zo::vekit::UIItem* child(UIControlBtnGroup* group, const char* name)
    {
        zo::vekit::UIItem* found = nullptr;
        group->findChildByName(name, found);
        return found;
    }
    UIPoint centreOf(UIControlBtnGroup* group, const char* name) { return child(group, name)->getCenter(); }
    std::map<std::string, bool> visibility(UIControlBtnGroup* group)
    {
        std::map<std::string, bool> shown;
        for (const char* name : kChildNames) {
            if (zo::vekit::UIItem* item = child(group, name)) {
                shown[name] = !item->isHidden();
            }
        }
        return shown;
    }
    // Pane-button messages of the group only (the toolkit's own held and
    // released messages travel on beside them).
    std::vector<uint32_t> groupTypes()
    {
        std::vector<uint32_t> out;
        for (const zo::vekit::UIMessage& message : messages()) {
            if (message.getType() >= 24) {
                EXPECT_EQ(intOf(message, message.getType() == 287 ? "deckid" : "id"), kDeckId);
                out.push_back(message.getType());
            }
        }
        return out;
    }
};

TEST_F(UIControlBtnGroupTest, PlayTapSendsPlayOrDismissesTheAnalysisBlock)
{
    ASSERT_TRUE(zo::kesk::deckViewTypesRegistered());
    UIControlBtnGroup* group = makeGroup();
    const UIPoint play = centreOf(group, "play");
    tap(play);
    std::vector<zo::vekit::UIMessage> sent = messages();
    // The play button's own down message is not the group's and travels on.
    ASSERT_EQ(types(sent), std::vector<uint32_t>({ (uint32_t)kUIMsgButtonPressed, (uint32_t)kUIMsgPlayPressed }));
    EXPECT_EQ(intOf(sent[1], "id"), kDeckId);

    group->setAnalysisProgress(true, 0.5f);
    EXPECT_TRUE(child(group, "play")->isHidden());
    EXPECT_FALSE(child(group, "playloadbg")->isHidden());
    tap(play);
    sent = messages();
    ASSERT_EQ(
        types(sent), std::vector<uint32_t>({ (uint32_t)kUIMsgButtonPressed, (uint32_t)kUIMsgDismissLoadingBlock }));
    EXPECT_EQ(intOf(sent[1], "deckid"), kDeckId);
}

TEST_F(UIControlBtnGroupTest, ReleasesOutsideTheirBounds)
{
    UIControlBtnGroup* group = makeGroup();
    // Play released outside: nothing from the group, the button-up goes on.
    touchDown(centreOf(group, "play"));
    touchUp(UIPoint(900, 900));
    EXPECT_EQ(
        types(messages()), std::vector<uint32_t>({ (uint32_t)kUIMsgButtonPressed, (uint32_t)kUIMsgButtonReleased }));
    // Loop likewise.
    touchDown(centreOf(group, "loop"));
    touchUp(UIPoint(900, 900));
    EXPECT_EQ(
        types(messages()), std::vector<uint32_t>({ (uint32_t)kUIMsgButtonPressed, (uint32_t)kUIMsgButtonReleased }));
    // FX and EQ always report their release.
    touchDown(centreOf(group, "fx"));
    touchUp(UIPoint(900, 900));
    EXPECT_EQ(groupTypes(), std::vector<uint32_t>({ 26, 28 }));
    touchDown(centreOf(group, "eq"));
    touchUp(UIPoint(900, 900));
    EXPECT_EQ(groupTypes(), std::vector<uint32_t>({ 29, 31 }));
    tap(centreOf(group, "loop"));
    EXPECT_EQ(groupTypes(), std::vector<uint32_t>({ 25 }));
}

TEST_F(UIControlBtnGroupTest, HeldPaneButtonRepeatsItsHeldMessageEveryFrameFromHalfASecond)
{
    UIControlBtnGroup* group = makeGroup();
    const UIPoint fx = centreOf(group, "fx");
    touchDown(fx);
    const double pressed = m_clock.now();
    std::vector<uint32_t> sent = groupTypes();
    int heldBefore = 0;
    int heldAfter = 0;
    while (m_clock.now() - pressed < 1.0) {
        m_clock.advance(kFrame);
        group->update();
        for (uint32_t type : groupTypes()) {
            sent.push_back(type);
            if (type == kUIMsgFxButtonHeld) {
                (m_clock.now() - pressed > 0.5 ? heldAfter : heldBefore) += 1;
            }
        }
    }
    touchUp(fx);
    for (uint32_t type : groupTypes()) {
        sent.push_back(type);
    }
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent.front(), static_cast<uint32_t>(kUIMsgFxButtonPressed));
    EXPECT_EQ(sent.back(), static_cast<uint32_t>(kUIMsgFxButtonReleased));
    EXPECT_EQ(heldBefore, 0);
    // Every frame of the second half second reports the hold.
    EXPECT_GE(heldAfter, 28);
    EXPECT_EQ(static_cast<int>(sent.size()), heldAfter + 2);
}

TEST_F(UIControlBtnGroupTest, BlockedRowIgnoresEveryTouchUntilTheBlockEnds)
{
    UIControlBtnGroup* group = makeGroup();
    group->setLoading(true);
    EXPECT_FALSE(child(group, "controlbuttongroup_overlay")->isHidden());
    for (const char* name : { "play", "loop", "fx", "eq" }) {
        const UIPoint p = centreOf(group, name);
        touchDown(p);
        touchUp(p);
        EXPECT_TRUE(messages().empty()) << name;
    }
    group->setAnalysisProgress(false, 0.0f);
    EXPECT_TRUE(child(group, "controlbuttongroup_overlay")->isHidden());
    tap(centreOf(group, "play"));
    tap(centreOf(group, "loop"));
    tap(centreOf(group, "fx"));
    tap(centreOf(group, "eq"));
    EXPECT_EQ(groupTypes(), std::vector<uint32_t>({ 24, 25, 26, 28, 29, 31 }));
}

TEST_F(UIControlBtnGroupTest, AnalysisBlockLeavesOnlyTheStandInPlayButtonLive)
{
    UIControlBtnGroup* group = makeGroup();
    group->setAnalysisProgress(true, 0.0f);
    EXPECT_TRUE(child(group, "trackanalysisstatus_frame")->isHidden()) << "no progress yet";
    group->setAnalysisProgress(true, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(child(group, "trackanalysisstatus_frame")->isHidden()) << "NaN counts as no progress";
    group->setAnalysisProgress(true, 0.5f);
    EXPECT_FALSE(child(group, "trackanalysisstatus_frame")->isHidden());
    for (const char* name : { "fx", "eq", "loop" }) {
        EXPECT_FALSE(child(group, name)->isTouchable()) << name;
    }
    EXPECT_TRUE(child(group, "playloadbg")->isTouchable());
    // The stand-in sits on the play button's place.
    EXPECT_FLOAT_EQ(child(group, "playloadbg")->getCenter().x, child(group, "play")->getCenter().x);
    EXPECT_FLOAT_EQ(child(group, "playloadbg")->getCenter().y, child(group, "play")->getCenter().y);
}

TEST_F(UIControlBtnGroupTest, MiniSwitchingOnTabletSwapsTheButtonSets)
{
    UIControlBtnGroup* group = makeGroup();
    EXPECT_TRUE(group->isMiniLayoutLoaded());
    const std::size_t children = group->childCount();
    const float playWidth = child(group, "play")->getWidth();
    group->setMini(true);
    EXPECT_EQ(group->childCount(), children) << "the mini layout is applied, never instantiated";
    EXPECT_NE(child(group, "fx")->getCenter().x, 0.0f);
    std::map<std::string, bool> shown = visibility(group);
    EXPECT_FALSE(shown["play"]);
    EXPECT_TRUE(shown["playmini"]);
    EXPECT_FALSE(shown["loop"]);
    EXPECT_FALSE(shown["loophw"]);
    EXPECT_TRUE(shown["loopmini"]);
    EXPECT_FALSE(shown["loopminihw"]);
    EXPECT_FALSE(shown["divider"]);
    EXPECT_NE(child(group, "play")->getWidth(), playWidth);
    EXPECT_FLOAT_EQ(child(group, "playloadbg")->getCenter().x, child(group, "playmini")->getCenter().x);
    EXPECT_FLOAT_EQ(
        child(group, "trackanalysisstatus_frame")->getCenter().x, child(group, "playmini")->getCenter().x + 0.5f);
    EXPECT_FALSE(child(group, "playloadbg")->getClipRect().size.width == 0.0f) << "clipped to the mini play button";

    group->setLoopText("4");
    shown = visibility(group);
    EXPECT_TRUE(shown["loopminihw"]);
    EXPECT_FALSE(shown["loopmini"]);
    group->setMini(false);
    shown = visibility(group);
    EXPECT_TRUE(shown["play"]);
    EXPECT_FALSE(shown["playmini"]);
    EXPECT_TRUE(shown["loop"]) << "the full layout shows the plain loop";
    EXPECT_TRUE(shown["loophw"]) << "and the loop with its size while there is text";
    EXPECT_TRUE(shown["divider"]);
    EXPECT_EQ(child(group, "play")->getWidth(), playWidth);
    tap(centreOf(group, "play"));
    EXPECT_EQ(groupTypes(), std::vector<uint32_t>({ 24 }));
}

TEST_F(UIControlBtnGroupTest, MiniOnPhoneChangesNoVisibility)
{
    useDevice(false, 2);
    UIControlBtnGroup* group = makeGroup();
    EXPECT_FALSE(group->isMiniLayoutLoaded());
    const std::map<std::string, bool> before = visibility(group);
    group->setMini(true);
    EXPECT_EQ(visibility(group), before);
    EXPECT_FALSE(group->isMiniLayoutLoaded());
}

TEST_F(UIControlBtnGroupTest, LevelsAreClampedGlowAlphas)
{
    UIControlBtnGroup* group = makeGroup();
    EXPECT_FLOAT_EQ(child(group, "fxglow")->getAlpha(), 0.0f);
    group->setFxLevel(0.25f);
    group->setEqLevel(std::numeric_limits<float>::quiet_NaN());
    group->setOriginAndSize(UIPoint(10, 10), Size<float>(314, 64));
    EXPECT_FLOAT_EQ(child(group, "fxglow")->getAlpha(), 0.25f);
    EXPECT_FLOAT_EQ(child(group, "eqglow")->getAlpha(), 0.0f);
    group->setEqLevel(7.0f);
    EXPECT_FLOAT_EQ(child(group, "eqglow")->getAlpha(), 1.0f);
}

// Layouts of the test's own making, in a scratch bundle.
class UIControlBtnGroupLayoutTest : public UIControlBtnGroupTest {
protected:
    void useLayout(const std::string& items)
    {
        namespace fs = std::filesystem;
        const fs::path folder = fs::path(m_bundle.path()) / "common" / "layout";
        fs::create_directories(folder);
        for (const char* file : { "ControlBtnGroup.xml", "ControlBtnGroupMini.xml" }) {
            std::ofstream(folder / file) << "<?xml version=\"1.0\"?>\n<document><uiitemlist>" << items
                                         << "</uiitemlist></document>\n";
        }
        zo::vekit::Bundle::setMain(
            std::make_shared<zo::vekit::Bundle>(zo::vekit::String(m_bundle.path()), zo::vekit::String("test")));
    }
    testing_support::ScratchFolder m_bundle;
};

TEST_F(UIControlBtnGroupLayoutTest, EmptyLoopTextWithoutSizeButtonsShowsThePlainLoopOfTheLayout)
{
    useLayout(R"(<uiitem name="play" type="uibutton" id="370" leftmargin="4" topmargin="4" width="50" height="50"/>
        <uiitem name="loop" type="uibutton" id="371" leftmargin="60" topmargin="4" width="50" height="50"/>
        <uiitem name="loopmini" type="uibutton" id="371" leftmargin="60" topmargin="4" width="40" height="50"/>
        <uiitem name="fx" type="uibutton" id="372" leftmargin="120" topmargin="4" width="50" height="50"/>
        <uiitem name="eq" type="uibutton" id="373" leftmargin="180" topmargin="4" width="50" height="50"/>
        <uiitem name="fxglow" type="uiimage"/><uiitem name="eqglow" type="uiimage"/>
        <uiitem name="controlbuttongroup_overlay" type="uiimage"/>
        <uiitem name="trackanalysisstatus_frame" type="uiframeanimator"/>
        <uiitem name="playloadbg" type="uibutton" id="370" width="50" height="50"/>)");
    UIControlBtnGroup* group = makeGroup();
    group->setLoopText("8");
    EXPECT_FALSE(child(group, "loop")->isHidden()) << "no size button: the plain loop stays";
    group->setLoopText("");
    EXPECT_FALSE(child(group, "loop")->isHidden());
    EXPECT_TRUE(child(group, "loopmini")->isHidden());
    group->setMini(true);
    group->setLoopText("");
    EXPECT_TRUE(child(group, "loop")->isHidden());
    EXPECT_FALSE(child(group, "loopmini")->isHidden());
}

TEST_F(UIControlBtnGroupLayoutTest, MissingOrMistypedChildrenAreLoggedAndSkipped)
{
    useLayout(R"(<uiitem name="play" type="uiimage" leftmargin="4" topmargin="4" width="50" height="50"/>
        <uiitem name="fx" type="uibutton" id="372" leftmargin="120" topmargin="4" width="50" height="50"/>)");
    testing_support::LogCapture log;
    UIControlBtnGroup* group = makeGroup();
    EXPECT_EQ(log.count("ControlBtnGroup.xml lacks the child \"play\""), 1);
    EXPECT_EQ(log.count("ControlBtnGroup.xml lacks the child \"eq\""), 1);
    group->setMini(true);
    group->setMini(false);
    group->setLoopText("2");
    group->setLoading(true);
    group->setAnalysisProgress(true, 0.5f);
    group->setAnalysisProgress(false, 0.0f);
    group->setPlayActive(true);
    group->setLoopActive(true);
    group->setFxLevel(0.5f);
    group->setEqLevel(0.5f);
    group->update();
    EXPECT_FALSE(group->containsControlPoint(UIPoint(10, 10)));
    tap(centreOf(group, "fx"));
    EXPECT_EQ(groupTypes(), std::vector<uint32_t>({ 26, 28 }));
}

} // namespace
