// Commands against the real core with two nxb-emit modules: each command reaches its module,
// and the registry copy of the categories is what the core reports afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "command_fixture.h"
#include "nxb_fixture.h"
#include "platform/device.h"

namespace commandtest {
namespace {

using Lines = std::vector<std::string>;

// Each test needs a running core. SetUp starts two nxb-emit modules and opens the device, and only
// then builds the interpreter and waits until both modules are registered.
class RealCoreTest : public CommandFixture {
  protected:
    void SetUp() override {
        CommandFixture::SetUp();
        ASSERT_TRUE(core_.Ok()) << core_.Error();
        // Each category argument reads name:description:number; the later states show io keeping 5
        // as its level.
        alpha_ = Emit({"--name", "alpha", "--category", "io:Input and output:5", "--category",
                       "err:Errors:10", "--action", "reset:Reset the bus"});
        beta_ = Emit({"--name", "Beta", "--category", "net:Network:3", "--category", "disk:Disk:0",
                      "--action", "dump:Dump state"});
        const platform::OpenedDevice opened = platform::OpenDevice("\\\\.\\NXB");
        ASSERT_NE(opened.device, nullptr) << "open failed with " << opened.error;
        link_.InstallDevice(opened.device);
        // The interpreter is built only after the device is installed in the link it uses.
        interpreter_ = std::make_unique<commands::CommandInterpreter>(link_, reports_);
        // The children register with the core on their own schedule, so the count is polled rather
        // than read once.
        ASSERT_TRUE(WaitForModules(2));
    }

    static std::unique_ptr<testsupport::ChildProcess> Emit(std::vector<std::string> args) {
        args.insert(args.begin(), testsupport::kNxbEmitPath);
        return std::make_unique<testsupport::ChildProcess>(std::move(args));
    }

    // The count is checked every 5 ms; after 10 seconds without the expected count, the result is
    // false.
    bool WaitForModules(uint32_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (interpreter_->GetModuleCount() != count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Reads the module's printed lines until `line` comes; false when it never does.
    static bool Printed(testsupport::ChildProcess& module, const std::string& line) {
        // Each read waits up to 5 seconds, and the loop ends as soon as a read returns nothing.
        while (auto printed = module.ReadLine(std::chrono::seconds(5))) {
            if (*printed == line) return true;
        }
        return false;
    }

    // What the core reports now for a driver's categories, read past the registry.
    std::string CoreCategoryState(std::string_view driver) {
        // The driver id comes from the interpreter's module entry, but the categories are asked of
        // the link directly, so this result can be compared against CategoryState's registry copy.
        const commands::ModuleEntry* entry = interpreter_->FindModule(driver);
        if (entry == nullptr) return "(no such driver)";
        driverlink::CategoryRecord records[driverlink::kMaxCategories];
        uint32_t count = 0;
        if (link_.GetListOfCategories(entry->DriverId(), &count, records) != 0) {
            return "(request failed)";
        }
        std::string state;
        for (uint32_t i = 0; i < count; ++i) AppendCategoryState(state, records[i]);
        return state;
    }

    testsupport::NxbCore core_;
    std::unique_ptr<testsupport::ChildProcess> alpha_;
    std::unique_ptr<testsupport::ChildProcess> beta_;
};

TEST_F(RealCoreTest, CommandsReachTheModulesAndTheRegistryCopyMatchesTheCore) {
    // The driver is found in any case, while the reply names the module as the core reports it,
    // "alpha".
    RunLine("ALPHA err 4");
    EXPECT_TRUE(Printed(*alpha_, "CATEGORY err 1 4"));
    EXPECT_EQ(Handled(),
              (Lines{"S view echo ALPHA err 4", "S view text alpha: Set \"err\"  (Errors) to 4",
                     "P frame refreshcommands"}));

    RunLine("beta disk");
    EXPECT_TRUE(Printed(*beta_, "CATEGORY disk 1 0"));

    // Commas split tokens just as blanks do.
    RunLine("alpha,0,2");
    EXPECT_TRUE(Printed(*alpha_, "CATEGORY io 0 5"));

    // The arguments convert as ConvertNumber does: 0x10 becomes 16 and -1 becomes 4294967295.
    RunLine("beta dump 1 0x10 -1");
    EXPECT_TRUE(Printed(*beta_, "ACTION dump 1 16 4294967295"));

    // Arguments that are left out reach the module as 0.
    RunLine("alpha reset");
    EXPECT_TRUE(Printed(*alpha_, "ACTION reset 0 0 0"));

    // Both beta categories end at level 7, as the state checked below shows.
    RunLine(".level 7 beta");
    EXPECT_TRUE(Printed(*beta_, "CATEGORY disk 1 7"));
    // The output of these lines is only taken here to clear it before the next checks.
    Handled();

    // No rebuild since the last line: this is the monitor's own copy.
    EXPECT_EQ(CategoryState("alpha"), "io:0:5 err:1:4");
    EXPECT_EQ(CategoryState("beta"), "net:1:7 disk:1:7");
    EXPECT_EQ(CategoryState("alpha"), CoreCategoryState("alpha"));
    EXPECT_EQ(CategoryState("beta"), CoreCategoryState("beta"));

    RunLine("beta");
    EXPECT_EQ(Handled(), (Lines{"S view echo beta", "S view text -- CATEGORIES --",
                                "S view text net   (Network)   [7]",
                                "S view text disk   (Disk)   [7]", "S view text -- ACTIONS --",
                                "S view text dump   (Dump state)", "P frame refreshcommands"}));
}

}  // namespace
}  // namespace commandtest
