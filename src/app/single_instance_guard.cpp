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
    failure_.clear();
    return platformId_ == platform::kPlatformWin32s ? AcquireLockFile(timeoutMs, value)
                                                    : AcquireNamedObjects(timeoutMs, value);
}

std::unique_ptr<platform::NamedMutex> InstanceGuard::OpenMutex(const std::string& suffix) {
    return platform::NamedMutex::Open(baseName_ + suffix, &failure_);
}

bool InstanceGuard::Take(platform::NamedMutex& mutex, const std::string& suffix, int timeoutMs) {
    platform::WaitResult result = mutex.Wait(timeoutMs);
    if (result == platform::WaitResult::kFailed)
        failure_ = "cannot lock " + baseName_ + suffix + ": " + std::strerror(errno);
    return result == platform::WaitResult::kAcquired;
}

int InstanceGuard::AcquireNamedObjects(int timeoutMs, uint32_t* value) {
    auto creation = OpenMutex("_CRE");
    if (!creation || !Take(*creation, "_CRE", timeoutMs)) return 0;

    auto running = OpenMutex("_RTT");
    const bool runningTaken = running && Take(*running, "_RTT", 0);
    auto shared =
        failure_.empty() ? platform::NamedMapping::Open(baseName_ + "_MAP", 4, &failure_) : nullptr;
    if (!shared) {
        creation->Release();
        return 0;
    }
    if (!runningTaken) {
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
    auto file = platform::LockFile::Open(baseName_ + ".~~~", &failure_);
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

const std::string& SingleInstanceGuardFailure() {
    return ProcessGuard().Failure();
}

void PublishInstanceToken(uint16_t token) {
    ProcessGuard().Publish(token);
}

}  // namespace app
