#include "DeckFrameTest.h"

#include <cstdlib>
#include <filesystem>

#include "tests/support/ScratchFolder.h"
#include "vekit/base/Bundle.h"

#include "app/ui/deck/UIBpmControl.h"
#include "app/ui/deck/UIControlBtnGroup.h"
#include "app/ui/deck/UIControlDrawer.h"
#include "app/ui/deck/UIVolumeControl.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UILabel.h"
#include "vekit/ui/UITextLabel.h"

namespace {

using deck_frame_test::param;
using zo::kesk::UIDeckFramePhone;
using zo::vekit::UIMessage;

class PhoneLayoutTest : public deck_frame_test::PhoneFrameTest {
protected:
    int mode(int deckId) const { return trackDeck(deckId)->displayMode(); }
    void button(uint32_t type, int id) { EXPECT_TRUE(send(type, { { "id", id } })); }
    void slideSettled(int layoutId)
    {
        frame->slideToLayout(layoutId);
        settle();
    }
};

TEST_F(PhoneLayoutTest, NewFrameShowsTheMiddleLayoutAndTheFirstRebuildMakesTwoMiniDecks)
{
    EXPECT_EQ(frame->currentLayoutId(), UIDeckFramePhone::kLayoutMiddle);
    EXPECT_FLOAT_EQ(frame->browser()->getHeight(), kHeight) << "parked one screen below, at the frame's size";
    EXPECT_FLOAT_EQ(frame->browser()->getOrigin().y, -kHeight);
    session.decks = { { 1, 0, {} }, { 2, 1, {} }, { 3, 2, {} }, { 4, 3, {} } };
    frame->rebuildDecks();
    ASSERT_EQ(frame->deckViews().size(), 2u) << "positions 2 and 3 get no view on the phone";
    EXPECT_EQ(mode(1), UIDeckFramePhone::kModeMini);
    EXPECT_EQ(mode(2), UIDeckFramePhone::kModeMini);
    EXPECT_EQ(trackDeck(1)->getName(), zo::vekit::String("decka"));
    EXPECT_EQ(frame->topButtons()->getId(), 1);
    EXPECT_EQ(frame->bottomButtons()->getId(), 2);
    EXPECT_GT(trackDeck(1)->getCenter().y, trackDeck(2)->getCenter().y) << "position 0 above position 1";
}

// At start-up the session reports every deck's track, an empty deck's as no
// track with no name; the empty decks keep saying how to load one.
TEST_F(PhoneLayoutTest, EmptyDecksKeepTheLoadHintThroughTheSessionsTrackReport)
{
    const std::string hint = "Tap the cover to load a track";
    session.decks = { { 1, 0, {} }, { 2, 1, {} } };
    frame->rebuildDecks();
    settle();
    UIMessage none(kUIMsgTrackInfo);
    AssetResID().writeToMessage(none);
    none.setString("trackname", zo::vekit::String());
    none.setBool("trackisinvalid", true);
    frame->handleEngineMessage(none);
    settle();
    for (const int id : { 1, 2 }) {
        const zo::vekit::UITextLabel* title = trackDeck(id)->titleLabel();
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->getText().toStdString(), hint) << "deck " << id;
        EXPECT_FALSE(title->isHidden()) << "deck " << id;
    }

    UIMessage loaded(kUIMsgTrackInfo);
    AssetResID(11, 1).writeToMessage(loaded);
    loaded.setString("trackname", zo::vekit::String("First light"));
    session.decks = { { 1, 0, AssetResID(11, 1) }, { 2, 1, {} } };
    zo::kesk::ClipData clip;
    clip.asset = AssetResID(11, 1);
    session.clips = { { 1, clip } };
    frame->rebuildDecks();
    frame->handleEngineMessage(loaded);
    frame->handleEngineMessage(none);
    EXPECT_EQ(trackDeck(1)->titleLabel()->getText().toStdString(), "First light");
    EXPECT_EQ(trackDeck(2)->titleLabel()->getText().toStdString(), hint);
}

TEST_F(PhoneLayoutTest, RebuildRemovesVanishedDecksAndKeepsTheRest)
{
    twoDecks();
    zo::kesk::UIBaseDeck* kept = frame->findDeck(1);
    session.decks = { { 1, 0, {} }, { 5, 1, {} } };
    frame->rebuildDecks();
    EXPECT_EQ(frame->findDeck(1), kept);
    EXPECT_EQ(frame->findDeck(2), nullptr);
    ASSERT_NE(frame->findDeck(5), nullptr);
    EXPECT_EQ(frame->deckViews().size(), 2u);
    EXPECT_EQ(frame->bottomButtons()->getId(), 5);
}

TEST_F(PhoneLayoutTest, SlideFromAToBMakesBFullAndHidesAWhenTheDecksSettle)
{
    twoDecks();
    slideSettled(UIDeckFramePhone::kLayoutA);
    EXPECT_EQ(mode(1), UIDeckFramePhone::kModeFull);
    EXPECT_TRUE(trackDeck(2)->isHidden());
    session.commands.clear();

    frame->slideToLayout(UIDeckFramePhone::kLayoutB);
    ASSERT_FALSE(session.commands.empty());
    EXPECT_EQ(session.commands.front().getType(), kCmdSetPanelFlag);
    EXPECT_TRUE(param<bool>(session.commands.front(), 11)) << "the panel lock comes first";
    EXPECT_EQ(mode(2), UIDeckFramePhone::kModeFull);
    EXPECT_EQ(mode(1), UIDeckFramePhone::kModeMini);
    EXPECT_FALSE(trackDeck(1)->isHidden()) << "visible while sliding";
    settle();
    EXPECT_TRUE(trackDeck(1)->isHidden());
    EXPECT_FALSE(trackDeck(2)->isHidden());
    const Command* unlock = session.last(kCmdSetPanelFlag);
    ASSERT_NE(unlock, nullptr);
    EXPECT_FALSE(param<bool>(*unlock, CommandKey::kEnable)) << "every animation end clears the lock";
    ASSERT_FALSE(session.deferred.empty());
    EXPECT_EQ(session.deferred.back().message.getType(), static_cast<uint32_t>(kUIMsgDeckSettled));
    EXPECT_EQ(session.deferred.back().frames, 1);
}

TEST_F(PhoneLayoutTest, SlideButtonsTapAtOnceAndPeekWhileHeld)
{
    twoDecks();
    slideSettled(UIDeckFramePhone::kLayoutA);

    button(kUIMsgButtonPressed, 2002);
    EXPECT_EQ(frame->currentLayoutId(), UIDeckFramePhone::kLayoutB) << "a tap slides on press";
    button(kUIMsgButtonReleased, 2002);
    EXPECT_EQ(frame->currentLayoutId(), UIDeckFramePhone::kLayoutB) << "and the release does nothing";
    settle();

    slideSettled(UIDeckFramePhone::kLayoutA);
    button(kUIMsgButtonPressed, 2002);
    button(kUIMsgButtonHeld, 2002);
    button(kUIMsgButtonReleased, 2002);
    EXPECT_EQ(frame->currentLayoutId(), UIDeckFramePhone::kLayoutA) << "a held button returns on release";
    EXPECT_EQ(frame->returnLayoutId(), 0);
    EXPECT_EQ(mode(1), UIDeckFramePhone::kModeFull);
    EXPECT_EQ(mode(2), UIDeckFramePhone::kModeMini);

    EXPECT_FALSE(send(kUIMsgButtonPressed, { { "id", 2001 } }));
    EXPECT_EQ(frame->currentLayoutId(), UIDeckFramePhone::kLayoutA) << "the middle button acts on release";
    button(kUIMsgButtonReleased, 2001);
    EXPECT_EQ(frame->currentLayoutId(), UIDeckFramePhone::kLayoutMiddle);
}

// A return layout equal to the button's own layout (pressing A's button
// while A shows, then holding it) applies layout A: its deck shows full.
TEST_F(PhoneLayoutTest, APeekOntoTheShownLayoutKeepsItsDeckFull)
{
    twoDecks();
    slideSettled(UIDeckFramePhone::kLayoutA);
    button(kUIMsgButtonPressed, 2000);
    button(kUIMsgButtonHeld, 2000);
    button(kUIMsgButtonReleased, 2000);
    EXPECT_EQ(frame->currentLayoutId(), UIDeckFramePhone::kLayoutA);
    EXPECT_EQ(mode(1), UIDeckFramePhone::kModeFull);
    EXPECT_EQ(mode(2), UIDeckFramePhone::kModeMini);
}

TEST_F(PhoneLayoutTest, TouchingTheMiniDeckPeeksAtItsLayoutUntilTheTouchEnds)
{
    twoDecks();
    UIMessage touch(kUIMsgDeckTouchState);
    touch.setInt("deckid", 2);
    touch.setBool("enable", true);
    EXPECT_TRUE(frame->handleMessage(touch));
    EXPECT_EQ(frame->currentLayoutId(), UIDeckFramePhone::kLayoutB);
    EXPECT_EQ(frame->touchReturnLayoutId(), UIDeckFramePhone::kLayoutMiddle);
    settle();
    touch.setBool("enable", false);
    EXPECT_TRUE(frame->handleMessage(touch));
    EXPECT_EQ(frame->currentLayoutId(), UIDeckFramePhone::kLayoutMiddle);
    EXPECT_EQ(frame->touchReturnLayoutId(), 0);

    UIMessage unknown(kUIMsgDeckTouchState);
    unknown.setInt("deckid", 42);
    unknown.setBool("enable", true);
    EXPECT_TRUE(frame->handleMessage(unknown));
    EXPECT_EQ(frame->currentLayoutId(), UIDeckFramePhone::kLayoutMiddle);
}

TEST_F(PhoneLayoutTest, APanelMessageForAnOffScreenDeckWaitsForTheSlide)
{
    twoDecks();
    slideSettled(UIDeckFramePhone::kLayoutA);
    UIMessage panel(kUIMsgShowDeckPanel);
    panel.setInt("deckid", 2);
    panel.setInt("DeckUIPos", 1);
    panel.setBool("enable", true);
    frame->handleEngineMessage(panel);
    EXPECT_EQ(frame->currentLayoutId(), UIDeckFramePhone::kLayoutB);
    EXPECT_TRUE(frame->hasPendingDeckMessage());
    settle();
    EXPECT_FALSE(frame->hasPendingDeckMessage()) << "delivered when the deck's slide ended";

    panel.setBool("enable", false);
    slideSettled(UIDeckFramePhone::kLayoutA);
    frame->handleEngineMessage(panel);
    EXPECT_EQ(frame->currentLayoutId(), UIDeckFramePhone::kLayoutA) << "closing needs no slide";
    EXPECT_FALSE(frame->hasPendingDeckMessage());
}

TEST_F(PhoneLayoutTest, BrowserAnimationsEndWithTheControlFlag)
{
    twoDecks();
    frame->openBrowser(0);
    settle();
    const Command* shown = session.last(kCmdSetControlFlagB);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(param<bool>(*shown, CommandKey::kEnable));
    EXPECT_TRUE(trackDeck(1)->isHidden()) << "the open browser covers the decks";

    frame->closeBrowser();
    settle();
    shown = session.last(kCmdSetControlFlagB);
    EXPECT_FALSE(param<bool>(*shown, CommandKey::kEnable));
    EXPECT_TRUE(frame->browser()->isHidden());
    EXPECT_LT(frame->browser()->getCenter().y, 0.0f) << "parked below the frame";
}

TEST_F(PhoneLayoutTest, EngineMessagesToggleAndTapTheBrowser)
{
    twoDecks();
    frame->handleEngineMessage(UIMessage(kUIMsgToggleBrowser));
    EXPECT_TRUE(frame->isPhoneBrowserOpen());
    frame->handleEngineMessage(UIMessage(kUIMsgToggleBrowser));
    EXPECT_FALSE(frame->isPhoneBrowserOpen());

    UIMessage load(kUIMsgBrowserLoadToDeck);
    load.setInt("DeckUIPos", 1);
    frame->handleEngineMessage(load);
    EXPECT_TRUE(frame->isPhoneBrowserOpen());
    EXPECT_EQ(frame->browser()->pendingReveal(), AssetResID(11, 1)) << "a cover-art tap on the position-1 deck";
}

// --- Engine-message delivery to the deck views ---

TEST_F(PhoneLayoutTest, EngineMessagesReachTheirDecksAndNoOthers)
{
    auto* one = new deck_frame_test::RecordingDeck();
    one->setId(1);
    one->setDeckPosition(0);
    auto* two = new deck_frame_test::RecordingDeck();
    two->setId(2);
    two->setDeckPosition(1);
    frame->addDeckView(one);
    frame->addDeckView(two);
    struct Row {
        uint32_t type;
        std::vector<std::pair<const char*, int>> ints;
        bool toOne;
        bool toTwo;
    };
    const std::vector<Row> rows = {
        { 62, { { "deckid", 2 } }, false, true },
        { 62, { { "deckid", 9 } }, false, false },
        { 271, { { "deckid", 1 } }, false, false },
        { 37, {}, true, true },
        { 150, {}, true, true },
        { 66, {}, false, false },
        { 18, { { "deckid", 1 } }, true, false },
        { 22, { { "deckid", 1 } }, false, false },
        { 216, {}, true, true },
        { 110, {}, true, true },
        { 39, {}, true, true },
        { 55, { { "id", 2 } }, false, true },
        { 186, {}, true, true },
        { 186, { { "deckid", 1 } }, true, false },
        { 60, { { "deckid", 2 } }, false, true },
        { 59, { { "deckid", 1 } }, true, false },
        { 129, { { "resid", 0 } }, false, false },
        { 168, {}, false, false },
        { 75, { { "texttype", 155 } }, false, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "type " << row.type);
        one->received.clear();
        two->received.clear();
        UIMessage message(row.type);
        for (const auto& [name, value] : row.ints) {
            message.setInt(name, value);
        }
        frame->handleEngineMessage(message);
        EXPECT_EQ(one->received.size(), row.toOne ? 1u : 0u);
        EXPECT_EQ(two->received.size(), row.toTwo ? 1u : 0u);
    }
    EXPECT_TRUE(messages().empty()) << "none of these goes up";

    // The drawer's own types reach it.
    UIMessage clock(kUIMsgClockText);
    clock.setString("textstring", "12:34");
    frame->handleEngineMessage(clock);
    ASSERT_NE(frame->drawer()->clockText(), nullptr);
    EXPECT_EQ(frame->drawer()->clockText()->text(), "12:34");
}

// --- Beat flashes ---

TEST_F(PhoneLayoutTest, AnAudibleMiniDeckFlashesOnTheBeat)
{
    twoDecks();
    session.audiblePositions = { 0 };
    session.masterTick = 4096; // beat 1
    frame->updateTick(1);
    EXPECT_FLOAT_EQ(frame->playFlashA()->getAlpha(), 0.6f);
    m_clock.advance(0.3);
    m_root->stepAnimations();
    EXPECT_GT(frame->playFlashA()->getAlpha(), 0.0f);
    m_clock.advance(0.31);
    m_root->stepAnimations();
    EXPECT_FLOAT_EQ(frame->playFlashA()->getAlpha(), 0.0f) << "faded out in 0.6 s";

    slideSettled(UIDeckFramePhone::kLayoutA);
    frame->playFlashA()->setAlpha(0.0f);
    session.masterTick = 2 * 4096;
    frame->updateTick(1);
    EXPECT_FLOAT_EQ(frame->playFlashA()->getAlpha(), 0.0f) << "layout A shows deck A full";
}

// Each mini deck flashes on the beats it plays and no longer once it stops.
TEST_F(PhoneLayoutTest, AStoppedDeckNoLongerFlashesWhileTheOtherDoes)
{
    twoDecks();
    std::string flashed;
    for (int beat = 1; beat <= 3; ++beat) {
        session.audiblePositions = beat == 1 ? std::set<int> { 0, 1 } : std::set<int> { 1 };
        frame->playFlashA()->setAlpha(0.0f);
        frame->playFlashB()->setAlpha(0.0f);
        session.masterTick = beat * 4096;
        frame->updateTick(1);
        flashed += frame->playFlashA()->getAlpha() > 0.5f ? 'A' : '-';
        flashed += frame->playFlashB()->getAlpha() > 0.5f ? 'B' : '-';
    }
    EXPECT_EQ(flashed, "AB-B-B") << "deck A stopped after the first beat";
}

TEST_F(PhoneLayoutTest, ANearlyEndedDeckFlashesOnEveryBeatAndHalfBeat)
{
    twoDecks();
    slideSettled(UIDeckFramePhone::kLayoutA);
    session.audiblePositions = { 1 };
    session.nearEndDecks = { 2 };
    trackDeck(2)->setPlaying(true);
    frame->updateBeforeDraw();
    int flashes = 0;
    for (int64_t tick = 4096; tick < 4096 * 3; tick += 1024) {
        frame->endFlashB()->setAlpha(0.0f);
        session.masterTick = tick;
        frame->updateTick(1);
        flashes += frame->endFlashB()->getAlpha() > 0.5f ? 1 : 0;
    }
    EXPECT_EQ(flashes, 4) << "two beats and two half beats in eight quarter steps";
    EXPECT_FLOAT_EQ(frame->playFlashB()->getAlpha(), 0.0f) << "the end flash stands in for the play flash";
}

} // namespace

namespace {

// A bundle whose phone layouts lack most of the screen's children (and
// layout B altogether): each missing child is logged once, and the screen
// runs its slides, messages, ticks and touches without them.
class PhoneBareLayoutTest : public testing_support::AppViewTest {
protected:
    void SetUp() override
    {
        AppViewTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        useDevice(false, 1);
        const char* source = std::getenv("TURNOVA_SOURCE_DIR");
        const std::string resources = std::string(source != nullptr ? source : ".") + "/resources";
        std::filesystem::create_directories(m_bundle / "phone");
        std::filesystem::create_directory_symlink(resources + "/common", m_bundle / "common");
        std::filesystem::create_directory_symlink(resources + "/phone/images", m_bundle / "phone/images");
        std::filesystem::create_directories(m_bundle / "phone/layout");
        for (const char* file :
            { "ControlDrawerPhone.xml", "MediaBrowser.xml", "MediaBrowserSearch.xml", "VolumeControl.xml" }) {
            std::filesystem::copy_file(
                resources + "/phone/layout/" + file, m_bundle / (std::string("phone/layout/") + file));
        }
        const std::string bare = "<?xml version=\"1.0\"?>\n<document>\n<uiitemlist>\n"
                                 "  <uiitem name=\"scrollbtn\" type=\"uibutton\" leftmargin=\"0\" topmargin=\"20\" "
                                 "width=\"50\" height=\"60\"/>\n</uiitemlist>\n</document>\n";
        m_bundle.write("phone/layout/DeckFramePhoneA.xml", bare);
        m_bundle.write("phone/layout/DeckFramePhoneMiddle.xml", bare);
        zo::vekit::Bundle::setMain(
            std::make_shared<zo::vekit::Bundle>(zo::vekit::String(m_bundle.path()), zo::vekit::String("test")));
    }

    testing_support::ScratchFolder m_bundle;
    deck_frame_test::FakeDeckFrameSession session;
    testing_support::LogCapture log;
};

TEST_F(PhoneBareLayoutTest, MissingChildrenAreLoggedOnceAndSkipped)
{
    auto* frame = new UIDeckFramePhone(session);
    m_root->addChild(frame);
    frame->setOriginAndSize(zo::vekit::UIPoint(0, 0), zo::vekit::Size<float>(1136, 640));
    frame->relayoutAnimated(0.0f, 3);
    EXPECT_EQ(log.count("DeckFramePhoneA.xml lacks the child \"btngrouptop\""), 1);
    EXPECT_EQ(log.count("DeckFramePhoneA.xml lacks the child \"controldrawer\""), 1);
    EXPECT_EQ(log.count("DeckFramePhoneB.xml"), 1) << "the missing layout itself";

    for (int layout : { 2000, 2002, 2001 }) {
        frame->slideToLayout(layout);
    }
    for (uint32_t type : { 18u, 22u, 23u, 32u, 33u, 34u, 152u, 216u, 278u, 188u, 252u, 256u, 67u, 110u }) {
        UIMessage message(type);
        message.setInt("deckid", 1);
        message.setInt("DeckUIPos", 0);
        frame->handleEngineMessage(message);
    }
    for (uint32_t type : { 2u, 4u }) {
        for (int id : { 511, 513, 514, 506, 500 }) {
            UIMessage message(type);
            message.setInt("id", id);
            frame->handleMessage(message);
        }
    }
    const zo::vekit::UIPoint p = frame->scrollButton()->getCenter();
    zo::vekit::UIItem* handler = nullptr;
    frame->touchBegan(p, 1, &handler);
    frame->touchMoved(zo::vekit::UIPoint(p.x + 40, p.y), 1);
    frame->touchEnded(zo::vekit::UIPoint(p.x + 40, p.y), 1);
    frame->touchBegan(zo::vekit::UIPoint(600, 20), 2, &handler);
    frame->touchMoved(zo::vekit::UIPoint(600, 400), 2);
    frame->touchEnded(zo::vekit::UIPoint(600, 400), 2);
    for (int i = 0; i < 40; ++i) {
        m_clock.advance(1.0 / 60);
        m_root->stepAnimations();
        frame->updateTick(1);
        frame->updateBeforeDraw();
    }
    frame->closeDrawer();
    frame->updatePaneButtons(1);
    EXPECT_EQ(log.count("DeckFramePhoneA.xml lacks the child \"btngrouptop\""), 1) << "logged once, at the lookup";
}

} // namespace

namespace {

class PhoneScreenMessagesTest : public deck_frame_test::PhoneFrameTest { };

TEST_F(PhoneScreenMessagesTest, ClosingTheDrawerBouncesOnceAndHidesIt)
{
    twoDecks();
    frame->handleEngineMessage(UIMessage(kUIMsgCloseDrawer));
    EXPECT_EQ(frame->drawerHintState(), 12);
    EXPECT_FALSE(frame->drawer()->isHidden());
    EXPECT_TRUE(frame->drawerTab()->isHidden());
    std::vector<int> states;
    for (int i = 0; i < 120 && frame->drawerHintState() != UIDeckFramePhone::kDrawerIdle; ++i) {
        const int before = frame->drawerHintState();
        frames(1);
        if (frame->drawerHintState() != before) {
            states.push_back(frame->drawerHintState());
        }
    }
    EXPECT_EQ(states, (std::vector<int> { 13, 14, 15, 11 }));
    EXPECT_TRUE(frame->drawer()->isHidden());
    EXPECT_FALSE(frame->drawerTab()->isHidden());
    EXPECT_FLOAT_EQ(frame->drawer()->getOrigin().x + frame->drawer()->getWidth(), 0.0f);
}

// A drawer the frame closes (an upload ends, a reminder) is closed: it stays
// shut when the decks come back, and a drag on the scroll button opens it again.
TEST_F(PhoneScreenMessagesTest, ADrawerTheFrameClosesIsClosed)
{
    twoDecks();
    settle();
    frame->openDrawer(551);
    settle();
    ASSERT_TRUE(frame->isDrawerOpen());
    frame->closeDrawer();
    settle();
    EXPECT_FALSE(frame->isDrawerOpen());
    frame->setDecksVisible(true);
    EXPECT_TRUE(frame->drawer()->isHidden()) << "the decks shown again bring no drawer along";

    const zo::vekit::UIPoint p = frame->scrollButton()->getCenter();
    zo::vekit::UIItem* handler = nullptr;
    frame->touchBegan(p, 1, &handler);
    frame->touchMoved(zo::vekit::UIPoint(p.x + 40, p.y), 1);
    frame->touchMoved(zo::vekit::UIPoint(kWidth / 2, p.y), 1);
    frame->touchEnded(zo::vekit::UIPoint(kWidth / 2, p.y), 1);
    settle();
    EXPECT_TRUE(frame->isDrawerOpen());
    EXPECT_FLOAT_EQ(frame->drawer()->getOrigin().x, 0.0f);
}

// The left column's buttons, tapped where they show: the mixer opens the
// drawer on its volume page (and the drawer counts as found), the gear opens
// the browser on the preferences.
TEST_F(PhoneScreenMessagesTest, TheLeftColumnReachesTheMixerAndThePreferences)
{
    twoDecks();
    settle();
    const auto tapChild = [&](const char* name) {
        zo::vekit::UIItem* button = nullptr;
        ASSERT_TRUE(frame->findChildByName(zo::vekit::String(name), button)) << name;
        tap(button->getCenter());
        settle();
    };
    tapChild("mixerbtn");
    EXPECT_TRUE(frame->isDrawerOpen());
    EXPECT_FALSE(frame->drawer()->isHidden());
    EXPECT_FLOAT_EQ(frame->drawer()->getOrigin().x, 0.0f);
    EXPECT_FALSE(frame->drawer()->volumeControl()->isHidden());
    EXPECT_TRUE(frame->drawer()->bpmControl()->isHidden());
    EXPECT_EQ(session.count(kCmdUserFoundDrawer), 1);
    frame->closeDrawer();
    settle();
    ASSERT_TRUE(frame->drawer()->isHidden());

    tapChild("prefsbtn");
    EXPECT_TRUE(frame->isPhoneBrowserOpen());
    EXPECT_TRUE(frame->browser()->isPreferencesOpen());
    zo::vekit::UIItem* preferences = nullptr;
    ASSERT_TRUE(frame->browser()->findChildByName(zo::vekit::String("prefs"), preferences))
        << "the browser's layout holds the preferences screen";
    EXPECT_FALSE(preferences->isHidden());
}

// The full-screen browser hides the decks' browse button: its mode column
// carries the way back, tapped where it shows.
TEST_F(PhoneScreenMessagesTest, TheBrowserLeadsBackToTheDecks)
{
    twoDecks();
    settle();
    zo::vekit::UIItem* browse = nullptr;
    ASSERT_TRUE(frame->findChildByName(zo::vekit::String("browsebtn"), browse));
    tap(browse->getCenter());
    settle();
    ASSERT_TRUE(frame->isPhoneBrowserOpen());
    zo::vekit::UIItem* back = nullptr;
    ASSERT_TRUE(frame->browser()->findChildByName(zo::vekit::String("decksbtn"), back));
    ASSERT_FALSE(back->isHidden());
    tap(back->getCenter());
    settle();
    EXPECT_FALSE(frame->isPhoneBrowserOpen());
    EXPECT_TRUE(frame->browser()->isHidden());
}

TEST_F(PhoneScreenMessagesTest, UploadStatusAndCancelTellTheBrowserWhetherItMayUpload)
{
    UIMessage status(kUIMsgUploadStatus);
    status.setBool("enable", true);
    frame->handleEngineMessage(status);
    EXPECT_FALSE(frame->browser()->isUploadIdle());
    status.setBool("enable", false);
    frame->handleEngineMessage(status);
    EXPECT_TRUE(frame->browser()->isUploadIdle());

    frame->browser()->setUploadAvailable(false);
    EXPECT_TRUE(send(kUIMsgButtonReleased, { { "id", 514 } }));
    EXPECT_TRUE(frame->browser()->isUploadIdle());
    EXPECT_EQ(session.commandIds(), (std::vector<int> { kCmdCancelMixUpload, kCmdOpenMixcloudProfile }));
    EXPECT_EQ(frame->drawerHintState(), 12) << "the drawer closes";
}

TEST_F(PhoneScreenMessagesTest, OtherTextFieldsPassUpAndDrawTimesAreReported)
{
    UIMessage field(kUIMsgShowTextEntry);
    field.setInt("texttype", 155);
    EXPECT_TRUE(frame->handleMessage(field));
    EXPECT_EQ(types(messages()), (std::vector<uint32_t> { kUIMsgShowTextEntry }));
    field.setInt("texttype", 3);
    EXPECT_FALSE(frame->handleMessage(field));

    log.take();
    frame->handleEngineMessage(UIMessage(kUIMsgDebugDrawTimes));
    EXPECT_EQ(log.count(" ** DeckFrame draw time"), 1);
    EXPECT_EQ(log.count("FlashingImages draw time"), 1);
    EXPECT_EQ(log.count("DropShadow draw time"), 1);
}

TEST_F(PhoneScreenMessagesTest, EnteringSearchRefreshesTheLibraryOnlyOnce)
{
    frame->handleEngineMessage(UIMessage(kUIMsgEnterSearch));
    EXPECT_TRUE(frame->browser()->isSearchActive());
    frame->handleEngineMessage(UIMessage(kUIMsgEnterSearch));
    EXPECT_EQ(session.count(kCmdAssetMgrRefresh), 1);

    frame->openBrowser(0);
    UIMessage submitted(kUIMsgTextFieldReturn);
    submitted.setInt("texttype", 154);
    frame->handleEngineMessage(submitted);
    ASSERT_EQ(session.deferred.size(), 1u);
    EXPECT_EQ(session.deferred[0].message.getType(), static_cast<uint32_t>(kUIMsgExitSearch));
    EXPECT_EQ(session.deferred[0].frames, 15);
    EXPECT_EQ(types(messages()), (std::vector<uint32_t> { kUIMsgNotifyButtonShown }));
}

} // namespace
