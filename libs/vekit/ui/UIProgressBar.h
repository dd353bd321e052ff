#pragma once

#include "vekit/base/Size.h"
#include "vekit/base/String.h"
#include "vekit/ui/UIItem.h"

namespace zo::vekit {

class UIStretchImage;

// A value from 0 to 1 shown as a bar growing from the left edge of a
// background picture; the bar keeps room for its two end caps.
class UIProgressBar : public UIItem {
public:
    UIProgressBar();
    ~UIProgressBar() override = default;

    // "image" background, "hendcap"/"vendcap" end caps, "imagehighlight" bar.
    void configure(const UIResourceItem& item, std::shared_ptr<FileDirectoryMap> folders) override;
    void layoutContents() override;

    // Clamped to 0..1.
    void setValue(float value);
    float getValue() const { return m_value; }
    // Creates the bar on first use; nothing for an empty name.
    void setBarImage(const String& name);
    void setEndCaps(float horizontal, float vertical);

    UIStretchImage* bar() const { return m_bar; }
    UIStretchImage* background() const { return m_background; }

private:
    float m_value = 0;
    Size<float> m_endCaps;
    UIStretchImage* m_background;
    UIStretchImage* m_bar = nullptr;
};

} // namespace zo::vekit
