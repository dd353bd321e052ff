#pragma once

#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIButton;
class UIImage;
class UITextLabel;
} // namespace zo::vekit

namespace zo::kesk {

// The introduction to the streaming service: sign in, set up now or later.
// The host frame acts on its buttons' ids (2200 to 2203).
class UISoundCloudIntroPopup : public zo::vekit::UIItem {
public:
    UISoundCloudIntroPopup();
    ~UISoundCloudIntroPopup() override = default;

    // Touchable at alpha 1, or untouchable at alpha 0.4.
    void setButtonsEnabled(const bool& enabled);

    zo::vekit::UIImage* logo() const { return m_logo; }
    zo::vekit::UIButton* loginButton() const { return m_login; }
    zo::vekit::UIButton* setupNowButton() const { return m_setupNow; }
    zo::vekit::UIButton* laterButton() const { return m_later; }
    zo::vekit::UITextLabel* message() const { return m_message; }

private:
    zo::vekit::UIImage* m_logo = nullptr;
    zo::vekit::UIButton* m_login = nullptr;
    zo::vekit::UIButton* m_setupNow = nullptr;
    zo::vekit::UIButton* m_later = nullptr;
    zo::vekit::UITextLabel* m_message = nullptr;
};

} // namespace zo::kesk
