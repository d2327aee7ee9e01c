#pragma once
// A machine with fixed facts for the system report and the About box; it counts how often
// the memory figures are read. Free of any test framework, so widget tests use it too.
#include <string>
#include <vector>

#include "traceview/system_info.h"

namespace traceview::testing {

class FakeMachine final : public SystemInfoSource {
  public:
    std::string os = "Linux 6.1.0 (Debian GNU/Linux 12 (bookworm))";
    std::string biosVersion = "1.2.3";
    std::string biosDate = "01/02/2023";
    std::vector<std::string> processors = {"GenuineIntel Intel(R) Xeon(R) [~2400 MHz]"};
    MemoryStatus memory{8ull << 30, 2ull << 30, 16ull << 30, 10ull << 30};
    mutable int memoryReads = 0;

    std::string OsText() const override { return os; }
    std::string BiosVersion() const override { return biosVersion; }
    std::string BiosDate() const override { return biosDate; }
    std::vector<std::string> ProcessorTexts() const override { return processors; }
    MemoryStatus Memory() const override {
        ++memoryReads;
        return memory;
    }
};

}  // namespace traceview::testing
