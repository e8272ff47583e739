// COMBOBOX: simple, drop-down and drop-down list, made of an edit control
// (id 1001) and a list box that reports to the combo box.
#include <algorithm>
#include <cstring>

#include "ctl.h"
#include "qxplat/dialogs.h"

namespace qxplat::ctl {

namespace {
// Child id given to the edit field; a simple combo's child list gets kListId, while the popup list
// of the other kinds is created with no id.
constexpr int kEditId = 1001;
constexpr int kListId = 1000;

// Per-combo state, kept in g under the combo window: made on WM_NCCREATE and dropped on
// WM_NCDESTROY. edit stays null for a drop-down list, and list is a child window for a simple
// combo but a popup for the other kinds.
struct Cb {
    HWND edit = nullptr;
    HWND list = nullptr;
    // Set only by drop and cleared only by close_up; drop returns early for CBS_SIMPLE, so a
    // simple combo never reports itself dropped.
    bool dropped = false;
    // Drives the highlight and focus rectangle of the drop-down list field in paint; set from
    // WM_SETFOCUS or, for kinds with an edit, from EN_SETFOCUS.
    bool focus = false;
    // Set at creation from the requested height less the field, and again whenever a taller size
    // reaches WM_WINDOWPOSCHANGING.
    int list_h = 100;  // height of the dropped list
    // Font height plus 8, e.g. 24 for a 16-pixel font; the window of every kind but the simple one
    // is held to this height.
    int field_h = 0;   // height of the selection field
    bool extended_ui = false;
};
Store<Cb> g;

// The low four style bits hold the combo kind, compared against CBS_SIMPLE and CBS_DROPDOWNLIST
// throughout.
DWORD kind(HWND h) { return DWORD(GetWindowLong(h, GWL_STYLE)) & 0x0F; }
// The arrow button is as wide as a vertical scroll bar; paint, layout and the click test all use
// this one width, so they agree on where the button is.
int button_w() { return GetSystemMetrics(SM_CXVSCROLL); }

void cb_notify(HWND h, UINT code) { notify(h, code); }

// Asks the length first and gives LB_GETTEXT room for the terminator, then trims to the length. A
// negative length, as for an index with no item, gives an empty string.
std::string list_text(HWND list, int i) {
    LRESULT n = SendMessage(list, LB_GETTEXTLEN, WPARAM(i), 0);
    if (n < 0) return {};
    std::string s(size_t(n) + 1, '\0');
    SendMessage(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(s.data()));
    s.resize(size_t(n));
    return s;
}

// Mirrors the list's current item into the edit and selects all of that text; with no selection
// (-1) the edit is emptied. Repainting at once updates the field a drop-down list draws itself.
void show_selection(HWND h, Cb* c) {
    int i = int(SendMessage(c->list, LB_GETCURSEL, 0, 0));
    if (c->edit) {
        std::string t = i >= 0 ? list_text(c->list, i) : std::string();
        SendMessage(c->edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str()));
        SendMessage(c->edit, EM_SETSEL, 0, -1);
    }
    InvalidateRect(h, nullptr, FALSE);
    UpdateWindow(h);
}

// Does nothing when already open or for a simple combo. CBN_DROPDOWN goes out before the list is
// measured, placed and shown.
void drop(HWND h, Cb* c) {
    if (c->dropped || kind(h) == CBS_SIMPLE) return;
    cb_notify(h, CBN_DROPDOWN);
    RECT wr;
    GetWindowRect(h, &wr);
    c->dropped = true;
    // The list stays on the screen: below the field where it fits, else
    // above it where there is more room, cut to the room on that side.
    const int screen_h = GetSystemMetrics(SM_CYSCREEN);
    // Example: with a 768-pixel screen, a field spanning 660 to 700 and list_h 100, the bottom
    // would be 800. There are 68 pixels below and 660 above, so the list keeps height 100 with top
    // 560. With 68 below and only 50 above, it stays below, cut to 68.
    int top = wr.bottom, height = c->list_h;
    if (wr.bottom + height > screen_h) {
        const int below = screen_h - wr.bottom, above = wr.top;
        if (above > below) {
            height = std::min(height, above);
            top = wr.top - height;
        } else {
            // The clamp to 0 covers a field whose bottom lies past the screen edge.
            height = std::max(below, 0);
        }
    }
    // The list takes the combo's full width; SWP_NOACTIVATE leaves keyboard focus where it was.
    SetWindowPos(c->list, HWND_TOP, wr.left, top, wr.right - wr.left, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    int i = int(SendMessage(c->list, LB_GETCURSEL, 0, 0));
    // Puts the list's caret on the chosen item, so keyboard movement starts from it.
    if (i >= 0) SendMessage(c->list, LB_SETCARETINDEX, WPARAM(i), 0);
    // Capture goes to the list, so mouse input reaches it while it is open; close_up releases it.
    SetCapture(c->list);
    InvalidateRect(h, nullptr, FALSE);
}

// dropped is cleared first, so a second close_up reached while the notifications below run returns
// at once. ok picks CBN_SELENDOK over CBN_SELENDCANCEL, and CBN_CLOSEUP follows either one.
void close_up(HWND h, Cb* c, bool ok) {
    if (!c->dropped) return;
    c->dropped = false;
    // Releases only a capture the list still holds, so a capture taken meanwhile by another window
    // stays in place.
    if (GetCapture() == c->list) ReleaseCapture();
    ShowWindow(c->list, SW_HIDE);
    cb_notify(h, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
    cb_notify(h, CBN_CLOSEUP);
    if (c->edit && ok) SendMessage(c->edit, EM_SETSEL, 0, -1);
    InvalidateRect(h, nullptr, FALSE);
    UpdateWindow(h);
}

// Keys the combo box handles itself, from the edit or its own focus.
bool combo_key(HWND h, Cb* c, UINT vk) {
    // GetKeyState is negative while the key is down.
    bool alt = GetKeyState(VK_MENU) < 0;
    // F4 or Alt+Up/Down toggles the list; closing this way counts as accepted.
    if (vk == VK_F4 || (alt && (vk == VK_DOWN || vk == VK_UP))) {
        if (c->dropped) close_up(h, c, true);
        else drop(h, c);
        return true;
    }
    // The comma operator closes the list and then returns true; Enter accepts and Escape cancels,
    // but only while open.
    if (c->dropped && vk == VK_RETURN) return close_up(h, c, true), true;
    if (c->dropped && vk == VK_ESCAPE) return close_up(h, c, false), true;
    // Movement keys go to the list as QXM_LBSELECT. Home, End, Left and Right are taken only when
    // there is no edit, which needs them for its caret; Left and Right become Up and Down.
    if (vk == VK_UP || vk == VK_DOWN || vk == VK_PRIOR || vk == VK_NEXT ||
        (!c->edit && (vk == VK_HOME || vk == VK_END || vk == VK_LEFT || vk == VK_RIGHT))) {
        UINT k = vk == VK_LEFT ? VK_UP : vk == VK_RIGHT ? VK_DOWN : vk;
        SendMessage(c->list, ctl::QXM_LBSELECT, k, 0);
        return true;
    }
    return false;
}

// The edit's original window procedure, read when the edit is subclassed in layout;
// combo_edit_proc passes everything it does not handle to it.
WNDPROC g_edit_proc = nullptr;
// Subclass procedure of the combo's edit child: keys combo_key takes are swallowed with 0, and
// every other message goes to the saved edit procedure.
LRESULT combo_edit_proc(HWND e, UINT msg, WPARAM wp, LPARAM lp) {
    HWND h = GetParent(e);
    Cb* c = g.get(h);
    if (c && msg == WM_KEYDOWN && combo_key(h, c, UINT(wp))) return 0;
    // Alt+Up and Alt+Down arrive as WM_SYSKEYDOWN, not WM_KEYDOWN.
    if (c && msg == WM_SYSKEYDOWN && (wp == VK_DOWN || wp == VK_UP) && combo_key(h, c, UINT(wp))) return 0;
    // The edit's own answer comes first. While the list is open, DLGC_WANTALLKEYS is added for
    // Enter and Escape, so they reach combo_key and close the list rather than acting as the
    // dialog's default or cancel keys.
    if (c && msg == WM_GETDLGCODE) {
        LRESULT r = CallWindowProc(g_edit_proc, e, msg, wp, lp);
        const MSG* m = reinterpret_cast<const MSG*>(lp);
        if (c->dropped && m && m->message == WM_KEYDOWN && (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE))
            r |= DLGC_WANTALLKEYS;
        return r;
    }
    return CallWindowProc(g_edit_proc, e, msg, wp, lp);
}

// A simple combo only fills its background, because its edit and list children cover it. The other
// kinds split the client area into the field and the arrow button at the right.
void paint(HWND h, Cb* c) {
    Paint p(h);
    if (!p.g) return;
    // Sends WM_CTLCOLOR to the parent as for a list box; the answer is not used for the colours
    // below.
    ctlcolor(h, p.g, CTLCOLOR_LISTBOX);
    gfx::Rc r = rc(p.rc);
    DWORD k = kind(h);
    if (k == CBS_SIMPLE) {
        gfx::fill(p.g, r, sys(COLOR_BTNFACE));
        return;
    }
    int bw = button_w();
    gfx::Rc field{r.l, r.t, r.r - bw, r.b};
    gfx::Rc btn{r.r - bw, r.t, r.r, r.b};
    if (k == CBS_DROPDOWNLIST) {
        gfx::fill(p.g, field, sys(COLOR_WINDOW));
        gfx::frame(p.g, field, sys(COLOR_WINDOWFRAME));
        int i = int(SendMessage(c->list, LB_GETCURSEL, 0, 0));
        gfx::Rc in{field.l + 2, field.t + 2, field.r - 2, field.b - 2};
        uint32_t fg = IsWindowEnabled(h) ? sys(COLOR_WINDOWTEXT) : sys(COLOR_GRAYTEXT);
        // Highlight and focus rectangle show only while focused and closed; an open list shows its
        // own selection.
        if (c->focus && !c->dropped) {
            gfx::fill(p.g, in, sys(COLOR_HIGHLIGHT));
            fg = sys(COLOR_HIGHLIGHTTEXT);
        }
        // With an owner-draw style, the field asks the notify target to draw the chosen item
        // through WM_DRAWITEM. The request carries the inset rectangle, the item's data, and
        // selected and focus state when focused and closed.
        if (i >= 0 && (GetWindowLong(h, GWL_STYLE) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE))) {
            // An owner-drawn list draws its chosen item in the field too.
            DRAWITEMSTRUCT di{};
            di.CtlType = ODT_COMBOBOX;
            di.CtlID = UINT(GetDlgCtrlID(h));
            di.itemID = UINT(i);
            di.itemAction = ODA_DRAWENTIRE;
            di.itemState = (c->focus && !c->dropped ? ODS_SELECTED | ODS_FOCUS : 0) |
                           (IsWindowEnabled(h) ? 0 : ODS_DISABLED);
            di.hwndItem = h;
            di.hDC = p.dc;
            di.rcItem = RECT{in.l, in.t, in.r, in.b};
            di.itemData = uintptr_t(SendMessage(c->list, LB_GETITEMDATA, WPARAM(i), 0));
            SendMessage(notify_target(h), WM_DRAWITEM, WPARAM(di.CtlID), reinterpret_cast<LPARAM>(&di));
        } else if (i >= 0) {
            // Plain items are drawn as single-line text, one pixel in from the inset rectangle.
            gfx::text(p.g, font_of(h), {in.l + 1, in.t, in.r, in.b}, list_text(c->list, i),
                      gfx::DT_LEFT | gfx::DT_VCENTER | gfx::DT_SINGLELINE | gfx::DT_NOPREFIX, fg);
        }
        if (c->focus && !c->dropped) gfx::focus_rect(p.g, in);
    } else {
        // For a drop-down combo, the edit child covers this area; only the part left around it
        // shows the face colour.
        gfx::fill(p.g, field, sys(COLOR_BTNFACE));
    }
    gfx::fill(p.g, btn, sys(COLOR_BTNFACE));
    gfx::frame(p.g, btn, sys(COLOR_WINDOWFRAME));
    // The bevel's flag is !dropped, so the button is drawn differently while the list is open.
    gfx::bevel(p.g, {btn.l + 1, btn.t + 1, btn.r - 1, btn.b - 1}, !c->dropped, 1, sys(COLOR_BTNHIGHLIGHT),
               sys(COLOR_BTNSHADOW));
    gfx::arrow(p.g, btn, 1, sys(COLOR_BTNTEXT));
}

// Runs from WM_CREATE. It turns the CBS style bits into list-box styles, creates the children, and
// for non-simple kinds shrinks the combo to the field height.
void layout(HWND h, Cb* c, const CREATESTRUCT* cs) {
    DWORD k = cs->style & 0x0F;
    uintptr_t f = font_of(h);
    c->field_h = gfx::font_height(f) + 8;
    DWORD lbstyle = LBS_NOTIFY | WS_VSCROLL | LBS_NOINTEGRALHEIGHT;
    if (cs->style & CBS_SORT) lbstyle |= LBS_SORT;
    if (cs->style & CBS_OWNERDRAWFIXED) lbstyle |= LBS_OWNERDRAWFIXED;
    if (cs->style & CBS_OWNERDRAWVARIABLE) lbstyle |= LBS_OWNERDRAWVARIABLE;
    if (cs->style & CBS_HASSTRINGS) lbstyle |= LBS_HASSTRINGS;
    // cy is the height asked for, covering both the field and the list.
    int w = cs->cx, full = cs->cy;
    if (k != CBS_DROPDOWNLIST) {
        DWORD es = WS_CHILD | WS_VISIBLE | WS_BORDER | ((cs->style & CBS_AUTOHSCROLL) ? ES_AUTOHSCROLL : 0);
        // A drop-down edit stops short of the arrow button; a simple combo's edit spans the full
        // width.
        int ew = k == CBS_SIMPLE ? w : w - button_w();
        c->edit = CreateWindowEx(0, "EDIT", "", es, 0, 0, ew, c->field_h, h, handle_from_id<HMENU>(kEditId),
                                 cs->hInstance, nullptr);
        if (c->edit) {
            // Saves the edit's procedure before replacing it, so combo_edit_proc can pass messages
            // on.
            g_edit_proc = reinterpret_cast<WNDPROC>(GetWindowLongPtr(c->edit, GWL_WNDPROC));
            SetWindowLongPtr(c->edit, GWL_WNDPROC, reinterpret_cast<intptr_t>(&combo_edit_proc));
        }
    }
    if (k == CBS_SIMPLE) {
        // The simple list sits under the field and fills the rest of the requested height, clamped
        // to 0.
        c->list = CreateWindowEx(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_BORDER | lbstyle, 0, c->field_h, w,
                                 std::max(full - c->field_h, 0), h, handle_from_id<HMENU>(kListId), cs->hInstance,
                                 nullptr);
    } else {
        // At least one line plus 2: with a 16-pixel font, a requested height of 24 against a 24
        // field gives 18.
        c->list_h = std::max(full - c->field_h, gfx::font_height(f) + 2);
        // A popup with the combo as its parent, so it can extend outside the combo.
        c->list = CreateWindowEx(0, "LISTBOX", "", WS_POPUP | WS_BORDER | lbstyle, 0, 0, w, c->list_h, h, nullptr,
                                 cs->hInstance, nullptr);
        // The new height equals field_h, so the WM_WINDOWPOSCHANGING handler leaves this resize
        // and list_h untouched.
        SetWindowPos(h, nullptr, 0, 0, w, c->field_h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Tells the list which window it reports to; for the popup list this is how notifications and
    // QXM_LBCHOSEN reach the combo.
    if (c->list) SendMessage(c->list, ctl::QXM_LBOWNER, 0, reinterpret_cast<LPARAM>(h));
}

// Maps a combo message to the list-box message with the same arguments; 0 means there is no direct
// counterpart.
UINT forward_lb(UINT cb) {
    switch (cb) {
        case CB_ADDSTRING: return LB_ADDSTRING;
        case CB_DELETESTRING: return LB_DELETESTRING;
        case CB_DIR: return LB_DIR;
        case CB_GETCOUNT: return LB_GETCOUNT;
        case CB_GETCURSEL: return LB_GETCURSEL;
        case CB_GETLBTEXT: return LB_GETTEXT;
        case CB_GETLBTEXTLEN: return LB_GETTEXTLEN;
        case CB_INSERTSTRING: return LB_INSERTSTRING;
        case CB_FINDSTRING: return LB_FINDSTRING;
        case CB_FINDSTRINGEXACT: return LB_FINDSTRINGEXACT;
        case CB_GETITEMDATA: return LB_GETITEMDATA;
        case CB_SETITEMDATA: return LB_SETITEMDATA;
        case CB_GETITEMHEIGHT: return LB_GETITEMHEIGHT;
        default: return 0;
    }
}
}  // namespace

LRESULT combobox_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Cb* c = g.get(h);
    switch (msg) {
        // c is still null on this message because the state is made here.
        case WM_NCCREATE:
            // Scroll-bar styles are meant for the list.
            g.make(h);
            // The combo removes scroll-bar styles from itself, keeping them away from the field.
            SetWindowLong(h, GWL_STYLE, GetWindowLong(h, GWL_STYLE) & LONG(~(WS_VSCROLL | WS_HSCROLL)));
            return DefWindowProc(h, msg, wp, lp);
        case WM_CREATE:
            if (c) layout(h, c, reinterpret_cast<const CREATESTRUCT*>(lp));
            // Returning -1 fails the creation when no state or no list could be made.
            return c && c->list ? 0 : -1;
        case WM_DESTROY:
            // A popup list is no child of the combo, so it is destroyed here by hand; a simple
            // combo's child list goes with the combo.
            if (c && c->list && !(GetWindowLong(c->list, GWL_STYLE) & WS_CHILD)) DestroyWindow(c->list);
            return DefWindowProc(h, msg, wp, lp);
        case WM_NCDESTROY:
            g.drop(h);
            forget_font(h);
            return DefWindowProc(h, msg, wp, lp);
        default: break;
    }
    if (!c || !c->list) return DefWindowProc(h, msg, wp, lp);
    if (UINT lbm = forward_lb(msg)) {
        LRESULT r = SendMessage(c->list, lbm, wp, lp);
        // These change the items, so the field is redrawn in case the shown item moved.
        if (msg == CB_DELETESTRING || msg == CB_ADDSTRING || msg == CB_INSERTSTRING) InvalidateRect(h, nullptr, FALSE);
        return r;
    }
    switch (msg) {
        case WM_WINDOWPOSCHANGING: {
            // A drop-down combo keeps its field's height: a taller size is
            // the height of its list.
            auto* wp_ = reinterpret_cast<WINDOWPOS*>(lp);
            // Example: field_h 24 and a request for cy 150 set list_h to 126 and cy to 24. A
            // request for 20 is forced back to 24 without changing list_h.
            if (wp_ && !(wp_->flags & SWP_NOSIZE) && kind(h) != CBS_SIMPLE && wp_->cy != c->field_h) {
                if (wp_->cy > c->field_h) c->list_h = wp_->cy - c->field_h;
                wp_->cy = c->field_h;
            }
            return DefWindowProc(h, msg, wp, lp);
        }
        // Background erasing is skipped, because paint fills the whole client area.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: paint(h, c); return 0;
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS | (c->dropped ? DLGC_WANTALLKEYS : 0);
        case WM_SETFONT:
            // The font is recorded for the combo and sent on to both children.
            set_font(h, uintptr_t(wp));
            if (c->edit) SendMessage(c->edit, WM_SETFONT, wp, lp);
            SendMessage(c->list, WM_SETFONT, wp, lp);
            return 0;
        case WM_GETFONT: return LRESULT(font_of(h));
        case WM_SETTEXT:
            // DefWindowProc keeps the window text first; with an edit the text goes to it,
            // otherwise it must name an existing item.
            DefWindowProc(h, msg, wp, lp);
            if (c->edit) return SendMessage(c->edit, WM_SETTEXT, wp, lp);
            {
                // Exact search from the start (-1). When no item matches, CB_ERR is returned and
                // the selection stays as it was.
                int i = int(SendMessage(c->list, LB_FINDSTRINGEXACT, WPARAM(-1), lp));
                if (i < 0) return CB_ERR;
                SendMessage(c->list, LB_SETCURSEL, WPARAM(i), 0);
                InvalidateRect(h, nullptr, FALSE);
            }
            return TRUE;
        case WM_GETTEXT:
            if (c->edit) return SendMessage(c->edit, msg, wp, lp);
            {
                int i = int(SendMessage(c->list, LB_GETCURSEL, 0, 0));
                std::string t = i >= 0 ? list_text(c->list, i) : std::string();
                char* buf = reinterpret_cast<char*>(lp);
                // wp is the buffer size, terminator included: "Monday" with wp 4 gives "Mon" and
                // returns 3.
                if (!buf || wp == 0) return 0;
                size_t n = std::min(t.size(), size_t(wp) - 1);
                std::memcpy(buf, t.data(), n);
                buf[n] = 0;
                return LRESULT(n);
            }
        case WM_GETTEXTLENGTH:
            if (c->edit) return SendMessage(c->edit, msg, wp, lp);
            {
                int i = int(SendMessage(c->list, LB_GETCURSEL, 0, 0));
                return i >= 0 ? LRESULT(list_text(c->list, i).size()) : 0;
            }
        case WM_SETFOCUS:
            // Focus is handed to the edit, whose EN_SETFOCUS then sets the focus flag and notifies
            // the parent.
            if (c->edit) {
                SetFocus(c->edit);
                SendMessage(c->edit, EM_SETSEL, 0, -1);
                return 0;
            }
            c->focus = true;
            InvalidateRect(h, nullptr, FALSE);
            cb_notify(h, CBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            // With an edit, losing focus is reported through EN_KILLFOCUS instead.
            if (c->edit) return 0;
            c->focus = false;
            // Losing focus closes the list as cancelled.
            close_up(h, c, false);
            InvalidateRect(h, nullptr, FALSE);
            cb_notify(h, CBN_KILLFOCUS);
            return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (combo_key(h, c, UINT(wp))) return 0;
            // Unhandled system keys go to DefWindowProc; other unhandled keys are swallowed.
            return msg == WM_SYSKEYDOWN ? DefWindowProc(h, msg, wp, lp) : 0;
        case WM_CHAR:
            // Without an edit, typed characters go to the list.
            if (!c->edit) SendMessage(c->list, WM_CHAR, wp, lp);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            // A simple combo's children take its clicks.
            if (kind(h) == CBS_SIMPLE) return 0;
            HWND f = c->edit ? c->edit : h;
            // Focus goes to the combo, which moves it on to the edit when there is one.
            if (GetFocus() != f) SetFocus(h);
            int x = GET_X_LPARAM(lp);
            RECT r;
            GetClientRect(h, &r);
            // A drop-down list toggles on a click anywhere, a drop-down combo only on the button;
            // a click that closes counts as cancelled.
            if (kind(h) == CBS_DROPDOWNLIST || x >= r.right - button_w()) {
                if (c->dropped) close_up(h, c, false);
                else drop(h, c);
            }
            return 0;
        }
        // The list reports its end: wParam nonzero accepts the choice, zero cancels.
        case ctl::QXM_LBCHOSEN: close_up(h, c, wp != 0); return 0;
        case WM_COMMAND: {
            HWND from = reinterpret_cast<HWND>(lp);
            UINT code = HIWORD(wp);
            // A selection change in the list is mirrored into the field before CBN_SELCHANGE goes
            // out.
            if (from == c->list) {
                if (code == LBN_SELCHANGE) {
                    show_selection(h, c);
                    cb_notify(h, CBN_SELCHANGE);
                } else if (code == LBN_DBLCLK) {
                    cb_notify(h, CBN_DBLCLK);
                }
            } else if (from == c->edit && c->edit) {
                switch (code) {
                    case EN_CHANGE: cb_notify(h, CBN_EDITCHANGE); break;
                    case EN_UPDATE: cb_notify(h, CBN_EDITUPDATE); break;
                    case EN_SETFOCUS: c->focus = true, cb_notify(h, CBN_SETFOCUS); break;
                    case EN_KILLFOCUS:
                        c->focus = false;
                        close_up(h, c, false);
                        cb_notify(h, CBN_KILLFOCUS);
                        break;
                    default: break;
                }
            }
            return 0;
        }
        case CB_SETCURSEL: {
            // The field is refreshed even when LB_SETCURSEL fails; wParam -1 clears the selection
            // and empties the edit.
            LRESULT r = SendMessage(c->list, LB_SETCURSEL, wp, 0);
            show_selection(h, c);
            return r;
        }
        case CB_SELECTSTRING: {
            LRESULT r = SendMessage(c->list, LB_SELECTSTRING, wp, lp);
            // The field is updated only when a matching item was found.
            if (r >= 0) show_selection(h, c);
            return r;
        }
        case CB_RESETCONTENT:
            SendMessage(c->list, LB_RESETCONTENT, 0, 0);
            if (c->edit) SendMessage(c->edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
            InvalidateRect(h, nullptr, FALSE);
            return CB_OKAY;
        case CB_LIMITTEXT:
            if (!c->edit) return CB_ERR;
            SendMessage(c->edit, EM_LIMITTEXT, wp, 0);
            return TRUE;
        case CB_GETEDITSEL:
            if (!c->edit) return CB_ERR;
            return SendMessage(c->edit, EM_GETSEL, 0, 0);
        case CB_SETEDITSEL:
            if (!c->edit) return CB_ERR;
            // The low and high words of lParam are sign-extended, so 0xFFFF becomes the -1 that
            // EM_SETSEL treats as no selection (start) or end of text (end).
            SendMessage(c->edit, EM_SETSEL, WPARAM(int16_t(LOWORD(uintptr_t(lp)))), LPARAM(int16_t(HIWORD(uintptr_t(lp)))));
            return TRUE;
        case CB_SHOWDROPDOWN:
            if (wp) drop(h, c);
            else close_up(h, c, false);
            return TRUE;
        case CB_GETDROPPEDSTATE: return c->dropped;
        case CB_GETDROPPEDCONTROLRECT: {
            RECT* r = reinterpret_cast<RECT*>(lp);
            if (!r) return CB_ERR;
            GetWindowRect(h, r);
            // The window rectangle is extended downward by list_h, the height the list gets when
            // it fits below.
            r->bottom += c->list_h;
            return CB_OKAY;
        }
        case CB_SETITEMHEIGHT: return SendMessage(c->list, LB_SETITEMHEIGHT, wp, lp);
        // The extended UI flag is stored and reported back; nothing else in this procedure reads
        // it.
        case CB_SETEXTENDEDUI: c->extended_ui = wp != 0; return CB_OKAY;
        case CB_GETEXTENDEDUI: return c->extended_ui;
        default: return DefWindowProc(h, msg, wp, lp);
    }
}

}  // namespace qxplat::ctl
