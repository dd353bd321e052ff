#pragma once

// The ids of the hardware test page's controls, as HardwareDebug.xml gives
// them (the id attribute of a uiitem, named after the item's name without
// its page prefix). A and B are the two decks.
namespace zo::kesk::hardware_debug_widget {

inline constexpr int kNextScreen = 50; // "nextscreen"
inline constexpr int kRestartA = 374; // "fc_restartA"
inline constexpr int kCueA = 375; // "fc_cueA"
inline constexpr int kRestartB = 376; // "fc_restartB"
inline constexpr int kCueB = 377; // "fc_cueB"
inline constexpr int kHoldA = 378; // "fc_holdA"
inline constexpr int kHoldB = 379; // "fc_holdB"
inline constexpr int kTransients = 576; // "gd_transients"
inline constexpr int kLoadA = 578; // "be_loadA"
inline constexpr int kLoadB = 579; // "be_loadB"
inline constexpr int kBrowseUp = 580; // "be_up"
inline constexpr int kBrowseDown = 581; // "be_down"
inline constexpr int kBrowseBack = 582; // "be_back"
inline constexpr int kShift = 583; // "be_shift"
inline constexpr int kClearSearch = 589; // "be_clearsearch"
inline constexpr int kJumpFwdA = 584; // "bj_jumpFwdA"
inline constexpr int kJumpBackA = 585; // "bj_jumpBackA"
inline constexpr int kLoopUpA = 586; // "bj_loopUpA"
inline constexpr int kLoopDownA = 587; // "bj_loopDownA"
inline constexpr int kModA = 588; // "bj_modA"
inline constexpr int kJumpFwdB = 594; // "bj_jumpFwdB"
inline constexpr int kJumpBackB = 595; // "bj_jumpBackB"
inline constexpr int kLoopUpB = 596; // "bj_loopUpB"
inline constexpr int kLoopDownB = 597; // "bj_loopDownB"
inline constexpr int kModB = 598; // "bj_modB"
inline constexpr int kJogWheelA = 590; // "ts_jogWheelA"
inline constexpr int kJogAltA = 700; // "ts_jogAltA"
inline constexpr int kJogTopA = 701; // "ts_jogTopA"
inline constexpr int kJogAltB = 702; // "ts_jogAltB"
inline constexpr int kJogTopB = 703; // "ts_jogTopB"
inline constexpr int kTempoSliderA = 22000; // "ts_tempoSliderA"
inline constexpr int kTempoSliderB = 22001; // "ts_tempoSliderB"
inline constexpr int kKeylockA = 22006; // "ts_keylockA"
inline constexpr int kKeylockB = 22007; // "ts_keylockB"
inline constexpr int kTempoUp = 22008; // "ts_tempoUp"
inline constexpr int kTempoDown = 22009; // "ts_tempoDown"
inline constexpr int kQuantizeUp = 22010; // "ts_quantizeUp"
inline constexpr int kQuantizeDown = 22011; // "ts_quantizeDown"
inline constexpr int kFirstPad = 650; // "hc_pad0" to "hc_pad7": the hot-cue pads
inline constexpr int kLastPad = 657;

} // namespace zo::kesk::hardware_debug_widget
