// The command catalogue's names in list and combo boxes.
#include "qx/dmllist.h"

#include <string>
#include <vector>

#include "qx/catalogue.h"
#include "qx/dlgctl.h"
#include "qx/util_string.h"
#include "qxplat/controls.h"

using namespace qxplat;

namespace {

constexpr uint16_t kOutOfRoom = 3;

// Adds the lines in order; 3 when the control refuses one.
uint16_t add_lines(HWND window, const std::vector<std::string>& lines) {
    char cls[16] = {};
    GetClassName(window, cls, sizeof cls);
    // Any class other than "listbox", compared without case, is sent combo box messages.
    // LB_ERR/CB_ERR and LB_ERRSPACE/CB_ERRSPACE share the values -1 and -2, so the check below
    // serves both.
    const UINT add = STRCOMPAREI(cls, "listbox") == 0 ? LB_ADDSTRING : CB_ADDSTRING;
    for (const std::string& line : lines) {
        const LRESULT r = SendMessage(window, add, 0, reinterpret_cast<LPARAM>(line.c_str()));
        // Stops at the first line the control refuses. Lines added before it stay in the control.
        if (r == LB_ERR || r == LB_ERRSPACE) return kOutOfRoom;
    }
    return 0;
}

}  // namespace

QX_EXPORT uint16_t GETDMLFUNC(HWND window) {
    return add_lines(window, qx::dml_function_list_lines());
}

QX_EXPORT uint16_t GETDMLLIST(HWND window, uint16_t mode) {
    if (mode == DMLLIST_FUNCTIONS) return GETDMLFUNC(window);
    // Any mode other than the two known ones adds nothing and returns 0.
    if (mode != DMLLIST_COMMANDS) return 0;
    std::vector<std::string> names;
    for (uint16_t id : qx::dml_command_list_ids()) names.emplace_back(qx::dml_token(id)->name);
    return add_lines(window, names);
}

QX_EXPORT uint16_t DMLCOMMANDLIST(HWND list, const uint16_t* ids) {
    // A null or empty id list only clears the box.
    if (!ids || !*ids) {
        SendMessage(list, LB_RESETCONTENT, 0, 0);
        return 0;
    }
    // Redrawing is off while the box is refilled, and it is switched back on just before the last
    // id is added, so the box repaints once at the end.
    SendMessage(list, WM_SETREDRAW, FALSE, 0);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    for (; *ids; ++ids) {
        if (!ids[1]) SendMessage(list, WM_SETREDRAW, TRUE, 0);
        const DMLTOKENENTRY* t = qx::dml_token(*ids);
        // An id with no token entry adds an empty line, so the lines stay in step with the ids.
        DLGADDLBTEXT(list, qx::text_arg(t ? t->name : ""));
    }
    return 0;
}
