#pragma once

#include "core/hardware/BellacMapping.h"
#include "core/hardware/JogControllerInOut.h"

// The four-deck controller's adapter; it computes the LED values every tick.
class BellacInOut : public JogControllerInOut<BellacMapping> {
public:
    explicit BellacInOut(ZO::PADO2::Accessory* accessory, ControlBridge& bridge = ControlBridge::instance(),
        BellacMapping::Clock clock = BellacMapping::Clock())
        : JogControllerInOut(accessory, bridge, std::move(clock), LedValues::EveryTick)
    {
    }
};
