#include "trace_bench_options.h"

#include <cstdlib>
#include <string_view>

namespace benchsupport {

TraceBenchOptions ParseTraceBenchOptions(int argc, char** argv, TraceBenchOptions defaults) {
    TraceBenchOptions o = defaults;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        const char* value = argv[i + 1];
        if (option == "--rounds") o.rounds = std::atoi(value);
        if (option == "--seconds") o.seconds = std::atof(value);
        if (option == "--modules") o.modules = std::atoi(value);
        if (option == "--paced-rate") o.pacedRate = std::strtoull(value, nullptr, 10);
    }
    return o;
}

}  // namespace benchsupport
