// The window utilities' services as the shell calls them.
#include "shell/utilhooks.h"

#include <cstring>

#include "qx/fileops.h"
#include "qx/reqdlg.h"
#include "shell/frame.h"
#include "shell/prefs.h"
#include "qx/appstate.h"

namespace qx::shell {

namespace {

// The listing's lines reach the shell's output procedure, handed over as
// the listing's data word.
uint16_t pass_line(const char* text, uint16_t code, uintptr_t data) {
    auto output = reinterpret_cast<ListingOutput>(data);
    return uint16_t(output(code, text));
}

uint16_t list_directory(ListingOutput output, const char* path, uint16_t option) {
    return DIRECTORYLIST(pass_line, path, &PREFS.date_format, int16_t(option), MAINHEAP,
                         reinterpret_cast<uintptr_t>(output));
}

uint16_t files_dialog(const char* title, char* file, uint16_t size) {
    // The dialog writes a full path of up to 66 characters and its end.
    char path[80] = {};
    if (FILESDIALOG(HWNDFRAME, reinterpret_cast<QXTEXT>(title), path, nullptr) != 1) return 0;
    if (!size || std::strlen(path) >= size) return 0;
    std::strcpy(file, path);
    return 1;
}

uint16_t copy_file(qxplat::HWND owner, const char* title, const char* source, const char* target, uint16_t ask) {
    return FILECOPY(owner, reinterpret_cast<QXTEXT>(title), source, target, int16_t(ask));
}

UtilityHooks library() {
    return UtilityHooks{AUTODIALOG, list_directory, files_dialog, copy_file};
}

UtilityHooks g_hooks = library();

}  // namespace

UtilityHooks& utility_hooks() {
    return g_hooks;
}

void reset_utility_hooks() {
    g_hooks = library();
}

}  // namespace qx::shell
