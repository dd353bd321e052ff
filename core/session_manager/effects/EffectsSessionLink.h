#pragma once

#include <cstdint>

#include "vekit/base/String.h"

class ControlState;
class ControllerFeatures;

namespace zo::kesk {

// What the effect component asks of the session's other concerns: the
// controllers' state mirror and features, the mixer, the slot messages,
// the feature notices and the tap list. The session implements it.
class EffectsSessionLink {
public:
    virtual ~EffectsSessionLink() = default;

    virtual ControlState& controlState() = 0;
    virtual const ControllerFeatures& controllerFeatures() const = 0;
    virtual bool isHardwareConnected() const = 0;
    // `kCmdSetPanelFlag`: while set, the panels' state in the control state stays.
    virtual bool isPanelLocked() const = 0;
    virtual void applyMixSetToEngine() = 0;
    virtual void postFxSlotState(uint32_t deckId, int slot, bool on) = 0;
    // Stores key := 1 and saves.
    virtual void storeFeatureSeen(const zo::vekit::String& key) = 0;
    virtual void onFeatureUsed(const zo::vekit::String& feature) = 0;
    virtual void clearTaps() = 0;
};

} // namespace zo::kesk
