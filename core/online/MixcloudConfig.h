#pragma once

#include "vekit/base/String.h"

namespace zo::kesk {

class SettingsMgr;

// Where the Mixcloud client speaks and how it identifies the application:
// the API host (profile, metadata, upload) and the authorisation host
// (sign-in page, token exchange), each scheme, host and port without a
// trailing "/", and the application's registration. Read from the settings
// with the shipped values as defaults.
struct MixcloudConfig {
    static constexpr const char* kApiBaseSetting = "Mixcloud API";
    static constexpr const char* kAuthBaseSetting = "Mixcloud Authorization";
    static constexpr const char* kClientIdSetting = "Mixcloud Client ID";
    static constexpr const char* kClientSecretSetting = "Mixcloud Client Secret";
    static constexpr const char* kRedirectURI = "zo://mixcloud-oauth-step";

    zo::vekit::String apiBase { "https://api.mixcloud.com" };
    zo::vekit::String authBase { "https://www.mixcloud.com" };
    zo::vekit::String clientId { "BLRc08rxcOo877LN3s" };
    zo::vekit::String clientSecret { "3crKj6exW2J3drpcmqs65Rwac1yVUHSv" };
    zo::vekit::String certificateAuthorityFile; // empty: the system's

    static MixcloudConfig fromSettings(const SettingsMgr& settings);
};

} // namespace zo::kesk
