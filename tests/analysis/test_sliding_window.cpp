/*
 * Checks a ring buffer that keeps the newest readings and hands them out as one contiguous run.
 * push adds one value and pushArray a batch; once the ring is full, each new value drops the
 * oldest. resize sets how many readings fit and empties the ring. window() points at the oldest
 * reading and count() tells how many follow, so both must be read again after a change. The last
 * test compares thousands of random steps with a plain queue.
 */
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "SlidingWindow.h"

namespace {

// Copies the current readings, oldest first. Reading count() values straight from window() is
// valid only because the run does not wrap.
std::vector<double> held(const SlidingWindow& ring) {
    return std::vector<double>(ring.window(), ring.window() + ring.count());
}

TEST(SlidingWindow, NewRingHasRoomForTenAndIsEmpty) {
    SlidingWindow ring;
    // capacity() is one more than the number of readings that fit: 11 for ten readings, 4 after
    // resize(3).
    EXPECT_EQ(ring.capacity(), 11);
    EXPECT_EQ(ring.count(), 0);
    EXPECT_FALSE(ring.isFull());
    for (int i = 0; i < 10; ++i) {
        ring.push(i);
    }
    EXPECT_TRUE(ring.isFull());
    EXPECT_EQ(ring.count(), 10);
}

TEST(SlidingWindow, FillsThenDropsTheOldestReadingContiguously) {
    SlidingWindow ring;
    ring.resize(3);
    ASSERT_EQ(ring.capacity(), 4);
    ring.push(1);
    ring.push(2);
    EXPECT_EQ(held(ring), (std::vector<double>{1, 2}));
    EXPECT_EQ(ring.start(), 0);
    EXPECT_FALSE(ring.isFull());
    ring.push(3);
    EXPECT_TRUE(ring.isFull());
    EXPECT_EQ(held(ring), (std::vector<double>{1, 2, 3}));
    // The ring already holds its three readings, so 4 pushes out 1 and the count stays at 3.
    ring.push(4);
    EXPECT_EQ(held(ring), (std::vector<double>{2, 3, 4}));
    EXPECT_EQ(ring.count(), 3);
}

TEST(SlidingWindow, BatchLongerThanTheRingKeepsItsTail) {
    SlidingWindow ring;
    ring.resize(3);
    const std::vector<double> batch{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // The return value is the number of readings now held, not the number passed in: ten go in,
    // three remain.
    EXPECT_EQ(ring.pushArray(batch.data(), static_cast<int>(batch.size())), 3);
    EXPECT_EQ(held(ring), (std::vector<double>{8, 9, 10}));
}

TEST(SlidingWindow, BatchThatExactlyFillsTheRingKeepsAllOfIt) {
    SlidingWindow ring;
    ring.resize(4);
    const std::vector<double> first{1, 2};
    const std::vector<double> second{3, 4};
    EXPECT_EQ(ring.pushArray(first.data(), 2), 2);
    // The limit case: two held and two new make exactly four, so nothing may be dropped yet.
    EXPECT_EQ(ring.pushArray(second.data(), 2), 4);
    EXPECT_TRUE(ring.isFull());
    EXPECT_EQ(held(ring), (std::vector<double>{1, 2, 3, 4}));
}

TEST(SlidingWindow, ResizeEmptiesEvenAtTheSameCapacity) {
    SlidingWindow ring;
    ring.resize(3);
    const std::vector<double> batch{1, 2, 3, 4, 5};
    ring.pushArray(batch.data(), 5);
    // Asking for the size the ring already has must still discard the readings and move the start
    // back to 0.
    ring.resize(3);
    EXPECT_EQ(ring.count(), 0);
    EXPECT_EQ(ring.start(), 0);
    ring.push(9);
    EXPECT_EQ(held(ring), (std::vector<double>{9}));
}

TEST(SlidingWindow, RingWithoutRoomTakesPushesAndHoldsNothing) {
    SlidingWindow ring;
    ring.resize(0);
    ring.push(1);
    const double batch[] = {2, 3};
    EXPECT_EQ(ring.pushArray(batch, 2), 0);
    // With room for none the ring is full and empty at once, so isFull() does not imply that there
    // is a reading to take.
    EXPECT_TRUE(ring.isFull());
    EXPECT_EQ(ring.count(), 0);
}

// Random pushes, batches (longer and shorter than the ring) and resizes, checked against a
// plain queue after every step: the window must always be the newest values in order, in one
// contiguous run, however often the ring has wrapped.
TEST(SlidingWindow, StaysContiguousAcrossManyWrapsAndResizes) {
    // The fixed seed repeats the same sequence with the same standard library, so a step number in
    // a failure message can be reached again.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> operation(0, 19);
    std::uniform_int_distribution<int> room(0, 40);
    std::uniform_int_distribution<int> batchLength(0, 100);
    SlidingWindow ring;
    // Matches the ten readings that a new ring has room for, until the first resize.
    int limit = 10;
    std::deque<double> expected;
    double next = 0.0;
    bool filledSinceResize = false;
    for (int step = 0; step < 20000; ++step) {
        // Of twenty equally likely values, 0 resizes, 1 to 9 push one reading and 10 to 19 push a
        // batch, which may be empty.
        const int op = operation(random);
        if (op == 0) {
            limit = room(random);
            ring.resize(limit);
            expected.clear();
            filledSinceResize = false;
        } else if (op < 10) {
            ring.push(next);
            expected.push_back(next);
            next += 1.0;
        } else {
            std::vector<double> batch(static_cast<std::size_t>(batchLength(random)));
            for (double& v : batch) {
                v = next;
                expected.push_back(next);
                next += 1.0;
            }
            const int count = ring.pushArray(batch.data(), static_cast<int>(batch.size()));
            ASSERT_EQ(count, ring.count());
        }
        // The queue takes everything first and is trimmed afterwards. For a batch longer than the
        // ring this leaves the same tail the ring must keep.
        while (static_cast<int>(expected.size()) > limit) {
            expected.pop_front();
        }
        // Stays true until the next resize. Before the ring first fills, nothing has been dropped
        // and the window must begin at 0; afterwards the start may move.
        filledSinceResize = filledSinceResize || static_cast<int>(expected.size()) == limit;
        ASSERT_EQ(ring.count(), static_cast<int>(expected.size())) << "step " << step;
        ASSERT_EQ(ring.isFull(), static_cast<int>(expected.size()) == limit);
        if (!filledSinceResize) {
            ASSERT_EQ(ring.start(), 0) << "step " << step;
        }
        // However often the ring wraps, the end of the window must stay within twice the capacity.
        ASSERT_LE(ring.start() + ring.count(), 2 * ring.capacity());
        ASSERT_EQ(held(ring), std::vector<double>(expected.begin(), expected.end()))
            << "step " << step;
    }
}

}  // namespace
