/*
 * Builds the command benchmarks' environment. It starts the core, launches one nxb-emit child per
 * module with its categories and actions, and opens the NXB device. It then installs the device on
 * the driver link, creates the command interpreter over the link and the copying reports, and
 * waits until the interpreter counts every module. Any failure stops construction early and leaves
 * a message in error_, so callers must check Error() before using the members. BareRebuildRequests
 * replays a rebuild's registry queries straight on the link for comparison.
 */
#include "registered_modules.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/device.h"

namespace benchsupport {

std::string ModuleName(int index) {
    char name[8];
    // Pads to at least two digits, so index 7 gives m07 and index 123 gives m123.
    std::snprintf(name, sizeof name, "m%02d", index);
    return name;
}

void CopyingReports::SendLine(commands::OutputCode code, const std::string& text) {
    // The lambda captures by reference, so it must run before SendLine returns; only text and echo
    // output replaces last_.
    loop_.Send([&] {
        if (code == commands::OutputCode::kText || code == commands::OutputCode::kEcho)
            last_ = text;
    });
}

RegisteredModules::RegisteredModules(ModuleShape moduleShape) : shape(moduleShape) {
    if (!core.Ok()) {
        error_ = core.Error();
        return;
    }
    // The modules start before the device is opened, so if the open fails they keep running as
    // children owned by modules.
    for (int i = 0; i < shape.modules; ++i) modules.push_back(StartModule(i));
    const platform::OpenedDevice opened = platform::OpenDevice("\\\\.\\NXB");
    if (opened.device == nullptr) {
        error_ = "device open failed: " + std::to_string(opened.error);
        return;
    }
    link.InstallDevice(opened.device);
    interpreter = std::make_unique<commands::CommandInterpreter>(link, reports);
    // WaitForModules polls with no sleep until the count matches exactly, and gives up after 20
    // seconds.
    if (!WaitForModules()) error_ = "the modules did not all register";
}

RegisteredModules::~RegisteredModules() {
    interpreter.reset();
}

std::unique_ptr<testsupport::ChildProcess> RegisteredModules::StartModule(int index) const {
    std::vector<std::string> args = {testsupport::kNxbEmitPath, "--name", ModuleName(index)};
    for (int c = 0; c < shape.categories; ++c) {
        // Each category is passed as "cN:Category:5" and each action as "aN:Action", in index
        // order.
        args.insert(args.end(), {"--category", "c" + std::to_string(c) + ":Category:5"});
    }
    for (int a = 0; a < shape.actions; ++a) {
        args.insert(args.end(), {"--action", "a" + std::to_string(a) + ":Action"});
    }
    return std::make_unique<testsupport::ChildProcess>(std::move(args));
}

bool RegisteredModules::WaitForModules() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (interpreter->GetModuleCount() != uint32_t(shape.modules)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
    }
    return true;
}

void RegisteredModules::BareRebuildRequests() {
    uint32_t count = 0;
    // The first call passes no buffer and only asks for the count; the loop uses the count the
    // second call returns.
    link.GetListOfAllClientDriver(0, nullptr, &count);
    std::vector<driverlink::ClientDriverRecord> records(count);
    link.GetListOfAllClientDriver(count, records.data(), &count);
    driverlink::CategoryRecord categories[driverlink::kMaxCategories];
    std::vector<driverlink::ActionRecord> actions(size_t(shape.actions));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t n = 0;
        link.GetListOfCategories(records[i].driverId, &n, categories);
        link.GetListOfActions(records[i].driverId, 0, nullptr, &n);
        // The action count is clamped to the vector's size, shape.actions, so a driver that
        // reports more actions cannot overrun it.
        link.GetListOfActions(records[i].driverId, std::min<uint32_t>(n, uint32_t(actions.size())),
                              actions.data(), &n);
    }
}

double Median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    // For an even count this takes the upper middle value: {1,2,3,4} gives 3, where SpreadOf gives
    // the average 2.5.
    return samples.empty() ? 0 : samples[samples.size() / 2];
}

}  // namespace benchsupport
