#pragma once
// Writes fleet lines as the monitor's row file: one row per line, "#", "Time", "Module" and
// "Text" TAB-separated, CR LF line ends, so File, Open loads them. The time keeps its date,
// and the module column names the machine too ("rig1:DEMO").
#include <cstdint>
#include <cstdio>
#include <string>

#include "fleet/line_batch.h"

namespace fleet {

class RowFileExport {
  public:
    RowFileExport() = default;
    ~RowFileExport();
    RowFileExport(const RowFileExport&) = delete;
    RowFileExport& operator=(const RowFileExport&) = delete;

    // Creates path or empties it; false when it cannot (errno says why).
    bool Open(const std::string& path);
    void Add(const std::string& machine, const std::string& module, const FleetLine& line);
    // False when a write failed.
    bool Close();
    int64_t Rows() const { return rows_; }

  private:
    std::FILE* file_ = nullptr;
    int64_t rows_ = 0;
    bool failed_ = false;
};

// One row of the file, with its line end.
std::string RowFileLine(int64_t number, const std::string& machine, const std::string& module,
                        const FleetLine& line);

}  // namespace fleet
