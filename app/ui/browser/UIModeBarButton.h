#pragma once

namespace zo::vekit {
class UIButton;
}

namespace zo::kesk {

// One mode button of the browser's mode bar and where the user was in that
// mode. The button belongs to the item tree; its id is the mode tag.
struct UIModeBarButton {
    zo::vekit::UIButton* button = nullptr;
    int rememberedRow = -1; // row id last chosen in the mode; -1 none
    float rememberedScroll = 0.0f; // fractional scroll row of the mode's first pane
};

} // namespace zo::kesk
