/*
 * Keeps one slot of atomics per event, which report fills without blocking and drain later turns
 * into ordinary log lines. report stores the two values first and raises the count last, while
 * drain takes the count first and reads the values after it, so the values of a counted event are
 * visible to the drain. formatLine builds the text from its arguments alone and does not touch the
 * slots.
 */
#include "vekit/base/RealtimeLog.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "vekit/base/Logger.h"

namespace zo::logger {

namespace {

// printf formats taking two long long values (unused ones are ignored).
constexpr std::array<const char*, static_cast<size_t>(RealtimeEvent::kCount)> kTexts = {
    "ERROR: AtomicQueue overflow\n",
    "Inter-app hand-over above its mark: %lld frames dropped\n",
    "Inter-app hand-over ran dry: %lld frames of silence inserted\n",
    "Inter-app hand-over ring full: a buffer of %lld frames lost\n",
    "Stealing voice release length = %lld\n",
    "AUDIO: underrun, a deck's stream came late: %lld frames of silence on deck output %lld\n",
};

struct EventSlot {
    std::atomic<uint32_t> count { 0 };
    std::atomic<int64_t> a { 0 };
    std::atomic<int64_t> b { 0 };
};

std::array<EventSlot, static_cast<size_t>(RealtimeEvent::kCount)>& slots()
{
    static std::array<EventSlot, static_cast<size_t>(RealtimeEvent::kCount)> table;
    return table;
}

static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free,
    "the real-time log path must not fall back to locked atomics");

} // namespace

// Real-time safe: relaxed atomic stores (a compare-exchange loop for an
// underrun's longest silence) and one increment.
void RealtimeLog::report(RealtimeEvent event, int64_t a, int64_t b) noexcept
{
    const auto index = static_cast<size_t>(event);
    // kCount, or a number cast to the enum beyond it, has no slot and is dropped here.
    if (index >= slots().size()) {
        return;
    }
    EventSlot& slot = slots()[index];
    if (event == RealtimeEvent::kStreamUnderrun) {
        // The longest of a burst: a hole in the output is told by its length.
        // The drain sets it back to 0.
        int64_t held = slot.a.load(std::memory_order_relaxed);
        // A failed exchange reloads held, so the loop ends once the stored value is at least a.
        // With 64 stored, a report of 256 stores 256, and a later one of 128 changes nothing.
        while (a > held && !slot.a.compare_exchange_weak(held, a, std::memory_order_relaxed)) { }
    } else {
        slot.a.store(a, std::memory_order_relaxed);
    }
    slot.b.store(b, std::memory_order_relaxed);
    // Release: the values are visible to whoever sees the new count.
    slot.count.fetch_add(1, std::memory_order_release);
}

uint32_t RealtimeLog::pending(RealtimeEvent event) noexcept
{
    const auto index = static_cast<size_t>(event);
    return index < slots().size() ? slots()[index].count.load(std::memory_order_acquire) : 0;
}

void RealtimeLog::formatLine(RealtimeEvent event, uint32_t count, int64_t a, int64_t b, char* out, int outSize)
{
    if (outSize <= 0) {
        return;
    }
    out[0] = '\0';
    const auto index = static_cast<size_t>(event);
    if (index >= kTexts.size()) {
        return;
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
    std::snprintf(
        out, static_cast<size_t>(outSize), kTexts[index], static_cast<long long>(a), static_cast<long long>(b));
#pragma GCC diagnostic pop
    if (count <= 1) {
        return;
    }
    // "text\n" becomes "text (N times)\n".
    size_t length = std::strlen(out);
    // A count of 3 turns "ERROR: AtomicQueue overflow\n" into "ERROR: AtomicQueue overflow (3
    // times)\n". A text cut short by outSize has lost its newline, and none is added then.
    const bool newline = length > 0 && out[length - 1] == '\n';
    if (newline) {
        out[--length] = '\0';
    }
    std::snprintf(out + length, static_cast<size_t>(outSize) - length, " (%u times)%s", count, newline ? "\n" : "");
}

int RealtimeLog::drain()
{
    int lines = 0;
    for (size_t index = 0; index < slots().size(); ++index) {
        EventSlot& slot = slots()[index];
        // Reading and zeroing in one step loses no report: one that arrives after this is counted
        // for the next drain.
        const uint32_t count = slot.count.exchange(0, std::memory_order_acquire);
        if (count == 0) {
            continue;
        }
        // The underrun's value is a running maximum, so it must go back to 0 or the next burst
        // could not show a shorter silence. The other events overwrite theirs on every report.
        const int64_t a = static_cast<RealtimeEvent>(index) == RealtimeEvent::kStreamUnderrun
            ? slot.a.exchange(0, std::memory_order_relaxed)
            : slot.a.load(std::memory_order_relaxed);
        char line[Logger::kMaxLineLength + 1];
        formatLine(
            static_cast<RealtimeEvent>(index), count, a, slot.b.load(std::memory_order_relaxed), line, sizeof line);
        Logger::instance().log(line);
        ++lines;
    }
    return lines;
}

} // namespace zo::logger
