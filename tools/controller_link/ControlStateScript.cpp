/*
 * Turns a text script into a timeline of state changes and plays it back against a clock that the
 * caller supplies. parse finds the setter for a line's first word, in the three tables or in a
 * chain of named cases, checks the operands, and stores a closure with its due time in m_steps.
 * applyDue later walks that list with m_next as its cursor, so the script has to be parsed before
 * playback starts. The closures hold copies of their operands, so nothing of the text is needed
 * once parse returns.
 */
#include "ControlStateScript.h"

#include <cmath>
#include <map>
#include <sstream>

#include "vekit/base/UIMessage.h"
#include "vekit/base/UIParamKeys.h"

namespace {

// Deck operands run from 0 to 1 and slot operands from 0 to 4. kSyntax spells out the deck range
// by hand, so a change here needs one there.
constexpr unsigned kDecks = 2;
constexpr unsigned kFxSlots = 5;

using DeckFlag = void (ControlState::*)(unsigned, bool);
using DeckFloat = void (ControlState::*)(unsigned, float);
using DeckInt = void (ControlState::*)(unsigned, int);

// The table is built on the first call and shared by later ones. Its words are repeated by hand in
// kSyntax, and because parse searches this table first, a word placed here would hide the same
// word in the other two.
const std::map<std::string, DeckFlag>& deckFlags()
{
    static const std::map<std::string, DeckFlag> table = {
        { "playing", &ControlState::setPlaying },
        { "keylock", &ControlState::setKeylockOn },
        { "cued", &ControlState::setTrackCued },
        { "cue-set", &ControlState::setCueSet },
        { "loop", &ControlState::setLoopOn },
        { "audible", &ControlState::setAudible },
        { "drift", &ControlState::setDriftModeOn },
        { "freeze", &ControlState::setFreezeMode },
        { "fx-panel", &ControlState::setFxPanelOpen },
        { "deck-panel", &ControlState::setDeckPanelOpen },
        { "snapshot", &ControlState::setHasFxSnapshot },
        { "touch-mode", &ControlState::setHotCueTouchMode },
        { "mixer-fx", &ControlState::setMixerFxMode },
        { "present", &ControlState::setDeckPresent },
    };
    return table;
}

const std::map<std::string, DeckFloat>& deckFloats()
{
    static const std::map<std::string, DeckFloat> table = {
        { "level", &ControlState::setDeckLevel },
        { "beat-blink", &ControlState::setBeatBlink },
        { "sub-beat-blink", &ControlState::setSubBeatBlink },
        { "loop-length", &ControlState::setLoopLength },
        { "filter", &ControlState::setFilterValue },
        { "gain", &ControlState::setTrackGain },
    };
    return table;
}

const std::map<std::string, DeckInt>& deckInts()
{
    static const std::map<std::string, DeckInt> table = {
        { "sync", &ControlState::setSyncState },
        { "selected-fx", &ControlState::setSelectedFxSlot },
    };
    return table;
}

bool readDeck(std::istringstream& words, unsigned& deck)
{
    // The bound is compared only after a successful read. A negative deck such as -1 is refused
    // too: it either fails to read or wraps to a huge unsigned number.
    return static_cast<bool>(words >> deck) && deck < kDecks;
}

bool readFlag(std::istringstream& words, bool& flag)
{
    int value = 0;
    // Numbers other than 0 and 1 are refused rather than taken as true, and flag keeps its old
    // value on failure.
    if (!(words >> value) || (value != 0 && value != 1))
        return false;
    flag = value == 1;
    return true;
}

bool readFloat(std::istringstream& words, float& value)
{
    // An infinity or NaN that gets through extraction is refused here, so it cannot reach a
    // setter.
    return static_cast<bool>(words >> value) && std::isfinite(value);
}

bool atEnd(std::istringstream& words)
{
    // Trailing blanks do not count as a word. The test consumes what it finds, so it belongs last
    // in a chain of reads.
    std::string extra;
    return !(words >> extra);
}

} // namespace

const char* const ControlStateScript::kSyntax
    = "  state script lines (DECK 0|1, FLAG 0|1):\n"
      "    pause MS\n"
      "    playing|keylock|cued|cue-set|loop|audible|drift|freeze|fx-panel|deck-panel|snapshot|\n"
      "      touch-mode|mixer-fx|present DECK FLAG\n"
      "    level|beat-blink|sub-beat-blink|loop-length|filter|gain DECK VALUE\n"
      "    sync|selected-fx DECK N\n"
      "    fx-slot DECK SLOT FLAG     fx-value DECK SLOT VALUE     grid DECK FLAG\n"
      "    hot-cues DECK TYPE...      browser|tracks|load-block FLAG     cue-mix|monitor-volume VALUE\n";

// Stops at the first bad line, with the steps of the lines before it already stored. Call it once
// per object: a second call would append steps whose times start again at 0, and applyDue relies
// on times that never decrease.
bool ControlStateScript::parse(std::istream& in, std::string& error)
{
    std::string line;
    // Sum of the pauses so far, in milliseconds. With "playing 0 1", "pause 500", "loop 0 1",
    // "pause 250", "loop 0 0" the three steps fall due at 0, 500 and 750.
    double at = 0.0;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before blank and comment lines are skipped, so the number in an error matches
        // the line in the script.
        ++number;
        size_t comment = line.find('#');
        if (comment != std::string::npos)
            line.erase(comment);
        std::istringstream words(line);
        std::string name;
        if (!(words >> name))
            continue;
        std::function<void(ControlState&)> apply;
        unsigned deck = 0;
        bool flag = false;
        float value = 0.0f;
        bool ok = false;
        if (name == "pause") {
            double ms = 0.0;
            // One pause may last from zero up to 3.6e6 ms, an hour. Refusing negative values keeps
            // the due times in order. A good pause moves the clock and stores no step; a bad one
            // falls through to the common error below.
            ok = static_cast<bool>(words >> ms) && ms >= 0.0 && ms <= 3.6e6 && atEnd(words);
            if (ok) {
                at += ms;
                continue;
            }
        } else if (auto flagSetter = deckFlags().find(name); flagSetter != deckFlags().end()) {
            ok = readDeck(words, deck) && readFlag(words, flag) && atEnd(words);
            auto setter = flagSetter->second;
            // The closure is built even when the operands were bad; the check of ok below then
            // returns before it is stored. It captures by value because deck and flag end with
            // this pass of the loop.
            apply = [setter, deck, flag](ControlState& state) { (state.*setter)(deck, flag); };
        } else if (auto floatSetter = deckFloats().find(name); floatSetter != deckFloats().end()) {
            ok = readDeck(words, deck) && readFloat(words, value) && atEnd(words);
            auto setter = floatSetter->second;
            apply = [setter, deck, value](ControlState& state) { (state.*setter)(deck, value); };
        } else if (auto intSetter = deckInts().find(name); intSetter != deckInts().end()) {
            int n = 0;
            ok = readDeck(words, deck) && static_cast<bool>(words >> n) && atEnd(words);
            auto setter = intSetter->second;
            apply = [setter, deck, n](ControlState& state) { (state.*setter)(deck, n); };
        } else if (name == "fx-slot" || name == "fx-value") {
            unsigned slot = 0;
            ok = readDeck(words, deck) && static_cast<bool>(words >> slot) && slot < kFxSlots;
            if (name == "fx-slot") {
                // Starting with ok keeps an earlier failure and stops further reading after it.
                ok = ok && readFlag(words, flag) && atEnd(words);
                apply = [deck, slot, flag](ControlState& state) { state.setFxSlotOn(deck, slot, flag); };
            } else {
                ok = ok && readFloat(words, value) && atEnd(words);
                apply = [deck, slot, value](ControlState& state) { state.setFxSlotValue(deck, slot, value); };
            }
        } else if (name == "grid") {
            ok = readDeck(words, deck) && readFlag(words, flag) && atEnd(words);
            apply = [deck, flag](ControlState& state) {
                // This change travels as a UI message instead of a setter call, and the message is
                // built when the step is applied. "grid 1 1" yields deck id 1 and int value 1.
                zo::vekit::UIMessage message(kUIMsgGridEditFlag);
                message.set(UIKey::kDeckId, static_cast<int>(deck));
                message.set(UIKey::kIntValue, flag ? 1 : 0);
                state.handleUIMessage(message);
            };
        } else if (name == "hot-cues") {
            // "hot-cues 0" with no types is accepted and passes an empty list; a ninth type makes
            // the line fail.
            std::vector<int> types;
            int type = 0;
            ok = readDeck(words, deck);
            while (ok && words >> type)
                types.push_back(type);
            ok = ok && atEnd(words) && types.size() <= 8;
            apply = [deck, types](ControlState& state) { state.setHotCueTypes(deck, types); };
        } else if (name == "browser" || name == "tracks" || name == "load-block") {
            ok = readFlag(words, flag) && atEnd(words);
            if (name == "browser")
                apply = [flag](ControlState& state) { state.setBrowserOpen(flag); };
            else if (name == "tracks")
                apply = [flag](ControlState& state) { state.setControlFlagA(flag); };
            else
                apply = [flag](ControlState& state) { state.setLoadBlock(flag); };
        } else if (name == "cue-mix" || name == "monitor-volume") {
            ok = readFloat(words, value) && atEnd(words);
            if (name == "cue-mix")
                apply = [value](ControlState& state) { state.setCueMix(value); };
            else
                apply = [value](ControlState& state) { state.setMonitorVolume(value); };
        } else {
            error = "line " + std::to_string(number) + ": unknown state \"" + name + "\"";
            return false;
        }
        if (!ok) {
            error = "line " + std::to_string(number) + ": bad values for \"" + name + "\"";
            return false;
        }
        // Lines with no pause between them share a due time and keep their file order.
        m_steps.push_back({ at, std::move(apply) });
    }
    return true;
}

// Applies all the steps that have come due, in order, so a late call catches up. With steps at 0,
// 500 and 750, a first call at 600 applies two and leaves m_next at 2. The loop can stop at the
// first step not yet due because the times never decrease.
bool ControlStateScript::applyDue(double elapsedMs, ControlState& state)
{
    bool applied = false;
    while (m_next < m_steps.size() && m_steps[m_next].atMs <= elapsedMs) {
        m_steps[m_next].apply(state);
        ++m_next;
        applied = true;
    }
    return applied;
}
