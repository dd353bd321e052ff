/*
 * Builds the introduction popup from its layout and keeps pointers to its logo, message and three
 * buttons, so that its owner can enable or disable the buttons together.
 */
#include "UISoundCloudIntroPopup.h"

#include "FindLayoutChild.h"
#include "PanelViewTypes.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::kesk {

const bool kUISoundCloudIntroPopupRegistered = [] {
    // The static registrar ties the type to the name that layouts use, and lives until the program
    // ends.
    static zo::vekit::UIItemRegistrar<UISoundCloudIntroPopup> registrar("uisoundcloudintropopup");
    return true;
}();

namespace {

constexpr const char* kLayoutFile = "SoundCloudIntroPopup.xml";
constexpr float kDisabledAlpha = 0.4f;

} // namespace

UISoundCloudIntroPopup::UISoundCloudIntroPopup()
{
    {
        // The children are created here, so this has to come before the lookups by name.
        Resource layout(kLayoutFile);
        layout.instantiate(this);
    }
    m_logo = findLayoutChild<zo::vekit::UIImage>(this, "soundCloudLogoImg", kLayoutFile);
    m_login = findLayoutChild<zo::vekit::UIButton>(this, "loginBtn", kLayoutFile);
    m_setupNow = findLayoutChild<zo::vekit::UIButton>(this, "setupNowBtn", kLayoutFile);
    m_later = findLayoutChild<zo::vekit::UIButton>(this, "laterBtn", kLayoutFile);
    m_message = findLayoutChild<zo::vekit::UITextLabel>(this, "message", kLayoutFile);
}

void UISoundCloudIntroPopup::setButtonsEnabled(const bool& enabled)
{
    for (zo::vekit::UIButton* button : { m_login, m_later, m_setupNow }) {
        if (button != nullptr) {
            // Touch and alpha change together, so a button that ignores touches also looks dimmed.
            button->setTouchable(enabled);
            button->setAlpha(enabled ? 1.0f : kDisabledAlpha);
        }
    }
}

} // namespace zo::kesk
