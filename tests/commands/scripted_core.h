#pragma once
// A small NXB core on the fake device: it answers the NT-form list, switch, level and action
// requests from a model of a few modules and keeps the model up to date as the core would,
// so that a command's requests and their effect can both be checked.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fake_device.h"

namespace commandtest {

struct FakeCategory {
    uint32_t id;
    std::string name;
    std::string description;
    uint32_t enabled;
    uint32_t level;
};

struct FakeAction {
    uint32_t id;
    std::string name;
    std::string description;
};

struct FakeModule {
    std::string name;
    std::string description;
    uint32_t id;
    std::vector<FakeCategory> categories;
    std::vector<FakeAction> actions;
};

class ScriptedCore : public testsupport::FakeDevice {
  public:
    explicit ScriptedCore(std::vector<FakeModule> modules) : modules_(std::move(modules)) {}

    platform::ControlReply Control(const platform::ControlCall& call) override;

    // The `occurrence`-th request (0-based) with this NT code fails, as the core refuses it.
    void Refuse(uint32_t code, int occurrence = 0) { refusals_[code] = occurrence; }
    // Changes the model just before the request with this index (0-based, counting every
    // request the core has seen) is answered.
    void BeforeRequest(size_t index, std::function<void(std::vector<FakeModule>&)> change) {
        changes_[index] = std::move(change);
    }

    // Every request so far, one short text each: "list 0", "cats 7", "acts 7 2",
    // "switch 7 1 0", "mask 7 16", "exec 7 11 1 2 3", "gdebug 1", "ddebug 7 1",
    // "glevel 5", "dlevel 7 3", "clevel 7 1 10".
    std::vector<std::string> Requests() const;
    const std::vector<FakeModule>& Modules() const { return modules_; }

  private:
    bool Refused(uint32_t code);
    testsupport::ScriptedReply Answer(uint32_t code, const std::vector<uint32_t>& in);
    FakeModule* Module(uint32_t id);
    FakeCategory* Category(uint32_t moduleId, uint32_t categoryId);

    std::vector<FakeModule> modules_;
    std::map<uint32_t, int> refusals_;
    std::map<uint32_t, int> seen_;
    std::map<size_t, std::function<void(std::vector<FakeModule>&)>> changes_;
    size_t answered_ = 0;
};

// Abc (id 7): categories init (on, 5), io (off, 0), reset (on, 3); actions dump, reset.
// net (id 9): nothing. Timer (id 4): categories 0 (on, 2), tick (on, 1); action go.
std::vector<FakeModule> SampleModules();

}  // namespace commandtest
