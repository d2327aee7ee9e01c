/*
 * Simulates the core behind the fake device. Each Control call first applies any model change
 * scheduled for its index, then queues either a refusal or an answer built from the modules model,
 * and then passes the call to FakeDevice::Control. List requests reply with a count word followed
 * by as many fixed-size records as the caller asked for, while switch, mask and level requests
 * update the model and reply empty. Requests reads the calls back through Calls() as short texts
 * for comparing. Refusals and changes are keyed by per-code and overall request counters, so they
 * must be set before the requests they target.
 */
#include "scripted_core.h"

#include <algorithm>
#include <cstring>

#include "base/device_frame.h"
#include "driverlink/control_codes.h"
#include "driverlink/protocol.h"

namespace commandtest {
namespace {

using driverlink::kExecuteActionCodes;
using driverlink::kGetListOfActionsCodes;
using driverlink::kGetListOfAllClientDriverCodes;
using driverlink::kGetListOfCategoriesCodes;
using driverlink::kSetCategoryLevelCodes;
using driverlink::kSetCategoryMaskCodes;
using driverlink::kSetDriverLevelCodes;
using driverlink::kSetGlobalLevelCodes;
using driverlink::kSwitchCategoryCodes;
using driverlink::kSwitchDriverDebugCodes;
using driverlink::kSwitchGlobalDebugCodes;

// Maps each NT code to the short word Requests prints; a code missing here prints as "code"
// followed by its number.
const std::map<uint32_t, std::string>& RequestNames() {
    static const std::map<uint32_t, std::string> names = {
        {kGetListOfAllClientDriverCodes.nt, "list"}, {kGetListOfCategoriesCodes.nt, "cats"},
        {kGetListOfActionsCodes.nt, "acts"},         {kSwitchCategoryCodes.nt, "switch"},
        {kSetCategoryMaskCodes.nt, "mask"},          {kExecuteActionCodes.nt, "exec"},
        {kSwitchGlobalDebugCodes.nt, "gdebug"},      {kSwitchDriverDebugCodes.nt, "ddebug"},
        {kSetGlobalLevelCodes.nt, "glevel"},         {kSetDriverLevelCodes.nt, "dlevel"},
        {kSetCategoryLevelCodes.nt, "clevel"},
    };
    return names;
}

// Only whole 4-byte words are read, and 1 to 3 trailing bytes are dropped, so 10 bytes give 2
// words.
std::vector<uint32_t> InputWords(const uint8_t* bytes, uint32_t length) {
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i + 4 <= length; i += 4) words.push_back(platform::GetWord(bytes + i));
    return words;
}

// Zero-fills the field, then copies at most N - 1 bytes, so the field always ends in a NUL. With N
// = 8, "abcdefghij" is stored as its first 7 characters.
template <size_t N>
void PutText(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

void Append(std::vector<uint8_t>& out, const void* record, size_t size) {
    const auto* p = static_cast<const uint8_t*>(record);
    out.insert(out.end(), p, p + size);
}

// The reply starts with a count word followed by the records, which may be fewer than the count
// when the caller asked for fewer.
testsupport::ScriptedReply CountedReply(uint32_t count, std::vector<uint8_t> records) {
    testsupport::ScriptedReply reply;
    reply.output = testsupport::Words({count});
    reply.output.insert(reply.output.end(), records.begin(), records.end());
    return reply;
}

// Level 0 turns a category off and any other level turns it on, so every level request also sets
// enabled.
void ApplyLevel(FakeCategory& category, uint32_t level) {
    category.level = level;
    category.enabled = level != 0 ? 1 : 0;
}

}  // namespace

platform::ControlReply ScriptedCore::Control(const platform::ControlCall& call) {
    // Once the device is closed, a request skips the model, the change schedule and the counters,
    // so answered_ and seen_ count only requests made while it was open.
    if (Closed()) return FakeDevice::Control(call);
    // The change runs before answered_ grows, so BeforeRequest(4) edits the model just before the
    // fifth request is answered.
    if (auto change = changes_.find(answered_); change != changes_.end()) {
        change->second(modules_);
    }
    ++answered_;
    // A refused request still counts in answered_ and seen_, but it gets kErrorInvalidFunction and
    // leaves the model alone.
    if (Refused(call.code)) {
        Queue({false, platform::kErrorInvalidFunction, {}, -1});
    } else {
        // A call without input is answered as if every argument were 0.
        const auto* in = static_cast<const uint8_t*>(call.in);
        Queue(Answer(call.code,
                     in == nullptr ? std::vector<uint32_t>{} : InputWords(in, call.inBytes)));
    }
    return FakeDevice::Control(call);
}

bool ScriptedCore::Refused(uint32_t code) {
    // occurrence is how many earlier requests had this code. Every code is counted, refused or
    // not, and each code keeps only one refusal, the last one set.
    const int occurrence = seen_[code]++;
    auto refusal = refusals_.find(code);
    return refusal != refusals_.end() && refusal->second == occurrence;
}

FakeModule* ScriptedCore::Module(uint32_t id) {
    // The first module with the id wins. The pointer stays valid only while modules_ is not
    // resized, for example by a BeforeRequest change.
    auto it = std::find_if(modules_.begin(), modules_.end(),
                           [id](const FakeModule& m) { return m.id == id; });
    return it == modules_.end() ? nullptr : &*it;
}

FakeCategory* ScriptedCore::Category(uint32_t moduleId, uint32_t categoryId) {
    FakeModule* module = Module(moduleId);
    if (module == nullptr) return nullptr;
    for (FakeCategory& category : module->categories) {
        if (category.id == categoryId) return &category;
    }
    return nullptr;
}

testsupport::ScriptedReply ScriptedCore::Answer(uint32_t code, const std::vector<uint32_t>& in) {
    // Missing arguments read as 0.
    auto arg = [&in](size_t i) { return i < in.size() ? in[i] : 0u; };
    if (code == kGetListOfAllClientDriverCodes.nt) {
        std::vector<uint8_t> records;
        // Records are capped by the number asked in arg(0), while the count word reports the whole
        // model. With three modules, "list 0" replies with count 3 and no records.
        for (size_t i = 0; i < modules_.size() && i < arg(0); ++i) {
            driverlink::ClientDriverRecord record{};
            PutText(record.name, modules_[i].name);
            PutText(record.description, modules_[i].description);
            record.driverId = modules_[i].id;
            Append(records, &record, sizeof record);
        }
        return CountedReply(uint32_t(modules_.size()), records);
    }
    if (code == kGetListOfCategoriesCodes.nt) {
        // An unknown module id answers count 0, and categories are sent whole, with no requested
        // number.
        static const std::vector<FakeCategory> kNone;
        FakeModule* module = Module(arg(0));
        const std::vector<FakeCategory>& categories = module ? module->categories : kNone;
        std::vector<uint8_t> records;
        for (const FakeCategory& category : categories) {
            driverlink::CategoryRecord record{};
            record.categoryId = category.id;
            record.enabled = category.enabled;
            record.level = category.level;
            PutText(record.name, category.name);
            PutText(record.description, category.description);
            Append(records, &record, sizeof record);
        }
        return CountedReply(uint32_t(categories.size()), records);
    }
    if (code == kGetListOfActionsCodes.nt) {
        FakeModule* module = Module(arg(0));
        const size_t count = module ? module->actions.size() : 0;
        std::vector<uint8_t> records;
        // This uses the same cap as the driver list, with arg(1) as the number asked.
        for (size_t i = 0; i < count && i < arg(1); ++i) {
            driverlink::ActionRecord record{};
            record.actionId = module->actions[i].id;
            PutText(record.name, module->actions[i].name);
            PutText(record.description, module->actions[i].description);
            Append(records, &record, sizeof record);
        }
        return CountedReply(uint32_t(count), records);
    }
    if (code == kSwitchCategoryCodes.nt) {
        if (FakeCategory* category = Category(arg(0), arg(1))) category->enabled = arg(2);
    } else if (code == kSetCategoryMaskCodes.nt) {
        if (FakeModule* module = Module(arg(0))) {
            for (size_t i = 0; i < module->categories.size(); ++i) {
                // The mask goes by position, not id: bit i sets the i-th category, and any
                // category past the 32nd turns off. A mask of 16 therefore leaves only the fifth
                // category on.
                module->categories[i].enabled = i < 32 ? (arg(1) >> i) & 1 : 0;
            }
        }
    } else if (code == kSetGlobalLevelCodes.nt) {
        for (FakeModule& module : modules_) {
            for (FakeCategory& category : module.categories) ApplyLevel(category, arg(0));
        }
    } else if (code == kSetDriverLevelCodes.nt) {
        if (FakeModule* module = Module(arg(0))) {
            for (FakeCategory& category : module->categories) ApplyLevel(category, arg(1));
        }
    } else if (code == kSetCategoryLevelCodes.nt) {
        if (FakeCategory* category = Category(arg(0), arg(1))) ApplyLevel(*category, arg(2));
    }
    // Execute requests, the debug switches and unknown codes reply empty and change nothing in the
    // model.
    return {};
}

std::vector<std::string> ScriptedCore::Requests() const {
    std::vector<std::string> requests;
    for (const testsupport::RecordedCall& call : Calls()) {
        auto name = RequestNames().find(call.code);
        std::string text =
            name == RequestNames().end() ? "code " + std::to_string(call.code) : name->second;
        for (uint32_t word : InputWords(call.input.data(), uint32_t(call.input.size()))) {
            text += " " + std::to_string(word);
        }
        requests.push_back(text);
    }
    return requests;
}

std::vector<FakeModule> SampleModules() {
    return {
        {"Abc",
         "Audio bus controller",
         7,
         {{1, "init", "Start-up", 1, 5},
          {2, "io", "Input and output", 0, 0},
          {3, "reset", "Reset handling", 1, 3}},
         {{11, "dump", "Dump state"}, {12, "reset", "Reset the bus"}}},
        {"net", "Network stack", 9, {}, {}},
        {"Timer",
         "System timer",
         4,
         {{21, "0", "Zero tick", 1, 2}, {22, "tick", "Every tick", 1, 1}},
         {{31, "go", "Start the timer"}}},
    };
}

}  // namespace commandtest
