#pragma once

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

} // namespace zo::kesk
