#pragma once
// How the monitors tell the user of the driver link's failures: the NT form's lines on
// standard output, the 9x form's on standard error, each flushed at once; the boxes as
// "Error" message boxes.
#include "driverlink/failure_report.h"

namespace app {

class LinkFailurePrinter : public driverlink::LinkReporter {
  public:
    void FailureLine(driverlink::LinkForm form, std::string_view line) override;
    void ErrorBox(std::string_view text) override;
    // Nothing to print: the failed request has printed its line.
    void LinkBroken() override {}
};

// Installs a printer for the lifetime of the scope that holds it.
class LinkFailurePrinting {
  public:
    LinkFailurePrinting() { driverlink::UseLinkReporter(&printer_); }
    ~LinkFailurePrinting() { driverlink::UseLinkReporter(nullptr); }
    LinkFailurePrinting(const LinkFailurePrinting&) = delete;
    LinkFailurePrinting& operator=(const LinkFailurePrinting&) = delete;

  private:
    LinkFailurePrinter printer_;
};

}  // namespace app
