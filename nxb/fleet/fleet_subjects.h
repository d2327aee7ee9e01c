#pragma once
// The names the fleet meets under in NATS: the subjects of the lines, the stream that keeps
// them and the bucket of the module tables.
#include <string>
#include <string_view>

namespace fleet {

inline constexpr const char* kLineStream = "NXB_LINES";
inline constexpr const char* kLineSubjects = "nxb.lines.>";
inline constexpr const char* kModuleBucket = "NXB_MODULES";
// The module the loss lines travel under: the core's own, as in its local loss lines.
inline constexpr const char* kLossModule = "NXB";

// A module name as one subject token: letters, digits, '_' and '-' stand for themselves,
// every other byte becomes "%XX", so no module name can reach into another subject.
std::string ModuleToken(std::string_view module);

// nxb.lines.<machine>.<module token>; machine must have passed CheckSubjectToken.
std::string LineSubject(std::string_view machine, std::string_view module);

// The subject filter of one machine's lines, or of one module of it ("*" for any).
std::string LineFilter(std::string_view machine, std::string_view module);

// The key of a module's table entry in the module bucket: <machine>.<module token>.
std::string ModuleKey(std::string_view machine, std::string_view module);

}  // namespace fleet
