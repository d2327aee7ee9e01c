#include "app/gui/instance_server.h"

#include <unistd.h>

#include <QLocalSocket>
#include <QWidget>

#include "platform/named_objects.h"

namespace app {
namespace {

// The one request there is; anything else a client writes is ignored.
constexpr char kShowRequest[] = "show\n";
constexpr qsizetype kRequestLength = sizeof kShowRequest - 1;
constexpr int kClientTimeoutMs = 2000;

}  // namespace

QString InstanceServerPath(const std::string& baseName) {
    const std::string directory = platform::NamedObjectDirectory();
    if (directory.empty()) return {};
    return QString::fromStdString(directory + "/" + baseName + "-" + std::to_string(getuid()));
}

std::unique_ptr<InstanceServer> InstanceServer::Listen(const std::string& baseName,
                                                       QWidget& window) {
    const QString path = InstanceServerPath(baseName);
    if (path.isEmpty()) return nullptr;
    std::unique_ptr<InstanceServer> server(new InstanceServer(window));
    server->server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->server_.listen(path)) {
        QLocalServer::removeServer(path);
        if (!server->server_.listen(path)) return nullptr;
    }
    connect(&server->server_, &QLocalServer::newConnection, server.get(),
            &InstanceServer::OnConnection);
    return server;
}

void InstanceServer::OnConnection() {
    while (QLocalSocket* client = server_.nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QLocalSocket::readyRead, this, [this, client] { OnRequest(client); });
    }
}

void InstanceServer::OnRequest(QLocalSocket* client) {
    if (client->bytesAvailable() < kRequestLength) return;
    if (client->read(kRequestLength) == kShowRequest) BringWindowForward();
    client->disconnectFromServer();
}

// A minimized window comes back in the state it had before, maximized or normal.
void InstanceServer::BringWindowForward() {
    if (!window_) return;
    window_->setWindowState((window_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

bool AskFirstInstanceToShow(const std::string& baseName) {
    const QString path = InstanceServerPath(baseName);
    if (path.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kClientTimeoutMs)) return false;
    socket.write(kShowRequest, kRequestLength);
    if (!socket.waitForBytesWritten(kClientTimeoutMs)) return false;
    // The first instance hangs up once it has read the request.
    if (socket.state() == QLocalSocket::ConnectedState)
        socket.waitForDisconnected(kClientTimeoutMs);
    return true;
}

}  // namespace app
