// The frame window: the bars, the MDI client, the road of a menu command and
// the private messages of the other parts and of the libraries.
#include "shell/frame.h"

#include <cstring>
#include <string>

#include "editors/editors.h"
#include "exchange/exchange.h"
#include "interp/interp.h"
#include "qx/appstate.h"
#include "qx/cmdnum.h"
#include "qx/form.h"
#include "qx/help.h"
#include "qx/iconbar.h"
#include "qx/msgbox.h"
#include "qx/msgnum.h"
#include "qx/resources.h"
#include "qx/statusbar.h"
#include "qx/stockobj.h"
#include "qxplat/gdi.h"
#include "shell/bars.h"
#include "shell/commands.h"
#include "shell/context.h"
#include "shell/filelink.h"
#include "shell/helpstate.h"
#include "shell/iconbars.h"
#include "shell/layout.h"
#include "shell/menubars.h"
#include "shell/msgbox.h"
#include "shell/msgloop.h"
#include "shell/ports.h"
#include "shell/print.h"
#include "shell/startup.h"
#include "shell/sysinfo.h"
#include "shell/textarea.h"
#include "shell/windows.h"

using namespace qxplat;

namespace qx::shell {

namespace {

// Jobs left as last reported by WM_SPOOLERSTATUS with status 0; cleared by reset_frame.
uint16_t g_jobs_left = 0;
// The maximum track size the system offered in the first WM_GETMINMAXINFO since creation or
// reset_frame. It is restored whenever FRAMETRACK gives no maximum of its own.
bool g_max_known = false;
POINT g_default_max{};
// Record whether the stock objects and the form library started, so that on_destroy ends only what
// did start.
bool g_stock_objects = false;
bool g_form_library = false;


// Commands are accepted while the menus are on and the shell is idle or a
// menu choice is awaited.
// Closing: the changed programs and text are offered for saving first.
// False when the user cancelled (or a save failed, which is shown): the
// frame stays.
bool unsaved_work_kept() {
    // An error flagged ERR_SILENT is not shown but still counts as a cancel, since only 0 lets the
    // frame close.
    const uint16_t e = qx::interp::run_trapped(TRAP_CALLBACK, [](void*) { qx::editors::ask_save_before_closing(); }, nullptr);
    if (e && !(e & ERR_SILENT)) REPORTERROR(REPORT_SHOW, e);
    return e == 0;
}

// Both tests must hold. With the menus on but the shell neither idle nor awaiting a menu choice,
// commands are refused.
bool commands_accepted() {
    return (UISTATEWORD & UI_MENUSON) && (UISTATEWORD & (UI_IDLE | UI_MENUWAIT));
}

// The MDI client covers the frame's whole client area, and its child windows are numbered from
// MDI_FIRSTCHILD.
void create_mdi_client(HWND frame) {
    CLIENTCREATESTRUCT ccs;
    ccs.idFirstChild = MDI_FIRSTCHILD;
    RECT r;
    GetClientRect(frame, &r);
    HWNDMDICLIENT = CreateWindow("mdiclient", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL, 0, 0,
                                 r.right, r.bottom, frame, reinterpret_cast<HMENU>(uintptr_t(MDICLIENT_ID)), 0,
                                 &ccs);
    if (HWNDMDICLIENT) ShowWindow(HWNDMDICLIENT, SW_SHOW);
}

// measure_text_font must run before the track sizes are set, since they use its metrics. For
// example, an 8-pixel character and a 16-pixel line give a minimum of 224 by 240. The -1 entries
// mean no maximum override.
void on_create(HWND frame) {
    g_stock_objects = INITQXSTOCKOBJECTS() == 0;
    g_form_library = QXFORMINIT() == 0;
    measure_text_font();
    FRAMETRACK[0] = int16_t(28 * TEXTCHARWIDTH);
    FRAMETRACK[1] = int16_t(15 * TEXTLINEHEIGHT);
    FRAMETRACK[2] = FRAMETRACK[3] = -1;
    g_max_known = false;
    install_help_hook();
    create_mdi_client(frame);
}

// Mirrors on_create: only started services are ended, the palette is deleted and cleared, and
// PostQuitMessage ends the message loop.
void on_destroy() {
    if (g_stock_objects) TERMQXSTOCKOBJECTS();
    g_stock_objects = false;
    if (g_form_library) QXFORMCLEAR();
    g_form_library = false;
    if (FRAMECONTEXT && FRAMECONTEXT->palette) {
        DeleteObject(FRAMECONTEXT->palette);
        FRAMECONTEXT->palette = nullptr;
    }
    remove_help_hook();
    DELETEAPPFONTS();
    PostQuitMessage(0);
}

// The palette messages go to the data windows that show forms.
LRESULT pass_palette(HWND frame, UINT msg, WPARAM wp, LPARAM lp) {
    // In MDI mode, WM_PALETTECHANGED goes to every child through ENUMCHILDREN with the window that
    // changed the palette, and WM_QUERYNEWPALETTE goes to the active child only. Without MDI, only
    // the first listed live window other than the frame receives the message, and its result is
    // returned.
    if (MDIMODE) {
        if (msg == WM_PALETTECHANGED) {
            ENUMREQUEST r{EC_PALETTE, nullptr, reinterpret_cast<HWND>(wp), 0};
            ENUMCHILDREN(&r);
            return 0;
        }
        if (HWND active = GETACTIVEMDICHILD()) return SendMessage(active, msg, wp, lp);
        return 0;
    }
    for (LISTNODE* n = WINDOWLIST.first; n; n = n->next) {
        auto* c = reinterpret_cast<WINDOWCONTEXT*>(n);
        if (c->window && c->window != frame && IsWindow(c->window)) return SendMessage(c->window, msg, wp, lp);
    }
    return 0;
}

LRESULT on_command(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    UINT id = LOWORD(wp);
    UINT code = HIWORD(wp);
    // Controls' notifications and the ids no menu command uses.
    if ((id == cmd::kFrameControl || (id >= cmd::kFrameControlsFirst && id <= cmd::kFrameControlsLast)) && code >= 2)
        return 1;
    if (id >= cmd::kPassedOverFirst && id <= cmd::kPassedOverLast) return 1;
    // Ids from kSystemCommandFirst upward are left to DefFrameProc, which handles the MDI
    // child-window menu items.
    if (id >= cmd::kSystemCommandFirst) return DefFrameProc(hwnd, HWNDMDICLIENT, msg, wp, lp);
    if (id >= cmd::menued::kFileNew && id <= cmd::menued::kHelpMode + cmd::menued::kIconBarOffset) {
        // The shortcuts of a bar editor that has the focus (the icon-bar
        // editor's are 100 higher); program bars number items alike.
        HWND editor = qx::editors::menu_editor_window(
            id >= cmd::menued::kFileNew + cmd::menued::kIconBarOffset ? 0 : 1);
        HWND focus = GetFocus();
        if (editor && (GetActiveWindow() == editor || (focus && (focus == editor || IsChild(editor, focus))))) {
            SendMessage(editor, msg, wp, lp);
            return 1;
        }
    }
    // The editor window's own menu passes its window: its commands are taken
    // while the editor takes commands, whatever the shell is doing.
    const bool from_editor = lp && reinterpret_cast<HWND>(lp) == qx::editors::editor_window();
    // Refused commands only beep. Program commands are still let through while the debugger is
    // stopped.
    if (!from_editor && !commands_accepted() &&
        !(id == cmd::kProgramCommand && qx::interp::debugger_stopped())) {
        MessageBeep(0);
        return 1;
    }
    if (!in_help_mode() && activate_listed_window(uint16_t(id))) return 1;
    // In help mode no command runs: the id selects a help topic, taken from the custom help file
    // when one is named.
    if (in_help_mode()) {
        if (CUSTOMHELPFILE[0])
            SHOWMENUITEMHELP(uint16_t(id));
        else
            SHOWHELPTOPIC(int32_t(id), 1);
        return 1;
    }
    // The command is not run inside WM_COMMAND. It is marked pending and posted as
    // QXM_MENUCOMMAND, so it runs after this message returns. Ids above kBase first show their
    // help line in the status bar.
    set_menu_command_pending(true);
    if (id > cmd::kBase && HWNDSTATUSBAR) {
        SendMessage(HWNDSTATUSBAR, QXSB_SHOWHELP, id, 0);
        note_command_status();
    }
    PostMessage(hwnd, QXM_MENUCOMMAND, wp, 0);
    return 1;
}

LRESULT on_syscommand(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // The low four bits of a system command are masked off, as Windows reserves them.
    UINT command = UINT(wp & 0xFFF0);
    // A running program takes menus only while it waits for a choice or lets
    // menu events run.
    const bool menu_events = (UISTATEWORD & UI_MENUWAIT) || (qx::interp::g_dispatch_mask & EVB_MENU);
    const bool closed = !commands_accepted() || (qx::interp::program_running() && !menu_events);
    // A speed key asks first whether the menus may be used now.
    if (command == SC_KEYMENU && lp == LPARAM(-1)) return closed ? 1 : 0;
    if ((command == SC_KEYMENU || command == SC_MOUSEMENU) && closed) {
        MessageBeep(0);
        return 0;
    }
    // The minimized title comes from string 1500, with "Quaxel" when that is empty. After maximize
    // or restore, SETFRAMETITLE sets the normal title again; neither step runs when
    // FRAMETITLEFIXED is set.
    if (command == SC_MINIMIZE && !FRAMETITLEFIXED) {
        char name[32] = {};
        QXLOADSTRING(1500, name, sizeof name);
        SetWindowText(hwnd, name[0] ? name : "Quaxel");
    }
    LRESULT r = DefFrameProc(hwnd, HWNDMDICLIENT, msg, wp, lp);
    if ((command == SC_MAXIMIZE || command == SC_RESTORE) && !FRAMETITLEFIXED) SETFRAMETITLE(nullptr);
    return r;
}

uint16_t show_form_window(void* v) {
    auto* c = static_cast<WINDOWCONTEXT*>(v);
    // represented is cleared before FORM_REBIND, and the view is switched to the form only when it
    // does not already show it.
    c->represented = 0;
    view_call(FORM_REBIND, c, 0);
    if (!(c->view & WCV_FORM)) SETVIEWMODE(WCV_FORM);
    return 0;
}

LRESULT help_command(WPARAM wp, LPARAM lp) {
    switch (wp) {
        // Case 1 shows the current context's help, or topic 3 when HELPCONTEXT is 0. Case 8 takes
        // the topic from lp. Only leaving help mode, case 4, returns 1.
        case 1: SHOWHELPTOPIC(HELPCONTEXT ? HELPCONTEXT : 3, 1); return 0;
        case 2: enter_help_mode(); return 0;
        case 4: leave_help_mode(); return 1;
        case 8: SHOWHELPTOPIC(int32_t(lp), 1); return 0;
        default: return 0;
    }
}

// The end of the session: the window files are flushed and closed.
void end_session(void*) {
    // A failed QBE shutdown is raised before anything is flushed. Every window's files are then
    // flushed before the first window's files are closed.
    if (uint16_t e = qx::exchange::qbe_shutdown()) raise_error(nullptr, e);
    for (LISTNODE* n = WINDOWLIST.first; n; n = n->next)
        view_call(VIEW_FLUSH_FILES, reinterpret_cast<WINDOWCONTEXT*>(n), 0);
    for (LISTNODE* n = WINDOWLIST.first; n; n = n->next) close_context_files(reinterpret_cast<WINDOWCONTEXT*>(n));
}

}  // namespace

const char* frame_class_name() {
    // The name is rebuilt on each call into one static string, so the pointer stays valid only
    // until the next call. Instance 2 gives "QXV3DATACLASS2", and instance 0 adds no number.
    static std::string name;
    name = "QXV3DATACLASS";
    if (INSTANCENUMBER) name += std::to_string(INSTANCENUMBER);
    return name.c_str();
}

bool is_data_window(HWND hwnd) {
    // A data window is recognised only by its window procedure being QXCHILDPROC.
    return hwnd && IsWindow(hwnd) && reinterpret_cast<WNDPROC>(GetWindowLongPtr(hwnd, GWL_WNDPROC)) == QXCHILDPROC;
}

uint16_t spooler_jobs_left() {
    return g_jobs_left;
}

void reset_frame() {
    g_jobs_left = 0;
    g_max_known = false;
}

}  // namespace qx::shell

using namespace qx::shell;

extern "C" {

LRESULT QXWNDPROC(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Pending events are run before every message except the two creation messages, and only while
    // no program is running.
    if (msg != WM_CREATE && msg != WM_NCCREATE && !qx::interp::program_running()) qx::interp::pending_events();
    switch (msg) {
        case WM_CREATE: on_create(hwnd); return 0;
        case WM_DESTROY: on_destroy(); return 0;
        case WM_MOVE:
        case WM_SIZE:
            // Event 20 is queued for a move and 18 for a size, with the two halves of lp as signed
            // 16-bit values.
            qx::objects::queue_app_event(msg == WM_MOVE ? 20 : 18, int16_t(LOWORD(lp)), int16_t(HIWORD(lp)));
            if (MACRECORDING(nullptr)) qx::objects::record_frame_position();
            RELEASEICONBUTTONS();
            // The status bar, icon bars and layout are redone only for sizes that are not
            // minimizing, and only once FRAMECONTEXT exists.
            if (msg == WM_SIZE && wp != SIZE_MINIMIZED && FRAMECONTEXT) {
                PLACESTATUSBAR();
                REPOSITIONICONBARS(hwnd);
                RELAYOUTWINDOW(hwnd, nullptr);
            }
            qx::interp::frame_message(QXM_OBJECTSIZED, wp, lp);
            return 0;
        case WM_ACTIVATE:
            if (LOWORD(wp) != WA_INACTIVE) {
                if (MENUBARSETS[CURRENTMENUSET].menu) use_bar_shortcuts(MENUBARSETS[CURRENTMENUSET].menu);
                // The keys go to the frame (and so to its active data
                // window) again, say once a dialog over it has closed.
                if (!HIWORD(wp)) SetFocus(hwnd);
                qx::objects::queue_app_event(16, 0, 0);
            } else {
                qx::objects::queue_app_event(17, 0, 0);
            }
            FOCUSWINDOWCONTROL(LOWORD(wp) != WA_INACTIVE, CURWINDOW);
            return 0;
        case WM_COMMNOTIFY: qx::objects::comm_notify(int(wp), uint16_t(lp)); return 0;
        // WM_CLOSE always returns 0 without destroying the frame. Each check in turn can keep it
        // open: a busy program, a QBE shutdown that fails, a program cancelling event 24, or
        // unsaved work kept. Otherwise QXM_SHUTDOWN is posted to do the teardown.
        case WM_CLOSE:
            if (!qx::objects::quit_allowed()) {
                ERRORBOX(nullptr, qx::msg::kApplicationBusy);
                return 0;
            }
            if (qx::exchange::qbe_shutdown()) return 0;
            if (qx::objects::app_cancel_event(24) || !unsaved_work_kept()) return 0;
            PostMessage(hwnd, QXM_SHUTDOWN, 0, 0);
            return 0;
        case WM_QUERYENDSESSION: {
            if (!qx::objects::quit_allowed()) {
                ERRORBOX(nullptr, qx::msg::kApplicationBusy);
                return 0;
            }
            if (qx::objects::app_cancel_event(19)) return 0;
            // Returns 1 to let the session end. An error from end_session is reported and still
            // allows it, unless its low 9 bits equal kBreak.
            uint16_t caught = qx::interp::run_trapped(TRAP_CALLBACK, end_session, nullptr);
            if (caught) {
                REPORTERROR(4, caught);
                return (caught & 0x1FF) == qx::msg::kBreak ? 0 : 1;
            }
            return 1;
        }
        case WM_SYSCOLORCHANGE:
            CHANGEQXSTOCKOBJECTS();
            QXFORMSYSCOLOUR();
            return 0;
        case WM_SETCURSOR:
            if (in_help_mode()) {
                SETCURSORSHAPE(nullptr);
                return 1;
            }
            break;
        case WM_GETMINMAXINFO: {
            auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
            // The system's own maximum is captured once. The minimum always comes from FRAMETRACK,
            // and the maximum only when FRAMETRACK[2] is not negative.
            if (!g_max_known) {
                g_default_max = mm->ptMaxTrackSize;
                g_max_known = true;
            }
            mm->ptMinTrackSize.x = FRAMETRACK[0];
            mm->ptMinTrackSize.y = FRAMETRACK[1];
            if (FRAMETRACK[2] >= 0) {
                mm->ptMaxTrackSize.x = FRAMETRACK[2];
                mm->ptMaxTrackSize.y = FRAMETRACK[3];
            } else {
                mm->ptMaxTrackSize = g_default_max;
            }
            return 0;
        }
        case WM_SYSCOMMAND: return on_syscommand(hwnd, msg, wp, lp);
        case WM_HSCROLL:
        case WM_VSCROLL:
            if (in_help_mode()) {
                SHOWHELPTOPIC(701, 1);
                return 0;
            }
            break;
        case WM_INITMENU:
            RELEASEICONBUTTONS();
            UPDATEMENUSTATE();
            return 0;
        case WM_MENUSELECT:
            if (HWNDSTATUSBAR) SendMessage(HWNDSTATUSBAR, WM_MENUSELECT, wp, lp);
            MENUHELPID = uint16_t(XLATMENUSELECT(hwnd, wp, lp));
            // Flags of 0xFFFF with a null menu mean the menu has closed, so the status bar returns
            // to text 9501.
            if (HIWORD(wp) == 0xFFFF && !lp) SHOWSTATUSTEXT(9501);
            return 0;
        case WM_COMMAND: return on_command(hwnd, msg, wp, lp);
        case WM_MOUSEMOVE: SETCURSORSHAPE(nullptr); return 0;
        case WM_QUERYNEWPALETTE:
        case WM_PALETTECHANGED: return pass_palette(hwnd, msg, wp, lp);
        case WM_SPOOLERSTATUS:
            if (wp == 0) g_jobs_left = LOWORD(lp);
            return 0;
        case WM_DDE_INITIATE: return qx::interp::dde_initiate(wp, lp);
        case QXM_SHUTDOWN:
            // Reached only through the post from WM_CLOSE. The screenshot, status text and text
            // mirror are written before APPSHUTDOWN, and DestroyWindow comes last, which leads to
            // on_destroy.
            write_screenshot();
            SHOWSTATUSTEXT(qx::cmd::kFileExit);
            flush_text_mirror();
            APPSHUTDOWN();
            DestroyWindow(hwnd);
            return 0;
        case QXM_SETSHORTCUTS:
            // A nonzero lp puts back the shortcuts of the current menu set. Otherwise wp carries
            // the accelerator table to use.
            if (lp && MENUBARSETS[CURRENTMENUSET].menu)
                use_bar_shortcuts(MENUBARSETS[CURRENTMENUSET].menu);
            else
                set_frame_accelerators(reinterpret_cast<HACCEL>(wp));
            return 0;
        case QXM_SETMODELESS: set_modeless_dialog(reinterpret_cast<HWND>(wp)); return 0;
        case QXM_RAISE: raise_error(lp ? reinterpret_cast<const char*>(lp) : nullptr, uint16_t(wp));
        case QXM_STATUSREPAINT:
            if (HWNDSTATUSBAR) InvalidateRect(HWNDSTATUSBAR, nullptr, TRUE);
            return 0;
        case QXM_SHOWFORMWINDOW: {
            auto* c = reinterpret_cast<WINDOWCONTEXT*>(lp);
            if (!c) return 0;
            // Whether commands are accepted is read once, so BEGINBUSY and ENDBUSY are always
            // called as a pair.
            const bool accepted = commands_accepted();
            if (accepted) BEGINBUSY();
            SHOWWAITCURSOR();
            ACTIVATEWINDOWCONTEXT(c);
            show_form_window(c);
            SHOWNORMALCURSOR();
            if (accepted) ENDBUSY(0);
            return 0;
        }
        case QXM_SETCONTEXT:
            if (lp) ACTIVATEWINDOWCONTEXT(reinterpret_cast<WINDOWCONTEXT*>(lp));
            return 0;
        case QXM_OBJECTFORM:
        case QXM_OBJECTEVENT:
        case QXM_OBJECTSCROLLED:
        case QXM_OBJECTREQUEST:
        case QXM_OBJECTSIZED:
        case QXM_OBJECTACTIVE:
        case QXM_OBJECTCLOSING:
        case QXM_OBJECTRELEASE:
        case QXM_EVENTMESSAGE: return qx::interp::frame_message(msg, wp, lp);
        case QXM_TOOLTIP:
            if (HWNDTIPS) SendMessage(HWNDTIPS, WM_USER, 0, 0);
            return 0;
        case QXM_HIDEBAR:
        case QXM_BARMOVED: return bar_request(msg, wp, lp);
        case QXM_CONTEXTTEST:
            if (lp) {
                SHOWWAITCURSOR();
                ACTIVATEWINDOWCONTEXT(reinterpret_cast<WINDOWCONTEXT*>(lp));
                UPDATEICONBAR(2);
                SHOWNORMALCURSOR();
            }
            return 0;
        case QXM_PRINTERQUERY: return GETDEVMODEFIELD(uint16_t(wp));
        case QXM_PRINTERNAME:
            // wp is passed to printer_description, and the whole description, with its terminating
            // zero, is copied into the caller's buffer at lp.
            if (lp && wp) {
                std::string d = printer_description(size_t(wp));
                std::memcpy(reinterpret_cast<char*>(lp), d.c_str(), d.size() + 1);
            }
            return 0;
        case QXM_HELPCOMMAND: return help_command(wp, lp);
        case QXM_HELPREQUEST:
            QXHELP(hwnd, uintptr_t(lp));
            return 0;
        case QXM_HELPCONTEXT: HELPCONTEXT = uint16_t(wp); return 0;
        case QXM_MENUHELPID: MENUHELPID = uint16_t(wp); return 0;
        // Returns the address of the current window's open file list, or 0 when there is no
        // current window.
        case QXM_OPENFILELIST: return CURWINDOW ? reinterpret_cast<LRESULT>(&CURWINDOW->open_files) : 0;
        case QXM_STATUSTEXT:
            // A bar's text for the button under the pointer: its long part in
            // the status bar, its short part as the tip (none hides it).
            if (wp || lp) {
                if (HWNDSTATUSBAR) SendMessage(HWNDSTATUSBAR, QXSB_SHOWHELP, wp, lp);
                if (HWNDTIPS) SendMessage(HWNDTIPS, WM_USER, wp, lp);
            } else {
                SHOWSTATUSTEXT(9501);
            }
            return 0;
        default: break;
    }
    // Messages not handled above, and those that break out of the switch, go to DefFrameProc
    // together with the MDI client.
    return DefFrameProc(hwnd, HWNDMDICLIENT, msg, wp, lp);
}

}  // extern "C"
