#pragma once

#include "vekit/base/Logger.h"
#include "vekit/ui/UIItem.h"

namespace zo::kesk {

// The child of the given name and type under parent, or null. A required
// child that is missing or of another type gets one log line naming the
// layout file and the child, so a damaged layout is reported once at
// construction and every later use only checks for null.
template <typename T> T* findPrefsChild(zo::vekit::UIItem* parent, const char* name, const char* file, bool required)
{
    zo::vekit::UIItem* found = nullptr;
    T* typed = parent->findChildByName(name, found) ? dynamic_cast<T*>(found) : nullptr;
    if (typed == nullptr && required) {
        zo::logger::Logger::instance().logf("%s lacks the child \"%s\" of its type\n", file, name);
    }
    return typed;
}

inline void showItem(zo::vekit::UIItem* item, bool shown)
{
    if (item != nullptr) {
        item->setHidden(!shown);
    }
}

// The top edge of an item (UI coordinates grow upwards).
inline float topEdge(const zo::vekit::UIItem* item)
{
    return item->getOrigin().y + item->getHeight();
}

} // namespace zo::kesk
