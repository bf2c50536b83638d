// The sub-window's point container under a stream: each batch appended, the points beyond the
// kept count dropped from the front, as the sub-window does. The points held are always the
// newest, in order; the storage block stays the same from batch to batch once it has room for
// the largest batch, and a block left far too large by one huge batch is given back.

#include <gtest/gtest.h>

#include <QVector>

#include <vector>

#include "KVGraphPointRun.h"

namespace {

// The storage the container holds its points in.
class InspectedPointRun : public KVGraphPointRun {
  public:
    int capacity() const { return mData.capacity(); }
    const QCPGraphData* block() const { return mData.constData(); }
};

struct Stream {
    InspectedPointRun points;
    double nextKey = 0.0;

    // Appends count values and keeps the newest kept points.
    void feed(int count, int kept) {
        std::vector<double> values(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            values[static_cast<std::size_t>(i)] = -(nextKey + i);
        }
        points.appendRun(nextKey, values.data(), count);
        nextKey += count;
        if (points.size() > kept) {
            points.removeBefore((points.constBegin() + (points.size() - kept))->key);
        }
    }

    // The newest min(kept, fed) points, at consecutive keys, each with its own value.
    void expectNewest(int kept) const {
        const int expected = static_cast<int>(std::min<double>(kept, nextKey));
        ASSERT_EQ(points.size(), expected);
        double key = nextKey - expected;
        for (auto it = points.constBegin(); it != points.constEnd(); ++it, key += 1.0) {
            ASSERT_EQ(it->key, key);
            ASSERT_EQ(it->value, -key);
        }
    }
};

}  // namespace

TEST(GraphPointRun, StreamKeepsTheNewestPointsInOneBlockOfStorage) {
    // Batches far larger than the points kept (a sampling thread that read a while), smaller
    // ones, and ones of about the kept size, in turns.
    const int kept = 15000;
    const int batches[] = {53429, 68882, 23230, 121301, 4000, 64034, 15000, 98000};
    Stream stream;
    for (int round = 0; round < 3; ++round) {
        for (const int count : batches) {
            stream.feed(count, kept);
            stream.expectNewest(kept);
        }
    }
    // Every batch size has come by now: from here on, nothing is given back or taken anew.
    const int capacity = stream.points.capacity();
    const QCPGraphData* block = stream.points.block();
    for (int round = 0; round < 5; ++round) {
        for (const int count : batches) {
            stream.feed(count, kept);
            stream.expectNewest(kept);
            ASSERT_EQ(stream.points.capacity(), capacity)
                << "round " << round << ", batch " << count;
            ASSERT_EQ(stream.points.block(), block) << "round " << round << ", batch " << count;
        }
    }
}

TEST(GraphPointRun, BlockLeftFarTooLargeByOneHugeBatchIsGivenBack) {
    const int kept = 15000;
    Stream stream;
    for (int i = 0; i < 10; ++i) {
        stream.feed(4000, kept);
    }
    stream.feed(2000000, kept);  // a long hold-up's rows in one batch
    stream.expectNewest(kept);
    EXPECT_GE(stream.points.capacity(), 2000000);
    for (int i = 0; i < 10; ++i) {
        stream.feed(4000, kept);
        stream.expectNewest(kept);
    }
    EXPECT_LT(stream.points.capacity(), 200000);
}
