#include "fork_watch.h"

#include <pthread.h>

namespace nxb {

std::atomic<uint64_t> g_childForks{0};

namespace {

void CountChildFork() {
    g_childForks.fetch_add(1, std::memory_order_relaxed);
}

uint64_t WatchForks() {
    static const int watching = pthread_atfork(nullptr, nullptr, CountChildFork);
    (void)watching;  // without the handler (no memory for it) a child passes for the parent
    return g_childForks.load(std::memory_order_relaxed);
}

}  // namespace

ForkWatch::ForkWatch() : seen_(WatchForks()) {}

}  // namespace nxb
