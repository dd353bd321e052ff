#pragma once

#include "vekit/base/Size.h"
#include "vekit/base/UIPoint.h"

namespace zo::vekit {

// Where an item sits inside its parent: sizes, margins and centres in points
// or as fractions of the parent, plus an optional layout alpha. Geometry is
// in UI coordinates (y grows upwards): the bottom margin counts from the
// parent's minimum y, the top margin from its maximum y.
struct UILayoutParams {
    // Marks the geometry fields as not given.
    static constexpr float kUnset = -2048.0f;
    // Marks the layout alpha as not given.
    static constexpr float kAlphaUnset = -1.0f;

    float width = kUnset;
    float widthFraction = kUnset;
    float height = kUnset;
    float heightFraction = kUnset;
    float leftMargin = kUnset;
    float leftMarginFraction = kUnset;
    float rightMargin = kUnset;
    float topMargin = kUnset;
    float bottomMargin = kUnset;
    float hCenterFraction = kUnset;
    float hCenter = kUnset;
    float vCenterFraction = kUnset;
    float vCenter = kUnset;
    float alpha = kAlphaUnset;

    static bool isSet(float value) { return value != kUnset; }
    bool hasAlpha() const { return alpha != kAlphaUnset; }

    // The child's frame inside the rectangle (parentOrigin, parentSize):
    // sizes first, then edges from margins, then centres, which win over
    // margins. False, with nothing written, when the parent has no area.
    bool place(const UIPoint& parentOrigin, const Size<float>& parentSize, UIPoint& origin, Size<float>& size) const;
};

} // namespace zo::vekit
