// The two interface modes, data-window creation, the Window menu, the walk
// over the MDI client's children and the icon window.
#include <cstring>
#include <string>
#include <vector>

#include "qx/appstate.h"
#include "qx/msgbox.h"
#include "qx/msgnum.h"
#include "qx/outwin.h"
#include "qx/resloaders.h"
#include "qx/resources.h"
#include "qx/stockobj.h"
#include "qx/util_string.h"
#include "qxplat/charset.h"
#include "shell/context.h"
#include "shell/filelink.h"
#include "shell/frame.h"
#include "shell/layout.h"
#include "shell/menubars.h"
#include "shell/msgbox.h"
#include "shell/ports.h"
#include "shell/prefs.h"
#include "shell/textarea.h"
#include "shell/windows.h"
#include "shell/resids.h"

using namespace qxplat;

extern "C" {
// Placement of the next data window as x, y, width and height; a slot holding 0x8000 leaves that
// value to the system, because CREATEDATAWINDOW turns it into CW_USEDEFAULT, and reset_windows
// puts 0x8000 back in all four.
int16_t CREATEPLACE[4] = {int16_t(0x8000), int16_t(0x8000), int16_t(0x8000), int16_t(0x8000)};
// Bits CREATEDATAWINDOW reads when it is not filling the client: CWF_MAXIMISED, CWF_MINIMISED and
// CWF_HIDDEN; reset_windows clears them.
uint16_t CREATEFLAGS = 0;
// Read by the data windows; SETSHOWFIELDNAMES changes it and repaints the windows that show
// display bits.
uint16_t SHOWFIELDNAMES = 1;
}

namespace qx::shell {

namespace {

// Pairs an MDI child class name with the window kind that window_kind reports for it.
struct KindClass {
    const char* name;
    uint16_t kind;
};
// window_kind tests these in order and the first match wins; the popup classes QXV3IMAGECLASS and
// QXV3XTABCLASS are not listed, so such windows count as WK_NONE.
constexpr KindClass kKinds[] = {
    {"QXV3CHILDCLASS", WK_DATA},      {"QXV3OUTPUTCLASS", WK_OUTPUT},  {"QXV3XTABMDICLASS", WK_XTAB},
    {"QXV3IMAGEMDICLASS", WK_IMAGE},  {"QXV3CNTLCLASS", WK_CONTROL},
};

// Compares case-insensitively; GetClassName truncates to 39 characters, so only names shorter than
// the buffer can match.
bool class_is(HWND window, const char* name) {
    char cls[40] = {};
    GetClassName(window, cls, sizeof cls);
    return STRCOMPAREI(cls, name) == 0;
}

bool display_bits(const WINDOWCONTEXT* c) {
    return (c->flags & WCF_DISPLAYBITS) != 0;
}

// The view refresh run under a window's context.
uint16_t refresh_view(void* arg) {
    // Runs inside WITHWINDOWCONTEXT, so CURWINDOW is the context being refreshed; the view mode
    // arrives packed in the pointer argument, and the text area is cleared only when the context's
    // WCR_ATOM slot is zero.
    WINDOWCONTEXT* c = CURWINDOW;
    if (!c->reserved[WCR_ATOM]) CLEARTEXTAREA(c);
    SETVIEWMODE(uint16_t(reinterpret_cast<uintptr_t>(arg)));
    return 0;
}

uint16_t measure_view(void*) {
    // Asks the view to paint with the flag 0x1000 for whichever context is current, which is why
    // measure installs the context first.
    return view_call(VIEW_PAINT, CURWINDOW, 0x1000);
}

void measure(WINDOWCONTEXT* c) {
    WITHWINDOWCONTEXT(c, measure_view, nullptr);
}

// Builds a window title: APPENDDIRECTORY writes into a zeroed 96-byte buffer, and the OEM text is
// converted to ANSI into a string sized by strlen, so the result carries no trailing zeros.
std::string directory_title_ansi(uint16_t room) {
    char buf[96] = {};
    APPENDDIRECTORY(buf, room);
    std::string out(std::strlen(buf), '\0');
    OemToAnsiBuff(buf, out.data(), out.size());
    return out;
}

// EnumTaskWindows callback: keeps at most 20 windows that have no parent and keeps returning TRUE,
// so any windows past the twentieth are passed over without ending the walk.
BOOL collect_popup(HWND window, LPARAM list) {
    auto* l = reinterpret_cast<POPUPLIST*>(list);
    if (l->count < 20 && GetParent(window) == nullptr) l->windows[l->count++] = window;
    return TRUE;
}

}  // namespace

uint16_t window_kind(HWND window) {
    // A null or already destroyed handle is WK_NONE before any class lookup.
    if (!window || !IsWindow(window)) return WK_NONE;
    for (const KindClass& k : kKinds)
        if (class_is(window, k.name)) return k.kind;
    return WK_NONE;
}

// Returns the window settings to their start values: default placement, no create flags, and grid
// and field names both on.
void reset_windows() {
    free_title_groups();
    for (int16_t& v : CREATEPLACE) v = int16_t(0x8000);
    CREATEFLAGS = 0;
    TABLEGRID = SHOWFIELDNAMES = 1;
}

}  // namespace qx::shell

using namespace qx::shell;

extern "C" {

// Callback of ENUMCHILDREN: returning FALSE ends the walk once a search finds its window, and TRUE
// moves on; only direct children of the MDI client with a known kind are handled, and c is set for
// data windows only, so the context-based operations never touch the other kinds.
BOOL ENUMCHILDPROC(HWND window, LPARAM lp) {
    auto* r = reinterpret_cast<ENUMREQUEST*>(lp);
    if (GetParent(window) != HWNDMDICLIENT) return TRUE;
    uint16_t kind = window_kind(window);
    if (kind == WK_NONE) return TRUE;
    WINDOWCONTEXT* c = kind == WK_DATA ? window_context(window) : nullptr;
    switch (r->operation) {
        // Destroying here works because ENUMCHILDREN walks a list it collected before calling.
        case EC_DESTROY: SendMessage(HWNDMDICLIENT, WM_MDIDESTROY, reinterpret_cast<WPARAM>(window), 0); return TRUE;
        case EC_FINDCAPTION: {
            char caption[128] = {};
            GetWindowText(window, caption, sizeof caption);
            // Prefix match: only strlen(text) characters are compared, case-insensitively, so the
            // text "Sales" finds a window captioned "SALES 2".
            if (r->text && STRCOMPARENI(caption, r->text, uint16_t(std::strlen(r->text))) == 0) {
                r->result = window;
                return FALSE;
            }
            return TRUE;
        }
        case EC_OTHERDATA:
            // r->result enters as the window to skip and is replaced by the first other data
            // window; when there is none it stays unchanged, which ISONLYDATAWINDOW relies on.
            if (kind == WK_DATA && window != r->result) {
                r->result = window;
                return FALSE;
            }
            return TRUE;
        case EC_OUTPUT:
            if (kind == WK_OUTPUT) {
                r->result = window;
                return FALSE;
            }
            return TRUE;
        case EC_BYID:
            // r->value holds the child id being searched for.
            if (GetDlgCtrlID(window) == int(r->value)) {
                r->result = window;
                return FALSE;
            }
            return TRUE;
        case EC_TITLES: SETWINDOWTITLEENTRY(window, kind, 1, nullptr); return TRUE;
        case EC_PALETTE:
            // r->result carries the window whose palette changed, passed on as WPARAM; only data
            // and image windows get it.
            if (kind == WK_DATA || kind == WK_IMAGE)
                SendMessage(window, WM_PALETTECHANGED, reinterpret_cast<WPARAM>(r->result), 0);
            return TRUE;
        case EC_FIELDNAMES:
            if (c && display_bits(c)) InvalidateRect(window, nullptr, TRUE);
            return TRUE;
        case EC_GRID:
            if (c && (c->flags & WCF_RESELECT)) InvalidateRect(window, nullptr, TRUE);
            return TRUE;
        case EC_RELAYOUT:
            if (c) {
                // Only contexts that use the display font are measured again before the repaint.
                if (c->view & WCV_DISPLAY_FONT) measure(c);
                if (display_bits(c)) InvalidateRect(window, nullptr, TRUE);
            }
            return TRUE;
        case EC_DISPLAYFONT:
            if (c) SETWINDOWUSEDISPLAYFONT(r->value, c);
            return TRUE;
        default: return TRUE;
    }
}

// Runs one ENUMREQUEST over the MDI client's children in z-order; without a live client nothing
// runs and the request's result is left as it was.
void ENUMCHILDREN(ENUMREQUEST* request) {
    if (!HWNDMDICLIENT || !IsWindow(HWNDMDICLIENT)) return;
    // The children are collected first: an operation may destroy them.
    std::vector<HWND> children;
    // The collected list is walked below, and IsWindow skips any entry destroyed by an earlier
    // step.
    for (HWND w = GetWindow(HWNDMDICLIENT, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) children.push_back(w);
    for (HWND w : children)
        if (IsWindow(w) && !ENUMCHILDPROC(w, reinterpret_cast<LPARAM>(request))) break;
}

// The first output child in z-order, or null when there is none or no MDI client.
HWND GETOUTPUTWINDOW(void) {
    ENUMREQUEST r{EC_OUTPUT, nullptr, nullptr, 0};
    ENUMCHILDREN(&r);
    return r.result;
}

// Outside MDI mode the answer is always 1. With data windows A and B, the walk starts with result
// A, finds B and returns 0; with A alone the result stays A and the answer is 1.
uint16_t ISONLYDATAWINDOW(HWND window) {
    if (!MDIMODE) return 1;
    ENUMREQUEST r{EC_OTHERDATA, nullptr, window, 0};
    ENUMCHILDREN(&r);
    return r.result == window || !r.result ? 1 : 0;
}

// Searches the top-level items from last to first for one whose text equals string 1679, ignoring
// case, and returns its popup; the match is exact, so the item text and the string must agree
// character for character.
HMENU FINDWINDOWMENU(HMENU menu) {
    if (!menu) return nullptr;
    char want[40] = {};
    GETANSISTRING(1679, want);
    for (int i = GetMenuItemCount(menu) - 1; i >= 0; --i) {
        char text[64] = {};
        GetMenuString(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
        if (STRCOMPAREI(text, want) == 0) return GetSubMenu(menu, i);
    }
    return nullptr;
}

void ENABLEWINDOWMENU(HMENU menu) {
    HMENU window_menu = FINDWINDOWMENU(menu);
    if (!window_menu) return;
    // The four Window menu commands are enabled only in MDI mode and grayed otherwise.
    for (UINT id : {5140u, 5141u, 5142u, 5143u})
        EnableMenuItem(window_menu, id, MF_BYCOMMAND | (MDIMODE ? MF_ENABLED : MF_GRAYED));
}

// Returns 0 and stores the new window in out, or a message number with out left null; value
// travels to the window's create handling in block, and that handling reports an error through
// block.result.
uint16_t CREATEDATAWINDOW(HWND* out, uintptr_t value, uint16_t fill) {
    if (out) *out = nullptr;
    if (!HWNDMDICLIENT || !IsWindow(HWNDMDICLIENT)) return qx::msg::kInsufficientMemory;
    std::string title = directory_title_ansi(80);
    DATAWINDOWCREATE block{value, -1, 0};
    MDICREATESTRUCT mcs;
    mcs.szClass = "QXV3CHILDCLASS";
    mcs.szTitle = title.c_str();
    mcs.hOwner = 0;
    // 0x8000 in a placement slot means the system picks that value.
    mcs.x = CREATEPLACE[0] == int16_t(0x8000) ? CW_USEDEFAULT : CREATEPLACE[0];
    mcs.y = CREATEPLACE[1] == int16_t(0x8000) ? CW_USEDEFAULT : CREATEPLACE[1];
    mcs.cx = CREATEPLACE[2] == int16_t(0x8000) ? CW_USEDEFAULT : CREATEPLACE[2];
    mcs.cy = CREATEPLACE[3] == int16_t(0x8000) ? CW_USEDEFAULT : CREATEPLACE[3];
    mcs.style = WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL;
    // A filled window covers the client area less 26 pixels for each bar shown; with the icon bar
    // and the status bar and a client 600 high, cy is 600 - 52 = 548. The create flags are ignored
    // in this case.
    if (fill) {
        RECT r;
        GetClientRect(HWNDMDICLIENT, &r);
        int bars = (DISPLAYFLAGS & DISP_ICONBAR ? 1 : 0) + (HWNDSTATUSBAR ? 1 : 0);
        mcs.x = r.left;
        mcs.y = r.top;
        mcs.cx = r.right - r.left;
        mcs.cy = r.bottom - r.top - 26 * bars;
    } else if (CREATEFLAGS & CWF_MAXIMISED) {
        mcs.style |= WS_MAXIMIZE;
    } else if (CREATEFLAGS & CWF_MINIMISED) {
        mcs.style |= WS_MINIMIZE;
    } else {
        // With no flag given, the new window follows the active child: WM_MDIGETACTIVE writes that
        // child's maximised state through lParam.
        BOOL maximised = FALSE;
        if (SendMessage(HWNDMDICLIENT, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximised)) && maximised)
            mcs.style |= WS_MAXIMIZE;
    }
    mcs.lParam = reinterpret_cast<LPARAM>(&block);
    const bool hidden = (CREATEFLAGS & CWF_HIDDEN) != 0;
    HWND was_active = reinterpret_cast<HWND>(SendMessage(HWNDMDICLIENT, WM_MDIGETACTIVE, 0, 0));
    // Redraw is held off while a hidden window is made, so it never appears on screen before it is
    // hidden.
    if (hidden) SendMessage(HWNDMDICLIENT, WM_SETREDRAW, FALSE, 0);
    HWND w = reinterpret_cast<HWND>(SendMessage(HWNDMDICLIENT, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    if (hidden) {
        if (w) ShowWindow(w, SW_HIDE);
        SendMessage(HWNDMDICLIENT, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(HWNDMDICLIENT, nullptr, TRUE);
        UpdateWindow(HWNDMDICLIENT);
        // The window active before creation is posted WM_NCACTIVATE with FALSE, so its caption is
        // drawn inactive.
        if (was_active && IsWindow(was_active)) PostMessage(was_active, WM_NCACTIVATE, 0, 0);
    }
    // With no window and no error from creation, the fixed code 88 is returned.
    if (!w) return block.result ? block.result : 88;
    if (block.result) {
        // A window whose creation reported an error is destroyed again, and only the error comes
        // back.
        SendMessage(HWNDMDICLIENT, WM_MDIDESTROY, reinterpret_cast<WPARAM>(w), 0);
        return block.result;
    }
    if (out) *out = w;
    return 0;
}

// The mode is reduced to 0 or 1 and nothing happens when it is unchanged or there is no frame; the
// return is always 0, and failures go through raise_error or ERRORBOX.
uint16_t SETMDIMODE(uint16_t mode) {
    mode = mode ? 1 : 0;
    if (mode == MDIMODE || !HWNDFRAME) return 0;
    RECT free_area = free_client_rect();
    HWND made = nullptr;
    if (mode) {
        // Entering MDI mode: top-level output, image and crosstab popups are closed, the files of
        // every context except the current one and the frame's are closed, the current window is
        // closed, and one data window filling the client is made.
        POPUPLIST popups{};
        EnumTaskWindows(GetCurrentTask(), collect_popup, reinterpret_cast<LPARAM>(&popups));
        for (uint16_t i = 0; i < popups.count; ++i) {
            HWND w = popups.windows[i];
            if (IsWindow(w) && (class_is(w, "QXV3OUTPUTCLASS") || class_is(w, "QXV3IMAGECLASS") ||
                                class_is(w, "QXV3XTABCLASS")))
                SendMessage(w, WM_CLOSE, 0, 0);
        }
        for (LISTNODE* n = WINDOWLIST.first; n; n = n->next) {
            auto* c = reinterpret_cast<WINDOWCONTEXT*>(n);
            if (c != CURWINDOW && c != FRAMECONTEXT) close_context_files(c);
        }
        if (CURWINDOW && CURWINDOW != FRAMECONTEXT && CURWINDOW->window && IsWindow(CURWINDOW->window))
            SendMessage(CURWINDOW->window, WM_CLOSE, 0, 0);
        MDIMODE = 1;
        SETFRAMETITLE(nullptr);
        MoveWindow(HWNDMDICLIENT, free_area.left, free_area.top, free_area.right - free_area.left,
                   free_area.bottom - free_area.top, TRUE);
        if (uint16_t e = CREATEDATAWINDOW(&made, 0, 1)) raise_error(nullptr, e);
        set_frame_accelerators(QXLOADACCELERATORS(res::kMdiShortcuts));
    } else {
        // Leaving MDI mode: every MDI child of the four shell classes is destroyed, the client
        // shrinks to nothing, and a single child window of the frame with DATAWINDOW_ID fills the
        // free area.
        std::vector<HWND> children;
        for (HWND w = GetWindow(HWNDMDICLIENT, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) children.push_back(w);
        for (HWND w : children)
            if (IsWindow(w) && (class_is(w, "QXV3OUTPUTCLASS") || class_is(w, "QXV3CHILDCLASS") ||
                                class_is(w, "QXV3IMAGEMDICLASS") || class_is(w, "QXV3XTABMDICLASS")))
                SendMessage(HWNDMDICLIENT, WM_MDIDESTROY, reinterpret_cast<WPARAM>(w), 0);
        MDIMODE = 0;
        SETFRAMETITLE(nullptr);
        MoveWindow(HWNDMDICLIENT, 0, 0, 0, 0, TRUE);
        std::string title = directory_title_ansi(80);
        made = CreateWindow("QXV3CHILDCLASS", title.c_str(), WS_CHILD | WS_VSCROLL | WS_HSCROLL, free_area.left,
                            free_area.top, free_area.right - free_area.left, free_area.bottom - free_area.top,
                            HWNDFRAME, reinterpret_cast<HMENU>(uintptr_t(DATAWINDOW_ID)), 0, nullptr);
        if (!made) ERRORBOX(nullptr, qx::msg::kInsufficientMemory);
        set_frame_accelerators(QXLOADACCELERATORS(res::kFrameShortcuts));
        // Output windows are gone: output goes to the data window again.
        if (qx::interp::output_destination() == 2064) qx::interp::set_output_destination(0);
    }
    // Both directions end here: the Window menu follows MDIMODE, every view is told of the change,
    // and the new window is shown and focused with its text area cleared.
    ENABLEWINDOWMENU(GetMenu(HWNDFRAME));
    NOTIFYWINDOWCHANGE(CURWINDOW, WCHG_ALL);
    if (made) {
        ShowWindow(made, SW_SHOW);
        UpdateWindow(made);
        SetFocus(made);
        if (WINDOWCONTEXT* c = window_context(made)) CLEARTEXTAREA(c);
    }
    return 0;
}

// The grid setting repaints only contexts that carry WCF_RESELECT, in every data window in MDI
// mode and in the current window otherwise.
void SETTABLEGRID(uint16_t on) {
    TABLEGRID = on;
    if (MDIMODE) {
        ENUMREQUEST r{EC_GRID, nullptr, nullptr, 0};
        ENUMCHILDREN(&r);
    } else if (CURWINDOW && CURWINDOW->window && (CURWINDOW->flags & WCF_RESELECT)) {
        InvalidateRect(CURWINDOW->window, nullptr, TRUE);
    }
}

void SETSHOWFIELDNAMES(uint16_t on) {
    SHOWFIELDNAMES = on;
    if (MDIMODE) {
        ENUMREQUEST r{EC_FIELDNAMES, nullptr, nullptr, 0};
        ENUMCHILDREN(&r);
    } else if (CURWINDOW && CURWINDOW->window && display_bits(CURWINDOW)) {
        InvalidateRect(CURWINDOW->window, nullptr, TRUE);
    }
}

// In MDI mode each data window is switched; otherwise only the current context.
void SETUSEDISPLAYFONT(uint16_t on) {
    if (MDIMODE) {
        ENUMREQUEST r{EC_DISPLAYFONT, nullptr, nullptr, on};
        ENUMCHILDREN(&r);
    } else if (CURWINDOW) {
        SETWINDOWUSEDISPLAYFONT(on, CURWINDOW);
    }
}

// A null text keeps the current font spec but still measures and repaints the windows again.
void SETDISPLAYFONT(const char* text) {
    if (text) PARSEFONTSPEC(text, 1);
    if (MDIMODE) {
        ENUMREQUEST r{EC_RELAYOUT, nullptr, nullptr, 0};
        ENUMCHILDREN(&r);
    } else if (WINDOWCONTEXT* c = CURWINDOW) {
        if (c->view & WCV_DISPLAY_FONT) measure(c);
        if (c->window && display_bits(c)) InvalidateRect(c->window, nullptr, TRUE);
    }
}

// The flag is copied onto the frame context as well. Turning it off runs the display reset with 0,
// scrolls list views to the top and resets the files; both directions then reset the display with
// 1 and refresh the view with the context's view bits.
void SETWINDOWUSEDISPLAYFONT(uint16_t on, WINDOWCONTEXT* c) {
    if (!c) return;
    if (on) {
        c->view |= WCV_DISPLAY_FONT;
        if (FRAMECONTEXT) FRAMECONTEXT->view |= WCV_DISPLAY_FONT;
        measure(c);
    } else if (c->view & WCV_DISPLAY_FONT) {
        c->view &= uint16_t(~WCV_DISPLAY_FONT);
        if (FRAMECONTEXT) FRAMECONTEXT->view &= uint16_t(~WCV_DISPLAY_FONT);
        if (c->current_file) view_call(VIEW_RESET_DISPLAY, c, 0);
        if (!(c->view & WCV_FORM) && c->window) SendMessage(c->window, WM_VSCROLL, SB_TOP, 0);
        view_call(VIEW_RESET_FILES, c, 0);
    }
    if (c->current_file) view_call(VIEW_RESET_DISPLAY, c, 1);
    if (display_bits(c)) WITHWINDOWCONTEXT(c, refresh_view, reinterpret_cast<void*>(uintptr_t(c->view)));
}

HWND GETACTIVEMDICHILD(void) {
    // Always null outside MDI mode.
    if (!MDIMODE || !HWNDMDICLIENT) return nullptr;
    return reinterpret_cast<HWND>(SendMessage(HWNDMDICLIENT, WM_MDIGETACTIVE, 0, 0));
}

HWND GETACTIVEDATAWINDOW(void) {
    HWND active = GETACTIVEMDICHILD();
    return window_kind(active) == WK_OUTPUT ? active : nullptr;
}

uint16_t OUTPUTHASSELECTION(void) {
    HWND active = GETACTIVEMDICHILD();
    // 0 unless the active MDI child is an output window that reports selected text.
    if (window_kind(active) != WK_OUTPUT) return 0;
    int16_t flag = 0;
    HASSELECTEDTEXT(active, &flag);
    return flag ? 1 : 0;
}

QXOBJHANDLE GETWINDOWOBJECT(HWND window) {
    // In single-window mode the window argument is ignored and the current context's object is
    // returned.
    if (!MDIMODE) return CURWINDOW ? CURWINDOW->object : 0;
    switch (window_kind(window)) {
        case WK_OUTPUT:
            // Output windows keep their record pointer at window long 0.
            if (auto* r = reinterpret_cast<OUTPUTRECORD*>(GetWindowLongPtr(window, 0))) return r->object;
            return 0;
        case WK_DATA:
            if (WINDOWCONTEXT* c = window_context(window)) return c->object;
            return 0;
        default: return 0;
    }
}

uint16_t ISIMAGEWINDOW(HWND window) {
    // Both the MDI and the popup image classes count.
    return window && (class_is(window, "QXV3IMAGEMDICLASS") || class_is(window, "QXV3IMAGECLASS")) ? 1 : 0;
}

// Walks WINDOWLIST from the start, treating each node as the start of a WINDOWCONTEXT; a null
// image never matches and gives null.
WINDOWCONTEXT* FINDWINDOWBYIMAGE(HWND image) {
    for (LISTNODE* n = WINDOWLIST.first; n; n = n->next) {
        auto* c = reinterpret_cast<WINDOWCONTEXT*>(n);
        if (image && c->image.window == image) return c;
    }
    return nullptr;
}

WINDOWCONTEXT* FINDCONTEXTBYWINDOW(HWND window) {
    for (LISTNODE* n = WINDOWLIST.first; n; n = n->next) {
        auto* c = reinterpret_cast<WINDOWCONTEXT*>(n);
        if (window && c->window == window) return c;
    }
    return nullptr;
}

// Icon window procedure: window long 0 holds the window it stands for, taken from the
// MDICREATESTRUCT lParam at creation. Maximise, close and restore act on that window and then
// destroy the icon window; every other message goes to DefMDIChildProc.
LRESULT QXICONPROC(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CREATE: {
            auto* cs = reinterpret_cast<CREATESTRUCT*>(lp);
            auto* mcs = cs ? static_cast<MDICREATESTRUCT*>(cs->lpCreateParams) : nullptr;
            SetWindowLongPtr(hwnd, 0, mcs ? intptr_t(mcs->lParam) : 0);
            break;
        }
        case WM_SYSCOMMAND: {
            HWND represented = reinterpret_cast<HWND>(GetWindowLongPtr(hwnd, 0));
            // The low four bits of a WM_SYSCOMMAND wParam are used by the system, so they are
            // masked off before comparing.
            UINT command = UINT(wp & 0xFFF0);
            if (command == SC_MAXIMIZE || command == SC_CLOSE || command == SC_RESTORE) {
                if (represented && IsWindow(represented)) {
                    if (command == SC_MAXIMIZE) ShowWindow(represented, SW_SHOWMAXIMIZED);
                    else if (command == SC_CLOSE) SendMessage(represented, WM_CLOSE, 0, 0);
                    else ShowWindow(represented, SW_RESTORE);
                }
                if (HWNDMDICLIENT) SendMessage(HWNDMDICLIENT, WM_MDIDESTROY, reinterpret_cast<WPARAM>(hwnd), 0);
                return 0;
            }
            break;
        }
        default: break;
    }
    return DefMDIChildProc(hwnd, msg, wp, lp);
}

}  // extern "C"
