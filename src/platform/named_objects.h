#pragma once
// Named cross-process objects of the single-instance guard, as files in the user's runtime
// directory ($XDG_RUNTIME_DIR, else /tmp/korvix-<uid> with mode 0700):
//  - NamedMutex: an flock()ed file; a process that ends releases it, like an abandoned mutex.
//  - NamedMapping: a small file mapped shared into every process that opens it.
//  - LockFile: byte-range locks (open-file-description locks) on a file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "result/result.h"

namespace platform {

// The directory that holds the named objects; created with mode 0700 when missing. It must
// be this user's own, no symbolic link, and closed to others, since whoever can put a file
// in it can hold the guard's locks. When it is not so, the failure names the directory and
// what is wrong with it.
korvix::Result<std::string> NamedObjectDirectory();

enum class WaitResult { kAcquired, kTimedOut, kFailed };

class NamedMutex {
  public:
    // Opens (creating when missing) the mutex of this name.
    static korvix::Result<std::unique_ptr<NamedMutex>> Open(const std::string& name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Waits up to timeoutMs (0 = just try) to own the mutex.
    WaitResult Wait(int timeoutMs);
    void Release();

  private:
    explicit NamedMutex(int fd) : fd_(fd) {}
    int fd_;
};

class NamedMapping {
  public:
    // Opens (creating zero-filled when missing) a shared mapping of size bytes.
    static korvix::Result<std::unique_ptr<NamedMapping>> Open(const std::string& name, size_t size);
    ~NamedMapping();
    NamedMapping(const NamedMapping&) = delete;
    NamedMapping& operator=(const NamedMapping&) = delete;

    uint8_t* Data() const { return data_; }

  private:
    NamedMapping(uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t* data_;
    size_t size_;
};

class LockFile {
  public:
    // Opens (creating when missing) the lock file of this name.
    static korvix::Result<std::unique_ptr<LockFile>> Open(const std::string& name);
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    bool TryLock(uint64_t offset, uint64_t length);
    void Unlock(uint64_t offset, uint64_t length);
    // Reads up to size bytes at offset; returns how many were read.
    size_t ReadAt(uint64_t offset, void* data, size_t size);
    bool WriteAt(uint64_t offset, const void* data, size_t size);

  private:
    explicit LockFile(int fd) : fd_(fd) {}
    bool SetLock(short type, uint64_t offset, uint64_t length);
    int fd_;
};

}  // namespace platform
