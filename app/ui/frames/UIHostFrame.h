#pragma once

#include <functional>

#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"
#include "vekit/base/UIMessage.h"
#include "vekit/ui/UIBaseFrame.h"

namespace zo::vekit {
class UIButton;
}

namespace zo::kesk {

class IHostFrameSession;
class UIDialogBox;
class UIFrameImagePopover;
class UIMediaBrowserPopup;
class UIMediaBrowserTextEntry;
class UINotificationCenter;
class UIPopupBox;
class UISoundCloudIntroPopup;

// The root screen: the one frame on the navigation stack. It owns the
// device's deck frame and, above it, the overlays of the whole application
// ("HostFrame.xml"), and it is the one door between the session and the
// screens: each tick it runs the session's update and hands every message of
// the frame to the native layer (a fixed set, queued on the root), to its
// own overlays, or to the deck frame. While nothing is drawn it keeps only
// the messages a later screen still needs. Main thread only.
class UIHostFrame : public zo::vekit::UIBaseFrame {
public:
    static constexpr const char* kLayoutFile = "HostFrame.xml";
    static constexpr int kCloseCoverId = 508;
    // Text kinds of the name entry boxes ("texttype").
    static constexpr int kTextKindNewList = 156;
    static constexpr int kTextKindRecording = 157;
    static constexpr int kTextKindListName = 158;
    static constexpr int kTextKindMixName = 161;

    // The phone or tablet deck frame; until the deck screens land, an empty frame.
    using DeckFrameFactory = std::function<zo::vekit::UIBaseFrame*()>;
    // Reachability of the internet (for the sign-in intro).
    using ReachabilityProbe = std::function<bool()>;

    explicit UIHostFrame(
        IHostFrameSession& session, DeckFrameFactory deckFrameFactory = {}, ReachabilityProbe reachable = {});
    ~UIHostFrame() override;

    void updateTick(int drawing) override;
    void updateBeforeDraw() override;
    void layoutChildren(const zo::vekit::UIPoint& origin, const zo::vekit::Size<float>& size) override;
    void animationFinished(int childSerial) override;
    // The notify button's drag slides the deck frame over the notification centre.
    bool hitTest(const zo::vekit::UIPoint& p, zo::vekit::UIItem*& hit) override;
    void touchBegan(const zo::vekit::UIPoint& p, int touchId, zo::vekit::UIItem** handler) override;
    void touchMoved(const zo::vekit::UIPoint& p, int touchId) override;
    void touchEnded(const zo::vekit::UIPoint& p, int touchId) override;

    // Message kinds that go to the native layer unchanged, and those kept
    // while nothing is drawn.
    static bool isBubbled(uint32_t type);
    static bool isKeptWhileHidden(uint32_t type);

    void showNotificationCenter(const bool& open, const float& seconds);
    void showIntroPopup(bool show);
    void sendNotificationBadge();

    zo::vekit::UIBaseFrame* deckFrame() const { return m_deckFrame; }
    UINotificationCenter* notificationCenter() const { return m_notificationCenter; }
    UIPopupBox* hardwarePopup() const { return m_hardwarePopup; }
    UISoundCloudIntroPopup* introPopup() const { return m_introPopup; }
    UIMediaBrowserPopup* browserPopup() const { return m_browserPopup; }
    UIMediaBrowserTextEntry* textPad() const { return m_textPad; }
    UIMediaBrowserTextEntry* nameMixBox() const { return m_nameMixBox; }
    zo::vekit::UIButton* darkening() const { return m_darkening; }
    zo::vekit::UIButton* closeCover() const { return m_closeCover; }
    bool isNotificationCenterOpen() const { return m_notificationCenterOpen; }
    bool isIntroPending() const { return m_introPending; }
    const zo::vekit::String& mixName() const { return m_mixName; }
    std::size_t savedMessageCount() const { return m_savedMessages.size(); }

private:
    void loadLayout();
    void dispatch(const zo::vekit::UIMessage& message);
    // False when the message is not the host frame's own.
    bool handleOwnMessage(const zo::vekit::UIMessage& message);
    void toDeckFrame(const zo::vekit::UIMessage& message);
    void flashHardwarePopup();
    void showPopover();
    void openFeaturePage(const zo::vekit::UIMessage& message);
    bool isReachable() const;

    IHostFrameSession& m_session;
    ReachabilityProbe m_reachable;
    zo::vekit::UIBaseFrame* m_deckFrame = nullptr;
    UINotificationCenter* m_notificationCenter = nullptr;
    zo::vekit::UIButton* m_notifyButton = nullptr;
    zo::vekit::UIButton* m_closeCover = nullptr;
    UIDialogBox* m_popover = nullptr;
    UIFrameImagePopover* m_imagePopover = nullptr;
    UIPopupBox* m_hardwarePopup = nullptr;
    UISoundCloudIntroPopup* m_introPopup = nullptr;
    UIMediaBrowserPopup* m_browserPopup = nullptr;
    UIMediaBrowserTextEntry* m_textPad = nullptr;
    UIMediaBrowserTextEntry* m_nameMixBox = nullptr;
    zo::vekit::UIButton* m_touchBlock = nullptr;
    zo::vekit::UIButton* m_darkening = nullptr;
    bool m_notificationCenterOpen = false;
    // The running notify-button drag (touch id 0: none).
    static constexpr float kDragStartDistance = 10.0f;
    enum class DragState { TouchDown = 0, Dragging = 2 };
    int m_dragTouchId = 0;
    zo::vekit::UIPoint m_dragStart;
    zo::vekit::UIPoint m_dragCurrent;
    float m_dragOffset = 0;
    DragState m_dragState = DragState::TouchDown;
    zo::vekit::SimplePtrArray<zo::vekit::UIMessage*> m_savedMessages;
    zo::vekit::String m_mixName;
    bool m_introPending = false;
};

} // namespace zo::kesk
