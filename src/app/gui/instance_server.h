#pragma once
// How a second start brings the first instance's window forward: the first instance listens
// on a local socket in the runtime directory, named after the executable's base name and
// the user; a later start connects and asks it to show, raise and activate its window, or to
// open a file there first (app/instance_request.h). Only clients of the same user are served.
#include <QLocalServer>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLocalSocket;
class QTimer;

namespace app {

// The socket's path for this base name and the current user; empty without a runtime directory.
QString InstanceServerPath(const std::string& baseName);

class InstanceServer final : public QObject {
    Q_OBJECT

  public:
    // Loads a file into the window as File, Open does.
    using OpenFile = std::function<void(const std::string& path)>;

    // Listens for window requests; nothing when the socket cannot be made, which is said on
    // stderr. Only the running first instance calls this, so a socket of this user left by an
    // instance that ended is taken over; anything else at the path is left alone.
    static std::unique_ptr<InstanceServer> Listen(const std::string& baseName, QWidget& window,
                                                  OpenFile openFile = {});

  private:
    InstanceServer(QWidget& window, OpenFile openFile)
        : window_(&window), openFile_(std::move(openFile)) {}
    void OnConnection();
    void OnRequest(QLocalSocket* client, QTimer& idle);
    void BringWindowForward();

    QLocalServer server_;
    QPointer<QWidget> window_;
    OpenFile openFile_;
};

// Asks the first instance to bring its window forward; false when it could not be reached.
bool AskFirstInstanceToShow(const std::string& baseName);
// Asks the first instance to open the file at an absolute path and come forward; its reply
// (kRequestDoneReply or a refusal), or nothing when it could not be reached.
std::optional<std::string> AskFirstInstanceToOpen(const std::string& baseName,
                                                  const std::string& absolutePath);

}  // namespace app
