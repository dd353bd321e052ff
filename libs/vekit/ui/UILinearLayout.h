#pragma once

#include <cstdint>

#include "vekit/ui/UIRelativeLayout.h"

namespace zo::vekit {

// Stacks its children with layout parameters, first child at the bottom
// (vertical) or at the left (horizontal); each child is preceded by its top
// (vertical) or left (horizontal) margin, and size fractions of later
// children refer to the space still free.
class UILinearLayout : public UIRelativeLayout {
public:
    static constexpr int32_t kHorizontal = 0;
    static constexpr int32_t kVertical = 1;

    UILinearLayout() = default;

    // Vertical unless the layout file says "vertical" is false.
    void configure(const UIResourceItem& item, std::shared_ptr<FileDirectoryMap> folders) override;
    void layoutChildren(const UIPoint& origin, const Size<float>& size) override;

    void setOrientation(int32_t orientation) { m_orientation = orientation; }
    int32_t orientation() const { return m_orientation; }

private:
    int32_t m_orientation = kHorizontal;
};

} // namespace zo::vekit
