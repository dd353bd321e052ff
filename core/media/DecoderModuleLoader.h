#pragma once

#include <mutex>
#include <string>

#include "core/media_decoding/DecoderModule.h"

namespace zo::kesk {

// Opens the decoder module (kDecoderModuleFile, found through the program's
// run path) on the first call of module() and keeps it open for the life of
// the process. Any thread.
class DecoderModuleLoader {
public:
    explicit DecoderModuleLoader(std::string file);
    DecoderModuleLoader(const DecoderModuleLoader&) = delete;
    DecoderModuleLoader& operator=(const DecoderModuleLoader&) = delete;

    // The process's loader of kDecoderModuleFile.
    static DecoderModuleLoader& shared();

    // The module's factories; null when the file cannot be loaded or has no
    // entry point, said in one log line on the first call.
    const DecoderModule* module();

private:
    const DecoderModule* load() const;

    const std::string m_file;
    std::once_flag m_once;
    const DecoderModule* m_module = nullptr;
};

} // namespace zo::kesk
