// A deck may play a track while its import still decodes it: on a machine
// whose every core is busy, the import must keep its share of the CPU, as
// the background analysis need not.

#include <atomic>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "ProcessFixture.h"
#include "ProcessingTestFiles.h"

namespace {

// Pins the calling thread, and every thread it starts from now on, to the
// CPU it runs on; undone at the end.
class OneCpu {
public:
    OneCpu()
    {
        sched_getaffinity(0, sizeof(m_saved), &m_saved);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        m_pinned = sched_setaffinity(0, sizeof(one), &one) == 0;
    }
    ~OneCpu() { sched_setaffinity(0, sizeof(m_saved), &m_saved); }
    OneCpu(const OneCpu&) = delete;
    OneCpu& operator=(const OneCpu&) = delete;
    bool pinned() const { return m_pinned; }

private:
    cpu_set_t m_saved {};
    bool m_pinned = false;
};

// Threads of normal priority that keep the CPU busy while they live, as a
// loaded machine's other programs would.
class BusyLoops {
public:
    explicit BusyLoops(int count)
    {
        for (int i = 0; i < count; ++i) {
            m_threads.emplace_back([this] {
                volatile uint64_t spins = 0;
                while (!m_stop.load(std::memory_order_relaxed)) {
                    spins = spins + 1;
                }
            });
        }
    }
    ~BusyLoops()
    {
        m_stop = true;
        for (std::thread& thread : m_threads) {
            thread.join();
        }
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

private:
    std::atomic<bool> m_stop { false };
    std::vector<std::thread> m_threads;
};

} // namespace

TEST(SongLibProcessPriority, AnImportKeepsItsShareBesideBusyLoopsThatStarveTheAnalysis)
{
    // A minute of audio, decoded and analysed: a fraction of a second of a
    // core's time, which the import gets at a third of a core within the
    // bound. At idle priority beside two busy loops it got a thousandth, and
    // took minutes.
    const std::string& file = toneWav(60);
    OneCpu cpu;
    ASSERT_TRUE(cpu.pinned());
    ProcessFixture f; // its threads share the one CPU
    // Gone before the fixture stops its threads.
    BusyLoops busy(2);
    EXPECT_EQ(f.process.threadPolicy(), SCHED_IDLE);
    // A background analysis waits, starved, behind the import.
    f.process.analyseNow(makeTrack(7, kResTypeLocal, toneWav(30), 0x70, 30));
    const auto track = makeTrack(8, kResTypeLocal, file, 0x80, 60, f.home / "copy.wav");
    int position = 1;
    ASSERT_TRUE(f.process.queueImport(track, position));
    ASSERT_TRUE(f.collectUntil([&] { return f.has(kUIMsgStreamImportFinished, 8); }, std::chrono::seconds(90)))
        << "the import did not end within 90 s beside two busy loops";
    int64_t frames = 0;
    for (const int64_t block : f.capture.blocks()) {
        frames += block;
    }
    EXPECT_EQ(frames, 60 * 44100);
    // Nice values are per thread on Linux: the import runs at the process's own.
    ASSERT_NE(f.process.importThreadId(), 0);
    EXPECT_EQ(sched_getscheduler(f.process.importThreadId()), SCHED_OTHER);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(f.process.importThreadId())), getpriority(PRIO_PROCESS, 0));
}
