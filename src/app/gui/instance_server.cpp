#include "app/gui/instance_server.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QLocalSocket>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "app/instance_request.h"
#include "platform/named_objects.h"

namespace app {
namespace {

constexpr int kClientTimeoutMs = 2000;
// The window answers once it has opened the file, which a busy window may take a while for;
// a second start waits that long rather than report a window that did open it as unreachable.
constexpr int kReplyTimeoutMs = 15000;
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

// The socket file's mode keeps other users out, but only where the file system honours it;
// the peer's credentials are checked all the same.
bool PeerIsThisUser(const QLocalSocket& client) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(int(client.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) ==
               0 &&
           peer.uid == ::getuid();
}

// The answer goes out at once: the window's loop may be held up right after the request.
void Answer(QLocalSocket* client, std::string_view reply) {
    client->write(reply.data(), qsizetype(reply.size()));
    client->flush();
    client->disconnectFromServer();
}

// Sends one request and waits for the reply, which ends where the first instance hangs up;
// nothing when it cannot be reached.
std::optional<std::string> Ask(const std::string& baseName, const std::string& request) {
    const QString path = InstanceServerPath(baseName);
    if (path.isEmpty()) return std::nullopt;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kClientTimeoutMs)) return std::nullopt;
    socket.write(request.data(), qsizetype(request.size()));
    if (!socket.waitForBytesWritten(kClientTimeoutMs)) return std::nullopt;
    while (socket.state() == QLocalSocket::ConnectedState &&
           socket.waitForReadyRead(kReplyTimeoutMs)) {
    }
    return socket.readAll().toStdString();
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
    const korvix::Result<std::string> directory = platform::NamedObjectDirectory();
    if (!directory) return {};
    return QString::fromStdString(*directory + "/" + baseName + "-" + std::to_string(getuid()));
}

std::unique_ptr<InstanceServer> InstanceServer::Listen(const std::string& baseName, QWidget& window,
                                                       OpenFile openFile) {
    const QString path = InstanceServerPath(baseName);
    if (path.isEmpty()) return nullptr;
    std::unique_ptr<InstanceServer> server(new InstanceServer(window, std::move(openFile)));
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
        if (!PeerIsThisUser(*client)) {
            Answer(client, RefusalReply("not the same user"));
            continue;
        }
        // A request never needs more: more bytes stay with the system, not in the window.
        client->setReadBufferSize(qint64(kLongestInstanceRequest));
        auto* idle = new QTimer(client);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, client, [client] {
            client->abort();
            client->deleteLater();
        });
        idle->start(kIdleClientMs);
        connect(client, &QLocalSocket::readyRead, this,
                [this, client, idle] { OnRequest(client, *idle); });
    }
}

// Once the request is whole the client is no longer idle: opening its file may take longer
// than a silent client is given, and its answer must not be cut off.
void InstanceServer::OnRequest(QLocalSocket* client, QTimer& idle) {
    const QByteArray bytes = client->peek(qint64(kLongestInstanceRequest));
    const InstanceRequest request =
        ParseInstanceRequest(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (request.kind != InstanceRequest::Kind::Incomplete) idle.stop();
    switch (request.kind) {
        case InstanceRequest::Kind::Incomplete:
            return;
        case InstanceRequest::Kind::Refused:
            return Answer(client, RefusalReply(request.problem));
        case InstanceRequest::Kind::Open:
            if (openFile_) openFile_(request.path);
            [[fallthrough]];
        case InstanceRequest::Kind::Show:
            BringWindowForward();
            return Answer(client, kRequestDoneReply);
    }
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
    return Ask(baseName, ShowRequest()).has_value();
}

std::optional<std::string> AskFirstInstanceToOpen(const std::string& baseName,
                                                  const std::string& absolutePath) {
    return Ask(baseName, OpenRequest(absolutePath));
}

}  // namespace app
