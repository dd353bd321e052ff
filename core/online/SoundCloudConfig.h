#pragma once

#include "vekit/base/String.h"

namespace zo::kesk {

class SettingsMgr;

// Where the SoundCloud client speaks and how it identifies the application:
// the three base addresses (scheme, host and port, no trailing "/") and the
// application's registration. Read from the settings, with the shipped
// values as defaults, so tests and staging point them elsewhere.
struct SoundCloudConfig {
    static constexpr const char* kRestBaseSetting = "SoundCloud REST API";
    static constexpr const char* kV2BaseSetting = "SoundCloud v2 API";
    static constexpr const char* kWebBaseSetting = "SoundCloud Web";
    static constexpr const char* kClientIdSetting = "SoundCloud Client ID";
    static constexpr const char* kClientSecretSetting = "SoundCloud Client Secret";
    static constexpr const char* kRedirectURI = "turnovadj-soundcloud://callback";

    zo::vekit::String restBase { "https://api.soundcloud.com" };
    zo::vekit::String v2Base { "https://api-v2.soundcloud.com" };
    zo::vekit::String webBase { "https://soundcloud.com" };
    zo::vekit::String clientId { "5835a103d77288259073cdaf09d9a392" };
    zo::vekit::String clientSecret { "3b1cf6db8e1e464dcf047588fc3599d1" };
    // A PEM file of certificate authorities in place of the system's; empty for the system's.
    zo::vekit::String certificateAuthorityFile;

    static SoundCloudConfig fromSettings(const SettingsMgr& settings);
};

} // namespace zo::kesk
