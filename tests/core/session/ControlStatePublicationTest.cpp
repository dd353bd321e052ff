/*
 * Checks that a record handed from one publishing thread to concurrent readers arrives whole and
 * in order. The main thread stamps a rising generation number into many fields of one working
 * record and publishes it, while two threads keep copying out the latest record. A copy whose
 * fields disagree counts as torn, and one older than the reader's last good copy counts as
 * backwards. The threads only tally into atomics, and the totals are judged after the joins.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/session/ControlStatePublication.h"
#include "tests/support/WaitUntil.h"

namespace {

// Writes generation g into fields spread over the whole record.
void stamp(ControlState& state, int g)
{
    // A float holds whole numbers exactly up to 2^24, so generations up to 10000 survive the cast
    // and can be compared with ==.
    const float value = static_cast<float>(g);
    state.setCueMix(value);
    state.setMonitorVolume(value);
    for (unsigned deck = 0; deck < 2; ++deck) {
        state.setSelectedFxSlot(deck, g);
        state.setSyncState(deck, g);
        state.setLoopLength(deck, value);
        state.setPosition(deck, g, g, g);
        state.setTrackGain(deck, value);
        state.setDeckLevel(deck, value);
        state.setFilterValue(deck, value);
        state.setHotCueTypes(deck, std::vector<int>(8, g));
        for (unsigned slot = 0; slot < 5; ++slot)
            state.setFxSlotValue(deck, slot, value);
    }
}

// The generation of a copy, or -1 when its fields disagree.
int generationOf(const ControlState& state)
{
    // Deck 0's sync state serves as the reference for the other fields. Generations start at 0, so
    // -1 cannot be mistaken for one.
    const int g = state.getSyncState(0);
    const float value = static_cast<float>(g);
    bool whole = state.getCueMix() == value && state.getMonitorVolume() == value;
    std::vector<int> types;
    for (unsigned deck = 0; deck < 2; ++deck) {
        whole = whole && state.getSelectedFxSlot(deck) == g && state.getSyncState(deck) == g
            && state.getLoopLength(deck) == value && state.getTrackGain(deck) == value
            && state.getDeckLevel(deck) == value && state.getFilterValue(deck) == value;
        state.getHotCueTypes(deck, types);
        for (int t : types)
            whole = whole && t == g;
        for (unsigned slot = 0; slot < 5; ++slot)
            whole = whole && state.getFxSlotValue(deck, slot) == value;
    }
    return whole ? g : -1;
}

TEST(ControlStatePublicationTest, StartsWithAFreshRecord)
{
    const ControlStatePublication publication;
    ControlState copy;
    // A value other than the default, so that the 1.0 expected below can only come from read()
    // overwriting the copy.
    copy.setTrackGain(0, 3.0f);
    publication.read(copy);
    EXPECT_EQ(copy.getTrackGain(0), 1.0f);
    EXPECT_EQ(copy.getSelectedFxSlot(1), -1);
}

TEST(ControlStatePublicationTest, ReadersSeeOnlyWholeRecordsInPublicationOrder)
{
    ControlStatePublication publication;
    constexpr int kGenerations = 10000;
    ControlState working;
    stamp(working, 0);
    // Generation 0 must be out before the readers start: a fresh record has gain 1 and slot -1,
    // which can never agree, and would count as torn.
    publication.publish(working);
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 };
    std::atomic<int> backwards { 0 };
    std::atomic<long> copies { 0 };

    auto reader = [&] {
        ControlState copy;
        // Kept per reader, since the two may be at different generations. Reading the same
        // generation twice is fine; only a smaller one counts as backwards.
        int last = 0;
        while (!done.load(std::memory_order_acquire)) {
            publication.read(copy);
            const int g = generationOf(copy);
            if (g < 0)
                torn.fetch_add(1);
            else if (g < last)
                backwards.fetch_add(1);
            else
                last = g;
            copies.fetch_add(1, std::memory_order_relaxed);
        }
    };
    std::thread first(reader);
    std::thread second(reader);
    // On a loaded machine the readers may start late: publishing begins once
    // they read, so the copies overlap the publishing.
    EXPECT_TRUE(testing_support::waitUntil([&] { return copies.load() > 0; }));

    for (int g = 1; g <= kGenerations; ++g) {
        stamp(working, g);
        publication.publish(working);
    }
    done.store(true, std::memory_order_release);
    first.join();
    second.join();

    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(backwards.load(), 0);
    EXPECT_GT(copies.load(), 0);
    // With publishing over, a read must give the final generation, so a lost last publish would
    // show here.
    ControlState last;
    publication.read(last);
    EXPECT_EQ(generationOf(last), kGenerations);
}

} // namespace
