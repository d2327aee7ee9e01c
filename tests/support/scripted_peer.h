#pragma once
// A peer on a UNIX stream socket that accepts one connection and runs a script on it, for
// tests that need a core which answers (or hangs up) in a way the real one never would.
#include <functional>
#include <string>
#include <thread>

namespace testsupport {

// A listening socket bound at path; -1 when it cannot be made.
int Listen(const std::string& path);

class ScriptedPeer {
  public:
    // The connection is closed when the script returns.
    ScriptedPeer(const std::string& path, std::function<void(int fd)> script);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    bool Listening() const { return listener_ >= 0; }

  private:
    int listener_;
    std::thread worker_;
};

}  // namespace testsupport
