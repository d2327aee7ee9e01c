/*
 * Wraps the C API of libnxb in C++ types: Register turns a Definition of owned strings and
 * std::function handlers into the C structs nxb_register takes, and the Module keeps the resulting
 * handle and unregisters it when destroyed. The C definition points into the Module's own copy of
 * the Definition, and the callbacks' contexts are the Module and its Action entries, so that copy
 * must stay unchanged for the Module's life.
 */
#pragma once
// A thin C++ wrapper over the C API of libnxb.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nxb/nxb.h"

namespace nxb {

struct Category {
    std::string name;
    std::string description;
    // A category starts switched on at the highest level; a level of 0 would start it switched
    // off.
    int level = NXB_MAX_LEVEL;
};

struct Action {
    std::string name;
    std::string description;
    std::function<void(uint32_t, uint32_t, uint32_t)> handler;
};

struct Definition {
    std::string name;
    std::string description;
    std::vector<Category> categories;
    std::vector<Action> actions;
    // Called after every change of a category: its index, name, enabled flag and level.
    std::function<void(unsigned, const char*, bool, int)> onCategory;
};

class Module {
  public:
    // Registers the module; null with a message in *error when that fails.
    static std::unique_ptr<Module> Register(Definition definition, std::string* error) {
        // The Module is built before the C definition so that the pointers into definition_ and
        // the context module.get() already have their final addresses.
        std::unique_ptr<Module> module(new Module(std::move(definition)));
        std::vector<nxb_category_def> categories;
        for (const Category& c : module->definition_.categories)
            categories.push_back({c.name.c_str(), c.description.c_str(), c.level});
        std::vector<nxb_action_def> actions;
        for (Action& a : module->definition_.actions)
            actions.push_back({a.name.c_str(), a.description.c_str(), &Module::RunAction, &a});
        nxb_module_def def{module->definition_.name.c_str(),
                           module->definition_.description.c_str(),
                           categories.data(),
                           categories.size(),
                           actions.data(),
                           actions.size(),
                           &Module::CategoryChanged,
                           module.get()};
        char message[256];
        if (nxb_register(&def, &module->handle_, message, sizeof message) != NXB_OK) {
            if (error != nullptr) *error = message;
            return nullptr;
        }
        return module;
    }

    ~Module() { nxb_unregister(handle_); }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Passes nxb_trace's result on: lines the switches filter out, and lines that cannot be handed
    // on, still return NXB_OK.
    int Trace(uint32_t category, int level, std::string_view text) {
        return nxb_trace(handle_, category, level, text.data(), text.size());
    }
    bool Enabled(uint32_t category, int level) const {
        return nxb_enabled(handle_, category, level) != 0;
    }
    int CategoryIndex(const std::string& name) const {
        return nxb_category_index(handle_, name.c_str());
    }
    int Flush() { return nxb_flush(handle_); }

  private:
    explicit Module(Definition definition) : definition_(std::move(definition)) {}

    // Runs on the library's own thread; an action whose handler is empty is ignored.
    static void RunAction(void* context, uint32_t p1, uint32_t p2, uint32_t p3) {
        auto* action = static_cast<Action*>(context);
        if (action->handler) action->handler(p1, p2, p3);
    }
    static void CategoryChanged(void* context, unsigned index, const char* name, int enabled,
                                int level) {
        auto* module = static_cast<Module*>(context);
        if (module->definition_.onCategory)
            module->definition_.onCategory(index, name, enabled != 0, level);
    }

    Definition definition_;
    nxb_module* handle_ = nullptr;
};

}  // namespace nxb
