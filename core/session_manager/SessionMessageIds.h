#pragma once

#include <cstdint>

#include "vekit/base/UIMessageType.h"

namespace zo::kesk {

// The session's Mixcloud token message. Its number is also the shared
// list's kUIMsgPrefsPageShown: the two are told apart by their parameters.
enum SessionUIMessage : uint32_t {
    kUIMsgMixcloudToken = 255, // "mixcloudaccesstoken": never logged
};

} // namespace zo::kesk
