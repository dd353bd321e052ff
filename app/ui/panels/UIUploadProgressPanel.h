#pragma once

#include "vekit/ui/UIItem.h"

namespace zo::vekit {
class UIButton;
class UIImage;
class UIProgressBar;
class UITextLabel;
} // namespace zo::vekit

namespace zo::kesk {

// Progress of sending a recorded mix: encoding, then uploading (one bar
// covers both halves), a failure with retry, waiting for a retried upload,
// and completion. Its buttons' releases go to the owner, which acts on
// their ids (511 cancel, 512 retry, 513 ok, 514 go to the profile page).
class UIUploadProgressPanel : public zo::vekit::UIItem {
public:
    // The engine's upload states.
    enum State {
        kIdle = 0,
        kEncoding = 1,
        kUploading = 2,
        kFailed = 3,
        kWaiting = 4,
        kComplete = 5,
    };

    UIUploadProgressPanel();
    ~UIUploadProgressPanel() override = default;

    void applyAlpha(const float& alpha) override;

    void setState(int state);
    // Progress of the current phase, 0..1.
    void setProgress(float fraction);

    int state() const { return m_state; }
    zo::vekit::UIProgressBar* progressBar() const { return m_progress; }
    zo::vekit::UITextLabel* percentLabel() const { return m_percent; }
    zo::vekit::UIButton* retryButton() const { return m_retry; }
    zo::vekit::UIButton* cancelButton() const { return m_cancel; }
    zo::vekit::UIButton* okButton() const { return m_ok; }
    zo::vekit::UIButton* profileButton() const { return m_profile; }
    zo::vekit::UIImage* bigFrame() const { return m_bigFrame; }
    zo::vekit::UIImage* smallFrame() const { return m_smallFrame; }
    // The state's message label, or null.
    zo::vekit::UITextLabel* stateLabel(int state) const;

private:
    zo::vekit::UIImage* m_bigFrame = nullptr;
    zo::vekit::UIImage* m_smallFrame = nullptr;
    zo::vekit::UIProgressBar* m_progress = nullptr;
    zo::vekit::UITextLabel* m_percent = nullptr;
    // Indexed by state 1..5.
    zo::vekit::UITextLabel* m_labels[6] = {};
    zo::vekit::UIButton* m_retry = nullptr;
    zo::vekit::UIButton* m_cancel = nullptr;
    zo::vekit::UIButton* m_ok = nullptr;
    zo::vekit::UIButton* m_profile = nullptr;
    int m_state = kIdle;
};

} // namespace zo::kesk
