#include "fleet/batch_builder.h"

namespace fleet {

void BatchBuilder::Add(const std::string& module, FleetLine line, Clock::time_point now,
                       std::vector<LineBatch>* closed) {
    auto [it, opened] = open_.try_emplace(module);
    OpenBatch& open = it->second;
    if (opened) {
        open.batch.machine = machine_;
        open.batch.module = module;
        open.opened = now;
    }
    open.bytes += EncodedLineSize(line.text);
    open.batch.lines.push_back(std::move(line));
    if (open.bytes < batchBytes_) return;
    closed->push_back(std::move(open.batch));
    open_.erase(it);
}

void BatchBuilder::CloseDue(Clock::time_point now, std::vector<LineBatch>* closed) {
    for (auto it = open_.begin(); it != open_.end();) {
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
