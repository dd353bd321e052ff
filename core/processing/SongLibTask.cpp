/*
 * Turns one track into captured audio and, for the analysing kinds, profile files, as a state
 * machine: open, then read steps, then finish, with early ends in kOpenFailed and kAborted. The
 * constructor picks the loader and the analyser from the command. Read steps gather decoded frames
 * in m_buffer, pass a block to the capture and the analyser, and move the rest to the front.
 * m_framesFed counts what has left the buffer and serves both the progress and the stored source
 * length. m_command is the task's own copy, so a stalled stream can change its kind and so steer
 * the remaining steps.
 */
#include "core/processing/SongLibTask.h"

#include <algorithm>
#include <cstring>

#include "core/analysis/SongAnalyzer.h"
#include "core/analysis/SongLoaderFile.h"
#include "core/analysis/SongLoaderMediaLib.h"
#include "core/analysis/SongLoaderStream.h"
#include "core/library/files/AssetAnalysisFile.h"
#include "core/library/records/TrackKeyText.h"
#include "core/net/NetworkStatus.h"
#include "core/processing/CaptureSink.h"
#include "vekit/base/CurrentTime.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/LoggableText.h"
#include "vekit/base/Logger.h"
#include "vekit/base/TrackAnalysisInfo.h"

namespace zo::kesk {

namespace {
constexpr double kSampleRate = 44100.0;
// What a track decoded without analysis is given, so that it still has
// a tempo for sync.
constexpr float kDefaultBPM = 120.0f;
} // namespace

// Each branch below sets m_loader, so the other methods use it without a null check; m_analyzer
// may stay null, and they test for that.
SongLibTask::SongLibTask(const SongProcessCommand& command, const float& minBPM, const float& maxBPM,
    std::shared_ptr<zo::kesk::DirectoryMap> directoryMap, Clock clock, RemoteSession::Options streamOptions)
    : m_command(command)
    , m_buffer(static_cast<std::size_t>(kBufferFrames) * 2)
    , m_directoryMap(std::move(directoryMap))
    , m_clock(clock ? std::move(clock) : Clock(&zo::vekit::currentTime))
{
    const double duration = m_command.m_duration;
    // Only the length decides here; the kind is tested where the analyser is fed. A length of 0
    // (unknown) or of 1200 s and more gets no analyser.
    if (duration > 0.0 && duration < kMaxAnalysedSeconds) {
        m_analyzer = std::make_unique<SongAnalyzer>(minBPM, maxBPM);
        // A length of 180 s is announced as 7,938,000 frames.
        m_analyzer->configure(static_cast<uint64_t>(duration * kSampleRate), true);
    }
    // Asked first, so that a stream address is never looked up as a file on disk.
    if (isSoundCloud()) {
        m_loader = std::make_unique<SongLoaderStream>(std::move(streamOptions));
    } else if (zo::vekit::fileExists(openedPath())) {
        m_loader = std::make_unique<SongLoaderFile>();
    } else {
        m_loader = std::make_unique<SongLoaderMediaLib>();
    }
}

// Defined here because the header only forward-declares SongLoader and SongAnalyzer, and
// unique_ptr needs the complete types to delete them.
SongLibTask::~SongLibTask() = default;

bool SongLibTask::isAnalysisKind() const
{
    return m_command.m_kind == SongProcessCommand::kImportAndAnalyse
        || m_command.m_kind == SongProcessCommand::kAnalyse;
}

bool SongLibTask::isSoundCloud() const
{
    return m_command.m_resID.restype == kResTypeSoundCloudTrack;
}

const zo::vekit::String& SongLibTask::openedPath() const
{
    return m_command.m_path.isEmpty() ? m_command.m_fallbackPath : m_command.m_path;
}

bool SongLibTask::getProgress(float& out) const
{
    if (!m_analyzer || !isAnalysisKind() || m_command.m_duration <= 0.0) {
        return false;
    }
    // For a 200 s track, 2,205,000 frames fed give 0.25.
    out = static_cast<float>(static_cast<double>(m_framesFed) / (m_command.m_duration * kSampleRate));
    return true;
}

void SongLibTask::setInterrupt(const std::atomic<bool>* flag)
{
    // Only the address is kept, so the flag has to outlive the task's steps.
    m_interrupt = flag;
    m_loader->SetStopFlag(flag);
}

bool SongLibTask::interrupted() const
{
    return m_interrupt != nullptr && m_interrupt->load(std::memory_order_acquire);
}

void SongLibTask::setPrePadFrames(int64_t frames)
{
    m_loader->SetPrePadFrames(frames);
}

void SongLibTask::step(CaptureSink* capture)
{
    switch (m_state) {
    case kOpen:
        open();
        break;
    case kRead:
        readAndFeed(capture);
        break;
    case kFinish:
        finish(capture);
        break;
    default:
        break;
    }
    ++m_stepCount;
}

void SongLibTask::open()
{
    if (m_loader->Open(openedPath().toStdString())) {
        m_state = kRead;
    } else {
        // A file whose opening was stopped is not known to be unreadable.
        m_state = interrupted() ? kAborted : kOpenFailed;
    }
}

void SongLibTask::readAndFeed(CaptureSink* capture)
{
    // Frames may be left from the step before: of 10000 decoded at once, 8192 go out and 1808
    // stay, so the next step needs 6384 more. With 8192 or more left, the loop is skipped and a
    // block goes out without a read.
    int64_t need = kBlockFrames - m_bufferedFrames;
    double lastFrames = m_clock();
    while (need > 0) {
        int64_t frames = kBufferFrames - m_bufferedFrames;
        const bool more = m_loader->Read(m_buffer.data() + 2 * m_bufferedFrames, frames);
        // Bounds the loader's count to the free space, so that m_bufferedFrames never passes the
        // end of m_buffer.
        frames = std::clamp<int64_t>(frames, 0, kBufferFrames - m_bufferedFrames);
        m_bufferedFrames += frames;
        need -= frames;
        if (!more) {
            // The end of the track, or of what could be read of it; a
            // stopped decode delivered part of the track only.
            m_state = interrupted() ? kAborted : kFinish;
            if (m_state == kFinish && m_loader->EndedShort()) {
                // Cut short on disk (an interrupted copy): what it holds plays
                // and is analysed, as a WAV cut short is.
                zo::logger::Logger::instance().logf(
                    "Track file ends short of its stated length, %.1f s of it kept: %s\n",
                    static_cast<double>(m_framesFed + m_bufferedFrames) / kSampleRate,
                    zo::vekit::loggableText(openedPath().toStdString().c_str()).c_str());
            }
            break;
        }
        // The cancel and stall rules below are for streams; a file is simply read on until the
        // block is full or the track ends.
        if (!isSoundCloud()) {
            continue;
        }
        // The state stays kRead and fewer than 8192 frames are buffered, so this step feeds
        // nothing. Tested ahead of the stall rule, so that a cancel is not taken for a stall.
        if (frames == 0 && m_interrupt != nullptr && m_interrupt->load(std::memory_order_acquire)) {
            break;
        }
        if (frames > 0) {
            m_stalled = false;
            m_stallNotified = false;
            lastFrames = m_clock();
        } else if (m_clock() - lastFrames > kStallSeconds || !NetworkStatus::isReachable()) {
            m_stalled = true;
            m_state = kFinish;
            // The capture still gets the buffered rest and its completion, but with the new kind
            // neither the feeding below nor finish touches the analysis.
            if (m_command.m_kind == SongProcessCommand::kImportAndAnalyse) {
                m_command.m_kind = SongProcessCommand::kImportAnalysed; // the analysis is dropped
            }
            break;
        }
    }

    if (m_state == kAborted) {
        return;
    }
    int64_t count = 0;
    // The last block takes all that is left, be it fewer than 8192 frames or more.
    if (m_state == kFinish) {
        count = m_bufferedFrames;
    } else if (m_bufferedFrames >= kBlockFrames) {
        count = kBlockFrames;
    } else {
        return;
    }
    const int32_t kind = m_command.m_kind;
    if (count > 0 && capture != nullptr
        && (kind == SongProcessCommand::kImportAnalysed || kind == SongProcessCommand::kImportAndAnalyse)) {
        capture->AppendCapture(m_buffer.data(), count);
    }
    if (count > 0 && m_analyzer && isAnalysisKind()) {
        m_analyzer->process(m_buffer.data(), static_cast<uint64_t>(count));
    }
    // The rest can be longer than the block sent, so the ranges may overlap, which memmove allows:
    // 20000 buffered frames leave 11808 to move down by 8192.
    std::memmove(m_buffer.data(), m_buffer.data() + 2 * count,
        static_cast<std::size_t>(m_bufferedFrames - count) * 2 * sizeof(int16_t));
    m_bufferedFrames -= count;
    m_framesFed += count;
}

void SongLibTask::finish(CaptureSink* capture)
{
    const int32_t kind = m_command.m_kind;
    if (capture != nullptr
        && (kind == SongProcessCommand::kImportAnalysed || kind == SongProcessCommand::kImportAndAnalyse)) {
        // The null block of 0 frames marks the completion; readAndFeed never sends an empty block,
        // so the two cannot be confused.
        capture->AppendCapture(nullptr, 0);
    }
    // The key becomes part of the file names below, so a text that is no track key gets a log line
    // and no files; the task still ends in kDone.
    if (isAnalysisKind() && m_directoryMap && !isTrackKeyText(m_command.m_guid)) {
        zo::logger::Logger::instance().log("Track key refused as a profile file name\n");
    } else if (isAnalysisKind() && m_directoryMap) {
        const zo::vekit::String profiles = m_directoryMap->getProfilesPath();
        const zo::vekit::String metadata = zo::vekit::joinPath(profiles, assetMetadataFileName(m_command.m_guid));
        TrackAnalysisInfo info;
        if (m_analyzer) {
            m_analyzer->finish(zo::vekit::joinPath(profiles, assetTransientsFileName(m_command.m_guid)),
                zo::vekit::joinPath(profiles, assetTimbreFileName(m_command.m_guid)), info);
            info.setHeaderPad(m_loader->GetPrePadFrames());
            info.setSourceLength(m_framesFed);
            writeAssetAnalysisFile(metadata, info);
        } else if (m_framesFed > 0) {
            info.setAutoBPM(kDefaultBPM);
            info.setAutoDownbeat(0);
            info.setAutoKey(TrackAnalysisInfo::kNoKey);
            info.setHeaderPad(m_loader->GetPrePadFrames());
            info.setSourceLength(m_framesFed);
            writeAssetAnalysisFile(metadata, info);
        }
    }
    m_state = kDone;
}

} // namespace zo::kesk
