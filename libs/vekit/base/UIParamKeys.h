/*
 * Binds each parameter name to a value kind at compile time. The key's type picks the overload of
 * UIMessage::set on the writing side and of intParam, floatParam, readParam and the like on the
 * reading side, so both sides agree on the field and its bit in m_kinds. The constants hold no
 * message state: a key is just a pointer to a string literal, which lives as long as the program.
 * Changing a key's kind therefore changes which field is written and read, and needs its callers
 * changed with it.
 */
#pragma once

#include <cstdint>

#include "vekit/base/String.h"
#include "vekit/base/UIParamKey.h"

// The parameter keys of a UI message, by name, with the kind each carries.
// Screens, the session, the shell and the tools address a message's values
// only through these keys; the build's key check fails on a key spelt
// anywhere else. The wire names never change: they are compared byte by
// byte, case included, so "deckid" (a deck's running id in most messages)
// and "deckID" (the deck of a tempo message) are two keys.
namespace UIKey {

using zo::vekit::String;
using zo::vekit::UIParamKey;
using zo::vekit::UISecondFloat;

// Text keys are read with stringParam, which takes no fallback and gives an empty string when the
// value is missing; readParam tells a missing text from one set to empty.
inline constexpr UIParamKey<String> kAlbum { "album" };
inline constexpr UIParamKey<bool> kAnimate { "animate" };
inline constexpr UIParamKey<String> kArtist { "artist" };
inline constexpr UIParamKey<int> kAssetId { "assetid" };
inline constexpr UIParamKey<int> kAudioChannels { "audchans" };
inline constexpr UIParamKey<bool> kAudioMonitor { "audiomonitor" };
inline constexpr UIParamKey<String> kAudioRoute { "audroute" };
inline constexpr UIParamKey<float> kAutoBpm { "autobpm" };
inline constexpr UIParamKey<int> kBeats { "beats" };
inline constexpr UIParamKey<float> kBpm { "bpm" };
inline constexpr UIParamKey<int> kBrowserPage { "browserPage" };
inline constexpr UIParamKey<int> kClipId { "clipid" };
// An int key, so numbers other than 0 and 1 pass through it unchanged, unlike the bool keys around
// it.
inline constexpr UIParamKey<int> kComplete { "complete" };
inline constexpr UIParamKey<bool> kControllerConnection { "controllerconnection" };
inline constexpr UIParamKey<bool> kControllerSupportsChainedFx { "contsupportschainedfx" };
// This key and kDataSetId are both ints, so swapping them still compiles; the kind check only
// catches keys of different kinds.
inline constexpr UIParamKey<int> kDataSet { "dataset" };
inline constexpr UIParamKey<int> kDataSetId { "datasetid" };
inline constexpr UIParamKey<int> kDeckId { "deckid" };
// A deferred message's frames still to wait, counted down by the session.
inline constexpr UIParamKey<int> kDeferCount { "defercount" };
// Setting 2 through this key leaves kDeckId missing, so intParam with kDeckId still returns its
// fallback.
inline constexpr UIParamKey<int> kBpmDeckId { "deckID" };
// The capitals belong to the wire name; a lookup for the same word in lower case finds nothing.
inline constexpr UIParamKey<int> kDeckScreenPosition { "DeckUIPos" };
inline constexpr UIParamKey<String> kDetail { "detail" };
// Carried in the 64-bit field and read with int64Param or readParam. Passing this key to intParam
// does not compile, and a script line that stored the name with setInt would read as missing here.
inline constexpr UIParamKey<int64_t> kDownbeat { "downbeat" };
inline constexpr UIParamKey<bool> kDropboxIsLinked { "dropboxislinked" };
inline constexpr UIParamKey<bool> kEnable { "enable" };
// A 64-bit value like kStart, whereas kStartColumn and kEndColumn are plain ints under names of
// their own.
inline constexpr UIParamKey<int64_t> kEnd { "end" };
inline constexpr UIParamKey<int> kEndColumn { "endcol" };
inline constexpr UIParamKey<bool> kError { "error" };
inline constexpr UIParamKey<bool> kExitSearch { "exitsearch" };
inline constexpr UIParamKey<bool> kExternalMixerMode { "extmixermode" };
inline constexpr UIParamKey<bool> kFinalUpdate { "finalUpdate" };
inline constexpr UIParamKey<bool> kFolder { "folder" };
inline constexpr UIParamKey<bool> kForceFxDisplay { "forcefxdisplay" };
inline constexpr UIParamKey<bool> kFreezeMode { "freezemode" };
// Lives in the first float of the entry "fvalue". kSecondFloatValue has another wire name, so the
// two make two entries even though one entry has room for both floats.
inline constexpr UIParamKey<float> kFloatValue { "fvalue" };
// Carried in the second float of its entry (a debug touch's y).
inline constexpr UIParamKey<UISecondFloat> kSecondFloatValue { "fvalue2" };
inline constexpr UIParamKey<bool> kFxLocked { "fxlocked" };
inline constexpr UIParamKey<int> kFxSlot { "fxslot" };
inline constexpr UIParamKey<int> kFxType { "fxtype" };
inline constexpr UIParamKey<String> kGlobalId { "globalid" };
inline constexpr UIParamKey<bool> kHasStreams { "hasstreams" };
inline constexpr UIParamKey<bool> kHold { "hold" };
inline constexpr UIParamKey<int> kHotCueColor { "hotcuecolor" };
inline constexpr UIParamKey<int> kHotCueNumber { "hotcuenum" };
inline constexpr UIParamKey<bool> kHeadphonesConnected { "hpcon" };
inline constexpr UIParamKey<int> kId { "id" };
inline constexpr UIParamKey<int> kIntValue { "ivalue" };
inline constexpr UIParamKey<int> kKey { "key" };
inline constexpr UIParamKey<bool> kLiveUpdate { "liveupdate" };
inline constexpr UIParamKey<bool> kLock { "lock" };
inline constexpr UIParamKey<bool> kLoopMode { "loopmode" };
inline constexpr UIParamKey<int> kMainChannels { "mainchan" };
inline constexpr UIParamKey<int> kMediaPaneId { "mediapaneid" };
inline constexpr UIParamKey<String> kMetadataFileName { "metadatafilename" };
inline constexpr UIParamKey<String> kMixcloudAccessToken { "mixcloudaccesstoken" };
inline constexpr UIParamKey<String> kMixFileName { "mixfilename" };
inline constexpr UIParamKey<int> kMonitorChannels { "monitorchan" };
// Spelt with a capital N on the wire, unlike most text keys here.
inline constexpr UIParamKey<String> kName { "Name" };
inline constexpr UIParamKey<int> kNewIndex { "newindex" };
inline constexpr UIParamKey<int> kFollowerCount { "numfollowers" };
inline constexpr UIParamKey<int> kMixCount { "nummixes" };
inline constexpr UIParamKey<int> kOriginalIndex { "origindex" };
inline constexpr UIParamKey<int> kParentPlaylistId { "parentplistid" };
inline constexpr UIParamKey<bool> kPhase { "phase" };
// Held in the 32-bit integer field, not in the 64-bit one that kStart and kEnd use, so it cannot
// carry values above 2147483647.
inline constexpr UIParamKey<int> kPlayPosition { "playPos" };
inline constexpr UIParamKey<bool> kPluggedIn { "pluggedin" };
inline constexpr UIParamKey<bool> kPreviousPane { "prevpane" };
// A float, so a fraction such as 0.5 survives. An int stored under "quant" by name sets another
// bit and makes floatParam return the fallback.
inline constexpr UIParamKey<float> kQuantize { "quant" };
inline constexpr UIParamKey<bool> kRecommended { "recommended" };
inline constexpr UIParamKey<bool> kRecordings { "recordings" };
inline constexpr UIParamKey<bool> kReleasedInBounds { "releasedinbounds" };
inline constexpr UIParamKey<int> kResourceId { "resid" };
inline constexpr UIParamKey<int> kResourceType { "restype" };
inline constexpr UIParamKey<float> kRotation { "rotation" };
inline constexpr UIParamKey<int> kSeconds { "seconds" };
inline constexpr UIParamKey<bool> kSelectFxSlot { "selectfxslot" };
inline constexpr UIParamKey<int> kSerial { "serial" };
inline constexpr UIParamKey<bool> kSetByHardware { "setbyhw" };
inline constexpr UIParamKey<int> kSlicerRow { "slicerrow" };
inline constexpr UIParamKey<int> kSoundCloudFavouriteTracks { "soundcloudFavTracks" };
inline constexpr UIParamKey<bool> kSoundCloudFirstLogin { "soundcloudFirstLogin" };
inline constexpr UIParamKey<int> kSoundCloudFollowers { "soundcloudFollowers" };
inline constexpr UIParamKey<String> kSoundCloudProfilePicture { "soundcloudProfilepic" };
inline constexpr UIParamKey<int> kSoundCloudTotalTracks { "soundcloudTotalTracks" };
inline constexpr UIParamKey<String> kSoundCloudUserName { "soundcloudUsername" };
// Missing and false are different states: after set with false, readParam returns true and writes
// false, while without the parameter it returns false and leaves out alone. boolParam merges the
// two when its fallback is false.
inline constexpr UIParamKey<bool> kSplitMode { "splitmode" };
inline constexpr UIParamKey<bool> kSplitModeValid { "splitmodevalid" };
inline constexpr UIParamKey<int64_t> kStart { "start" };
inline constexpr UIParamKey<int> kStartColumn { "startcol" };
inline constexpr UIParamKey<String> kStringTag { "stringTag" };
// An int where kSplitMode is a bool. Both end up in m_intValue under the same bit, but setBool
// would store a mode of 2 as 1, so the key's kind matters.
inline constexpr UIParamKey<int> kSyncMode { "syncmode" };
inline constexpr UIParamKey<bool> kSyncModeValid { "syncmodevalid" };
inline constexpr UIParamKey<int> kTableRowNumber { "tableRowNum" };
inline constexpr UIParamKey<int> kSelectedRowId { "tableSelectedID" };
// An int under its own name; the text counterpart kStringTag is a separate parameter, and setting
// one does not set the other.
inline constexpr UIParamKey<int> kTag { "tag" };
inline constexpr UIParamKey<bool> kTemporary { "temporary" };
inline constexpr UIParamKey<String> kText { "textstring" };
inline constexpr UIParamKey<int> kTextType { "texttype" };
inline constexpr UIParamKey<int> kTotal { "total" };
inline constexpr UIParamKey<int> kTouchId { "touchID" };
inline constexpr UIParamKey<bool> kTrackIsInvalid { "trackisinvalid" };
inline constexpr UIParamKey<bool> kTrackIsOffline { "trackisoffline" };
inline constexpr UIParamKey<String> kTrackName { "trackname" };
inline constexpr UIParamKey<bool> kTwoBeat { "twobeat" };
inline constexpr UIParamKey<bool> kUnplayable { "unplayable" };
inline constexpr UIParamKey<String> kUploadDate { "uploaddate" };
// floatParam returns the fallback for a NaN or infinite value of this and the other float keys;
// readParam hands such a value on.
inline constexpr UIParamKey<float> kVolume { "volume" };
inline constexpr UIParamKey<float> kCrossfader { "xfade" };
inline constexpr UIParamKey<float> kXMoveSize { "xMoveSize" };
inline constexpr UIParamKey<float> kXMoveVelocity { "xMoveVelocity" };
// A point on the screen or a pad; a slicer touch sends its grid cell under
// the same names as ints.
inline constexpr UIParamKey<float> kXPos { "xpos" };
// Shares the entry "xpos" with kXPos but uses the integer field. With only a column of 3 set,
// intParam gives 3 and floatParam with kXPos gives its fallback, yet hasParam is true for both
// keys because it tests the name alone.
inline constexpr UIParamKey<int> kCellColumn { "xpos" };
inline constexpr UIParamKey<float> kXPositionAtStart { "xPosStart" };
inline constexpr UIParamKey<float> kXSize { "xsize" };
inline constexpr UIParamKey<float> kHardwareXValue { "xvalhw" };
inline constexpr UIParamKey<float> kYPos { "ypos" };
// Pairs with kYPos in the same way. Reading by name is looser: getFloat on "ypos" returns true and
// 0 when only the row was set, so the typed readers are the ones that tell a touch point from a
// grid cell.
inline constexpr UIParamKey<int> kCellRow { "ypos" };
inline constexpr UIParamKey<float> kYSize { "ysize" };
// The names ending in "hw" are separate entries, so a message can hold this value beside kYPos
// without either overwriting the other.
inline constexpr UIParamKey<float> kHardwareYValue { "yvalhw" };
inline constexpr UIParamKey<float> kZValue { "zval" };
inline constexpr UIParamKey<float> kHardwareZValue { "zvalhw" };

} // namespace UIKey
