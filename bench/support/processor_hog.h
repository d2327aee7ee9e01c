#pragma once
// Threads at normal priority that keep processors busy while they live, to show how the
// monitor's idle-priority reader fares when other work wants every processor, and that it
// recovers once that work ends.
#include <atomic>
#include <thread>
#include <vector>

namespace benchsupport {

class ProcessorHog {
  public:
    explicit ProcessorHog(int threads) {
        for (int i = 0; i < threads; ++i)
            threads_.emplace_back([this] {
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~ProcessorHog() {
        stop_ = true;
        for (std::thread& thread : threads_) thread.join();
    }
    ProcessorHog(const ProcessorHog&) = delete;
    ProcessorHog& operator=(const ProcessorHog&) = delete;

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

}  // namespace benchsupport
