// The frame window and the data windows. Each data window keeps its
// context's address in its first window long.
#include "shell/frame.h"

#include <cstring>
#include <string>

#include "qxplat/charset.h"
#include "qxplat/gdi.h"
#include "shell/context.h"
#include "shell/menubars.h"
#include "shell/msgloop.h"
#include "shell/runport.h"
#include "shell/shellstate.h"
#include "shell/startup.h"
#include "shell/textarea.h"

using namespace qxplat;

namespace qx::shell {

namespace {

// Lines a text area holds: the screen's rows of the system font and two.
uint16_t text_rows() {
    int height = GetSystemMetrics(SM_CYSCREEN);
    return uint16_t((height > 0 ? height - 1 : 767) / 16 + 2);
}

// Paints the visible lines of a context's text area in the system font.
void paint_text_area(HWND hwnd, WINDOWCONTEXT* c) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (dc && c && c->first_shown_line) {
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(dc, &r, reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1)));
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        LISTNODE* n = c->first_shown_line;
        for (int row = 0; n && row <= c->text.caret.row_limit; ++row) {
            uint16_t len = 0;
            const char* s = text_line_chars(reinterpret_cast<TEXTLINE*>(n), &len);
            if (len) {
                std::string line(len, '\0');
                OemToAnsiBuff(s, line.data(), len);
                TextOut(dc, 1, 1 + row * 16, line.c_str(), int(len));
            }
            n = n->next ? n->next : c->text_lines.first;
            if (n == c->first_shown_line) break;
        }
    }
    EndPaint(hwnd, &ps);
}

// The text area's last row for a client height.
void fit_text_area(WINDOWCONTEXT* c, int height) {
    if (!c || !c->text.rows) return;
    int rows = (height - 1) / 16;
    if (rows < 1) rows = 1;
    if (rows > c->text.rows - 1) rows = c->text.rows - 1;
    c->text.caret.row_limit = uint16_t(rows - 1);
    if (c->text.caret_row > c->text.caret.row_limit) SETTEXTCARET(c, c->text.caret.row_limit, c->text.caret_column);
}

}  // namespace

const char* frame_class_name() {
    static std::string name;
    name = "QXV3DATACLASS";
    if (INSTANCENUMBER) name += std::to_string(INSTANCENUMBER);
    return name.c_str();
}

bool is_data_window(HWND hwnd) {
    return hwnd && IsWindow(hwnd) && reinterpret_cast<WNDPROC>(GetWindowLongPtr(hwnd, GWL_WNDPROC)) == QXCHILDPROC;
}

HWND create_data_window(const char* title) {
    if (MDIMODE && HWNDMDICLIENT) {
        MDICREATESTRUCT mcs;
        mcs.szClass = "QXV3CHILDCLASS";
        mcs.szTitle = title;
        mcs.x = mcs.y = mcs.cx = mcs.cy = CW_USEDEFAULT;
        return reinterpret_cast<HWND>(SendMessage(HWNDMDICLIENT, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    }
    RECT r;
    GetClientRect(HWNDFRAME, &r);
    return CreateWindow("QXV3CHILDCLASS", title, WS_CHILD | WS_HSCROLL | WS_VSCROLL, 0, 0, r.right, r.bottom,
                        HWNDFRAME, reinterpret_cast<HMENU>(uintptr_t(DATAWINDOW_ID)), 0, nullptr);
}

}  // namespace qx::shell

using namespace qx::shell;

extern "C" {

LRESULT QXWNDPROC(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg != WM_CREATE && msg != WM_NCCREATE && !run_port().program_running()) run_port().pending_events();
    switch (msg) {
        case WM_CREATE: {
            CLIENTCREATESTRUCT ccs;
            ccs.idFirstChild = MDI_FIRSTCHILD;
            RECT r;
            GetClientRect(hwnd, &r);
            HWNDMDICLIENT = CreateWindow("mdiclient", nullptr,
                                         WS_CHILD | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE, 0, 0,
                                         r.right, r.bottom, hwnd,
                                         reinterpret_cast<HMENU>(uintptr_t(MDICLIENT_ID)), 0, &ccs);
            return 0;
        }
        case WM_SIZE:
            if (!MDIMODE && FRAMECONTEXT && wp != SIZE_MINIMIZED) {
                for (LISTNODE* n = WINDOWLIST.first; n; n = n->next) {
                    auto* c = reinterpret_cast<WINDOWCONTEXT*>(n);
                    if (c->window && GetParent(c->window) == hwnd)
                        MoveWindow(c->window, 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
                }
            }
            break;
        case WM_CLOSE:
            PostMessage(hwnd, QXM_SHUTDOWN, 0, 0);
            return 0;
        case WM_DESTROY:
            DELETEAPPFONTS();
            PostQuitMessage(0);
            return 0;
        case WM_COMMAND: {
            UINT id = LOWORD(wp);
            UINT code = HIWORD(wp);
            if ((id == 1000 || (id >= 2000 && id <= 4000)) && code >= 2) return 1;
            if (id >= 312 && id <= 351) return 1;
            if (id >= 61440) break;
            if (!(UISTATEWORD & UI_MENUSON) || !(UISTATEWORD & (UI_IDLE | UI_MENUWAIT))) {
                MessageBeep(0);
                return 1;
            }
            PostMessage(hwnd, QXM_MENUCOMMAND, wp, lp);
            return 1;
        }
        case QXM_SHUTDOWN:
            flush_text_mirror();
            run_port().app_shutdown();
            DestroyWindow(hwnd);
            return 0;
        case QXM_SETSHORTCUTS:
            set_frame_accelerators(reinterpret_cast<HACCEL>(wp));
            return 0;
        case QXM_SETMODELESS: set_modeless_dialog(reinterpret_cast<HWND>(wp)); return 0;
        case QXM_RAISE: raise_error(lp ? reinterpret_cast<const char*>(lp) : nullptr, uint16_t(wp));
        case QXM_SETCONTEXT:
            if (lp) ACTIVATEWINDOWCONTEXT(reinterpret_cast<WINDOWCONTEXT*>(lp));
            return 0;
        case QXM_HELPCONTEXT: HELPCONTEXT = uint16_t(wp); return 0;
        default: break;
    }
    return DefFrameProc(hwnd, HWNDMDICLIENT, msg, wp, lp);
}

LRESULT QXCHILDPROC(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    WINDOWCONTEXT* c = reinterpret_cast<WINDOWCONTEXT*>(GetWindowLongPtr(hwnd, 0));
    switch (msg) {
        case WM_CREATE: {
            c = new_window_context(hwnd, text_rows());
            if (!c) return -1;
            SetWindowLongPtr(hwnd, 0, reinterpret_cast<intptr_t>(c));
            if (locking_set_up()) {
                // A window without a lock client works without notifications.
                open_window_lock_client(c);
            }
            if (!MDIMODE) {
                ACTIVATEWINDOWCONTEXT(c);
                SetScrollRange(hwnd, SB_VERT, 0, 1000, FALSE);
            }
            break;
        }
        case WM_DESTROY:
            SetWindowLongPtr(hwnd, 0, 0);
            if (c) {
                close_window_lock_client(c);
                free_window_context(c);
            }
            break;
        case WM_SIZE:
            if (wp != SIZE_MINIMIZED) fit_text_area(c, HIWORD(lp));
            break;
        case WM_PAINT: paint_text_area(hwnd, c); return 0;
        case WM_MDIACTIVATE:
            if (reinterpret_cast<HWND>(lp) == hwnd && c) ACTIVATEWINDOWCONTEXT(c);
            break;
        default: break;
    }
    return MDIMODE ? DefMDIChildProc(hwnd, msg, wp, lp) : DefWindowProc(hwnd, msg, wp, lp);
}

}  // extern "C"
