#pragma once

#include "vekit/ui/UIItem.h"

namespace zo::kesk {

class UIPrefsPicker;

// The Mixer page: the crossfader curve, smooth or sharp (the picker items
// prefs_widget::kCrossfaderSmooth and kCrossfaderSharp).
class UIPrefsMixer : public zo::vekit::UIItem {
public:
    UIPrefsMixer();
    ~UIPrefsMixer() override = default;

    void handleEngineMessage(const zo::vekit::UIMessage& message);

    UIPrefsPicker* crossfader() const { return m_crossfader; }

private:
    UIPrefsPicker* m_crossfader = nullptr;
};

} // namespace zo::kesk
