/*
 * Builds a SoundCloudConfig by reading five text settings over its built-in values.
 */
#include "core/online/SoundCloudConfig.h"

#include "vekit/base/SettingsMgr.h"

using zo::vekit::String;

namespace zo::kesk {

SoundCloudConfig SoundCloudConfig::fromSettings(const SettingsMgr& settings)
{
    // The member initialisers run here, so each read below can pass the member's current value as
    // its fallback. certificateAuthorityFile has no setting and stays empty.
    SoundCloudConfig config;
    config.restBase = settings.getString(String(kRestBaseSetting), config.restBase, 0);
    config.v2Base = settings.getString(String(kV2BaseSetting), config.v2Base, 0);
    config.webBase = settings.getString(String(kWebBaseSetting), config.webBase, 0);
    config.clientId = settings.getString(String(kClientIdSetting), config.clientId, 0);
    config.clientSecret = settings.getString(String(kClientSecretSetting), config.clientSecret, 0);
    return config;
}

} // namespace zo::kesk
