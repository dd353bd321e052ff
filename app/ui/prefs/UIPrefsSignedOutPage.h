#pragma once

#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIButton;
class UITextLabel;
} // namespace zo::vekit

namespace zo::kesk {

// The signed-out page of an online service: sign-in and create-account
// buttons, an introduction, and the offline notice. While the network is
// unreachable the buttons are dimmed and inert and the notice shows; the
// page re-reads the reachability on every `kUIMsgReachabilityChanged`.
class UIPrefsSignedOutPage : public zo::vekit::UIItem {
public:
    explicit UIPrefsSignedOutPage(const char* layoutFile);
    ~UIPrefsSignedOutPage() override = default;

    void handleEngineMessage(const zo::vekit::UIMessage& message);

    zo::vekit::UIButton* loginButton() const { return m_login; }
    zo::vekit::UIButton* createButton() const { return m_create; }
    zo::vekit::UITextLabel* connectionLabel() const { return m_connection; }

private:
    zo::vekit::UIButton* m_login = nullptr;
    zo::vekit::UIButton* m_create = nullptr;
    zo::vekit::UITextLabel* m_intro = nullptr;
    zo::vekit::UITextLabel* m_connection = nullptr;
};

// The Mixcloud signed-out page.
class UIPrefsMixcloudOut : public UIPrefsSignedOutPage {
public:
    UIPrefsMixcloudOut();
};

// The SoundCloud signed-out page.
class UIPrefsSoundCloudOut : public UIPrefsSignedOutPage {
public:
    UIPrefsSoundCloudOut();
};

} // namespace zo::kesk
