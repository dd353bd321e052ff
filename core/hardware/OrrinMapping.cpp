#include "core/hardware/OrrinMapping.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/hardware/OutputAdapter.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/CurrentTime.h"

namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
constexpr int kKeyFeatures = 84;

// Segment 0 first: {upper dB, lower dB}.
constexpr float kSegments[5][2] = { { -15, -26 }, { -6, -15 }, { 0, -6 }, { 3, 0 }, { 6, 3 } };
constexpr int kMeterLEDs[2] = { 0, 5 };
constexpr int kPadLEDs[2][4] = { { 37, 40, 43, 46 }, { 49, 52, 55, 58 } };
constexpr size_t kPadButtons[2][4] = { { 23, 22, 21, 20 }, { 7, 6, 5, 4 } };

// Per deck: the LEDs and buttons that the single-LED rows name.
struct DeckLEDs {
    int fxUnit, fxSlots[3], fxPanel, deckPanel, load, cued, drift, loopIn, loopOut, shift, sync, cue, play;
    size_t fxUnitButton, driftButton, cueButton;
};
constexpr DeckLEDs kDeckLEDs[2] = {
    { 10, { 11, 12, 13 }, 14, 15, 24, 26, 31, 32, 33, 61, 62, 63, 64, 44, 29, 17 },
    { 18, { 19, 20, 21 }, 16, 17, 25, 30, 36, 34, 35, 65, 66, 67, 68, 34, 13, 1 },
};

float lit(bool on) { return on ? 1.0f : 0.0f; }

} // namespace

OrrinMapping::OrrinMapping(OutputAdapter& output, ControlBridge& bridge, Clock clock)
    : Mapping<OrrinMapping>(output, kButtons, kAnalogs, kEncoders, bridge)
    , m_clock(clock ? std::move(clock) : Clock([] { return zo::vekit::currentTime(); }))
    , m_gridKeepAlive { kNone, kNone }
{
    for (LevelMeterModel& meter : m_meters) {
        for (const auto& segment : kSegments)
            meter.segments.push_back({ segment[0], segment[1], 0.0f });
    }
    refreshControlState();
    announceFeatures();
}

void OrrinMapping::announceFeatures()
{
    m_features = ControllerFeatures(kFeatures);
    Command command(kCmdSetControllerFeatures);
    command.setParam(kKeyFeatures, static_cast<unsigned int>(kFeatures));
    m_sender(command);
}

void OrrinMapping::updateFromControlState()
{
    refreshControlState();
    for (unsigned deck : m_decks) {
        m_meters[deck].update(m_controlState.getDeckLevel(deck));
        if (m_controlState.getMirroredFlag(deck)) {
            double now = m_clock();
            if (std::isnan(m_gridKeepAlive[deck])) {
                m_gridKeepAlive[deck] = now;
            } else if (now - m_gridKeepAlive[deck] > kGridKeepAliveSeconds) {
                ZO::PADO2::sendDeckCommand126(m_sender, static_cast<int>(deck));
                m_gridKeepAlive[deck] = now;
            }
        } else {
            m_gridKeepAlive[deck] = kNone;
        }
        std::deque<double>& queue = m_filterQueues[deck];
        if (!queue.empty()) {
            float v = static_cast<float>(static_cast<double>(m_controlState.getFilterValue(deck)) + queue.front());
            v = std::max(std::min(v, 1.0f), 0.0f);
            ZO::PADO2::setFilterOn(m_sender, static_cast<int>(deck), std::fabs(v - 0.5f) > 0.02f);
            ZO::PADO2::setFilter(m_sender, static_cast<int>(deck), v);
            queue.pop_front();
        }
    }
}

void OrrinMapping::updateDeckLEDs(unsigned deck)
{
    const DeckLEDs& leds = kDeckLEDs[deck];
    const ControlState& state = m_controlState;
    bool shift = buttonState(kShiftButton[deck]);
    m_output.setLED(leds.fxUnit, lit(buttonState(leds.fxUnitButton)));
    for (unsigned slot = 0; slot < 3; ++slot)
        m_output.setLED(leds.fxSlots[slot], lit(state.isFxSlotOn(deck, slot)));
    m_output.setLED(leds.fxPanel, lit(state.isFxPanelOpen(deck)));
    m_output.setLED(leds.deckPanel, lit(state.isDeckPanelOpen(deck)));
    m_output.setLED(leds.load, state.getSubBeatBlink(deck));
    m_output.setLED(leds.cued, lit(state.isTrackCued(deck)));
    float drift = 0.0f;
    if (buttonState(leds.driftButton) && shift)
        drift = 1.0f;
    else if (state.isDriftModeOn(deck))
        drift = shift ? 0.0f : 1.0f;
    m_output.setLED(leds.drift, drift);
    m_output.setLED(leds.loopIn, lit(state.isHotCueTouchMode(deck) || state.isLoopOn(deck)));
    m_output.setLED(leds.loopOut, lit(state.isLoopOn(deck)));
    m_output.setLED(leds.shift, lit(shift || state.getMirroredValue(deck) != 0 || state.getMirroredFlag(deck)));
    int sync = state.getSyncState(deck);
    m_output.setLED(leds.sync,
        lit(sync == 2 || (sync == 1 && state.getBeatBlink(deck) != 0.0f) || state.getMirroredFlag(deck)));
    float cue = -0.2f;
    if (buttonState(leds.cueButton))
        cue = 1.0f;
    else if (state.isFreezeMode(deck))
        cue = 0.6f * state.getBeatBlink(deck) - 0.2f;
    else if (state.isCueSet(deck))
        cue = 0.4f;
    m_output.setLED(leds.cue, cue);
    m_output.setLED(leds.play, lit(shift ? state.isKeylockOn(deck) : state.isPlaying(deck)));
}

void OrrinMapping::updateLEDs()
{
    for (unsigned deck : m_decks)
        updateDeckLEDs(deck);
    for (unsigned deck : m_decks) {
        const auto& segments = m_meters[deck].segments;
        for (size_t s = 0; s < segments.size(); ++s) {
            float value = segments[s].value;
            m_output.setLED(kMeterLEDs[deck] + static_cast<int>(s), value == 0.0f ? -1.0f : value);
        }
        updateHotCueLEDs(deck);
    }
}

void OrrinMapping::updateHotCueLEDs(unsigned deck)
{
    const int* pads = kPadLEDs[deck];
    const size_t* buttons = kPadButtons[deck];
    if (buttonState(kShiftButton[deck]) && m_controlState.getMirroredFlag(deck) && !m_gridEntry) {
        // The tempo layer: halve, double, reset and the grid lock.
        RangeValue range = m_controlState.getBpmRange(deck);
        double tempo = range.getValue();
        float b[3] = {
            buttonState(buttons[0]) ? 1.0f : (range.contains(tempo * 0.5) != 0.0 ? 0.2f : 0.0f),
            buttonState(buttons[1]) ? 1.0f : (range.contains(tempo * 2.0) != 0.0 ? 0.2f : 0.0f),
            buttonState(buttons[2]) ? 1.0f : 0.2f,
        };
        bool locked = range.getFlags() != 0;
        for (int p = 0; p < 3; ++p) {
            if (locked)
                m_output.setLEDRGBLevel(pads[p], 0.0f, 0.0f, 0.0f, 0.0f);
            else
                m_output.setLEDRGBLevel(pads[p], 0.0f, b[p], b[p], b[p]);
        }
        float lock = locked ? 1.0f : 0.2f;
        m_output.setLEDRGBLevel(pads[3], 0.0f, lock, lock, lock);
        return;
    }
    for (unsigned p = 0; p < 4; ++p) {
        ControlState::HotCueColour colour = m_controlState.getHotCueColour(deck, p);
        float k = buttonState(buttons[p]) ? 1.0f : 0.2f;
        m_output.setLEDRGBLevel(pads[p], colour.red * k, colour.green * k, colour.blue * k, colour.brightness * k);
    }
}
