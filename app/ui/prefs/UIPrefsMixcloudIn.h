#pragma once

#include <memory>

#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIImage;
class UISwitch;
class UITextLabel;
} // namespace zo::vekit

namespace zo::kesk {

class DirectoryMap;

// The Mixcloud signed-in page: the user's name and picture, the numbers of
// mixes and followers centred under them, and the switch that adds the
// track list to uploaded mixes.
class UIPrefsMixcloudIn : public zo::vekit::UIItem {
public:
    static constexpr const char* kPlaceholderImage = "browser/preferences/mixcloud_profile_overlay.png";

    UIPrefsMixcloudIn();
    ~UIPrefsMixcloudIn() override = default;

    void configure(
        const zo::vekit::UIResourceItem& item, std::shared_ptr<zo::vekit::FileDirectoryMap> folders) override;
    void layoutContents() override;

    void handleEngineMessage(const zo::vekit::UIMessage& message);
    // Back to the empty profile with the placeholder picture (signed out).
    void clearProfile();
    void layoutStats();

    bool isProfileShown() const { return m_profileShown; }
    zo::vekit::UITextLabel* userName() const { return m_userName; }
    zo::vekit::UITextLabel* mixes() const { return m_mixes; }
    zo::vekit::UITextLabel* followers() const { return m_followers; }
    zo::vekit::UIImage* divider() const { return m_divider; }
    zo::vekit::UIImage* userIcon() const { return m_userIcon; }
    zo::vekit::UISwitch* uploadInfoSwitch() const { return m_uploadInfo; }

private:
    zo::vekit::UITextLabel* m_userName = nullptr;
    zo::vekit::UITextLabel* m_mixes = nullptr;
    zo::vekit::UITextLabel* m_followers = nullptr;
    zo::vekit::UIImage* m_divider = nullptr;
    zo::vekit::UIImage* m_userIcon = nullptr;
    zo::vekit::UISwitch* m_uploadInfo = nullptr;
    std::shared_ptr<DirectoryMap> m_folders;
    bool m_profileShown = false;
};

// The rendered width of a label's text; 0 without a label or text.
float renderedTextWidth(const zo::vekit::UITextLabel* label);

} // namespace zo::kesk
