// The list requester: a window of ten rows over the records of its source,
// moved by the scroll buttons and the list's keys, and a value field that
// receives the chosen row's key; the source a program's list request sets.
#include "shell/listreq.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "interp/shellport.h"
#include "qx/buttonface.h"
#include "qx/dlgctl.h"
#include "qx/msgbox.h"
#include "qx/resources.h"
#include "qx/stockobj.h"
#include "qxplat/charset.h"
#include "qxplat/controls.h"
#include "shell/msgbox.h"
#include "shell/output.h"
#include "qx/appstate.h"

using namespace qxplat;

extern "C" {
// The reader and column layout every row is read through; set_request_list fills it before a
// request.
LISTREQSOURCE LISTSOURCE = {};
}

namespace qx::shell {

namespace {

// The list always holds this many entries: rows past the source's end are added as empty strings.
constexpr int kRows = 10;
// A cap on a row's characters, whatever row_width asks for.
constexpr size_t kRowMax = 128;

enum : int {
    ID_PROMPT = 100,
    ID_PROMPT2 = 101,
    ID_EDIT = 102,
    ID_LIST = 103,
    ID_ONEBACK = 106,
    ID_ONEON = 107,
    ID_TENBACK = 108,
    ID_TENON = 109,
    ID_FIRST = 115,
    ID_LAST = 116,
    ID_EDIT2 = 120,
    ID_EDIT5 = 121,
    ID_CLEAR = 3,
};

// One shown row: used is false past the source's end, pos is where read_window and step read on
// from, and text is in OEM characters.
struct Row {
    bool used = false;
    std::string text;
    LISTROWPOS pos{};
};

// The requester that is up (only one can be).
struct Requester {
    // Set by run_list_requester before the dialog starts and read by GENREQ and layout; null
    // outside a run.
    GenericRequest* request = nullptr;
    HWND dialog = nullptr;
    HWND list = nullptr;
    HWND value = nullptr;
    // The list box's own procedure, kept when LISTPROC replaces it and put back on WM_DESTROY.
    WNDPROC list_proc = nullptr;
    std::array<Row, kRows> rows;
    // The working value: it starts as the caller's text, seeds the first key search, and is
    // replaced from the value field only on OK.
    std::string answer;  // OEM
} g_req;

struct Button {
    int id;
    uint16_t bitmap;
};
// Each owner-drawn scroll button's bitmap; this order is also their left-to-right order under the
// list.
constexpr Button kButtons[] = {{ID_FIRST, 15330}, {ID_TENBACK, 15340}, {ID_ONEBACK, 15332},
                               {ID_ONEON, 15334}, {ID_TENON, 15341},   {ID_LAST, 15336}};

// A row's text: the first value, then each further value after a tab (a
// blank with fixed-width columns), each cut to its width with fixed-width
// columns, the whole at most the row width.
std::string row_text(const char* const values[4], uint16_t count) {
    const LISTREQSOURCE& s = LISTSOURCE;
    std::string text;
    for (uint16_t i = 0; i < count && i < 4; ++i) {
        std::string v = values[i] ? values[i] : "";
        // With fixed columns each value is padded or cut to its width: width 5 turns "AB" into "AB
        // ".
        if (s.fixed && s.widths[i]) v.resize(s.widths[i], ' ');
        if (i) text += s.fixed ? ' ' : '\t';
        text += v;
    }
    // A row_width of 0 means 72, and any width is capped at kRowMax: 200 gives 128.
    size_t width = std::min<size_t>(s.row_width ? s.row_width : 72, kRowMax);
    if (text.size() > width) text.resize(width);
    return text;
}

bool read_row(uint16_t mode, const LISTROWPOS* at, const char* key, Row* row) {
    if (!LISTSOURCE.read) return false;
    const char* values[4] = {};
    uint16_t count = 0;
    LISTROWPOS pos{};
    // Any nonzero code from the reader means no record, and the row is left as it was.
    if (LISTSOURCE.read(LISTSOURCE.data, mode, at, key, &pos, values, &count)) return false;
    row->used = true;
    row->pos = pos;
    row->text = row_text(values, count);
    return true;
}

void fill_list() {
    SendMessage(g_req.list, WM_SETREDRAW, FALSE, 0);
    // The selected index is kept across LB_RESETCONTENT, so the highlight stays on the same line
    // while the records move under it.
    int selected = int(SendMessage(g_req.list, LB_GETCURSEL, 0, 0));
    SendMessage(g_req.list, LB_RESETCONTENT, 0, 0);
    for (const Row& r : g_req.rows) {
        std::string ansi(r.text.size(), '\0');
        // Rows are kept in OEM characters and converted to ANSI only for the list box.
        OemToAnsiBuff(r.text.data(), ansi.data(), r.text.size());
        SendMessage(g_req.list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ansi.c_str()));
    }
    if (selected >= 0) SendMessage(g_req.list, LB_SETCURSEL, WPARAM(selected), 0);
    SendMessage(g_req.list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(g_req.list, nullptr, TRUE);
}

// Reads the window of rows from one first row on.
void read_window(uint16_t mode, const char* key) {
    // Every row is cleared first, so rows the source cannot fill read as unused.
    for (Row& r : g_req.rows) r = Row{};
    if (!read_row(mode, nullptr, key, &g_req.rows[0])) {
        // A key that finds nothing puts the last record at the top of the window.
        if (mode == LRS_KEY) read_row(LRS_LAST, nullptr, nullptr, &g_req.rows[0]);
    }
    // Each row is read from the one before it and the loop stops at the first failure, so rows
    // after a gap stay unused.
    for (int i = 1; i < kRows && g_req.rows[i - 1].used; ++i)
        read_row(LRS_NEXT, &g_req.rows[i - 1].pos, nullptr, &g_req.rows[i]);
}

int last_used() {
    int last = -1;
    for (int i = 0; i < kRows; ++i)
        if (g_req.rows[i].used) last = i;
    return last;
}

// One record on (or back); false when nothing follows (precedes).
bool step(bool forward) {
    Row row;
    if (forward) {
        int last = last_used();
        // Stepping on needs a full window: once the end shows in a lower row, the window stays
        // where it is.
        if (last < 0 || last < kRows - 1) return false;
        if (!read_row(LRS_NEXT, &g_req.rows[size_t(last)].pos, nullptr, &row)) return false;
        // Rotating left drops the top row and frees the bottom slot for the new record; going
        // back, the rotation right drops the bottom row instead.
        std::rotate(g_req.rows.begin(), g_req.rows.begin() + 1, g_req.rows.end());
        g_req.rows[kRows - 1] = row;
    } else {
        if (!g_req.rows[0].used || !read_row(LRS_PREV, &g_req.rows[0].pos, nullptr, &row)) return false;
        std::rotate(g_req.rows.rbegin(), g_req.rows.rbegin() + 1, g_req.rows.rend());
        g_req.rows[0] = row;
    }
    return true;
}

void scroll_command(int id) {
    switch (id) {
        case ID_ONEBACK: step(false); break;
        case ID_ONEON: step(true); break;
        // Ten single steps stopping at the first failure, so near either end the window moves by
        // fewer than ten records.
        case ID_TENBACK:
            for (int i = 0; i < kRows && step(false); ++i) {
            }
            break;
        case ID_TENON:
            for (int i = 0; i < kRows && step(true); ++i) {
            }
            break;
        case ID_FIRST: read_window(LRS_FIRST, nullptr); break;
        // Reading from the last record fills only row 0; up to nine steps back then put the last
        // record at the bottom: with 25 records the rows show 16 to 25.
        case ID_LAST:
            read_window(LRS_LAST, nullptr);
            for (int i = 0; i < kRows - 1 && step(false); ++i) {
            }
            break;
        // Ids other than the scroll buttons return here without refilling the list.
        default: return;
    }
    fill_list();
}

std::string first_value(int row) {
    if (row < 0 || row >= kRows) return "";
    const std::string& t = g_req.rows[size_t(row)].text;
    // The key is the text before the first tab; fixed columns are joined by blanks, so there the
    // whole row comes back.
    size_t tab = t.find('\t');
    return t.substr(0, tab);
}

void enable_ok() {
    // OK is enabled only while the value field holds text.
    EnableWindow(GetDlgItem(g_req.dialog, IDOK), GetWindowTextLength(g_req.value) > 0);
}

// Horizontal dialog units to pixels, needed because the buttons are placed in pixels.
int du_x(HWND dialog, int units) {
    RECT r{0, 0, units, 0};
    MapDialogRect(dialog, &r);
    return r.right;
}

// Places a control in dialog units.
void place(HWND dialog, HWND control, int x, int y, int cx, int cy) {
    if (control) DLGMOVEWND(dialog, control, x, y, cx, cy);
}

void layout(HWND dialog) {
    GenericRequest& r = *g_req.request;
    // Kind bit 0x400 shows the list in the fixed system font.
    const bool fixed = (r.kind & 0x400) != 0;
    int y = 4;
    char prompt[81] = {};
    GETANSISTRING(r.first, prompt);
    HWND p = GetDlgItem(dialog, ID_PROMPT);
    SetWindowText(p, prompt);
    place(dialog, p, 4, y, std::max<int>(int(std::strlen(prompt)) * 4, 8), 8);
    y += 10;
    if (r.second) {
        char second[81] = {};
        GETANSISTRING(r.second, second);
        RECT rc{4, y, 4 + std::max<int>(int(std::strlen(second)) * 4, 8), y + 8};
        MapDialogRect(dialog, &rc);
        CreateWindow("STATIC", second, WS_CHILD | WS_VISIBLE, rc.left, rc.top, rc.right - rc.left,
                     rc.bottom - rc.top, dialog, reinterpret_cast<HMENU>(uintptr_t(ID_PROMPT2)), 0, nullptr);
        y += 10;
    }
    if (fixed) SendMessage(g_req.list, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(SYSTEM_FIXED_FONT)), 0);
    // The list is max_length plus 3 characters wide, kept between 21 and 72, at 4 units each:
    // max_length 40 gives 172 units.
    const int chars = std::clamp(int(r.max_length) + 3, 21, 72);
    const int list_w = chars * 4;
    place(dialog, g_req.list, 4, y, list_w, 84);
    y += 86;
    // The scroll buttons, 30 by 22 pixels, centred under the list.
    const int list_px = du_x(dialog, list_w);
    // Over 179 pixels all six buttons show, over 119 the four without First and Last, otherwise
    // only one back and one on.
    const bool all = list_px > 179, four = list_px > 119;
    std::vector<int> shown;
    for (const Button& b : kButtons) {
        bool show = all || (four && b.id != ID_FIRST && b.id != ID_LAST) || b.id == ID_ONEBACK || b.id == ID_ONEON;
        HWND w = GetDlgItem(dialog, b.id);
        ShowWindow(w, show ? SW_SHOW : SW_HIDE);
        if (show) shown.push_back(b.id);
    }
    RECT list_rc;
    GetWindowRect(g_req.list, &list_rc);
    POINT origin{list_rc.left, list_rc.bottom};
    ScreenToClient(dialog, &origin);
    // Centring: a 150-pixel list with four 30-pixel buttons starts them 15 pixels in from its left
    // edge.
    int x = origin.x + (list_px - int(shown.size()) * 30) / 2;
    for (int id : shown) {
        MoveWindow(GetDlgItem(dialog, id), x, origin.y + 2, 30, 22, TRUE);
        x += 30;
    }
    RECT unit{0, 0, 4, 8};
    MapDialogRect(dialog, &unit);
    // The buttons' 26 pixels plus their 2-pixel gap, turned into vertical dialog units rounded up:
    // 16 pixels per 8 units gives 13, then 2 more; the max keeps the divisor from being zero.
    y += (26 * 8 + unit.bottom - 1) / std::max<int>(1, int(unit.bottom)) + 2;
    // Tab stops from the column widths.
    if (r.kind & 0x100) {
        int stops[10];
        int at = 0;
        for (int i = 0; i < 10; ++i) {
            int w = i < 3 ? LISTSOURCE.widths[i] : -1;
            // Each stop adds to the last by the column's width: over 10 gives 4 units a character,
            // 8 to 10 gives 6, 5 to 7 gives 7, 1 to 4 gives 9, else 4; widths 12, 6 and 3 give 48,
            // 90, 117, then 121 on.
            int d = w < 0 ? 4 : w > 10 ? w * 4 : w >= 8 ? w * 6 : w >= 5 ? w * 7 : w >= 1 ? w * 9 : 4;
            at += d;
            stops[i] = at;
        }
        SendMessage(g_req.list, LB_SETTABSTOPS, 10, reinterpret_cast<LPARAM>(stops));
    }
    // The value field.
    g_req.value = nullptr;
    for (int id : {ID_EDIT, ID_EDIT2, ID_EDIT5}) ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
    if (r.max_length) {
        const int len = r.max_length;
        // Up to 100 characters take one line, 120 two, 180 three, 240 four, longer five; two to
        // four lines share ID_EDIT2.
        int lines = len <= 100 ? 1 : len <= 120 ? 2 : len <= 180 ? 3 : len <= 240 ? 4 : 5;
        int id = lines == 1 ? ID_EDIT : lines == 5 ? ID_EDIT5 : ID_EDIT2;
        g_req.value = GetDlgItem(dialog, id);
        // 19 characters up to length 17, else length plus one, at most 60, at 4 units each; three
        // lines are 36 less 4 units high.
        int width = std::min(len <= 17 ? 19 : len + 1, 60) * 4;
        place(dialog, g_req.value, 4, y, width, 12 * lines - (lines > 1 ? 2 * (lines - 1) : 0));
        ShowWindow(g_req.value, SW_SHOW);
        SendMessage(g_req.value, EM_LIMITTEXT, len, 0);
        std::string ansi(g_req.answer.size(), '\0');
        OemToAnsiBuff(g_req.answer.data(), ansi.data(), ansi.size());
        SetWindowText(g_req.value, ansi.c_str());
        y += 12 * lines + 4;
    }
    // OK and Cancel under it.
    char cancel[32] = {};
    // String 20526 is the button's text, and "Cancel" stands in when it is empty.
    GETANSISTRING(20526, cancel);
    RECT cr{54, y, 94, y + 14};
    MapDialogRect(dialog, &cr);
    CreateWindow("BUTTON", cancel[0] ? cancel : "Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP, cr.left, cr.top,
                 cr.right - cr.left, cr.bottom - cr.top, dialog, reinterpret_cast<HMENU>(uintptr_t(IDCANCEL)), 0,
                 nullptr);
    place(dialog, GetDlgItem(dialog, IDOK), 4, y, 40, 14);
    y += 18;
    // At least 84 units, else the list plus a 4-unit margin on each side.
    const int width = std::max(84, list_w + 8);
    RECT whole{0, 0, width, y};
    MapDialogRect(dialog, &whole);
    // Widened by the frame and caption so that the client area is the size worked out.
    AdjustWindowRect(&whole, DWORD(GetWindowLong(dialog, GWL_STYLE)), FALSE);
    SetWindowPos(dialog, nullptr, 0, 0, whole.right - whole.left, whole.bottom - whole.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    DLGPOSITION(dialog, r.owner, r.x, r.y, 0);
}

void draw_button(const DRAWITEMSTRUCT* di) {
    for (const Button& b : kButtons) {
        if (int(di->CtlID) != b.id) continue;
        // Disabled is tested before pressed, so a disabled button never draws pressed.
        uint16_t state = (di->itemState & ODS_DISABLED) ? BUTTON_DISABLED
                         : (di->itemState & ODS_SELECTED) ? BUTTON_PRESSED
                                                          : BUTTON_NORMAL;
        const RECT& r = di->rcItem;
        FDRAWBUTTON(di->hDC, r.left, r.top, r.right - 1, r.bottom - 1, b.bitmap, 0, uint16_t(r.right - r.left),
                    uint16_t(r.bottom - r.top), 0, state);
        if (di->itemState & ODS_FOCUS) {
            RECT f = r;
            InflateRect(&f, -4, -4);
            DrawFocusRect(di->hDC, &f);
        }
    }
}

void finish(HWND dialog, bool ok) {
    int result = 0;
    if (ok && g_req.value) {
        char ansi[512] = {};
        GetWindowText(g_req.value, ansi, sizeof ansi);
        // The text is cut at max_length before it is converted to OEM.
        ansi[g_req.request->max_length] = 0;
        char oem[512] = {};
        AnsiToOem(ansi, oem);
        g_req.answer = oem;
        // Result 1 only for a value that is not empty; Cancel, or a requester with no value field,
        // ends with 0.
        result = g_req.answer.empty() ? 0 : 1;
    }
    EndDialog(dialog, result);
}

}  // namespace

const char* list_row_text(int row) {
    return row >= 0 && row < kRows ? g_req.rows[size_t(row)].text.c_str() : "";
}

intptr_t run_list_requester(GenericRequest* request) {
    // Clears whatever the last run left, rows and handles included.
    g_req = Requester{};
    g_req.request = request;
    // The caller's text is worked on in a copy: it changes only on OK.
    g_req.answer = request->text ? request->text : "";
    // GENREQ finds the request through g_req, so it must be set before this call.
    intptr_t r = RUNDIALOG(16009, GENREQ, 0);
    if (r == 1 && request->text) {
        // At most max_length characters plus a terminator are written, so the caller's buffer must
        // hold max_length + 1.
        std::strncpy(request->text, g_req.answer.c_str(), request->max_length);
        request->text[request->max_length] = 0;
    }
    g_req.request = nullptr;
    // Cleared so list_row_text gives empty strings once the requester is down.
    for (Row& row : g_req.rows) row = Row{};
    return r;
}

namespace {

// The list request's source, handed to the list requester (kind 9) and
// to the lookup list of the request dialog (kind 8).
qx::interp::RequestList g_request_list{};

uint16_t read_request_row(void*, uint16_t mode, const LISTROWPOS* at, const char* key, LISTROWPOS* pos,
                          const char* values[4], uint16_t* count) {
    qx::interp::RequestRowPos from{}, to{};
    if (at) from = {at->key, at->record};
    // The interpreter's positions are converted both ways; a null at stays null, and pos is
    // written only when asked for.
    const uint16_t e = g_request_list.read(g_request_list.data, mode, at ? &from : nullptr, key, &to, values, count);
    if (pos) *pos = {to.key, to.record};
    return e;
}

}  // namespace

void set_request_list(const qx::interp::RequestList* list) {
    LookupRows& lookup = lookup_rows();
    // Both sources are cleared first, so a null list leaves neither of them set.
    LISTSOURCE = LISTREQSOURCE{};
    lookup = LookupRows{};
    g_request_list = list ? *list : qx::interp::RequestList{};
    if (!list) return;
    // The reader is installed only when the list has one; fixed stays 0, so its columns are joined
    // by tabs.
    if (list->read) {
        LISTSOURCE.read = read_request_row;
        for (int i = 0; i < 4; ++i) LISTSOURCE.widths[i] = list->widths[i];
        LISTSOURCE.row_width = 72;
    }
    if (list->row) {
        lookup.in_memory = list->in_memory;
        lookup.rows = list->rows;
        lookup.row = list->row;
        lookup.data = list->data;
    }
}

}  // namespace qx::shell

using namespace qx::shell;

extern "C" {

BOOL GENREQ(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG: {
            // The request is the one run_list_requester holds (the dialog's
            // 32-bit parameter cannot carry its address).
            GenericRequest* r = g_req.request;
            // With no request held, the dialog is left as its template made it.
            if (!r) return TRUE;
            g_req.dialog = dialog;
            HWNDOWNER = dialog;
            // The request's address is split into two 32-bit properties, low and high half.
            const uint64_t address = reinterpret_cast<uintptr_t>(r);
            SetProp(dialog, "Proplo", reinterpret_cast<HANDLE>(uintptr_t(address & 0xFFFFFFFFu)));
            SetProp(dialog, "Prophi", reinterpret_cast<HANDLE>(uintptr_t(address >> 32)));
            SetProp(dialog, QX_PROP_DIALOG, reinterpret_cast<HANDLE>(uintptr_t(r->help)));
            if (const char* caption = reinterpret_cast<const char*>(QXGETPROPL(HWNDFRAME, QXPROP_SYSNAME))) {
                char ansi[81] = {};
                OemToAnsi(caption, ansi);
                SetWindowText(dialog, ansi);
            }
            g_req.list = GetDlgItem(dialog, ID_LIST);
            for (const Button& b : kButtons)
                if (b.id != ID_FIRST && b.id != ID_LAST) DLGSETREPEATB(GetDlgItem(dialog, b.id));
            layout(dialog);
            g_req.list_proc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtr(g_req.list, GWL_WNDPROC, reinterpret_cast<intptr_t>(LISTPROC)));
            std::string typed = g_req.answer;
            // A value brought in starts the window at the record its key finds, else at the first
            // record.
            read_window(typed.empty() ? LRS_FIRST : LRS_KEY, typed.empty() ? nullptr : typed.c_str());
            fill_list();
            if (g_req.value) enable_ok();
            SetFocus(g_req.list);
            // FALSE, since the focus was set to the list here.
            return FALSE;
        }
        case WM_DRAWITEM: draw_button(reinterpret_cast<const DRAWITEMSTRUCT*>(lp)); return TRUE;
        case WM_COMMAND: {
            int id = LOWORD(wp), code = HIWORD(wp);
            switch (id) {
                case IDOK: finish(dialog, true); return TRUE;
                case IDCANCEL: finish(dialog, false); return TRUE;
                case ID_CLEAR:
                    if (g_req.value) {
                        SetWindowText(g_req.value, "");
                        SetFocus(g_req.value);
                        // Makes OK the default button again, as the focus moves to the emptied
                        // field.
                        SendMessage(dialog, DM_SETDEFID, IDOK, 0);
                    }
                    return TRUE;
                case ID_LIST:
                    if (code == LBN_SELCHANGE || code == LBN_DBLCLK) {
                        int sel = int(SendMessage(g_req.list, LB_GETCURSEL, 0, 0));
                        std::string v = first_value(sel);
                        if (g_req.value) {
                            std::string ansi(v.size(), '\0');
                            OemToAnsiBuff(v.data(), ansi.data(), v.size());
                            SetWindowText(g_req.value, ansi.c_str());
                            enable_ok();
                        }
                        // A double click also ends the dialog as OK, with the value just copied
                        // in.
                        if (code == LBN_DBLCLK) finish(dialog, true);
                    }
                    return TRUE;
                case ID_EDIT:
                case ID_EDIT2:
                case ID_EDIT5:
                    if (code == EN_CHANGE) enable_ok();
                    return TRUE;
                default:
                    // The scroll buttons come here; scroll_command ignores any other id.
                    scroll_command(id);
                    return TRUE;
            }
        }
        case WM_DESTROY:
            RemoveProp(dialog, "Proplo");
            RemoveProp(dialog, "Prophi");
            RemoveProp(dialog, QX_PROP_DIALOG);
            // The list's own procedure goes back before the dialog is gone.
            if (g_req.list && g_req.list_proc)
                SetWindowLongPtr(g_req.list, GWL_WNDPROC, reinterpret_cast<intptr_t>(g_req.list_proc));
            g_req.dialog = nullptr;
            return FALSE;
        default: return FALSE;
    }
}

LRESULT LISTPROC(HWND list, UINT msg, WPARAM wp, LPARAM lp) {
    auto scroll = [&](int id, int select) {
        scroll_command(id);
        if (select >= 0) SendMessage(list, LB_SETCURSEL, WPARAM(select), 0);
        return LRESULT(0);
    };
    if (msg == WM_KEYDOWN) {
        // The selection is asked of the list's own procedure directly, not through LISTPROC.
        const int sel = int(CallWindowProc(g_req.list_proc, list, LB_GETCURSEL, 0, 0));
        const bool ctrl = GetKeyState(VK_CONTROL) & 0x8000;
        switch (wp) {
            case VK_PRIOR: return scroll(ID_TENBACK, sel);
            case VK_NEXT: return scroll(ID_TENON, sel);
            case VK_UP:
            case VK_LEFT:
                // Up or Left on the top row, or either with Ctrl, moves the window back one record
                // and keeps row 0 selected; without these the list box moves the selection itself.
                if (ctrl || sel == 0) return scroll(ID_ONEBACK, 0);
                break;
            case VK_DOWN:
            case VK_RIGHT:
                // The same at the bottom: the window moves on one and row 9 stays selected.
                if (ctrl || sel == kRows - 1) return scroll(ID_ONEON, kRows - 1);
                break;
            default: break;
        }
    } else if (msg == WM_VSCROLL) {
        switch (LOWORD(wp)) {
            // Scroll bar moves page or step the records; -1 leaves the selection to fill_list,
            // which keeps the same index.
            case SB_LINEUP: return scroll(ID_ONEBACK, -1);
            case SB_LINEDOWN: return scroll(ID_ONEON, -1);
            case SB_PAGEUP: return scroll(ID_TENBACK, -1);
            case SB_PAGEDOWN: return scroll(ID_TENON, -1);
            default: break;
        }
    }
    // Every other message goes to the list's own procedure, or to DefWindowProc when none was
    // kept.
    return g_req.list_proc ? CallWindowProc(g_req.list_proc, list, msg, wp, lp) : DefWindowProc(list, msg, wp, lp);
}

}  // extern "C"
