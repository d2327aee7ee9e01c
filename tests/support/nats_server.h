#pragma once
// Real NATS servers with JetStream for tests: each on 127.0.0.1 with a free port and its own
// store directory, alone or as a three-node cluster.
#include <memory>
#include <string>
#include <vector>

#include "nxb_fixture.h"

namespace testsupport {

// A port on 127.0.0.1 that nothing listened on a moment ago.
int FreeLocalPort();

struct NatsServerOptions {
    int port = 0;      // 0: a free port
    std::string user;  // with password: clients must log in
    std::string password;
    std::string name = "n1";
    int clusterPort = 0;          // 0: no cluster
    std::vector<int> routePorts;  // the other nodes' cluster ports
};

class NatsServer {
  public:
    explicit NatsServer(NatsServerOptions options = {});
    ~NatsServer();
    NatsServer(const NatsServer&) = delete;
    NatsServer& operator=(const NatsServer&) = delete;

    // Starts the server on its port and waits until it takes connections; false when it
    // does not. A stopped server starts again with the same port and store.
    bool Start();
    void Stop();
    bool Running() const { return process_ != nullptr; }

    int Port() const { return port_; }
    std::string Url() const { return "nats://127.0.0.1:" + std::to_string(port_); }
    // What the server logged, for failure messages.
    std::string Log() const;

  private:
    NatsServerOptions options_;
    int port_;
    std::string storeDirectory_;
    std::unique_ptr<ChildProcess> process_;
};

// Three JetStream nodes routed to each other; Urls() lists all three.
class NatsCluster {
  public:
    NatsCluster();
    bool Start();
    NatsServer& Node(size_t i) { return *nodes_[i]; }
    std::string Urls() const;

  private:
    std::vector<std::unique_ptr<NatsServer>> nodes_;
};

}  // namespace testsupport
