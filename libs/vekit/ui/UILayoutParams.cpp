/*
 * Turns optional sizes, margins and centres into a frame, the width and x first, then the height
 * and y. Each size comes before its position, because right, top and centred placement subtract
 * it. The first field set in each chain wins, and the parent's origin is added last.
 */
#include "vekit/ui/UILayoutParams.h"

namespace zo::vekit {

bool UILayoutParams::place(
    const UIPoint& parentOrigin, const Size<float>& parentSize, UIPoint& origin, Size<float>& size) const
{
    const float pw = parentSize.width;
    const float ph = parentSize.height;
    if (pw <= 0.0f || ph <= 0.0f) {
        return false;
    }

    float w = 0.0f;
    if (isSet(width)) {
        w = width;
    } else if (isSet(widthFraction)) {
        w = widthFraction * pw;
    } else if (isSet(leftMargin) && isSet(rightMargin)) {
        // Margins of 10 and 20 in a parent 100 wide leave 70; margins wider than the parent end as
        // 0 below.
        w = pw - leftMargin - rightMargin;
    }
    if (w < 0.0f) {
        w = 0.0f;
    }

    float x;
    if (isSet(leftMargin)) {
        x = leftMargin;
    } else if (isSet(leftMarginFraction)) {
        x = leftMarginFraction * pw;
    } else if (isSet(rightMargin)) {
        x = pw - rightMargin - w;
    } else {
        x = (pw - w) / 2.0f;
    }

    float h = 0.0f;
    if (isSet(height)) {
        h = height;
    } else if (isSet(heightFraction)) {
        h = heightFraction * ph;
    } else if (isSet(topMargin) && isSet(bottomMargin)) {
        h = ph - topMargin - bottomMargin;
    }
    if (h < 0.0f) {
        h = 0.0f;
    }

    float y;
    if (isSet(bottomMargin)) {
        y = bottomMargin;
    } else if (isSet(topMargin)) {
        // Measured down from the top: ph = 100, margin 10 and h = 30 give y = 60.
        y = ph - topMargin - h;
    } else {
        y = (ph - h) / 2.0f;
    }

    if (isSet(hCenter)) {
        x = hCenter - w / 2.0f;
    } else if (isSet(hCenterFraction)) {
        x = hCenterFraction * pw - w / 2.0f;
    }
    if (isSet(vCenter)) {
        y = vCenter - h / 2.0f;
    } else if (isSet(vCenterFraction)) {
        y = vCenterFraction * ph - h / 2.0f;
    }

    origin = UIPoint(x + parentOrigin.x, y + parentOrigin.y);
    size = Size<float>(w, h);
    return true;
}

} // namespace zo::vekit
