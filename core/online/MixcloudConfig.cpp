/*
 * Builds the client's configuration from the settings, passing each looked-up field's built-in
 * value as its default.
 */
#include "core/online/MixcloudConfig.h"

#include "vekit/base/SettingsMgr.h"

using zo::vekit::String;

namespace zo::kesk {

MixcloudConfig MixcloudConfig::fromSettings(const SettingsMgr& settings)
{
    MixcloudConfig config;
    config.apiBase = settings.getString(String(kApiBaseSetting), config.apiBase, 0);
    config.authBase = settings.getString(String(kAuthBaseSetting), config.authBase, 0);
    config.clientId = settings.getString(String(kClientIdSetting), config.clientId, 0);
    config.clientSecret = settings.getString(String(kClientSecretSetting), config.clientSecret, 0);
    // certificateAuthorityFile has no setting here, so it stays empty and the system's
    // certificates apply.
    return config;
}

} // namespace zo::kesk
