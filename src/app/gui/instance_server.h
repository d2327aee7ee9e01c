#pragma once
// How a second start brings the first instance's window forward: the first instance listens
// on a local socket in the runtime directory, named after the executable's base name and
// the user; a later start connects and asks it to show, raise and activate its window.
#include <QLocalServer>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <string>

class QLocalSocket;

namespace app {

// The socket's path for this base name and the current user; empty without a runtime directory.
QString InstanceServerPath(const std::string& baseName);

class InstanceServer final : public QObject {
    Q_OBJECT

  public:
    // Listens for window requests; nothing when the socket cannot be made, which is said on
    // stderr. Only the running first instance calls this, so a socket of this user left by an
    // instance that ended is taken over; anything else at the path is left alone.
    static std::unique_ptr<InstanceServer> Listen(const std::string& baseName, QWidget& window);

  private:
    explicit InstanceServer(QWidget& window) : window_(&window) {}
    void OnConnection();
    void OnRequest(QLocalSocket* client);
    void BringWindowForward();

    QLocalServer server_;
    QPointer<QWidget> window_;
};

// Asks the first instance to bring its window forward; false when it could not be reached.
bool AskFirstInstanceToShow(const std::string& baseName);

}  // namespace app
