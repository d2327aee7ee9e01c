#include "app/gui/instance_server.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QLocalSocket>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "platform/named_objects.h"

namespace app {
namespace {

// The one request there is; anything else a client writes is ignored.
constexpr char kShowRequest[] = "show\n";
constexpr qsizetype kRequestLength = sizeof kShowRequest - 1;
constexpr int kClientTimeoutMs = 2000;
// A client that has not sent its request by then is hung up on; only so many are served at
// once, and any beyond are hung up on at once, so that clients that connect and wait cannot
// take the window's descriptors.
constexpr int kIdleClientMs = 2000;
constexpr qsizetype kMostClients = 16;

enum class PathUse { Free, OwnSocket, Other };

// A socket of this user at the path is one an instance that ended left behind: only the
// running first instance listens, so no live one answers there.
PathUse UseOf(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) return PathUse::Free;
    const bool ownSocket = S_ISSOCK(status.st_mode) && status.st_uid == ::getuid();
    return ownSocket ? PathUse::OwnSocket : PathUse::Other;
}

// Said once per start: without the socket a second start cannot bring this window forward.
void ReportNoServer(const QString& path, const QString& reason) {
    std::fprintf(stderr,
                 "korvix: cannot listen on %s (%s); a second start cannot bring this "
                 "window forward\n",
                 qPrintable(path), qPrintable(reason));
}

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
    if (!server->server_.listen(path) && UseOf(path) == PathUse::OwnSocket) {
        QLocalServer::removeServer(path);
        server->server_.listen(path);
    }
    if (!server->server_.isListening()) {
        ReportNoServer(path, UseOf(path) == PathUse::Other
                                 ? QStringLiteral("something else is in its place")
                                 : server->server_.errorString());
        return nullptr;
    }
    connect(&server->server_, &QLocalServer::newConnection, server.get(),
            &InstanceServer::OnConnection);
    return server;
}

void InstanceServer::OnConnection() {
    while (QLocalSocket* client = server_.nextPendingConnection()) {
        // Accepted sockets are the server's children until they are deleted.
        if (server_.findChildren<QLocalSocket*>().size() > kMostClients) {
            client->abort();
            client->deleteLater();
            continue;
        }
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QLocalSocket::readyRead, this, [this, client] { OnRequest(client); });
        QTimer::singleShot(kIdleClientMs, client, [client] {
            client->abort();
            client->deleteLater();
        });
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
