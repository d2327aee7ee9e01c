/*
 * Runs the monitor inside the test process. The constructor points XDG_CONFIG_HOME at a temporary
 * folder and makes the platform exit handler throw ProcessEnded. Start builds a KorvixApp with a
 * fresh XDG_RUNTIME_DIR and the scripted file dialog, then waits for its window. Stop or the
 * destructor end the app before the handler is reset. The settings helpers read and write the INI
 * file under that folder, and WaitFor polls the event loop.
 */
#include "frame_fixture.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QtTest>

#include "platform/process_exit.h"

namespace mainwindowtest {

// The use is recorded even when no answer is queued. Answers are taken from the front, so {"a",
// "b"} gives "a", then "b", then nullopt, which means Cancel.
std::optional<std::string> ScriptedFileDialog::Choose(traceview::FileDialogUse use,
                                                      const traceview::FileDialogOptions&) {
    uses.push_back(use);
    if (answers.empty()) return std::nullopt;
    std::string answer = answers.front();
    answers.erase(answers.begin());
    return answer;
}

FrameFixture::FrameFixture() {
    qputenv("XDG_CONFIG_HOME", configHome_.path().toUtf8());
    // A path that would end the process unwinds into the test as a ProcessEnded exception instead.
    platform::SetExitHandler([](int code) { throw ProcessEnded{code}; });
}

FrameFixture::~FrameFixture() {
    // The app ends while the throwing handler is still installed.
    app_.reset();
    platform::SetExitHandler({});
}

QString FrameFixture::Problem() const {
    if (!core.Ok()) return QString::fromStdString("no core: " + core.Error());
    if (!configHome_.isValid()) return QStringLiteral("no settings folder");
    return {};
}

mainwindow::CMainFrame* FrameFixture::Start(std::optional<std::string> file) {
    // Earlier runtime folders stay alive in runtimeDirs_ until the fixture ends.
    auto& runtime = runtimeDirs_.emplace_back(std::make_unique<QTemporaryDir>());
    qputenv("XDG_RUNTIME_DIR", runtime->path().toUtf8());
    app_ = std::make_unique<app::KorvixApp>(
        app::KorvixApp::Options{.file = std::move(file), .fileDialog = &fileDialog});
    if (!app_->InitInstance() || Frame() == nullptr) return nullptr;
    // Also null when the window is not exposed within the wait's timeout.
    if (!QTest::qWaitForWindowExposed(Frame())) return nullptr;
    return Frame();
}

void FrameFixture::Stop() {
    if (Frame() != nullptr) Frame()->close();
    app_.reset();
}

QString FrameFixture::SettingsFile() const {
    return configHome_.path() + QStringLiteral("/Terv/Korvix.conf");
}

void FrameFixture::WriteSettingsFile(const QByteArray& content) const {
    // mkpath lets the first write succeed in a fresh folder. If open fails, nothing is written.
    QDir().mkpath(configHome_.path() + QStringLiteral("/Terv"));
    QFile file(SettingsFile());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(content);
}

QVariant FrameFixture::Stored(const QString& entry, const QString& section) const {
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    // The key is "section/entry", for example "Terv/MainWidth".
    return settings.value(section + u'/' + entry);
}

QStringList FrameFixture::StoredKeys() const {
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    return settings.allKeys();
}

// The condition is checked first, so one already true returns at once. Otherwise each round
// processes events for up to 10 ms and sleeps 5 ms. The deadline is tested only after a false
// result.
bool FrameFixture::WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(5);
    }
    return true;
}

}  // namespace mainwindowtest
