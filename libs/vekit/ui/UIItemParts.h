#pragma once

#include "vekit/ui/UIItem.h"

namespace zo::vekit {

// A new child of type T that touches pass through, appended to parent (which
// owns it): the pictures and labels widgets are built from.
template <typename T> T* addPart(UIItem* parent)
{
    auto* part = new T();
    part->setTouchable(false);
    parent->addChild(part);
    return part;
}

} // namespace zo::vekit
