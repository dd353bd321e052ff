#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/AudioFixtures.h"
#include "tests/support/HeldWriteGate.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/BackgroundFileWriter.h"

namespace {

namespace fs = std::filesystem;
using testing_support::HeldWriteGate;
using testing_support::ScratchFolder;
using zo::vekit::BackgroundFileWriter;
using zo::vekit::String;

constexpr auto kGenerous = testing_support::kGenerousWait;

String str(const std::string& path)
{
    return String(path.c_str());
}

TEST(BackgroundFileWriter, WritesEachFileWholeInSubmissionOrder)
{
    ScratchFolder scratch;
    BackgroundFileWriter writer;
    // The writer stops at the gate in the first write, the rest queue behind.
    HeldWriteGate gate;
    writer.submit(str(scratch / "a.xml"), "first", "test");
    ASSERT_TRUE(HeldWriteGate::writerWaits());
    writer.submit(str(scratch / "b.xml"), "second", "test");
    writer.submit(str(scratch / "c.xml"), "third", "test");
    EXPECT_TRUE(writer.isPending(str(scratch / "a.xml")));
    EXPECT_TRUE(writer.isPending(str(scratch / "c.xml")));
    EXPECT_FALSE(fs::exists(scratch / "a.xml")) << "nothing passes a held gate";

    HeldWriteGate::release();
    ASSERT_TRUE(writer.flush(kGenerous));
    EXPECT_EQ(testing_support::readFileBytes(scratch / "a.xml"), "first");
    EXPECT_EQ(testing_support::readFileBytes(scratch / "b.xml"), "second");
    EXPECT_EQ(testing_support::readFileBytes(scratch / "c.xml"), "third");
    // Written in order: each later file is no older than the one before.
    EXPECT_LE(fs::last_write_time(scratch / "a.xml"), fs::last_write_time(scratch / "b.xml"));
    EXPECT_LE(fs::last_write_time(scratch / "b.xml"), fs::last_write_time(scratch / "c.xml"));
    EXPECT_FALSE(writer.isPending(str(scratch / "c.xml")));
    EXPECT_EQ(writer.writesEnded(), 3u);
}

// A write under way finishes as it began; of the writes queued behind it for
// the same path only the newest is made.
TEST(BackgroundFileWriter, AQueuedWriteIsReplacedByALaterOneOfTheSamePath)
{
    ScratchFolder scratch;
    const std::string path = scratch / "playlist.xml";
    BackgroundFileWriter writer;
    {
        HeldWriteGate gate;
        writer.submit(str(path), "under way", "test");
        ASSERT_TRUE(HeldWriteGate::writerWaits());
        writer.submit(str(path), "queued", "test");
        writer.submit(str(scratch / "other.xml"), "other", "test");
        writer.submit(str(path), "newest", "test");
    }
    ASSERT_TRUE(writer.flush(kGenerous));
    EXPECT_EQ(testing_support::readFileBytes(path), "newest");
    EXPECT_EQ(testing_support::readFileBytes(scratch / "other.xml"), "other");
    EXPECT_EQ(writer.writesEnded(), 3u);
    EXPECT_EQ(writer.writesReplaced(), 1u);
}

TEST(BackgroundFileWriter, OutcomesAreTakenByPollingOncePerPath)
{
    ScratchFolder scratch;
    const std::string good = scratch / "good.xml";
    const std::string bad = scratch / "missing/bad.xml";
    BackgroundFileWriter writer;
    EXPECT_FALSE(writer.takeOutcome(str(good))) << "nothing written yet";
    writer.submit(str(good), "text", "test");
    writer.submit(str(bad), "text", "test");
    ASSERT_TRUE(writer.flush(kGenerous));

    const auto written = writer.takeOutcome(str(good));
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->written);
    EXPECT_FALSE(writer.takeOutcome(str(good))) << "taken once";
    const auto failed = writer.takeOutcome(str(bad));
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->written);
    EXPECT_EQ(failed->error, ENOENT);
}

// A folder that is missing, a file where the folder should be, and a folder
// that may not be written: the write fails with its cause and one log line
// naming the owner, and leaves nothing behind.
TEST(BackgroundFileWriter, AWriteThatCannotBeMadeFailsCleanly)
{
    ScratchFolder scratch;
    scratch.write("plain-file", "not a folder");
    fs::create_directories(scratch / "read-only");
    fs::permissions(scratch / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
    struct Case {
        const char* name;
        std::string path;
        int error;
    };
    std::vector<Case> cases = {
        { "missing folder", scratch / "missing/a.xml", ENOENT },
        { "a file for a folder", scratch / "plain-file/a.xml", ENOTDIR },
    };
    // The superuser writes into any folder.
    if (::geteuid() != 0)
        cases.push_back({ "read-only folder", scratch / "read-only/a.xml", EACCES });

    testing_support::LogCapture log;
    BackgroundFileWriter writer;
    for (const Case& c : cases)
        writer.submit(str(c.path), "text", "FolderOwner");
    ASSERT_TRUE(writer.flush(kGenerous));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = writer.takeOutcome(str(c.path));
        ASSERT_TRUE(outcome);
        EXPECT_FALSE(outcome->written);
        EXPECT_EQ(outcome->error, c.error);
        EXPECT_FALSE(fs::exists(c.path));
    }
    EXPECT_EQ(writer.writesFailed(), cases.size());
    EXPECT_TRUE(log.waitFor("FolderOwner: unable to write " + (scratch / "missing/a.xml")));
    EXPECT_TRUE(fs::is_empty(scratch / "read-only")) << "no temporary left";
    fs::permissions(scratch / "read-only", fs::perms::owner_all);
}

TEST(BackgroundFileWriter, FlushWaitsForTheDiskWithinItsBound)
{
    ScratchFolder scratch;
    const std::string path = scratch / "settings.xml";
    BackgroundFileWriter writer;
    {
        HeldWriteGate gate;
        writer.submit(str(path), "saved", "test");
        ASSERT_TRUE(HeldWriteGate::writerWaits());
        testing_support::LogCapture log;
        EXPECT_FALSE(writer.flush(std::chrono::milliseconds(20))) << "a disk that does not answer";
        EXPECT_TRUE(log.waitFor("files still unwritten after 20 ms: 1"));
        EXPECT_TRUE(writer.isPending(str(path)));

        // Released while a flush waits: the flush ends with the file on disk.
        auto flushed = std::async(std::launch::async, [&writer] { return writer.flush(kGenerous); });
        HeldWriteGate::release();
        ASSERT_EQ(flushed.wait_for(kGenerous), std::future_status::ready);
        EXPECT_TRUE(flushed.get());
    }
    EXPECT_EQ(testing_support::readFileBytes(path), "saved");
    EXPECT_TRUE(writer.flush(std::chrono::milliseconds(0))) << "nothing left: no wait";
}

// A quit's drain: a disk on which writes keep ending is waited for however
// long it takes in all (here 160 s of the test's clock, past the stall
// bound of 60), with a report about once a second; a disk on which no write
// ends for the stall bound is given up, the files not written named in the
// log and left queued.
TEST(BackgroundFileWriter, DrainWaitsWhileWritesEndAndGivesUpOnAStalledDisk)
{
    ScratchFolder scratch;
    BackgroundFileWriter writer;
    std::atomic<double> clock { 1000.0 };
    std::atomic<int> clockReads { 0 };
    std::atomic<int> reports { 0 };
    std::atomic<std::size_t> left { 0 };
    // Started once the drain has read its clock, so a move of the clock
    // comes after its start.
    const auto drainAsync = [&] {
        const int reads = clockReads.load();
        auto drained = std::async(std::launch::async, [&] {
            return writer.drain(std::chrono::seconds(60), [&] {
                ++clockReads;
                return clock.load();
            });
        });
        EXPECT_TRUE(testing_support::waitUntil([&] { return clockReads.load() > reads; }));
        return drained;
    };
    // Declared before the gate, so an assertion that leaves early opens the
    // gate before a drain is waited for.
    std::future<bool> drained;
    std::future<bool> stalled;
    writer.setWaitReport([&](std::size_t filesLeft) {
        left = filesLeft;
        ++reports;
    });
    HeldWriteGate gate;
    for (int i = 0; i < 4; ++i)
        writer.submit(str(scratch / ("list" + std::to_string(i) + ".xml")), "list", "test");
    ASSERT_TRUE(HeldWriteGate::writerWaits());
    drained = drainAsync();
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const int seen = reports.load();
        clock = clock.load() + 40.0; // each write takes 40 s
        ASSERT_TRUE(testing_support::waitUntil([&] { return reports.load() > seen; }));
        EXPECT_EQ(left.load(), 4 - i);
        ASSERT_EQ(drained.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "still waiting";
        const unsigned long ended = writer.writesEnded();
        HeldWriteGate::letOneThrough();
        ASSERT_TRUE(testing_support::waitUntil([&] { return writer.writesEnded() > ended; }));
    }
    ASSERT_EQ(drained.wait_for(kGenerous), std::future_status::ready);
    EXPECT_TRUE(drained.get());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(testing_support::readFileBytes(scratch / ("list" + std::to_string(i) + ".xml")), "list");

    // A disk that stops answering.
    writer.submit(str(scratch / "session.xml"), "session", "test");
    writer.submit(str(scratch / "settings.xml"), "settings", "test");
    ASSERT_TRUE(HeldWriteGate::writerWaits());
    testing_support::LogCapture log;
    stalled = drainAsync();
    const int seen = reports.load();
    clock = clock.load() + 59.0;
    ASSERT_TRUE(testing_support::waitUntil([&] { return reports.load() > seen; }));
    EXPECT_EQ(stalled.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "not yet the bound";
    clock = clock.load() + 2.0;
    ASSERT_EQ(stalled.wait_for(kGenerous), std::future_status::ready);
    EXPECT_FALSE(stalled.get());
    EXPECT_TRUE(log.waitFor("no write ended for 61 s; 2 files not written: " + (scratch / "session.xml") + ", "
        + (scratch / "settings.xml")));
    EXPECT_TRUE(writer.isPending(str(scratch / "settings.xml"))) << "left queued";
    HeldWriteGate::release();
    ASSERT_TRUE(writer.flush(kGenerous));
    EXPECT_EQ(testing_support::readFileBytes(scratch / "settings.xml"), "settings");
    EXPECT_EQ(writer.writesFailed(), 0u);
}

// A quit may end the process right after any of its waits, the saves' own
// flushes included: under the quit's rule a flush waits as the drain does,
// far past its own bound while writes end, and gives up only on a stalled
// disk; once the rule is lifted its bound holds again.
TEST(BackgroundFileWriter, UnderTheQuitRuleAFlushWaitsAsTheDrainDoes)
{
    ScratchFolder scratch;
    BackgroundFileWriter writer;
    std::atomic<double> clock { 1000.0 };
    std::atomic<int> reports { 0 };
    writer.setWaitReport([&](std::size_t) { ++reports; });
    std::atomic<int> clockReads { 0 };
    const BackgroundFileWriter::Clock testClock = [&] {
        ++clockReads;
        return clock.load();
    };
    writer.setQuitRule(BackgroundFileWriter::QuitRule { testClock, std::chrono::seconds(60) });
    // Started once the flush has read its clock, so a move of the clock
    // comes after its start.
    const auto flushAsync = [&] {
        const int reads = clockReads.load();
        auto flush = std::async(std::launch::async, [&writer] { return writer.flush(std::chrono::milliseconds(20)); });
        EXPECT_TRUE(testing_support::waitUntil([&] { return clockReads.load() > reads; }));
        return flush;
    };
    std::future<bool> flushed;
    std::future<bool> stalled;
    HeldWriteGate gate;
    for (int i = 0; i < 3; ++i)
        writer.submit(str(scratch / ("list" + std::to_string(i) + ".xml")), "list", "test");
    ASSERT_TRUE(HeldWriteGate::writerWaits());
    flushed = flushAsync();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const int seen = reports.load();
        clock = clock.load() + 40.0;
        ASSERT_TRUE(testing_support::waitUntil([&] { return reports.load() > seen; }));
        ASSERT_EQ(flushed.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "still waiting";
        const unsigned long ended = writer.writesEnded();
        HeldWriteGate::letOneThrough();
        ASSERT_TRUE(testing_support::waitUntil([&] { return writer.writesEnded() > ended; }));
    }
    ASSERT_EQ(flushed.wait_for(kGenerous), std::future_status::ready);
    EXPECT_TRUE(flushed.get());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(testing_support::readFileBytes(scratch / ("list" + std::to_string(i) + ".xml")), "list");

    writer.submit(str(scratch / "session.xml"), "session", "test");
    ASSERT_TRUE(HeldWriteGate::writerWaits());
    testing_support::LogCapture log;
    stalled = flushAsync();
    const int seen = reports.load();
    clock = clock.load() + 30.0;
    ASSERT_TRUE(testing_support::waitUntil([&] { return reports.load() > seen; }));
    clock = clock.load() + 31.0;
    ASSERT_EQ(stalled.wait_for(kGenerous), std::future_status::ready);
    EXPECT_FALSE(stalled.get()) << "a stalled disk is given up";
    EXPECT_TRUE(log.waitFor("no write ended for 61 s; 1 files not written: " + (scratch / "session.xml")));

    writer.setQuitRule(std::nullopt);
    EXPECT_FALSE(writer.flush(std::chrono::milliseconds(20))) << "its own bound again";
    HeldWriteGate::release();
    ASSERT_TRUE(writer.flush(kGenerous));
    EXPECT_EQ(testing_support::readFileBytes(scratch / "session.xml"), "session");
}

TEST(BackgroundFileWriter, DestructionWritesWhatIsQueuedThenJoins)
{
    ScratchFolder scratch;
    {
        BackgroundFileWriter writer;
        HeldWriteGate gate;
        writer.submit(str(scratch / "a.xml"), "a", "test");
        ASSERT_TRUE(HeldWriteGate::writerWaits());
        writer.submit(str(scratch / "b.xml"), "b", "test");
        HeldWriteGate::release();
    }
    EXPECT_EQ(testing_support::readFileBytes(scratch / "a.xml"), "a");
    EXPECT_EQ(testing_support::readFileBytes(scratch / "b.xml"), "b");
}

// A removal comes after the writes queued before it and drops a queued
// write of its path, which would only bring the file back.
TEST(BackgroundFileWriter, ARemovalFollowsTheWritesBeforeIt)
{
    ScratchFolder scratch;
    const std::string path = scratch.write("running.xml", "old");
    BackgroundFileWriter writer;
    {
        HeldWriteGate gate;
        writer.submit(str(scratch / "first.xml"), "first", "test");
        ASSERT_TRUE(HeldWriteGate::writerWaits());
        writer.submit(str(path), "queued", "test");
        writer.submitRemoval(str(path));
        EXPECT_TRUE(fs::exists(path)) << "removed on the writer's thread";
    }
    ASSERT_TRUE(writer.flush(kGenerous));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(writer.takeOutcome(str(path))) << "the dropped write has no outcome";
    writer.submitRemoval(str(path));
    ASSERT_TRUE(writer.flush(kGenerous));
    EXPECT_EQ(writer.writesEnded(), 3u) << "a file already gone is no failure";
}

} // namespace
