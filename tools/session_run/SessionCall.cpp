/*
 * Turns the words of a script's call into an operation on a running session and returns its answer
 * as lines of text. One table holds, for each call name, the argument kinds, a help text and a
 * function to run, and checking, running and help all read that table. checkSessionCall has to
 * accept the words before runSessionCall gets them, because the table's functions index and
 * convert their arguments without testing them again. A function that cannot do its job throws
 * through refuse, while an empty list of lines means there is nothing to print. Apart from the
 * table, which is built once, nothing is kept between calls; all state lives in the session passed
 * in.
 */
#include "SessionCall.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>

#include "core/library/records/AssetItem.h"
#include "core/library/records/PlaylistData.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/playback_players/TickMath.h"
#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/automatic/CruiseModePlayer.h"
#include "core/session_manager/decks/CueAndSlicerControl.h"
#include "core/session_manager/effects/EffectControl.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIParamKeys.h"

namespace {

using zo::kesk::SessionMgr;
using zo::vekit::String;
using Args = std::vector<std::string>;
using Lines = std::vector<std::string>;

// What checkSessionCall demands of a word: kText takes any word, kInt what isInt accepts, kFloat
// what isFloat accepts, kSwitch exactly "on" or "off". A new kind needs its own test there, or
// every word given for it is turned down.
enum class Arg { kText, kInt, kFloat, kSwitch };

// One row of the table, filled by position, so the order of the three fields must match the
// initialisers in operations().
struct Operation {
    // The kinds in script order. The size is also the exact argument count, as no call has
    // optional arguments.
    std::vector<Arg> args;
    // For a call with arguments this starts with their names and a colon, because sessionCallHelp
    // puts only a space before it; without arguments it is the description alone.
    const char* help;
    // Receives the arguments without the call name, so a[0] is the first word after it.
    std::function<Lines(SessionMgr&, const Args&)> run;
};

// Converts without checking: a word that is no number would give 0. It relies on isInt having
// passed the word, which also bounds it so that the callers' casts to 32 bits lose nothing. Base
// 10 is fixed, so "010" is ten.
long toInt(const std::string& text)
{
    return std::strtol(text.c_str(), nullptr, 10);
}

// Accepts a word only if strtol uses it to the last character and the value fits the range below:
// "12" passes, "12x" stops at the "x" and fails.
bool isInt(const std::string& text)
{
    // An empty word must be caught here: strtol would stop at once on the terminator and give 0,
    // which would pass the test below.
    if (text.empty())
        return false;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise turn down a good number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The range is symmetric, so -2147483648 is turned down although 32 bits could hold it.
    return errno == 0 && *end == '\0' && value >= -2147483647L && value <= 2147483647L;
}

// Works like isInt, by asking whether strtod used the whole word: "0.25", "3" and "1e3" pass,
// "1.5s" does not.
bool isFloat(const std::string& text)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return *end == '\0';
}

// Every word but "on" counts as off. That is enough because checkSessionCall lets only the two
// words through for a switch.
bool isOn(const std::string& text)
{
    return text == "on";
}

// "-" stands for an empty text.
String text(const std::string& word)
{
    return String(word == "-" ? "" : word.c_str());
}

// A call that cannot do what it was asked ends the script.
[[noreturn]] void refuse(const std::string& reason)
{
    // main catches this, prints the reason on standard error and ends with status 1. As the
    // function does not return, callers need no else branch after it.
    throw std::runtime_error(reason);
}

// Scripts name decks by position, while the effect calls want the session's deck id. An id of 0
// means there is no deck there, so the caller only ever gets a nonzero id.
uint32_t deckAt(SessionMgr& session, const std::string& position)
{
    const uint32_t deck = session.getDeckIdAtPosition(static_cast<int>(toInt(position)));
    if (deck == 0)
        refuse("no deck at position " + position);
    return deck;
}

// The table of calls, keyed by the name used in the script. To add a call, add an entry whose
// argument kinds cover each a[i] its function reads; checking and help then follow by themselves.
const std::map<std::string, Operation>& operations()
{
    // Built on first use and kept until the program ends, so references and iterators into it stay
    // valid for the callers. Being a std::map, it is walked in name order, which sorts the help
    // whatever the order of the entries here.
    static const std::map<std::string, Operation> table {
        { "search",
            { { Arg::kText }, "TEXT: a submitted search joins the recent searches",
                [](SessionMgr& s, const Args& a) {
                    s.streaming().addRecentSearchString(text(a[0]));
                    return Lines {};
                } } },
        { "searches",
            { {}, "the recent searches, newest first",
                [](SessionMgr& s, const Args&) {
                    Lines out;
                    for (const String& entry : s.streaming().recentSearchStrings())
                        out.push_back("search \"" + entry.toStdString() + "\"");
                    return out;
                } } },
        { "clear-searches",
            { {}, "forgets the recent searches",
                [](SessionMgr& s, const Args&) {
                    s.streaming().clearSearchHistory();
                    return Lines {};
                } } },
        { "logout-soundcloud",
            { {}, "signs out of the streaming service",
                [](SessionMgr& s, const Args&) {
                    s.streaming().logoutSoundCloud();
                    return Lines {};
                } } },
        { "create-playlist",
            { { Arg::kText }, "NAME (- for none): a new playlist at the top",
                [](SessionMgr& s, const Args& a) {
                    s.library().createPlaylistWithAssets(text(a[0]), {}, 0, 0, 0);
                    return Lines {};
                } } },
        { "create-folder",
            { { Arg::kText }, "NAME (- for none): a new playlist folder at the top",
                [](SessionMgr& s, const Args& a) {
                    s.library().createPlaylistFolder(text(a[0]), 0, 0);
                    return Lines {};
                } } },
        { "delete-playlist",
            { { Arg::kInt, Arg::kInt }, "LIST ROW: removes the playlist at that row",
                [](SessionMgr& s, const Args& a) {
                    s.library().deletePlaylistAtRow(
                        static_cast<int32_t>(toInt(a[0])), static_cast<int32_t>(toInt(a[1])));
                    return Lines {};
                } } },
        { "slicer",
            { { Arg::kSwitch }, "on|off: the slicer switch",
                [](SessionMgr& s, const Args& a) {
                    s.cueAndSlicer().setSlicerEnabled(isOn(a[0]));
                    return Lines {};
                } } },
        { "feature-seen",
            { { Arg::kText }, "KEY: a notice's link was opened",
                [](SessionMgr& s, const Args& a) {
                    s.notices().markNewFeatureSeen(text(a[0]));
                    return Lines {};
                } } },
        { "rate-prompt",
            { { Arg::kSwitch }, "on|off: ask again later (on) or never (off)",
                [](SessionMgr& s, const Args& a) {
                    s.notices().handleRatePopup(isOn(a[0]));
                    return Lines {};
                } } },
        { "battery",
            { { Arg::kSwitch }, "on|off: background analysis allowed by the battery",
                [](SessionMgr& s, const Args& a) {
                    s.notices().onBatteryState(isOn(a[0]));
                    return Lines {};
                } } },
        { "preferences",
            { {},
                "the preference switches: load block, panel hold, browser track flag, intro video, the "
                "streaming introduction shown",
                [](SessionMgr& s, const Args&) {
                    // Gives every switch on this line the same 1 or 0 form, so that a test can
                    // compare the text directly.
                    auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
                    return Lines { "preferences loadblock=" + flag(s.preferences().isLoadBlockEnabled())
                        + " panellock=" + flag(s.controller().isPanelLocked())
                        + " browsertracks=" + flag(s.workingControlState().browserShowsTracks())
                        + " introvideo=" + flag(s.preferences().shouldShowIntroVideo()) + " soundcloudintro="
                        + std::to_string(s.settings()->getInt(String("SoundCloud Intro Popup"), -1)) };
                } } },
        { "fx-type",
            { { Arg::kInt, Arg::kInt, Arg::kInt }, "POSITION SLOT TYPE: a new effect in a deck's slot",
                [](SessionMgr& s, const Args& a) {
                    // The script's order differs from the method's: "fx-type 0 1 5" means position
                    // 0, slot 1, type 5, and is passed on as deck, type 5, slot 1. A missing deck
                    // already throws in deckAt, so false here is reported as a missing slot.
                    if (!s.effects().changeEffectType(
                            deckAt(s, a[0]), static_cast<int32_t>(toInt(a[2])), static_cast<int>(toInt(a[1]))))
                        refuse("fx-type: no effect slot " + a[1] + " on the deck at position " + a[0]);
                    return Lines {};
                } } },
        { "fx-recall",
            { { Arg::kInt }, "POSITION: recalls the deck's stored effect snapshot",
                [](SessionMgr& s, const Args& a) {
                    Lines out;
                    // Searches the controllers instead of using deckAt, because the recall takes
                    // the player itself and not a deck id.
                    for (auto* deck : s.deckControllers())
                        if (deck->getPlayer()->GetDeckIndex() == toInt(a[0]))
                            out.push_back(
                                s.effects().recallFxSnapshot(*deck->getPlayer()) ? "recalled" : "no snapshot");
                    // Each matching deck adds a line, with or without a snapshot, so an empty list
                    // can only mean that no deck matched. A deck that has no snapshot is an
                    // ordinary answer and does not end the script.
                    if (out.empty())
                        refuse("no deck at position " + a[0]);
                    return out;
                } } },
        { "panel",
            { { Arg::kInt, Arg::kText, Arg::kSwitch }, "POSITION fx|deck on|off: shows or hides a panel",
                [](SessionMgr& s, const Args& a) {
                    // The second word is plain text to the checker, so it is compared here: "fx"
                    // selects the effects panel and any other word the deck panel.
                    s.effects().showPanel(deckAt(s, a[0]),
                        { { "panel_is_fx", a[1] == "fx" }, { "enable_panel", isOn(a[2]) }, { "hw_initiated", false },
                            { "force_action", false } });
                    return Lines {};
                } } },
        { "prepare-upload",
            { { Arg::kInt, Arg::kText }, "RECORDING NAME (- for its title): encodes it for upload",
                [](SessionMgr& s, const Args& a) {
                    s.mixUpload().prepareMixUpload(AssetResID(static_cast<int32_t>(toInt(a[0])), 10), text(a[1]));
                    return Lines {};
                } } },
        { "upload-request",
            { {}, "the upload request the shell would perform (the token hidden)",
                [](SessionMgr& s, const Args&) {
                    zo::vekit::UIMessage request(0);
                    s.mixUpload().buildMixUploadRequest(request);
                    String value;
                    Lines out;
                    // Only the keys listed here are printed, and one the request does not carry
                    // gives no line. The help promises that the token stays hidden, so a key that
                    // holds it must not be added.
                    for (const auto key : { UIKey::kMixFileName, UIKey::kMetadataFileName, UIKey::kText })
                        if (readParam(request, key, value))
                            out.push_back(std::string(key.wire) + " \"" + value.toStdString() + "\"");
                    return out;
                } } },
        { "upload-retry",
            { {}, "retries the upload",
                [](SessionMgr& s, const Args&) {
                    s.mixUpload().retryMixUpload();
                    return Lines {};
                } } },
        { "upload-cancel",
            { {}, "cancels the upload",
                [](SessionMgr& s, const Args&) {
                    s.mixUpload().cancelMixUpload();
                    return Lines {};
                } } },
        { "upload-state",
            { {}, "the upload state (0 idle .. 5 finished)",
                [](SessionMgr& s, const Args&) {
                    return Lines { "upload " + std::to_string(s.mixUpload().mixUploadState()) };
                } } },
        { "queue",
            { { Arg::kInt },
                "INDEX: the library track with that index joins \"Now Playing\" (the automatic player's list)",
                [](SessionMgr& s, const Args& a) {
                    zo::kesk::AssetProperties track(true);
                    // The script knows a track by its library index, but the list below takes the
                    // persistent id, so the properties are fetched first. An unknown index throws
                    // before the list is touched.
                    if (!s.assetMgr().getAssetProperties(
                            AssetResID(static_cast<int32_t>(toInt(a[0])), kResTypeLocal), track))
                        refuse("queue: no library track " + a[0]);
                    s.assetMgr().database()->getNowPlaying()->addTrackByPersistentID(
                        track.m_persistentID, false, kResTypeLocal);
                    return Lines {};
                } } },
        { "decks",
            { {},
                "each deck's position, loaded track (resource type:id, 0:0 for none), play position in the track "
                "(seconds) and, while it loops, \"loop IN OUT\" (beats)",
                [](SessionMgr& s, const Args&) {
                    Lines out;
                    for (const zo::kesk::DeckController* deck : s.deckControllers()) {
                        const AssetResID track = deck->getLoadedTrack();
                        int64_t time = 0;
                        int64_t ticks = 0;
                        // Fills both the time and the ticks; only the time is printed.
                        deck->getPlayer()->GetPosition(s.masterClock(), time, ticks);
                        char seconds[32];
                        // The time counts units of 100 ns, ten million to the second, so 15000000
                        // prints as "1.500".
                        std::snprintf(seconds, sizeof seconds, "%.3f", static_cast<double>(time) / 1.0e7);
                        std::string line = "deck " + std::to_string(deck->getPlayer()->GetDeckIndex()) + " track "
                            + std::to_string(track.restype) + ":" + std::to_string(track.resid) + " at " + seconds;
                        const zo::kesk::DeckPlayer* player = deck->getPlayer();
                        // The loop part is added only while a loop is active, so a reader of the
                        // line must treat it as optional.
                        if (player->IsLoopActive()) {
                            char loop[64];
                            // The ticks are made double before the division, which keeps parts of
                            // a beat: a loop from beat 4 to the middle of that beat prints " loop
                            // 4.000 4.500".
                            std::snprintf(loop, sizeof loop, " loop %.3f %.3f",
                                static_cast<double>(player->GetLoopIn()) / zo::kesk::tick_math::kTicksPerBeat,
                                static_cast<double>(player->GetLoopOut()) / zo::kesk::tick_math::kTicksPerBeat);
                            line += loop;
                        }
                        out.push_back(line);
                    }
                    return out;
                } } },
        { "mixer",
            { {}, "the outputs: split output (0 or 1), live input, master and monitor volumes and cue mix",
                [](SessionMgr& s, const Args&) {
                    zo::kesk::AudioEngine& engine = s.engine();
                    char line[160];
                    // Everything goes into one line of fixed order; snprintf would cut it at the
                    // buffer's size rather than write past it.
                    std::snprintf(line, sizeof line, "mixer split %d live %.3f master %.3f monitor %.3f cuemix %.3f",
                        engine.splitOutput.load() ? 1 : 0, static_cast<double>(engine.GetLiveInputVolume()),
                        static_cast<double>(engine.GetMasterVolume()), static_cast<double>(engine.GetMonitorVolume()),
                        static_cast<double>(engine.GetCueMix()));
                    return Lines { line };
                } } },
        { "cruise",
            { {},
                "the automatic player: on or off, the deck on air (-1 none), each deck's track and mix points (100 "
                "ns)",
                [](SessionMgr& s, const Args&) {
                    const zo::kesk::CruiseModePlayer& player = s.cruisePlayer();
                    // The player's own state comes first and is there even with no decks; one line
                    // per deck follows.
                    Lines out { std::string("cruise ") + (player.isEnabled() ? "on" : "off") + " onair "
                        + std::to_string(player.onAirDeck()) };
                    for (const zo::kesk::CruiseDeck* deck : player.decks())
                        out.push_back("cruise deck " + std::to_string(deck->position) + " track "
                            + std::to_string(deck->assetIndex) + " mixin " + std::to_string(deck->mixIn) + " mixout "
                            + std::to_string(deck->mixOut));
                    return out;
                } } },
        { "tracks",
            { {},
                "each library track of the music folder: index, title, tempo (BPM), cue points, and whether the "
                "digest of its file's audio is known",
                [](SessionMgr& s, const Args&) {
                    Lines out;
                    const auto database = s.assetMgr().database();
                    // Without a database the answer is empty, not an error.
                    if (!database)
                        return out;
                    for (const zo::kesk::AssetItem* item : database->assets()) {
                        // The null test has to come first, since the others read through the
                        // pointer. Entries with index 0, recordings and items lacking their
                        // extended properties are left out.
                        if (item == nullptr || item->m_properties.m_resID.resid == 0 || item->isRecording()
                            || item->m_properties.lacksExtendedProperties())
                            continue;
                        const zo::kesk::AssetProperties& track = item->m_properties;
                        char tempo[32];
                        // Two decimals keep the text steady against tiny differences: 127.996
                        // prints as "128.00".
                        std::snprintf(tempo, sizeof tempo, "%.2f", track.getAnalysisInfo().getAutoBPM());
                        out.push_back(std::to_string(track.m_resID.resid) + " \"" + track.m_title.toStdString()
                            + "\" bpm " + tempo + " cues " + std::to_string(track.getCuePointCount()) + " digest "
                            + (track.getFileDigest().isKnown() ? "known" : "unknown"));
                    }
                    return out;
                } } },
        { "hotcue",
            { { Arg::kInt, Arg::kInt, Arg::kFloat },
                "INDEX CUE SECONDS: stores hot cue CUE (0-7) of the library track with that index at SECONDS",
                [](SessionMgr& s, const Args& a) {
                    // Storing a cue replaces the track's whole cue list: the stored cues are
                    // copied without the one being set, the new one is appended, and the list is
                    // written back.
                    const auto track = AssetResID(static_cast<int32_t>(toInt(a[0])), kResTypeLocal);
                    zo::kesk::AssetProperties properties(true);
                    // A missing track is answered with a line and not an exception, so the script
                    // goes on.
                    if (!s.assetMgr().getAssetProperties(track, properties))
                        return Lines { "hotcue: no track " + a[0] };
                    zo::vekit::SimplePtrArray<zo::kesk::CuePoint*> stored;
                    properties.copyCuePointsTo(stored);
                    const int index = static_cast<int>(toInt(a[1]));
                    std::vector<zo::kesk::CuePoint> cues;
                    // Dropping the cue that has the same index makes a repeated call overwrite it
                    // instead of adding a second one. With cues 0, 1 and 2 stored, setting 1 keeps
                    // 0 and 2 and then adds the new 1.
                    for (const zo::kesk::CuePoint* cue : stored)
                        if (cue->m_hotCueIndex != index)
                            cues.push_back(*cue);
                    zo::kesk::CuePoint cue;
                    cue.m_hotCueIndex = index;
                    // Seconds become units of 100 ns, so "1.5" gives 15000000. Rounding matters
                    // because a product that falls just below a whole number would lose a unit if
                    // it were cut off.
                    cue.m_position = std::llround(std::strtod(a[2].c_str(), nullptr) * 1e7);
                    cues.push_back(cue);
                    properties.setCuePoints(cues, false);
                    // The changes so far are only in the local properties object; this call hands
                    // them to the library.
                    s.assetMgr().updateAssetProperties(properties);
                    return Lines {};
                } } },
    };
    return table;
}

} // namespace

// Tests the name, then the number of arguments, then each argument's form, and stops at the first
// failure. Whether a deck, track or slot exists needs a session and shows only when the call runs.
// The error text is left untouched on success.
bool checkSessionCall(const std::vector<std::string>& words, std::string& error)
{
    if (words.empty()) {
        error = "\"call\" needs an operation";
        return false;
    }
    const auto found = operations().find(words[0]);
    if (found == operations().end()) {
        error = "unknown call \"" + words[0] + "\" (see --help)";
        return false;
    }
    const std::vector<Arg>& args = found->second.args;
    // The extra one is the call name itself: "slicer on" is two words for one argument.
    if (words.size() != args.size() + 1) {
        error = "\"" + words[0] + "\" takes " + std::to_string(args.size()) + " argument(s)";
        return false;
    }
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = words[i + 1];
        const bool fits = args[i] == Arg::kText || (args[i] == Arg::kInt && isInt(word))
            || (args[i] == Arg::kFloat && isFloat(word))
            || (args[i] == Arg::kSwitch && (word == "on" || word == "off"));
        if (!fits) {
            // Arguments are counted from 1 in the message: for "fx-type 0 x 5" the loop stops at i
            // = 1 and reports argument 2.
            error = "\"" + words[0] + "\": argument " + std::to_string(i + 1) + " does not fit: " + word;
            return false;
        }
    }
    return true;
}

// Needs at least one word, and words that checkSessionCall accepted. Whatever the operation throws
// passes through to the caller.
std::vector<std::string> runSessionCall(zo::kesk::SessionMgr& session, const SessionCall& call)
{
    const auto found = operations().find(call.words[0]);
    if (found == operations().end())
        return {};
    // Copies the words after the name, which shifts the indexes: words[1] becomes a[0].
    return found->second.run(session, Args(call.words.begin() + 1, call.words.end()));
}

// Builds the list from the same table the calls run from, giving for example "call slicer on|off:
// the slicer switch" and, without arguments, "call searches: the recent searches, newest first".
std::string sessionCallHelp()
{
    std::string text;
    for (const auto& [name, operation] : operations())
        text += "    call " + name + (operation.args.empty() ? ": " : " ") + operation.help + "\n";
    return text;
}
