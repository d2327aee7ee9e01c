#include "app/single_instance_guard.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/device_frame.h"
#include "platform/platform_id.h"

namespace app {
namespace {

constexpr int kWin32sPollMs = 5;

std::string ModulePath() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n < 0 ? std::string() : std::string(path, size_t(n));
}

InstanceGuard& ProcessGuard() {
    static InstanceGuard guard(ProcessGuardBaseName(), platform::PlatformId());
    return guard;
}

}  // namespace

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

int InstanceGuard::Acquire(int timeoutMs, uint32_t* value) {
    *value = 0;
    return platformId_ == platform::kPlatformWin32s ? AcquireLockFile(timeoutMs, value)
                                                    : AcquireNamedObjects(timeoutMs, value);
}

int InstanceGuard::AcquireNamedObjects(int timeoutMs, uint32_t* value) {
    auto creation = platform::NamedMutex::Open(baseName_ + "_CRE");
    if (!creation || creation->Wait(timeoutMs) != platform::WaitResult::kAcquired) return 0;

    auto running = platform::NamedMutex::Open(baseName_ + "_RTT");
    platform::WaitResult runningWait = running ? running->Wait(0) : platform::WaitResult::kFailed;
    auto shared = runningWait == platform::WaitResult::kFailed
                      ? nullptr
                      : platform::NamedMapping::Open(baseName_ + "_MAP", 4);
    if (!shared) {
        creation->Release();
        return 0;
    }
    if (runningWait == platform::WaitResult::kTimedOut) {
        *value = platform::GetWord(shared->Data());
        creation->Release();
        return 0;
    }
    // A token left by an instance that has ended means nothing now.
    platform::PutWord(shared->Data(), 0);
    creation_ = std::move(creation);
    running_ = std::move(running);
    shared_ = std::move(shared);
    return 1;
}

int InstanceGuard::AcquireLockFile(int timeoutMs, uint32_t* value) {
    auto file = platform::LockFile::Open(baseName_ + ".~~~");
    if (!file) return 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!file->TryLock(0, 4)) {
        // The file stays: the instance holding it still relies on it.
        if (std::chrono::steady_clock::now() >= deadline) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(kWin32sPollMs));
    }
    if (file->TryLock(4, 4)) {
        lockFile_ = std::move(file);
        return 1;
    }
    uint8_t bytes[4];
    *value = file->ReadAt(0, bytes, 4) == 4 ? platform::GetWord(bytes) : 0;
    file->Unlock(0, 4);
    return 0;
}

void InstanceGuard::Publish(uint16_t token) {
    uint8_t bytes[4];
    platform::PutWord(bytes, token);
    if (lockFile_) {
        lockFile_->WriteAt(0, bytes, 4);
        lockFile_->Unlock(0, 4);
    }
    if (shared_) std::memcpy(shared_->Data(), bytes, 4);
    if (creation_) creation_->Release();
}

uint16_t ProcessInstanceToken() {
    auto token = static_cast<uint16_t>(getpid());
    return token != 0 ? token : 1;
}

std::string ProcessGuardBaseName() {
    return GuardBaseName(ModulePath());
}

int SingleInstanceGuard(int timeoutMs, uint32_t* value) {
    return ProcessGuard().Acquire(timeoutMs, value);
}

void PublishInstanceToken(uint16_t token) {
    ProcessGuard().Publish(token);
}

}  // namespace app
