#pragma once

#include "vekit/ui/UIButton.h"

namespace zo::vekit {

// A button with a second image set, shown while the third state is set.
// Its disabled image never shows: the layout slot of "imagealtactive" is
// also the disabled image's.
class UITriStateButton : public UIButton {
public:
    UITriStateButton();
    ~UITriStateButton() override = default;

    // The base attributes, then "imagealt", "imagealthighlight",
    // "imagealtactive" and "imagealtactivehigh".
    void configure(const UIResourceItem& item, std::shared_ptr<FileDirectoryMap> folders) override;
    void layoutContents() override;
    void updateAppearance() override;

    void setThirdState(const bool& on);
    bool isThirdState() const { return m_thirdState; }
    UIImage* altNormalImage() const { return m_altNormalImage; }
    UIImage* altActiveImage() const { return m_altActiveImage; }

private:
    bool m_thirdState = false;
    UIImage* m_altActiveImage = nullptr;
    UIImage* m_altNormalImage = nullptr;
    UIImage* m_altHighlightImage = nullptr;
    UIImage* m_altActiveHighlightImage = nullptr;
};

} // namespace zo::vekit
