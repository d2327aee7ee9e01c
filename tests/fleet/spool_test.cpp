// Batching by size and time, the spool's bound (what it drops is counted, never lost
// silently), and the hand-over of lines from the core's thread to the exporter's.
#include <gtest/gtest.h>

#include "fleet/batch_builder.h"
#include "fleet/batch_spool.h"
#include "fleet/line_hand_over.h"

namespace {

using namespace std::chrono_literals;
using fleet::BatchBuilder;
using fleet::BatchSpool;
using fleet::SpooledBatch;

// Only the payload's length counts toward the spool's byte bound, as the byte totals below show;
// the line count and the lost count are what the spool adds to Lost() when it drops the batch.
SpooledBatch Batch(uint64_t sequence, size_t bytes, uint64_t lines, uint64_t lostCount = 0) {
    return {sequence, "s", std::string(bytes, 'b'), lines, lostCount};
}

std::vector<uint64_t> Sequences(const BatchSpool& spool) {
    std::vector<uint64_t> sequences;
    for (const SpooledBatch& batch : spool.Batches()) sequences.push_back(batch.sequence);
    return sequences;
}

// Bound 100: 40+40 fits, and a third 40 would make 120, so batch 1 goes (Lost 4, Bytes 80). The
// 100-byte batch 4 then needs both 2 and 3 gone (4+5+6=15), and a total equal to the bound is
// kept. TakeLost hands over the count and sets Lost back to zero.
TEST(BatchSpool, DropsTheOldestAndCountsTheirLines) {
    BatchSpool spool(100);
    spool.Push(Batch(1, 40, 4));
    spool.Push(Batch(2, 40, 5));
    EXPECT_EQ(spool.Lost(), 0u);
    spool.Push(Batch(3, 40, 6));
    EXPECT_EQ(Sequences(spool), (std::vector<uint64_t>{2, 3}));
    EXPECT_EQ(spool.Lost(), 4u);
    EXPECT_EQ(spool.Bytes(), 80u);
    spool.Push(Batch(4, 100, 7));
    EXPECT_EQ(Sequences(spool), (std::vector<uint64_t>{4}));
    EXPECT_EQ(spool.Lost(), 15u);
    EXPECT_EQ(spool.DroppedLines(), 15u);
    EXPECT_EQ(spool.TakeLost(), 15u);
    EXPECT_EQ(spool.Lost(), 0u);
}

// A batch over the bound can never fit, so it is dropped itself and batch 1 stays; only the
// newcomer's 9 lines are counted.
TEST(BatchSpool, ABatchLargerThanTheSpoolIsDroppedAndCounted) {
    BatchSpool spool(100);
    spool.Push(Batch(1, 50, 3));
    spool.Push(Batch(2, 101, 9));
    EXPECT_EQ(Sequences(spool), (std::vector<uint64_t>{1}));
    EXPECT_EQ(spool.Lost(), 9u);
}

// Batch 1 carries no lines but reports 40 lost; when it is pushed out, those 40 move into Lost,
// while DroppedLines counts only real lines and stays 0.
TEST(BatchSpool, ADroppedLossReportPassesItsCountOn) {
    BatchSpool spool(10);
    spool.Push(Batch(1, 10, 0, 40));
    spool.Push(Batch(2, 10, 2));
    EXPECT_EQ(spool.Lost(), 40u);
    EXPECT_EQ(spool.DroppedLines(), 0u);
}

// PopFront removes acknowledged batches in sequence order; asking for more than are held (5 after
// 1 is left) just empties the spool and its byte count.
TEST(BatchSpool, AcknowledgedBatchesLeaveFromTheFront) {
    BatchSpool spool(1000);
    for (uint64_t i = 1; i <= 4; ++i) spool.Push(Batch(i, 10, 1));
    spool.PopFront(3);
    EXPECT_EQ(Sequences(spool), (std::vector<uint64_t>{4}));
    EXPECT_EQ(spool.Bytes(), 10u);
    spool.PopFront(5);
    EXPECT_TRUE(spool.Empty());
    EXPECT_EQ(spool.Bytes(), 0u);
}

// Bound 100 bytes and 20 ms. The fifth "A" line opens a new batch and "B" opens its own, so the
// earliest open batch began at start and is due 20 ms later.
TEST(BatchBuilder, ClosesABatchWhenItHoldsEnoughBytes) {
    BatchBuilder builder("rig1", 100, 20ms);
    const auto start = BatchBuilder::Clock::now();
    std::vector<fleet::LineBatch> closed;
    for (int i = 0; i < 5; ++i) builder.Add("A", {i, std::string(20, 'a')}, start, &closed);
    builder.Add("B", {9, "b"}, start, &closed);
    ASSERT_EQ(closed.size(), 1u);  // five lines of 32 encoded bytes pass 100 at the fourth
    EXPECT_EQ(closed[0].module, "A");
    EXPECT_EQ(closed[0].machine, "rig1");
    EXPECT_EQ(closed[0].lines.size(), 4u);
    EXPECT_EQ(builder.NextDue(), start + 20ms);
}

TEST(BatchBuilder, ClosesBatchesWhoseFirstLineWaitedLongEnough) {
    BatchBuilder builder("rig1", 1 << 20, 20ms);
    const auto start = BatchBuilder::Clock::now();
    std::vector<fleet::LineBatch> closed;
    builder.Add("A", {1, "a"}, start, &closed);
    builder.Add("B", {2, "b"}, start + 10ms, &closed);
    builder.Add("A", {3, "a2"}, start + 15ms, &closed);
    builder.CloseDue(start + 19ms, &closed);
    EXPECT_TRUE(closed.empty());
    builder.CloseDue(start + 20ms, &closed);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].lines, (std::vector<fleet::FleetLine>{{1, "a"}, {3, "a2"}}));
    EXPECT_EQ(builder.NextDue(), start + 30ms);
    builder.CloseAll(&closed);
    EXPECT_EQ(closed.size(), 2u);
    EXPECT_EQ(builder.NextDue(), BatchBuilder::Clock::time_point::max());
}

// "module:text@time" of every line the blocks hold, in the order the exporter reads them.
std::vector<std::string> LinesOf(const std::vector<fleet::LineRuns>& blocks) {
    std::vector<std::string> lines;
    for (const fleet::LineRuns& block : blocks)
        block.ForEachLine([&](std::string_view module, std::string_view text, int64_t utc) {
            lines.push_back(std::string(module) + ":" + std::string(text) + "@" +
                            std::to_string(utc));
        });
    return lines;
}

// Add takes the module, a run of NUL-ended lines, the length of each line's prefix to cut and a
// time. B's run nearly fills a block, so it and the A run after it each start a new block; a last
// line without its NUL still counts as a line. GiveBack returns the blocks for reuse and leaves
// the vector empty.
TEST(LineHandOver, KeepsTheOrderOfRunsAcrossBlocksAndCutsEachLineAfterItsPrefix) {
    fleet::LineHandOver handOver(size_t(4) << 20);
    const std::string big(fleet::LineHandOver::kBlockBytes - 10, 'b');
    ASSERT_TRUE(handOver.Add("A", std::string("A 1 one\0A 1 two\0", 16), 4, 1));
    ASSERT_TRUE(handOver.Add("B", big + '\0', 0, 2));                      // a block of its own
    ASSERT_TRUE(handOver.Add("A", std::string("A 3 three\0", 10), 4, 3));  // and the next
    ASSERT_TRUE(handOver.Add("C", "tail without NUL", 0, 4));
    std::vector<fleet::LineRuns> blocks;
    handOver.TakeAll(&blocks);
    EXPECT_GE(blocks.size(), 2u);
    EXPECT_TRUE(handOver.Empty());
    const std::vector<std::string> expected{"A:one@1", "A:two@1", "B:" + big + "@2", "A:three@3",
                                            "C:tail without NUL@4"};
    EXPECT_EQ(LinesOf(blocks), expected);

    handOver.GiveBack(&blocks);
    EXPECT_TRUE(blocks.empty());
    ASSERT_TRUE(handOver.Add("A", std::string("A 5 again\0", 10), 4, 5));
    handOver.TakeAll(&blocks);
    EXPECT_EQ(LinesOf(blocks), std::vector<std::string>{"A:again@5"});
}

// Ten runs of 10 bytes reach the bound of 100 exactly; any further run, small or large, is refused
// until TakeAll frees the bytes.
TEST(LineHandOver, RefusesARunBeyondItsBoundUntilTheExporterTakesWhatWaits) {
    fleet::LineHandOver handOver(100);
    const std::string ten("ten bytes", 10);  // with its NUL
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(handOver.Add("M", ten, 0, i));
    EXPECT_EQ(handOver.Bytes(), 100u);
    EXPECT_FALSE(handOver.Add("M", ten, 0, 10));
    EXPECT_FALSE(handOver.Add("M", std::string(1000, 'x'), 0, 11));
    std::vector<fleet::LineRuns> blocks;
    handOver.TakeAll(&blocks);
    EXPECT_EQ(LinesOf(blocks).size(), 10u);
    EXPECT_TRUE(handOver.Add("M", ten, 0, 12));
}

}  // namespace
