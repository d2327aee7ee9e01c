#pragma once
// What the monitor tells about the machine it runs on: operating system, BIOS, processors
// and memory. SystemInfo gathers the fixed facts once from a SystemInfoSource and reads the
// memory figures afresh on every call; tests give it a fake source.
#include <cstdint>
#include <string>
#include <vector>

namespace traceview {

struct MemoryStatus {
    uint64_t totalPhysicalBytes = 0;
    uint64_t availablePhysicalBytes = 0;
    uint64_t totalVirtualBytes = 0;
    uint64_t availableVirtualBytes = 0;
};

class SystemInfoSource {
  public:
    virtual ~SystemInfoSource() = default;
    // Each text is empty when the machine does not tell.
    virtual std::string OsText() const = 0;
    virtual std::string BiosVersion() const = 0;
    virtual std::string BiosDate() const = 0;
    // One description per processor, in the system's order.
    virtual std::vector<std::string> ProcessorTexts() const = 0;
    virtual MemoryStatus Memory() const = 0;
};

class SystemInfo {
  public:
    explicit SystemInfo(const SystemInfoSource& source);

    std::string GetOsText() const { return osText_; }
    // The BIOS version, then " [" + date + "]" when the date is known; empty without version.
    std::string GetBiosText() const { return biosText_; }
    int GetProcessorCount() const { return static_cast<int>(processorTexts_.size()); }
    // Empty for an index outside 0 to GetProcessorCount() - 1.
    std::string GetProcessorText(int index) const;

    // The memory figures as they are now, read afresh on every call.
    MemoryStatus GetMemory() const { return source_.Memory(); }

  private:
    const SystemInfoSource& source_;
    std::string osText_;
    std::string biosText_;
    std::vector<std::string> processorTexts_;
};

// The rows of the system report, in order; productVersion is empty when unknown. The memory
// figures are read once, so that the four rows show one moment, in KB (bytes / 1024,
// rounded down).
std::vector<std::string> SystemReportLines(const SystemInfo& info,
                                           const std::string& productVersion);

// The texts of the About box's fields.
struct AboutBoxTexts {
    std::string version;  // "Version: " + product version
    std::string copyright;
    std::string os;
    std::string bios;
    std::string physicalMemory;   // total physical memory + " KB"
    std::string processorsLabel;  // "Processors (N):"
    // One processor: its description; otherwise "i: description" and a line feed for each.
    std::string processors;

    bool operator==(const AboutBoxTexts&) const = default;
};
AboutBoxTexts AboutBoxTextsFor(const SystemInfo& info, const std::string& productVersion,
                               const std::string& copyright);

}  // namespace traceview
