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
extern const bool kUICrossfadeButtonRegistered;
extern const bool kUIXFadeStripRegistered;
extern const bool kUIFreezeButtonRegistered;
extern const bool kUIDynamicButtonGroupRegistered;
extern const bool kUIGridEditorRegistered;
extern const bool kUIOptionsPadRegistered;
extern const bool kUIChopGridSelector2Registered;
extern const bool kUIEffectSelectorRegistered;
extern const bool kUIEffectsPaneRegistered;
extern const bool kUIEQFaderRegistered;
extern const bool kUIEQPaneRegistered;
extern const bool kUIVolumeControlRegistered;
extern const bool kUIControlDrawerRegistered;

inline bool deckViewTypesRegistered()
{
    return kUIControlBtnGroupRegistered && kUIControlBarRegistered && kUIBpmControlRegistered
        && kUIJogWheelHWEmulRegistered && kUIBpmPropWindowRegistered && kUIBpmTapperRegistered
        && kUILoadSliderRegistered && kUITouchMapperRegistered && kUIHotCueButtonRegistered && kUIHotCueDrawerRegistered
        && kUICrossfadeButtonRegistered && kUIXFadeStripRegistered && kUIFreezeButtonRegistered
        && kUIDynamicButtonGroupRegistered && kUIGridEditorRegistered && kUIOptionsPadRegistered
        && kUIChopGridSelector2Registered && kUIEffectSelectorRegistered && kUIEffectsPaneRegistered
        && kUIEQFaderRegistered && kUIEQPaneRegistered && kUIVolumeControlRegistered && kUIControlDrawerRegistered;
}

} // namespace zo::kesk
