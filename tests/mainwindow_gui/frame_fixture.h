#pragma once
// The desktop monitor in the test's own process: a real core in a temporary NXB directory,
// empty settings and runtime folders of its own, and KorvixApp started as the program
// starts it, with file choices that the test answers.
#include <QSettings>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/gui/korvix_app.h"
#include "mainwindow/gui/main_frame.h"
#include "nxb_fixture.h"
#include "traceview/file_dialog.h"

namespace mainwindowtest {

// What a process end would have ended: thrown by the exit handler the fixture installs.
struct ProcessEnded {
    int code;
};

// Records each file choice and answers it with the next queued answer (none: Cancel).
class ScriptedFileDialog final : public traceview::FileDialog {
  public:
    std::optional<std::string> Choose(traceview::FileDialogUse use,
                                      const traceview::FileDialogOptions&) override;
    std::vector<traceview::FileDialogUse> uses;
    std::vector<std::string> answers;
};

class FrameFixture {
  public:
    FrameFixture();
    ~FrameFixture();
    FrameFixture(const FrameFixture&) = delete;
    FrameFixture& operator=(const FrameFixture&) = delete;

    // Empty when the fixture is ready, else what went wrong.
    QString Problem() const;

    // Starts the monitor as the program does and waits until its window is shown. Each start
    // has a runtime folder of its own: the guard of an earlier start in this process is still
    // held. Null when the start-up ended without a window.
    mainwindow::CMainFrame* Start(std::optional<std::string> file = {});
    // Closes the window (the close sequence) and ends the monitor in order.
    void Stop();
    mainwindow::CMainFrame* Frame() { return app_ ? app_->MainFrame() : nullptr; }
    // The started monitor's calls between its parts.
    app::MonitorCalls& Calls() { return app_->Calls(); }
    driverlink::DriverLink& Link() { return app_->Link(); }

    QString SettingsFile() const;
    void WriteSettingsFile(const QByteArray& content) const;
    // The stored value of entry in section "Terv", or an invalid QVariant.
    QVariant Stored(const QString& entry, const QString& section = QStringLiteral("Terv")) const;
    QStringList StoredKeys() const;
    // Runs the UI thread's loop until condition holds or timeoutMs passed.
    static bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 30000);

    testsupport::NxbCore core;
    ScriptedFileDialog fileDialog;

  private:
    QTemporaryDir configHome_;
    std::vector<std::unique_ptr<QTemporaryDir>> runtimeDirs_;
    std::unique_ptr<app::KorvixApp> app_;
};

}  // namespace mainwindowtest
