#pragma once
// The machine's facts on Linux: uname and /etc/os-release for the operating system, the DMI
// files for the BIOS, /proc/cpuinfo for the processors and sysinfo for the memory.
#include <string>
#include <string_view>
#include <vector>

#include "traceview/system_info.h"

namespace traceview {

class LinuxSystemInfoSource final : public SystemInfoSource {
  public:
    std::string OsText() const override;
    std::string BiosVersion() const override;
    std::string BiosDate() const override;
    std::vector<std::string> ProcessorTexts() const override;
    // Virtual memory on Linux is memory and swap together.
    MemoryStatus Memory() const override;
};

// "Linux 6.1.0 (Debian GNU/Linux 12 (bookworm))" from the kernel's name and release and the
// content of os-release; without a PRETTY_NAME the part in brackets is left out.
std::string FormatOsText(std::string_view kernelName, std::string_view kernelRelease,
                         std::string_view osRelease);
// One "vendor model [~MHz MHz]" description per processor entry of /proc/cpuinfo.
std::vector<std::string> ProcessorTextsFromCpuinfo(std::string_view cpuinfo);

}  // namespace traceview
