#pragma once

#include "core/media_decoding/DecoderModule.h"

namespace zo::kesk {

// The module's log lines go to the program's logger through the function the
// program handed to the entry point; the module keeps no logger of its own.
void setModuleLog(DecoderModuleLog log);
void moduleLogf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace zo::kesk
