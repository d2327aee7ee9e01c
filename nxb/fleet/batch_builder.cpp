/*
 * Batches lines per module. Add opens a batch on a module's first line, stamps it with the machine
 * and the time, and closes it once its encoded size reaches batchBytes. CloseDue and NextDue
 * handle batches that never fill, and CloseAll empties everything. A closed batch is moved into
 * the caller's vector and its map entry is erased, so the module's next line opens a fresh batch.
 */
#include "fleet/batch_builder.h"

namespace fleet {

void BatchBuilder::Add(std::string_view module, FleetLine line, Clock::time_point now,
                       std::vector<LineBatch>* closed) {
    auto it = open_.find(module);
    if (it == open_.end()) {
        it = open_.emplace(std::string(module), OpenBatch{}).first;
        it->second.batch.machine = machine_;
        it->second.batch.module = module;
        it->second.opened = now;
    }
    OpenBatch& open = it->second;
    open.bytes += EncodedLineSize(line.text);
    open.batch.lines.push_back(std::move(line));
    // The limit is reached at or above batchBytes: with batchBytes 100, two lines of 60 encoded
    // bytes close the batch at 120 bytes.
    if (open.bytes < batchBytes_) return;
    closed->push_back(std::move(open.batch));
    open_.erase(it);
}

void BatchBuilder::CloseDue(Clock::time_point now, std::vector<LineBatch>* closed) {
    for (auto it = open_.begin(); it != open_.end();) {
        // A batch falls due once exactly longestWait has passed since its first line.
        if (now - it->second.opened < longestWait_) {
            ++it;
            continue;
        }
        closed->push_back(std::move(it->second.batch));
        it = open_.erase(it);
    }
}

void BatchBuilder::CloseAll(std::vector<LineBatch>* closed) {
    for (auto& [module, open] : open_) closed->push_back(std::move(open.batch));
    open_.clear();
}

BatchBuilder::Clock::time_point BatchBuilder::NextDue() const {
    Clock::time_point due = Clock::time_point::max();
    for (const auto& [module, open] : open_) due = std::min(due, open.opened + longestWait_);
    return due;
}

}  // namespace fleet
