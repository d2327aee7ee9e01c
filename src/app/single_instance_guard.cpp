/*
 * Decides whether this process is the first monitor of its executable's base name. It uses named
 * mutexes and a 4-byte shared mapping, or a lock file with two 4-byte ranges on Win32s. The
 * process-wide guard is built on first use and keeps whatever it won until the process ends.
 * SingleInstanceGuard must come before PublishInstanceToken, which shares the token and lets
 * waiting starts go on.
 */
#include "app/single_instance_guard.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "base/device_frame.h"
#include "platform/platform_id.h"

namespace app {
namespace {

// How often the lock file's start-up range is tried again while another start holds it.
constexpr int kWin32sPollMs = 5;

std::string ModulePath() {
    char path[4096];
    // readlink does not end the path with a NUL, so the returned length bounds the string; a
    // failure gives an empty path.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n < 0 ? std::string() : std::string(path, size_t(n));
}

// Process-wide: the guard stands for this process among all running monitors.
InstanceGuard& ProcessGuard() {
    // A function-local static, so the guard and the locks it holds live until the process exits.
    static InstanceGuard guard(ProcessGuardBaseName(), platform::PlatformId());
    return guard;
}

}  // namespace

// For "/opt/k/kmon.bin" the name is "kmon"; for "a.d/kmon" the only dot lies before the name, so
// the whole "kmon" is kept.
std::string GuardBaseName(const std::string& modulePath) {
    size_t slash = modulePath.find_last_of("\\/");
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = modulePath.find_last_of('.');
    size_t end = dot != std::string::npos && dot > start ? dot : modulePath.size();
    return modulePath.substr(start, end - start);
}

int PlatformModeFor(int platformId) {
    return platformId == platform::kPlatformWindowsNt ? 2 : 1;
}

korvix::Result<GuardStanding> InstanceGuard::Acquire(int timeoutMs) {
    return platformId_ == platform::kPlatformWin32s ? AcquireLockFile(timeoutMs)
                                                    : AcquireNamedObjects(timeoutMs);
}

korvix::Result<std::unique_ptr<platform::NamedMutex>> InstanceGuard::OpenMutex(
    const std::string& suffix) {
    return platform::NamedMutex::Open(baseName_ + suffix);
}

korvix::Result<bool> InstanceGuard::Take(platform::NamedMutex& mutex, const std::string& suffix,
                                         int timeoutMs) {
    const platform::WaitResult result = mutex.Wait(timeoutMs);
    if (result == platform::WaitResult::kFailed)
        return korvix::Fail("cannot lock " + baseName_ + suffix + ": " + std::strerror(errno));
    return result == platform::WaitResult::kAcquired;
}

korvix::Result<GuardStanding> InstanceGuard::AcquireNamedObjects(int timeoutMs) {
    auto creation = OpenMutex("_CRE");
    if (!creation) return korvix::Fail(creation.Error());
    // A start that finds another one still starting waits here up to timeoutMs, until that
    // instance's Publish releases "_CRE".
    const korvix::Result<bool> creationTaken = Take(**creation, "_CRE", timeoutMs);
    if (!creationTaken) return korvix::Fail(creationTaken.Error());
    // Another instance is still starting.
    if (!*creationTaken) return GuardStanding{};

    auto running = OpenMutex("_RTT");
    // Each step passes the first error along, so the one check on `shared` below covers all three
    // objects.
    const korvix::Result<bool> runningTaken =
        running ? Take(**running, "_RTT", 0) : korvix::Fail(running.Error());
    auto shared = runningTaken ? platform::NamedMapping::Open(baseName_ + "_MAP", 4)
                               : korvix::Fail(runningTaken.Error());
    if (!shared) {
        (*creation)->Release();
        return korvix::Fail(shared.Error());
    }
    // Another instance runs: read what it shared, release the start-up lock and keep none of the
    // objects.
    if (!*runningTaken) {
        const uint32_t value = platform::GetWord((*shared)->Data());
        (*creation)->Release();
        return GuardStanding{false, value};
    }
    // A token left by an instance that has ended means nothing now.
    platform::PutWord((*shared)->Data(), 0);
    // This is the first instance; "_CRE" stays held until Publish, so later starts wait rather
    // than read an unset value.
    creation_ = std::move(*creation);
    running_ = std::move(*running);
    shared_ = std::move(*shared);
    return GuardStanding{true, 0};
}

korvix::Result<GuardStanding> InstanceGuard::AcquireLockFile(int timeoutMs) {
    auto opened = platform::LockFile::Open(baseName_ + ".~~~");
    if (!opened) return korvix::Fail(opened.Error());
    std::unique_ptr<platform::LockFile>& file = *opened;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Bytes 0-3 are the start-up lock, tried every 5 ms until the deadline.
    while (!file->TryLock(0, 4)) {
        // The file stays: the instance holding it still relies on it.
        if (std::chrono::steady_clock::now() >= deadline) return GuardStanding{};
        std::this_thread::sleep_for(std::chrono::milliseconds(kWin32sPollMs));
    }
    // Bytes 4-7 are the running lock; holding them makes this the first instance, and bytes 0-3
    // stay locked until Publish.
    if (file->TryLock(4, 4)) {
        lockFile_ = std::move(file);
        return GuardStanding{true, 0};
    }
    uint8_t bytes[4];
    // A short read counts as nothing shared (0); bytes 0-3 are then unlocked for the next start.
    const uint32_t value = file->ReadAt(0, bytes, 4) == 4 ? platform::GetWord(bytes) : 0;
    file->Unlock(0, 4);
    return GuardStanding{false, value};
}

void InstanceGuard::Publish(uint16_t token) {
    uint8_t bytes[4];
    platform::PutWord(bytes, token);
    if (lockFile_) {
        // The token is written before the start-up range or mutex is released, so a start that
        // gets the lock next reads it and not a stale or unset value.
        lockFile_->WriteAt(0, bytes, 4);
        lockFile_->Unlock(0, 4);
    }
    if (shared_) std::memcpy(shared_->Data(), bytes, 4);
    if (creation_) creation_->Release();
}

uint16_t ProcessInstanceToken() {
    // The pid keeps only its low 16 bits; pid 65536 would give 0, which is replaced by 1 because 0
    // means nothing was shared.
    auto token = static_cast<uint16_t>(getpid());
    return token != 0 ? token : 1;
}

std::string ProcessGuardBaseName() {
    return GuardBaseName(ModulePath());
}

korvix::Result<GuardStanding> SingleInstanceGuard(int timeoutMs) {
    return ProcessGuard().Acquire(timeoutMs);
}

void PublishInstanceToken(uint16_t token) {
    ProcessGuard().Publish(token);
}

}  // namespace app
