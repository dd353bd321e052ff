/*
 * Translates the mixer controller's buttons and knobs into session commands, and the session's
 * state into its LEDs. The constructor announces the features, then createMappingTable() binds the
 * handlers, which send through m_sender. On a tick updateFromControlState() must run before
 * updateLEDs(), which draws from the m_tickState, on bits and meters that the first call brought
 * up to date. The FX button and channel knob handlers take the selected slot from m_controlState,
 * refreshed on the spot, but the FX mode from m_tickState, so they see the mode as of the last
 * tick.
 */
#include "core/hardware/TamsinMapping.h"

#include "core/hardware/OutputAdapter.h"
#include "vekit/base/CommandId.h"

namespace {

// Segment 0 first: {upper dB, lower dB}.
constexpr float kSegments[7][2] = { { 9, 6 }, { 6, 3 }, { 3, 0 }, { 0, -3 }, { -3, -6 }, { -6, -15 }, { -15, -30 } };
// Segment s of a deck is LED top - s.
constexpr int kMeterTopLED[2] = { 6, 13 };
constexpr int kCueLED[2] = { 14, 15 };
constexpr int kEffectLED[2] = { 16, 19 };
constexpr int kFilterLED[2] = { 17, 20 };
constexpr int kShiftLED = 18;
constexpr float kDim = 0.1f;

} // namespace

// Nothing here may light an LED: TamsinInOut constructs its mapping before m_accessory, which its
// setLED() reads.
TamsinMapping::TamsinMapping(OutputAdapter& output, ControlBridge& bridge)
    : Mapping<TamsinMapping>(output, kButtons, kAnalogs, 0, bridge)
{
    // Seven segments per deck, because updateLEDs() counts down one LED per segment: an eighth on
    // deck 1 would land on LED 6, the top of deck 0.
    for (LevelMeterModel& meter : m_meters) {
        for (const auto& segment : kSegments)
            meter.segments.push_back({ segment[0], segment[1], 0.0f });
    }
    m_features = ControllerFeatures(kFeatures);
    ZO::PADO2::checkJogIdle(m_bridge, m_tickState);
    Command command(kCmdSetControllerFeatures);
    command.setParam(CommandKey::Controller::kFeatureBits, static_cast<unsigned int>(kFeatures));
    m_sender(command);
    createMappingTable();
}

void TamsinMapping::createMappingTable()
{
    using namespace ZO::PADO2;
    // Static: the EQ handlers keep pointers into the table.
    static constexpr size_t cueButtons[2] = { 4, 0 };
    static constexpr size_t fxButtons[2] = { 2, 3 };
    static constexpr size_t gains[2] = { 0, 5 };
    // knobValue() repeats these two indices, so both places have to change together.
    static constexpr size_t knobs[2] = { 4, 9 };
    static constexpr size_t faders[2] = { 11, 12 };
    static constexpr size_t eqs[2][3] = { { 1, 2, 3 }, { 6, 7, 8 } };
    for (unsigned d = 0; d < 2; ++d) {
        const int deck = static_cast<int>(d);
        bindButton(cueButtons[d], [this, deck](bool pressed) {
            if (!pressed)
                return;
            if (shiftHeld())
                playPause(m_sender, deck);
            else
                toggleDeckCue(m_sender, deck);
        });
        bindButton(fxButtons[d], [this, d](bool pressed) { onFxButton(d, pressed); });
        bindAnalog(gains[d], [this, deck](float x) { setDeckGain(m_sender, deck, 2.0f * x); });
        bindAnalog(knobs[d], [this, d](float x) { onChannelKnob(d, x); });
        bindAnalog(faders[d], [this, deck](float x) { setDeckMixValue(m_sender, deck, x); });
        const size_t* eq = eqs[d];
        for (int band = 0; band < 3; ++band) {
            // Moving one EQ knob sends all three bands. They are read back through analogValue(),
            // not taken from the argument, so the new reading must be stored before the handler
            // runs. Deck 1 passes knobs 8, 6 and 7, in that order.
            bindAnalog(eq[band], [this, deck, eq](float) {
                setEqBands(m_sender, deck, 0, analogValue(eq[2]), analogValue(eq[0]), analogValue(eq[1]));
            });
        }
    }
    bindAnalog(13, [this](float x) { setCrossfader(m_sender, x); });
    bindAnalog(10, [this](float x) { setCueMix(m_sender, x); });
}

void TamsinMapping::onFxButton(unsigned deck, bool pressed)
{
    using namespace ZO::PADO2;
    const int d = static_cast<int>(deck);
    refreshControlState();
    int slot = m_controlState.getSelectedFxSlot(deck);
    if (!pressed)
        return;
    bool fxMode = m_tickState.isMixerFxMode(deck);
    float knob = knobValue(deck);
    auto slotValue = [&] { return m_tickState.getFxSlotValue(deck, static_cast<unsigned>(slot)); };
    // Shift swaps what the knob drives. The old target is switched off first, then the mode is
    // toggled; fxMode still holds the old mode, so !fxMode reports the new one. Effect and filter
    // then both get the knob's position.
    if (shiftHeld()) {
        toggleFxSlot(m_sender, d, fxMode ? slot : kFilterSlot, false);
        toggleMixerFxMode(m_sender, d);
        reportControllerState(m_sender, d, !fxMode, fxMode);
        setFxParameter(m_sender, d, slot, false, true, knob, slotValue());
        setFilter(m_sender, d, knob);
        return;
    }
    if (fxMode) {
        // Flipped here so that a second press before the next tick undoes the first;
        // updateFromControlState() later overwrites the bit with the session's own.
        m_effectOn[deck] = !m_effectOn[deck];
        toggleFxSlot(m_sender, d, slot, m_effectOn[deck]);
        toggleFxSlot(m_sender, d, kFilterSlot, false);
        setFxParameter(m_sender, d, slot, false, true, knob, slotValue());
        return;
    }
    m_filterOn[deck] = !m_filterOn[deck];
    toggleFxSlot(m_sender, d, kFilterSlot, m_filterOn[deck]);
    toggleFxSlot(m_sender, d, slot, false);
    setFilter(m_sender, d, knob);
}

void TamsinMapping::onChannelKnob(unsigned deck, float value)
{
    const int d = static_cast<int>(deck);
    refreshControlState();
    int slot = m_controlState.getSelectedFxSlot(deck);
    if (!m_synced)
        syncMixerFxState();
    if (m_tickState.isMixerFxMode(deck)) {
        // No selected slot (-1) is sent as it is; the session refuses it.
        ZO::PADO2::setFxParameter(
            m_sender, d, slot, false, true, value, m_tickState.getFxSlotValue(deck, static_cast<unsigned>(slot)));
    } else {
        ZO::PADO2::setFilter(m_sender, d, value);
    }
}

void TamsinMapping::syncMixerFxState()
{
    m_synced = true;
    for (int deck = 0; deck < 2; ++deck) {
        float knob = knobValue(static_cast<unsigned>(deck));
        // The same pair that onFxButton() reports on leaving FX mode, so both channels start out
        // as filter channels.
        ZO::PADO2::reportControllerState(m_sender, deck, false, true);
        for (int slot = 2; slot >= 0; --slot)
            ZO::PADO2::setFxParameter(m_sender, deck, slot, true, true, knob, 1.0f);
        ZO::PADO2::setFxParameter(m_sender, deck, kFilterSlot, true, true, knob, 0.5f);
    }
}

void TamsinMapping::updateFromControlState()
{
    ZO::PADO2::checkJogIdle(m_bridge, m_tickState);
    for (unsigned deck = 0; deck < 2; ++deck) {
        m_filterOn[deck] = m_tickState.isFxSlotOn(deck, kFilterSlot);
        int slot = m_tickState.getSelectedFxSlot(deck);
        // The sign is tested before the cast, because -1 would become a huge unsigned slot number.
        m_effectOn[deck] = slot >= 0 && m_tickState.isFxSlotOn(deck, static_cast<unsigned>(slot));
        m_meters[deck].update(m_tickState.getDeckLevel(deck));
    }
}

void TamsinMapping::updateLEDs()
{
    bool shift = shiftHeld();
    for (unsigned deck = 0; deck < 2; ++deck) {
        const auto& segments = m_meters[deck].segments;
        for (size_t s = 0; s < segments.size(); ++s)
            m_output.setLED(kMeterTopLED[deck] - static_cast<int>(s), segments[s].value);
        bool cueLit = shift ? m_tickState.isPlaying(deck) : m_tickState.isTrackCued(deck);
        m_output.setLED(kCueLED[deck], cueLit ? 1.0f : kDim);
        bool fxMode = m_tickState.isMixerFxMode(deck);
        // Dark means the channel is in the other mode, dim that this mode is chosen but switched
        // off, full that it is on.
        m_output.setLED(kEffectLED[deck], fxMode ? (m_effectOn[deck] ? 1.0f : kDim) : 0.0f);
        m_output.setLED(kFilterLED[deck], fxMode ? 0.0f : (m_filterOn[deck] ? 1.0f : kDim));
    }
    m_output.setLED(kShiftLED, shift ? 1.0f : kDim);
}
