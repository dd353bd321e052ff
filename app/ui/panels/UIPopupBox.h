#pragma once

#include "vekit/base/SimplePtrArray.h"
#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIImage;
class UITextLabel;
} // namespace zo::vekit

namespace zo::kesk {

// One lit-or-dark step image of the popup box.
struct UIPopupStep {
    zo::vekit::UIImage* image = nullptr; // a child of the box
    bool active = false;
};

// A heads-up box for a value changed on a hardware controller: title, text
// and a row of step images with one lit. Its layout file is named by the
// "uiConfigFile" attribute of its own item in the owner's layout.
class UIPopupBox : public zo::vekit::UIItem {
public:
    UIPopupBox() = default;
    ~UIPopupBox() override = default;

    void configure(
        const zo::vekit::UIResourceItem& item, std::shared_ptr<zo::vekit::FileDirectoryMap> folders) override;
    void applyAlpha(const float& alpha) override;

    // True when the layout has both "title" and "text".
    bool init(const zo::vekit::String& layoutFile);
    void setTitle(const zo::vekit::String& text);
    void setText(const zo::vekit::String& text);
    // Shows with the next alpha pass; an index outside the steps lights none.
    void setActiveStep(int index);

    zo::vekit::UITextLabel* title() const { return m_title; }
    zo::vekit::UITextLabel* text() const { return m_text; }
    const zo::vekit::SimplePtrArray<UIPopupStep*>& steps() const { return m_steps; }

private:
    zo::vekit::UITextLabel* m_title = nullptr;
    zo::vekit::UITextLabel* m_text = nullptr;
    zo::vekit::SimplePtrArray<UIPopupStep*> m_steps;
};

} // namespace zo::kesk
