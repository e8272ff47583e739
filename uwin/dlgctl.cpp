// Dialog control routines: list and combo fills, OEM edit texts, placement,
// owner-drawn lines, the replace question.
#include "qx/dlgctl.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "qx/help.h"
#include "qx/resources.h"
#include "qx/util_dos.h"
#include "qxplat/charset.h"
#include "qxplat/dialogs.h"
#include "qxplat/gdi.h"
#include "winutil_internal.h"

using namespace qxplat;
using qx::uwin::ansi_text;

namespace {

constexpr size_t kTextRoom = 1024;    // converted texts
constexpr size_t kAppendRoom = 2050;  // DLGAPPEDIT
constexpr size_t kDrawTextMax = 80;   // owner-drawn lines
constexpr size_t kFileNameMax = 12;   // an 8.3 name
constexpr size_t kFormatMax = 80;
constexpr uint16_t kStrReplaceExisting = 20054;
constexpr uint16_t kMsgNameTooLong = 14;

std::string list_text(HWND list, int index) {
    // A bad index makes LB_GETTEXTLEN return a negative LB_ERR, which yields an empty string. The
    // extra byte holds the terminator, and the string is then cut to the length actually copied.
    LRESULT len = SendMessage(list, LB_GETTEXTLEN, WPARAM(index), 0);
    if (len < 0) return {};
    std::string s(size_t(len) + 1, '\0');
    LRESULT n = SendMessage(list, LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(s.data()));
    s.resize(n > 0 ? size_t(n) : 0);
    return s;
}

// The pointer is valid only while s lives; callers pass temporaries that last until the
// synchronous SendMessage returns.
LPARAM text_param(const std::string& s) {
    return reinterpret_cast<LPARAM>(s.c_str());
}

}  // namespace

QX_EXPORT int16_t DLGMOVEWND(HWND dialog, HWND control, int x, int y, int cx, int cy) {
    // Coordinates are in dialog units: cx and cy become right and bottom, and MapDialogRect then
    // turns the whole rectangle into pixels.
    RECT r{x, y, x + cx, y + cy};
    MapDialogRect(dialog, &r);
    return MoveWindow(control, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE) ? 1 : 0;
}

QX_EXPORT uint16_t DLGADDPREVDIR(HWND list) {
    // No second "[..]" is added when the list already starts with one.
    if (SendMessage(list, LB_GETCOUNT, 0, 0) > 0 && list_text(list, 0) == "[..]") return 0;
    char dir[80] = {};
    // A root such as "C:\", shorter than 4 characters, has no parent, so nothing is added; if
    // PATHCURDIR fails, the entry is still inserted.
    if (PATHCURDIR(dir) == 0 && std::strlen(dir) < 4) return 0;
    SendMessage(list, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("[..]"));
    return 0;
}

QX_EXPORT int16_t DLGGETOEM(HWND dialog, int item, char* buf, int max) {
    if (!buf || max <= 0) return 0;
    int n = GetDlgItemText(dialog, item, buf, max);
    // Only the n characters read are converted from ANSI to OEM, in place.
    AnsiToOemBuff(buf, buf, size_t(n));
    return int16_t(n);
}

QX_EXPORT HWND DLGSETOEM(HWND dialog, int item, QXTEXT text) {
    // An item of 0 addresses the dialog itself, which sets its caption.
    HWND w = item ? GetDlgItem(dialog, item) : dialog;
    if (!w) return nullptr;
    SetWindowText(w, text ? ansi_text(text, kTextRoom - 1).c_str() : "");
    return w;
}

QX_EXPORT uint16_t DLGPOSITION(HWND dialog, HWND owner, int x, int y, uint32_t size) {
    RECT wr{};
    GetWindowRect(dialog, &wr);
    // size packs the width in the high word and the height in the low word, so 0x012C00C8 means
    // 300 by 200; a zero in either half keeps the current size.
    int height = int(size & 0xFFFF), width = int(size >> 16);
    if (!height || !width) {
        width = wr.right - wr.left;
        height = wr.bottom - wr.top;
    }
    // When x and y are both zero, the dialog is centered over the owner's client area, or over the
    // desktop when there is no owner, and never placed left of or above that area's origin.
    if (x == 0 && y == 0) {
        HWND base = owner ? owner : GetDesktopWindow();
        RECT cr{};
        GetClientRect(base, &cr);
        POINT origin{0, 0};
        ClientToScreen(base, &origin);
        x = origin.x + std::max(0, (cr.right - width) / 2);
        y = origin.y + std::max(0, (cr.bottom - height) / 2);
    }
    const int screen_w = GetSystemMetrics(SM_CXSCREEN), screen_h = GetSystemMetrics(SM_CYSCREEN);
    // The dialog is moved back so its right and bottom edges stay on the screen.
    if (x + width > screen_w) x = screen_w - width;
    if (y + height > screen_h) y = screen_h - height;
    MoveWindow(dialog, x, y, width, height, TRUE);
    return SETHELPBUTTONS(dialog);
}

QX_EXPORT uint16_t DLGADDLBLIST(HWND list, LISTHEAD* nodes) {
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    if (!nodes || !nodes->first) return 0;
    SendMessage(list, WM_SETREDRAW, FALSE, 0);
    for (LISTNODE* n = nodes->first; n; n = n->next) {
        // Redraw stays off during the fill and is turned back on just before the last item is
        // added, so that final add repaints the list once.
        if (!n->next) SendMessage(list, WM_SETREDRAW, TRUE, 0);
        SendMessage(
            list, LB_ADDSTRING, 0,
            text_param(ansi_text(qx::text_arg(static_cast<const char*>(list_node_data(n))), kTextRoom - 1)));
    }
    return 0;
}

QX_EXPORT int16_t DLGADDLBTEXT(HWND list, QXTEXT text) {
    return int16_t(SendMessage(list, LB_ADDSTRING, 0, text_param(ansi_text(text, kTextRoom - 1))));
}

QX_EXPORT int16_t DLGINSLBTEXT(HWND list, QXTEXT text, int position) {
    return int16_t(
        SendMessage(list, LB_INSERTSTRING, WPARAM(position), text_param(ansi_text(text, kTextRoom - 1))));
}

QX_EXPORT int16_t DLGADDCBTEXT(HWND combo, QXTEXT text) {
    return int16_t(SendMessage(combo, CB_ADDSTRING, 0, text_param(ansi_text(text, kTextRoom - 1))));
}

QX_EXPORT uint16_t DLGUPDLBANSI(HWND list, int index, const char* ansi) {
    SendMessage(list, LB_DELETESTRING, WPARAM(index), 0);
    // The text is taken as ANSI and inserted without conversion, and the row is then selected.
    SendMessage(list, LB_INSERTSTRING, WPARAM(index), reinterpret_cast<LPARAM>(ansi ? ansi : ""));
    SendMessage(list, LB_SETCURSEL, WPARAM(index), 0);
    return 0;
}

QX_EXPORT uint16_t DLGMOVLBTEXT(HWND list, int from, int to) {
    SendMessage(list, WM_SETREDRAW, FALSE, 0);
    // The text is read back as it is already stored, so it is reinserted without conversion.
    std::string text = list_text(list, from);
    SendMessage(list, LB_DELETESTRING, WPARAM(from), 0);
    SendMessage(list, LB_INSERTSTRING, WPARAM(to), text_param(text));
    SendMessage(list, LB_SETCURSEL, WPARAM(to), 0);
    SendMessage(list, WM_SETREDRAW, TRUE, 0);
    // Redraw was off during the move, so the band of rows from the lower index to the higher one
    // is invalidated to repaint every shifted row.
    RECT a{}, b{}, band{};
    SendMessage(list, LB_GETITEMRECT, WPARAM(std::min(from, to)), reinterpret_cast<LPARAM>(&a));
    SendMessage(list, LB_GETITEMRECT, WPARAM(std::max(from, to)), reinterpret_cast<LPARAM>(&b));
    UnionRect(&band, &a, &b);
    InvalidateRect(list, &band, FALSE);
    return 0;
}

QX_EXPORT uint16_t DLGDRAWLBITEM(HWND dialog, const DRAWITEMSTRUCT* di) {
    if (!di) return 0;
    // In an owner-drawn list, selection changes are reported here, so LBN_SELCHANGE is posted to
    // the dialog as if the list had sent it.
    if (di->itemAction & ODA_SELECT)
        PostMessage(dialog, WM_COMMAND, MAKEWPARAM(WORD(di->CtlID), WORD(LBN_SELCHANGE)),
                    reinterpret_cast<LPARAM>(di->hwndItem));
    const RECT& r = di->rcItem;
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (di->itemAction & ODA_DRAWENTIRE) {
        std::string text = list_text(di->hwndItem, int(di->itemID));
        if (text.size() > kDrawTextMax) text.resize(kDrawTextMax);
        // A full draw fills the row with the DC's brush and writes at most 80 characters, then
        // inverts the row if it is selected and adds the focus frame if it has focus.
        PatBlt(di->hDC, r.left, r.top, w, h, PATCOPY);
        TextOut(di->hDC, r.left, r.top, text.c_str(), int(text.size()));
        if (di->itemState & ODS_SELECTED) PatBlt(di->hDC, r.left, r.top, w, h, DSTINVERT);
        if (di->itemState & ODS_FOCUS) DrawFocusRect(di->hDC, &r);
    } else {
        // Partial updates rely on toggling: both the inversion and the focus frame undo themselves
        // when drawn a second time.
        if (di->itemAction & ODA_SELECT) PatBlt(di->hDC, r.left, r.top, w, h, DSTINVERT);
        if (di->itemAction & ODA_FOCUS) DrawFocusRect(di->hDC, &r);
    }
    return 0;
}

QX_EXPORT uint16_t DLGENABLELIST(HWND dialog, const uint16_t* ids, int16_t enable) {
    // ids is a zero-terminated array; a null pointer does nothing.
    for (; ids && *ids; ++ids) EnableWindow(GetDlgItem(dialog, *ids), enable ? TRUE : FALSE);
    return 0;
}

QX_EXPORT uint16_t DLGHIDELIST(HWND dialog, const uint16_t* ids) {
    for (; ids && *ids; ++ids) {
        HWND w = GetDlgItem(dialog, *ids);
        EnableWindow(w, FALSE);
        ShowWindow(w, SW_HIDE);
    }
    return 0;
}

QX_EXPORT uint16_t DLGAPPEDIT(HWND dialog, int item, const char* text) {
    std::string ansi = text ? ansi_text(qx::text_arg(text), kAppendRoom - 1) : std::string();
    // A selection at 0x7FFF puts the caret past the end of the text, so EM_REPLACESEL appends.
    SendDlgItemMessage(dialog, item, EM_SETSEL, 0x7FFF, 0x7FFF);
    SendDlgItemMessage(dialog, item, EM_REPLACESEL, 0, text_param(ansi));
    return 0;
}

QX_EXPORT uint16_t DLGBELL(void) {
    MessageBeep(0);
    return 0;
}

QX_EXPORT uint16_t REPLACEFILEMSG(char* out, const char* path) {
    if (!out) return 0;
    const std::string format = qx::load_oem_string(kStrReplaceExisting).substr(0, kFormatMax);
    std::string name;
    if (path) {
        const char* p = path;
        // The name starts after the last \, / or :, so "C:\DOCS\REPORT.TXT" gives "REPORT.TXT",
        // and it is cut to 12 characters.
        for (const char* s = path; *s; ++s)
            if (*s == '\\' || *s == '/' || *s == ':') p = s + 1;
        name.assign(p, strnlen(p, kFileNameMax));
    }
    // The name takes the place of the first "%s"; the format is not handed to
    // a formatting routine.
    std::string text = format;
    if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, name);
    qx::uwin::copy_text(out, QX_REPLACEFILEMSG_ROOM, text);
    // An empty name, from a null path or a path ending in a separator, returns kMsgNameTooLong,
    // although out still receives the message.
    return name.empty() ? kMsgNameTooLong : 0;
}
