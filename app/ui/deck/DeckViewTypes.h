#pragma once

namespace zo::kesk {

// The deck widgets register their item types from their own object files,
// and layouts name them only as text. A program that loads layouts naming
// them calls this once, which makes the linker keep those files.
extern const bool kUIControlBtnGroupRegistered;
extern const bool kUIControlBarRegistered;
extern const bool kUIBpmControlRegistered;
extern const bool kUIJogWheelHWEmulRegistered;
extern const bool kUIBpmPropWindowRegistered;
extern const bool kUIBpmTapperRegistered;
extern const bool kUILoadSliderRegistered;
extern const bool kUITouchMapperRegistered;
extern const bool kUIHotCueButtonRegistered;
extern const bool kUIHotCueDrawerRegistered;

inline bool deckViewTypesRegistered()
{
    return kUIControlBtnGroupRegistered && kUIControlBarRegistered && kUIBpmControlRegistered
        && kUIJogWheelHWEmulRegistered && kUIBpmPropWindowRegistered && kUIBpmTapperRegistered
        && kUILoadSliderRegistered && kUITouchMapperRegistered && kUIHotCueButtonRegistered
        && kUIHotCueDrawerRegistered;
}

} // namespace zo::kesk
