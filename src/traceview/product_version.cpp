#include "traceview/product_version.h"

namespace traceview {

std::string ProductVersionText() {
    return std::string("Korvix V") + KORVIX_VERSION;
}

std::string LegalCopyright() {
    return "Copyright (C) 2026 The Korvix developers";
}

}  // namespace traceview
