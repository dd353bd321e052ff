#pragma once

#include <functional>
#include <vector>

#include "vekit/base/AlertService.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"
#include "vekit/base/UIMessage.h"
#include "vekit/ui/UIBaseFrame.h"

namespace zo::vekit {
class UIButton;
class UIImage;
} // namespace zo::vekit

namespace zo::kesk {

class IHostFrameSession;
class UIAlertBox;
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
    // Widget messages that climbed to the root: the overlays' buttons and
    // switches, the picker, the name entry and the notification centre's
    // actions (UIHostFrameMessages.cpp). False lets the message go on to
    // the native layer.
    bool handleMessage(const zo::vekit::UIMessage& message) override;
    // Touches also cut the hardware popup short and, while the touch
    // display is on, carry a marker each.
    int routeTouchBegan(const zo::vekit::UIPoint& p) override;
    int routeTouchMoved(const zo::vekit::UIPoint& p, const zo::vekit::UIPoint& previous) override;
    int routeTouchEnded(const zo::vekit::UIPoint& p, const zo::vekit::UIPoint& previous) override;
    void deactivate() override;

    // Message kinds that go to the native layer unchanged, and those kept
    // while nothing is drawn.
    static bool isBubbled(uint32_t type);
    static bool isKeptWhileHidden(uint32_t type);
    // Reports repeated with the same values, which need no frame of their own.
    static bool isPeriodicReport(uint32_t type);

    void showNotificationCenter(const bool& open, const float& seconds);
    void showIntroPopup(bool show);
    void sendNotificationBadge();
    // Opens the text pad under the native text field (kind: "texttype").
    void showTextEntry(const zo::vekit::String& title, const zo::vekit::String& text, const int& kind);
    // Hides both name boxes and the touch block; the native field goes off.
    void hideTextEntry();

    // The alert inside the window, centred over a touch block, until one
    // of its buttons answers it with the button's id; false (nothing shown)
    // when the alert box could not be made. One alert at a time: a second
    // replaces the first unanswered.
    bool showAlert(const zo::vekit::Alert& alert, std::function<void(int buttonId)> answered);
    // Takes the alert away unanswered.
    void closeAlert();
    bool isAlertShown() const;
    UIAlertBox* alertBox() const { return m_alertBox; }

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
    UIDialogBox* popover() const { return m_popover; }
    UIFrameImagePopover* imagePopover() const { return m_imagePopover; }
    zo::vekit::UIButton* touchBlock() const { return m_touchBlock; }
    bool isTouchDisplayOn() const { return m_touchDisplay; }
    std::size_t touchMarkerCount() const { return m_touchMarkers.size(); }
    bool returnsToPicker() const { return m_returnToPicker; }
    int textEntryType() const { return m_textEntryType; }
    int originIndex() const { return m_originIndex; }
    int pickerItemId() const { return m_pickerItemId; }
    const AssetResID& uploadResId() const { return m_uploadResId; }
    const AssetResID& editResId() const { return m_editResId; }
    bool isUploadNamePending() const { return m_uploadNamePending; }
    std::size_t savedMessageCount() const { return m_savedMessages.size(); }

private:
    void loadLayout();
    void dispatch(const zo::vekit::UIMessage& message);
    // False when the message is not the host frame's own.
    bool handleOwnMessage(const zo::vekit::UIMessage& message);
    void toDeckFrame(const zo::vekit::UIMessage& message);
    void flashHardwarePopup();
    void showPopover();
    void placeAlert();
    // Hides the touch block unless an overlay that uses it is open.
    void releaseTouchBlock();
    // The named dialog in the popover, centred; an unknown name shows nothing.
    // detail: a line under the dialog's text (the cause of a failure), or empty.
    void showDialog(const zo::vekit::String& name, const zo::vekit::String& detail = zo::vekit::String());
    void openFeaturePage(const zo::vekit::UIMessage& message);
    bool isReachable() const;
    // UIHostFrameMessages.cpp
    bool handleButtonReleased(const zo::vekit::UIMessage& message);
    bool handleSwitchChanged(const zo::vekit::UIMessage& message);
    bool openRenameEntry(const zo::vekit::UIMessage& message);
    void openUploadNaming(const zo::vekit::UIMessage& message);
    void requestNewPlaylist();
    void openNewPlaylistEntry(const zo::vekit::String& text);
    void reportListEdit(int kind, const bool* folder);
    void startMixUpload();
    void choosePickerRow(const zo::vekit::UIMessage& message);
    void openPicker(bool folders);
    void closePicker();
    void closePopover();
    void dismissIntroPopup();
    void sendUp(const zo::vekit::UIMessage& message);
    void sendCommand(int id);
    void sendFlagCommand(int id, bool enable);

    IHostFrameSession& m_session;
    ReachabilityProbe m_reachable;
    zo::vekit::UIBaseFrame* m_deckFrame = nullptr;
    UINotificationCenter* m_notificationCenter = nullptr;
    zo::vekit::UIButton* m_notifyButton = nullptr;
    zo::vekit::UIButton* m_closeCover = nullptr;
    UIDialogBox* m_popover = nullptr;
    UIAlertBox* m_alertBox = nullptr;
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
    // Touch-point markers, one per open touch, children of this frame.
    std::vector<zo::vekit::UIImage*> m_touchMarkers;
    bool m_touchDisplay = false;
    // The name entry: what it names, where the picker left off, and what
    // is being renamed or uploaded.
    bool m_returnToPicker = true;
    int m_textEntryType = 0;
    int m_originIndex = 0;
    int m_pickerItemId = 0;
    AssetResID m_uploadResId;
    bool m_uploadNamePending = false;
    AssetResID m_editResId;
};

} // namespace zo::kesk
