// The session's preferences: read once from the settings store by
// initialize, with the defaults below, and kept in step by three setters;
// and the drawer reminder those settings start.

#include <cmath>

#include "core/session/ControlState.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/SessionUnits.h"
#include "core/session_manager/decks/DeckSettings.h"
#include "core/session_manager/preferences/Notices.h"
#include "core/session_manager/preferences/Preferences.h"
#include "core/session_manager/preferences/PreferencesLink.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/CommandKeys.h"
#include "vekit/base/Device.h"
#include "vekit/base/DeviceClass.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {

constexpr int kPrefsDefaultLoopSize = 4; // beats
// Stored and posted in beats, but held in ticks by the session and the decks;
// setDefaultBeatQuantize converts back.
constexpr float kPrefsDefaultBeatQuantize = 0.5f; // beats
constexpr int kPrefsDefaultTempoDetectionRange = 12068; // 68..135 BPM
// Upper limit for the stored count in readSettings; the lower limit there is 1.
constexpr int kPrefsMaxHotCues = 8;

// Only logs. The caller has to put the default in place itself.
void prefsLogReset(const char* name)
{
    zo::logger::Logger::instance().logf("Settings: invalid \"%s\", using the default\n", name);
}

// The detection range a stored value stands for: value - 12000 up to
// 2 x value - 24001 BPM.
void prefsTempoRangeOf(int value, int& minBpm, int& maxBpm)
{
    // For 12068 this gives 68 and 24136 - 24001 = 135. The maximum always equals twice the minimum
    // less one, so one stored number describes both ends.
    minBpm = value - 12000;
    maxBpm = 2 * value - 24001;
}

// A preference's on or off state as the screens take it: "enable".
UIMessage prefsFlagMessage(uint32_t type, bool value)
{
    UIMessage message(type);
    message.set(UIKey::kEnable, value);
    return message;
}

} // namespace

// Reads no settings: apart from the hot cue default, 8 on a pad and 4 elsewhere, the preferences
// get their stored values in readSettings.
Preferences::Preferences(SessionServices& session, PreferencesLink& link, Notices& notices)
    : m_session(session)
    , m_link(link)
    , m_notices(notices)
    , m_defaultHotCueCount(zo::vekit::Device::instance().isPad() ? 8 : 4)
{
}

// Needs an existing settings store, which it dereferences at once. Each value is read, checked
// where a bad one would do harm, and then handed to the decks, the control state and the screens,
// so that all of them start from the same state.
void Preferences::readSettings()
{
    SettingsMgr& settings = *m_session.settings();
    // Tokens of earlier versions leave "settings.xml" for the credential file.
    m_link.adoptServiceTokens(settings);
    // Slow devices never get the prompt at start-up, whatever is stored. Elsewhere it is allowed
    // until handleRatePopup has stored 0.
    m_notices.setRatePopupAllowed(isSlowDevice() ? false : settings.getInt("Valid to show rate this popup", 1) != 0);

    int loopSize = settings.getInt("Default loop size", kPrefsDefaultLoopSize);
    // Checked while still signed, because the member is unsigned and a negative size would turn
    // into a very large one.
    if (loopSize <= 0) {
        prefsLogReset("Default loop size");
        loopSize = kPrefsDefaultLoopSize;
    }
    m_defaultLoopSize = static_cast<unsigned>(loopSize);

    float quantize = settings.getFloat("Default beat quantize", 0, kPrefsDefaultBeatQuantize);
    // The finiteness test is needed besides the comparison: NaN is not <= 0, and converting NaN or
    // infinity to an integer below would be undefined.
    if (!std::isfinite(quantize) || quantize <= 0.0f) {
        prefsLogReset("Default beat quantize");
        quantize = kPrefsDefaultBeatQuantize;
    }
    // The fraction of a tick is cut off. The setter also writes the value back in beats, so a
    // rejected setting is replaced in the store by the default.
    setDefaultBeatQuantize(static_cast<int64_t>(quantize * static_cast<float>(kTicksPerBeat)));

    m_freezeOnLoad = settings.getInt("Freeze on load", 0) != 0;
    m_slicerQuantized = settings.getInt("Slicer quantized", 1) != 0;
    m_link.deckSettings().slicerQuantized = m_slicerQuantized;
    UIMessage loop(kUIMsgDefaultLoopSize);
    loop.set(UIKey::kBeats, static_cast<int>(m_defaultLoopSize));
    m_session.postUIMessage(loop);
    m_session.postUIMessage(prefsFlagMessage(kUIMsgFreezeOnLoad, m_freezeOnLoad));
    m_session.postUIMessage(prefsFlagMessage(kUIMsgSlicerQuantized, m_slicerQuantized));

    int hotCues = settings.getInt("Number of hot cues", static_cast<int>(m_defaultHotCueCount));
    // A stored 0 or 9 falls back to the device's default of 4 or 8; 1 to 8 pass unchanged.
    if (hotCues < 1 || hotCues > kPrefsMaxHotCues) {
        prefsLogReset("Number of hot cues");
        hotCues = static_cast<int>(m_defaultHotCueCount);
    }
    UIMessage hotCueCount(kUIMsgHotCueCount);
    hotCueCount.set(UIKey::kIntValue, hotCues);
    m_session.postUIMessage(hotCueCount);
    m_link.deckSettings().hotCueCount = hotCues;

    m_session.postUIMessage(prefsFlagMessage(kUIMsgShowNotifications, settings.getInt("Show notifications", 1) != 0));
    m_link.controlState().setMixerFxMode(0, settings.getInt("tamsinmodefx_0", 0) != 0);
    m_link.controlState().setMixerFxMode(1, settings.getInt("tamsinmodefx_1", 0) != 0);
    // 0.0 means "no reminder" to serviceDrawerReminder. Otherwise the first one is due a full
    // interval from now.
    m_drawerReminderDeadline
        = settings.getInt("User Found Drawer", 0) != 0 ? 0.0 : m_session.now() + kDrawerReminderSeconds;
    m_session.postUIMessage(prefsFlagMessage(kUIMsgSharpCrossfade, m_link.isSharpCrossfader()));

    // The output routes of the six- and ten-channel interfaces, in normal
    // mode (tag 0) and in external-mixer mode (tag 1), stored from the start.
    for (int tag = 0; tag < 2; ++tag) {
        // Each route is read with the mode's default and written straight back, so a stored choice
        // survives and a missing one becomes "10" for tag 0 or "12" for tag 1.
        const String route(tag == 0 ? "10" : "12");
        for (const char* name : { "Turnova Larkin", "Turnova Vesper" })
            settings.setString(name, settings.getString(name, route, tag), tag);
    }
    readTempoDetectionRange();
    // Also covers the beat quantize written above, as setDefaultBeatQuantize does not save by
    // itself.
    settings.save();

    // Sent only when the stored value is on, with an explicit "enable" so that the command does
    // not depend on the current state.
    if (settings.getInt("Split output", 0) != 0) {
        Command split(kCmdToggleSplitOutput);
        split.setParam(CommandKey::kEnable, true);
        m_link.runCommand(split);
    }
    // Writes back the value just read, but the call is still needed to set the member, the screens
    // and the control state.
    setLoadBlock(settings.getInt("Load block", 0) != 0);
    // Tells a first launch from a stored choice: without the key, 1 is stored and the tracks are
    // shown.
    if (settings.exists("Show Missing Tracks")) {
        setShowMissingTracks(settings.getInt("Show Missing Tracks", 1) != 0, false);
    } else {
        settings.setInt("Show Missing Tracks", 1);
        settings.save();
        setShowMissingTracks(true, false);
    }

    postMixcloudSignIn();
    m_session.postUIMessage(
        prefsFlagMessage(kUIMsgRecordMixMetadata, settings.getInt("Record Mixfile MetaData", 1) == 1));
    m_notices.postDriftModeNotice();
    m_notices.postDriftModeAvailable();
    m_notices.postMixcloudNotice();
    m_session.postUIMessageId(kUIMsgQueryNetworkStatus);

    // The same value again, this time as a command, in the form that setSlicerQuantized handles.
    Command slicer(kCmdSetSlicerQuantized);
    slicer.setParam(CommandKey::kEnable, m_slicerQuantized);
    m_link.runCommand(slicer);
    // Drawers start closed: this overwrites what setHotCueDrawerState stored in the previous
    // session.
    for (int deck = 0; deck < 2; ++deck)
        settings.setInt(String::format("%s%d", "HotCueDrawerState", deck), 0);
    Command echo(kCmdEchoValue282);
    echo.setParam(CommandKey::Controller::kEchoValue, 2251);
    m_link.runCommand(echo);
    m_notices.checkSoundCloudIntro();
    // The drawer states are stored from the first launch on, like the routes.
    settings.save();
}

void Preferences::readTempoDetectionRange()
{
    SettingsMgr& settings = *m_session.settings();
    int tempoRange = settings.getInt("Tempo Detection Range", kPrefsDefaultTempoDetectionRange);
    int minBpm = 0;
    int maxBpm = 0;
    prefsTempoRangeOf(tempoRange, minBpm, maxBpm);
    // The smallest value accepted is 12002, for 2 to 3 BPM: 12001 gives 1 and 1, an empty range,
    // and 12000 gives 0 and -1. The fallback replaces the stored number as well as both limits, so
    // the message and the analysis agree.
    if (minBpm < 1 || minBpm >= maxBpm) {
        prefsLogReset("Tempo Detection Range");
        tempoRange = kPrefsDefaultTempoDetectionRange;
        prefsTempoRangeOf(tempoRange, minBpm, maxBpm);
    }
    UIMessage range(kUIMsgTempoDetectionRange);
    range.set(UIKey::kIntValue, tempoRange);
    m_session.postUIMessage(range);
    m_link.setAnalysisTempoRange(static_cast<float>(minBpm), static_cast<float>(maxBpm));
}

void Preferences::postMixcloudSignIn()
{
    // The token is posted for the screens only; it is never logged.
    const String token = m_link.getMixcloudAccessToken();
    UIMessage signedIn(kUIMsgMixcloudLoginState);
    // The sign-in state is posted in either case, so the screens also learn of a missing token;
    // the token itself follows only when there is one.
    signedIn.set(UIKey::kEnable, !token.isEmpty());
    signedIn.set(UIKey::kError, 0);
    m_session.postUIMessage(signedIn);
    if (!token.isEmpty()) {
        UIMessage tokenMessage(kUIMsgPrefsPageShown);
        tokenMessage.set(UIKey::kMixcloudAccessToken, token);
        m_session.postUIMessage(tokenMessage);
    }
}

// Keeps ticks in the member and the deck settings, and gives beats to the screens and the store.
// It needs a settings store and leaves save() to the caller.
void Preferences::setDefaultBeatQuantize(const int64_t& ticks)
{
    m_defaultBeatQuantize = ticks;
    m_link.deckSettings().defaultBeatQuantize = ticks;
    const float beats = static_cast<float>(ticks) / static_cast<float>(kTicksPerBeat);
    UIMessage message(kUIMsgBeatQuantize);
    message.set(UIKey::kQuantize, beats);
    m_session.postUIMessage(message);
    m_session.settings()->setFloat("Default beat quantize", 0, beats);
}

// Needs a settings store. Saves at once, then brings the screens and the control state into line
// with the member.
void Preferences::setLoadBlock(bool on)
{
    m_loadBlock = on;
    SettingsMgr* settings = m_session.settings();
    settings->setInt("Load block", on ? 1 : 0);
    settings->save();
    m_session.postUIMessage(prefsFlagMessage(kUIMsgLoadBlockState, on));
    m_link.controlState().setLoadBlock(on);
}

void Preferences::setShowMissingTracks(bool show, bool temporary)
{
    SettingsMgr* settings = m_session.settings();
    bool visible = show;
    // A temporary "hide" only ends a temporary "show": with 1 stored the tracks stay visible, with
    // 0 they disappear. A temporary "show" makes them visible whatever is stored.
    if (!show && temporary)
        visible = settings->getInt("Show Missing Tracks", 1) != 0;
    m_link.showMissingTracks(visible);
    if (!temporary) {
        settings->setInt("Show Missing Tracks", show ? 1 : 0);
        settings->save();
    }
    UIMessage message(kUIMsgShowMissingTracksState);
    // Carries the requested state, not the visibility worked out above; the temporary flag lets
    // the screens tell the two kinds of request apart.
    message.set(UIKey::kEnable, show);
    message.set(UIKey::kTemporary, temporary);
    m_session.postUIMessage(message);
}

// Meant to be called again and again; it does nothing until the deadline has passed.
void Preferences::serviceDrawerReminder()
{
    const double now = m_session.now();
    if (m_drawerReminderDeadline == 0.0 || now < m_drawerReminderDeadline)
        return;
    // Counts the next interval from now and not from the old deadline, so a late call posts one
    // reminder instead of catching up on several.
    m_drawerReminderDeadline = now + kDrawerReminderSeconds;
    m_session.postUIMessageId(kUIMsgCloseDrawer);
}

} // namespace zo::kesk
