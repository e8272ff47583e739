// The dialog manager: dialogs from templates, modal and modeless, keyboard
// navigation, the default push button, mnemonics and the item helpers.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../controls/ctl.h"
#include "../user/user_impl.h"
#include "qxplat/dialogs.h"

namespace qxplat {

namespace {
// Per-dialog state, stored in dlgs() by handle. CreateDialogTemplate builds it and hands it to the
// window through g_pending.
struct Dlg {
    DLGPROC proc = nullptr;
    // EndDialog sets ended and result; the modal loop checks ended on every pass.
    bool ended = false;
    int result = 0;
    // Zero means no default id. Creation takes the first item that reports DLGC_DEFPUSHBUTTON.
    int defid = 0;
    uintptr_t font = 0;
    int bx = 8, by = 16;  // base units: average width, height of the font
    HWND focus = nullptr;  // the control that had the focus last
    bool modal = false;
};
// The store is constructed on the first call.
ctl::Store<Dlg>& dlgs() {
    static ctl::Store<Dlg> s;
    return s;
}
// Non-null only while CreateDialogTemplate's CreateWindowEx runs, until dialog_proc adopts it on
// WM_NCCREATE.
Dlg* g_pending = nullptr;
DialogTemplateLoader g_loader = nullptr;

Dlg* dlg_of(HWND h) { return dlgs().get(h); }

// A null control yields 0, so callers can test flags when nothing has the focus.
LRESULT dlg_code(HWND c, const MSG* m) { return c ? SendMessage(c, WM_GETDLGCODE, 0, reinterpret_cast<LPARAM>(m)) : 0; }

// The direct child of the dialog that holds hwnd (the control itself, or the
// control a child of a control belongs to).
HWND control_of(HWND dlg, HWND h) {
    // Stops with null on reaching a window without WS_CHILD, meaning h is not inside dlg. A null h
    // also gives null.
    while (h && GetParent(h) != dlg) {
        if (!(GetWindowLong(h, GWL_STYLE) & WS_CHILD)) return nullptr;
        h = GetParent(h);
    }
    return h;
}

std::vector<HWND> controls(HWND dlg) {
    std::vector<HWND> v;
    // Children in z-order. Creation puts each item at HWND_BOTTOM, so this is template order,
    // which tab, group and mnemonic search follow.
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) v.push_back(c);
    return v;
}

bool usable(HWND c) { return IsWindowVisible(c) && IsWindowEnabled(c); }

bool is_push(HWND c) { return (dlg_code(c, nullptr) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0; }

// The push button drawn as default follows the focus: a focused push button,
// else the dialog's default id.
void show_default(HWND dlg, HWND focus) {
    Dlg* d = dlg_of(dlg);
    if (!d) return;
    bool focus_push = focus && is_push(focus);
    for (HWND c : controls(dlg)) {
        LRESULT code = dlg_code(c, nullptr);
        if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) continue;
        // Example: with focus on a push button, only that button is default; with focus on an
        // edit, the button whose id is defid is. BM_SETSTYLE is sent only when a button's state
        // must change.
        bool def = focus_push ? c == focus : GetDlgCtrlID(c) == d->defid;
        bool is_def = (code & DLGC_DEFPUSHBUTTON) != 0;
        if (def != is_def) SendMessage(c, BM_SETSTYLE, def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
}

// Remembers the control for later focus restores, selects all text in controls with
// DLGC_HASSETSEL, and moves the default button. A null control is ignored.
void set_focus(HWND dlg, HWND c) {
    if (!c) return;
    SetFocus(c);
    if (Dlg* d = dlg_of(dlg)) d->focus = c;
    if (dlg_code(c, nullptr) & DLGC_HASSETSEL) SendMessage(c, EM_SETSEL, 0, -1);
    show_default(dlg, c);
}

// "&&" is a literal ampersand and is skipped. The first single '&' gives the next character in
// upper case, so "Save && &Exit" yields 'E'. A trailing '&' or no '&' gives 0.
char mnemonic_of(const std::string& s) {
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] != '&') continue;
        if (s[i + 1] == '&') {
            ++i;
            continue;
        }
        return char(std::toupper(uint8_t(s[i + 1])));
    }
    return 0;
}

bool do_mnemonic(HWND dlg, unsigned ch) {
    // Matching ignores case; character 0 never matches.
    char want = char(std::toupper(int(ch & 0xFF)));
    if (!want) return false;
    std::vector<HWND> v = controls(dlg);
    HWND focus = control_of(dlg, GetFocus());
    // The search starts after the focused control and wraps. Pressing the same key again therefore
    // cycles among controls that share a mnemonic.
    size_t start = 0;
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] == focus) start = i + 1;
    for (size_t k = 0; k < v.size(); ++k) {
        HWND c = v[(start + k) % v.size()];
        if (!IsWindowVisible(c)) continue;
        LRESULT code = dlg_code(c, nullptr);
        if (!(code & (DLGC_STATIC | DLGC_BUTTON))) continue;
        if (GetWindowLong(c, GWL_STYLE) & SS_NOPREFIX && (code & DLGC_STATIC) && !(code & DLGC_BUTTON)) continue;
        if (mnemonic_of(ctl::window_text(c)) != want) continue;
        // For a label, focus goes to the next usable non-static after it in list order, without
        // wrapping. The key counts as handled even when no such control exists.
        if (code & DLGC_STATIC) {
            // A label gives the focus to the next control that takes it.
            size_t at = std::find(v.begin(), v.end(), c) - v.begin();
            for (size_t j = at + 1; j < v.size(); ++j) {
                if (!usable(v[j]) || (dlg_code(v[j], nullptr) & DLGC_STATIC)) continue;
                set_focus(dlg, v[j]);
                return true;
            }
            return true;
        }
        // A disabled button swallows its mnemonic without acting.
        if (!IsWindowEnabled(c)) return true;
        set_focus(dlg, c);
        SendMessage(c, ctl::QXM_CLICK, 0, 0);
        return true;
    }
    return false;
}

// A disabled control beeps instead of sending WM_COMMAND. A missing control still sends it with a
// null lParam, so IDOK works without an OK button.
void command(HWND dlg, int id) {
    HWND c = GetDlgItem(dlg, id);
    if (c && !IsWindowEnabled(c)) {
        MessageBeep(0);
        return;
    }
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(WORD(id), BN_CLICKED), reinterpret_cast<LPARAM>(c));
}

// Non-system fonts measure 52 letters: (total/26+1)/2 is their average width rounded. Example:
// total 364 gives 364/26=14, then (14+1)/2=7. The result packs width low and height high, each at
// least 1.
DWORD base_units_of(uintptr_t font, bool system) {
    int w = system ? gfx::font_ave_width(font)
                   : (gfx::text_width(font, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
    return MAKELONG(WORD(std::max(w, 1)), WORD(std::max(gfx::font_height(font), 1)));
}


LRESULT dialog_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Dlg* d = dlg_of(h);
    // Adopts the state that CreateDialogTemplate left in g_pending.
    if (!d && g_pending && msg == WM_NCCREATE) {
        auto& slot = dlgs().m[h];
        slot.reset(g_pending);
        g_pending = nullptr;
        d = slot.get();
    }
    if (msg == WM_NCDESTROY) {
        // State is dropped only after DefWindowProc, so it still exists while destruction runs.
        LRESULT r = DefWindowProc(h, msg, wp, lp);
        dlgs().drop(h);
        return r;
    }
    if (d && d->proc) {
        // Cleared so a value left from an earlier message is not returned.
        SetWindowLong(h, DWL_MSGRESULT, 0);
        BOOL r = d->proc(h, msg, wp, lp);
        // When the dialog procedure returns TRUE, its value is the result for these three
        // messages; for the others the result is DWL_MSGRESULT. When it returns FALSE, DefDlgProc
        // handles the message. The IsWindow checks cover a procedure that destroyed the dialog.
        if (r) {
            switch (msg) {
                case WM_CTLCOLOR:
                case WM_INITDIALOG:
                case WM_QUERYDRAGICON: return r;
                default: return IsWindow(h) ? GetWindowLong(h, DWL_MSGRESULT) : 0;
            }
        }
        if (!IsWindow(h)) return 0;
    }
    return DefDlgProc(h, msg, wp, lp);
}

struct Registrar {
    Registrar() {
        WNDCLASS wc{};
        // Registered during static initialisation through g_registrar, then flagged as a system
        // class.
        wc.style = CS_GLOBALCLASS | CS_SAVEBITS | CS_DBLCLKS;
        wc.lpfnWndProc = dialog_proc;
        wc.cbWndExtra = DLGWINDOWEXTRA;
        wc.lpszClassName = "DIALOG";
        wc.hCursor = LoadCursor(0, IDC_ARROW);
        RegisterClass(&wc);
        if (usr::Class* c = usr::find_class("DIALOG", 0)) c->system = true;
    }
};
Registrar g_registrar;

// Walks up through child windows to the first window that is not a child. That window parents
// popup dialogs and is disabled during a modal run.
HWND top_owner(HWND owner) {
    while (owner && (GetWindowLong(owner, GWL_STYLE) & WS_CHILD)) owner = GetParent(owner);
    return owner;
}

}  // namespace

namespace ctl {
HWND next_group_item(HWND dlg, HWND c, bool previous) { return GetNextDlgGroupItem(dlg, c, previous); }
}  // namespace ctl

void SetDialogTemplateLoader(DialogTemplateLoader loader) { g_loader = loader; }

DWORD GetDialogBaseUnits() { return base_units_of(gfx::system_font(), true); }

BOOL MapDialogRect(HWND dlg, RECT* r) {
    Dlg* d = dlg_of(dlg);
    if (!d || !r) return FALSE;
    r->left = r->left * d->bx / 4;
    r->right = r->right * d->bx / 4;
    r->top = r->top * d->by / 8;
    r->bottom = r->bottom * d->by / 8;
    return TRUE;
}

HWND CreateDialogTemplate(HINSTANCE inst, const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM init) {
    auto d = std::make_unique<Dlg>();
    d->proc = proc;
    // The system font is used when DS_SETFONT is absent or the face name is empty.
    bool sysfont = !(t.style & DS_SETFONT) || t.face.empty();
    d->font = sysfont ? gfx::system_font() : gfx::font(t.face, t.points, false);
    DWORD bu = base_units_of(d->font, sysfont);
    d->bx = LOWORD(bu);
    d->by = HIWORD(bu);
    int bx = d->bx, by = d->by;
    // WS_VISIBLE is held back so the dialog is shown only after its items and WM_INITDIALOG.
    DWORD style = t.style & ~WS_VISIBLE;
    DWORD ex = (t.style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0;
    // Dialog units: x*bx/4 and y*by/8. With bx 8 and by 16, cx 200 becomes 400 pixels and cy 100
    // becomes 200.
    RECT r{0, 0, t.cx * bx / 4, t.cy * by / 8};
    // The client size grows into a window size. Adding r.left and r.top puts the client area at
    // the template position.
    AdjustWindowRectEx(&r, style & ~DS_SETFONT, FALSE, ex);
    int x = t.x * bx / 4 + r.left, y = t.y * by / 8 + r.top;
    HWND parent = owner;
    if (!(style & WS_CHILD)) {
        parent = top_owner(owner);
        // Popups are placed relative to the owner's client area unless DS_ABSALIGN is set.
        if (parent && !(t.style & DS_ABSALIGN)) {
            POINT o{0, 0};
            ClientToScreen(parent, &o);
            x += o.x;
            y += o.y;
        }
    }
    if (!(style & WS_CHILD)) {
        // The whole dialog stays on the screen (an owner placed near an edge
        // would push it off), its caption first.
        x = std::min(x, GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left));
        // Example: with a screen 480 high and a window 200 high, y 400 becomes 280.
        y = std::min(y, GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top));
        x = std::max(x, 0);
        y = std::max(y, 0);
    }
    const char* cls = t.cls.empty() ? "DIALOG" : t.cls.c_str();
    // Ownership moves to g_pending before creation so WM_NCCREATE in dialog_proc can take it.
    g_pending = d.release();
    HMENU menu = nullptr;
    HWND h = CreateWindowEx(ex, cls, t.caption.c_str(), style, x, y, r.right - r.left, r.bottom - r.top, parent, menu,
                            inst, nullptr);
    if (g_pending) {  // the class was not ours, or creation failed early
        std::unique_ptr<Dlg> keep(g_pending);
        g_pending = nullptr;
        // A class that is not "DIALOG" still gets the state, so the dialog helpers work on it.
        if (h) dlgs().m[h] = std::move(keep);
    }
    if (!h) return nullptr;
    Dlg* dd = dlg_of(h);
    if (!dd) {
        DestroyWindow(h);
        return nullptr;
    }
    for (const DialogItem& it : t.items) {
        std::string text = it.text;
        // Items use the same unit conversion. WS_CHILD is forced, the id travels as the menu
        // handle, and non-empty data is passed as creation data.
        HWND c = CreateWindowEx(WS_EX_NOPARENTNOTIFY, it.cls.c_str(), text.c_str(), it.style | WS_CHILD, it.x * bx / 4,
                                it.y * by / 8, it.cx * bx / 4, it.cy * by / 8, h,
                                handle_from_id<HMENU>(uintptr_t(it.id)), inst,
                                it.data.empty() ? nullptr : const_cast<uint8_t*>(it.data.data()));
        // Any item that fails to create takes the whole dialog down.
        if (!c) {
            DestroyWindow(h);
            return nullptr;
        }
        // HWND_BOTTOM keeps the child list in template order.
        SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
        SendMessage(c, WM_SETFONT, WPARAM(dd->font), FALSE);
        if (!dd->defid && (SendMessage(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)) dd->defid = it.id;
    }
    if (t.style & DS_SETFONT) SendMessage(h, WM_SETFONT, WPARAM(dd->font), FALSE);
    HWND first = GetNextDlgTabItem(h, nullptr, FALSE);
    // A nonzero WM_INITDIALOG result asks for focus on the first tab item. IsWindow covers a
    // procedure that destroyed the dialog.
    if (SendMessage(h, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), init) && IsWindow(h)) {
        if (first) set_focus(h, first);
    }
    if (!IsWindow(h)) return nullptr;
    // If the procedure set the focus itself, that control is remembered.
    if (dd->focus == nullptr) dd->focus = control_of(h, GetFocus());
    if (t.style & WS_VISIBLE) {
        ShowWindow(h, SW_SHOWNORMAL);
        // Sets the focus again if showing the window moved it out of the dialog.
        if (dd->focus && IsWindow(dd->focus) && !IsChild(h, GetFocus())) set_focus(h, dd->focus);
        UpdateWindow(h);
    }
    return h;
}

int DialogBoxTemplate(HINSTANCE inst, const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM init) {
    DialogTemplate tv = t;
    // A modal dialog is always a hidden popup until the loop below shows it.
    tv.style &= ~WS_CHILD;
    tv.style |= WS_POPUP;
    tv.style &= ~WS_VISIBLE;
    HWND top = top_owner(owner);
    // The owner is re-enabled afterwards only if it was enabled before.
    bool owner_was_enabled = top && IsWindowEnabled(top);
    HWND dlg = CreateDialogTemplate(inst, tv, owner, proc, init);
    if (!dlg) return -1;
    Dlg* d = dlg_of(dlg);
    d->modal = true;
    if (top) EnableWindow(top, FALSE);
    // A procedure that called EndDialog during WM_INITDIALOG leaves the dialog unshown.
    if (!d->ended) {
        ShowWindow(dlg, SW_SHOWNORMAL);
        if (d->focus && IsWindow(d->focus)) set_focus(dlg, d->focus);
        UpdateWindow(dlg);
    }
    MSG m;
    bool cancelled_once = false;
    while (IsWindow(dlg) && !(d = dlg_of(dlg))->ended) {
        // When the queue is empty and WaitMessage fails, the first pass sends IDCANCEL as a
        // command; the next forces EndDialog.
        if (!PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE) && !WaitMessage()) {
            // Nothing can arrive any more: Escape, then a forced end.
            if (!cancelled_once) {
                cancelled_once = true;
                command(dlg, IDCANCEL);
                continue;
            }
            EndDialog(dlg, IDCANCEL);
            break;
        }
        BOOL r = GetMessage(&m, nullptr, 0, 0);
        if (r == 0) {
            // The program quits: the dialog ends and the quit goes on.
            PostQuitMessage(int(m.wParam));
            break;
        }
        if (r < 0) break;
        // The message-filter hooks see the dialog's messages first.
        if (CallMsgFilter(&m, MSGF_DIALOGBOX)) continue;
        // IsDialogMessage dispatches itself, so only messages it refuses are dispatched here.
        if (!IsDialogMessage(dlg, &m)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
    int result = -1;
    // The result is -1 if the dialog or its state is gone.
    if (IsWindow(dlg) && (d = dlg_of(dlg))) result = d->result;
    if (top && owner_was_enabled) EnableWindow(top, TRUE);
    if (IsWindow(dlg)) DestroyWindow(dlg);
    if (top && IsWindow(top)) SetActiveWindow(top);
    return result;
}

// Without a loader set, every named template fails to load.
static bool load_template(HINSTANCE inst, uintptr_t name, DialogTemplate* t) { return g_loader && g_loader(inst, name, t); }
bool dialog_template_from_loader(HINSTANCE inst, uintptr_t name, DialogTemplate* t) { return load_template(inst, name, t); }

HWND CreateDialogParam(HINSTANCE inst, uintptr_t name, HWND owner, DLGPROC proc, LPARAM init) {
    DialogTemplate t;
    if (!load_template(inst, name, &t)) return nullptr;
    return CreateDialogTemplate(inst, t, owner, proc, init);
}
HWND CreateDialog(HINSTANCE inst, uintptr_t name, HWND owner, DLGPROC proc) {
    return CreateDialogParam(inst, name, owner, proc, 0);
}
HWND CreateDialogIndirectSized(HINSTANCE inst, const void* tmpl, size_t len, HWND owner, DLGPROC proc, LPARAM init) {
    DialogTemplate t;
    if (!parse_dialog_template(static_cast<const uint8_t*>(tmpl), len, &t)) return nullptr;
    return CreateDialogTemplate(inst, t, owner, proc, init);
}
HWND CreateDialogIndirectParam(HINSTANCE inst, const void* tmpl, HWND owner, DLGPROC proc, LPARAM init) {
    // Unsized templates are parsed with a 65535-byte limit.
    return CreateDialogIndirectSized(inst, tmpl, 65535, owner, proc, init);
}
HWND CreateDialogIndirect(HINSTANCE inst, const void* tmpl, HWND owner, DLGPROC proc) {
    return CreateDialogIndirectParam(inst, tmpl, owner, proc, 0);
}
int DialogBoxParam(HINSTANCE inst, uintptr_t name, HWND owner, DLGPROC proc, LPARAM init) {
    DialogTemplate t;
    if (!load_template(inst, name, &t)) return -1;
    return DialogBoxTemplate(inst, t, owner, proc, init);
}
int DialogBox(HINSTANCE inst, uintptr_t name, HWND owner, DLGPROC proc) {
    return DialogBoxParam(inst, name, owner, proc, 0);
}
int DialogBoxIndirectParam(HINSTANCE inst, const void* tmpl, HWND owner, DLGPROC proc, LPARAM init) {
    DialogTemplate t;
    if (!parse_dialog_template(static_cast<const uint8_t*>(tmpl), 65535, &t)) return -1;
    return DialogBoxTemplate(inst, t, owner, proc, init);
}
int DialogBoxIndirect(HINSTANCE inst, const void* tmpl, HWND owner, DLGPROC proc) {
    return DialogBoxIndirectParam(inst, tmpl, owner, proc, 0);
}

// Only marks the dialog as ended. The modal loop destroys modal dialogs; modeless ones are hidden,
// not destroyed.
BOOL EndDialog(HWND dlg, int result) {
    Dlg* d = dlg_of(dlg);
    if (!d) return FALSE;
    d->ended = true;
    d->result = result;
    if (!d->modal) ShowWindow(dlg, SW_HIDE);
    return TRUE;
}

LRESULT DefDlgProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Dlg* d = dlg_of(h);
    if (!d) return DefWindowProc(h, msg, wp, lp);
    switch (msg) {
        case WM_ERASEBKGND: {
            RECT r;
            GetClientRect(h, &r);
            uintptr_t dc = handle_id(reinterpret_cast<HDC>(wp));
            // The dialog's own WM_CTLCOLOR may give its background brush.
            LRESULT b = SendMessage(h, WM_CTLCOLOR, WPARAM(dc), reinterpret_cast<LPARAM>(h));
            if (b) gfx::fill_brush(dc, ctl::rc(r), uintptr_t(b));
            else gfx::fill(dc, ctl::rc(r), GetSysColor(COLOR_BTNFACE));
            return 1;
        }
        // Closing acts like Cancel through command, so a disabled Cancel beeps.
        case WM_CLOSE: command(h, IDCANCEL); return 0;
        case WM_SETFOCUS: {
            // The control that had the focus, or, when it cannot take it now
            // (disabled or hidden), the next one that can.
            HWND last = d->focus && IsWindow(d->focus) && IsChild(h, d->focus) ? d->focus : nullptr;
            HWND c = last && usable(last) ? last : GetNextDlgTabItem(h, last, FALSE);
            if (c && usable(c)) set_focus(h, c);
            return 0;
        }
        case WM_ACTIVATE:
            // On deactivation the focused control is remembered for the next WM_SETFOCUS.
            if (LOWORD(wp) == WA_INACTIVE) {
                HWND f = control_of(h, GetFocus());
                if (f) d->focus = f;
            }
            return DefWindowProc(h, msg, wp, lp);
        case DM_GETDEFID: return d->defid ? LRESULT(MAKELONG(WORD(d->defid), DC_HASDEFID)) : 0;
        case DM_SETDEFID:
            d->defid = int(wp);
            show_default(h, control_of(h, GetFocus()));
            return TRUE;
        case WM_NEXTDLGCTL: {
            HWND c;
            // A nonzero low word of lp means wp is the control itself; otherwise a nonzero wp
            // moves backwards.
            if (LOWORD(uintptr_t(lp))) c = reinterpret_cast<HWND>(wp);
            else c = GetNextDlgTabItem(h, control_of(h, GetFocus()), wp != 0);
            set_focus(h, c);
            return 0;
        }
        case WM_GETFONT: return LRESULT(d->font);
        case WM_SETFONT: return 0;
        case WM_CTLCOLOR: return 0;
        case WM_COMMAND: return 0;
        default: return DefWindowProc(h, msg, wp, lp);
    }
}

HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous) {
    std::vector<HWND> v = controls(dlg);
    if (v.empty()) return nullptr;
    ctl = control_of(dlg, ctl);
    long n = long(v.size());
    long at = -1;
    for (long i = 0; i < n; ++i)
        if (v[size_t(i)] == ctl) at = i;
    for (long k = 1; k <= n; ++k) {
        // Example: n 4, at 1, backwards visits 0, 3, 2, 1. A control not in the dialog starts from
        // 0 forwards, or from n-1 backwards.
        long i = at < 0 ? (previous ? n - k : k - 1) : ((at + (previous ? -k : k)) % n + n) % n;
        HWND c = v[size_t(i)];
        if (usable(c) && (GetWindowLong(c, GWL_STYLE) & WS_TABSTOP)) return c;
    }
    // Returns the control itself when nothing usable with WS_TABSTOP is found.
    return ctl;
}

HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous) {
    std::vector<HWND> v = controls(dlg);
    ctl = control_of(dlg, ctl);
    long n = long(v.size());
    long at = -1;
    for (long i = 0; i < n; ++i)
        if (v[size_t(i)] == ctl) at = i;
    if (at < 0) return nullptr;
    // The group: from the nearest WS_GROUP at or before, up to the next one.
    long first = at;
    while (first > 0 && !(GetWindowLong(v[size_t(first)], GWL_STYLE) & WS_GROUP)) --first;
    long last = at + 1;
    while (last < n && !(GetWindowLong(v[size_t(last)], GWL_STYLE) & WS_GROUP)) ++last;
    long size = last - first;
    for (long k = 1; k < size; ++k) {
        // Example: items 0(G),1,2,3(G),4 with at 2 give first 0, last 3, size 3; forwards goes to
        // index 0, then 1. Unlike tab moves, WS_TABSTOP is not checked.
        long i = first + (((at - first) + (previous ? -k : k)) % size + size) % size;
        if (usable(v[size_t(i)])) return v[size_t(i)];
    }
    return ctl;
}

BOOL IsDialogMessage(HWND dlg, MSG* m) {
    if (!m || !dlg_of(dlg)) return FALSE;
    // Returns FALSE only for messages that are not for this dialog. Every other message is handled
    // or dispatched here, so callers must not dispatch it again.
    if (m->hwnd != dlg && !IsChild(dlg, m->hwnd)) return FALSE;
    HWND focus = GetFocus();
    switch (m->message) {
        case WM_KEYDOWN: {
            LRESULT code = dlg_code(focus, m);
            if (code & DLGC_WANTALLKEYS) break;
            switch (m->wParam) {
                case VK_TAB:
                    if (code & DLGC_WANTTAB) break;
                    // Holding Shift moves backwards.
                    set_focus(dlg, GetNextDlgTabItem(dlg, focus, GetKeyState(VK_SHIFT) < 0));
                    return TRUE;
                case VK_LEFT:
                case VK_UP:
                case VK_RIGHT:
                case VK_DOWN: {
                    if (code & DLGC_WANTARROWS) break;
                    HWND c = GetNextDlgGroupItem(dlg, focus, m->wParam == VK_LEFT || m->wParam == VK_UP);
                    if (!c) return TRUE;
                    set_focus(dlg, c);
                    // Moving onto an auto radio button also clicks it.
                    if ((dlg_code(c, nullptr) & DLGC_RADIOBUTTON) &&
                        (GetWindowLong(c, GWL_STYLE) & 0x0F) == BS_AUTORADIOBUTTON)
                        SendMessage(c, ctl::QXM_CLICK, 0, 0);
                    return TRUE;
                }
                case VK_RETURN: {
                    HWND fc = control_of(dlg, focus);
                    // A focused default push button is fired directly; otherwise DM_GETDEFID
                    // decides, falling back to IDOK.
                    if (fc && (dlg_code(fc, nullptr) & DLGC_DEFPUSHBUTTON)) {
                        command(dlg, GetDlgCtrlID(fc));
                        return TRUE;
                    }
                    LRESULT def = SendMessage(dlg, DM_GETDEFID, 0, 0);
                    command(dlg, HIWORD(uintptr_t(def)) == DC_HASDEFID ? LOWORD(uintptr_t(def)) : IDOK);
                    return TRUE;
                }
                case VK_ESCAPE: command(dlg, IDCANCEL); return TRUE;
                default: break;
            }
            break;
        }
        case WM_CHAR: {
            LRESULT code = dlg_code(focus, m);
            if (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) break;
            // Tab, Enter and Escape characters are swallowed because their key-down was already
            // handled. Other unclaimed characters are tried as mnemonics, with a beep when none
            // matches.
            if (m->wParam == '\t' || m->wParam == '\r' || m->wParam == 27) return TRUE;
            if (!do_mnemonic(dlg, unsigned(m->wParam))) MessageBeep(0);
            return TRUE;
        }
        case WM_SYSCHAR:
            // Alt-key mnemonics; an unmatched one is dispatched normally.
            if (do_mnemonic(dlg, unsigned(m->wParam))) return TRUE;
            break;
        default: break;
    }
    TranslateMessage(m);
    DispatchMessage(m);
    return TRUE;
}

BOOL SetDlgItemText(HWND dlg, int id, const char* text) {
    HWND c = GetDlgItem(dlg, id);
    return c ? SetWindowText(c, text) : FALSE;
}

int GetDlgItemText(HWND dlg, int id, char* buf, int max) {
    HWND c = GetDlgItem(dlg, id);
    if (!c) {
        // A missing item leaves an empty string when the buffer allows it.
        if (buf && max > 0) buf[0] = 0;
        return 0;
    }
    return GetWindowText(c, buf, max);
}

BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL is_signed) {
    char b[16];
    if (is_signed) std::snprintf(b, sizeof b, "%d", int(int16_t(value)) == int(value) ? int(value) : int(value));
    else std::snprintf(b, sizeof b, "%u", value);
    return SetDlgItemText(dlg, id, b);
}

// Leading and trailing spaces are allowed, '-' only when signed, and only digits in between.
// Examples: " 42 " gives 42 with ok TRUE, "70000" gives 0, and "-5" unsigned gives 0 with ok
// FALSE.
UINT GetDlgItemInt(HWND dlg, int id, BOOL* ok, BOOL is_signed) {
    if (ok) *ok = FALSE;
    char b[64];
    if (!GetDlgItem(dlg, id)) return 0;
    GetDlgItemText(dlg, id, b, sizeof b);
    const char* p = b;
    while (*p == ' ') ++p;
    bool neg = false;
    if (is_signed && *p == '-') neg = true, ++p;
    if (!std::isdigit(uint8_t(*p))) return 0;
    long v = 0;
    while (std::isdigit(uint8_t(*p))) {
        v = v * 10 + (*p++ - '0');
        if (v > 65535) return 0;  // out of the 16-bit range
    }
    while (*p == ' ') ++p;
    if (*p) return 0;
    if (neg) v = -v;
    if (is_signed && (v < -32768 || v > 32767)) return 0;
    if (ok) *ok = TRUE;
    return UINT(v);
}

BOOL CheckDlgButton(HWND dlg, int id, UINT check) {
    HWND c = GetDlgItem(dlg, id);
    if (!c) return FALSE;
    SendMessage(c, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dlg, int id) {
    HWND c = GetDlgItem(dlg, id);
    return c ? UINT(SendMessage(c, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dlg, int first, int last, int check) {
    bool any = false;
    // Missing ids are skipped. A check id outside first..last clears every button, and FALSE means
    // no id in the range exists.
    for (int id = first; id <= last; ++id) {
        HWND c = GetDlgItem(dlg, id);
        if (!c) continue;
        any = true;
        SendMessage(c, BM_SETCHECK, id == check ? 1 : 0, 0);
    }
    return any ? TRUE : FALSE;
}

LRESULT SendDlgItemMessage(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp) {
    HWND c = GetDlgItem(dlg, id);
    return c ? SendMessage(c, msg, wp, lp) : 0;
}

}  // namespace qxplat
