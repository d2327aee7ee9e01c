// An NXB module in C++: registers "CPPEX" with two categories and an action, then traces one
// numbered line every tenth of a second until it has traced LINES lines (default: until it is
// interrupted). A monitor switches the categories and levels and runs the action "mark".
//
//   c++ -std=c++17 -o counter counter.cpp $(pkg-config --cflags --libs nxb)
//   ./counter 50
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <nxb/nxb.hpp>
#include <string>
#include <thread>

enum Category : uint32_t { kLoop, kMark };

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 0;
    // Set once registered; the action may run on the library's thread before that.
    std::atomic<nxb::Module*> module{nullptr};

    nxb::Definition definition;
    definition.name = "CPPEX";
    definition.description = "Example module in C++";
    definition.categories = {{"loop", "One line per turn of the loop", 10},
                             {"mark", "Lines the action traces", 10}};
    // Runs on the library's thread when a monitor runs "mark" with three numbers.
    definition.actions = {
        {"mark", "Trace the three numbers", [&module](uint32_t p1, uint32_t p2, uint32_t p3) {
             nxb::Module* current = module.load();
             if (current == nullptr) return;
             current->Trace(kMark, 1,
                            "mark " + std::to_string(p1) + " " + std::to_string(p2) + " " +
                                std::to_string(p3));
         }}};
    std::string error;
    std::unique_ptr<nxb::Module> registered = nxb::Module::Register(std::move(definition), &error);
    if (!registered) {
        std::cerr << "counter: " << error << "\n";
        return 1;
    }
    module = registered.get();
    for (long i = 1; lines == 0 || i <= lines; ++i) {
        // Level 1 passes while the category is enabled; level 5 only at levels 5 and up.
        registered->Trace(kLoop, i % 10 == 0 ? 5 : 1, "C++ example line " + std::to_string(i));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    registered->Flush();  // every line reached the core
    module = nullptr;     // the module leaves when registered is destroyed
    return 0;
}
