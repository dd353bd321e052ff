#pragma once

#include "vekit/ui/UIItem.h"

namespace zo::kesk {

class UIPrefsPicker;

// The tempo change page: one tempo range picker, shown only when selected
// by its page id; it handles no engine message.
class UIPrefsTempoChange : public zo::vekit::UIItem {
public:
    UIPrefsTempoChange();
    ~UIPrefsTempoChange() override = default;

    UIPrefsPicker* tempoRange() const { return m_tempoRange; }

private:
    UIPrefsPicker* m_tempoRange = nullptr;
};

} // namespace zo::kesk
