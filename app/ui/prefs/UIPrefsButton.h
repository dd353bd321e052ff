#pragma once

#include "vekit/base/Size.h"
#include "vekit/ui/UIButton.h"

namespace zo::vekit {
class UIImage;
} // namespace zo::vekit

namespace zo::kesk {

// A push button of the preference pages whose images always stretch with
// end caps and which carries a state marker: one image while it is not
// active, another while it is, placed at its left, its right or its centre.
class UIPrefsButton : public zo::vekit::UIButton {
public:
    enum Alignment { kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2 };

    UIPrefsButton();
    ~UIPrefsButton() override = default;

    void configure(
        const zo::vekit::UIResourceItem& item, std::shared_ptr<zo::vekit::FileDirectoryMap> folders) override;
    void layoutContents() override;
    void setImage(const zo::vekit::String& name) override;
    void setHighlightImage(const zo::vekit::String& name) override;
    void setActiveImage(const zo::vekit::String& name) override;
    void setActiveHighlightImage(const zo::vekit::String& name) override;
    void updateAppearance() override;

    void setEndCaps(float horizontal, float vertical);

    zo::vekit::UIImage* marker() const { return m_marker; }
    zo::vekit::UIImage* activeMarker() const { return m_activeMarker; }
    int alignment() const { return m_alignment; }

private:
    void replacePart(zo::vekit::UIImage*& part, const zo::vekit::String& name);

    zo::vekit::UIImage* m_marker = nullptr;
    zo::vekit::UIImage* m_activeMarker = nullptr;
    zo::vekit::Size<float> m_markerSize;
    int m_alignment = kAlignCentre;
    float m_hEndCap = 0;
    float m_vEndCap = 0;
};

} // namespace zo::kesk
