#pragma once

// The ids of the preference pages' switches and pickers, as the pages'
// layouts give them (the id attribute of a uiitem or pickitem, named after
// the item's name or text). A picker's item ids are the picker's id plus a
// number its page reads.
namespace zo::kesk::prefs_widget {

// PrefsCruise.xml, PrefsNotifications.xml, PrefsBrowser.xml and PrefsFeatures.xml.
inline constexpr int kCruiseSwitch = 560; // "cruiseswitch"
inline constexpr int kNotifications = 571; // "notifications"
inline constexpr int kDeckLockSwitch = 574; // "decklockswitch"
inline constexpr int kShowMissingTracks = 575; // "showmissingtracks"
inline constexpr int kDriftMode = 1601; // "driftmode"
inline constexpr int kChopGridMode = 1603; // "chopgridmode"

// PrefsMixer.xml.
inline constexpr int kCrossfader = 1400; // "xfader"
inline constexpr int kCrossfaderSmooth = 1401; // "Smooth"
inline constexpr int kCrossfaderSharp = 1402; // "Sharp"

// PrefsSoundCloudIn.xml.
inline constexpr int kStreamQuality = 2250; // "streamquality"
inline constexpr int kStreamQualityStandard = 2251; // "Standard"

// PrefsPlayback.xml (the tempo range picker also in PrefsTempoChange.xml).
inline constexpr int kFreezeOnLoad = 570; // "freezeonload"
inline constexpr int kSlicerQuant = 573; // "slicerquant"
inline constexpr int kQuantize = 10000; // "quantize"
inline constexpr int kQuantize4Beats = 10001; // "4 Beats"
inline constexpr int kQuantize1Beat = 10004; // "1 Beat"
inline constexpr int kQuantizeHalfBeat = 10008; // "1/2 Beat"
inline constexpr int kQuantizeQuarterBeat = 10016; // "1/4 Beat"
inline constexpr int kLoopSize = 11000; // "loopsize"; an item is 11000 + beats
inline constexpr int kLoopSize4Beats = 11004; // "4 Beats"
inline constexpr int kLoopSize8Beats = 11008; // "8 Beats"
inline constexpr int kLoopSize16Beats = 11016; // "16 Beats"
inline constexpr int kLoopSize32Beats = 11032; // "32 Beats"
inline constexpr int kHotCues = 11100; // "hotcues"; an item is 11100 + the count
inline constexpr int kHotCues4 = 11104; // "4 Hot Cues"
inline constexpr int kHotCues8 = 11108; // "8 Hot Cues"
inline constexpr int kDefaultZoom = 11200; // "defaultzoom"; an item is 11200 + beats
inline constexpr int kDefaultZoomClose = 11206; // "Close"
inline constexpr int kDefaultZoomNormal = 11210; // "Normal"
inline constexpr int kDefaultZoomWide = 11218; // "Wide"
inline constexpr int kDefaultZoomWidest = 11236; // "Widest"
inline constexpr int kTempoDetect = 12000; // "tempodetect"
inline constexpr int kTempoDetect68 = 12068; // "68 - 135 BPM"
inline constexpr int kTempoRange = 22000; // "temporange"
inline constexpr int kTempoRange8 = 22002; // "8 %"
inline constexpr int kTempoRange12 = 22003; // "12 %"
inline constexpr int kTempoRange25 = 22004; // "25 %"
inline constexpr int kTempoRange50 = 22005; // "50 %"

} // namespace zo::kesk::prefs_widget
