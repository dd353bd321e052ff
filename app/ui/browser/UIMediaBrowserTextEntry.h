#pragma once

#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class String;
class UIButton;
class UIStretchImage;
class UITextLabel;
} // namespace zo::vekit

namespace zo::kesk {

// The small box in which the user names a playlist, folder, recording or
// mix. It draws the frame, title, placeholder and buttons; the text itself
// is typed into a native field the host frame places over the text box.
// Its buttons send their own button messages. Registered as
// "uimediabrowsertext"; the children are bound later from a layout.
class UIMediaBrowserTextEntry : public zo::vekit::UIItem {
public:
    UIMediaBrowserTextEntry();

    // Loads the layout under the box and binds its children by name.
    void bindChildren(const zo::vekit::String& layoutFile);
    // The text box's centre and size in screen points.
    void getTextBoxRect(zo::vekit::UIPoint& centre, zo::vekit::Size<float>& size) const;
    void setTitle(const zo::vekit::String& title);
    void setOkActive(const bool& active);
    // Ok and folder take touches and full alpha only while enabled.
    void setOkEnabled(const bool& enabled);
    void setFolderShown(const bool& shown);
    void setPlaceholderShown(const bool& shown);

    // Centres the visible buttons in a row: cancel, folder, ok.
    void layoutContents() override;

    zo::vekit::UIButton* okButton() const { return m_okButton; }
    zo::vekit::UIButton* folderButton() const { return m_folderButton; }
    zo::vekit::UIButton* cancelButton() const { return m_cancelButton; }
    zo::vekit::UITextLabel* titleLabel() const { return m_titleLabel; }
    zo::vekit::UITextLabel* placeholder() const { return m_placeholder; }
    float buttonSpacing() const { return m_buttonSpacing; }

private:
    zo::vekit::UIStretchImage* m_textBox = nullptr;
    zo::vekit::UITextLabel* m_titleLabel = nullptr;
    zo::vekit::UITextLabel* m_placeholder = nullptr;
    zo::vekit::UIButton* m_okButton = nullptr;
    zo::vekit::UIButton* m_folderButton = nullptr;
    zo::vekit::UIButton* m_cancelButton = nullptr;
    float m_buttonSpacing = 8.0f; // points between buttons: 12 on a tablet
};

} // namespace zo::kesk
