#pragma once

// The ids of the track browser's buttons, as its layouts give them (the id
// attribute of a uiitem, named after the item's name or its text). The mode
// buttons' ids are the modes of UIMediaModeBar.
namespace zo::kesk::browser_widget {

// MediaBrowser.xml (and the phone's MediaBrowser.xml and MediaBrowserSearch.xml).
inline constexpr int kSearch = 310; // "search"
inline constexpr int kBackButton = 313; // "backbtn"
inline constexpr int kSettingsButton = 314; // "settingsbtn"
// Scrolls the front pane to its top; no layout of this version holds it.
inline constexpr int kScrollToTop = 316;

// Mode buttons 256 and 257 take a mode without list content; no layout of
// this version holds them. MediaModeBar.xml holds the others.
inline constexpr int kFirstModeButton = 256;

// MediaPaneTrack.xml, MediaPaneGroup.xml and the other panes: the
// "sortbutton"s, by their text.
inline constexpr int kSortTitle = 300; // "TTL"
inline constexpr int kSortArtist = 301; // "ART"
inline constexpr int kSortBpm = 302; // "BPM"
inline constexpr int kSortKey = 303; // "KEY"
inline constexpr int kSortAlbum = 304; // "ALB"
inline constexpr int kSortPlaylist = 305; // "PL"

// The panes' action buttons.
inline constexpr int kEdit = 401; // "edit"
inline constexpr int kAdd = 402; // "add"
inline constexpr int kMove = 403; // "move", and "createplist" of MediaPaneGroup.xml
inline constexpr int kAddTrack = 404; // "addtrack"
inline constexpr int kConnectMixes = 405; // "connectmixes" of MediaPaneTrackHist.xml

// MediaPaneFocusPanel.xml.
inline constexpr int kAddToPlaylist = 102; // "addtoplist"
inline constexpr int kUploadMixcloud = 103; // "ulmixcloud"
inline constexpr int kOpenIn = 104; // "openin"
inline constexpr int kSoundCloudFavorite = 105; // "soundcloudfavorite"
// The focus panel's load buttons, to deck A and deck B; no layout of this
// version holds them.
inline constexpr int kLoadDeckA = 100;
inline constexpr int kLoadDeckB = 101;

} // namespace zo::kesk::browser_widget
