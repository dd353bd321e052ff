#pragma once

#include "vekit/ui/UIItem.h"

namespace zo::kesk {

class UIPrefsPicker;

// The tempo change page: one tempo range picker, marking the engine's
// tempo range option as the Playback page's picker does.
class UIPrefsTempoChange : public zo::vekit::UIItem {
public:
    UIPrefsTempoChange();
    ~UIPrefsTempoChange() override = default;

    // `kUIMsgTempoRangeOption`; other messages are ignored.
    void handleEngineMessage(const zo::vekit::UIMessage& message);

    UIPrefsPicker* tempoRange() const { return m_tempoRange; }

private:
    UIPrefsPicker* m_tempoRange = nullptr;
};

} // namespace zo::kesk
