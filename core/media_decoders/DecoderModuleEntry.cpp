// The module's one exported function: everything else stays hidden.

#include "core/media_decoders/AudioPacketReader.h"
#include "core/media_decoders/FfmpegFileDecoder.h"
#include "core/media_decoders/ModuleLog.h"
#include "core/media_decoders/Mpg123StreamDecoder.h"
#include "core/media_decoding/DecoderModule.h"

// The log function is stored before the table is handed out, so the first decoder opened through
// it can already report a failure. The table is static: each call returns the same pointer, and
// the caller must not free it.
extern "C" __attribute__((visibility("default"))) const zo::kesk::DecoderModule* turnova_decoder_module(
    zo::kesk::DecoderModuleLog log)
{
    static const zo::kesk::DecoderModule module { &zo::kesk::FfmpegFileDecoder::open,
        &zo::kesk::Mpg123StreamDecoder::make, &zo::kesk::AudioPacketReader::read,
        &zo::kesk::AudioPacketReader::describeFormat };
    zo::kesk::setModuleLog(log);
    return &module;
}
