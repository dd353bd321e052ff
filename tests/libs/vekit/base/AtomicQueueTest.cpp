/*
 * Checks a fixed-size ring queue, first on one thread and then between a producer and a consumer,
 * along with two atomic helpers. Records must come out in the order they went in, a full or empty
 * ring must answer with false, and a refused push must log nothing. The log capture is set up
 * before the queue so that it covers every call.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/LogCapture.h"
#include "vekit/base/AtomicHelpers.h"
#include "vekit/base/AtomicQueue.h"
#include "vekit/base/Command.h"

using ::testing::ElementsAre;
using testing_support::LogCapture;

// A full ring refuses the record and says nothing: the producer reports it.
TEST(AtomicQueue, HoldsExactly256AndRefusesTheNextQuietly)
{
    LogCapture log;
    AtomicQueue<int> queue;
    // An unlikely start value shows that a failed pop leaves its argument untouched.
    int out = -5;
    EXPECT_FALSE(queue.pop(out));
    EXPECT_EQ(out, -5);

    for (int i = 0; i < 256; ++i) {
        ASSERT_TRUE(queue.push(i)) << i;
    }
    EXPECT_TRUE(log.take().empty());
    EXPECT_EQ(queue.pending(), 256u);
    EXPECT_FALSE(queue.push(256));
    EXPECT_TRUE(log.take().empty());

    // One pop frees exactly one slot: 1000 fits and 1001 is refused again.
    ASSERT_TRUE(queue.pop(out));
    EXPECT_EQ(out, 0);
    EXPECT_TRUE(queue.push(1000));
    EXPECT_FALSE(queue.push(1001));
    EXPECT_TRUE(log.take().empty());
}

TEST(AtomicQueue, LargerCapacityAndASilentFullCheck)
{
    LogCapture log;
    AtomicQueue<int, 512> queue;
    for (int i = 0; i < 512; ++i) {
        ASSERT_TRUE(queue.push(i)) << i;
    }
    EXPECT_FALSE(queue.push(512));
    EXPECT_TRUE(log.take().empty());
    int out = -1;
    for (int i = 0; i < 512; ++i) {
        ASSERT_TRUE(queue.pop(out));
        ASSERT_EQ(out, i);
    }
    EXPECT_FALSE(queue.pop(out));
}

TEST(AtomicQueue, KeepsOrderAcrossTheIndexWrap)
{
    AtomicQueue<std::string> queue;
    int next = 0;
    int expected = 0;
    // Uneven batches move the indexes through several wraps of the ring.
    for (int round = 0; round < 40; ++round) {
        // Batches run from 37 to 41 records, below the capacity of 256, and the loop after them
        // empties the ring, so no push here meets a full one.
        for (int i = 0; i < 37 + round % 5; ++i) {
            ASSERT_TRUE(queue.push(std::to_string(next++)));
        }
        std::string out;
        while (queue.pop(out)) {
            ASSERT_EQ(out, std::to_string(expected++));
        }
    }
    // Guards the test itself: 40 rounds averaging 39 give 1560 records, about six times round the
    // ring.
    EXPECT_GT(expected, 3 * 256);
    EXPECT_EQ(expected, next);
}

TEST(AtomicQueue, PushWithFillsTheEntryInPlace)
{
    AtomicQueue<Command> queue;
    // The assignment replaces the whole entry, so it must come before setParam or the parameter
    // would be lost.
    EXPECT_TRUE(queue.pushWith([](Command& entry) {
        entry = Command(kCmdJogTurn);
        entry.setParam(2, 1);
    }));
    Command out;
    ASSERT_TRUE(queue.pop(out));
    int deck = -1;
    EXPECT_EQ(out.getType(), kCmdJogTurn);
    EXPECT_TRUE(out.getParam(2, deck));
    EXPECT_EQ(deck, 1);
}

// One producer and one consumer pass numbered records; none may be lost,
// duplicated or reordered. Run under ThreadSanitizer by `make test-tsan`.
TEST(AtomicQueue, TwoThreadsPassAMillionRecordsInOrder)
{
    constexpr int kRecords = 1000000;
    AtomicQueue<Command> queue;
    std::thread producer([&queue] {
        // The counter moves only after a successful push, so a record that found the ring full is
        // built again and retried.
        for (int i = 0; i < kRecords;) {
            Command command(kCmdJogTurn);
            command.setParam(13, i);
            // Ties the two parameters together, as 7 with 21, so a record mixed from two pushes is
            // noticed.
            command.setParam(26, int64_t(i) * 3);
            if (queue.pending() < AtomicQueue<Command>::kCapacity && queue.push(command)) {
                ++i;
            } else {
                std::this_thread::yield();
            }
        }
    });
    int expected = 0;
    int mismatches = 0;
    Command command;
    while (expected < kRecords) {
        if (!queue.pop(command)) {
            std::this_thread::yield();
            continue;
        }
        // Reset for each record, so a failed read cannot pass on the values of the one before.
        int number = -1;
        int64_t triple = -1;
        if (!command.getParam(13, number) || number != expected || !command.getParam(26, triple)
            || triple != int64_t(expected) * 3) {
            // Counted rather than asserted: a fatal assertion would return with the producer still
            // joinable, and destroying such a thread ends the process.
            ++mismatches;
        }
        ++expected;
    }
    producer.join();
    EXPECT_EQ(mismatches, 0);
    // A surplus record would still be waiting here.
    EXPECT_FALSE(queue.pop(command));
}

TEST(AtomicHelpers, IncrementAndCompare)
{
    int32_t word = 41;
    EXPECT_EQ(atomicIncrement32(word), 42);
    EXPECT_EQ(word, 42);
    int32_t same = 42;
    int32_t other = 7;
    // With the word at 42, comparing against 42 succeeds and against 7 fails; the failed call
    // changes neither side.
    EXPECT_TRUE(atomicCompareAndSwap32(word, same));
    EXPECT_FALSE(atomicCompareAndSwap32(word, other));
    EXPECT_EQ(word, 42);
    EXPECT_EQ(other, 7);
}
