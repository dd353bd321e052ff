#pragma once

#include "vekit/ui/UIImage.h"

namespace zo::vekit {

// A blurred copy of whatever the screen shows behind the item, under a white
// veil whose alpha is the "opacity" attribute. All blur layers share the
// root's snapshot of the screen, which turns itself off when no layer has
// drawn for six frames.
class UIBlurLayer : public UIImage {
public:
    UIBlurLayer();
    ~UIBlurLayer() override = default;

    void draw(const UIRect& clip) override;
    // "opacity" (0 when absent); the image attribute is not read.
    void configure(const UIResourceItem& item, std::shared_ptr<FileDirectoryMap> folders) override;

    void setOpacity(float opacity) { m_opacity = opacity; }
    float opacity() const { return m_opacity; }
    bool isAttached() const { return m_attached; }

private:
    void attachSnapshot();

    bool m_attached = false;
    float m_opacity = 0;
};

} // namespace zo::vekit
