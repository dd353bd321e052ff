#include "core/media/DecoderModuleLoader.h"

#include <dlfcn.h>
#include <string_view>

#include "vekit/base/LoggableText.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

namespace {
// A module line may name a file from outside (a music file's path): its
// control characters are escaped, but for the line end.
void logModuleLine(const std::string& line)
{
    const bool ended = !line.empty() && line.back() == '\n';
    const std::string_view text = std::string_view(line).substr(0, line.size() - (ended ? 1 : 0));
    zo::logger::Logger::instance().log(zo::vekit::loggableText(text) + (ended ? "\n" : ""));
}
} // namespace

DecoderModuleLoader::DecoderModuleLoader(std::string file)
    : m_file(std::move(file))
{
}

DecoderModuleLoader& DecoderModuleLoader::shared()
{
    static DecoderModuleLoader loader(kDecoderModuleFile);
    return loader;
}

const DecoderModule* DecoderModuleLoader::module()
{
    std::call_once(m_once, [this] { m_module = load(); });
    return m_module;
}

const DecoderModule* DecoderModuleLoader::load() const
{
    // Never closed: the decoders it made may outlive any owner of the loader.
    void* handle = dlopen(m_file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        zo::logger::Logger::instance().logf(
            "Audio decoding unavailable: cannot load the decoder module %s: %s\n", m_file.c_str(), dlerror());
        return nullptr;
    }
    auto entry = reinterpret_cast<DecoderModuleEntry>(dlsym(handle, kDecoderModuleEntry));
    if (entry == nullptr) {
        zo::logger::Logger::instance().logf(
            "Audio decoding unavailable: %s has no entry point %s\n", m_file.c_str(), kDecoderModuleEntry);
        dlclose(handle);
        return nullptr;
    }
    return entry(&logModuleLine);
}

} // namespace zo::kesk
