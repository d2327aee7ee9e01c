/*
 * Writes fleet lines as the monitor's row file: RowFileLine builds one numbered, TAB-separated, CR
 * LF-ended row, and RowFileExport numbers the rows and writes them to the file Open created. Any
 * failed write is remembered, and Close reports it; the destructor calls Close so the file is
 * never left open.
 */
#include "fleet/row_export.h"

#include "fleet/time_text.h"

namespace fleet {

namespace {

constexpr const char* kLineEnd = "\r\n";

// A line feed inside a text continues the row on the next line, as the monitor writes it.
void AppendText(std::string* out, const std::string& text) {
    for (const char c : text) {
        if (c == '\n')
            *out += kLineEnd;
        else
            *out += c;
    }
}

}  // namespace

std::string RowFileLine(int64_t number, const std::string& machine, const std::string& module,
                        const FleetLine& line) {
    char numberText[32];
    // Numbers are right-aligned in five characters, so 7 becomes four spaces and "7"; 123456
    // simply takes six.
    std::snprintf(numberText, sizeof numberText, "%5lld", static_cast<long long>(number));
    std::string out = numberText;
    out += '\t' + FormatLocalRowTime(line.utcNanoseconds) + '\t';
    AppendText(&out, machine + ":" + module);
    out += '\t';
    AppendText(&out, line.text);
    out += kLineEnd;
    return out;
}

RowFileExport::~RowFileExport() {
    Close();
}

bool RowFileExport::Open(const std::string& path) {
    Close();
    // The "e" flag, a glibc extension, opens the file close-on-exec.
    file_ = std::fopen(path.c_str(), "wbe");
    rows_ = 0;
    failed_ = file_ == nullptr;
    return file_ != nullptr;
}

void RowFileExport::Add(const std::string& machine, const std::string& module,
                        const FleetLine& line) {
    if (file_ == nullptr) return;
    // Pre-increment numbers the first row 1.
    const std::string row = RowFileLine(++rows_, machine, module, line);
    if (std::fwrite(row.data(), 1, row.size(), file_) != row.size()) failed_ = true;
}

bool RowFileExport::Close() {
    // Close after a failed Open or a second Close keeps the earlier result, since failed_ is not
    // reset here.
    if (file_ != nullptr && std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
}

}  // namespace fleet
