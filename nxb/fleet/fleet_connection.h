#pragma once
// One connection to the fleet's NATS servers with JetStream: the line stream, the module
// bucket, and publishing batches asynchronously while counting their acknowledgements.
// Messages that this class returns never show credentials.
#include <nats/nats.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>

#include "fleet/batch_spool.h"
#include "fleet/fleet_options.h"

namespace fleet {

class FleetConnection {
  public:
    explicit FleetConnection(FleetOptions options);
    ~FleetConnection();
    FleetConnection(const FleetConnection&) = delete;
    FleetConnection& operator=(const FleetConnection&) = delete;

    enum class Use { kExport, kRead };
    // Connects; for export it also makes sure the stream and the bucket exist, a reader only
    // finds them if they do. Empty on success, else why not.
    std::string Open(std::chrono::milliseconds timeout, Use use = Use::kExport);
    bool IsOpen() const { return js_ != nullptr; }
    void Close();

    // Publishes the first count batches, then waits up to wait for JetStream's answers.
    // Returns how many batches from the front were acknowledged, in order; the rest are to be
    // sent again (the message id lets the stream drop a batch it already holds).
    size_t Publish(const std::deque<SpooledBatch>& batches, size_t count,
                   std::chrono::milliseconds wait);

    // Puts or deletes a module's entry in the module bucket; empty on success, else why not.
    std::string PutModule(const std::string& key, const std::string& bytes);
    std::string DeleteModule(const std::string& key);

    natsConnection* Connection() const { return connection_; }
    jsCtx* JetStream() const { return js_; }
    kvStore* Modules() const { return modules_; }
    const FleetOptions& Options() const { return options_; }

    // The text of the last NATS failure on this thread, redacted.
    std::string Failure(natsStatus status) const;

  private:
    std::string MakeOptions(std::chrono::milliseconds timeout, natsOptions** out) const;
    std::string EnsureStream();
    std::string EnsureBucket();
    static void OnAck(jsCtx* js, natsMsg* msg, jsPubAck* ack, jsPubAckErr* error, void* self);
    void TakeAck(natsMsg* msg, bool acknowledged);
    std::string MessageId(uint64_t sequence) const;
    void AbandonPending();

    FleetOptions options_;
    std::string session_;  // tells this run's message ids from an earlier run's
    natsConnection* connection_ = nullptr;
    jsCtx* js_ = nullptr;
    kvStore* modules_ = nullptr;
    bool published_ = false;  // since Open
    std::mutex ackMutex_;
    std::set<uint64_t> acknowledged_;
};

// Starts the NATS library once for the process; the library closes with the process.
void StartNatsLibrary();

}  // namespace fleet
