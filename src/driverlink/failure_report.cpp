#include "driverlink/failure_report.h"

#include <cstdio>

namespace driverlink {

void ReportFailure(LinkForm form, std::string_view text) {
    std::FILE* stream = form == LinkForm::kNt ? stdout : stderr;
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace driverlink
