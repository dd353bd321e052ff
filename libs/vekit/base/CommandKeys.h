#pragma once

// The parameter keys of a Command, by name. Screens, controller mappings,
// robot keywords, the session and the deck controllers all address a
// command's values with these numbers, so the numbers themselves never
// change.
//
// Keys directly in CommandKey mean the same in every command that carries
// them. A number that one group of commands reads differently has a second
// name in that group's namespace (CommandKey::Loop::kCancel is key 57, which
// the other deck commands read as kShift).
namespace CommandKey {

inline constexpr int kDeckId = 1; // int: the deck's running id
inline constexpr int kDeckPosition = 2; // int: the deck's screen side, 0 left, 1 right
inline constexpr int kValue = 7; // float: what a fader, knob or zoom sets
inline constexpr int kCrossfader = 8; // float, -1 left .. 1 right
inline constexpr int kTempo = 10; // float BPM
inline constexpr int kEnable = 11; // bool: on, open, locked, connected
inline constexpr int kUp = 12; // bool: step up (false: down)
inline constexpr int kSteps = 13; // int: signed number of steps
inline constexpr int kIntValue = 14; // int
inline constexpr int kQuantizeBeats = 16; // float beats
inline constexpr int kFinalUpdate = 17; // bool: the last update of a fader move or gesture
inline constexpr int kSeconds = 18; // int seconds
inline constexpr int kTrackTime = 25; // int64 track time, 100 ns
inline constexpr int kTouchOffset = 26; // int64, 100 ns: a touch's time coordinate, or a grid offset
inline constexpr int kGridBeats = 27; // float beats: the grid a time snaps to, or a touch length
inline constexpr int kRangeFrom = 29; // int64 track time, 100 ns
inline constexpr int kRangeCentre = 30; // int64 track time, 100 ns
inline constexpr int kRangeTo = 31; // int64 track time, 100 ns
inline constexpr int kLoopBeats = 34; // float beats
inline constexpr int kPad = 39; // int: pad, button or hot-cue index, 0..7 (-1: none)
inline constexpr int kTouchId = 53; // int: the finger of a touch gesture
inline constexpr int kShift = 57; // bool: shift is held
inline constexpr int kFast = 58; // bool: move in large steps
inline constexpr int kWindowStart = 63; // int64 track time, 100 ns
inline constexpr int kWindowEnd = 64; // int64 track time, 100 ns
inline constexpr int kFxType = 76; // int effect type
inline constexpr int kFxSlot = 77; // int effect slot, 0..4
inline constexpr int kByHardware = 82; // bool: sent by a controller, not the screen
inline constexpr int kListId = 89; // int: the library list (data set)
inline constexpr int kRowId = 90; // int: the row in that list
inline constexpr int kScreenX = 94; // float, points
inline constexpr int kScreenY = 95; // float, points
inline constexpr int kDatabaseIndex = 98; // int
inline constexpr int kResId = 103; // unsigned: AssetResID resource id
inline constexpr int kResType = 104; // unsigned: AssetResID resource type
inline constexpr int kAudibleSyncedDecks = 110; // int: playing, audible, synced decks; added by the session

// Master tempo, fader, key lock: kCmdNudgeMasterTempo, kCmdTempoFader, kCmdSetTempoRangeOption, kCmdToggleKeylock.
namespace Tempo {
inline constexpr int kFaderReset = 4; // bool: the fader returns the deck to rate 1
inline constexpr int kBpmDelta = 10; // float BPM added to the master tempo
inline constexpr int kClearTaps = 19; // bool: empty the tap list first
inline constexpr int kPickupOnly = 57; // bool: the fader only picks up the deck's rate
inline constexpr int kRangeOption = 102; // int, 1-based index into the tempo ranges
inline constexpr int kFaderValue = 106; // float: the tempo fader or bend position
} // namespace Tempo

// Replies of the deck controllers (`kCmdReplyQuantizedStart`, `kCmdReplyDeckValue`).
namespace Reply {
inline constexpr int kForceStart = 65; // bool: start even when the quantized start would wait
inline constexpr int kValue = 87; // float
} // namespace Reply

// Cue actions (`kCmdCueAction`), hot-cue pads and the cue button.
namespace Cue {
inline constexpr int kKeepShadow = 36; // bool: keep the Drift shadow running
inline constexpr int kPadEdit = 40; // bool: the edit key is held (delete the pad's cue)
inline constexpr int kAtOrBelow = 43; // bool: snap to the grid line at or below
inline constexpr int kSnapToNearest = 44; // bool: snap to the nearest grid line
inline constexpr int kPhaseToGrid = 46; // bool
inline constexpr int kPhaseToBar = 47; // bool
inline constexpr int kMomentary = 55; // bool: cue-preview play
inline constexpr int kSetCueHere = 58; // bool
inline constexpr int kForce = 65; // bool
} // namespace Cue

// Loop commands (`kCmdBeatLoop`, `kCmdLoopIn` to `kCmdLoopOutRelease`, `kCmdLoopSizeStep`).
namespace Loop {
inline constexpr int kButtonDown = 12; // bool: a hardware button's state; absent for the screen
inline constexpr int kBeatJumpHeld = 49; // bool
inline constexpr int kCancel = 57; // bool
inline constexpr int kByTouchGrid = 59; // bool
} // namespace Loop

// Freeze mode paging: kCmdDeckAction65, kCmdFreezeToggle, kCmdPlotSwipe, kCmdFreezeButtonDown, kCmdFreezeButtonUp.
namespace Freeze {
inline constexpr int kByButton = 59; // bool: page by single slices
inline constexpr int kAtPlay = 60; // bool: page to the play position
} // namespace Freeze

// Jog wheels (`kCmdDeckJogTouchAlt`, `kCmdJogTouch`, `kCmdJogTopTouch` to `kCmdJogPlatterRelease`).
namespace Jog {
inline constexpr int kFirstMove = 4; // bool: the wheel was at rest
inline constexpr int kJumpSize = 45; // int
inline constexpr int kTouched = 58; // bool: the top of the wheel is touched
inline constexpr int kSpeed = 107; // float
inline constexpr int kRotation = 108; // float
inline constexpr int kScratchHold = 109; // bool: a finger rests on the wheel
} // namespace Jog

// Waveform plot gestures and their loops (`kCmdPlotTouchDown` to `kCmdPlotSwipe`).
namespace Plot {
inline constexpr int kScale = 9; // float, default 1.0
inline constexpr int kAnchor = 33; // float 0..1, default 0.5
inline constexpr int kFling = 45; // int: -2..2, the fling's direction and speed
inline constexpr int kSwipeRight = 48; // bool: the swipe moved to the right
inline constexpr int kScratchStarted = 54; // bool
inline constexpr int kDrag = 56; // float: pull across the plot, default 0
} // namespace Plot

// Beat-grid editing and its reply (`kCmdReplyTapOrFixBeat`, `kCmdGridOffsetCommit`, `kCmdBeatgridEditDone`).
namespace GridEdit {
inline constexpr int kCommit = 19; // bool
inline constexpr int kFactor = 87; // float
inline constexpr int kBeat = 88; // int
} // namespace GridEdit

// Slicer (`kCmdSetSlicerEnabled` to `kCmdSetSlicerRows`).
namespace Slicer {
inline constexpr int kRows = 9; // int: rows of the slicer grid
inline constexpr int kRowMode = 14; // int 0..2
inline constexpr int kRow = 61; // int
inline constexpr int kColumn = 62; // int 0..7
} // namespace Slicer

// Effect slots (`kCmdSelectDeckFx`, `kCmdChangeFxType`, `kCmdToggleFxSlot`).
namespace Fx {
inline constexpr int kParameter1 = 70; // float 0..1
inline constexpr int kParameter2 = 71; // float 0..1
inline constexpr int kParameter3 = 72; // float 0..1
inline constexpr int kOn = 73; // bool
inline constexpr int kLocked = 74; // bool
inline constexpr int kReset = 79; // bool: reset slots 0 to 2
inline constexpr int kSnapshot = 80; // bool
inline constexpr int kSelect = 83; // bool
inline constexpr int kSetParameters = 86; // bool
} // namespace Fx

// Audio outputs (`kCmdRerouteAudioOutputs`).
namespace Mixer {
inline constexpr int kMainChannel = 99; // int: first channel of the main pair, -1 automatic
inline constexpr int kMonitorChannel = 100; // int: first channel of the monitor pair, -1 automatic
inline constexpr int kExternalMixer = 101; // bool
} // namespace Mixer

// Library lists and tracks (`kCmdMoveListItems`, `kCmdBrowserBack`, `kCmdBrowserScroll`, `kCmdSoundCloudTrackAction`).
namespace Library {
inline constexpr int kFavorite = 4; // bool: mark the track a favourite (false: unmark it)
inline constexpr int kPreviousPane = 57; // bool
inline constexpr int kFromIndex = 91; // int
inline constexpr int kToIndex = 92; // int
} // namespace Library
// Controllers, panels and preferences: kCmdSetControllerFeatures, kCmdControllerConnection, kCmdShowFxPanel,
// kCmdShowDeckPanel, kCmdSetHotCueDrawerState, kCmdEchoValue282.
namespace Controller {
inline constexpr int kEchoValue = 4; // int
inline constexpr int kDrawerOpen = 47; // bool
inline constexpr int kFxControlsLow = 50; // bool: controls for effect slots 0..2
inline constexpr int kFxControlsHigh = 51; // bool: controls for effect slots 3 and 4
inline constexpr int kForceAction = 81; // bool
inline constexpr int kFeatureBits = 84; // unsigned
inline constexpr int kFirmware = 85; // unsigned
inline constexpr int kKind = 105; // int
} // namespace Controller

} // namespace CommandKey
