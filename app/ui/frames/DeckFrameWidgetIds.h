#pragma once

// The ids of the deck frames' controls, as the frames' layouts give them
// (the id attribute of a uiitem, named after the item's name), for the
// phone frame, the tablet frame and what both share.
namespace zo::kesk::deck_frame_widget {

// DeckFramePhoneA.xml, DeckFramePhoneB.xml, DeckFramePhoneMiddle.xml and the
// tablet's DeckFrame.xml.
inline constexpr int kBrowseButton = 500; // "browsebtn", and "decksbtn" of the phone's MediaBrowser.xml
inline constexpr int kTempoButton = 501; // "bpmbtn" (tablet)
inline constexpr int kMixerButton = 504; // "mixerbtn" (phone), "volume" (tablet), "volumetab" of ControlDrawerPhone.xml
inline constexpr int kPreferencesButton = 314; // "prefsbtn" (phone), "settingsbtn" of MediaBrowser.xml
inline constexpr int kResetButton = 506; // "resetbtn" of ControlDrawerPhone.xml, "logger" (tablet)
inline constexpr int kUploadButton = 510; // "upload" of ControlDrawerPhone.xml, "uploadbtn" (tablet)
inline constexpr int kCrossfader = 8000; // "xslider", also of the tablet's ControlBar.xml

// The phone's browser and drawer.
inline constexpr int kCloseBrowserA = 313; // "backbtn" of MediaBrowser.xml
// The second browser's back button and the drawer's idle taps; no layout of
// this version holds them.
inline constexpr int kCloseBrowserB = 315;
inline constexpr int kDrawerIdleA = 502;
inline constexpr int kDrawerIdleB = 520;

// VolumeControl.xml and VolumeControlMonitor.xml.
inline constexpr int kMasterVolume = 1300; // "master"
inline constexpr int kMonitorVolume = 1301; // "monitor"
inline constexpr int kSplitOutput = 1302; // "monitorbtn" and "monitorswitch"
inline constexpr int kCueMix = 1303; // "cuemix"
inline constexpr int kRecordButton = 1304; // "recordbtn"

// UploadProgressPanel.xml.
inline constexpr int kStartUpload = 512; // "retry"
// The notification page's reset and the slicer's row count; no layout of
// this version holds them.
inline constexpr int kResetNotifications = 572;
inline constexpr int kSlicerRows = 1604;

} // namespace zo::kesk::deck_frame_widget
