/*
 * Holds what a controller's lights and displays show for each deck, plus a few values shared by
 * all decks. State comes in two ways, through plain setters and through handleUIMessage(), and
 * some fields, such as the loop length, are written by both, the last write winning. Getters
 * mostly hand back the stored field, but pad colours and blink values are worked out at the moment
 * of reading from several fields. Where deckAt() finds no deck, setters do nothing and getters
 * answer a fallback.
 */
#include "core/session/ControlState.h"

#include <cmath>
#include <limits>

#include "vekit/base/BeatTicks.h"
#include "vekit/base/CurrentTime.h"
#include "vekit/base/DeckTouchMode.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIParamKeys.h"

namespace {

// Fourth colour component of a pad that is shown but not currently active.
constexpr float kDim = 0.2f;
using zo::vekit::kTicksPerBeat;

// The pad mode shown for a deck controller touch mode.
int padModeForTouchMode(int touchMode)
{
    // Several touch modes share one pad mode. The numbers answered here are the ones
    // getHotCueColour() switches on, so both places have to change together.
    switch (touchMode) {
    case kDeckModeFreeze:
    case kDeckModeFrozenUnlatched:
    case kDeckModeFrozenUnlatchedHW:
        return 1; // freeze
    case kDeckModeSlicer:
        return 2; // slicer
    case kDeckModeGridEdit:
        return 3; // beat-grid edit
    default:
        return 0;
    }
}

} // namespace

ControlState::ControlState()
{
    // Every field starts at zero except the selected slot and the gain,
    // which the deck record's initialisers give; the tempo display too.
    for (Deck& deck : m_decks)
        deck.bpmRange.setValue(0.0);
}

// Generates one setter per line below. A deck that deckAt() does not know is ignored without an
// error.
#define CONTROL_STATE_DECK_SETTER(name, type, field)                                                                   \
    void ControlState::name(unsigned deck, type value)                                                                 \
    {                                                                                                                  \
        if (Deck* d = deckAt(deck))                                                                                    \
            d->field = value;                                                                                          \
    }

// Name and type must match the declaration in the class, and the last argument must be a field of
// the deck record.
CONTROL_STATE_DECK_SETTER(setSelectedFxSlot, int, selectedFxSlot)
CONTROL_STATE_DECK_SETTER(setPlaying, bool, playing)
CONTROL_STATE_DECK_SETTER(setHasFxSnapshot, bool, hasFxSnapshot)
CONTROL_STATE_DECK_SETTER(setTrackCued, bool, trackCued)
CONTROL_STATE_DECK_SETTER(setKeylockOn, bool, keylockOn)
CONTROL_STATE_DECK_SETTER(setDriftModeOn, bool, driftModeOn)
CONTROL_STATE_DECK_SETTER(setAudible, bool, audible)
CONTROL_STATE_DECK_SETTER(setLoopOn, bool, loopOn)
CONTROL_STATE_DECK_SETTER(setSyncState, int, syncState)
CONTROL_STATE_DECK_SETTER(setFreezeMode, bool, freezeMode)
CONTROL_STATE_DECK_SETTER(setFxPanelOpen, bool, fxPanelOpen)
CONTROL_STATE_DECK_SETTER(setDeckPanelOpen, bool, deckPanelOpen)
CONTROL_STATE_DECK_SETTER(setCueSet, bool, cueSet)
CONTROL_STATE_DECK_SETTER(setLoopLength, float, loopLength)
CONTROL_STATE_DECK_SETTER(setDeckPresent, bool, deckPresent)
CONTROL_STATE_DECK_SETTER(setBeatBlink, float, beatBlink)
CONTROL_STATE_DECK_SETTER(setSubBeatBlink, float, subBeatBlink)
CONTROL_STATE_DECK_SETTER(setHotCueTouchMode, bool, hotCueTouchMode)
CONTROL_STATE_DECK_SETTER(setFilterValue, float, filterValue)
CONTROL_STATE_DECK_SETTER(setTrackGain, float, trackGain)
CONTROL_STATE_DECK_SETTER(setDeckLevel, float, deckLevel)
CONTROL_STATE_DECK_SETTER(setMixerFxMode, bool, mixerFxMode)

#undef CONTROL_STATE_DECK_SETTER

void ControlState::setFxSlotOn(unsigned deck, unsigned slot, bool on)
{
    // The slot is unsigned, so this one comparison covers the whole range; an unknown slot is
    // ignored like an unknown deck.
    if (Deck* d = deckAt(deck); d && slot < kFxSlotCount)
        d->fxSlotOn[slot] = on;
}

void ControlState::setFxSlotValue(unsigned deck, unsigned slot, float value)
{
    if (Deck* d = deckAt(deck); d && slot < kFxSlotCount)
        d->fxSlotValue[slot] = value;
}

void ControlState::setHotCueTypes(unsigned deck, const std::vector<int>& types)
{
    Deck* d = deckAt(deck);
    // A list longer than the pads is refused as a whole and the old types stay.
    if (!d || types.size() > kHotCueCount)
        return;
    // A shorter list clears the remaining pads: types 0 and 1 set the first two pads and give all
    // others -1. The start and end of each cue are left as they were.
    for (unsigned pad = 0; pad < kHotCueCount; ++pad)
        d->hotCues[pad].type = pad < types.size() ? types[pad] : -1;
}

void ControlState::setPosition(unsigned deck, int64_t playTime, int64_t barPhase, int64_t pendingStart)
{
    if (Deck* d = deckAt(deck)) {
        // The play time is later compared with the cues' start and end, and the bar phase picks
        // the beat pad, so both feed getHotCueColour().
        d->playTime = playTime;
        d->barPhase = barPhase;
        d->pendingStart = pendingStart;
    }
}

void ControlState::setBpmRange(unsigned deck, const RangeValue& range)
{
    if (Deck* d = deckAt(deck))
        d->bpmRange = range;
}

void ControlState::setControlFlagA(bool browserShowsTracks)
{
    // This flag also gates getSubBeatBlink(), which answers 0 while it is off.
    m_browserShowsTracks = browserShowsTracks;
}
void ControlState::setBrowserOpen(bool open)
{
    m_browserOpen = open;
}
void ControlState::setLoadBlock(bool on)
{
    m_loadBlock = on;
}
void ControlState::setCueMix(float position)
{
    m_cueMix = position;
}
void ControlState::setMonitorVolume(float volume)
{
    m_monitorVolume = volume;
}

// Generates one getter per line below; the fallback is what a caller sees for an unknown deck. For
// the filter it is NaN, which equals nothing, itself included, so it has to be tested with
// std::isnan. The selected slot uses -1, as 0 would be a real slot.
#define CONTROL_STATE_DECK_GETTER(name, type, field, fallback)                                                         \
    type ControlState::name(unsigned deck) const                                                                       \
    {                                                                                                                  \
        const Deck* d = deckAt(deck);                                                                                  \
        return d ? d->field : (fallback);                                                                              \
    }

CONTROL_STATE_DECK_GETTER(isTrackCued, bool, trackCued, false)
CONTROL_STATE_DECK_GETTER(getSyncState, int, syncState, 0)
CONTROL_STATE_DECK_GETTER(isPlaying, bool, playing, false)
CONTROL_STATE_DECK_GETTER(isAudible, bool, audible, false)
CONTROL_STATE_DECK_GETTER(isKeylockOn, bool, keylockOn, false)
CONTROL_STATE_DECK_GETTER(isFreezeMode, bool, freezeMode, false)
CONTROL_STATE_DECK_GETTER(isFxPanelOpen, bool, fxPanelOpen, false)
CONTROL_STATE_DECK_GETTER(isDriftModeOn, bool, driftModeOn, false)
CONTROL_STATE_DECK_GETTER(getFilterValue, float, filterValue, std::numeric_limits<float>::quiet_NaN())
CONTROL_STATE_DECK_GETTER(getTrackGain, float, trackGain, 0.0f)
CONTROL_STATE_DECK_GETTER(isMixerFxMode, bool, mixerFxMode, false)
CONTROL_STATE_DECK_GETTER(getDeckLevel, float, deckLevel, 0.0f)
CONTROL_STATE_DECK_GETTER(isDeckPanelOpen, bool, deckPanelOpen, false)
CONTROL_STATE_DECK_GETTER(hasFxSnapshot, bool, hasFxSnapshot, false)
CONTROL_STATE_DECK_GETTER(getSelectedFxSlot, int, selectedFxSlot, -1)
CONTROL_STATE_DECK_GETTER(isCueSet, bool, cueSet, false)
CONTROL_STATE_DECK_GETTER(getMirroredFlag, bool, mirroredFlag, false)
CONTROL_STATE_DECK_GETTER(getMirroredValue, int, mirroredValue, 0)
CONTROL_STATE_DECK_GETTER(getBeatBlink, float, beatBlink, 0.0f)
CONTROL_STATE_DECK_GETTER(getLoopLength, float, loopLength, 0.0f)
CONTROL_STATE_DECK_GETTER(isLoopOn, bool, loopOn, false)
CONTROL_STATE_DECK_GETTER(isHotCueTouchMode, bool, hotCueTouchMode, false)
CONTROL_STATE_DECK_GETTER(isDeckPresent, bool, deckPresent, false)
CONTROL_STATE_DECK_GETTER(getPadMode, int, padMode, 0)
CONTROL_STATE_DECK_GETTER(getBpmRange, RangeValue, bpmRange, RangeValue())

#undef CONTROL_STATE_DECK_GETTER

bool ControlState::isFxSlotOn(unsigned deck, unsigned slot) const
{
    const Deck* d = deckAt(deck);
    return d && slot < kFxSlotCount ? d->fxSlotOn[slot] : false;
}

float ControlState::getFxSlotValue(unsigned deck, unsigned slot) const
{
    const Deck* d = deckAt(deck);
    // -1 marks an unknown deck or slot, so it can be told from a stored 0.
    return d && slot < kFxSlotCount ? d->fxSlotValue[slot] : -1.0f;
}

float ControlState::getSubBeatBlink(unsigned deck) const
{
    const Deck* d = deckAt(deck);
    if (!d || !m_browserShowsTracks)
        return 0.0f;
    // Only an audible deck blinks; a silent one is answered as steadily lit.
    return d->audible ? d->subBeatBlink : 1.0f;
}

void ControlState::getHotCueTypes(unsigned deck, std::vector<int>& out) const
{
    const Deck* d = deckAt(deck);
    // For an unknown deck the caller's vector is left untouched, old contents included, and not
    // emptied.
    if (!d)
        return;
    out.resize(kHotCueCount);
    for (unsigned pad = 0; pad < kHotCueCount; ++pad)
        out[pad] = d->hotCues[pad].type;
}

ControlState::HotCueColour ControlState::getHotCueColour(unsigned deck, unsigned pad) const
{
    const Deck* d = deckAt(deck);
    if (!d)
        return {};
    // A pad out of range answers black with a full fourth component, unlike the default colour
    // given for an unknown deck.
    if (pad >= kHotCueCount)
        return { 0.0f, 0.0f, 0.0f, 1.0f };
    const HotCue& cue = d->hotCues[pad];
    // The start belongs to the range and the end does not, so of two cues that meet only one is
    // lit. With start 100 and end 200, a play time of 100 lights the pad and 200 dims it. Used by
    // the freeze and slicer modes.
    const float inRange = (cue.start <= d->playTime && d->playTime < cue.end) ? 1.0f : kDim;
    switch (d->padMode) {
    case 1: // freeze
        return { 0.0f, 1.0f, 1.0f, inRange };
    case 2: // slicer
        return { 0.0f, 1.0f, 0.0f, inRange };
    case 3: { // beat-grid edit: the pad of the current beat in the bar
        // A bar has four beats, so the pads after the fourth stay black and dim.
        if (pad > 3)
            return { 0.0f, 0.0f, 0.0f, kDim };
        // Whole beats, wrapped to a bar of four by the mask: a phase of 6 beats gives 6 & 3 = 2
        // and lights the third pad.
        const unsigned beat = static_cast<unsigned>((d->barPhase / kTicksPerBeat) & 3);
        return { 0.0f, 1.0f, 1.0f, pad == beat ? 1.0f : kDim };
    }
    default:
        break;
    }
    constexpr float kOrange = 90.0f / 255.0f;
    // Reached when no special pad mode is on. The colour then depends on the cue's type alone,
    // whatever the play time; type -1, a pad without a cue, falls to the default colour.
    switch (cue.type) {
    case 0: // cue
        return { 0.0f, 0.0f, 1.0f, 1.0f };
    case 1: // loop
        return { 0.0f, 1.0f, 0.0f, 1.0f };
    case 2: // fade-in
    case 3: // fade-out
        return { 1.0f, kOrange, 0.0f, 1.0f };
    case 4: // load
        return { 1.0f, 1.0f, 0.0f, 1.0f };
    case 5: // grid
        return { 1.0f, 1.0f, 1.0f, 1.0f };
    default:
        return {};
    }
}

float ControlState::getLoopBlink() const
{
    // Uses the same clock that stamps m_loopChangeTime in handleUIMessage(), so the two times can
    // be subtracted.
    return getLoopBlinkAt(zo::vekit::currentTime());
}

float ControlState::getLoopBlinkAt(double now) const
{
    const double elapsed = now - m_loopChangeTime;
    // Only the part after the decimal point counts, so the pattern repeats with every whole unit
    // of the clock: on, off, on, off, a quarter each. An elapsed time of 3.6 gives 0.6 and answers
    // 1, while 3.3 gives 0.3 and answers 0. A time before the change gives a negative fraction,
    // which counts as on.
    const double fraction = elapsed - std::trunc(elapsed);
    return (fraction < 0.25 || (fraction > 0.5 && fraction < 0.75)) ? 1.0f : 0.0f;
}

void ControlState::handleUIMessage(const zo::vekit::UIMessage& message)
{
    // The cases index m_decks directly instead of going through deckAt(), so each one must check
    // for deck 0 or 1 itself before writing.
    switch (message.getType()) {
    case kUIMsgLoopText: {
        int deck = 0;
        readParam(message, UIKey::kDeckScreenPosition, deck);
        if (deck == 0 || deck == 1) {
            float beats = 0.0f;
            readParam(message, UIKey::kFloatValue, beats);
            m_decks[deck].loopLength = beats;
        }
        // One time serves all decks, so a loop text for either deck restarts the blink pattern.
        m_loopChangeTime = zo::vekit::currentTime();
        break;
    }
    case kUIMsgHotCueInfo: {
        int deck = 0;
        // Starts at a value that the range test below rejects.
        int pad = -1;
        readParam(message, UIKey::kDeckScreenPosition, deck);
        readParam(message, UIKey::kHotCueNumber, pad);
        if (deck < 0 || deck > 1 || pad < 0 || pad >= static_cast<int>(kHotCueCount))
            break;
        // Only the range is updated here; the type of the cue comes from setHotCueTypes().
        HotCue& cue = m_decks[deck].hotCues[pad];
        readParam(message, UIKey::kStart, cue.start);
        readParam(message, UIKey::kEnd, cue.end);
        break;
    }
    // Both messages are read alike and differ in the field they fill: one keeps only whether the
    // value is non-zero, so 5 is stored as true, the other keeps the number itself.
    case kUIMsgGridEditFlag:
    case kUIMsgGridEditPadState: {
        int deck = 0;
        int value = 0;
        readParam(message, UIKey::kDeckId, deck);
        readParam(message, UIKey::kIntValue, value);
        if (deck != 0 && deck != 1)
            break;
        if (message.getType() == kUIMsgGridEditFlag)
            m_decks[deck].mirroredFlag = value != 0;
        else
            m_decks[deck].mirroredValue = value;
        break;
    }
    case kUIMsgDeckTouchMode: {
        int deck = 0;
        int touchMode = kDeckModeNone;
        readParam(message, UIKey::kDeckScreenPosition, deck);
        readParam(message, UIKey::kIntValue, touchMode);
        // Translated on arrival, so that getPadMode() and getHotCueColour() deal with pad modes 0
        // to 3 and not with touch modes.
        if (deck == 0 || deck == 1)
            m_decks[deck].padMode = padModeForTouchMode(touchMode);
        break;
    }
    // Messages of other types leave the state as it is.
    default:
        break;
    }
}
