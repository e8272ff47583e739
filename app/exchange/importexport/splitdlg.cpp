// The Split Files dialog (16036): the names of the file for the records
// that satisfy the file's condition and of the file for the others.
#include <cstring>
#include <string>
#include <utility>

#include "exchange/exchange.h"
#include "exchange/filedialogs/common.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qxplat/charset.h"

using namespace qxplat;
using namespace qx::exchange::fd;

namespace {

// kMatching and kOthers are the ids of the two edit controls. kNameMax caps each edit at 74
// characters and is also the limit item_text reads on OK.
constexpr int kMatching = 102, kOthers = 104;
constexpr uint16_t kNameMax = 74;

// These are the caller's two name buffers. lp carries them into WM_INITDIALOG, keep_record
// attaches them to the dialog, and record_of hands them back for later messages.
struct SplitNames {
    char* first;
    char* second;
};

}  // namespace

extern "C" BOOL SPLITPROC(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        keep_record(dlg, reinterpret_cast<void*>(lp), 594);
        send(dlg, kMatching, EM_LIMITTEXT, kNameMax);
        send(dlg, kOthers, EM_LIMITTEXT, kNameMax);
        DLGPOSITION(dlg, HWNDFRAME, 0, 0, 0);
        return TRUE;
    }
    // A message that finds no record attached is left to the default handling.
    auto* names = record_of<SplitNames>(dlg);
    if (!names) return FALSE;
    if (msg == WM_DESTROY) {
        drop_record(dlg);
        return FALSE;
    }
    if (msg != WM_COMMAND) return FALSE;
    switch (LOWORD(wp)) {
        case IDOK:
            // On OK each edit's text is copied with its terminator into its buffer and converted
            // in place from ANSI to OEM. Both buffers are always written, so an empty edit gives
            // an empty name.
            for (auto [id, out] : {std::pair{kMatching, names->first}, std::pair{kOthers, names->second}}) {
                const std::string text = item_text(dlg, id, kNameMax);
                std::memcpy(out, text.c_str(), text.size() + 1);
                AnsiToOem(out, out);
            }
            EndDialog(dlg, 1);
            return TRUE;
        case IDCANCEL: EndDialog(dlg, 0); return TRUE;
        default: return FALSE;
    }
}

namespace qx::exchange {

// Both names start empty, so a cancelled dialog leaves two empty strings. The result is 1 only
// when the dialog ended with EndDialog(dlg, 1), and 0 otherwise.
uint16_t split_dialog(char* first, char* second) {
    first[0] = second[0] = 0;
    SplitNames names{first, second};
    return qx::host::run_dialog_template(16036, SPLITPROC, reinterpret_cast<intptr_t>(&names)) == 1 ? 1 : 0;
}

}  // namespace qx::exchange
