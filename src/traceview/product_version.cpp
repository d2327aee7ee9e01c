#include "traceview/product_version.h"

namespace traceview {

std::string ProductVersion() {
    return KORVIX_VERSION;
}

std::string ProductVersionText() {
    return "Korvix V" + ProductVersion();
}

std::string LegalCopyright() {
    return "Copyright (C) 2026 the Korvix authors";
}

}  // namespace traceview
