/*
 * Drives the preference components directly, without a whole session, and checks what a command
 * posts, stores and asks of its surroundings. PreferenceParts wires the components to a fake
 * session and fake links; its run() offers a command to the preferences first and to the
 * controller if they decline. Messages are collected from the session with take(), while outward
 * calls and commands pile up in `links.calls` and `links.ran` until a test clears them. Settings
 * and flags outlive a command, so the table tests build new parts for each case.
 */
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/session_manager/preferences/ConnectedController.h"
#include "core/session_manager/preferences/Notices.h"
#include "core/session_manager/preferences/Preferences.h"
#include "support/FakePreferenceLinks.h"
#include "tests/support/session/FakeSessionServices.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/CommandKeys.h"
#include "vekit/base/UIMessageType.h"

namespace {

using namespace session_test;
using testing_support::FakeSessionServices;
using zo::kesk::ConnectedController;
using zo::kesk::Notices;
using zo::kesk::Preferences;
using zo::vekit::String;
using zo::vekit::UIMessage;

// The three components of the preferences as the session builds them, on fakes.
struct PreferenceParts {
    // The order of these members is the order of construction: `notices` takes the session and
    // links, `preferences` also takes the notices, and `controller` takes all four. Moving one up
    // would hand it an object not yet built.
    FakeSessionServices session { FakeSessionServices::Home::kScratch, 100.0 };
    FakePreferenceLinks links;
    Notices notices { session, links };
    Preferences preferences { session, links, notices };
    ConnectedController controller { session, links, preferences, notices };

    // The command through the family that executes it; the messages it posted.
    std::vector<UIMessage> run(Command command)
    {
        // The `||` stops at the first taker, so the controller sees a command only when the
        // preferences return false. A command that neither takes fails the check below.
        const bool handled = preferences.handlePreferenceCommand(command, 0, nullptr)
            || controller.handleControllerCommand(command, 0, nullptr);
        EXPECT_TRUE(handled) << command.getType();
        return session.take();
    }
    // The fallback of -1 tells a setting that was never written from one stored as 0.
    int setting(const char* name, int fallback = -1) const { return session.settings()->getInt(name, fallback); }
};

// An empty flag leaves the parameter out altogether, which is not the same as sending false:
// command 91 without a value keeps the panel lock as it was. In the table below, `{}` in the
// flag's place means empty.
Command flagCommand(int type, std::optional<bool> flag)
{
    Command command(type);
    if (flag)
        command.setParam(CommandKey::kEnable, *flag);
    return command;
}

std::vector<uint32_t> typesOf(const std::vector<UIMessage>& messages)
{
    std::vector<uint32_t> out;
    for (const UIMessage& m : messages)
        out.push_back(m.getType());
    return out;
}

// "type enable=0 temporary=1 ivalue=7" with the parameters the message has.
std::string describe(const UIMessage& message)
{
    std::string line = std::to_string(message.getType());
    for (const char* name : { "enable", "temporary" }) {
        bool flag = false;
        // A parameter the message lacks is left out of the line, so an expected "198 enable=0"
        // also demands that neither `temporary` nor `ivalue` was sent.
        if (message.getBool(name, flag))
            line += std::string(" ") + name + "=" + (flag ? "1" : "0");
    }
    int value = 0;
    if (message.getInt("ivalue", value))
        line += " ivalue=" + std::to_string(value);
    return line;
}

} // namespace

// The commands the screens and controllers send for settings, modes and the
// streaming service's sign-in: each reaches its handler and does what it says.
TEST(PreferenceComponentsTest, EachPreferenceCommandTakesEffect)
{
    using Check = std::function<void(PreferenceParts&)>;
    // Both `posted` and `calls` are compared in full and in order, so an empty list demands that
    // nothing was posted or called.
    struct Case {
        const char* what;
        std::function<void(PreferenceParts&)> before;
        Command command;
        // Posted messages as "type name=value", in order.
        std::vector<std::string> posted;
        std::vector<std::string> calls;
        Check after;
    };
    // `before` and `after` are called for every case, and calling an empty std::function throws,
    // so cases with nothing to do pass this instead.
    auto none = [](PreferenceParts&) {};
    auto echo = [](int value) {
        Command command(kCmdEchoValue282);
        command.setParam(CommandKey::Controller::kEchoValue, value);
        return command;
    };
    const Case cases[] = {
        { "33 tells the screens the jog bend is released", none, Command(kCmdPostFlag198Off), { "198 enable=0" }, {},
            none },
        { "79 without a value clears the browser's track flag",
            [](PreferenceParts& p) { p.links.state.setControlFlagA(true); }, flagCommand(kCmdSetControlFlagA, {}), {},
            {}, [](PreferenceParts& p) { EXPECT_FALSE(p.links.state.browserShowsTracks()); } },
        { "79 sets the browser's track flag", none, flagCommand(kCmdSetControlFlagA, true), {}, {},
            [](PreferenceParts& p) { EXPECT_TRUE(p.links.state.browserShowsTracks()); } },
        { "91 holds the panels' state", none, flagCommand(kCmdSetPanelFlag, true), {}, {},
            [](PreferenceParts& p) { EXPECT_TRUE(p.controller.isPanelLocked()); } },
        { "91 without a value leaves the hold as it is", [](PreferenceParts& p) { p.controller.setPanelLock(true); },
            flagCommand(kCmdSetPanelFlag, {}), {}, {},
            [](PreferenceParts& p) { EXPECT_TRUE(p.controller.isPanelLocked()); } },
        { "102 on announces Drift mode", none, flagCommand(kCmdSetDriftModeNewFlag, true),
            { "182 enable=1", "224 enable=1" }, {},
            [](PreferenceParts& p) { EXPECT_EQ(p.setting("newfeaturedriftmode"), 1); } },
        { "102 off still raises the notice but announces nothing", none, flagCommand(kCmdSetDriftModeNewFlag, {}),
            { "182 enable=1", "224 enable=0" }, {},
            [](PreferenceParts& p) { EXPECT_EQ(p.setting("newfeaturedriftmode"), 0); } },
        { "103 resets the session", none, Command(kCmdResetToDefaults), {}, { "resetToDefaults" }, none },
        { "105 switches the load block on", none, Command(kCmdToggleLoadBlock), { "137 enable=1" }, {},
            [](PreferenceParts& p) {
                // The block is held in three places, the preferences, the shared state and the
                // stored setting, and one toggle has to bring all of them into line.
                EXPECT_TRUE(p.preferences.isLoadBlockEnabled());
                EXPECT_TRUE(p.links.state.isLoadBlock());
                EXPECT_EQ(p.setting("Load block"), 1);
            } },
        { "105 switches it off again", [](PreferenceParts& p) { p.preferences.setLoadBlock(true); },
            Command(kCmdToggleLoadBlock), { "137 enable=0" }, {},
            [](PreferenceParts& p) {
                // The block was put on through setLoadBlock() beforehand. Whatever that posted is
                // thrown away before the command runs, so the single "137 enable=0" comes from the
                // toggle.
                EXPECT_FALSE(p.preferences.isLoadBlockEnabled());
                EXPECT_EQ(p.setting("Load block"), 0);
            } },
        { "106 hides the missing tracks for good", none, Command(kCmdToggleShowMissingTracks),
            { "138 enable=0 temporary=0" }, {},
            [](PreferenceParts& p) {
                // The fake starts with missing tracks shown, so one toggle hides them.
                // `temporary=0` goes with a choice that is also written to the settings.
                EXPECT_FALSE(p.links.missingTracksShown);
                EXPECT_EQ(p.setting("Show Missing Tracks"), 0);
            } },
        { "106 shows them again", [](PreferenceParts& p) { p.links.missingTracksShown = false; },
            Command(kCmdToggleShowMissingTracks), { "138 enable=1 temporary=0" }, {},
            [](PreferenceParts& p) {
                EXPECT_TRUE(p.links.missingTracksShown);
                EXPECT_EQ(p.setting("Show Missing Tracks"), 1);
            } },
        { "107 off for a moment keeps the stored choice",
            [](PreferenceParts& p) { p.session.store().setInt("Show Missing Tracks", 1); },
            flagCommand(kCmdSetShowMissingTracks, {}), { "138 enable=0 temporary=1" }, {},
            [](PreferenceParts& p) {
                // Switching off for a moment is carried by the message alone: the links still say
                // shown and the stored 1 stays. The case after this one differs, as switching on
                // does set the links' flag from false to true.
                EXPECT_TRUE(p.links.missingTracksShown);
                EXPECT_EQ(p.setting("Show Missing Tracks"), 1);
            } },
        { "107 on for a moment shows them", [](PreferenceParts& p) { p.links.missingTracksShown = false; },
            flagCommand(kCmdSetShowMissingTracks, true), { "138 enable=1 temporary=1" }, {},
            [](PreferenceParts& p) { EXPECT_TRUE(p.links.missingTracksShown); } },
        { "206 stores that the introduction was shown", none, flagCommand(kCmdSetSoundCloudIntroShown, true), {}, {},
            [](PreferenceParts& p) { EXPECT_EQ(p.setting("SoundCloud Intro Popup"), 1); } },
        { "206 without a value stores that it was not", none, flagCommand(kCmdSetSoundCloudIntroShown, {}), {}, {},
            [](PreferenceParts& p) { EXPECT_EQ(p.setting("SoundCloud Intro Popup"), 0); } },
        { "207 on signs in", none, flagCommand(kCmdSoundCloudLogin, true), {}, { "signInSoundCloud" }, none },
        { "207 without a value signs out", none, flagCommand(kCmdSoundCloudLogin, {}), {}, { "logoutSoundCloud" },
            none },
        { "208 echoes its value", none, echo(77), { "282 ivalue=77" }, {}, none },
        { "208 without a value echoes 2251", none, Command(kCmdEchoValue282), { "282 ivalue=2251" }, {}, none },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PreferenceParts parts;
        c.before(parts);
        // Drops what `before` caused, so the lists compared below hold the command's own messages
        // and calls.
        parts.session.take();
        parts.links.calls.clear();
        std::vector<std::string> posted;
        for (const UIMessage& m : parts.run(c.command))
            posted.push_back(describe(m));
        EXPECT_EQ(posted, c.posted);
        EXPECT_EQ(parts.links.calls, c.calls);
        c.after(parts);
    }
}

TEST(PreferenceComponentsTest, MissingTrackAndLoadBlockCommandsBeforeTheSettingsAreReadDoNothing)
{
    FakePreferenceLinks links;
    // A session whose settings() is null, as it is until the settings have been read. The fake is
    // otherwise complete, so a message posted in spite of that would still be caught by take().
    struct NoSettings : FakeSessionServices {
        NoSettings()
            : FakeSessionServices(Home::kScratch, 100.0)
        {
        }
        zo::kesk::SettingsMgr* settings() const override { return nullptr; }
    } session;
    Notices notices(session, links);
    Preferences preferences(session, links, notices);
    for (int id : { kCmdToggleLoadBlock, kCmdToggleShowMissingTracks, kCmdSetShowMissingTracks }) {
        Command command(id);
        // The commands still count as handled. Returning false would pass them on to the next
        // family, as PreferenceParts::run() does.
        EXPECT_TRUE(preferences.handlePreferenceCommand(command, 0, nullptr)) << id;
    }
    EXPECT_FALSE(preferences.isLoadBlockEnabled());
    // True is the fake's starting value; a toggle that got through would have turned it to false.
    EXPECT_TRUE(links.missingTracksShown);
    EXPECT_TRUE(session.take().empty());
}

TEST(PreferenceComponentsTest, TheIntroVideoShowsUntilTheSettingSaysOtherwise)
{
    // With nothing stored the video is shown, the same as with a stored 1; a stored 0 turns it
    // off.
    const std::pair<std::optional<int>, bool> cases[] = { { std::nullopt, true }, { 1, true }, { 0, false } };
    for (const auto& [stored, shown] : cases) {
        PreferenceParts parts;
        if (stored)
            parts.session.store().setInt("Show Intro Video", *stored);
        EXPECT_EQ(parts.preferences.shouldShowIntroVideo(), shown) << stored.value_or(-1);
    }
}

// Moved from the whole-session controller tests: the panels and the browser
// refresh a deck that edits its grid through the dispatch.
TEST(PreferenceComponentsTest, PanelsClearTheLockOnlyFromHardwareAndRefreshAGridEditingDeck)
{
    struct Case {
        int command;
        bool hardware;
        bool force;
        bool lockedAfter;
        const char* panel;
    };
    // Hardware and force are set against each other: a hardware command opens the panel and clears
    // the lock, while a forced one opens it and leaves the lock on.
    const Case cases[] = {
        { kCmdShowFxPanel, true, false, false, "showPanel fx" },
        { kCmdShowDeckPanel, true, false, false, "showPanel deck" },
        { kCmdShowFxPanel, false, true, true, "showPanel fx" },
        { kCmdShowDeckPanel, false, true, true, "showPanel deck" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        SCOPED_TRACE(c.hardware);
        PreferenceParts parts;
        zo::kesk::DeckController& deck = parts.session.addDeck(0);
        const uint32_t deckId = deck.getPlayer()->GetDeckId();
        parts.controller.setPanelLock(true);
        // The refresh checked below depends on this mode. The browser test further down shows that
        // a deck without it gets none.
        deck.setTouchMode(10);
        Command open(c.command, static_cast<int>(deckId));
        open.setParam(CommandKey::kEnable, true);
        open.setParam(CommandKey::kByHardware, c.hardware);
        open.setParam(CommandKey::Controller::kForceAction, c.force);
        // Called directly rather than through run(), which passes 0 where the deck's id is needed
        // here.
        ASSERT_TRUE(parts.controller.handleControllerCommand(open, deckId, nullptr));
        EXPECT_EQ(parts.controller.isPanelLocked(), c.lockedAfter);
        EXPECT_EQ(parts.links.calls, std::vector<std::string> { c.panel });
        // Has to stop the test on failure, since the lines below index the first entry.
        ASSERT_EQ(parts.links.ran.size(), 1u);
        int refreshed = 0;
        EXPECT_EQ(parts.links.ran[0].getType(), kCmdDeckPadModeRefresh);
        EXPECT_TRUE(parts.links.ran[0].getDeckId(refreshed));
        EXPECT_EQ(refreshed, static_cast<int>(deckId));
        // Closing sends no refresh.
        parts.links.ran.clear();
        Command close(c.command, static_cast<int>(deckId));
        close.setParam(CommandKey::kEnable, false);
        parts.controller.handleControllerCommand(close, deckId, nullptr);
        EXPECT_TRUE(parts.links.ran.empty());
    }
}

TEST(PreferenceComponentsTest, OpeningTheBrowserRefreshesAGridEditingDeckAndTheDetailPanesOnce)
{
    PreferenceParts parts;
    zo::kesk::DeckController& deck = parts.session.addDeck(0);
    const int deckId = static_cast<int>(deck.getPlayer()->GetDeckId());
    parts.run(flagCommand(kCmdSetControlFlagB, true));
    EXPECT_TRUE(parts.links.ran.empty()); // not editing its grid
    EXPECT_TRUE(parts.links.state.isBrowserOpen());

    deck.setTouchMode(10);
    // The browser is already open at this point, so the refresh follows from the command and the
    // deck's mode, not from a change between closed and open.
    parts.run(flagCommand(kCmdSetControlFlagB, true));
    ASSERT_EQ(parts.links.ran.size(), 1u);
    int refreshed = 0;
    EXPECT_TRUE(parts.links.ran[0].getDeckId(refreshed));
    EXPECT_EQ(refreshed, deckId);
    EXPECT_TRUE(parts.run(flagCommand(kCmdSetControlFlagB, false)).empty());
    // `ran` is not cleared in between, so a count that stays at 1 shows that closing added no
    // refresh, although the deck is still editing its grid.
    EXPECT_EQ(parts.links.ran.size(), 1u);
    EXPECT_FALSE(parts.links.state.isBrowserOpen());

    // An analysis finished while the browser was closed: the next opening
    // asks it to refresh its detail panes, once.
    parts.controller.markAnalysisFinished();
    // The finished analysis adds a message for the screens, whereas the grid refresh goes out as a
    // command through the links and does not appear in this list.
    EXPECT_EQ(
        typesOf(parts.run(flagCommand(kCmdSetControlFlagB, true))), std::vector<uint32_t> { kUIMsgRefreshDetailPanes });
    // Sent again with no closing in between: the first opening has used up the mark, so nothing is
    // posted now.
    EXPECT_TRUE(parts.run(flagCommand(kCmdSetControlFlagB, true)).empty());
}
