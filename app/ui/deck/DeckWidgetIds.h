#pragma once

// The ids of the deck's widgets, as its layouts give them (the id attribute
// of a uiitem, named after the item's name). A widget's messages carry its
// id in "id"; the track deck acts on them by these names.
namespace zo::kesk::deck_widget {

// TrackDeck.xml, TrackDeckHotCues.xml, TrackDeckMini.xml and the tablet's
// TrackDeckIntermediate.xml.
inline constexpr int kSetCue = 1200; // "setcue"
inline constexpr int kAlbumArtButton = 1201; // "albumartbutton"
inline constexpr int kFreezeButton = 1204; // "freeze"
inline constexpr int kDriftMode = 1205; // "driftmode"
inline constexpr int kShowBpmProp = 1206; // "showbpmprop"
// Buttons that refresh the deck's pad mode; no layout of this version holds them.
inline constexpr int kPadModeRefresh = 133;
inline constexpr int kPadModeRefreshAlt = 4444;

// DynamicHeader.xml: the header's button stacks (a full and a mini button each).
inline constexpr int kHeaderCue = 1202; // "cue1202": headphone cue
inline constexpr int kHeaderSync = 7745; // "sync7745": sync while in phase
inline constexpr int kHeaderSyncOff = 7746; // "syncoff7746": sync while out of phase
inline constexpr int kHeaderEqFxHold = 7750; // "fxhold7750": the held EQ-pane effect (slot 4)
inline constexpr int kHeaderFxHold = 7751; // "fxhold7751": a held effect of slots 0 to 2
inline constexpr int kHeaderKeylock = 7752; // "keylock7752", also "keylock" of BPMPropWindow.xml

// BPMPropWindow.xml: the tempo window.
inline constexpr int kTempoStep = 128; // "half", "reset" and "double"; the tag gives the step
inline constexpr int kBeatFix = 131; // the beat fix button; no layout of this version holds it
inline constexpr int kGridLock = 132; // "lock"

// BpmTapper.xml.
inline constexpr int kTapButton = 140; // "tapbutton"

// HotCueDrawer.xml.
inline constexpr int kHotCueTrash = 860; // "trash"
inline constexpr int kHotCueButton = 861; // "cuebutton", one per pad; the tag gives the pad

// ChopGridSelector2.xml: the slicer's row modes.
inline constexpr int kSlicerRowLoop = 1903; // "loop"
inline constexpr int kSlicerRowTurntable = 1904; // "turntable"
inline constexpr int kSlicerRowPitch = 1905; // "pitch"

} // namespace zo::kesk::deck_widget
