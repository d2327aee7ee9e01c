/*
 * Runs real NATS server processes with JetStream for tests. NatsServer fixes its port (a free one
 * when none is given) and a store directory under /tmp when it is built. Start then builds the
 * command line, launches it through ChildProcess and polls the port until it accepts connections.
 * Stop and the destructor end the process, and the destructor also removes the store. NatsCluster
 * builds three such servers whose cluster ports route to one another and starts them in order.
 */
#include "nats_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

namespace testsupport {

namespace {

bool Listens(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

}  // namespace

// Binding to port 0 lets the kernel choose the port. The socket is closed before returning, so the
// port is only known to be free at that moment. Returns -1 when bind or getsockname fails.
int FreeLocalPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

NatsServer::NatsServer(NatsServerOptions options)
    : options_(std::move(options)), port_(options_.port != 0 ? options_.port : FreeLocalPort()) {
    char pattern[] = "/tmp/korvix-nats-XXXXXX";
    // mkdtemp rewrites the XXXXXX in the array in place with the created name.
    if (mkdtemp(pattern) != nullptr) storeDirectory_ = pattern;
}

NatsServer::~NatsServer() {
    Stop();
    std::error_code ignored;
    if (!storeDirectory_.empty()) std::filesystem::remove_all(storeDirectory_, ignored);
}

bool NatsServer::Start() {
    // A server that is already running is not started again.
    if (process_) return true;
    std::vector<std::string> argv = {KORVIX_NATS_SERVER_PATH,
                                     "-js",
                                     "-a",
                                     "127.0.0.1",
                                     "-p",
                                     std::to_string(port_),
                                     "-sd",
                                     storeDirectory_,
                                     "-n",
                                     options_.name,
                                     "-l",
                                     storeDirectory_ + "/server.log"};
    // Login flags are added only when a user name is set, and the password is passed along even if
    // it is empty.
    if (!options_.user.empty())
        argv.insert(argv.end(), {"--user", options_.user, "--pass", options_.password});
    if (options_.clusterPort != 0) {
        std::string routes;
        for (const int route : options_.routePorts)
            routes += (routes.empty() ? "" : ",") + std::string("nats://127.0.0.1:") +
                      std::to_string(route);
        argv.insert(argv.end(), {"--cluster_name", "korvix", "--cluster",
                                 "nats://127.0.0.1:" + std::to_string(options_.clusterPort),
                                 "--routes", routes});
    }
    process_ = std::make_unique<ChildProcess>(argv);
    // Polls every 25 ms for up to 200 attempts, about five seconds. On failure process_ is kept,
    // so Stop still ends the process.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (Listens(port_)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

void NatsServer::Stop() {
    if (!process_) return;
    process_->Signal(SIGTERM);
    // Waits ten seconds after SIGTERM before killing.
    if (process_->Wait(std::chrono::seconds(10)) < 0) process_->Kill();
    process_.reset();
}

std::string NatsServer::Log() const {
    std::ifstream file(storeDirectory_ + "/server.log");
    return std::string(std::istreambuf_iterator<char>(file), {});
}

NatsCluster::NatsCluster() {
    // All three cluster ports are chosen before any node exists, since each node's routes name the
    // other two.
    const int clusterPorts[] = {FreeLocalPort(), FreeLocalPort(), FreeLocalPort()};
    for (int i = 0; i < 3; ++i) {
        NatsServerOptions options;
        options.name = "n" + std::to_string(i + 1);
        options.clusterPort = clusterPorts[i];
        for (int j = 0; j < 3; ++j)
            if (j != i) options.routePorts.push_back(clusterPorts[j]);
        nodes_.push_back(std::make_unique<NatsServer>(options));
    }
}

bool NatsCluster::Start() {
    for (auto& node : nodes_)
        if (!node->Start()) return false;
    return true;
}

std::string NatsCluster::Urls() const {
    std::string urls;
    for (const auto& node : nodes_) urls += (urls.empty() ? "" : ",") + node->Url();
    return urls;
}

}  // namespace testsupport
