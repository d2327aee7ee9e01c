#pragma once
// What the command line sets of nxbcored's service.
#include <chrono>
#include <cstddef>

namespace nxb {

struct CoreOptions {
    size_t maxConnections = 1024;  // clients served at once; more are refused
    // When the queue is full: false drops lines (and counts them), true holds the modules back
    // for up to blockTimeout before their lines are dropped.
    bool blockOnOverflow = false;
    std::chrono::milliseconds blockTimeout{1000};
};

}  // namespace nxb
