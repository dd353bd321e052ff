#pragma once

#include <cstdint>

#include "vekit/base/UIMessageType.h"

namespace zo::kesk {

// The session's own messages. The Mixcloud token's number is also the
// shared list's kUIMsgPrefsPageShown: the two are told apart by their
// parameters.
enum SessionUIMessage : uint32_t {
    kUIMsgJogBendHeld = 198, // "enable": a controller's jog bend is held
    kUIMsgMixcloudToken = 255, // "mixcloudaccesstoken": never logged
};

} // namespace zo::kesk
