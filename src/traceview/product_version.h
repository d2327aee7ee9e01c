#pragma once
// The product's name and version as the monitor shows them.
#include <string>

namespace traceview {

// The project's version, "0.1.0".
std::string ProductVersion();
// "Korvix V" followed by the project's version.
std::string ProductVersionText();
// The copyright line of the product.
std::string LegalCopyright();

}  // namespace traceview
