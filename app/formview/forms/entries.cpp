// What the shell and the views ask of forms: opening a form named at start,
// closing a window's form before its files, binding a form again.
#include "records/records.h"
#include "formview/forms/forms.h"
#include "formview/forms/internal.h"
#include "formview/views.h"
#include "ports/evaluation.h"
#include "qx/errortext.h"

using namespace qx::host;

namespace qx::formview {

uint16_t open_form(const char* name) {
    uint16_t result = 0;
    const uint16_t e = catch_errors(TRAP_CALLBACK, [&] { result = OPENFORM(name, 0, 1); });
    return e ? e : result;
}

uint16_t close_files_form(WINDOWCONTEXT* window, uint16_t ask) {
    if (!window || !window->form) return 0;
    const uint16_t e = catch_errors(TRAP_CALLBACK, [&] { close_window_form(window, ask); });
    if (e) return e;
    // An OnUnload that cancelled keeps the form, and with it the files.
    return window->form ? 1035 : 0;
}

uint16_t rebind_window_form(WINDOWCONTEXT* window) {
    if (!window || !window->form) return 0;
    uint16_t result = 0;
    const uint16_t e = catch_errors(TRAP_CALLBACK, [&] { result = REBINDFORM(window_slot(window)); });
    return e ? e : result;
}

}  // namespace qx::formview
