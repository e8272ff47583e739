// Window contexts: the frame's and one per data window, nodes of WINDOWLIST.
#include "shell/context.h"

#include <cstring>

#include "qx/util_list.h"
#include "qxplat/user.h"
#include "shell/runport.h"
#include "shell/shellstate.h"
#include "shell/textarea.h"

using namespace qxplat;

namespace qx::shell {

namespace {

// The context that was current before the switch in progress.
WINDOWCONTEXT* g_saved = nullptr;

// Flags that follow the user from one context to the next: 0x80 of the
// display flags and 0x80, 0x02, 0x10, 0x20 of the flag byte after them.
constexpr uint16_t kCarriedFlags = 0x0080 | 0xB200;

void make_current(WINDOWCONTEXT* c) {
    CURWINDOW = c;
    if (MAINSESSION) MAINSESSION->client_ptr = &c->lock_client;
    run_port().window_changed(c);
}

struct Call {
    CONTEXTPROC procedure;
    void* argument;
    uint16_t result;
};

void run_call(void* v) {
    auto* call = static_cast<Call*>(v);
    call->result = call->procedure(call->argument);
}

}  // namespace

WINDOWCONTEXT* new_window_context(HWND window, uint16_t text_rows) {
    LISTNODE* node = nullptr;
    if (LISTADDNODE(&WINDOWLIST, nullptr, WINDOWLIST.last, &node) || !node) return nullptr;
    auto* c = reinterpret_cast<WINDOWCONTEXT*>(node);
    std::memset(reinterpret_cast<char*>(c) + sizeof(LISTNODE), 0, sizeof(WINDOWCONTEXT) - sizeof(LISTNODE));
    c->window = window;
    if (const WINDOWCONTEXT* from = CURWINDOW) {
        std::memcpy(c->title, from->title, sizeof c->title);
        c->view = uint16_t(from->view & ~WCV_FORM);
        c->flags = uint16_t(from->flags & ~WCF_NOT_INHERITED);
    } else {
        c->view = WCV_RECORD;
    }
    c->fixed_width = c->fixed_height = -1;
    c->edit_text_colour = c->edit_back_colour = -1;
    c->output_window = window;
    // The engine makes its file objects as nodes of this list.
    if (LISTINIT(&c->open_files, sizeof(FILEOBJECT), LIST_INDEXED | LIST_KEYED | LIST_ZEROFILL | LIST_KIND_NATIONAL,
                 FILELISTHEAP) ||
        init_text_area(c, text_rows)) {
        LISTDELETE(&WINDOWLIST, node);
        return nullptr;
    }
    return c;
}

void free_window_context(WINDOWCONTEXT* c) {
    if (!c) return;
    free_text_area(c);
    if (c->open_files.node_size) LISTDELETE(&c->open_files, nullptr);
    if (g_saved == c) g_saved = nullptr;
    if (CURWINDOW == c) {
        if (g_saved) {
            make_current(g_saved);
            g_saved = nullptr;
        } else if (FRAMECONTEXT && FRAMECONTEXT != c) {
            ACTIVATEWINDOWCONTEXT(FRAMECONTEXT);
        } else {
            CURWINDOW = nullptr;
            run_port().window_changed(nullptr);
        }
    }
    if (ACTIVEWINDOW == c) ACTIVEWINDOW = CURWINDOW;
    if (FRAMECONTEXT == c) FRAMECONTEXT = nullptr;
    LISTDELETE(&WINDOWLIST, &c->link);
}

WINDOWCONTEXT* window_context(HWND window) {
    return window && IsWindow(window) ? reinterpret_cast<WINDOWCONTEXT*>(GetWindowLongPtr(window, 0)) : nullptr;
}

}  // namespace qx::shell

using namespace qx::shell;

extern "C" {

uint16_t WITHWINDOWCONTEXT(WINDOWCONTEXT* context, CONTEXTPROC procedure, void* argument) {
    if (context == CURWINDOW) return procedure(argument);
    if (g_saved) return 467;
    g_saved = CURWINDOW;
    make_current(context);
    Call call{procedure, argument, 0};
    uint16_t caught = run_port().trap(0x41FF, run_call, &call);
    if (CURWINDOW == context && g_saved) make_current(g_saved);
    g_saved = nullptr;
    if (caught) raise_error(nullptr, caught);
    return call.result;
}

void CARRYWINDOWFLAGS(WINDOWCONTEXT* from) {
    if (!from || !CURWINDOW || from == CURWINDOW) return;
    CURWINDOW->flags = uint16_t((CURWINDOW->flags & ~kCarriedFlags) | (from->flags & kCarriedFlags));
}

void ACTIVATEWINDOWCONTEXT(WINDOWCONTEXT* context) {
    if (!context) return;
    WINDOWCONTEXT* previous = CURWINDOW;
    make_current(context);
    ACTIVEWINDOW = context;
    context->output_window = context->window;
    CARRYWINDOWFLAGS(previous);
}

}  // extern "C"
