#pragma once
// Lets only one monitor run per executable name and user.
//
// The first instance holds "<base>_CRE" while it starts and "<base>_RTT" while it runs, and
// shares one 4-byte value in "<base>_MAP" (on Win32s a lock file "<base>.~~~" does all three:
// bytes 0-3 are the start-up lock and the value, bytes 4-7 the running lock). Once it runs it
// publishes a non-zero 16-bit token and releases the start-up lock, so that a later start
// learns at once that it is not the first.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/named_objects.h"
#include "result/result.h"

namespace app {

inline constexpr int kGuardTimeoutMs = 3000;

// The executable's base name: behind the last '\\' or '/', up to its last '.'.
std::string GuardBaseName(const std::string& modulePath);

// 2 for the NT platform id, 1 for every other one.
int PlatformModeFor(int platformId);

// What a start learns from the guard.
struct GuardStanding {
    bool first = false;        // this is the first instance
    uint32_t sharedValue = 0;  // when not: what the first one shares (0 when nothing was read)
};

class InstanceGuard {
  public:
    InstanceGuard(std::string baseName, int platformId)
        : baseName_(std::move(baseName)), platformId_(platformId) {}

    // Whether this is the first instance; a failure when the guard cannot work (its directory
    // or one of its objects could not be used), which never passes for another instance.
    korvix::Result<GuardStanding> Acquire(int timeoutMs);
    // The first instance, once it runs: share the token and release the start-up lock.
    void Publish(uint16_t token);

  private:
    korvix::Result<GuardStanding> AcquireNamedObjects(int timeoutMs);
    korvix::Result<GuardStanding> AcquireLockFile(int timeoutMs);
    korvix::Result<std::unique_ptr<platform::NamedMutex>> OpenMutex(const std::string& suffix);
    // Whether the mutex was taken in time; a wait that failed (rather than timed out) is a
    // failure.
    korvix::Result<bool> Take(platform::NamedMutex& mutex, const std::string& suffix,
                              int timeoutMs);

    std::string baseName_;
    int platformId_;
    std::unique_ptr<platform::NamedMutex> creation_;
    std::unique_ptr<platform::NamedMutex> running_;
    std::unique_ptr<platform::NamedMapping> shared_;
    std::unique_ptr<platform::LockFile> lockFile_;
};

// The token by which this process tells a later start that it runs: never 0 in its low 16 bits.
uint16_t ProcessInstanceToken();

// The process-wide guard of this executable (its path from /proc/self/exe), kept until the
// process ends.
korvix::Result<GuardStanding> SingleInstanceGuard(int timeoutMs);
// The guard's base name of this executable.
std::string ProcessGuardBaseName();
void PublishInstanceToken(uint16_t token);

}  // namespace app
