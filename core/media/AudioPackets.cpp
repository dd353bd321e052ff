/*
 * Forwards both packet questions to the decoder module, and answers false or an empty text when
 * the module, or the function asked for, is not there.
 */
#include "core/media/AudioPackets.h"

#include "core/media/DecoderModuleLoader.h"

namespace zo::kesk {

bool readAudioPackets(int fd, const std::function<bool(const uint8_t* bytes, std::size_t size)>& consume)
{
    const DecoderModule* module = DecoderModuleLoader::shared().module();
    // The function pointer is tested as well as the module, since a loaded module may leave it
    // null.
    return module != nullptr && module->readAudioPackets != nullptr && module->readAudioPackets(fd, consume);
}

std::string readAudioFormat(int fd)
{
    const DecoderModule* module = DecoderModuleLoader::shared().module();
    return module != nullptr && module->describeAudioFormat != nullptr ? module->describeAudioFormat(fd)
                                                                       : std::string();
}

} // namespace zo::kesk
