/*
 * Wraps one NATS connection with its JetStream context and, once it is found or made, the module
 * key-value store. Open builds client options, connects, and creates the JetStream context with
 * OnAck as the acknowledgement handler; for export it also makes sure the line stream and the
 * bucket exist, and any failure closes everything again. Publish sends batches asynchronously,
 * each with an id built from the name, this run's session and the batch sequence. It then waits
 * and counts the leading batches whose sequences TakeAck recorded, from the library's thread and
 * under ackMutex_. Every error text goes through Failure, which strips the library's source
 * location and redacts server URLs.
 */
#include "fleet/fleet_connection.h"

#include <time.h>
#include <unistd.h>

#include <vector>

#include "fleet/fleet_subjects.h"

namespace fleet {

namespace {

// JetStream drops a message whose id it already holds, so a batch resent with the same sequence is
// stored once.
constexpr const char* kMessageIdHeader = "Nats-Msg-Id";
// JetStream's error code for a stream that does not exist.
constexpr int kStreamNotFound = 10059;

int64_t Milliseconds(std::chrono::milliseconds duration) {
    return duration.count();
}

}  // namespace

void StartNatsLibrary() {
    // The function-local static makes nats_Open run once per process, however many connections are
    // built.
    static const natsStatus started = nats_Open(-1);
    (void)started;
}

FleetConnection::FleetConnection(FleetOptions options) : options_(std::move(options)) {
    StartNatsLibrary();
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // For example, pid 4242 at 100 s and 5 ns gives "4242-100-5". A restart gets a new session, so
    // its ids never collide with the earlier run's.
    session_ = std::to_string(getpid()) + "-" + std::to_string(now.tv_sec) + "-" +
               std::to_string(now.tv_nsec);
}

FleetConnection::~FleetConnection() {
    Close();
}

std::string FleetConnection::Failure(natsStatus status) const {
    natsStatus last = NATS_OK;
    const char* text = nats_GetLastError(&last);
    std::string message = natsStatus_GetText(status);
    // The thread's last error text is more specific than the generic status text, so it wins when
    // present. Either text may hold a credentialed URL.
    if (text != nullptr && *text != '\0') message = text;
    // The library puts where in its sources it failed first: "(conn.c:2088): ...".
    if (message.starts_with('(') && message.find("): ") != std::string::npos)
        message.erase(0, message.find("): ") + 3);
    return RedactServers(message, options_.servers);
}

// On success this sets *out and the caller must destroy it. On failure the options are destroyed
// here and *out is untouched. The settings chain on s, so the first failure is the one reported.
std::string FleetConnection::MakeOptions(std::chrono::milliseconds timeout,
                                         natsOptions** out) const {
    natsOptions* opts = nullptr;
    if (natsOptions_Create(&opts) != NATS_OK) return "out of memory";
    std::vector<const char*> servers;
    // The pointers point into options_.servers, which outlives this call.
    for (const std::string& url : options_.servers) servers.push_back(url.c_str());
    natsStatus s = natsOptions_SetServers(opts, servers.data(), int(servers.size()));
    if (s == NATS_OK) s = natsOptions_SetTimeout(opts, Milliseconds(timeout));
    // A reconnect limit of -1 means no limit, tried every 250 ms, so a dropped connection comes
    // back on its own.
    if (s == NATS_OK) s = natsOptions_SetMaxReconnect(opts, -1);
    if (s == NATS_OK) s = natsOptions_SetReconnectWait(opts, 250);
    if (s == NATS_OK) s = natsOptions_SetName(opts, ("nxbcored " + options_.name).c_str());
    if (s == NATS_OK && !options_.credsFile.empty())
        s = natsOptions_SetUserCredentialsFromFiles(opts, options_.credsFile.c_str(), nullptr);
    if (s == NATS_OK && !options_.caFile.empty()) {
        // A CA file also turns TLS on.
        s = natsOptions_LoadCATrustedCertificates(opts, options_.caFile.c_str());
        if (s == NATS_OK) s = natsOptions_SetSecure(opts, true);
    }
    if (s != NATS_OK) {
        std::string why = Failure(s);
        natsOptions_Destroy(opts);
        return why;
    }
    *out = opts;
    return {};
}

std::string FleetConnection::Open(std::chrono::milliseconds timeout, Use use) {
    // Closing first lets Open be called again without leaking the earlier connection.
    Close();
    natsOptions* opts = nullptr;
    std::string problem = MakeOptions(timeout, &opts);
    if (!problem.empty()) return problem;
    natsStatus s = natsConnection_Connect(&connection_, opts);
    natsOptions_Destroy(opts);
    if (s != NATS_OK) {
        problem = Failure(s);
        Close();
        return problem;
    }
    jsOptions jsOpts;
    jsOptions_Init(&jsOpts);
    jsOpts.Wait = Milliseconds(timeout);
    // Acknowledgements reach this object through the closure pointer, so it must stay at its
    // address while open, which the deleted copy operations help keep.
    jsOpts.PublishAsync.AckHandler = &FleetConnection::OnAck;
    jsOpts.PublishAsync.AckHandlerClosure = this;
    s = natsConnection_JetStream(&js_, connection_, &jsOpts);
    // A reader creates nothing. A missing bucket leaves modules_ null rather than failing, and
    // PutModule then answers "not connected".
    if (s == NATS_OK && use == Use::kRead) {
        if (js_KeyValue(&modules_, js_, kModuleBucket) != NATS_OK) modules_ = nullptr;
        return {};
    }
    if (s == NATS_OK) problem = EnsureStream();
    // A JetStream context failure is reported here, and EnsureBucket runs only if nothing failed
    // before it.
    if (s != NATS_OK) problem = Failure(s);
    if (problem.empty()) problem = EnsureBucket();
    if (!problem.empty()) Close();
    return problem;
}

void FleetConnection::Close() {
    // Store, context and connection go down in the reverse of creation order. Each pointer is
    // nulled, so Open and the destructor may both call Close.
    if (js_ != nullptr && published_) AbandonPending();
    published_ = false;
    if (modules_ != nullptr) kvStore_Destroy(modules_);
    modules_ = nullptr;
    if (js_ != nullptr) jsCtx_Destroy(js_);
    js_ = nullptr;
    if (connection_ != nullptr) natsConnection_Destroy(connection_);
    connection_ = nullptr;
}

std::string FleetConnection::EnsureStream() {
    jsStreamInfo* info = nullptr;
    jsErrCode code = jsErrCode(0);
    // An existing stream is used as it is; its limits are not compared with the options.
    natsStatus s = js_GetStreamInfo(&info, js_, kLineStream, nullptr, &code);
    if (s == NATS_OK) {
        jsStreamInfo_Destroy(info);
        return {};
    }
    // A missing stream shows either as NATS_NOT_FOUND or as JetStream's error code; anything else
    // is a real failure.
    if (s != NATS_NOT_FOUND && code != kStreamNotFound) return Failure(s);
    jsStreamConfig config;
    jsStreamConfig_Init(&config);
    const char* subjects[] = {kLineSubjects};
    config.Name = kLineStream;
    config.Subjects = subjects;
    config.SubjectsLen = 1;
    config.Storage = js_FileStorage;
    config.MaxBytes = options_.limits.maxBytes;
    // MaxAge is in nanoseconds: 3600 s becomes 3600000000000.
    config.MaxAge = options_.limits.maxAgeSeconds * 1000000000LL;
    config.Replicas = int64_t(options_.limits.replicas);
    s = js_AddStream(&info, js_, &config, nullptr, &code);
    if (s != NATS_OK)
        return "cannot create the stream " + std::string(kLineStream) + ": " + Failure(s);
    jsStreamInfo_Destroy(info);
    return {};
}

std::string FleetConnection::EnsureBucket() {
    if (js_KeyValue(&modules_, js_, kModuleBucket) == NATS_OK) return {};
    kvConfig config;
    kvConfig_Init(&config);
    config.Bucket = kModuleBucket;
    // History 1 keeps only each key's latest value.
    config.History = 1;
    config.Replicas = options_.limits.replicas;
    const natsStatus s = js_CreateKeyValue(&modules_, js_, &config);
    if (s != NATS_OK)
        return "cannot create the bucket " + std::string(kModuleBucket) + ": " + Failure(s);
    return {};
}

std::string FleetConnection::MessageId(uint64_t sequence) const {
    // For example, "web1", "4242-100-5" and 7 give "web1:4242-100-5:7". TakeAck reads the sequence
    // back after the last colon.
    return options_.name + ":" + session_ + ":" + std::to_string(sequence);
}

size_t FleetConnection::Publish(const std::deque<SpooledBatch>& batches, size_t count,
                                std::chrono::milliseconds wait) {
    if (js_ == nullptr) return 0;
    {
        std::lock_guard lock(ackMutex_);
        // Clearing the set means only answers to this call count.
        acknowledged_.clear();
    }
    // The loop stops at the first batch it cannot create or send; that batch and the ones after it
    // stay for a later call.
    for (size_t i = 0; i < count && i < batches.size(); ++i) {
        const SpooledBatch& batch = batches[i];
        natsMsg* msg = nullptr;
        if (natsMsg_Create(&msg, batch.subject.c_str(), nullptr, batch.bytes.data(),
                           int(batch.bytes.size())) != NATS_OK)
            break;
        natsMsgHeader_Set(msg, kMessageIdHeader, MessageId(batch.sequence).c_str());
        if (js_PublishMsgAsync(js_, &msg, nullptr) != NATS_OK) {
            natsMsg_Destroy(msg);
            break;
        }
        published_ = true;
    }
    // published_ covers everything since Open, so this returns 0 only when nothing has gone out on
    // this connection.
    if (!published_) return 0;
    jsPubOptions complete;
    jsPubOptions_Init(&complete);
    complete.MaxWait = Milliseconds(wait);
    // The completion's status is not used, because the counting below decides what succeeded.
    js_PublishAsyncComplete(js_, &complete);
    AbandonPending();
    std::lock_guard lock(ackMutex_);
    size_t acknowledged = 0;
    // Only the unbroken front run counts. If of four batches the acks came for 1, 2 and 4, the
    // result is 2, and batch 4 is resent and deduplicated by its id.
    while (acknowledged < count && acknowledged < batches.size() &&
           acknowledged_.count(batches[acknowledged].sequence) != 0)
        ++acknowledged;
    return acknowledged;
}

// What is still unanswered is sent again from the spool; the library need not keep it. The
// library has no list to hand back before the first asynchronous publish.
void FleetConnection::AbandonPending() {
    natsMsgList pending{};
    if (js_PublishAsyncGetPendingList(&pending, js_) == NATS_OK) natsMsgList_Destroy(&pending);
}

void FleetConnection::OnAck(jsCtx*, natsMsg* msg, jsPubAck* ack, jsPubAckErr* error, void* self) {
    // This runs on a library thread and owns msg. A batch counts only if it has an ack and no
    // error.
    static_cast<FleetConnection*>(self)->TakeAck(msg, ack != nullptr && error == nullptr);
    natsMsg_Destroy(msg);
}

void FleetConnection::TakeAck(natsMsg* msg, bool acknowledged) {
    const char* id = nullptr;
    if (!acknowledged || natsMsgHeader_Get(msg, kMessageIdHeader, &id) != NATS_OK) return;
    const std::string_view text(id);
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return;
    std::lock_guard lock(ackMutex_);
    // The lock is needed because Publish reads the set from the caller's thread.
    acknowledged_.insert(std::stoull(std::string(text.substr(colon + 1))));
}

std::string FleetConnection::PutModule(const std::string& key, const std::string& bytes) {
    if (modules_ == nullptr) return "not connected";
    uint64_t revision = 0;
    // The new revision is not used.
    const natsStatus s =
        kvStore_Put(&revision, modules_, key.c_str(), bytes.data(), int(bytes.size()));
    return s == NATS_OK ? std::string() : Failure(s);
}

std::string FleetConnection::DeleteModule(const std::string& key) {
    if (modules_ == nullptr) return "not connected";
    const natsStatus s = kvStore_Delete(modules_, key.c_str());
    return s == NATS_OK ? std::string() : Failure(s);
}

}  // namespace fleet
