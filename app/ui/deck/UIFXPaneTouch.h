#pragma once

namespace zo::kesk {

// One open touch of the effects pane or of an effect selector: where it
// started and is now, and the child that receives it (by serial, 0 for
// none, so a removed child is never reached). The pane gives meaning to
// state and moved.
struct UIFXPaneTouch {
    UIFXPaneTouch() = default;
    UIFXPaneTouch(int touchId, float x, float y, int serial)
        : id(touchId)
        , startX(x)
        , startY(y)
        , currentX(x)
        , currentY(y)
        , childSerial(serial)
    {
    }
    virtual ~UIFXPaneTouch() = default;

    int id = 0;
    float startX = 0.0f;
    float startY = 0.0f;
    float currentX = 0.0f;
    float currentY = 0.0f;
    int childSerial = 0;
    int state = 0;
    bool moved = false;
};

} // namespace zo::kesk
