/*
 * Hosts the deck frame and lays the app's shared overlays over it: notification centre, dialogs,
 * alerts, text pads and popups. Each tick pulls a batch of messages from the session; dispatch
 * passes each one up to the native layer, handles it here or hands it to the deck frame. Dragging
 * the notify button slides the deck frame aside to uncover the notification centre, with the
 * button and close cover moving along. Dialogs, alerts and notices share one touch block, which
 * has to sit directly below the overlay being shown and may go only when no overlay needs it.
 */
#include "app/ui/frames/UIHostFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "app/ui/browser/AssetDataSource.h"
#include "app/ui/browser/BrowserViewTypes.h"
#include "app/ui/browser/UIMediaBrowserPopup.h"
#include "app/ui/browser/UIMediaBrowserTextEntry.h"
#include "app/ui/deck/DeckViewTypes.h"
#include "app/ui/frames/HiddenMessageKeeping.h"
#include "app/ui/frames/IHostFrameSession.h"
#include "app/ui/panels/FindLayoutChild.h"
#include "app/ui/panels/PanelViewTypes.h"
#include "app/ui/panels/UIAlertBox.h"
#include "app/ui/panels/UIDialogBox.h"
#include "app/ui/panels/UIFrameImagePopover.h"
#include "app/ui/panels/UINotificationCenter.h"
#include "app/ui/panels/UIPopupBox.h"
#include "app/ui/panels/UISoundCloudIntroPopup.h"
#include "app/ui/prefs/PrefsViewTypes.h"
#include "app/ui/prefs/UIHardwareDebug.h"
#include "core/net/NetworkStatus.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/AppFeatureToggles.h"
#include "vekit/base/FeatureToggle.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/Resource.h"
#include "vekit/ui/UIAnimation.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIDisplayDemand.h"

namespace zo::kesk {

namespace {

using zo::vekit::String;
using zo::vekit::UIMessage;

// Passed on to the native layer: the shell's message pump acts on them.
constexpr uint32_t kBubbled[] = { kUIMsgStartSession, kUIMsgOpenInMenu, kUIMsgShowTextEntry, kUIMsgFirmwareNotice,
    kUIMsgSetDeviceVolume, kUIMsgQueryDeviceVolume, kUIMsgStreamStalled, kUIMsgInterAppHardwareConflict, kUIMsgOpenUrl,
    kUIMsgSetIdleTimer, kUIMsgMixUploadRequest, kUIMsgQueryNetworkStatus, kUIMsgCancelMixUpload, kUIMsgPrefsPageShown,
    kUIMsgMixUploadEnded, kUIMsgSoundCloudConnectionError, kUIMsgMusicLibraryAccessNeeded };
// Kept while the window is hidden, for the first frame drawn again.
constexpr uint32_t kKept[] = { kUIMsgStartSession, kUIMsgDeckPaused, kUIMsgDeckPlaying, kUIMsgLoopActive,
    kUIMsgTrackInfo, kUIMsgOpenInMenuDismissed, kUIMsgDeckSyncState, kUIMsgBeatQuantize, kUIMsgDeckAnalysisProgress,
    kUIMsgStreamStalled, kUIMsgDefaultLoopSize, kUIMsgDefaultZoom, kUIMsgTempoDetectionRange, kUIMsgFreezeOnLoad,
    kUIMsgSlicerQuantized, kUIMsgHotCueCount, kUIMsgInterAppHardwareConflict, kUIMsgTempoRangeOption,
    kUIMsgPlaylistsExist, kUIMsgOpenFeaturePrefs, kUIMsgSlicerState, kUIMsgReachabilityChanged,
    kUIMsgSessionPlaylistUpdated, kUIMsgSoundCloudLoginState, kUIMsgStreamingBlocked };

// Easing curves of the toolkit's animations.
constexpr int kEaseOut = 2;

// The array size is deduced, so a type can be added to either list above without touching a count.
template <std::size_t N> bool contains(const uint32_t (&set)[N], uint32_t type)
{
    for (uint32_t member : set) {
        if (member == type) {
            return true;
        }
    }
    return false;
}

// The text pad's kinds: a new list, a recording's name, a list's name.
bool isListTextKind(int kind)
{
    return kind == UIHostFrame::kTextKindNewList || kind == UIHostFrame::kTextKindRecording
        || kind == UIHostFrame::kTextKindListName;
}

// The value starts as the fallback, which is what the caller gets if the parameter is not in the
// message.
String readString(const UIMessage& message, zo::vekit::UIParamKey<String> key, const char* fallback = "")
{
    String value(fallback);
    readParam(message, key, value);
    return value;
}

int readInt(const UIMessage& message, zo::vekit::UIParamKey<int> key, int fallback)
{
    return intParam(message, key, fallback);
}

// The content-sync notice depends on where the collection sync stores.
const char* contentSyncDialog(int syncState)
{
    switch (syncState) {
    case 1:
        return "dropboxdeprecatedios9";
    case 2:
        return "dropboxdeprecated";
    default:
        return "dropboxdeprecatedicloudoff";
    }
}

// Logs which layout child was absent and what it was wanted for; the caller then gives up that one
// feature and carries on.
void missing(const char* child, const char* use)
{
    zo::logger::Logger::instance().logf("%s: no \"%s\" for %s\n", UIHostFrame::kLayoutFile, child, use);
}

} // namespace

// The order of creation sets the stacking: layout children first, then the deck frame, then the
// notify button, the optional debug overlay, the close cover and the alert box. The overlays start
// hidden.
UIHostFrame::UIHostFrame(IHostFrameSession& session, DeckFrameFactory deckFrameFactory, ReachabilityProbe reachable)
    : m_session(session)
    , m_reachable(std::move(reachable))
{
    loadLayout();
    m_deckFrame = deckFrameFactory ? deckFrameFactory() : nullptr;
    // With no factory, or one that returns null, a plain frame stands in. m_deckFrame is therefore
    // never null after this, and the other methods use it without a test.
    if (m_deckFrame == nullptr) {
        m_deckFrame = new zo::vekit::UIBaseFrame();
    }
    // Above everything the layout made, the notification centre included.
    addChild(m_deckFrame);
    if (m_notifyButton != nullptr) {
        bringChildToFront(m_notifyButton);
    }
    if (zo::vekit::FeatureToggle(kFeatureHardwareEmulationOverlay)) {
        if (auto* overlay = findLayoutChild<UIHardwareDebug>(this, "hardwaredebug", kLayoutFile)) {
            bringChildToFront(overlay);
        }
    }
    // The cover is added after the deck frame and so lies above it. It stays hidden until
    // showNotificationCenter opens the centre, and it takes the deck frame's position whenever
    // that moves.
    m_closeCover = new zo::vekit::UIButton();
    m_closeCover->setId(kCloseCoverId);
    m_closeCover->setCovering(true);
    addChild(m_closeCover);
    m_closeCover->setHidden(true);
    try {
        m_alertBox = new UIAlertBox();
        m_alertBox->setName(String("alertbox"));
        addChild(m_alertBox);
        m_alertBox->setHidden(true);
    } catch (const std::exception& error) {
        // Alerts then go to the log alone.
        zo::logger::Logger::instance().logf("%s: %s\n", UIAlertBox::kLayoutFile, error.what());
    }
    if (m_notificationCenter != nullptr) {
        m_notificationCenter->setHidden(true);
        // The deck frame is told at once that the centre is not shown, so it starts from the same
        // state as this frame.
        UIMessage shown(kUIMsgNotificationCenterShown);
        shown.set(UIKey::kEnable, false);
        toDeckFrame(shown);
    }
    for (zo::vekit::UIItem* overlay : std::initializer_list<zo::vekit::UIItem*> {
             m_textPad, m_browserPopup, m_popover, m_imagePopover, m_touchBlock, m_introPopup, m_nameMixBox }) {
        if (overlay != nullptr) {
            overlay->setHidden(true);
        }
    }
    if (m_browserPopup != nullptr) {
        // The picker lists the library's playlists and folders.
        m_browserPopup->setDataSource(m_session.assetDataSource());
    }
    if (m_hardwarePopup != nullptr) {
        bringChildToFront(m_hardwarePopup);
        m_hardwarePopup->setHidden(true);
    }
    // Starts fully transparent and lets touches through; showIntroPopup turns both around when it
    // darkens the screen.
    if (m_darkening != nullptr) {
        m_darkening->setAlpha(0.0f);
        m_darkening->setTouchable(false);
    }
    m_debugTouch = bool(zo::vekit::FeatureToggle(kFeatureLayoutDebuggingOverlay));
}

UIHostFrame::~UIHostFrame() = default;

void UIHostFrame::loadLayout()
{
    // The layout names the panels', the preferences' and (in the hardware
    // overlay) the deck's item types.
    if (!panelViewTypesRegistered() || !prefsViewTypesRegistered() || !deckViewTypesRegistered()
        || !browserViewTypesRegistered()) {
        zo::logger::Logger::instance().logf("%s: view types missing\n", kLayoutFile);
    }
    try {
        Resource layout { String(kLayoutFile) };
        layout.instantiate(this);
    } catch (const std::exception& error) {
        // Without the layout the frame still runs its deck frame.
        zo::logger::Logger::instance().logf("%s: %s\n", kLayoutFile, error.what());
        // Returning here skips all the lookups below, which is one reason why the methods test the
        // panel pointers before use.
        return;
    }
    m_notifyButton = findLayoutChild<zo::vekit::UIButton>(this, "notifybtn", kLayoutFile);
    m_notificationCenter = findLayoutChild<UINotificationCenter>(this, "notifycenter", kLayoutFile);
    m_popover = findLayoutChild<UIDialogBox>(this, "popover", kLayoutFile);
    m_imagePopover = findLayoutChild<UIFrameImagePopover>(this, "imgpopover", kLayoutFile);
    m_touchBlock = findLayoutChild<zo::vekit::UIButton>(this, "touchblock", kLayoutFile);
    m_hardwarePopup = findLayoutChild<UIPopupBox>(this, "hwpopup", kLayoutFile);
    m_introPopup = findLayoutChild<UISoundCloudIntroPopup>(this, "soundcloudintropopup", kLayoutFile);
    m_darkening = findLayoutChild<zo::vekit::UIButton>(this, "darkening", kLayoutFile);
    m_browserPopup = findLayoutChild<UIMediaBrowserPopup>(this, "browserpopup", kLayoutFile);
    m_textPad = findLayoutChild<UIMediaBrowserTextEntry>(this, "browsertextpad", kLayoutFile);
    m_nameMixBox = findLayoutChild<UIMediaBrowserTextEntry>(this, "nameyermixbox", kLayoutFile);
    // The text pad and the name box each bind their children by the name of their own layout file,
    // although both are the same class.
    if (m_textPad != nullptr) {
        m_textPad->bindChildren(String("MediaBrowserTextEntry.xml"));
    }
    if (m_nameMixBox != nullptr) {
        m_nameMixBox->bindChildren(String("NameYerMixBox.xml"));
    }
}

bool UIHostFrame::isBubbled(uint32_t type)
{
    return contains(kBubbled, type);
}

bool UIHostFrame::isPeriodicReport(uint32_t type)
{
    // The clock, the battery and the free storage are reported again and
    // again with the same values; they change the screen only through the
    // labels and images they set, which ask for a frame when they change.
    return type == kUIMsgBattery || type == kUIMsgClockText || type == kUIMsgDiskSpace;
}

bool UIHostFrame::isKeptWhileHidden(uint32_t type)
{
    return contains(kKept, type);
}

// Runs the session, hands out its messages and then ticks the deck frame. The session is updated
// even when drawing is 0, but then only messages from the kept list are stored, the others are
// dropped, and nothing on the screen is touched.
void UIHostFrame::updateTick(int drawing)
{
    zo::vekit::SimplePtrArray<UIMessage*> batch;
    const bool produced = m_session.update(batch);
    if (drawing == 0) {
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (isKeptWhileHidden(batch[i]->getType())) {
                keepWhileHidden(m_savedMessages, *batch[i]);
            }
        }
        return;
    }
    // Has to be read before the loop below empties the store.
    const bool hadSaved = !m_savedMessages.empty();
    while (!m_savedMessages.empty()) {
        batch.add(m_savedMessages.takeAt(0));
    }
    if (produced || hadSaved || !batch.empty()) {
        // One message outside the periodic reports is enough to ask for a frame, so the search
        // stops there. A batch with nothing but clock, battery and disk reports asks for none
        // here.
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (!isPeriodicReport(batch[i]->getType())) {
                // A message may change anything on the screen.
                zo::vekit::UIDisplayDemand::request();
                break;
            }
        }
        // The deck is rebuilt before anything else of the frame reaches it;
        // further rebuilds of the same frame are dropped.
        for (std::size_t i = 0; i < batch.size(); ++i) {
            // Only the first rebuild message is passed on. If a batch holds a track info message
            // followed by two rebuilds, the deck frame gets one rebuild, then the track info;
            // dispatch drops both rebuilds when the loop below reaches them.
            if (batch[i]->getType() == kUIMsgDecksChanged) {
                toDeckFrame(*batch[i]);
                break;
            }
        }
        for (std::size_t i = 0; i < batch.size(); ++i) {
            // A copy: handlers may post or send messages of their own.
            const UIMessage message(*batch[i]);
            dispatch(message);
        }
    }
    // Follows the messages, so the deck frame's tick already works with the state they set.
    m_deckFrame->updateTick(1);
    if (m_notificationCenter != nullptr && !m_notificationCenter->isHidden()) {
        m_notificationCenter->update();
    }
}

void UIHostFrame::updateBeforeDraw()
{
    m_deckFrame->updateBeforeDraw();
}

void UIHostFrame::layoutChildren(const zo::vekit::UIPoint& origin, const zo::vekit::Size<float>& size)
{
    zo::vekit::UIBaseFrame::layoutChildren(origin, size);
    m_deckFrame->setOriginAndSize(origin, size);
    m_closeCover->setOriginAndSize(origin, size);
    // A visible alert is centred in the frame, so a new size means placing it again. A hidden one
    // is placed by showAlert before it appears.
    if (isAlertShown()) {
        placeAlert();
    }
}

void UIHostFrame::dispatch(const UIMessage& message)
{
    const uint32_t type = message.getType();
    // Already delivered by updateTick ahead of the batch; passing it on here would rebuild the
    // deck a second time.
    if (type == kUIMsgDecksChanged) {
        return;
    }
    if (isBubbled(type)) {
        // The root queues it for the native layer.
        sendMessage(message);
        return;
    }
    // Messages that this frame does not consume go on to the deck frame. Bubbled ones never get
    // this far, so neither this frame nor the deck frame handles them here.
    if (!handleOwnMessage(message)) {
        toDeckFrame(message);
    }
}

void UIHostFrame::toDeckFrame(const UIMessage& message)
{
    m_deckFrame->handleEngineMessage(message);
}

// The return value decides the routing: true ends the message here, false lets dispatch send it to
// the deck frame too. Several cases act on a message and still return false because the deck frame
// needs it as well.
bool UIHostFrame::handleOwnMessage(const UIMessage& message)
{
    switch (message.getType()) {
    case kUIMsgTextEntryResult: {
        const int kind = readInt(message, UIKey::kTextType, 0);
        const String text = readString(message, UIKey::kText);
        if (kind == kTextKindMixName) {
            // The confirm button works only while the name has text. The text itself is stored in
            // m_mixName even without the box.
            if (m_nameMixBox != nullptr) {
                m_nameMixBox->setOkEnabled(!text.isEmpty());
            }
            m_mixName = text;
            return true;
        }
        if (isListTextKind(kind) && m_textPad != nullptr) {
            m_textPad->setOkEnabled(!text.isEmpty());
            m_textPad->setPlaceholderShown(text.isEmpty());
        }
        // The browser reads list names too.
        return false;
    }
    case kUIMsgTextFieldReturn: {
        const int kind = readInt(message, UIKey::kTextType, 0);
        if (isListTextKind(kind)) {
            hideTextEntry();
            reportListEdit(kind, nullptr);
            return true;
        }
        if (kind == kTextKindMixName) {
            startMixUpload();
            return true;
        }
        return false;
    }
    case kUIMsgTextFieldEnded: {
        const int kind = readInt(message, UIKey::kTextType, 0);
        if (isListTextKind(kind)) {
            // The text pad and the browser popup share the touch block. If the popup is still
            // open, the block has to stay to shield what lies below it.
            if (m_touchBlock != nullptr && (m_browserPopup == nullptr || m_browserPopup->isHidden())) {
                m_touchBlock->setHidden(true);
            }
            if (m_textPad != nullptr) {
                m_textPad->setHidden(true);
            }
        } else if (kind == kTextKindMixName) {
            hideTextEntry();
        }
        return true;
    }
    case kUIMsgKeyboardHidden:
        // The named mix's upload was prepared; now the keyboard is gone.
        if (readInt(message, UIKey::kTextType, 0) == kTextKindMixName && m_uploadNamePending) {
            m_uploadNamePending = false;
            toDeckFrame(UIMessage(kUIMsgMixUploadStarted));
        }
        return true;
    case kUIMsgRecordingDate:
        // A message without text still opens the entry, with "New Playlist" as the name.
        openNewPlaylistEntry(readString(message, UIKey::kText, "New Playlist"));
        return true;
    case kUIMsgFeatureDiscovered:
        if (m_notificationCenter == nullptr) {
            return false;
        }
        m_notificationCenter->discoverFeature(readString(message, UIKey::kName));
        sendNotificationBadge();
        return true;
    case kUIMsgReloadNotifications:
        if (m_notificationCenter == nullptr) {
            return false;
        }
        m_notificationCenter->reloadNotifications();
        sendNotificationBadge();
        return true;
    case kUIMsgShowNotifications:
        sendNotificationBadge();
        return false;
    case kUIMsgNotifyWarning:
    case kUIMsgWhatsNewFlag:
    case kUIMsgWarningState: {
        if (m_notificationCenter == nullptr) {
            return false;
        }
        bool enable = false;
        // Without an enable value no warning is changed, but the badge is still sent below.
        if (readParam(message, UIKey::kEnable, enable)) {
            // The warning state message carries the opposite sense: enable false switches the
            // warning on, and enable true switches it off. The other two types use the value as it
            // comes.
            const bool active = message.getType() == kUIMsgWarningState ? !enable : enable;
            m_notificationCenter->setWarningActive(readString(message, UIKey::kText), active);
            if (active) {
                m_notificationCenter->setWarningText(
                    readString(message, UIKey::kText), readString(message, UIKey::kDetail));
            }
        }
        sendNotificationBadge();
        // The three types part here. A notify warning ends here and the deck frame gets a summary
        // instead, true while at least one warning is active. The what's-new flag ends here too,
        // and the warning state also goes on to the deck frame.
        if (message.getType() == kUIMsgNotifyWarning) {
            UIMessage warnings(kUIMsgWarningsActive);
            warnings.set(UIKey::kEnable, m_notificationCenter->warningCount() > 0);
            toDeckFrame(warnings);
            return true;
        }
        return message.getType() != kUIMsgWarningState;
    }
    case kUIMsgShowDialog:
        showDialog(readString(message, UIKey::kText), readString(message, UIKey::kDetail));
        return true;
    case kUIMsgDropboxLinked: {
        bool linked = false;
        readParam(message, UIKey::kDropboxIsLinked, linked);
        // A message without the linked value counts as not linked, so no dialog appears.
        if (linked && !m_session.isDropboxDialogDismissed()) {
            showDialog(String(contentSyncDialog(m_session.getCollectionSyncState())));
        }
        return true;
    }
    case kUIMsgLarkinNotice:
    case kUIMsgVesperNotice:
        // The notice needs both the image and the touch block; if either is absent, the message is
        // used up with a log line.
        if (m_imagePopover == nullptr || m_touchBlock == nullptr) {
            missing("imgpopover", "a notice");
            return true;
        }
        // Block first, image second: the later call puts the image above the block, so the block
        // covers everything except the notice.
        bringChildToFront(m_touchBlock);
        bringChildToFront(m_imagePopover);
        m_imagePopover->setOriginAndSize(getOrigin(), getSize());
        m_imagePopover->setImage(String(message.getType() == kUIMsgLarkinNotice ? "notification/popup_larkin.png"
                                                                                : "notification/popup_vesper.png"),
            1.0f);
        m_touchBlock->setHidden(false);
        m_imagePopover->setHidden(false);
        return true;
    case kUIMsgVideoFinished:
        if (m_notificationCenter == nullptr) {
            return false;
        }
        m_notificationCenter->clearActiveLink();
        return true;
    case kUIMsgTempoRangePopup:
    case kUIMsgQuantizePopup: {
        if (m_hardwarePopup == nullptr) {
            missing("hwpopup", "a hardware value");
            return true;
        }
        int step = 0;
        // The step is optional; without it the popup keeps the step it had.
        const bool hasStep = readParam(message, UIKey::kIntValue, step);
        if (message.getType() == kUIMsgTempoRangePopup) {
            float value = 0;
            if (readParam(message, UIKey::kFloatValue, value)) {
                // Clamping does not remove a NaN, and converting one to int is undefined, so such
                // values leave before the conversion.
                if (!std::isfinite(value)) {
                    zo::logger::Logger::instance().logf("%s: tempo range %f ignored\n", kLayoutFile, value);
                    return true;
                }
                // A range is a percent of the rate: 0 to 100 (the converted int is defined there).
                char text[32];
                // The conversion cuts off the fraction after clamping: 8.9 shows as "8%", 250 as
                // "100%" and -5 as "0%".
                std::snprintf(text, sizeof text, "%d%%", static_cast<int>(std::clamp(value, 0.0f, 100.0f)));
                m_hardwarePopup->setText(String(text));
                m_hardwarePopup->setTitle(String("Tempo Range"));
                if (hasStep) {
                    m_hardwarePopup->setActiveStep(step);
                }
            }
        } else {
            m_hardwarePopup->setText(readString(message, UIKey::kText));
            m_hardwarePopup->setTitle(String("Quantize"));
            if (hasStep) {
                m_hardwarePopup->setActiveStep(step);
            }
        }
        flashHardwarePopup();
        return true;
    }
    case kUIMsgOpenFeaturePrefs:
        openFeaturePage(message);
        return true;
    case kUIMsgReachabilityChanged:
        // Shows an intro that was asked for while offline. The deck frame gets the reachability
        // change either way.
        if (m_introPending && isReachable()) {
            showIntroPopup(m_introPopup != nullptr && m_darkening != nullptr);
        }
        return false;
    case kUIMsgShowSoundCloudIntro:
        if (isReachable()) {
            showIntroPopup(m_introPopup != nullptr && m_darkening != nullptr);
        } else {
            // Kept for the reachability message, which shows the intro once the network is back.
            m_introPending = true;
        }
        return true;
    case kUIMsgSoundCloudLoginState: {
        bool signedIn = false;
        readParam(message, UIKey::kEnable, signedIn);
        // A completed sign-in makes the intro pointless. Signing out changes nothing here, and
        // both states go on to the deck frame.
        if (signedIn) {
            dismissIntroPopup();
        }
        return false;
    }
    default:
        return false;
    }
}

// Closes the notification centre almost at once and then opens the page that belongs to the name.
// The page message is deferred by 3 frames, or 6 for the SoundCloud page; an unknown name leaves
// the type at 0 and posts nothing.
void UIHostFrame::openFeaturePage(const UIMessage& message)
{
    if (m_notificationCenter != nullptr) {
        showNotificationCenter(false, 0.05f);
    }
    const String page = readString(message, UIKey::kText);
    uint32_t type = 0;
    int frames = 3;
    if (page == String("newfeaturedriftmode") || page == String("newfeaturechopgridmode")) {
        type = kUIMsgShowFeaturesPage;
    } else if (page == String("newfeaturemixcloud")) {
        type = kUIMsgShowMixcloudPage;
    } else if (page == String("feautresoundcloud")) {
        type = kUIMsgShowSoundCloudPage;
        frames = 6;
    }
    if (type != 0) {
        m_session.postDeferredUIMessage(UIMessage(type), frames, true);
    }
}

void UIHostFrame::sendNotificationBadge()
{
    if (m_notificationCenter == nullptr) {
        return;
    }
    UIMessage badge(kUIMsgNotificationBadge);
    badge.set(UIKey::kIntValue, m_notificationCenter->badgeCount());
    toDeckFrame(badge);
}

// Slides the deck frame, close cover and notify button together to the open or closed position.
// Used for the end of a drag as well as for closing from code, and it may be called without a
// notification centre.
void UIHostFrame::showNotificationCenter(const bool& open, const float& seconds)
{
    const zo::vekit::UIPoint origin = getOrigin();
    const zo::vekit::Size<float> deckSize = m_deckFrame->getSize();
    const float centreWidth = m_notificationCenter != nullptr ? m_notificationCenter->getSize().width : 0.0f;
    // animateFrame is given the centre of the frame, not its corner. For a deck 1024 wide at x 0
    // and a notification centre 300 wide, the closed target is x 512 and the open one 812.
    zo::vekit::UIPoint target(origin.x + deckSize.width / 2, origin.y + deckSize.height / 2);
    if (open) {
        target.x += centreWidth;
        Analytics::logEvent(String("Open Notification Center"), false);
    }
    // Open means that the target lies beyond the midpoint between the two positions. In the
    // example above that is 662, so 812 counts as open and 512 as closed. Without a notification
    // centre the width is 0 and the result is false even if open was asked for.
    m_notificationCenterOpen = target.x > origin.x + centreWidth / 2 + deckSize.width / 2;
    m_closeCover->setHidden(!m_notificationCenterOpen);
    m_deckFrame->animateFrame(target, deckSize, seconds, zo::vekit::UIAnimation::kEaseInOut, false);
    m_closeCover->animateFrame(target, deckSize, seconds, zo::vekit::UIAnimation::kEaseInOut, false);
    if (m_notifyButton != nullptr) {
        const zo::vekit::Size<float> buttonSize = m_notifyButton->getSize();
        const zo::vekit::UIPoint buttonOrigin = m_notifyButton->getOrigin();
        // Puts the button's left edge on the deck frame's left edge and leaves its height on the
        // screen alone.
        const zo::vekit::UIPoint buttonCentre(
            target.x - deckSize.width / 2 + buttonSize.width / 2, buttonOrigin.y + buttonSize.height / 2);
        m_notifyButton->animateFrame(buttonCentre, buttonSize, seconds, zo::vekit::UIAnimation::kEaseInOut, false);
    }
    if (m_notificationCenter == nullptr) {
        return;
    }
    if (seconds == 0.0f) {
        m_notificationCenter->setHidden(true);
    } else {
        // Also shown while closing, because it stays in view until the deck frame has slid back.
        // animationFinished hides it then.
        m_notificationCenter->setHidden(false);
        UIMessage shown(kUIMsgNotificationCenterShown);
        shown.set(UIKey::kEnable, true);
        toDeckFrame(shown);
    }
}

void UIHostFrame::animationFinished(int childSerial)
{
    zo::vekit::UIBaseFrame::animationFinished(childSerial);
    // Other children's animations end here too; only the deck frame's slide decides about the
    // notification centre.
    if (m_notificationCenter == nullptr || childSerial != m_deckFrame->getSerial()) {
        return;
    }
    // At rest the deck frame is either at the frame's left edge or one centre width to the right,
    // so half the width tells the two apart. Only the closed position hides the centre.
    if (m_deckFrame->getOrigin().x < getOrigin().x + m_notificationCenter->getSize().width / 2) {
        m_notificationCenter->setHidden(true);
        UIMessage shown(kUIMsgNotificationCenterShown);
        shown.set(UIKey::kEnable, false);
        toDeckFrame(shown);
    }
}

bool UIHostFrame::hitTest(const zo::vekit::UIPoint& p, zo::vekit::UIItem*& hit)
{
    // The button's drag belongs to this frame, but not while a picker,
    // dialog or alert is open: the touch block under it takes the corner.
    const bool modal = m_touchBlock != nullptr && !m_touchBlock->isHidden();
    // Answering with this frame instead of the button brings the touch to the drag methods below.
    if (!modal && m_notifyButton != nullptr && !m_notifyButton->isHidden() && m_notifyButton->containsPoint(p)) {
        hit = this;
        return true;
    }
    return zo::vekit::UIBaseFrame::hitTest(p, hit);
}

void UIHostFrame::touchBegan(const zo::vekit::UIPoint& p, int touchId, zo::vekit::UIItem** handler)
{
    if (handler != nullptr) {
        *handler = this;
    }
    m_dragTouchId = touchId;
    m_dragStart = p;
    m_dragCurrent = p;
    // The distance from the deck frame's left edge to the finger. Keeping it constant during the
    // drag stops the deck from jumping under the finger.
    m_dragOffset = p.x - m_deckFrame->getOrigin().x;
    m_dragState = DragState::TouchDown;
    if (m_notificationCenter != nullptr) {
        // The centre has to be visible before the deck frame uncovers it. If the drag leads
        // nowhere, touchEnded slides the deck back and animationFinished hides the centre again.
        m_notificationCenter->setHidden(false);
        UIMessage shown(kUIMsgNotificationCenterShown);
        shown.set(UIKey::kEnable, true);
        toDeckFrame(shown);
    }
}

void UIHostFrame::touchMoved(const zo::vekit::UIPoint& p, int touchId)
{
    // An id of 0 means that no drag is running, so a second finger and late events are both
    // ignored.
    if (touchId != m_dragTouchId || m_dragTouchId == 0) {
        return;
    }
    m_dragCurrent = p;
    if (m_dragState == DragState::TouchDown) {
        // Small movements do not start a drag. The move that crosses the distance only changes the
        // state; the deck frame follows from the next move on.
        if (std::abs(p.x - m_dragStart.x) > kDragStartDistance) {
            m_dragState = DragState::Dragging;
        }
        return;
    }
    const float originX = getOrigin().x;
    const float centreWidth = m_notificationCenter != nullptr ? m_notificationCenter->getSize().width : 0.0f;
    // Limits the finger so that the deck frame's left edge stays between closed and fully open.
    // With origin 0, offset 20 and a width of 300, a finger at x 500 is taken as 320 and the deck
    // stops at 300.
    const float fingerX = std::clamp(p.x, originX + m_dragOffset, originX + centreWidth + m_dragOffset);
    if (m_notifyButton != nullptr) {
        m_notifyButton->setOrigin(zo::vekit::UIPoint(fingerX - m_dragOffset, m_notifyButton->getOrigin().y));
    }
    const zo::vekit::UIPoint deckOrigin(fingerX - m_dragOffset, m_deckFrame->getOrigin().y);
    m_deckFrame->setOrigin(deckOrigin);
    m_closeCover->setOrigin(deckOrigin);
}

void UIHostFrame::touchEnded(const zo::vekit::UIPoint&, int touchId)
{
    if (touchId != m_dragTouchId || m_dragTouchId == 0) {
        return;
    }
    // A touch that never became a drag keeps this value and ends with the centre closed.
    bool open = false;
    if (m_dragState == DragState::Dragging) {
        const float originX = getOrigin().x;
        const float centreWidth = m_notificationCenter != nullptr ? m_notificationCenter->getSize().width : 0.0f;
        const float deckX = m_deckFrame->getOrigin().x;
        // A closed centre opens past 30 % of its width; an open one stays
        // open past 70 %.
        const float threshold = m_notificationCenterOpen ? 0.7f : 0.3f;
        // With a centre 300 wide, a closed one opens once the deck is past 90 points, and an open
        // one closes unless the deck is still past 210. A short pull in either direction is
        // therefore enough.
        open = deckX > originX + threshold * centreWidth;
    }
    showNotificationCenter(open, 0.25f);
    m_dragTouchId = 0;
}

// Shows the intro over a darkened screen, or only hides the popup when show is false. If either
// child is absent it logs and returns, and a pending request stays pending.
void UIHostFrame::showIntroPopup(bool show)
{
    if (m_introPopup == nullptr || m_darkening == nullptr) {
        missing("soundcloudintropopup", "the sign-in intro");
        return;
    }
    m_introPopup->setHidden(!show);
    if (!show) {
        return;
    }
    // The darkening goes to the front before the popup, so that it dims everything else and the
    // popup stays bright above it.
    bringChildToFront(m_darkening);
    m_darkening->animateAlpha(0.5f, 0.3f, zo::vekit::UIAnimation::kEaseInOut, false, 0.0f);
    m_darkening->setTouchable(true);
    bringChildToFront(m_introPopup);
    m_introPopup->setButtonsEnabled(true);
    m_introPending = false;
}

// The caller must have checked that the popup exists.
void UIHostFrame::flashHardwarePopup()
{
    m_hardwarePopup->setHidden(false);
    // The fade of the previous flash ends at 0, so without this reset the popup would stay
    // invisible the next time.
    m_hardwarePopup->setAlpha(1.0f);
    m_hardwarePopup->animateAlpha(0.0f, 0.7f, kEaseOut, false, 0.7f);
}

void UIHostFrame::showDialog(const String& name, const String& detail)
{
    if (m_popover == nullptr) {
        missing("popover", "a dialog");
        return;
    }
    zo::vekit::Size<float> size;
    // setDialog also fills in the size needed for the placement below. When it fails, nothing is
    // shown and the touch block stays as it was.
    if (!m_popover->setDialog(name, size, detail)) {
        return;
    }
    const zo::vekit::Size<float> frame = getSize();
    const zo::vekit::UIPoint origin = getOrigin();
    // Centres the dialog in this frame: 400 by 300 in a frame of 1024 by 768 at the origin lands
    // at 312, 234.
    m_popover->setOriginAndSize(
        zo::vekit::UIPoint(origin.x + (frame.width - size.width) / 2, origin.y + (frame.height - size.height) / 2),
        size);
    showPopover();
}

// Expects m_popover to exist, as showDialog has checked. The block is raised first so that the
// dialog ends up above it and still takes touches.
void UIHostFrame::showPopover()
{
    if (m_touchBlock != nullptr) {
        bringChildToFront(m_touchBlock);
        m_touchBlock->setHidden(false);
    }
    bringChildToFront(m_popover);
    m_popover->setHidden(false);
}

// Returns false when there is no alert box. The callback is not called then, so the caller has to
// deal with the alert in another way.
bool UIHostFrame::showAlert(const zo::vekit::Alert& alert, std::function<void(int buttonId)> answered)
{
    if (m_alertBox == nullptr) {
        return false;
    }
    const zo::vekit::Size<float> size = m_alertBox->setAlert(alert, getSize());
    m_alertBox->setSize(size);
    m_alertBox->setAnswer([this, answered = std::move(answered)](int buttonId) {
        // The box must be hidden before releaseTouchBlock runs, because a visible alert keeps the
        // block in place. The caller's callback comes last and finds this alert already gone.
        m_alertBox->setHidden(true);
        releaseTouchBlock();
        zo::vekit::UIDisplayDemand::request();
        if (answered) {
            answered(buttonId);
        }
    });
    // Has to follow setSize, since the position is worked out from the box's own size.
    placeAlert();
    if (m_touchBlock != nullptr) {
        bringChildToFront(m_touchBlock);
        m_touchBlock->setHidden(false);
    }
    bringChildToFront(m_alertBox);
    m_alertBox->setHidden(false);
    zo::vekit::UIDisplayDemand::request();
    return true;
}

// Takes the alert away without an answer: the handler is dropped and the callback is not called
// from here. Does nothing when no alert is shown.
void UIHostFrame::closeAlert()
{
    if (!isAlertShown()) {
        return;
    }
    m_alertBox->setAnswer(nullptr);
    m_alertBox->setHidden(true);
    releaseTouchBlock();
    zo::vekit::UIDisplayDemand::request();
}

bool UIHostFrame::isAlertShown() const
{
    return m_alertBox != nullptr && !m_alertBox->isHidden();
}

// Expects the alert box to exist and to have its final size. In a frame 1024 wide, a box 301 wide
// would start at 361.5 and is moved to 362.
void UIHostFrame::placeAlert()
{
    const zo::vekit::Size<float> frame = getSize();
    const zo::vekit::Size<float> size = m_alertBox->getSize();
    const zo::vekit::UIPoint origin = getOrigin();
    // Whole points, so the texts sit on the pixel grid.
    m_alertBox->setOriginAndSize(zo::vekit::UIPoint(std::round(origin.x + (frame.width - size.width) / 2),
                                     std::round(origin.y + (frame.height - size.height) / 2)),
        size);
}

// Hides the shared block only when none of the listed overlays is visible. A caller must hide its
// own overlay first, or that overlay keeps the block up. The intro popup is not in the list
// because it uses the darkening instead.
void UIHostFrame::releaseTouchBlock()
{
    if (m_touchBlock == nullptr) {
        return;
    }
    for (const zo::vekit::UIItem* overlay : std::initializer_list<const zo::vekit::UIItem*> {
             m_popover, m_browserPopup, m_textPad, m_nameMixBox, m_imagePopover, m_alertBox }) {
        if (overlay != nullptr && !overlay->isHidden()) {
            return;
        }
    }
    m_touchBlock->setHidden(true);
}

bool UIHostFrame::isReachable() const
{
    // A probe given to the constructor takes precedence; the global network status is asked only
    // when there is none.
    return m_reachable ? m_reachable() : NetworkStatus::isReachable();
}

} // namespace zo::kesk
