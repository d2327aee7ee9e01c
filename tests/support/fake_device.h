#pragma once
// A scripted device for tests: records every call and plays back queued replies.
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/device.h"

namespace testsupport {

struct RecordedCall {
    uint32_t code = 0;
    uint32_t inLength = 0;
    uint32_t inBytes = 0;
    uint32_t outLength = 0;
    bool inNull = true;
    bool outNull = true;
    std::vector<uint8_t> input;  // the whole input buffer the caller passed
};

struct ScriptedReply {
    bool ok = true;
    uint32_t error = 0;
    std::vector<uint8_t> output;  // copied to the caller's buffer (cut to outLength)
    // Bytes reported as returned; by default the size of output (cut to outLength).
    int64_t returned = -1;
};

class FakeDevice : public platform::Device {
  public:
    // Replies are used in order; when none is left, calls succeed with nothing returned.
    void Queue(ScriptedReply reply);
    platform::ControlReply Control(const platform::ControlCall& call) override;
    void Close() override;

    std::vector<RecordedCall> Calls() const;
    bool Closed() const;

  private:
    mutable std::mutex mutex_;
    std::deque<ScriptedReply> replies_;
    std::vector<RecordedCall> calls_;
    bool closed_ = false;
};

// Little-endian words for building replies.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words);

}  // namespace testsupport
