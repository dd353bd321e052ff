#pragma once

#include "vekit/base/Logger.h"
#include "vekit/ui/UIItem.h"

namespace zo::kesk {

// The child of the given name and type under parent, or null with one log
// line naming the layout file and the child.
template <typename T> T* findLayoutChild(zo::vekit::UIItem* parent, const char* name, const char* file)
{
    zo::vekit::UIItem* found = nullptr;
    T* typed = parent->findChildByName(name, found) ? dynamic_cast<T*>(found) : nullptr;
    if (typed == nullptr) {
        zo::logger::Logger::instance().logf("%s lacks the child \"%s\" of its type\n", file, name);
    }
    return typed;
}

} // namespace zo::kesk
