// The row store against a plain model, across chunk boundaries and removals.
#include "traceview/row_store.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>

namespace traceview {
namespace {

// The model's copy of one row, compared column by column.
struct ModelRow {
    std::string number, time, module, text;
    RowKind kind;
};

// An ASSERT failure here ends only this helper. The calling test goes on running.
void ExpectSame(const RowStore& store, const std::deque<ModelRow>& model) {
    ASSERT_EQ(store.Count(), model.size());
    for (size_t index = 0; index < model.size(); ++index) {
        RowView row = store.At(index);
        ASSERT_EQ(row.Text(kColumnNumber), model[index].number) << index;
        ASSERT_EQ(row.Text(kColumnTime), model[index].time) << index;
        ASSERT_EQ(row.Text(kColumnModule), model[index].module) << index;
        ASSERT_EQ(row.Text(kColumnText), model[index].text) << index;
        ASSERT_EQ(row.Kind(), model[index].kind) << index;
    }
}

// Steps with a fixed seed append about 70% of the time and remove 0 to 39 first rows about 20% of
// the time. Appended texts are mostly short, with some over 70000 characters.
TEST(RowStore, MatchesAPlainListThroughAppendsAndRemovals) {
    std::mt19937 random(12345);
    RowStore store;
    std::deque<ModelRow> model;
    for (int step = 0; step < 4000; ++step) {
        int choice = static_cast<int>(random() % 10);
        if (choice < 7) {
            // Mostly short texts, now and then one larger than a whole chunk.
            size_t length = random() % 50 == 0 ? 70000 + random() % 1000 : random() % 200;
            ModelRow row{std::to_string(step), "12:00", step % 3 ? "DRV" : "",
                         std::string(length, static_cast<char>('a' + step % 26)),
                         step % 2 ? RowKind::Trace : RowKind::Other};
            store.Append({row.number, row.time, row.module, row.text}, row.kind);
            model.push_back(row);
        } else if (choice < 9) {
            size_t count = random() % 40;
            store.RemoveFirst(count);
            // RemoveFirst with more than the count empties the store, so the model clamps with
            // std::min to match.
            model.erase(model.begin(), model.begin() + std::min(count, model.size()));
        } else if (step % 500 == 9) {
            store.Clear();
            model.clear();
        }
        if (step % 97 == 0) ExpectSame(store, model);
    }
    ExpectSame(store, model);
    // Asking to remove more rows than are held empties the store without failing.
    store.RemoveFirst(model.size() + 5);
    EXPECT_EQ(store.Count(), 0u);
}

// The second RemoveFirst also removes the row this view was taken from. The view still reads that
// row's texts and kind.
TEST(RowStore, ARowReadStaysValidWhileOthersComeAndGo) {
    RowStore store;
    store.Append({"0", "t", "m", "first"}, RowKind::Trace);
    store.Append({"1", "t", "m", "second"}, RowKind::Other);
    RowView second = store.At(1);
    for (int row = 0; row < 50000; ++row) store.Append({"n", "t", "m", "x"}, RowKind::Trace);
    store.RemoveFirst(1);
    store.RemoveFirst(49990);  // the records move twice: growing, then shrinking
    EXPECT_EQ(second.Text(kColumnNumber), "1");
    EXPECT_EQ(second.Text(kColumnText), "second");
    EXPECT_EQ(second.Kind(), RowKind::Other);
}

// A column index outside 0 to kColumnCount - 1 reads as empty text.
TEST(RowStore, RowOutsideTheColumnsIsEmpty) {
    RowStore store;
    store.Append({"1", "2", "3", "4"}, RowKind::Trace);
    EXPECT_EQ(store.At(0).Text(-1), "");
    EXPECT_EQ(store.At(0).Text(kColumnCount), "");
}

}  // namespace
}  // namespace traceview
