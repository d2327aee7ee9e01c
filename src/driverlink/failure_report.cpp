#include "driverlink/failure_report.h"

#include <atomic>

namespace driverlink {
namespace {

// Process-wide because the requests are free functions reached from every subsystem; the
// application sets it once at start-up, before the first request, and clears it at the end.
std::atomic<LinkReporter*> reporter{nullptr};

// Per thread, so that the background looks for a core that came back stay quiet while the
// user-interface thread's own requests still report.
thread_local int quietDepth = 0;

}  // namespace

void UseLinkReporter(LinkReporter* newReporter) {
    reporter = newReporter;
}

QuietFailures::QuietFailures() {
    ++quietDepth;
}

QuietFailures::~QuietFailures() {
    --quietDepth;
}

void ReportFailure(LinkForm form, std::string_view line) {
    if (quietDepth > 0) return;
    if (LinkReporter* current = reporter.load()) current->FailureLine(form, line);
}

void ReportErrorBox(std::string_view text) {
    if (LinkReporter* current = reporter.load()) current->ErrorBox(text);
}

void ReportLinkBroken() {
    if (LinkReporter* current = reporter.load()) current->LinkBroken();
}

}  // namespace driverlink
