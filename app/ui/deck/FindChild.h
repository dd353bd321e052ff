#pragma once

#include "vekit/base/Logger.h"
#include "vekit/ui/UIItem.h"

namespace zo::kesk {

// The child of the given name and type under parent, or null. A required
// child that is missing or of another type gets one log line naming the
// layout file and the child.
template <typename T> T* findLayoutChild(zo::vekit::UIItem* parent, const char* name, const char* file, bool required)
{
    zo::vekit::UIItem* found = nullptr;
    T* typed = parent->findChildByName(name, found) ? dynamic_cast<T*>(found) : nullptr;
    if (typed == nullptr && required) {
        zo::logger::Logger::instance().logf("%s lacks the child \"%s\" of its type\n", file, name);
    }
    return typed;
}

// Hides or shows a child that a layout may leave out.
inline void hideIfPresent(zo::vekit::UIItem* item, bool hidden)
{
    if (item != nullptr) {
        item->setHidden(hidden);
    }
}

} // namespace zo::kesk
