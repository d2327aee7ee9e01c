// The C API over ModuleClient.
#include <cstring>
#include <memory>
#include <string>

#include "module_client.h"
#include "nxb/nxb.h"
#include "wire/nxb_wire.h"

// The limits module authors read in nxb.h are the ones the wire holds the core to.
static_assert(NXB_MAX_NAME == nxb::wire::kMaxNameChars);
static_assert(NXB_MAX_MODULE_DESCRIPTION == nxb::wire::kMaxModuleDescriptionChars);
static_assert(NXB_MAX_DESCRIPTION == nxb::wire::kMaxItemDescriptionChars);
static_assert(NXB_MAX_CATEGORIES == nxb::wire::kMaxCategories);
static_assert(NXB_MAX_ACTIONS == nxb::wire::kMaxActions);
static_assert(NXB_MAX_LEVEL == nxb::wire::kMaxLevel);

// The C handle owns the client, so deleting the handle runs the client's destructor.
struct nxb_module {
    std::unique_ptr<nxb::ModuleClient> client;
};

namespace {

// Copies at most size - 1 bytes and always ends with a NUL. With size 10, "no module definition
// given" becomes its first 9 characters. A null buffer or a zero size leaves nothing written.
void CopyError(const std::string& message, char* error, size_t size) {
    if (error == nullptr || size == 0) return;
    const size_t n = message.size() < size - 1 ? message.size() : size - 1;
    std::memcpy(error, message.data(), n);
    error[n] = '\0';
}

// A null C string becomes an empty text, so a missing name or description is carried as empty
// instead of being read through a null pointer.
std::string Text(const char* s) {
    return s == nullptr ? std::string() : std::string(s);
}

}  // namespace

extern "C" {

int nxb_register(const nxb_module_def* def, nxb_module** module, char* error, size_t error_size) {
    // Cleared first, so every failure path leaves the caller holding null.
    if (module != nullptr) *module = nullptr;
    // A zero count with a null array is accepted; only a nonzero count needs an array.
    if (def == nullptr || module == nullptr ||
        (def->category_count > 0 && def->categories == nullptr) ||
        (def->action_count > 0 && def->actions == nullptr)) {
        CopyError("no module definition given", error, error_size);
        return NXB_E_INVALID;
    }
    nxb::wire::ModuleDefinition definition;
    definition.name = Text(def->name);
    definition.description = Text(def->description);
    // Levels are copied as given; nothing checks them here.
    for (size_t i = 0; i < def->category_count; ++i)
        definition.categories.push_back({Text(def->categories[i].name),
                                         Text(def->categories[i].description),
                                         def->categories[i].level});
    nxb::ModuleHandlers handlers;
    handlers.onCategory = def->on_category;
    handlers.listenerContext = def->listener_context;
    // The full action entry goes to the handlers and its texts go to the definition, in the same
    // order, so one index names both.
    for (size_t i = 0; i < def->action_count; ++i) {
        definition.actions.push_back(
            {Text(def->actions[i].name), Text(def->actions[i].description)});
        handlers.actions.push_back(def->actions[i]);
    }
    std::unique_ptr<nxb::ModuleClient> client;
    std::string message;
    const int result =
        nxb::ModuleClient::Connect(definition, std::move(handlers), &client, &message);
    if (result != NXB_OK) {
        CopyError(message, error, error_size);
        return result;
    }
    *module = new nxb_module{std::move(client)};
    // On success the caller's buffer holds an empty message.
    CopyError("", error, error_size);
    return NXB_OK;
}

int nxb_trace(nxb_module* module, uint32_t category, int level, const char* text, size_t length) {
    // A null text is allowed only with length 0, and it then becomes an empty view.
    if (module == nullptr || (text == nullptr && length > 0)) return NXB_E_INVALID;
    return module->client->Trace(category, level,
                                 std::string_view(text == nullptr ? "" : text, length));
}

int nxb_trace_str(nxb_module* module, uint32_t category, int level, const char* text) {
    return nxb_trace(module, category, level, text, text == nullptr ? 0 : std::strlen(text));
}

// A null module counts as disabled.
int nxb_enabled(const nxb_module* module, uint32_t category, int level) {
    return module != nullptr && module->client->Enabled(category, level) ? 1 : 0;
}

// A null module or name gives -1.
int nxb_category_index(const nxb_module* module, const char* name) {
    return module == nullptr || name == nullptr ? -1 : module->client->CategoryIndex(name);
}

int nxb_flush(nxb_module* module) {
    return module == nullptr ? NXB_E_INVALID : module->client->Flush();
}

// Deleting null does nothing, so unregistering a null module is harmless.
void nxb_unregister(nxb_module* module) {
    delete module;
}

}  // extern "C"
