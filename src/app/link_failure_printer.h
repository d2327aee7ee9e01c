#pragma once
// How the monitors tell the user of the driver link's failures: the NT form's lines on
// standard output, the 9x form's on standard error, each flushed at once; the boxes as
// "Error" message boxes.
#include "app/korvix_doc.h"
#include "driverlink/driver_link.h"

namespace app {

class LinkFailurePrinter : public driverlink::LinkReporter {
  public:
    void FailureLine(driverlink::LinkForm form, std::string_view line) override;
    void ErrorBox(std::string_view text) override;
    // Nothing to print: the failed request has printed its line.
    void LinkBroken() override {}
};

// Installs a printer on a link for the lifetime of the scope that holds it.
class LinkFailurePrinting {
  public:
    explicit LinkFailurePrinting(driverlink::DriverLink& link) : link_(link) {
        link_.UseReporter(&printer_);
    }
    ~LinkFailurePrinting() { link_.UseReporter(nullptr); }
    LinkFailurePrinting(const LinkFailurePrinting&) = delete;
    LinkFailurePrinting& operator=(const LinkFailurePrinting&) = delete;

  private:
    driverlink::DriverLink& link_;
    LinkFailurePrinter printer_;
};

// At start-up: opens the document's connection; when that fails, shows the box and ends the
// process with exit code -1. The document only reports; ending the process is the
// application's.
void OpenConnectionOrExit(CKorvixDoc& document);

}  // namespace app
