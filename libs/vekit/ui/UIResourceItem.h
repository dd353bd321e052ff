#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"
#include "vekit/base/UIColor.h"
#include "vekit/ui/UILayoutParams.h"

namespace zo::vekit {

class UIItem;

// One item read from a layout file: its type, name, layout and the widget
// attributes that the item's configure reads. Owned by its resource or by
// its parent resource item.
class UIResourceItem {
public:
    static constexpr int kImageSlots = 10;

    UIResourceItem();
    virtual ~UIResourceItem();
    UIResourceItem(const UIResourceItem&) = delete;
    UIResourceItem& operator=(const UIResourceItem&) = delete;

    bool layoutContainer = false;
    String configFile;
    String type;
    String name;
    String text;
    String stringTag;
    String font;
    float fontSize = 0.0f;
    UIColor textColor { 1.0f, 1.0f, 1.0f, 1.0f };
    UIColor activeTextColor { 1.0f, 1.0f, 1.0f, 1.0f };
    String images[kImageSlots];
    std::unique_ptr<UILayoutParams> layoutParams;
    // The item instantiate made from this record; not owned.
    UIItem* createdItem = nullptr;
    bool active = false;
    int32_t id = 0;
    int32_t tag = 0;
    float hEndCap = -1.0f;
    float vEndCap = -1.0f;
    float alpha = 1.0f;
    float opacity = 0.0f;
    bool alignLeft = false;
    bool alignRight = false;
    bool alignCenter = false;
    float markerWidth = 0.0f;
    float markerHeight = 0.0f;
    float imageWidth = 0.0f;
    float imageHeight = 0.0f;
    bool vertical = true;
    // "covering": the item lies over buttons on purpose (a touch blocker, a
    // handle over the place it stands for, a glow or a look that fades over
    // another), so drawing it over them is no layout fault.
    bool covering = false;
    // "backdrop": the one opaque colour an item stands on, when the layout
    // promises it (nothing else is drawn beneath the item).
    std::optional<UIColor> backdrop;
    float holdTime = 0.0f;
    float glow = 0.0f;
    int32_t animatorRows = 1;
    int32_t animatorColumns = 1;
    SimplePtrArray<UIResourceItem*> children;
};

} // namespace zo::vekit
