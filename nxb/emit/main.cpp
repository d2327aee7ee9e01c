// nxb-emit: a module from the shell. Registers one module from its arguments, traces each line
// of standard input, and prints the control events the core sends it.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "nxb/nxb.h"

namespace {

struct Options {
    std::string name;
    std::string description;
    std::vector<nxb_category_def> categories;
    std::vector<nxb_action_def> actions;
    std::string traceCategory;
    int traceLevel = 1;
};

// Keeps the texts of the definitions alive for the C structures that point into them.
std::vector<std::string> g_texts;
std::mutex g_output;

const char* Keep(std::string text) {
    g_texts.push_back(std::move(text));
    return g_texts.back().c_str();
}

[[noreturn]] void Usage(const std::string& problem) {
    std::fprintf(stderr,
                 "nxb-emit: %s\nusage: nxb-emit --name NAME [--description TEXT] "
                 "[--category NAME:DESCRIPTION[:LEVEL]]... [--action NAME:DESCRIPTION]... "
                 "[--trace-category NAME] [--trace-level L]\n",
                 problem.c_str());
    std::exit(2);
}

bool ParseLevel(const std::string& text, int* level) {
    if (text.empty() || text.size() > 2 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *level = std::atoi(text.c_str());
    return *level <= NXB_MAX_LEVEL;
}

// NAME:DESCRIPTION[:LEVEL] — a last part that is a level 0..10 is the level, otherwise it
// belongs to the description.
nxb_category_def ParseCategory(const std::string& option) {
    const size_t colon = option.find(':');
    std::string name = option.substr(0, colon);
    std::string description = colon == std::string::npos ? "" : option.substr(colon + 1);
    int level = NXB_MAX_LEVEL;
    const size_t last = description.rfind(':');
    if (last != std::string::npos && ParseLevel(description.substr(last + 1), &level)) {
        description.erase(last);
    } else {
        level = NXB_MAX_LEVEL;
    }
    return {Keep(std::move(name)), Keep(std::move(description)), level};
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

Options Parse(int argc, char** argv) {
    Options o;
    g_texts.reserve(size_t(argc) * 2);  // Keep() hands out pointers into it
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) Usage("missing value after " + option);
        const std::string value = argv[++i];
        if (option == "--name") {
            o.name = value;
        } else if (option == "--description") {
            o.description = value;
        } else if (option == "--category") {
            o.categories.push_back(ParseCategory(value));
        } else if (option == "--action") {
            o.actions.push_back(ParseAction(value));
        } else if (option == "--trace-category") {
            o.traceCategory = value;
        } else if (option == "--trace-level") {
            if (!ParseLevel(value, &o.traceLevel) || o.traceLevel < 1)
                Usage("trace level must be 1..10");
        } else {
            Usage("unknown option " + option);
        }
    }
    if (o.name.empty()) Usage("--name is required");
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    Options o = Parse(argc, argv);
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
            Usage("no category named " + o.traceCategory);
        }
        category = uint32_t(index);
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        if (nxb_trace(module, category, o.traceLevel, line.data(), line.size()) == NXB_E_CLOSED) {
            std::fprintf(stderr, "nxb-emit: the connection to the NXB core is lost\n");
            nxb_unregister(module);
            return 1;
        }
    }
    const int flushed = nxb_flush(module);
    nxb_unregister(module);
    if (flushed != NXB_OK) {
        std::fprintf(stderr, "nxb-emit: the connection to the NXB core is lost\n");
        return 1;
    }
    return 0;
}
