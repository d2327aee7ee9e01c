// ShownRows kept in step with the view while blocks arrive and the cap trims: at each step
// the rows it shows are exactly the view's rows the filter passes, in order, and the counts
// it returns for added and removed rows add up to them.
#include "traceview/shown_rows.h"

#include <gtest/gtest.h>

#include <string>

#include "view_fixture.h"

namespace traceview::testing {
namespace {

RowFilter MakeFilter(const RowFilterSettings& settings) {
    return std::get<RowFilter>(RowFilter::Make(settings));
}

RowFilterSettings OnlyDrv() {
    RowFilterSettings settings;
    settings.ShowOnlyModule("DRV");
    return settings;
}

RowFilterSettings TextWithSeven() {
    RowFilterSettings settings;
    settings.include = {"7"};
    return settings;
}

// Feeds the notices to ShownRows as the list's model does and sums what it says.
class ShownRowsFollower final : public TraceViewObserver {
  public:
    explicit ShownRowsFollower(CKorvixView& view) : view_(view), shown(view) {
        view_.AddObserver(this);
    }
    ~ShownRowsFollower() override { view_.RemoveObserver(this); }
    ShownRowsFollower(const ShownRowsFollower&) = delete;
    ShownRowsFollower& operator=(const ShownRowsFollower&) = delete;

    void RowsAdded(size_t first, size_t count) override { added += shown.Added(first, count); }
    void RowsRemoved(size_t count) override { removed += shown.Removed(count); }

    CKorvixView& view_;
    ShownRows shown;
    size_t added = 0;
    size_t removed = 0;
};

// The view's indices the filter passes, found the slow way.
std::vector<size_t> Expected(const CKorvixView& view, const std::optional<RowFilter>& filter) {
    std::vector<size_t> indices;
    for (size_t index = 0; index < view.RowCount(); ++index) {
        if (!filter || filter->Passes(view.Row(index))) indices.push_back(index);
    }
    return indices;
}

std::vector<size_t> Shown(const ShownRows& shown) {
    std::vector<size_t> indices;
    for (size_t index = 0; index < shown.Count(); ++index)
        indices.push_back(shown.ViewIndex(index));
    return indices;
}

// Blocks of 0 to 6 lines of DRV, MOD and unnamed lines, with own lines between.
std::string Block(int& next, int lines) {
    static const char* const kModules[] = {"DRV", "MOD", "XYZ"};
    std::string block;
    for (int line = 0; line < lines; ++line, ++next) {
        block += std::string(kModules[next % 3]) + " 12:00:00,000 line " + std::to_string(next);
        block.push_back('\0');
    }
    block.push_back('\0');
    return block;
}

struct FollowCase {
    const char* name;
    int cap;
    std::optional<RowFilterSettings> filter;
};

class FollowTable : public TraceViewTest, public ::testing::WithParamInterface<FollowCase> {};

TEST_P(FollowTable, ShowsExactlyThePassingRowsAtEveryStep) {
    const FollowCase& c = GetParam();
    ShownRowsFollower follower(View());
    std::optional<RowFilter> filter;
    if (c.filter) filter = MakeFilter(*c.filter);
    follower.shown.SetFilter(filter);
    const size_t startCount = follower.shown.Count();
    View().SetMaxLines(c.cap);
    int next = 0;
    for (int step = 0; step < 300; ++step) {
        if (step % 7 == 3) {
            View().AppendOwnLine("own " + std::to_string(step));
        } else {
            Feed(Block(next, step % 7));
        }
        ASSERT_EQ(Shown(follower.shown), Expected(View(), filter)) << "step " << step;
        ASSERT_EQ(startCount + follower.added - follower.removed, follower.shown.Count());
    }
    // The ring has grown past its first size where the cap allows; a clear empties it.
    View().ClearDebug();
    EXPECT_EQ(Shown(follower.shown), Expected(View(), filter));
}

INSTANTIATE_TEST_SUITE_P(ShownRows, FollowTable,
                         ::testing::Values(FollowCase{"AllRowsCap3", 3, std::nullopt},
                                           FollowCase{"OnlyDrvCap0", 0, OnlyDrv()},
                                           FollowCase{"OnlyDrvCap5", 5, OnlyDrv()},
                                           FollowCase{"OnlyDrvUncapped", 99999, OnlyDrv()},
                                           FollowCase{"TextCap40", 40, TextWithSeven()}),
                         [](const ::testing::TestParamInfo<FollowCase>& param) {
                             return param.param.name;
                         });

TEST_F(TraceViewTest, NewFilterTestsTheRowsHeldAndTheRowsToCome) {
    ShownRowsFollower follower(View());
    int next = 0;
    Feed(Block(next, 6));
    EXPECT_FALSE(follower.shown.Filtering());
    EXPECT_EQ(follower.shown.Count(), View().RowCount());

    std::optional<RowFilter> filter = MakeFilter(OnlyDrv());
    follower.shown.SetFilter(filter);
    EXPECT_TRUE(follower.shown.Filtering());
    EXPECT_EQ(follower.shown.Count(), 2u);
    EXPECT_EQ(Shown(follower.shown), Expected(View(), filter));

    Feed(Block(next, 3));
    EXPECT_EQ(follower.shown.Count(), 3u);
    follower.shown.SetFilter(std::nullopt);
    EXPECT_EQ(Shown(follower.shown), Expected(View(), std::nullopt));
}

}  // namespace
}  // namespace traceview::testing
