/*
 * Runs track analysis and deck imports on two threads and turns their results into UI messages for
 * the calling thread. post() sorts commands into two rings, one for each thread; results come back
 * through two more, which collectMessages() drains into messages. That same call begins the next
 * waiting import, so it has to be made regularly: without it no import begins, and full result
 * rings hold the threads up. One import runs at a time: startNextImport() opens the capture, the
 * import thread steps the task, and the finished result closes the capture and frees the head of
 * the list. Background analysis works through a sorted queue on its own thread and pauses while an
 * import runs.
 */
#include "core/processing/SongLibProcess.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <sched.h>
#include <thread>
#include <unistd.h>

#include "core/analysis/SongLoaderFile.h"
#include "core/library/files/AssetAnalysisFile.h"
#include "core/library/records/AssetProperties.h"
#include "core/library/records/TrackKeyText.h"
#include "core/net/NetworkStatus.h"
#include "core/processing/CaptureSink.h"
#include "core/processing/SynthEngineCapture.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"
#include "vekit/base/RealtimeLog.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "zolibs/gp/Thread.h"

namespace zo::kesk {

namespace {

// stop() repeats its wake-ups at this pace, so a thread that missed one is woken again about a
// millisecond later.
constexpr auto kStopPoll = std::chrono::milliseconds(1);
constexpr auto kResultRoomPoll = std::chrono::microseconds(25);
// Room in the results ring that a running import's progress leaves free.
constexpr uint32_t kResultsKeptFree = 16;
// 1200 seconds are 20 minutes. startNextTask() drops a queued track of this length or longer, a
// forced one as well.
constexpr double kMaxBackgroundSeconds = 1200.0;

using Command = SongProcessCommand;

// A maximum kept without a lock. A failed exchange loads the value found into current, so the loop
// ends once the candidate is stored or another thread has stored at least as much: with 5 stored
// and candidate 8, a 9 written in between stays.
void raiseTo(std::atomic<int32_t>& value, int32_t candidate)
{
    int32_t current = value.load();
    while (candidate > current && !value.compare_exchange_weak(current, candidate)) { }
}

std::unique_ptr<zo::vekit::UIMessage> messageFor(uint32_t type, const AssetResID& id)
{
    auto message = std::make_unique<zo::vekit::UIMessage>(type);
    id.writeToMessage(*message);
    return message;
}

} // namespace

// The body is a member function of the owner, so one class serves both the analysis loop and the
// import loop. The generation tells the loop which start() it belongs to. The owner is held by
// reference and must outlive the thread, which the join in stop() ensures.
class SongLibProcess::ProcessingThread : public ZO::GP::Thread {
public:
    using Body = void (SongLibProcess::*)(uint64_t);
    ProcessingThread(SongLibProcess& owner, Body body, uint64_t generation)
        : m_owner(owner)
        , m_body(body)
        , m_generation(generation)
    {
    }
    void run() override { (m_owner.*m_body)(m_generation); }

private:
    SongLibProcess& m_owner;
    Body m_body;
    uint64_t m_generation;
};

SongLibProcess::SongLibProcess() = default;

// After an explicit stop() the thread list is empty, so the work is not done twice.
SongLibProcess::~SongLibProcess()
{
    if (!m_threads.empty()) {
        stop();
    }
}

// The capture made around the engine belongs to this object. The other overload only borrows its
// sink, which must stay alive until stop() has returned, since stop() may still close a capture on
// it.
bool SongLibProcess::start(std::shared_ptr<zo::kesk::DirectoryMap> directoryMap, SynthEngine& engine)
{
    m_ownedCapture = std::make_unique<SynthEngineCapture>(engine);
    return start(std::move(directoryMap), *m_ownedCapture);
}

bool SongLibProcess::start(std::shared_ptr<zo::kesk::DirectoryMap> directoryMap, CaptureSink& capture)
{
    m_directoryMap = std::move(directoryMap);
    m_capture = &capture;
    // Started again after a stop, the thread runs again, and its decoders
    // read files whole again.
    m_running = true;
    m_stopDecoding.store(false, std::memory_order_release);
    // fetch_add returns the value before the increment, hence the extra one. A loop leaves as soon
    // as the counter is above the number it was given here.
    const uint64_t generation = m_generation.fetch_add(1) + 1;
    // Idle scheduling needs no privilege; the analysis never competes with
    // the audio, the main thread or a deck's import. The import keeps the
    // normal priority it was started with: a busy machine's background work
    // never holds back the audio a playing deck reads while it is decoded.
    const bool started = startThread("SongLibProcess", SCHED_IDLE, &SongLibProcess::threadMain, generation)
        && startThread("SongImport", SCHED_OTHER, &SongLibProcess::importMain, generation);
    // Older threads leave at once.
    m_wakeCondition.broadcast();
    m_importWake.broadcast();
    // False when either thread failed. The import thread is not tried after a failed first one; a
    // first thread that did start stays in m_threads, so stop() still joins it.
    return started;
}

// The thread object is kept only once it has started, so that stop() never joins one that did not.
bool SongLibProcess::startThread(
    const char* name, int policy, void (SongLibProcess::*body)(uint64_t), uint64_t generation)
{
    auto thread = std::make_unique<ProcessingThread>(*this, body, generation);
    if (!thread->start(name, policy, 0)) {
        zo::logger::Logger::instance().logf("SongLibProcess: the %s thread could not be started\n", name);
        return false;
    }
    // Only the analysis thread is started with SCHED_IDLE, so threadPolicy() answers for it and
    // not for the import thread.
    if (policy == SCHED_IDLE) {
        m_threadPolicy = thread->policy();
    }
    m_threads.push_back(std::move(thread));
    return true;
}

// The order matters: waiting imports go first, the running one is cancelled and seen to its end,
// and only then are the loops told to leave and joined. Call it on the thread that calls
// collectMessages(), because it drains the results itself and the import list has no lock.
void SongLibProcess::stop()
{
    // The analysis leaves its file at once; the track stays unanalysed, so
    // it is queued again at the next start.
    m_stopDecoding.store(true, std::memory_order_release);
    // Removed from the back so that the head, which may be running, stays in place and nothing is
    // left to begin after it.
    while (m_imports.size() > 1) {
        m_imports.removeAt(m_imports.size() - 1);
    }
    if (SongLoadItem* first = m_imports.first(); first != nullptr && first->m_started) {
        cancelImport(first->m_resID);
    }
    // The import thread may be held in postResult() by a full ring, and its final result must get
    // through. Draining here gives it room; without that this wait might not end.
    while (m_hasForegroundTask.load(std::memory_order_acquire)) {
        zo::vekit::SimplePtrArray<zo::vekit::UIMessage*> discarded;
        collectMessages(discarded);
        std::this_thread::sleep_for(kStopPoll);
        m_importWake.signal();
    }
    // Cleared only after the import has ended, because the import loop would otherwise leave
    // without stepping its task to the end. It also releases a thread waiting for room in a
    // results ring.
    m_running = false;
    // A thread that has not counted itself yet is no problem: it reads m_running as false before
    // it ever waits, and the join below covers it.
    while (m_aliveThreads.load() > 0) {
        std::this_thread::sleep_for(kStopPoll);
        m_wakeCondition.broadcast();
        m_importWake.broadcast();
    }
    for (auto& thread : m_threads) {
        thread->join();
    }
    m_threads.clear();
    // An import the thread never began still holds the capture open.
    zo::vekit::SimplePtrArray<zo::vekit::UIMessage*> discarded;
    Command result;
    // Nothing writes to the rings after the join. The leftovers still go through appendMessages(),
    // since a finished import among them closes its capture and leaves the list there.
    while (m_importResults.pop(result) || m_results.pop(result)) {
        appendMessages(result, discarded);
    }
    if (SongLoadItem* first = m_imports.first(); first != nullptr && first->m_started) {
        m_capture->EndCapture(false);
        m_imports.removeAt(0);
    }
    // Each task belongs to its own thread while that runs; this thread may touch them only after
    // the join.
    m_foregroundTask.reset();
    m_backgroundTask.reset();
    m_hasForegroundTask = false;
}

int SongLibProcess::threadPolicy() const
{
    return m_threads.empty() ? -1 : m_threadPolicy;
}

// makeTask() reads the range when it creates a task, so a change acts on later tasks and not on
// the one running.
void SongLibProcess::setTempoRange(const float& minBPM, const float& maxBPM)
{
    m_minBPM = minBPM;
    m_maxBPM = maxBPM;
}

void SongLibProcess::addSongs(const zo::vekit::SimplePtrArray<SongProcessEntry*>& songs)
{
    addSongs(songs, 0, songs.size());
}

// Adds the entries from first to first + share, but takes stream priorities from the whole list,
// so a list may be added in several shares: of 100 streams, index 0 gets 100 and index 60 gets 40,
// whichever call adds them. A library song played 10 times and rated 4 gets 10 * 5 = 50, one never
// played 0.
void SongLibProcess::addSongs(
    const zo::vekit::SimplePtrArray<SongProcessEntry*>& songs, std::size_t first, std::size_t share)
{
    const auto count = static_cast<int32_t>(songs.size());
    // Both ends are held to the list's size: with 50 songs, first 40 and share 20 cover 40 to 49,
    // and a first beyond the end adds nothing.
    const auto begin = static_cast<int32_t>(std::min(first, songs.size()));
    const auto end = static_cast<int32_t>(std::min(first + share, songs.size()));
    // Held for the whole loop, but mergePendingSongs() only swaps the vector under it and sorts
    // afterwards, so this thread does not wait for the sorting.
    m_pendingLock.lock();
    for (int32_t i = begin; i < end; ++i) {
        const SongProcessEntry& entry = *songs[static_cast<std::size_t>(i)];
        if (entry.m_analysed) {
            continue;
        }
        Command record;
        record.m_kind = Command::kAnalyse;
        const bool hasGuid = !entry.m_guid.isEmpty();
        // This text is the track's identity from here on: the merge finds duplicates by it and the
        // profile files are named after it.
        record.m_guid = hasGuid ? entry.m_guid : persistentIdText(entry.m_persistentID);
        record.m_path = entry.m_filePath;
        record.m_duration = entry.m_duration;
        record.m_resID = entry.m_resID;
        // Streams keep their list order; library songs go by how much they are liked.
        record.m_priority = hasGuid ? count - i : entry.m_playCount * (entry.m_rating + 1);
        m_pending.push_back(record);
    }
    m_pendingLock.unlock();
    // The whole list counts, analysed entries too. With 100 songs of which 30 are queued,
    // postProgress() tells 70 of 100.
    raiseTo(m_maxCount, count);
    // Posted after the records are in place, so the merge it causes finds them.
    Command merge;
    merge.m_kind = Command::kMergePending;
    post(merge);
}

// Takes effect when the processing thread runs the command, not on return. Disabling lets the
// analysis under way finish; startNextTask() then picks no further unforced track.
void SongLibProcess::setProcessingEnabled(const bool& enabled)
{
    Command command;
    command.m_kind = enabled ? Command::kEnableProcessing : Command::kDisableProcessing;
    post(command);
}

// Answers true without waiting for the analysis. A forced track goes to the front of the queue and
// runs even while background processing is disabled; one with complete profile files is reported
// from those without a task.
bool SongLibProcess::analyseNow(const AssetProperties& track)
{
    Command command;
    command.m_kind = Command::kAnalyse;
    command.m_guid = trackKeyText(track);
    command.m_resID = track.m_resID;
    command.m_forced = true;
    command.m_path = track.getFilePath();
    // An unknown length is measured on the processing thread: a file that
    // states none is decoded whole for it.
    command.m_duration = track.getDurationSeconds();
    post(command);
    return true;
}

// Only adds to the list; a later collectMessages() begins the import. A track already listed is
// refused, but a cancelled one still winding down does not count, so the same track can be loaded
// again at once.
bool SongLibProcess::queueImport(const AssetProperties& track, int& position)
{
    for (const SongLoadItem* item : m_imports) {
        if (item->m_resID == track.m_resID && !item->m_cancelled) {
            return false;
        }
    }
    auto* item = zo::vekit::addOwned(m_imports, std::make_unique<SongLoadItem>());
    item->m_guid = trackKeyText(track);
    item->m_filePath = track.getFilePath();
    item->m_cacheFilePath = track.getCacheFilePath();
    item->m_resID = track.m_resID;
    item->m_analysisInfo = track.getAnalysisInfo();
    item->m_deckPosition = position;
    item->m_durationSeconds = static_cast<float>(track.getDurationSeconds());
    return true;
}

void SongLibProcess::cancelImport(const AssetResID& id)
{
    // Walked from the back, so that removing an item does not shift the ones still to be looked
    // at.
    for (std::size_t i = m_imports.size(); i-- > 0;) {
        SongLoadItem* item = m_imports[i];
        if (item->m_resID != id) {
            continue;
        }
        // A started item has a capture open and must stay at the head until its finished result
        // closes it, so it is only marked.
        if (item->m_started) {
            item->m_cancelled = true;
            // The running import may be waiting for stream data.
            m_interruptForeground.store(true, std::memory_order_release);
        } else {
            m_imports.removeAt(i);
        }
    }
    // The flag alone is not enough: beginImport() clears it, so a cancel given before the import
    // thread took up the import would be lost. This command follows the import's own through the
    // same ring and finds the task created. When nothing matches the id it has no effect.
    Command command;
    command.m_kind = Command::kCancelImport;
    command.m_resID = id;
    post(command);
}

// The next import is tried before the results are drained, so one that waits for an import ending
// in this call begins at the next call. True when at least one message was added.
bool SongLibProcess::collectMessages(zo::vekit::SimplePtrArray<zo::vekit::UIMessage*>& out)
{
    const std::size_t before = out.size();
    startNextImport(out);
    Command result;
    while (m_importResults.pop(result)) {
        appendMessages(result, out);
    }
    while (m_results.pop(result)) {
        appendMessages(result, out);
    }
    return out.size() > before;
}

// Looks at the head of the list only. A false return mostly means "not yet": the item stays and is
// tried again at the next call. Only a capture that cannot be opened removes it.
bool SongLibProcess::startNextImport(zo::vekit::SimplePtrArray<zo::vekit::UIMessage*>& out)
{
    SongLoadItem* item = m_imports.first();
    if (item == nullptr || item->m_started) {
        return false;
    }
    // Begun on a later frame, once the earlier file is gone.
    if (m_capture != nullptr && m_capture->IsCacheFileClosing(item->m_cacheFilePath)) {
        return false;
    }
    const zo::vekit::String path = item->m_filePath;
    // A file that states no length is decoded whole to learn it: on the
    // processing thread, and the import begins on a frame after its answer.
    if (item->m_durationSeconds == 0.0f && !item->m_durationMeasured) {
        // This is reached on every call until the answer arrives; the flag keeps the question from
        // being posted again.
        if (!item->m_durationAsked) {
            item->m_durationAsked = true;
            Command measure;
            measure.m_kind = Command::kMeasureDuration;
            measure.m_path = path;
            measure.m_resID = item->m_resID;
            post(measure);
        }
        return false;
    }
    // A measured length may be 0, when the file could not be opened. It still counts as measured,
    // so the import goes on with 0 and does not ask forever.
    const double duration
        = item->m_durationMeasured ? item->m_measuredDuration : static_cast<double>(item->m_durationSeconds);
    // The profile on disk may hold an analysis that the track's record lacks. With a BPM found
    // there, the command below is kImportAnalysed and not kImportAndAnalyse.
    if (!item->m_analysisInfo.hasAutoBPM() && m_directoryMap && isTrackKeyText(item->m_guid)) {
        readAssetAnalysisFile(
            zo::vekit::joinPath(m_directoryMap->getProfilesPath(), assetMetadataFileName(item->m_guid)),
            item->m_analysisInfo);
    }
    const bool deckB = item->m_deckPosition != 0;
    // Opened before the command is posted, because the import thread hands this capture to the
    // task from its first step.
    if (m_capture == nullptr || !m_capture->BeginCapture(item->m_cacheFilePath, item->m_resID, deckB, duration)) {
        zo::logger::Logger::instance().log(kImportFailedMessage);
        m_imports.removeAt(0);
        return false;
    }
    item->m_started = true;
    m_importsStarted.fetch_add(1, std::memory_order_acq_rel);
    Command command;
    command.m_kind = item->m_analysisInfo.hasAutoBPM() ? Command::kImportAnalysed : Command::kImportAndAnalyse;
    command.m_guid = item->m_guid;
    command.m_path = path;
    command.m_fallbackPath = item->m_filePath;
    command.m_resID = item->m_resID;
    command.m_duration = duration;
    post(command);
    zo::vekit::addOwned(out, messageFor(kUIMsgStreamImportStarted, item->m_resID));
    return true;
}

// Runs on the collecting thread, so it may change the import list and the capture as well as write
// the message.
void SongLibProcess::appendMessages(const Command& result, zo::vekit::SimplePtrArray<zo::vekit::UIMessage*>& out)
{
    switch (result.m_kind) {
    case Command::kImportFinished:
        if (m_imports.empty()) {
            return;
        }
        if (m_capture != nullptr) {
            m_capture->EndCapture(result.m_success);
        }
        {
            // "enable": whether the track's audio could be decoded.
            std::unique_ptr<zo::vekit::UIMessage> finished = messageFor(kUIMsgStreamImportFinished, result.m_resID);
            finished->set(UIKey::kEnable, result.m_success);
            zo::vekit::addOwned(out, std::move(finished));
        }
        // The finished import is the head: only the head is ever started, and cancelImport() marks
        // a started item instead of removing it. Its removal lets the next one begin.
        m_imports.removeAt(0);
        break;
    case Command::kTrackAnalysed: {
        std::unique_ptr<zo::vekit::UIMessage> message = messageFor(kUIMsgTrackAnalysed, result.m_resID);
        message->set(UIKey::kGlobalId, result.m_guid);
        // Set by stepBackground() for a file that could not be opened. An import tells the same
        // through "enable" in its finished message.
        if (result.m_error) {
            message->set(UIKey::kUnplayable, true);
        }
        zo::vekit::addOwned(out, std::move(message));
        break;
    }
    case Command::kBackgroundProgress: {
        std::unique_ptr<zo::vekit::UIMessage> message = messageFor(kUIMsgAnalysisProgress, result.m_resID);
        message->set(UIKey::kComplete, result.m_complete);
        message->set(UIKey::kTotal, result.m_total);
        message->set(UIKey::kEnable, result.m_enabled);
        message->set(UIKey::kError, result.m_error);
        zo::vekit::addOwned(out, std::move(message));
        break;
    }
    case Command::kImportProgress: {
        std::unique_ptr<zo::vekit::UIMessage> message = messageFor(kUIMsgDeckAnalysisProgress, result.m_resID);
        message->set(UIKey::kFloatValue, result.m_progress);
        message->set(UIKey::kEnable, result.m_success);
        zo::vekit::addOwned(out, std::move(message));
        break;
    }
    case Command::kImportStalled:
        zo::vekit::addOwned(out, messageFor(kUIMsgStreamStalled, result.m_resID));
        break;
    case Command::kDurationMeasured:
        // An answer for an item cancelled in the meantime matches nothing and is dropped.
        for (SongLoadItem* item : m_imports) {
            if (item->m_resID == result.m_resID && item->m_durationAsked && !item->m_started) {
                item->m_durationMeasured = true;
                item->m_measuredDuration = result.m_duration;
            }
        }
        break;
    default:
        break;
    }
}

// Pushes before it signals, so the woken thread finds the command. Order holds within one ring,
// not between the two.
void SongLibProcess::post(const Command& command)
{
    if (isImportCommand(command.m_kind)) {
        push(m_importCommands, command);
        m_importWake.signal();
    } else {
        push(m_commands, command);
        m_wakeCondition.signal();
    }
}

bool SongLibProcess::isImportCommand(int32_t kind)
{
    // A length measured is what an import waits for before it begins.
    return kind == Command::kImportAnalysed || kind == Command::kImportAndAnalyse || kind == Command::kCancelImport
        || kind == Command::kMeasureDuration;
}

void SongLibProcess::postResult(AtomicQueue<SongProcessCommand>& ring, const Command& result)
{
    // A running import's progress only moves a bar. While the session does
    // not collect (a long frame), it gives way, so that the results the
    // session waits for (an import's end, which starts the next import, and
    // an analysis) always find room; those wait for room while the thread runs.
    if (result.m_kind == Command::kImportProgress && result.m_progress < 1.0f) {
        // Progress is dropped once 16 or fewer places are free; a later step brings a newer value.
        // The final 1.0 does not come this way but waits for room like the other results.
        if (ring.pending() + kResultsKeptFree < decltype(m_results)::kCapacity) {
            push(ring, result);
        }
        return;
    }
    // Once stop() clears m_running the wait ends even with a full ring, so that the thread can be
    // joined.
    while (ring.pending() >= decltype(m_results)::kCapacity && m_running.load()) {
        std::this_thread::sleep_for(kResultRoomPoll);
    }
    push(ring, result);
}

// Never waits: a record refused by a full ring is not tried again, only reported.
void SongLibProcess::push(AtomicQueue<SongProcessCommand>& ring, const Command& record)
{
    if (!ring.push(record)) {
        zo::logger::RealtimeLog::report(zo::logger::RealtimeEvent::kAtomicQueueOverflow);
    }
}

// Processing thread.
double SongLibProcess::fileDuration(const zo::vekit::String& path) const
{
    SongLoaderFile loader;
    // Learning the length may mean decoding the whole file; the flag lets stop() cut that short.
    loader.SetStopFlag(&m_stopDecoding);
    return loader.Open(path.toStdString()) ? loader.Duration() : 0.0;
}

std::unique_ptr<SongLibTask> SongLibProcess::makeTask(const Command& command) const
{
    const float minBPM = m_minBPM.load();
    const float maxBPM = m_maxBPM.load();
    return std::make_unique<SongLibTask>(command, minBPM, maxBPM, m_directoryMap, m_clock, m_streamOptions);
}

// Processing thread from here on (the import thread where it says so).

void SongLibProcess::threadMain(uint64_t generation)
{
    ++m_aliveThreads;
    // The analysis gives way to a running import (which wakes this thread at its end).
    const auto canStep = [&] { return m_backgroundTask && !m_hasForegroundTask.load(std::memory_order_acquire); };
    while (m_running.load()) {
        // Looked at before the commands are drained, so an older thread takes none that are meant
        // for its successor once it has seen the new number.
        if (m_generation.load() > generation) {
            zo::logger::Logger::instance().log(kZombieMessage);
            break;
        }
        Command command;
        // Commands go before the next step, so enabling, disabling and forced requests take effect
        // between two steps of an analysis.
        while (m_commands.pop(command)) {
            runCommand(command);
        }
        // One step a round, so that a stop, a command or an import that begins is noticed between
        // steps.
        if (canStep()) {
            stepBackground();
        } else {
            // The ring is asked under the condition's mutex, so a command
            // posted after the drain above still wakes this thread.
            m_wakeCondition.waitUnless([&] {
                // Every reason to leave or to work has to be listed here; one left out would let
                // the thread sleep through it. canStep() covers the end of an import, whose flag
                // is cleared before the signal.
                return !m_commands.empty() || !m_running.load() || m_generation.load() > generation || canStep();
            });
        }
    }
    --m_aliveThreads;
}

// Import thread.
void SongLibProcess::importMain(uint64_t generation)
{
    ++m_aliveThreads;
    m_importThreadId.store(static_cast<pid_t>(gettid()), std::memory_order_release);
    // An older generation leaves quietly: its processing thread tells.
    while (m_running.load() && m_generation.load() <= generation) {
        Command command;
        while (m_importCommands.pop(command)) {
            runImportCommand(command);
        }
        // While a task exists the loop does not wait on the condition; cancel commands are taken
        // up between its steps.
        if (m_foregroundTask) {
            stepForeground();
        } else {
            m_importWake.waitUnless(
                [&] { return !m_importCommands.empty() || !m_running.load() || m_generation.load() > generation; });
        }
    }
    --m_aliveThreads;
}

// Import thread.
void SongLibProcess::runImportCommand(const Command& command)
{
    switch (command.m_kind) {
    case Command::kImportAnalysed:
    case Command::kImportAndAnalyse:
        beginImport(command);
        break;
    case Command::kCancelImport:
        cancelForeground(command.m_resID);
        break;
    case Command::kMeasureDuration: {
        // The copy keeps m_resID, by which appendMessages() finds the waiting item.
        Command measured = command;
        measured.m_kind = Command::kDurationMeasured;
        measured.m_duration = fileDuration(command.m_path);
        postResult(m_importResults, measured);
        break;
    }
    default:
        break;
    }
}

void SongLibProcess::runCommand(const Command& command)
{
    switch (command.m_kind) {
    case Command::kMergePending:
        mergePendingSongs();
        break;
    case Command::kAnalyse:
        queueForcedAnalysis(command);
        break;
    case Command::kEnableProcessing:
        m_processingEnabled = true;
        // A task under way calls startNextTask() itself when it ends, so the queue is only set
        // going here when none exists.
        if (!m_backgroundTask) {
            startNextTask();
        }
        break;
    case Command::kDisableProcessing:
        m_processingEnabled = false;
        break;
    default:
        break;
    }
}

// Import thread.
void SongLibProcess::stepForeground()
{
    SongLibTask& task = *m_foregroundTask;
    task.step(m_capture);
    if (task.isStalled() && !task.isStallNotified()) {
        task.setStallNotified();
        Command stalled;
        stalled.m_kind = Command::kImportStalled;
        stalled.m_resID = task.command().m_resID;
        postResult(m_importResults, stalled);
    }
    if (task.isFinished()) {
        Command result;
        result.m_kind = Command::kImportFinished;
        result.m_resID = task.command().m_resID;
        result.m_guid = task.command().m_guid;
        result.m_success = task.succeeded();
        // Posted first, because the session closes the capture and frees the list's head on it;
        // the analysis result and the full progress bar follow.
        postResult(m_importResults, result);
        if (task.isAnalysisKind()) {
            result.m_kind = Command::kTrackAnalysed;
            postResult(m_importResults, result);
        }
        Command progress;
        progress.m_kind = Command::kImportProgress;
        progress.m_resID = task.command().m_resID;
        progress.m_progress = 1.0f;
        progress.m_success = true;
        postResult(m_importResults, progress);
        // The session may have read the finished result and posted the next import by now. This
        // thread takes that command only after this function returns, when the old task is gone.
        m_foregroundTask.reset();
        // Cleared after the results are posted: stop() waits for this flag, and the finished
        // result must be in the ring by then.
        m_hasForegroundTask.store(false, std::memory_order_release);
        m_importsEnded.fetch_add(1, std::memory_order_acq_rel);
        m_wakeCondition.signal(); // the analysis goes on
        return;
    }
    float fraction = 0.0f;
    if (task.getProgress(fraction)) {
        Command progress;
        progress.m_kind = Command::kImportProgress;
        progress.m_resID = task.command().m_resID;
        progress.m_progress = fraction;
        postResult(m_importResults, progress);
    }
}

void SongLibProcess::stepBackground()
{
    SongLibTask& task = *m_backgroundTask;
    task.step(nullptr);
    if (!task.isFinished()) {
        return;
    }
    // A task that ended in any other way, such as one broken off by stop(), is not reported. It
    // left the queue when it was started, so the track comes back only when it is added again.
    if (task.succeeded() || task.openFailed()) {
        // A file no decoder opens is reported too, so that the library marks
        // the track unplayable (the loader has logged why).
        Command result;
        result.m_kind = Command::kTrackAnalysed;
        result.m_resID = task.command().m_resID;
        result.m_guid = task.command().m_guid;
        result.m_success = task.succeeded();
        result.m_error = task.openFailed();
        postResult(m_results, result);
    }
    // This destroys the task, so the reference above must not be used afterwards.
    startNextTask();
}

void SongLibProcess::mergePendingSongs()
{
    std::vector<Command> merged;
    m_pendingLock.lock();
    merged.swap(m_pending);
    m_pendingLock.unlock();
    // Latest first, so that of two records of one track added before this
    // merge the later one wins, as a new record wins over a queued one.
    std::reverse(merged.begin(), merged.end());
    // New records go before the queued ones, and the stable sort keeps that order among equal
    // keys. With priority 5 queued for a track and 9, then 7 added, the order is 7, 9, 5 and the 7
    // stays.
    merged.insert(merged.end(), m_queue.begin(), m_queue.end());
    m_queue.clear();
    // Sorting by key brings the records of one track together, so that comparing with the last one
    // kept finds every duplicate.
    std::stable_sort(merged.begin(), merged.end(),
        [](const Command& a, const Command& b) { return std::strcmp(a.m_guid.c_str(), b.m_guid.c_str()) < 0; });
    for (Command& record : merged) {
        if (!m_queue.empty() && m_queue.back().m_guid == record.m_guid) {
            // The newer record (first in the stable order) stays; a forced
            // request for the track is kept.
            m_queue.back().m_forced = m_queue.back().m_forced || record.m_forced;
            continue;
        }
        m_queue.push_back(record);
    }
    // Forced tracks (loaded onto a deck) stay ahead of the background order.
    std::stable_sort(m_queue.begin(), m_queue.end(), [](const Command& a, const Command& b) {
        if (a.m_forced != b.m_forced) {
            return a.m_forced;
        }
        return a.m_priority > b.m_priority;
    });
    // Keeps the total at least as large as the queue, so that the completed count in
    // postProgress() does not fall below zero.
    raiseTo(m_maxCount, static_cast<int32_t>(m_queue.size()));
    if (!m_backgroundTask) {
        startNextTask();
    }
}

// Import thread.
void SongLibProcess::beginImport(const Command& command)
{
    // One import at a time; a second command would replace a task whose capture is still open.
    if (m_foregroundTask) {
        return;
    }
    m_foregroundTask = makeTask(command);
    // An earlier cancelled import may have left the flag set, which would break this one off at
    // its start.
    m_interruptForeground.store(false, std::memory_order_release);
    m_foregroundTask->setInterrupt(&m_interruptForeground);
    // From here on the analysis thread takes no new step; the one it is in runs to its end.
    m_hasForegroundTask.store(true, std::memory_order_release);
    TrackAnalysisInfo info;
    if (readCompleteProfile(command.m_guid, info)) {
        // A library track decodes with the leading silence it was analysed with.
        m_foregroundTask->setPrePadFrames(info.getHeaderPad());
    }
    if (command.m_kind == Command::kImportAnalysed) {
        Command progress;
        progress.m_kind = Command::kImportProgress;
        progress.m_resID = command.m_resID;
        progress.m_progress = 1.0f;
        progress.m_success = true;
        postResult(m_importResults, progress);
    }
}

// Import thread.
void SongLibProcess::cancelForeground(const AssetResID& id)
{
    if (m_foregroundTask && m_foregroundTask->command().m_resID == id) {
        // The task is not destroyed here: the item and its capture are released by the finished
        // result that stepForeground() posts.
        m_foregroundTask->abort();
    }
}

void SongLibProcess::queueForcedAnalysis(const Command& command)
{
    if (isAlreadyAnalysed(command)) {
        return;
    }
    auto queued = std::find_if(
        m_queue.begin(), m_queue.end(), [&](const Command& record) { return record.m_guid == command.m_guid; });
    if (queued != m_queue.end()) {
        // Forced too: a queued track loaded onto a deck is analysed even
        // while background processing is disabled.
        queued->m_forced = true;
        // Moves the track to the front and keeps the order of the others: A, B, C, D with C asked
        // for becomes C, A, B, D.
        std::rotate(m_queue.begin(), queued, queued + 1);
    } else {
        Command forced = command;
        forced.m_forced = true;
        // A length left at 0 would pass the limit in startNextTask() however long the file is.
        if (forced.m_duration == 0.0) {
            forced.m_duration = fileDuration(forced.m_path);
        }
        m_queue.insert(m_queue.begin(), forced);
        raiseTo(m_maxCount, static_cast<int32_t>(m_queue.size()));
    }
    if (!m_backgroundTask) {
        startNextTask();
    }
}

// The info may be used only when this returns true; a file that was read but is incomplete may
// have filled it in part.
bool SongLibProcess::readCompleteProfile(const zo::vekit::String& guid, TrackAnalysisInfo& info) const
{
    if (!m_directoryMap || !isTrackKeyText(guid)) {
        return false;
    }
    const zo::vekit::String path = zo::vekit::joinPath(m_directoryMap->getProfilesPath(), assetMetadataFileName(guid));
    return zo::vekit::fileExists(path) && readAssetAnalysisFile(path, info) && info.isComplete();
}

// More than a question: on true it has posted the same result a finished analysis posts, with the
// progress, so the caller only has to drop the track. Processing thread only, as it reads the
// queue.
bool SongLibProcess::isAlreadyAnalysed(const Command& command)
{
    TrackAnalysisInfo info;
    if (!readCompleteProfile(command.m_guid, info)) {
        return false;
    }
    const zo::vekit::String profiles = m_directoryMap->getProfilesPath();
    // The profile alone does not count as an analysis; the transients and timbre files must exist
    // too, or the track is analysed again.
    if (!zo::vekit::fileExists(zo::vekit::joinPath(profiles, assetTransientsFileName(command.m_guid)))
        || !zo::vekit::fileExists(zo::vekit::joinPath(profiles, assetTimbreFileName(command.m_guid)))) {
        return false;
    }
    Command analysed = command;
    analysed.m_kind = Command::kTrackAnalysed;
    analysed.m_success = true;
    postResult(m_results, analysed);
    postProgress(AssetResID(), command.m_guid);
    return true;
}

// Goes through the queue from the front, dropping tracks that need no analysis, until a task is
// made or the head may not run yet. Without a task the thread sleeps until a command or a stop.
void SongLibProcess::startNextTask()
{
    m_backgroundTask.reset();
    while (!m_queue.empty()) {
        while (m_results.pending() >= decltype(m_results)::kCapacity && m_running.load()) {
            std::this_thread::sleep_for(kResultRoomPoll);
        }
        const Command head = m_queue.front();
        // Forced tracks stand ahead of the others, so an unforced head means that none waits
        // behind it.
        if (!head.m_forced && !m_processingEnabled.load()) {
            break;
        }
        // Written as a negation so that a length that is not a number is dropped too. 1199.9
        // seconds pass, 1200 do not.
        if (!(head.m_duration < kMaxBackgroundSeconds) || isAlreadyAnalysed(head)) {
            m_queue.erase(m_queue.begin());
            continue;
        }
        if (head.m_resID.restype == kResTypeSoundCloudTrack && !NetworkStatus::isReachableViaWiFi()) {
            break; // streams are downloaded for analysis only over Wi-Fi
        }
        m_backgroundTask = makeTask(head);
        // Only stop() raises this flag; cancelling an import uses another and leaves the analysis
        // alone.
        m_backgroundTask->setInterrupt(&m_stopDecoding);
        // Posted before the track leaves the queue, so it does not count as complete yet: with 30
        // of 100 queued, this one included, it tells 70.
        postProgress(head.m_resID, head.m_guid);
        m_queue.erase(m_queue.begin());
        break;
    }
    m_analysing.store(m_backgroundTask != nullptr, std::memory_order_release);
    // Speaks of the queue alone: while the last track is analysed, this and m_analysing are both
    // true.
    m_idle.store(m_queue.empty(), std::memory_order_release);
    if (m_queue.empty() || !m_processingEnabled.load()) {
        postProgress(AssetResID(), zo::vekit::String());
    }
}

void SongLibProcess::postProgress(const AssetResID& id, const zo::vekit::String& name)
{
    Command progress;
    progress.m_kind = Command::kBackgroundProgress;
    // Whatever is no longer queued counts as complete, tracks dropped for their length included.
    progress.m_complete = m_maxCount.load() - static_cast<int32_t>(m_queue.size());
    progress.m_total = m_maxCount.load();
    progress.m_guid = name;
    progress.m_enabled = m_processingEnabled.load();
    progress.m_resID = id;
    postResult(m_results, progress);
}

} // namespace zo::kesk
