#pragma once

#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIButton;
class UIImage;
} // namespace zo::vekit

namespace zo::kesk {

// A full-screen picture with an OK button that hangs at a fixed distance
// above the picture's bottom edge.
class UIFrameImagePopover : public zo::vekit::UIItem {
public:
    UIFrameImagePopover();
    ~UIFrameImagePopover() override = default;

    // The picture at its natural size times scale, centred on the popover.
    void setImage(const zo::vekit::String& imageFile, float scale);

    zo::vekit::UIImage* image() const { return m_image; }
    zo::vekit::UIButton* okButton() const { return m_okButton; }

private:
    zo::vekit::UIImage* m_image = nullptr;
    zo::vekit::UIButton* m_okButton = nullptr;
    float m_okAboveBottom = 0; // points from the bottom edge to the OK button's centre
    bool m_okDistanceKnown = false;
};

} // namespace zo::kesk
