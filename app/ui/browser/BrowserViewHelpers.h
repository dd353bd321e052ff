#pragma once

#include "vekit/base/Device.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/ui/UIItem.h"

namespace zo::kesk::browser_view {

// Row check-state bits of the media lists.
inline constexpr int kStateTicked = 0x1;
inline constexpr int kStateNotEditable = 0x4;
inline constexpr int kStateFolder = 0x10000;

// The child of that name and kind under parent; null when absent or of another kind.
template <typename T> T* bindChild(zo::vekit::UIItem* parent, const char* name)
{
    zo::vekit::UIItem* found = nullptr;
    return parent->findChildByName(name, found) ? dynamic_cast<T*>(found) : nullptr;
}

inline void hideItem(zo::vekit::UIItem* item, bool hidden = true)
{
    if (item != nullptr) {
        item->setHidden(hidden);
    }
}

// Pane slides: seconds and easing curve.
inline constexpr float kSlideSeconds = 0.25f;
inline constexpr int kSlideEasing = 3;
// Points each pane reaches under its right neighbour.
inline constexpr float kPaneOverlap = 4.0f;

// Text types of the native text-entry messages: the search field, and the
// name entries of a new list, a renamed recording and a renamed list.
inline constexpr int kTextTypeSearch = 154;
inline constexpr int kTextTypeNewList = 156;
inline constexpr int kTextTypeRenameRecording = 157;
inline constexpr int kTextTypeRenameList = 158;

using zo::vekit::boolParam;
using zo::vekit::intParam;

// A list row kind that stands for a track, which a deck can load.
inline bool isTrackKind(int kind)
{
    switch (kind) {
    case 1:
    case 2:
    case 3:
    case 8:
    case 9:
    case 10:
    case 13:
        return true;
    default:
        return false;
    }
}

inline bool isPhone()
{
    return !zo::vekit::Device::instance().isPad();
}

} // namespace zo::kesk::browser_view
