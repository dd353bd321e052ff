#pragma once

namespace zo::kesk {

// The preference widgets and pages register their item types from their
// own object files, and layouts name them only as text. Whoever loads such
// layouts calls this once, which makes the linker keep those files.
extern const bool kUIPrefsScrollerRegistered;
extern const bool kUIPrefsPickerRegistered;
extern const bool kUIPrefsPickerBkgRegistered;
extern const bool kUIPrefsButtonRegistered;
extern const bool kUIPrefsPlaybackRegistered;
extern const bool kUIPrefsMixerRegistered;
extern const bool kUIPrefsTempoChangeRegistered;
extern const bool kUIPrefsAudioRouteRegistered;
extern const bool kUIPrefsCruiseRegistered;
extern const bool kUIPrefsFeaturesRegistered;
extern const bool kUIPrefsBrowserRegistered;
extern const bool kUIPrefsNotificationsRegistered;
extern const bool kUIPrefsAboutRegistered;
extern const bool kUIPrefsSignedOutPagesRegistered;
extern const bool kUIPrefsMixcloudInRegistered;
extern const bool kUIPrefsSoundCloudInRegistered;
extern const bool kUIPreferencesRegistered;
extern const bool kUIHardwareDebugRegistered;

inline bool prefsViewTypesRegistered()
{
    return kUIPrefsScrollerRegistered && kUIPrefsPickerRegistered && kUIPrefsPickerBkgRegistered
        && kUIPrefsButtonRegistered && kUIPrefsPlaybackRegistered && kUIPrefsMixerRegistered
        && kUIPrefsTempoChangeRegistered && kUIPrefsAudioRouteRegistered && kUIPrefsCruiseRegistered
        && kUIPrefsFeaturesRegistered && kUIPrefsBrowserRegistered && kUIPrefsNotificationsRegistered
        && kUIPrefsAboutRegistered && kUIPrefsSignedOutPagesRegistered && kUIPrefsMixcloudInRegistered
        && kUIPrefsSoundCloudInRegistered && kUIPreferencesRegistered && kUIHardwareDebugRegistered;
}

} // namespace zo::kesk
