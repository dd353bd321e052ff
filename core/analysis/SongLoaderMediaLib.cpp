/*
 * Decodes a library asset and puts a run of silence before it. Open resolves the address, opens
 * the reader and settles the pad length, by comparing two trial decodes for an MP3 unless a pad is
 * already known. Read then hands out the silence first and the decoded audio after it, with
 * m_prePadRemaining tracking how much silence is still owed.
 */
#include "core/analysis/SongLoaderMediaLib.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/audio/sampler/SampleBuffer.h"
#include "core/media/MusicFolderLibrary.h"
#include "vekit/base/LoggableText.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

namespace {

// Decodes up to the buffer's capacity of frames from the start of the file.
bool decodeAssetStart(const std::string& path, bool preciseTiming, SampleBuffer& buffer)
{
    // A source of its own lets each trial decode begin at the start of the file without moving
    // m_reader.
    InterleavedPcmSource source;
    if (!source.Open(path, preciseTiming)) {
        zo::logger::Logger::instance().logf(" ### SongLoaderMediaLib: Stop LoadBufferWithStockDecode here\n");
        return false;
    }
    constexpr int64_t kChunk = 16384; // 64 KB of frames per pass
    std::vector<int16_t> pcm(static_cast<size_t>(2 * kChunk));
    std::vector<int32_t> frames(static_cast<size_t>(kChunk));
    while (!buffer.IsFull()) {
        const int64_t got = source.Read(pcm.data(), kChunk);
        // A file shorter than the buffer ends the loop early and still counts as a success.
        if (got <= 0) {
            break;
        }
        // One frame is the 4 bytes of its two samples, left first.
        std::memcpy(frames.data(), pcm.data(), static_cast<size_t>(got) * 4);
        buffer.Append(frames.data(), static_cast<int32_t>(got));
    }
    return true;
}

} // namespace

std::string SongLoaderMediaLib::LocalPath(const std::string& assetAddress)
{
    return MusicFolderLibrary::pathFromFileUrl(assetAddress);
}

bool SongLoaderMediaLib::checkMp3Priming(const std::string& path, bool& differ)
{
    auto plain = std::make_unique<SampleBuffer>();
    auto precise = std::make_unique<SampleBuffer>();
    // The precise decode is not tried when the plain one has failed.
    if (!decodeAssetStart(path, false, *plain) || !decodeAssetStart(path, true, *precise)) {
        return false;
    }
    differ = !plain->SameStart(*precise);
    return true;
}

bool SongLoaderMediaLib::Open(const std::string& assetAddress)
{
    auto& log = zo::logger::Logger::instance();
    const std::string path = LocalPath(assetAddress);
    if (path.empty() || !m_reader.Open(path)) {
        log.logf(" ### SongLoaderMediaLib: Error initializing AVAssetReader: %s\n",
            path.empty() ? "not a file address" : "cannot decode the asset");
        log.logf(" ### Failed-Asset: %s\n", zo::vekit::loggableText(assetAddress.c_str()).c_str());
        return false;
    }
    // A pad set by SetPrePadFrames or found by an earlier Open is kept, which also saves the two
    // trial decodes.
    if (!m_prePadKnown) {
        m_prePadFrames = 0;
        if (assetAddress.find(".mp3") != std::string::npos) {
            bool differ = false;
            if (!checkMp3Priming(path, differ)) {
                log.logf(" ### SongLoaderMediaLib: Error reading MP3 header for asset: %s\n",
                    zo::vekit::loggableText(assetAddress.c_str()).c_str());
                // m_prePadKnown is still false here, so another Open tries the comparison again.
                m_reader.Close();
                return false;
            }
            m_prePadFrames = differ ? kPadWithDelayHeader : kPadWithoutDelayHeader;
        }
        m_prePadKnown = true;
    }
    // Rearmed on each Open, so that a reopened track starts with its full silence again.
    m_prePadRemaining = m_prePadFrames;
    return true;
}

void SongLoaderMediaLib::SetPrePadFrames(int64_t frames)
{
    // A negative pad counts as none. The new value reaches Read only through the next Open, which
    // copies it into m_prePadRemaining.
    m_prePadFrames = std::max<int64_t>(frames, 0);
    m_prePadKnown = true;
}

bool SongLoaderMediaLib::Read(int16_t* destination, int64_t& frames)
{
    if (!m_reader.IsOpen()) {
        zo::logger::Logger::instance().logf(
            " ### SongLoaderMediaLib: m_reader (ak. AVAssetReader) object not initialized!!\n");
        frames = 0;
        return false;
    }
    if (m_prePadRemaining > 0) {
        // Silence and audio never share a call: with a pad of 1685 and requests of 1000 frames,
        // the first call gives 1000 silent frames, the second 685, and the third starts the audio.
        const int64_t n = std::clamp<int64_t>(frames, 0, m_prePadRemaining);
        std::memset(destination, 0, static_cast<size_t>(n) * 4);
        m_prePadRemaining -= n;
        frames = n;
        return true;
    }
    // The decoder keeps what it decoded beyond the room asked for until the
    // next call, so no audio is dropped.
    const int64_t got = frames > 0 ? m_reader.Read(destination, frames) : 0;
    frames = got;
    return got > 0;
}

} // namespace zo::kesk
