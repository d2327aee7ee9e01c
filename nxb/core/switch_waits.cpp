/*
 * Keeps switch requests waiting for their modules, each wait holding a device's reply, the modules
 * still to answer its sequence and two deadlines. Applied, Refused and ModuleGone strike a module
 * off, and a wait whose module list empties is removed and its reply handed back. Expire ends
 * waits past their module deadline and reports their modules as late. It then hands back replies
 * past their reply deadline while those waits go on for their modules. Device 0 marks a wait whose
 * reply has already gone.
 */
#include "core/switch_waits.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace nxb {

void SwitchWaits::Add(uint64_t device, std::vector<uint8_t> reply, std::vector<uint64_t> modules,
                      uint32_t sequence, Clock::time_point now, Reach reach) {
    const bool remote = reach != Reach::kLocal;
    // Local: the reply is due 100 ms after now and the modules 1000 ms after; remote: both at 2000
    // ms, so the two deadlines coincide.
    const Clock::duration replyBound = remote ? kRemoteBound : kReplyBound;
    const Clock::duration moduleBound = remote ? kRemoteBound : kModuleBound;
    waits_.push_back({device, std::move(reply), std::move(modules), sequence, now + replyBound,
                      now + moduleBound, reach});
}

bool SwitchWaits::Waiting(uint64_t device) const {
    return device != 0 && std::any_of(waits_.begin(), waits_.end(),
                                      [device](const Wait& w) { return w.device == device; });
}

// Removes the waits for which done(wait) holds and hands back the replies still due.
template <class Done>
std::vector<SwitchWaits::Finished> SwitchWaits::TakeFinished(Done done) {
    std::vector<Finished> finished;
    for (auto it = waits_.begin(); it != waits_.end();) {
        if (done(*it)) {
            // A reply already sent by TakeOverdueReplies is not sent again; its wait is just
            // dropped.
            if (it->device != 0) finished.push_back({it->device, std::move(it->reply), it->failed});
            it = waits_.erase(it);
        } else {
            ++it;
        }
    }
    return finished;
}

// The replies whose bound has passed go out; their waits go on for the modules. A remote
// switch that is still unanswered has failed.
std::vector<SwitchWaits::Finished> SwitchWaits::TakeOverdueReplies(Clock::time_point now) {
    std::vector<Finished> finished;
    for (Wait& w : waits_) {
        if (w.device == 0 || w.replyDeadline > now) continue;
        // std::exchange sets device to 0, so this reply goes out once while the wait stays in the
        // list.
        finished.push_back(
            {std::exchange(w.device, 0), std::move(w.reply), w.failed || w.RemoteMustApply()});
    }
    return finished;
}

std::vector<SwitchWaits::Finished> SwitchWaits::Applied(uint64_t module, uint32_t sequence) {
    return TakeFinished([&](Wait& w) {
        // A wait added with no modules ends at the first call here, whatever the module or
        // sequence.
        if (w.sequence == sequence) std::erase(w.modules, module);
        return w.modules.empty();
    });
}

std::vector<SwitchWaits::Finished> SwitchWaits::Refused(uint64_t module, uint32_t sequence) {
    return TakeFinished([&](Wait& w) {
        // Only a module that was still listed can fail the request, and only with Reach::kRemote;
        // kRemoteMayRefuse lets the refusal pass.
        if (w.sequence == sequence && std::erase(w.modules, module) != 0)
            w.failed = w.failed || w.RemoteMustApply();
        return w.modules.empty();
    });
}

std::vector<SwitchWaits::Finished> SwitchWaits::ModuleGone(uint64_t module) {
    return TakeFinished([&](Wait& w) {
        std::erase(w.modules, module);
        return w.modules.empty();
    });
}

std::vector<SwitchWaits::Finished> SwitchWaits::Expire(Clock::time_point now,
                                                       std::vector<uint64_t>* late) {
    std::vector<Finished> finished = TakeFinished([&](Wait& w) {
        // Waits removed here give their reply with the failure already set, so the overdue pass
        // below cannot see them a second time.
        if (w.moduleDeadline > now) return false;
        w.failed = w.failed || w.RemoteMustApply();
        late->insert(late->end(), w.modules.begin(), w.modules.end());
        return true;
    });
    std::vector<Finished> overdue = TakeOverdueReplies(now);
    std::move(overdue.begin(), overdue.end(), std::back_inserter(finished));
    return finished;
}

void SwitchWaits::DeviceGone(uint64_t device) {
    std::erase_if(waits_, [device](const Wait& w) { return w.device == device; });
}

int SwitchWaits::MillisecondsToNextBound(Clock::time_point now) const {
    if (waits_.empty()) return -1;
    Clock::time_point next = waits_.front().moduleDeadline;
    for (const Wait& w : waits_)
        next = std::min(next, w.device != 0 ? w.replyDeadline : w.moduleDeadline);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    // Rounded up and at least 1: with 0.3 ms left, or a bound already past, the wait is 1 ms and
    // never 0.
    return int(std::max<long long>(left, 1));
}

}  // namespace nxb
