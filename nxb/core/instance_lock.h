#pragma once
// The core's pid file, locked for as long as the core runs, so that a second core in the same
// NXB directory is refused.
#include <sys/types.h>

#include <string>

namespace nxb {

class InstanceLock {
  public:
    explicit InstanceLock(std::string path) : path_(std::move(path)) {}
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Empty when this process holds the lock now, else why not (another core runs, or the
    // file cannot be had).
    std::string Acquire();
    // Writes the running core's pid into the file.
    bool WritePid(pid_t pid);
    // Removes the file and gives the lock up.
    void Release();

  private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace nxb
