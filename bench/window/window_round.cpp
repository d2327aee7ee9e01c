#include "window_round.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <cstdio>

#include "app/gui/korvix_app.h"
#include "key_latency_probe.h"
#include "lateness_probe.h"
#include "mainwindow/gui/input_panel.h"
#include "process_status.h"
#include "traceview/gui/filter_bar.h"
#include "traceview/gui/find_bar.h"
#include "traceview/gui/trace_list_widget.h"

namespace windowbench {
namespace {

// The first show and the system report settle before the idle window is measured.
constexpr std::chrono::milliseconds kSettleTime(1000);
constexpr std::chrono::milliseconds kIdleTime(2000);
constexpr int kTickMs = 50;
constexpr int kQuietTicks = 20;  // a second without lines once the demo has ended
constexpr int kLongestSilenceTicks = int(kLongestSilence / std::chrono::milliseconds(kTickMs));

// Counts the trace rows the view receives, at the moment it receives them: rows the cap takes
// away again in the same batch are counted too. Also times the cycle from one trace block to
// the next, which is how often the reader hands the view a half of the shared buffer.
class TraceRowCounter final : public traceview::TraceViewObserver {
  public:
    explicit TraceRowCounter(traceview::CKorvixView& view) : view_(view) {
        view_.AddObserver(this);
    }
    ~TraceRowCounter() override { view_.RemoveObserver(this); }
    TraceRowCounter(const TraceRowCounter&) = delete;
    TraceRowCounter& operator=(const TraceRowCounter&) = delete;

    void Reset() {
        tally = {};
        blocks = 0;
        blockCyclesMs.clear();
    }

    FloodTally tally;
    uint64_t blocks = 0;
    std::vector<double> blockCyclesMs;

  private:
    void RowsAdded(size_t first, size_t count) override {
        const FloodTally before = tally;
        for (size_t index = first; index < first + count; ++index) {
            const traceview::RowView row = view_.Row(index);
            if (row.Kind() == traceview::RowKind::Trace)
                tally.CountTraceLine(row.Text(traceview::kColumnText));
        }
        if (tally.lastLineAt == before.lastLineAt) return;  // no trace block
        if (blocks++ > 0) {
            blockCyclesMs.push_back(
                std::chrono::duration<double, std::milli>(tally.lastLineAt - before.lastLineAt)
                    .count());
        }
    }

    traceview::CKorvixView& view_;
};

// How long each publication of the list's model takes on the UI thread: from its first notice
// (rows about to be removed or inserted) to its request to show the last row, which the list
// handles (scrolling, and with it the layout of the rows) before this timer hears of it.
class PublicationTimer {
  public:
    explicit PublicationTimer(traceview::TraceListModel& model) {
        QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, [this] { Begin(); });
        QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeInserted, [this] { Begin(); });
        QObject::connect(&model, &traceview::TraceListModel::scrollToEndRequested,
                         [this] { End(); });
    }
    void Start() { durationsMs_.clear(); }
    Durations Take() const { return Summarise(durationsMs_); }

  private:
    void Begin() {
        if (!publishing_.isValid()) publishing_.start();
    }
    void End() {
        if (!publishing_.isValid()) return;
        durationsMs_.push_back(static_cast<double>(publishing_.nsecsElapsed()) / 1e6);
        publishing_.invalidate();
    }

    QElapsedTimer publishing_;
    std::vector<double> durationsMs_;
};

void RunLoopFor(std::chrono::milliseconds time) {
    QTimer::singleShot(time, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

// Runs the loop until the demo has ended and kQuietTicks ticks in a row saw no new line, with
// every traced line shown or reported lost (or, failing that, for the longest silence), or
// until the deadline (then false). Ticks, not time: a loop that resumes after a stall handles
// the blocks queued meanwhile before its next tick.
bool RunLoopThroughFlood(DemoFlood& demo, const FloodTally& tally, Clock::time_point deadline) {
    bool complete = false;
    int quietTicks = 0;
    uint64_t seen = 0;
    QTimer watch;
    watch.setInterval(kTickMs);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const uint64_t shown = tally.lines + tally.lost;
        quietTicks = shown == seen ? quietTicks + 1 : 0;
        seen = shown;
        complete =
            quietTicks >= kQuietTicks &&
            (demo.AllAccounted(tally) || (!demo.Running() && quietTicks >= kLongestSilenceTicks));
        if (complete || Clock::now() > deadline) QCoreApplication::quit();
    });
    watch.start();
    QCoreApplication::exec();
    return complete;
}

uint64_t RowTextBytes(const traceview::CKorvixView& view) {
    uint64_t bytes = 0;
    for (size_t index = 0; index < view.RowCount(); ++index) {
        for (int column = 0; column < traceview::kColumnCount; ++column)
            bytes += view.Row(index).Text(column).size();
    }
    return bytes;
}

// The cap as the Buffersize dialog would set it, and Scrolling on; the filter as a user
// types it into the filter bar.
void PrepareList(mainwindow::CMainFrame& frame, ListState state) {
    frame.View().SetMaxLines(kListCap);
    if (!frame.View().AutoScroll()) frame.List().ToggleScrolling();
    if (state != ListState::FilteredOnePercent) return;
    traceview::FilterBar& bar = frame.FilterBar();
    bar.show();
    bar.MatchCaseBox().setChecked(true);
    bar.IncludeEdit().setText(QStringLiteral("00 payload"));
    bar.Apply();
}

std::optional<WindowFigures> MeasureWindow(const FloodOptions& options, ListState state) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "window_bench";
    char* argv[] = {name, nullptr};
    QApplication qtApplication(argc, argv);
    app::KorvixApp korvix({});
    if (!korvix.InitInstance()) return std::nullopt;
    mainwindow::CMainFrame& frame = *korvix.MainFrame();
    PrepareList(frame, state);
    // The demo's lines are "tick <number> payload ...": one number in a hundred ends in 77.
    if (state == ListState::FindBarOpen) frame.Find().FindText("77 payload");
    TraceRowCounter counter(frame.View());
    PublicationTimer publications(frame.List().Model());
    LatenessProbe probe;
    KeyLatencyProbe keys(frame.Input().CommandEdit());

    WindowFigures figures;
    RunLoopFor(kSettleTime);
    probe.Start();
    keys.Start();
    RunLoopFor(kIdleTime);
    figures.idle = probe.Take();
    figures.idleKeys = keys.Take();
    figures.emptyRss = StatusBytes(getpid(), "VmRSS");

    const uint64_t before = counter.tally.lines + counter.tally.lost;
    counter.Reset();
    publications.Start();
    const MonitorMeter meter(getpid());
    DemoFlood demo(options);
    const Clock::time_point start = Clock::now();
    probe.Start();
    keys.Start();
    if (!demo.Started() ||
        !RunLoopThroughFlood(demo, counter.tally, start + FloodDeadline(options)))
        return std::nullopt;
    figures.flood = probe.Take();
    figures.floodKeys = keys.Take();
    figures.publications = publications.Take();
    figures.flow = FloodResult::Of(counter.tally, start, meter);
    figures.flow.traced = demo.TracedLines();
    figures.flow.before = before;
    figures.blockCycles = Summarise(counter.blockCyclesMs);
    figures.blocks = counter.blocks;
    figures.endRss = StatusBytes(getpid(), "VmRSS");
    figures.rowTextBytes = RowTextBytes(frame.View());
    figures.rows = frame.View().RowCount();
    figures.shownRows = frame.List().Model().ShownRowCount();
    return figures;
}

[[noreturn]] void MeasureWindowInChild(const FloodOptions& options, ListState state,
                                       int resultPipe) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const std::optional<WindowFigures> figures = MeasureWindow(options, state);
    const bool sent =
        figures && write(resultPipe, &*figures, sizeof *figures) == ssize_t(sizeof *figures);
    _exit(sent ? 0 : 1);
}

}  // namespace

std::optional<WindowFigures> RunWindowRound(const FloodOptions& options, ListState state) {
    int result[2];
    if (pipe2(result, O_CLOEXEC) != 0) return std::nullopt;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) MeasureWindowInChild(options, state, result[1]);
    close(result[1]);
    WindowFigures figures;
    const bool received =
        child > 0 && read(result[0], &figures, sizeof figures) == ssize_t(sizeof figures);
    close(result[0]);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return figures;
}

}  // namespace windowbench
