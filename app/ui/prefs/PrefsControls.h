#pragma once

#include "PrefsWidgetIds.h"
#include "UIPrefsPicker.h"
#include "vekit/base/String.h"
#include "vekit/ui/UISwitch.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

// The pages' state setters; a child the layout lacks is left alone.
inline void selectItem(UIPrefsPicker* picker, int itemId)
{
    if (picker != nullptr) {
        picker->setSelected(itemId);
    }
}

inline void turnSwitch(zo::vekit::UISwitch* control, bool on)
{
    if (control != nullptr) {
        control->setOn(on, true);
    }
}

inline void setLabel(zo::vekit::UITextLabel* label, const zo::vekit::String& text)
{
    if (label != nullptr) {
        label->setText(text);
    }
}

// The tempo range pickers' item of a tempo range option (1..4, as the
// engine numbers them); any other option marks the first item.
inline int tempoRangeItem(int option)
{
    return (option >= 2 && option <= 4) ? prefs_widget::kTempoRange + option + 1 : prefs_widget::kTempoRange8;
}

} // namespace zo::kesk
