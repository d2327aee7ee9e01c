/*
 * Writes the driver link's failure lines to stdout for the NT form and to stderr otherwise, and
 * shows its boxes as "Error" message boxes. OpenConnectionOrExit ends the process when the first
 * connection fails.
 */
#include "app/link_failure_printer.h"

#include <cstdio>
#include <string>

#include "platform/message_box.h"
#include "platform/process_exit.h"

namespace app {

void LinkFailurePrinter::FailureLine(driverlink::LinkForm form, std::string_view line) {
    std::FILE* stream = form == driverlink::LinkForm::kNt ? stdout : stderr;
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

void LinkFailurePrinter::ErrorBox(std::string_view text) {
    platform::ShowMessageBox(std::string(text), "Error");
}

void OpenConnectionOrExit(CKorvixDoc& document) {
    if (document.OpenConnection() == 0) return;
    platform::ShowMessageBox(kRegisteringFailedText, "Error");
    platform::ExitProcess(-1);
}

}  // namespace app
