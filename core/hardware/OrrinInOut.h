#pragma once

#include "core/hardware/JogControllerInOut.h"
#include "core/hardware/OrrinMapping.h"

// The two-deck controller's adapter; it computes the LED values only on
// the ticks that send a report.
class OrrinInOut : public JogControllerInOut<OrrinMapping> {
public:
    explicit OrrinInOut(ZO::PADO2::Accessory* accessory, ControlBridge& bridge = ControlBridge::instance(),
        OrrinMapping::Clock clock = OrrinMapping::Clock())
        : JogControllerInOut(accessory, bridge, std::move(clock), LedValues::ReportTicks)
    {
    }
};
