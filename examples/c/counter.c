/* An NXB module in C: registers "CEX" with two categories and an action, then traces one
 * numbered line every tenth of a second until it has traced LINES lines (default: until it is
 * interrupted). A monitor switches the categories and levels and runs the action "mark".
 *
 *   cc -o counter counter.c $(pkg-config --cflags --libs nxb)
 *   ./counter 50
 */
#include <nxb/nxb.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { CATEGORY_LOOP, CATEGORY_MARK };

/* Set once registered; the action may run on the library's thread before that. */
static _Atomic(nxb_module*) registered;

/* Runs on the library's thread when a monitor runs "mark" with three numbers. */
static void mark(void* context, uint32_t p1, uint32_t p2, uint32_t p3) {
    nxb_module* module = atomic_load(&registered);
    char text[64];
    (void)context;
    if (module == NULL) return;
    snprintf(text, sizeof text, "mark %u %u %u", p1, p2, p3);
    nxb_trace_str(module, CATEGORY_MARK, 1, text);
}

int main(int argc, char** argv) {
    const long lines = argc > 1 ? atol(argv[1]) : 0;
    const nxb_category_def categories[] = {{"loop", "One line per turn of the loop", 10},
                                           {"mark", "Lines the action traces", 10}};
    const nxb_action_def actions[] = {{"mark", "Trace the three numbers", mark, NULL}};
    const nxb_module_def def = {"CEX", "Example module in C", categories, 2, actions, 1, NULL,
                                NULL};
    nxb_module* module = NULL;
    char error[256];
    if (nxb_register(&def, &module, error, sizeof error) != NXB_OK) {
        fprintf(stderr, "counter: %s\n", error);
        return 1;
    }
    atomic_store(&registered, module);
    const struct timespec tenth = {0, 100000000};
    for (long i = 1; lines == 0 || i <= lines; ++i) {
        char text[64];
        snprintf(text, sizeof text, "C example line %ld", i);
        /* Level 1 passes while the category is enabled; level 5 only at levels 5 and up. */
        nxb_trace_str(module, CATEGORY_LOOP, i % 10 == 0 ? 5 : 1, text);
        nanosleep(&tenth, NULL);
    }
    atomic_store(&registered, NULL);
    nxb_unregister(module); /* returns once every line reached the core */
    return 0;
}
