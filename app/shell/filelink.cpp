// The shell and the file layer.
#include "shell/filelink.h"

#include <cstring>

#include "records/records.h"
#include "qx/resources.h"
#include "shell/layout.h"
#include "shell/msgbox.h"
#include "formview/formview.h"
#include "interp/interp.h"
#include "qx/appstate.h"
#include "shell/windows.h"

namespace qx::shell {

namespace {

struct CloseCall {
    WINDOWCONTEXT* window;
};

// Closes every open file of the window; a failed close has been shown and
// is raised once the file is gone.
void close_all(void* arg) {
    WINDOWCONTEXT* w = static_cast<CloseCall*>(arg)->window;
    while (LISTNODE* first = w->open_files.first) {
        CLOSEDBFILE(reinterpret_cast<FILEOBJECT*>(first), 0, 0);
        if (w->open_files.first == first) break;
    }
}

uint16_t close_window_files(WINDOWCONTEXT* w) {
    if (!w || !w->open_files.node_size) return 0;
    uint16_t first = 0;
    // Each file is closed even when one before it failed.
    while (LISTNODE* before = w->open_files.first) {
        CloseCall call{w};
        const uint16_t e = qx::interp::run_trapped(TRAP_CALLBACK, close_all, &call);
        if (e && !first) first = e;
        if (w->open_files.first == before) break;  // a file that would not go
    }
    return first;
}

}  // namespace

uint16_t view_call(uint16_t operation, WINDOWCONTEXT* window, intptr_t argument) {
    switch (operation) {
        case VIEW_CLOSE_FILES: {
            // A form that stays (a cancelled question or OnUnload) keeps its files.
            if (const uint16_t views = qx::formview::view_call(operation, window, argument)) return views;
            return close_window_files(window);
        }
        case VIEW_FREE_HANDLES: {
            uint16_t count = 0;
            return FREEFILEHANDLES(&count);
        }
        default: return qx::formview::view_call(operation, window, argument);
    }
}

bool password_request(const char* file_name, uint16_t flags, char* answer, uint16_t size) {
    if (!size) return false;
    HELPCONTEXT = 592;
    const uint16_t length = uint16_t(size - 1 < 10 ? size - 1 : 10);
    answer[0] = 0;
    return AUTODIALOGBOX(20135, reinterpret_cast<QXTEXT>(file_name), answer, length, nullptr, flags, 0) == 1;
}

void status_note(uint16_t string_id) {
    char text[81] = {};
    QXLOADOEMSTRING(string_id, text, sizeof text);
    ERRORBOX(text, 0x200);
}


void lock_notice(WINDOWCONTEXT* window, uint16_t message, uint32_t watch_id) {
    struct Call {
        WINDOWCONTEXT* window;
        uint16_t message;
        uint32_t id;
    } call{window, message, watch_id};
    // A refresh that fails is reported as the run loop reports errors.
    uint16_t e = qx::interp::run_trapped(
        TRAP_CALLBACK, [](void* a) {
            auto* c = static_cast<Call*>(a);
            REFRESHWATCHEDRECORD(c->window, c->message, c->id);
        },
        &call);
    if (e) REPORTERROR(4, e);
}

}  // namespace qx::shell
