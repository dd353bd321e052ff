#pragma once

#include <vector>

#include "DialogTextFile.h"
#include "vekit/base/Size.h"
#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIButton;
class UIImage;
class UITextLabel;
} // namespace zo::vekit

namespace zo::kesk {

// The application's modal message box. Its dialogs (title, text, image and
// buttons) come from "DialogText.xml" and are shown by name; the box picks
// the layout buttons for them, sizes itself to the text and centres the
// button row. Each button's release goes up with the dialog's button id and
// its index as the tag; the host frame acts on the id.
class UIDialogBox : public zo::vekit::UIItem {
public:
    UIDialogBox();
    ~UIDialogBox() override = default;

    // Reads "DialogText.xml"; a missing file throws from the lookup.
    void configure(
        const zo::vekit::UIResourceItem& item, std::shared_ptr<zo::vekit::FileDirectoryMap> folders) override;
    void layoutContents() override;
    virtual void layoutButtons();

    // Fills the box with the named dialog and gives the size it needs;
    // false, keeping the shown texts, when no dialog has that name. A detail
    // (the cause of a failure) is shown on its own line under the text.
    bool setDialog(const zo::vekit::String& name, zo::vekit::Size<float>& size,
        const zo::vekit::String& detail = zo::vekit::String());

    const zo::vekit::String& dialogName() const { return m_dialogName; }
    const zo::vekit::SimplePtrArray<UIDialogItem*>& dialogs() const { return m_dialogs; }
    zo::vekit::UITextLabel* message() const { return m_message; }
    zo::vekit::UITextLabel* title() const { return m_title; }
    zo::vekit::UIImage* image() const { return m_image; }
    const std::vector<zo::vekit::UIButton*>& buttons() const { return m_buttons; }

private:
    bool isDropboxDialog() const;
    float firstButtonWidth() const;

    zo::vekit::UITextLabel* m_message = nullptr;
    zo::vekit::UITextLabel* m_title = nullptr;
    zo::vekit::UIImage* m_image = nullptr;
    bool m_hasImage = false;
    zo::vekit::String m_dialogName;
    std::vector<zo::vekit::UIButton*> m_buttons; // children, in layout order
    zo::vekit::SimplePtrArray<UIDialogItem*> m_dialogs;
};

} // namespace zo::kesk
