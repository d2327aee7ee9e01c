#pragma once
// Around a test that runs the korvix program: runtime and config folders of the test's own, so
// that the program's guard, its window socket and its settings never meet a user's, and a look
// at whether its window serves. For Qt tests that link korvix_app_gui.
#include <QLocalSocket>
#include <QString>
#include <QTemporaryDir>

#include "app/gui/instance_server.h"

namespace testsupport {

// Whether a korvix listens for window requests: it does once its window shows.
inline bool KorvixWindowServes() {
    QLocalSocket socket;
    socket.connectToServer(app::InstanceServerPath("korvix"));
    return socket.waitForConnected(200);
}

// Points XDG_RUNTIME_DIR and XDG_CONFIG_HOME at fresh temporary folders while it lives.
class KorvixUserFolders {
  public:
    KorvixUserFolders() {
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    }
    KorvixUserFolders(const KorvixUserFolders&) = delete;
    KorvixUserFolders& operator=(const KorvixUserFolders&) = delete;

    QString Runtime() const { return runtime_.path(); }
    QString Config() const { return config_.path(); }

  private:
    QTemporaryDir runtime_;
    QTemporaryDir config_;
};

}  // namespace testsupport
