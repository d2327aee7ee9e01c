#include "driverlink/failure_report.h"

#include <cstdio>

namespace driverlink {
namespace {

thread_local int quietDepth = 0;

}  // namespace

QuietFailures::QuietFailures() {
    ++quietDepth;
}

QuietFailures::~QuietFailures() {
    --quietDepth;
}

void ReportFailure(LinkForm form, std::string_view text) {
    if (quietDepth > 0) return;
    std::FILE* stream = form == LinkForm::kNt ? stdout : stderr;
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace driverlink
