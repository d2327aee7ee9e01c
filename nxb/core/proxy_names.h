#pragma once
// The short names of proxy modules. A device record holds at most five characters, so a proxy is
// named by its machine's tag (the user's, else the machine's first and last character) followed
// by as much of the module's own name as fits: "rig1" and "DEMO" make "R1DEM". A name that is
// taken has its last character replaced by the first of 0-9, A-Z that is free. A module keeps
// its name while the core runs, also when it leaves and comes back.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace nxb {

class ProxyNames {
  public:
    using Taken = std::function<bool(std::string_view name)>;

    // The name of machine's module, or empty when every candidate is taken.
    std::string NameFor(const std::string& machine, const std::string& tag,
                        const std::string& module, const Taken& taken);

    static std::string DefaultTag(std::string_view machine);
    // Empty when tag can name a machine's proxies, else why not.
    static std::string CheckTag(std::string_view tag);

  private:
    static std::string FreeName(std::string name, const Taken& taken);

    std::map<std::pair<std::string, std::string>, std::string> given_;
};

}  // namespace nxb
