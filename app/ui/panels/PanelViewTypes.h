#pragma once

namespace zo::kesk {

// The panels register their item types from their own object files, and
// layouts name them only as text. A program that loads layouts naming them
// calls this once, which makes the linker keep those files.
extern const bool kUINotificationPage2Registered;
extern const bool kUINotificationCenterRegistered;
extern const bool kUIUploadProgressPanelRegistered;
extern const bool kUIDialogBoxRegistered;
extern const bool kUIFrameImagePopoverRegistered;
extern const bool kUIPopupBoxRegistered;
extern const bool kUISoundCloudIntroPopupRegistered;

inline bool panelViewTypesRegistered()
{
    return kUINotificationPage2Registered && kUINotificationCenterRegistered && kUIUploadProgressPanelRegistered
        && kUIDialogBoxRegistered && kUIFrameImagePopoverRegistered && kUIPopupBoxRegistered
        && kUISoundCloudIntroPopupRegistered;
}

} // namespace zo::kesk
