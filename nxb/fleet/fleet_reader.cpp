#include "fleet/fleet_reader.h"

#include <algorithm>

#include "fleet/fleet_subjects.h"

namespace fleet {

namespace {

// Lines reach the stream a little after they were traced: a batch waits for its fellows and
// the spool may hold it through an outage. Reading starts this much before the period asked
// for, and the lines' own times decide.
constexpr int64_t kStoreDelayNanoseconds = 10LL * 60 * 1000000000;
// Without --follow a read ends at the last message the stream had; this long a silence ends it
// too, for a filter that matches nothing. Following, the reader looks this often whether to stop.
constexpr int64_t kQuietReadMs = 5000;
constexpr int64_t kFollowLookMs = 500;

struct Subscription {
    natsSubscription* sub = nullptr;
    ~Subscription() {
        if (sub != nullptr) natsSubscription_Destroy(sub);
    }
};

// How many messages follow this one for the consumer; 0 when it cannot tell.
uint64_t PendingAfter(natsMsg* msg) {
    jsMsgMetaData* meta = nullptr;
    if (natsMsg_GetMetaData(&meta, msg) != NATS_OK) return 0;
    const uint64_t pending = meta->NumPending;
    jsMsgMetaData_Destroy(meta);
    return pending;
}

}  // namespace

void KeepPeriod(const LineQuery& query, LineBatch* batch) {
    std::erase_if(batch->lines, [&query](const FleetLine& line) {
        return (query.since && line.utcNanoseconds < *query.since) ||
               (query.until && line.utcNanoseconds >= *query.until);
    });
}

std::string FleetReader::ReadLines(const LineQuery& query,
                                   const std::function<void(const LineBatch&)>& onBatch,
                                   const std::atomic<bool>* stop) {
    jsCtx* js = connection_.JetStream();
    if (js == nullptr) return "not connected";
    jsSubOptions options;
    jsSubOptions_Init(&options);
    options.Stream = kLineStream;
    options.Ordered = true;
    options.Config.DeliverPolicy = js_DeliverAll;
    if (query.since) {
        options.Config.DeliverPolicy = js_DeliverByStartTime;
        options.Config.OptStartTime = std::max<int64_t>(1, *query.since - kStoreDelayNanoseconds);
    }
    Subscription subscription;
    jsErrCode code = jsErrCode(0);
    const std::string filter = LineFilter(query.machine, query.module);
    natsStatus s =
        js_SubscribeSync(&subscription.sub, js, filter.c_str(), nullptr, &options, &code);
    if (s != NATS_OK) return connection_.Failure(s);
    while (stop == nullptr || !stop->load()) {
        natsMsg* msg = nullptr;
        s = natsSubscription_NextMsg(&msg, subscription.sub,
                                     query.follow ? kFollowLookMs : kQuietReadMs);
        if (s == NATS_TIMEOUT) {
            if (query.follow) continue;
            return {};
        }
        if (s != NATS_OK) return connection_.Failure(s);
        std::optional<LineBatch> batch =
            DecodeBatch(std::string_view(natsMsg_GetData(msg), size_t(natsMsg_GetDataLength(msg))));
        const uint64_t pending = PendingAfter(msg);
        natsMsg_Destroy(msg);
        if (batch) {
            KeepPeriod(query, &*batch);
            if (!batch->lines.empty() || batch->lost != 0) onBatch(*batch);
        }
        if (pending == 0 && !query.follow) return {};
    }
    return {};
}

std::string FleetReader::Modules(std::vector<ModuleSighting>* modules) {
    kvStore* bucket = connection_.Modules();
    if (bucket == nullptr) return {};
    kvKeysList keys{};
    const natsStatus s = kvStore_Keys(&keys, bucket, nullptr);
    if (s == NATS_NOT_FOUND) return {};
    if (s != NATS_OK) return connection_.Failure(s);
    for (int i = 0; i < keys.Count; ++i) {
        kvEntry* entry = nullptr;
        if (kvStore_Get(&entry, bucket, keys.Keys[i]) != NATS_OK) continue;
        std::optional<FleetModule> module = DecodeModule(std::string_view(
            static_cast<const char*>(kvEntry_Value(entry)), size_t(kvEntry_ValueLen(entry))));
        kvEntry_Destroy(entry);
        if (!module) continue;
        ModuleSighting sighting{*module, LastLineTime(module->machine, module->name)};
        modules->push_back(std::move(sighting));
    }
    kvKeysList_Destroy(&keys);
    return {};
}

std::optional<int64_t> FleetReader::LastLineTime(const std::string& machine,
                                                 const std::string& module) {
    natsMsg* msg = nullptr;
    jsErrCode code = jsErrCode(0);
    if (js_GetLastMsg(&msg, connection_.JetStream(), kLineStream,
                      LineSubject(machine, module).c_str(), nullptr, &code) != NATS_OK)
        return std::nullopt;
    std::optional<LineBatch> batch =
        DecodeBatch(std::string_view(natsMsg_GetData(msg), size_t(natsMsg_GetDataLength(msg))));
    natsMsg_Destroy(msg);
    if (!batch || batch->lines.empty()) return std::nullopt;
    return batch->lines.back().utcNanoseconds;
}

}  // namespace fleet
