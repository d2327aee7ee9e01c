/* libnxb: registers one module (client driver) with the NXB core, traces its lines and
 * receives the switches the core pushes, so that lines are filtered before they are sent. */
#ifndef NXB_NXB_H
#define NXB_NXB_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define NXB_API __attribute__((visibility("default")))
#else
#define NXB_API
#endif

enum nxb_result {
    NXB_OK = 0,
    NXB_E_INVALID = 1,     /* a name, text or number does not fit the limits */
    NXB_E_UNAVAILABLE = 2, /* no core runs in the NXB directory */
    NXB_E_REFUSED = 3,     /* the core refused the registration */
    NXB_E_CLOSED = 4       /* no core has the module now, or this is a forked child's copy */
};

#define NXB_MAX_NAME 5
#define NXB_MAX_MODULE_DESCRIPTION 64
#define NXB_MAX_DESCRIPTION 60
#define NXB_MAX_CATEGORIES 32
#define NXB_MAX_ACTIONS 32
#define NXB_MAX_LEVEL 10
/* Trace without a category: only the global and the module's debug switch apply. */
#define NXB_NO_CATEGORY 0xFFFFFFFFu

typedef struct nxb_module nxb_module;

/* Runs on the library's own thread. */
typedef void (*nxb_action_handler)(void* context, uint32_t p1, uint32_t p2, uint32_t p3);
typedef void (*nxb_category_listener)(void* context, unsigned index, const char* name, int enabled,
                                      int level);

typedef struct {
    const char* name;        /* 1 to 5 characters, no blanks */
    const char* description; /* up to 60 characters */
    int level;               /* 0..10; 0 starts the category switched off */
} nxb_category_def;

typedef struct {
    const char* name;
    const char* description;
    nxb_action_handler handler;
    void* context;
} nxb_action_def;

typedef struct {
    const char* name;        /* 1 to 5 characters, no blanks */
    const char* description; /* up to 64 characters */
    const nxb_category_def* categories;
    size_t category_count; /* up to 32 */
    const nxb_action_def* actions;
    size_t action_count;               /* up to 32 */
    nxb_category_listener on_category; /* called after every change of a category; may be NULL */
    void* listener_context;
} nxb_module_def;

/* Registers the module with the core of the NXB directory. On failure *module is NULL and
 * error (when not NULL) holds a message; nothing is ever cut to fit. When the core goes away
 * later, the module goes on and registers again with the next core that answers, with its
 * categories as they stand; lines traced meanwhile are reported to the monitor as lost.
 * The module belongs to the process that registered it: in a child forked after this call,
 * trace calls and nxb_flush return NXB_E_CLOSED, and nxb_unregister only frees the child's copy. */
NXB_API int nxb_register(const nxb_module_def* def, nxb_module** module, char* error,
                         size_t error_size);

/* Traces text in a category (its index in the definition, or NXB_NO_CATEGORY) at a level
 * 1..10. Lines that the switches filter out are dropped here and return NXB_OK. A line that
 * cannot be handed on (no room while the monitor lags, no core for the moment) returns NXB_OK
 * as well and is counted, and the monitor shows the count as lost lines. */
NXB_API int nxb_trace(nxb_module* module, uint32_t category, int level, const char* text,
                      size_t length);
NXB_API int nxb_trace_str(nxb_module* module, uint32_t category, int level, const char* text);

/* Whether a line of this category and level would pass the switches now. */
NXB_API int nxb_enabled(const nxb_module* module, uint32_t category, int level);

/* The index of the category with this name (compared without regard to case), or -1. */
NXB_API int nxb_category_index(const nxb_module* module, const char* name);

/* Returns when every line traced before has been handed to the core; NXB_E_CLOSED while no core
 * has the module. */
NXB_API int nxb_flush(nxb_module* module);

/* Flushes, leaves the core and frees the module. */
NXB_API void nxb_unregister(nxb_module* module);

#ifdef __cplusplus
}
#endif

#endif
