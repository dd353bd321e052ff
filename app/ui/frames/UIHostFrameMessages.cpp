// The root frame's widget messages: what climbs the item tree unconsumed
// from the overlays' buttons and switches, the picker, the browser's name
// requests and the notification centre. Each becomes an overlay action, a
// command executed at once, a message handed down to the deck frame or a
// message for the native layer.

#include <cstdio>

#include "app/ui/browser/UIMediaBrowserPopup.h"
#include "app/ui/browser/UIMediaBrowserTextEntry.h"
#include "app/ui/frames/IHostFrameSession.h"
#include "app/ui/frames/UIHostFrame.h"
#include "app/ui/panels/UIDialogBox.h"
#include "app/ui/panels/UIFrameImagePopover.h"
#include "app/ui/panels/UISoundCloudIntroPopup.h"
#include "vekit/base/Command.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/UIAnimation.h"
#include "vekit/ui/UIButton.h"

namespace zo::kesk {

namespace {

using zo::vekit::String;
using zo::vekit::UIMessage;

// Ids the overlay layouts give their buttons and switches.
enum HostControl : int {
    kNewListButton = 400,
    kTouchBlockButton = 507,
    // Has the same value as UIHostFrame::kCloseCoverId, so the two have to change together.
    kCloseCoverButton = 508,
    kNotificationToggle = 509,
    kSwitchTouchDisplay = 562,
    kNameOk = 1000,
    kNameCancel = 1001,
    kNameFolder = 1002,
    kPickerClose = 1011,
    kSwitchSplitOutput = 1302,
    kMixcloudSignIn = 1700,
    kMixcloudSignInAgain = 1701,
    kMixcloudSignOut = 1703,
    kSwitchMixMetadata = 1704,
    kMixNameOk = 1705,
    kMixNameCancel = 1706,
    kDialogSplit = 1801,
    kDialogKeep = 1802,
    kImagePopoverOk = 1803,
    kDialogOk = 1808,
    kDialogPlaylists = 1810,
    kDialogLearnMore = 1811,
    kDialogDontShowAgain = 1812,
    kIntroSignIn = 2200,
    kIntroSignOut = 2201,
    kIntroWithoutAccount = 2202,
    kIntroLater = 2203,
    kLinkButton = 16001,
};

// Seconds for the notification centre's slide, shared by the toggle and the close cover so that
// both move at the same speed.
constexpr float kSlideSeconds = 0.25f;

int intArg(const UIMessage& message, zo::vekit::UIParamKey<int> key, int fallback)
{
    return intParam(message, key, fallback);
}

// A message without the flag reads as false, so a switch message that lacks kEnable counts as
// switched off.
bool boolArg(const UIMessage& message, zo::vekit::UIParamKey<bool> key)
{
    return boolParam(message, key, false);
}

String stringArg(const UIMessage& message, zo::vekit::UIParamKey<String> key)
{
    return stringParam(message, key);
}

// The overlay pointers can be null, and an action that needs a missing one logs the child's name
// and its use here, then gives up without a crash.
void logMissing(const char* child, const char* use)
{
    zo::logger::Logger::instance().logf("%s: no \"%s\" for %s\n", UIHostFrame::kLayoutFile, child, use);
}

// Accepts null, so callers can hide or show an overlay without first checking that it exists.
void show(zo::vekit::UIItem* item, bool shown)
{
    if (item != nullptr) {
        item->setHidden(!shown);
    }
}

} // namespace

// The result decides how far a message travels: true ends it here, false lets it go on to the
// native layer. Some cases act on the message and still return false because both sides need it,
// so the result does not tell whether anything was done.
bool UIHostFrame::handleMessage(const UIMessage& message)
{
    switch (message.getType()) {
    case kUIMsgButtonReleased:
        return handleButtonReleased(message);
    case kUIMsgSwitchChanged:
        return handleSwitchChanged(message);
    case kUIMsgOpenTextEntry:
        return openRenameEntry(message);
    case kUIMsgPopupCreatePlaylist:
        // An absent id reads as row 0, a playlist like any other.
        if (intArg(message, UIKey::kSelectedRowId, 0) == -1) {
            // Row -1 stands for "make a new list" and is caught here, before choosePickerRow could
            // treat it as a row to look up.
            requestNewPlaylist();
        } else {
            choosePickerRow(message);
        }
        return true;
    case kUIMsgOpenPicker:
        if (m_browserPopup == nullptr) {
            logMissing("browserpopup", "the picker");
            return true;
        }
        // Stored before the picker opens because requestNewPlaylist reads it later, when the user
        // picks the row for a new list. Zero there means that there is no item to take a name
        // from.
        m_pickerItemId = intArg(message, UIKey::kSelectedRowId, 0);
        if (message.hasParam(UIKey::kHasStreams)) {
            // Streamed tracks cannot go into a playlist: explain instead.
            showDialog(String("soundcloudhistory"));
        } else {
            openPicker(boolArg(message, UIKey::kFolder));
        }
        return true;
    case kUIMsgPopupItemChosen:
        choosePickerRow(message);
        return true;
    case kUIMsgNotifyButtonShown:
        show(m_notifyButton, boolArg(message, UIKey::kEnable));
        return true;
    case kUIMsgNotificationVideo:
    case kUIMsgNotificationLink:
    case kUIMsgNotificationAction: {
        String key;
        // Without a key there is nothing to mark. The message still counts as handled, so it does
        // not climb further.
        if (!readParam(message, UIKey::kText, key)) {
            return true;
        }
        if (message.getType() == kUIMsgNotificationVideo) {
            m_session.markFeatureSeen(key);
        } else if (message.getType() == kUIMsgNotificationLink) {
            m_session.markNewFeatureSeen(key);
        } else {
            m_session.markFeatureDismissed(key);
        }
        return true;
    }
    case kUIMsgUploadRecording:
        openUploadNaming(message);
        return true;
    case kUIMsgSearchSubmit:
        m_session.addRecentSearchString(stringArg(message, UIKey::kText));
        return false; // the native layer sees it too
    case kUIMsgSoundCloudPageShown:
        // Once the user has reached SoundCloud, the intro is not offered again.
        sendFlagCommand(kCmdSetSoundCloudIntroShown, true);
        return false;
    default:
        return false;
    }
}

// A message without an id reads as id 0, which matches no case here, so it passes on like that of
// an unknown switch.
bool UIHostFrame::handleSwitchChanged(const UIMessage& message)
{
    const bool enable = boolArg(message, UIKey::kEnable);
    switch (intArg(message, UIKey::kId, 0)) {
    case kSwitchTouchDisplay: {
        // This switch has no command: the state is kept on the frame and repeated to the deck
        // frame, whereas the two switches below go to the session.
        m_touchDisplay = enable;
        UIMessage display(kUIMsgTouchDisplay);
        display.set(UIKey::kEnable, m_touchDisplay);
        toDeckFrame(display);
        return true;
    }
    case kSwitchSplitOutput:
        sendFlagCommand(kCmdSetSplitOutput, enable);
        return true;
    case kSwitchMixMetadata:
        sendFlagCommand(kCmdSetRecordMixMetadata, enable);
        return true;
    default:
        return false;
    }
}

// Ids without a case return false and go on to the native layer. Many cases end an overlay and so
// also deal with the touch block, the one shared item that lies behind whichever overlay is open.
bool UIHostFrame::handleButtonReleased(const UIMessage& message)
{
    const int id = intArg(message, UIKey::kId, 0);
    switch (id) {
    case kNewListButton: {
        int tag = 0;
        if (readParam(message, UIKey::kTag, tag)) {
            // The tag comes back in reportListEdit. A tag of 3 is sent as kOriginalIndex 3, while
            // a negative value there selects the picker's folder instead.
            m_originIndex = tag;
        }
        showTextEntry(String("Create a new Playlist or Folder"), String(), kTextKindNewList);
        // This entry was not opened from the picker, so Cancel must not bring the picker up.
        m_returnToPicker = false;
        m_textEntryType = kTextKindNewList;
        return true;
    }
    case kTouchBlockButton:
        // A tap beside an open dialog or alert does not dismiss it.
        if ((m_popover == nullptr || m_popover->isHidden()) && !isAlertShown()) {
            show(m_browserPopup, false);
            show(m_textPad, false);
            show(m_popover, false);
            show(m_touchBlock, false);
            // The field belongs to the native layer, so hiding the text pad does not remove it; it
            // needs its own message.
            UIMessage fieldOff(kUIMsgShowTextEntry);
            fieldOff.set(UIKey::kEnable, false);
            sendUp(fieldOff);
        }
        return true;
    case kCloseCoverButton:
        showNotificationCenter(false, kSlideSeconds);
        return true;
    case kNotificationToggle:
        showNotificationCenter(!m_notificationCenterOpen, kSlideSeconds);
        return true;
    case kNameOk:
    case kNameFolder: {
        // Hiding the entry leaves m_textEntryType and m_originIndex as they are, so the report
        // that follows can still use them. Both buttons share this path and differ in the folder
        // flag: id 1000 gives false, id 1002 gives true.
        hideTextEntry();
        const bool folder = id == kNameFolder;
        reportListEdit(m_textEntryType, &folder);
        return true;
    }
    case kNameCancel:
        hideTextEntry();
        // The picker is unhidden directly, not through openPicker, which would call open() again
        // and flip the visibility. hideTextEntry has just hidden the touch block, so it has to be
        // shown again, and it is raised first so that the picker ends up above it.
        if (m_returnToPicker && m_browserPopup != nullptr) {
            if (m_touchBlock != nullptr) {
                bringChildToFront(m_touchBlock);
                m_touchBlock->setHidden(false);
            }
            bringChildToFront(m_browserPopup);
            m_browserPopup->setHidden(false);
        }
        return true;
    case kPickerClose:
        closePicker();
        return true;
    case kMixcloudSignIn:
    case kMixcloudSignInAgain:
    case kMixcloudSignOut: {
        UIMessage login(kUIMsgMixcloudLogin);
        // One message serves both directions: ids 1700 and 1701 send true, id 1703 sends false.
        login.set(UIKey::kEnable, id != kMixcloudSignOut);
        sendUp(login);
        return true;
    }
    case kMixNameOk:
        // Without a name the box stays open.
        if (!m_mixName.isEmpty()) {
            startMixUpload();
        }
        return true;
    case kMixNameCancel:
        hideTextEntry();
        return true;
    case kDialogSplit:
    case kDialogKeep:
        closePopover();
        // Either answer sets the option: id 1801 turns split output on and id 1802 turns it off.
        sendFlagCommand(kCmdSetSplitOutput, id == kDialogSplit);
        return true;
    case kImagePopoverOk:
        show(m_imagePopover, false);
        show(m_touchBlock, false);
        return true;
    case kDialogOk:
        closePopover();
        return true;
    case kDialogPlaylists:
        // The order matters: closePopover can hide the touch block and openPicker shows it again.
        // The other way round, the picker could be left without its block.
        closePopover();
        openPicker(false);
        return true;
    case kDialogLearnMore: {
        // The address is configuration, never compiled in.
        const String address = m_session.getHelpUrl();
        if (address.isEmpty()) {
            zo::logger::Logger::instance().logf("Help: no \"Help URL\" setting, nothing to open\n");
            return true;
        }
        UIMessage open(kUIMsgOpenUrl);
        open.set(UIKey::kStringTag, address);
        sendUp(open);
        return true;
    }
    case kDialogDontShowAgain:
        m_session.setDropboxDialogDismissed(true);
        closePopover();
        return true;
    case kIntroSignIn:
        // The intro is marked as shown before the login starts, so the mark does not depend on how
        // the login ends. The popup itself is not hidden here.
        sendFlagCommand(kCmdSetSoundCloudIntroShown, true);
        sendFlagCommand(kCmdSoundCloudLogin, true);
        return true;
    case kIntroSignOut:
        // The native layer asks the user to confirm first.
        sendUp(UIMessage(kUIMsgConfirmSoundCloudLogout));
        return true;
    case kIntroWithoutAccount:
        dismissIntroPopup();
        sendCommand(kCmdSoundCloudLogin); // without key 11: signs out
        return true;
    case kIntroLater:
        dismissIntroPopup();
        return true;
    case kLinkButton: {
        // The native layer opens only web addresses.
        UIMessage open(kUIMsgOpenUrl);
        open.set(UIKey::kStringTag, stringArg(message, UIKey::kStringTag));
        sendUp(open);
        return true;
    }
    default:
        return false;
    }
}

// Handles two kinds, recordings (157) and list names (158). The asset to be renamed is kept in
// m_editResId until reportListEdit writes it into the result, because the name is confirmed in a
// later message.
bool UIHostFrame::openRenameEntry(const UIMessage& message)
{
    const int kind = intArg(message, UIKey::kTextType, 0);
    if (kind != kTextKindRecording && kind != kTextKindListName) {
        // Another kind is not a rename from this frame, so a target left from an earlier one is
        // dropped before the message goes on.
        m_editResId = AssetResID();
        return false;
    }
    // The current name is looked up by data set and row. An empty answer is replaced below by a
    // default, so the entry opens with some text in it.
    String name = m_session.getListEntryDetail(
        intArg(message, UIKey::kDataSetId, 0), intArg(message, UIKey::kSelectedRowId, 0));
    if (kind == kTextKindListName) {
        showTextEntry(String("Rename playlist"), name.isEmpty() ? String("My playlist") : name, kind);
    } else {
        showTextEntry(String("Rename recording"), name.isEmpty() ? String("My recording") : name, kind);
    }
    // showTextEntry does not record the kind or where Cancel leads; each caller sets these itself.
    m_textEntryType = kind;
    m_returnToPicker = false;
    m_editResId = AssetResID();
    m_editResId.readFromMessage(message);
    return true;
}

// Two ways to a suggested name. With no picker item the entry opens at once as "New Playlist".
// With an item, say 42, a query for row 42 goes to the session and this method returns without
// opening anything.
void UIHostFrame::requestNewPlaylist()
{
    if (m_pickerItemId != 0) {
        // The session answers with the recording's date (`kUIMsgRecordingDate`), which
        // opens the entry with it.
        Command query(kCmdQueryRecordingDate);
        query.setParam(CommandKey::kRowId, m_pickerItemId);
        m_session.handleCommand(query);
        return;
    }
    openNewPlaylistEntry(String("New Playlist"));
}

// Opens the name entry on behalf of the picker. The picker is hidden, not closed, because the
// touch block must stay up for the text pad and Cancel may bring the picker back.
void UIHostFrame::openNewPlaylistEntry(const String& text)
{
    showTextEntry(String("Create a new Playlist"), text, kTextKindNewList);
    m_textEntryType = kTextKindNewList;
    m_returnToPicker = true;
    show(m_browserPopup, false);
    if (m_textPad != nullptr) {
        // Must come after showTextEntry, which for a new list shows the folder choice and makes OK
        // inactive. This path wants the opposite, a plain playlist with OK active, and an earlier
        // call would be overwritten.
        m_textPad->setFolderShown(false);
        m_textPad->setOkActive(true);
    }
    // A negative index makes reportListEdit place the list in the folder that the picker shows.
    m_originIndex = -1;
}

// Tells the deck frame how a name entry ended. The typed text is not part of the message; it
// carries the kind, the place and the asset being edited. A null folder pointer leaves the flag
// out altogether, which differs from sending false.
void UIHostFrame::reportListEdit(int kind, const bool* folder)
{
    UIMessage result(kUIMsgListEditResult);
    result.set(UIKey::kTextType, kind);
    if (folder != nullptr) {
        result.set(UIKey::kFolder, *folder);
    }
    if (m_originIndex < 0) {
        // Opened from the picker: the new list goes where the picker shows.
        result.set(UIKey::kParentPlaylistId, m_browserPopup != nullptr ? m_browserPopup->parentFolderId() : -1);
        result.set(UIKey::kDataSetId, m_browserPopup != nullptr ? m_browserPopup->currentDatasetId() : 0);
    } else {
        // The entry came from a button with a tag, so the place is given by that index and the
        // picker is not consulted.
        result.set(UIKey::kOriginalIndex, m_originIndex);
    }
    m_editResId.writeToMessage(result);
    // The target is good for one report; cleared here, it cannot slip into the next one.
    m_editResId = AssetResID();
    toDeckFrame(result);
}

// First step of an upload: remembers the recording, then shows the name box with a suggested
// title. The upload is prepared later, in startMixUpload, when OK arrives. m_uploadResId carries
// the recording across the messages in between.
void UIHostFrame::openUploadNaming(const UIMessage& message)
{
    m_uploadResId = AssetResID();
    m_uploadResId.readFromMessage(message);
    if (m_nameMixBox == nullptr) {
        // No box to name it in: upload under the recording's own name.
        Command prepare(kCmdPrepareMixUpload);
        m_uploadResId.writeToCommand(prepare);
        m_session.handleCommand(prepare);
        return;
    }
    String name = m_session.getAssetTitle(m_uploadResId);
    if (name.isEmpty()) {
        name = String("My Mix");
    }
    if (m_touchBlock != nullptr) {
        bringChildToFront(m_touchBlock);
        m_touchBlock->setHidden(false);
    }
    // Raised after the touch block, so the box stays reachable while the block covers what lies
    // behind.
    bringChildToFront(m_nameMixBox);
    m_nameMixBox->setHidden(false);
    m_nameMixBox->setOkEnabled(!name.isEmpty());
    // OK reads m_mixName and not the box, so the suggestion is stored as well; the user can then
    // accept it without typing.
    m_mixName = name;
    zo::vekit::UIPoint centre;
    zo::vekit::Size<float> size;
    // The native field is laid over the box's own text area, so its position and size are taken
    // from the box.
    m_nameMixBox->getTextBoxRect(centre, size);
    UIMessage field(kUIMsgShowTextEntry);
    field.set(UIKey::kXPos, centre.x);
    field.set(UIKey::kYPos, centre.y);
    field.set(UIKey::kXSize, size.width);
    field.set(UIKey::kYSize, size.height);
    field.set(UIKey::kText, name);
    field.set(UIKey::kTextType, kTextKindMixName);
    sendUp(field);
}

// Relies on the caller having checked that m_mixName is not empty, and on openUploadNaming having
// set m_uploadResId.
void UIHostFrame::startMixUpload()
{
    // The typed name goes as it is; the session keeps it as the mix's title.
    m_session.prepareMixUpload(m_uploadResId, m_mixName);
    hideTextEntry();
    m_uploadNamePending = true;
}

// Reached from two messages, a chosen row and the create message when its row is not -1. The deck
// frame gets the original message unchanged, so it sees every parameter the picker sent.
void UIHostFrame::choosePickerRow(const UIMessage& message)
{
    if (m_browserPopup == nullptr) {
        logMissing("browserpopup", "a chosen list");
        return;
    }
    // Only a row the picker shows and that takes entries.
    if (!m_browserPopup->canChoose(intArg(message, UIKey::kSelectedRowId, 0))) {
        // A refused row leaves the picker open for another choice.
        return;
    }
    // The deck frame adds or moves into the chosen list.
    toDeckFrame(message);
    closePicker();
}

// Works as a toggle: a hidden picker becomes visible and the touch block with it, and the next
// call hides both. The folders argument is handed to the picker on each call, including one that
// ends up hiding it.
void UIHostFrame::openPicker(bool folders)
{
    if (m_browserPopup == nullptr) {
        logMissing("browserpopup", "the picker");
        return;
    }
    m_browserPopup->open(folders);
    if (m_touchBlock != nullptr) {
        bringChildToFront(m_touchBlock);
    }
    bringChildToFront(m_browserPopup);
    // A second request closes the picker.
    m_browserPopup->setHidden(!m_browserPopup->isHidden());
    // Read after the flip, so the block follows the picker's new state.
    show(m_touchBlock, !m_browserPopup->isHidden());
}

void UIHostFrame::closePicker()
{
    show(m_browserPopup, false);
    show(m_touchBlock, false);
}

void UIHostFrame::closePopover()
{
    show(m_popover, false);
    // An alert over the dialog keeps the touch block.
    if (!isAlertShown()) {
        show(m_touchBlock, false);
    }
}

// Shared by the two answers that leave the intro without signing in. The popup disappears at once
// while the darkening behind it fades out over 0.3 seconds.
void UIHostFrame::dismissIntroPopup()
{
    if (m_darkening != nullptr) {
        bringChildToFront(m_darkening);
        m_darkening->animateAlpha(0.0f, 0.3f, zo::vekit::UIAnimation::kEaseInOut, false, 0.0f);
        // The darkening is faded, not hidden, so it would still catch touches meant for the screen
        // below. It stops taking them as soon as the fade begins.
        m_darkening->setTouchable(false);
    }
    show(m_introPopup, false);
    sendFlagCommand(kCmdSetSoundCloudIntroShown, true);
}

// Prepares three parties for one entry: the native field that takes the typing, the text pad
// around it and the deck frame. Without a text pad it logs and returns before any of them is told.
void UIHostFrame::showTextEntry(const String& title, const String& text, const int& kind)
{
    if (m_textPad == nullptr) {
        logMissing("browsertextpad", "a name");
        return;
    }
    zo::vekit::UIPoint centre;
    zo::vekit::Size<float> size;
    m_textPad->getTextBoxRect(centre, size);
    // The native text field lies over the pad's text box.
    UIMessage field(kUIMsgShowTextEntry);
    field.set(UIKey::kXPos, centre.x);
    field.set(UIKey::kYPos, centre.y);
    field.set(UIKey::kXSize, size.width);
    field.set(UIKey::kYSize, size.height);
    field.set(UIKey::kText, text);
    field.set(UIKey::kTextType, kind);
    sendUp(field);
    m_textPad->setTitle(title);
    // Two separate settings govern OK: this one follows the kind, while setOkEnabled below follows
    // whether there is text. A new list (156) starts with OK inactive and the folder choice shown;
    // the rename kinds 157 and 158 start with OK active and no folder choice.
    m_textPad->setOkActive(kind != kTextKindNewList);
    m_textPad->setFolderShown(kind != kTextKindRecording && kind != kTextKindListName);
    m_textPad->setPlaceholderShown(text.isEmpty());
    m_textPad->setOkEnabled(!text.isEmpty());
    m_textPad->setHidden(false);
    show(m_touchBlock, true);
    // The browser starts from the same text.
    UIMessage typed(kUIMsgTextEntryResult);
    typed.set(UIKey::kText, text);
    typed.set(UIKey::kTextType, kind);
    toDeckFrame(typed);
    if (m_touchBlock != nullptr) {
        // Block first, pad second: the later one ends up in front, so the pad can be tapped and
        // the rest is covered.
        bringChildToFront(m_touchBlock);
    }
    bringChildToFront(m_textPad);
}

// Hides both name boxes, so callers need not know which one was open. The remembered kind, index
// and asset ids are left alone, because OK reads them after this call.
void UIHostFrame::hideTextEntry()
{
    show(m_textPad, false);
    show(m_nameMixBox, false);
    show(m_touchBlock, false);
    UIMessage fieldOff(kUIMsgShowTextEntry);
    // Turning the field off takes the same message as showing it, with kEnable set to false; the
    // messages that show it leave the flag out.
    fieldOff.set(UIKey::kEnable, false);
    sendUp(fieldOff);
}

void UIHostFrame::sendUp(const UIMessage& message)
{
    // From the root this queues it for the native layer.
    sendMessage(message);
}

// Sends the command with no parameters. That matters for kCmdSoundCloudLogin, where the missing
// kEnable is itself the request to sign out, so no default flag may be added here.
void UIHostFrame::sendCommand(int id)
{
    Command command(id);
    m_session.handleCommand(command);
}

// Always sets kEnable, also when it is false, so the session can tell "off" from a command without
// the flag.
void UIHostFrame::sendFlagCommand(int id, bool enable)
{
    Command command(id);
    command.setParam(CommandKey::kEnable, enable);
    m_session.handleCommand(command);
}

} // namespace zo::kesk
