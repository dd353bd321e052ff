#pragma once

#include <vector>

#include "vekit/base/UIColor.h"
#include "vekit/ui/UIButton.h"

namespace zo::kesk {

// One hot-cue pad: empty (the "off" image with a plus sign) or set (the
// state image of its cue type and its number in the cue colour). In delete
// mode empty pads dim their plus sign and take no touches, and a grid cue
// under a locked grid shows a lock instead of its number. The pad sends the
// toolkit button's messages unchanged.
class UIHotCueButton : public zo::vekit::UIButton {
public:
    static constexpr int kGridCueType = 5;

    UIHotCueButton();
    ~UIHotCueButton() override = default;

    void configure(
        const zo::vekit::UIResourceItem& item, std::shared_ptr<zo::vekit::FileDirectoryMap> folders) override;
    void layoutContents() override;
    // The active image comes from the state images.
    void setActiveImage(const zo::vekit::String&) override { }
    void setText(const zo::vekit::String& text) override;
    void setActive(bool active) override;
    virtual void spareHook() { }
    virtual void setCueColor(float r, float g, float b, float a, float glow);

    // The state image whose id is the cue type becomes the active image;
    // without one the active image stays.
    void selectStateImage(const int& cueType);
    void updateEditState(const bool& editMode, const bool& gridLocked, const bool& animate);

    void setCueType(int cueType) { m_cueType = cueType; }
    int cueType() const { return m_cueType; }
    const zo::vekit::UIColor& cueColor() const { return m_cueColor; }
    zo::vekit::UIImage* addImage() const { return m_add; }
    zo::vekit::UIImage* lockImage() const { return m_lock; }
    const std::vector<zo::vekit::UIImage*>& stateImages() const { return m_stateImages; }

    // Moves an alpha towards target: nothing when it is there, a new target
    // for a running fade, else a 0.25-s fade or an immediate change.
    static void moveAlpha(zo::vekit::UIItem* item, float target, bool animate);

private:
    std::vector<zo::vekit::UIImage*> m_stateImages; // children, not owned
    zo::vekit::UIImage* m_add = nullptr;
    zo::vekit::UIImage* m_glow = nullptr;
    zo::vekit::UIImage* m_lock = nullptr;
    int m_cueType = 0;
    zo::vekit::UIColor m_cueColor { 0, 0, 0, 1 };
    float m_addAlpha = 1.0f;
};

} // namespace zo::kesk
