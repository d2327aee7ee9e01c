// nxb-emit: a module from the shell. Registers one module from its arguments, traces each line
// of standard input, and prints the control events the core sends it.
#include <cstdio>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/option_values.h"
#include "nxb/nxb.h"

namespace {

struct Options {
    std::string name;
    std::string description;
    std::vector<nxb_category_def> categories;
    std::vector<nxb_action_def> actions;
    std::string traceCategory;
    int traceLevel = 1;
    bool acknowledge = false;
};

// Keeps the texts of the definitions alive for the C structures that point into them.
std::vector<std::string> g_texts;
std::mutex g_output;

const char* Keep(std::string text) {
    g_texts.push_back(std::move(text));
    return g_texts.back().c_str();
}

// NAME:DESCRIPTION[:LEVEL] — a last part that is a level 0..10 is the level, otherwise it
// belongs to the description.
nxb_category_def ParseCategory(const std::string& option) {
    const size_t colon = option.find(':');
    std::string name = option.substr(0, colon);
    std::string description = colon == std::string::npos ? "" : option.substr(colon + 1);
    long long level = NXB_MAX_LEVEL;
    const size_t last = description.rfind(':');
    if (last != std::string::npos &&
        cli::ParseWholeNumber(description.substr(last + 1), 0, NXB_MAX_LEVEL, &level).empty())
        description.erase(last);
    return {Keep(std::move(name)), Keep(std::move(description)), int(level)};
}

void PrintAction(void* context, uint32_t p1, uint32_t p2, uint32_t p3) {
    std::lock_guard lock(g_output);
    std::printf("ACTION %s %u %u %u\n", static_cast<const char*>(context), p1, p2, p3);
    std::fflush(stdout);
}

void PrintCategory(void*, unsigned, const char* name, int enabled, int level) {
    std::lock_guard lock(g_output);
    std::printf("CATEGORY %s %d %d\n", name, enabled, level);
    std::fflush(stdout);
}

nxb_action_def ParseAction(const std::string& option) {
    const size_t colon = option.find(':');
    const char* name = Keep(option.substr(0, colon));
    const char* description = Keep(colon == std::string::npos ? "" : option.substr(colon + 1));
    return {name, description, &PrintAction, const_cast<char*>(name)};
}

// Stores a text option's value as it is.
std::function<std::string(const std::string&)> Store(std::string* target) {
    return [target](const std::string& value) {
        *target = value;
        return std::string();
    };
}

// The line has passed the library's filter and is on its way, or was dropped by it: a script
// that switches the module next knows the switch cannot overtake the line.
void PrintAcknowledgement() {
    std::lock_guard lock(g_output);
    std::printf("TRACED\n");
    std::fflush(stdout);
}

cli::CommandLine EmitCommandLine(Options* o) {
    return cli::CommandLine(
        {"nxb-emit",
         "Registers one module with the NXB core and traces each line of standard input in it.\n"
         "Prints CATEGORY <name> <enabled> <level> after a change of a category and\n"
         "ACTION <name> <p1> <p2> <p3> when an action runs.",
         "printf 'hello\\n' | nxb-emit --name Disk --category io:Input:5 --action sync:Sync"},
        {{"--name", "NAME", "the module's name, 1 to 5 characters", Store(&o->name),
          cli::Occurs::kRequired},
         {"--description", "TEXT", "the module's description", Store(&o->description)},
         {"--category", "NAME:DESCRIPTION[:LEVEL]", "a category, enabled at LEVEL (default 10)",
          [o](const std::string& value) {
              o->categories.push_back(ParseCategory(value));
              return std::string();
          },
          cli::Occurs::kRepeated},
         {"--action", "NAME:DESCRIPTION", "an action; its runs are printed",
          [o](const std::string& value) {
              o->actions.push_back(ParseAction(value));
              return std::string();
          },
          cli::Occurs::kRepeated},
         {"--trace-category", "NAME", "the category of the lines (default: the first)",
          Store(&o->traceCategory)},
         {"--trace-level", "L", "the level of the lines, 1 to 10 (default 1)",
          cli::TakeWholeNumber(&o->traceLevel, 1, NXB_MAX_LEVEL)},
         {"--acknowledge", "", "print TRACED after each line has been handed to the library",
          [o](const std::string&) {
              o->acknowledge = true;
              return std::string();
          }}});
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    g_texts.reserve(size_t(argc) * 2);  // Keep() hands out pointers into it
    const cli::CommandLine commandLine = EmitCommandLine(&o);
    if (auto status = commandLine.Parse(argc, argv, stdout, stderr)) return *status;
    const nxb_module_def def{
        o.name.c_str(),   o.description.c_str(), o.categories.data(), o.categories.size(),
        o.actions.data(), o.actions.size(),      &PrintCategory,      nullptr};
    nxb_module* module = nullptr;
    char error[512];
    if (nxb_register(&def, &module, error, sizeof error) != NXB_OK) {
        std::fprintf(stderr, "nxb-emit: %s\n", error);
        return 1;
    }
    uint32_t category = o.categories.empty() ? NXB_NO_CATEGORY : 0;
    if (!o.traceCategory.empty()) {
        const int index = nxb_category_index(module, o.traceCategory.c_str());
        if (index < 0) {
            nxb_unregister(module);
            return commandLine.UsageError("no category named " + o.traceCategory, stderr);
        }
        category = uint32_t(index);
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        nxb_trace(module, category, o.traceLevel, line.data(), line.size());
        if (o.acknowledge) PrintAcknowledgement();
    }
    const int flushed = nxb_flush(module);
    nxb_unregister(module);
    if (flushed != NXB_OK) {
        std::fprintf(stderr, "nxb-emit: the connection to the NXB core is lost\n");
        return 1;
    }
    return 0;
}
