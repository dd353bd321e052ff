#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/hardware/CommandSenders.h"
#include "core/session/ControlState.h"
#include "core/session/ControllerFeatures.h"

class OutputAdapter;

// What a model's mapping shares: one handler per control (a no-op until the
// model binds one), the controls' latest values, the command sender, the
// output adapter and a copy of the session's controller state. The model
// class T fills the handlers. Touched by the session's input thread only.
template <typename T> class Mapping {
public:
    using ButtonHandler = std::function<void(bool)>;
    using AnalogHandler = std::function<void(float)>;
    using EncoderHandler = std::function<void(int)>;

    // A value change smaller than this (of 0..1) counts as noise.
    static constexpr float kDeadZoneUnit = 0.015f;

    Mapping(OutputAdapter& output, size_t buttons, size_t analogs, size_t encoders,
        ControlBridge& bridge = ControlBridge::instance())
        : m_output(output)
        , m_analogValues(analogs, 0.0f)
        , m_buttonStates(buttons, false)
        , m_encoderDeltas(encoders, 0)
        , m_buttonHandlers(buttons, [](bool) {})
        , m_analogHandlers(analogs, [](float) {})
        , m_encoderHandlers(encoders, [](int) {})
        , m_bridge(bridge)
    {
        ZO::PADO2::getCommandCallback(m_sender, bridge);
    }
    virtual ~Mapping() = default;

    // The adapters' dispatch: store the value, then run the control's
    // handler; indexes the model does not have are ignored. Always true.
    bool onButton(uint32_t index, bool pressed)
    {
        if (index < m_buttonStates.size()) {
            m_buttonStates[index] = pressed;
            m_buttonHandlers[index](pressed);
        }
        return true;
    }
    bool onAnalog(uint32_t index, float value)
    {
        if (index < m_analogValues.size()) {
            m_analogValues[index] = value;
            m_analogHandlers[index](value);
        }
        return true;
    }
    bool onEncoder(uint32_t index, int delta)
    {
        if (index < m_encoderDeltas.size()) {
            m_encoderDeltas[index] = delta;
            m_encoderHandlers[index](delta);
        }
        return true;
    }

    bool buttonState(size_t index) const { return index < m_buttonStates.size() && m_buttonStates[index]; }
    float analogValue(size_t index) const { return index < m_analogValues.size() ? m_analogValues[index] : 0.0f; }
    const ControlState& controlState() const { return m_controlState; }
    // Resets idle jogs and copies the session's latest controller state.
    void refreshControlState() { ZO::PADO2::checkJogIdle(m_bridge, m_controlState); }

protected:
    void bindButton(size_t index, ButtonHandler handler)
    {
        if (index < m_buttonHandlers.size() && handler)
            m_buttonHandlers[index] = std::move(handler);
    }
    void bindAnalog(size_t index, AnalogHandler handler)
    {
        if (index < m_analogHandlers.size() && handler)
            m_analogHandlers[index] = std::move(handler);
    }
    void bindEncoder(size_t index, EncoderHandler handler)
    {
        if (index < m_encoderHandlers.size() && handler)
            m_encoderHandlers[index] = std::move(handler);
    }

    ZO::PADO2::CommandSender m_sender;
    OutputAdapter& m_output;
    std::vector<float> m_analogValues;
    std::vector<bool> m_buttonStates;
    std::vector<int32_t> m_encoderDeltas;
    std::vector<ButtonHandler> m_buttonHandlers;
    std::vector<AnalogHandler> m_analogHandlers;
    std::vector<EncoderHandler> m_encoderHandlers;
    ControlBridge& m_bridge;
    ControllerFeatures m_features;
    ControlState m_controlState;
};
