/*
 * Stands in for a platform::Device in tests. Control logs each call and answers with the oldest
 * queued reply, or with a default success when none is queued, while Queue, Calls and Closed let
 * the test script it and inspect it. One mutex guards the reply queue, the call log and the closed
 * flag.
 */
#include "fake_device.h"

#include <algorithm>
#include <cstring>

#include "base/device_frame.h"

namespace testsupport {

void FakeDevice::Queue(ScriptedReply reply) {
    std::lock_guard lock(mutex_);
    replies_.push_back(std::move(reply));
}

platform::ControlReply FakeDevice::Control(const platform::ControlCall& call) {
    std::lock_guard lock(mutex_);
    // Once closed, calls fail with the invalid-handle error, and they are neither recorded nor
    // consume a reply.
    if (closed_) return {false, platform::kErrorInvalidHandle, 0};
    RecordedCall rec;
    rec.code = call.code;
    rec.inLength = call.inLength;
    rec.inBytes = call.inBytes;
    rec.outLength = call.outLength;
    rec.inNull = call.in == nullptr;
    rec.outNull = call.out == nullptr;
    if (call.in != nullptr) {
        const auto* p = static_cast<const uint8_t*>(call.in);
        rec.input.assign(p, p + call.inBytes);
    }
    calls_.push_back(std::move(rec));

    ScriptedReply reply;
    if (!replies_.empty()) {
        reply = std::move(replies_.front());
        replies_.pop_front();
    }
    // At most outLength bytes are copied: a 12-byte output into an 8-byte buffer copies 8.
    uint32_t copy = std::min<uint32_t>(uint32_t(reply.output.size()), call.outLength);
    if (call.out != nullptr && copy > 0) std::memcpy(call.out, reply.output.data(), copy);
    // A negative returned reports the copied count; any other value is reported unchanged.
    uint32_t returned = reply.returned < 0 ? copy : uint32_t(reply.returned);
    return {reply.ok, reply.ok ? 0 : reply.error, returned};
}

void FakeDevice::Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
}

std::vector<RecordedCall> FakeDevice::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

bool FakeDevice::Closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> bytes(words.size() * 4);
    size_t i = 0;
    for (uint32_t w : words) platform::PutWord(bytes.data() + 4 * i++, w);
    return bytes;
}

}  // namespace testsupport
