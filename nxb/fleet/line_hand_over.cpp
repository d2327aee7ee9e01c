/*
 * Queues copied runs of lines in blocks under a byte bound. Add refuses a run that would push the
 * waiting bytes past the bound. A run never spans two blocks, and a new block is started when the
 * current one lacks room. Blocks move out in TakeAll and return empty through GiveBack.
 */
#include "fleet/line_hand_over.h"

#include <algorithm>
#include <iterator>

namespace fleet {

bool LineHandOver::Add(std::string_view module, std::string_view lines, size_t prefixBytes,
                       int64_t utcNanoseconds) {
    if (bytes_ + lines.size() > boundBytes_) return false;
    // A run of 10 bytes gets a 256 KiB block; a run of 300 KiB gets a block of its own size.
    if (filled_.empty() || filled_.back().Room() < lines.size()) StartBlock(lines.size());
    filled_.back().Add(module, lines, prefixBytes, utcNanoseconds);
    bytes_ += lines.size();
    return true;
}

void LineHandOver::StartBlock(size_t bytes) {
    if (spare_.empty()) {
        filled_.emplace_back();
    } else {
        filled_.push_back(std::move(spare_.back()));
        spare_.pop_back();
    }
    filled_.back().Reserve(std::max(bytes, kBlockBytes));
}

void LineHandOver::TakeAll(std::vector<LineRuns>* blocks) {
    std::move(filled_.begin(), filled_.end(), std::back_inserter(*blocks));
    filled_.clear();
    // The bound counts only bytes still waiting, so taking the blocks frees it at once.
    bytes_ = 0;
}

void LineHandOver::GiveBack(std::vector<LineRuns>* blocks) {
    for (LineRuns& block : *blocks) {
        block.Clear();
        spare_.push_back(std::move(block));
    }
    blocks->clear();
}

}  // namespace fleet
