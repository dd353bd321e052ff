// The session's preferences: read once from the settings store by
// initialize, with the defaults below, and kept in step by three setters.

#include <cmath>

#include "core/processing/SongLibProcess.h"
#include "core/session_manager/SessionMessageIds.h"
#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/SessionUnits.h"
#include "core/session_manager/mixer/MixerControl.h"
#include "vekit/base/DeviceClass.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingsMgr.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {

constexpr int kDefaultLoopSize = 4; // beats
constexpr float kDefaultBeatQuantize = 0.5f; // beats
// Holds both limits in one number, see tempoRangeOf.
constexpr int kDefaultTempoDetectionRange = 12068; // 68..135 BPM
constexpr int kMaxHotCues = 8;

// Only writes the log line; the caller has to put the default in place itself.
void logReset(const char* name)
{
    zo::logger::Logger::instance().logf("Settings: invalid \"%s\", using the default\n", name);
}

// The detection range a stored value stands for: value - 12000 up to
// 2 x value - 24001 BPM.
void tempoRangeOf(int value, int& minBpm, int& maxBpm)
{
    // The upper limit works out as twice the lower one minus 1, so a whole tempo and its double
    // never both fit the range. For 12068 the lower limit is 68 and the upper one is 24136 - 24001
    // = 135.
    minBpm = value - 12000;
    maxBpm = 2 * value - 24001;
}

UIMessage flagMessage(uint32_t type, const char* name, bool value)
{
    UIMessage message(type);
    message.setBool(name, value);
    return message;
}

} // namespace

// Reads each preference, replaces values that are out of range, and passes the result to the
// members, the deck settings and the screens. m_settings, m_streaming, m_mixer and m_songProcessor
// are used without a null check, so they must exist before this runs.
void SessionMgr::readSettings()
{
    SettingsMgr& settings = *m_settings;
    // Tokens of earlier versions leave "settings.xml" for the credential file.
    m_streaming->credentials().adoptFromSettings(settings);
    // On a slow device the popup stays off whatever the store says.
    m_ratePopup = isSlowDevice() ? false : settings.getInt("Valid to show rate this popup", 1) != 0;

    // Checked while still signed: a stored -1 cast to unsigned would become a huge loop size.
    int loopSize = settings.getInt("Default loop size", kDefaultLoopSize);
    if (loopSize <= 0) {
        logReset("Default loop size");
        loopSize = kDefaultLoopSize;
    }
    m_defaultLoopSize = static_cast<unsigned>(loopSize);

    // The isfinite test is needed besides the comparison, because NaN is not <= 0 and would
    // otherwise reach the conversion to an integer.
    float quantize = settings.getFloat("Default beat quantize", 0, kDefaultBeatQuantize);
    if (!std::isfinite(quantize) || quantize <= 0.0f) {
        logReset("Default beat quantize");
        quantize = kDefaultBeatQuantize;
    }
    // Beats become ticks here, and a fraction of a tick is cut off. The setter also writes the
    // value back, so a rejected entry in the store is replaced by the default.
    setDefaultBeatQuantize(static_cast<int64_t>(quantize * static_cast<float>(kTicksPerBeat)));

    m_freezeOnLoad = settings.getInt("Freeze on load", 0) != 0;
    m_slicerQuantized = settings.getInt("Slicer quantized", 1) != 0;
    m_deckSettings.slicerQuantized = m_slicerQuantized;
    UIMessage loop(kUIMsgDefaultLoopSize);
    loop.setInt("beats", static_cast<int>(m_defaultLoopSize));
    postUIMessage(loop);
    postUIMessage(flagMessage(kUIMsgFreezeOnLoad, "enable", m_freezeOnLoad));
    postUIMessage(flagMessage(kUIMsgSlicerQuantized, "enable", m_slicerQuantized));

    // Accepts 1 to 8. A stored 0 or 9 falls back to m_defaultHotCueCount, which is also the value
    // used when the key is missing.
    int hotCues = settings.getInt("Number of hot cues", static_cast<int>(m_defaultHotCueCount));
    if (hotCues < 1 || hotCues > kMaxHotCues) {
        logReset("Number of hot cues");
        hotCues = static_cast<int>(m_defaultHotCueCount);
    }
    UIMessage hotCueCount(kUIMsgHotCueCount);
    hotCueCount.setInt("ivalue", hotCues);
    postUIMessage(hotCueCount);
    m_deckSettings.hotCueCount = hotCues;

    postUIMessage(flagMessage(kUIMsgShowNotifications, "enable", settings.getInt("Show notifications", 1) != 0));
    m_controlState.setMixerFxMode(0, settings.getInt("tamsinmodefx_0", 0) != 0);
    m_controlState.setMixerFxMode(1, settings.getInt("tamsinmodefx_1", 0) != 0);
    m_drawerReminderDeadline = settings.getInt("User Found Drawer", 0) != 0 ? 0.0 : now() + 10.0;
    postUIMessage(flagMessage(kUIMsgSharpCrossfader, "enable", m_mixer->isSharpCrossfader()));

    // The output routes of the six- and ten-channel interfaces, in normal
    // mode (tag 0) and in external-mixer mode (tag 1), stored from the start.
    for (int tag = 0; tag < 2; ++tag) {
        const String route(tag == 0 ? "10" : "12");
        // Reading with the route as default and writing the result back keeps a route that is
        // already stored and fills in a missing one.
        for (const char* name : { "Turnova Larkin", "Turnova Vesper" })
            settings.setString(name, settings.getString(name, route, tag), tag);
    }

    int tempoRange = settings.getInt("Tempo Detection Range", kDefaultTempoDetectionRange);
    int minBpm = 0;
    int maxBpm = 0;
    tempoRangeOf(tempoRange, minBpm, maxBpm);
    // The smallest value accepted is 12002, which gives 2 to 3 BPM; 12001 gives 1 to 1, an empty
    // range, and is refused.
    if (minBpm < 1 || minBpm >= maxBpm) {
        logReset("Tempo Detection Range");
        tempoRange = kDefaultTempoDetectionRange;
        // The limits have to be worked out again, since minBpm and maxBpm still hold those of the
        // rejected value and are handed to the song processor below.
        tempoRangeOf(tempoRange, minBpm, maxBpm);
    }
    UIMessage range(kUIMsgTempoDetectionRange);
    range.setInt("ivalue", tempoRange);
    postUIMessage(range);
    m_songProcessor->setTempoRange(static_cast<float>(minBpm), static_cast<float>(maxBpm));
    settings.save();

    // Sent as a command only when the stored value is on; when it is off, nothing is sent.
    if (settings.getInt("Split output", 0) != 0) {
        Command split(kCmdToggleSplitOutput);
        split.setParam(CommandKey::kEnable, true);
        handleCommand(split);
    }
    setLoadBlock(settings.getInt("Load block", 0) != 0);
    // Both branches pass false for temporary, so the setter stores the value as the lasting
    // choice.
    if (settings.exists("Show Missing Tracks")) {
        setShowMissingTracks(settings.getInt("Show Missing Tracks", 1) != 0, false);
    } else {
        settings.setInt("Show Missing Tracks", 1);
        settings.save();
        setShowMissingTracks(true, false);
    }

    // The token is posted for the screens only; it is never logged.
    const String token = getMixcloudAccessToken();
    // Goes out with or without a token, so the screens also learn that nobody is signed in. The
    // token message follows only when there is a token to send.
    UIMessage signedIn(kUIMsgMixcloudSignedIn);
    signedIn.setBool("enable", !token.isEmpty());
    signedIn.setInt("error", 0);
    postUIMessage(signedIn);
    if (!token.isEmpty()) {
        UIMessage tokenMessage(kUIMsgMixcloudToken);
        tokenMessage.setString("mixcloudaccesstoken", token);
        postUIMessage(tokenMessage);
    }
    // Exactly 1 turns this on. Unlike the switches above that test for nonzero, a stored 2 reads
    // as off.
    postUIMessage(flagMessage(kUIMsgRecordMixMetadata, "enable", settings.getInt("Record Mixfile MetaData", 1) == 1));
    postDriftModeNotice();
    postDriftModeAvailable();
    postMixcloudNotice();
    // Comes after the preference messages above, but the slicer command, the drawer states and the
    // SoundCloud check still follow it.
    postUIMessageId(kUIMsgSettingsRead);

    Command slicer(kCmdSetSlicerQuantized);
    slicer.setParam(CommandKey::kEnable, m_slicerQuantized);
    handleCommand(slicer);
    // Written without looking at the old value, so both drawer states are 0 after every read,
    // whatever they held before.
    for (int deck = 0; deck < 2; ++deck)
        settings.setInt(String::format("%s%d", "HotCueDrawerState", deck), 0);
    Command echo(kCmdEchoValue282);
    echo.setParam(CommandKey::Controller::kEchoValue, 2251);
    handleCommand(echo);
    checkSoundCloudIntro();
    // The drawer states are stored from the first launch on, like the routes.
    settings.save();
}

// The members hold ticks, while the message and the store hold beats; keep the two units apart
// when changing this. It does not call save() itself; within readSettings the later save() covers
// it.
void SessionMgr::setDefaultBeatQuantize(const int64_t& ticks)
{
    m_defaultBeatQuantize = ticks;
    m_deckSettings.defaultBeatQuantize = ticks;
    const float beats = static_cast<float>(ticks) / static_cast<float>(kTicksPerBeat);
    UIMessage message(kUIMsgDefaultBeatQuantize);
    message.setFloat("quant", beats);
    postUIMessage(message);
    m_settings->setFloat("Default beat quantize", 0, beats);
}

// Keeps the member, the store, the screens and the control state in step, so a change of this
// switch should go through here and not through m_loadBlock alone.
void SessionMgr::setLoadBlock(bool on)
{
    m_loadBlock = on;
    m_settings->setInt("Load block", on ? 1 : 0);
    m_settings->save();
    postUIMessage(flagMessage(kUIMsgLoadBlockState, "enable", on));
    m_controlState.setLoadBlock(on);
}

// A lasting call applies and stores show. A temporary one leaves the store alone: with true the
// missing tracks appear, and with false the view returns to the stored choice. If 0 is stored, a
// temporary true followed by a temporary false ends hidden; if 1 is stored, it ends visible.
void SessionMgr::setShowMissingTracks(bool show, bool temporary)
{
    bool visible = show;
    if (!show && temporary)
        visible = m_settings->getInt("Show Missing Tracks", 1) != 0;
    m_assetMgr.m_showMissingTracks = visible ? 1 : 0;
    if (!temporary) {
        m_settings->setInt("Show Missing Tracks", show ? 1 : 0);
        m_settings->save();
    }
    UIMessage message(kUIMsgShowMissingTracksState);
    // Carries the requested value, which differs from the applied one when a temporary false falls
    // back to a stored 1.
    message.setBool("enable", show);
    message.setBool("temporary", temporary);
    postUIMessage(message);
}

} // namespace zo::kesk
