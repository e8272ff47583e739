// EDIT: single- and multi-line text, selection, undo, limit, clipboard.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "ctl.h"
#include "qxplat/dialogs.h"
#include "qxplat/globalmem.h"

namespace qxplat::ctl {

namespace {
// Per-edit state, kept in g under the window. A multi-line edit stores line breaks as CR LF in
// text.
struct Ed {
    std::string text;
    // anchor is the fixed end and caret the moving end; either may be the smaller, so sel_lo and
    // sel_hi give the range.
    int anchor = 0, caret = 0;  // selection: anchor .. caret
    // Maximum length of text in characters; EM_LIMITTEXT with 0 restores 30000.
    int limit = 30000;
    bool modified = false;
    bool can_undo = false;
    // One level of undo: a snapshot of the whole text and selection, swapped with the live one on
    // undo.
    std::string undo_text;
    int undo_anchor = 0, undo_caret = 0;
    char password = '*';
    bool fmtlines = false;
    EDITWORDBREAKPROC wordbreak = nullptr;
    // Single line: the character index drawn at the left edge. Multi-line: the top line.
    int first = 0;  // first visible character (single line) or line (multi-line)
    bool focus = false;
    // True while a left-button drag holds the capture.
    bool tracking = false;
};
Store<Ed> g;

DWORD style_of(HWND h) { return DWORD(GetWindowLong(h, GWL_STYLE)); }
bool multi(HWND h) { return (style_of(h) & ES_MULTILINE) != 0; }
int sel_lo(const Ed& e) { return std::min(e.anchor, e.caret); }
int sel_hi(const Ed& e) { return std::max(e.anchor, e.caret); }

// Offsets just past each '\n', always starting with 0: "ab\r\ncd" gives {0, 4}. Rebuilt on every
// call.
std::vector<int> line_starts(const std::string& t) {
    std::vector<int> v{0};
    for (size_t i = 0; i + 1 < t.size() + 1; ++i)
        if (t[i] == '\n') v.push_back(int(i + 1));
    return v;
}
int line_of(const std::string& t, int pos) {
    auto v = line_starts(t);
    return int(std::upper_bound(v.begin(), v.end(), pos) - v.begin()) - 1;
}
// Counts up to the first CR or LF, so the break is excluded: "ab\r\ncd" from 0 gives 2.
int line_len(const std::string& t, int start) {
    int e = start;
    while (e < int(t.size()) && t[size_t(e)] != '\r' && t[size_t(e)] != '\n') ++e;
    return e - start;
}

void repaint(HWND h) {
    InvalidateRect(h, nullptr, FALSE);
    UpdateWindow(h);
}

void remember_undo(Ed* e) {
    e->undo_text = e->text;
    e->undo_anchor = e->anchor;
    e->undo_caret = e->caret;
    e->can_undo = true;
}

// Replaces the selection; false when nothing could be inserted for the limit.
bool replace_sel(HWND h, Ed* e, std::string ins, bool undoable, bool notify_change) {
    DWORD st = style_of(h);
    if (st & ES_UPPERCASE)
        for (char& c : ins) c = char(std::toupper(uint8_t(c)));
    if (st & ES_LOWERCASE)
        for (char& c : ins) c = char(std::tolower(uint8_t(c)));
    if (!(st & ES_MULTILINE)) {
        auto nl = ins.find_first_of("\r\n");
        if (nl != std::string::npos) ins.resize(nl);
    }
    int lo = sel_lo(*e), hi = sel_hi(*e);
    // Room counts the selection as freed: limit 10, 9 characters and 2 selected leave room for 3.
    int room = e->limit - (int(e->text.size()) - (hi - lo));
    bool cut = false;
    if (int(ins.size()) > room) {
        ins.resize(size_t(std::max(room, 0)));
        cut = true;
    }
    // Empty insert with no selection changes nothing; the result is false only when the limit
    // emptied the insert.
    if (ins.empty() && lo == hi) {
        if (cut) notify(h, EN_MAXTEXT);
        return !cut;
    }
    if (undoable) remember_undo(e);
    e->text.replace(size_t(lo), size_t(hi - lo), ins);
    // The selection collapses to just after the inserted text.
    e->anchor = e->caret = lo + int(ins.size());
    e->modified = true;
    if (notify_change) notify(h, EN_UPDATE);
    repaint(h);
    if (notify_change) notify(h, EN_CHANGE);
    if (cut) notify(h, EN_MAXTEXT);
    return true;
}

std::string selected(const Ed& e) { return e.text.substr(size_t(sel_lo(e)), size_t(sel_hi(e) - sel_lo(e))); }

void copy(HWND h, Ed* e) {
    // Nothing is copied from an empty selection or a password edit.
    if (sel_lo(*e) == sel_hi(*e) || (style_of(h) & ES_PASSWORD)) return;
    std::string s = selected(*e);
    HGLOBAL m = GlobalAlloc(0x0002, s.size() + 1);
    if (!m) return;
    char* p = static_cast<char*>(GlobalLock(m));
    std::memcpy(p, s.c_str(), s.size() + 1);
    GlobalUnlock(m);
    if (OpenClipboard(h)) {
        EmptyClipboard();
        // On success the clipboard takes the memory; it is freed here only when the clipboard
        // cannot be opened.
        SetClipboardData(CF_TEXT, m);
        CloseClipboard();
    } else {
        GlobalFree(m);
    }
}

void paste(HWND h, Ed* e) {
    if (style_of(h) & ES_READONLY) return;
    if (!OpenClipboard(h)) return;
    std::string s;
    if (HANDLE d = GetClipboardData(CF_TEXT)) {
        HGLOBAL m = static_cast<HGLOBAL>(d);
        const char* p = static_cast<const char*>(GlobalLock(m));
        // strnlen bounded by the block size stops at the block's end if there is no terminator.
        if (p) s.assign(p, strnlen(p, GlobalSize(m)));
        GlobalUnlock(m);
    }
    CloseClipboard();
    // The pasted text replaces the selection as one undoable change.
    if (!s.empty()) replace_sel(h, e, s, true, true);
}

// A word-break procedure set with EM_SETWORDBREAKPROC takes over. Otherwise spaces and then
// non-spaces are skipped leftward: "ab cd" at 5 gives 3.
int word_left(const Ed& e, int p) {
    if (e.wordbreak) return e.wordbreak(e.text.c_str(), p, int(e.text.size()), WB_LEFT);
    while (p > 0 && std::isspace(uint8_t(e.text[size_t(p - 1)]))) --p;
    while (p > 0 && !std::isspace(uint8_t(e.text[size_t(p - 1)]))) --p;
    return p;
}
// Skips non-spaces and then spaces rightward: "ab cd" at 0 gives 3.
int word_right(const Ed& e, int p) {
    int n = int(e.text.size());
    if (e.wordbreak) return e.wordbreak(e.text.c_str(), p, n, WB_RIGHT);
    while (p < n && !std::isspace(uint8_t(e.text[size_t(p)]))) ++p;
    while (p < n && std::isspace(uint8_t(e.text[size_t(p)]))) ++p;
    return p;
}

// A password edit shows one mask character per character, so widths follow the masked text.
std::string shown(HWND h, const Ed& e, const std::string& s) {
    if (style_of(h) & ES_PASSWORD) return std::string(s.size(), e.password);
    return s;
}

// The character position under a client x (single line, or within a line).
int pos_in_line(HWND h, const Ed& e, int start, int len, int x) {
    uintptr_t f = font_of(h);
    std::string s = shown(h, e, e.text.substr(size_t(start), size_t(len)));
    int base = 2;
    if (!multi(h)) {
        // A single line is shifted left by the width of the characters scrolled out before first.
        base -= gfx::text_width(f, shown(h, e, e.text.substr(0, size_t(e.first))));
    }
    for (int i = 0; i <= len; ++i) {
        int w = gfx::text_width(f, s.substr(0, size_t(i)));
        int wn = i < len ? gfx::text_width(f, s.substr(0, size_t(i + 1))) : w;
        if (base + (w + wn) / 2 >= x) return start + i;
    }
    return start + len;
}

int pos_at(HWND h, const Ed& e, int x, int y) {
    if (!multi(h)) return pos_in_line(h, e, 0, int(e.text.size()), x);
    auto ls = line_starts(e.text);
    int lh = std::max(gfx::font_height(font_of(h)), 1);
    // The row comes from y, offset by the top line and clamped to an existing line.
    int line = std::clamp(e.first + (y - 1) / lh, 0, int(ls.size()) - 1);
    return pos_in_line(h, e, ls[size_t(line)], line_len(e.text, ls[size_t(line)]), x);
}

// Keeps the caret visible.
void scroll_to_caret(HWND h, Ed* e) {
    // A single line moves first back to the caret, or forward one character at a time until the
    // text up to the caret fits the client width less 4. Multi-line scrolls just far enough to
    // bring the caret's line into view.
    RECT r;
    GetClientRect(h, &r);
    uintptr_t f = font_of(h);
    if (!multi(h)) {
        if (e->caret < e->first) e->first = e->caret;
        while (e->first < e->caret &&
               gfx::text_width(f, shown(h, *e, e->text.substr(size_t(e->first), size_t(e->caret - e->first)))) >
                   r.right - 4)
            ++e->first;
        return;
    }
    int lh = std::max(gfx::font_height(f), 1);
    // At least one row, even for a window shorter than a line.
    int rows = std::max((r.bottom - 2) / lh, 1);
    int line = line_of(e->text, e->caret);
    if (line < e->first) e->first = line;
    if (line >= e->first + rows) e->first = line - rows + 1;
}

// Draws each visible line, then draws the selected part again on a highlight fill, and puts the
// system caret where the caret falls.
void paint(HWND h, Ed* e) {
    Paint p(h);
    if (!p.g) return;
    DWORD st = style_of(h);
    bool enabled = IsWindowEnabled(h);
    // Read-only and disabled edits get the button face background unless the parent supplies a
    // brush.
    Colours col = colours(h, p.g, CTLCOLOR_EDIT, (st & ES_READONLY) || !enabled ? COLOR_BTNFACE : COLOR_WINDOW,
                          COLOR_WINDOWTEXT);
    gfx::Rc r = rc(p.rc);
    col.fill(p.g, r);
    uintptr_t f = font_of(h);
    int lh = gfx::font_height(f);
    uint32_t fg = enabled ? col.text : sys(COLOR_GRAYTEXT);
    // The selection shows only with focus or with ES_NOHIDESEL.
    bool show_sel = e->focus || (st & ES_NOHIDESEL);
    auto draw_line = [&](int start, int len, int y) {
        std::string s = shown(h, *e, e->text.substr(size_t(start), size_t(len)));
        int x = 2;
        if (!multi(h)) {
            x -= gfx::text_width(f, shown(h, *e, e->text.substr(0, size_t(e->first))));
            int w = gfx::text_width(f, s);
            // Centring and right alignment replace the scroll offset computed above.
            if ((st & 3) == ES_CENTER) x = (r.r - w) / 2;
            else if ((st & 3) == ES_RIGHT) x = r.r - 2 - w;
        }
        gfx::text_at(p.g, f, x, y, s, fg, 0, nullptr, false, 0);
        // The selection is cut to the part that lies on this line.
        int lo = std::max(sel_lo(*e), start), hi = std::min(sel_hi(*e), start + len);
        if (show_sel && lo < hi) {
            int x0 = x + gfx::text_width(f, s.substr(0, size_t(lo - start)));
            int x1 = x + gfx::text_width(f, s.substr(0, size_t(hi - start)));
            gfx::fill(p.g, {x0, y, x1, y + lh}, sys(COLOR_HIGHLIGHT));
            gfx::text_at(p.g, f, x0, y, s.substr(size_t(lo - start), size_t(hi - lo)), sys(COLOR_HIGHLIGHTTEXT), 0,
                         nullptr, false, 0);
        }
        if (e->focus && e->caret >= start && e->caret <= start + len) {
            int cx = x + gfx::text_width(f, s.substr(0, size_t(e->caret - start)));
            SetCaretPos(cx, y);
        }
    };
    if (!multi(h)) {
        // The single line is centred vertically, but never above y 1.
        draw_line(0, int(e->text.size()), std::max((r.b - lh) / 2, 1));
    } else {
        auto ls = line_starts(e->text);
        // Lines are drawn from first downward until one would start below the client area.
        for (size_t i = size_t(e->first), row = 0; i < ls.size(); ++i, ++row) {
            int y = 1 + int(row) * lh;
            if (y >= r.b) break;
            draw_line(ls[i], line_len(e->text, ls[i]), y);
        }
    }
}

void move_caret(HWND h, Ed* e, int to, bool extend) {
    to = std::clamp(to, 0, int(e->text.size()));
    // Never inside a CR LF pair.
    if (to > 0 && to < int(e->text.size()) && e->text[size_t(to - 1)] == '\r' && e->text[size_t(to)] == '\n')
        to += to > e->caret ? 1 : -1;
    e->caret = to;
    if (!extend) e->anchor = to;
    scroll_to_caret(h, e);
    repaint(h);
}

void key(HWND h, Ed* e, UINT vk) {
    bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    DWORD st = style_of(h);
    switch (vk) {
        // Without Shift, an existing selection collapses to its nearer end rather than moving one
        // character.
        case VK_LEFT: move_caret(h, e, ctrl ? word_left(*e, e->caret) : (!shift && e->anchor != e->caret ? sel_lo(*e) : e->caret - 1), shift); break;
        case VK_RIGHT: move_caret(h, e, ctrl ? word_right(*e, e->caret) : (!shift && e->anchor != e->caret ? sel_hi(*e) : e->caret + 1), shift); break;
        case VK_HOME: {
            // Home goes to the caret's line start in a multi-line edit, or with Ctrl to the text
            // start.
            int start = multi(h) && !ctrl ? line_starts(e->text)[size_t(line_of(e->text, e->caret))] : 0;
            move_caret(h, e, start, shift);
            break;
        }
        case VK_END: {
            int end = int(e->text.size());
            if (multi(h) && !ctrl) {
                int s = line_starts(e->text)[size_t(line_of(e->text, e->caret))];
                end = s + line_len(e->text, s);
            }
            move_caret(h, e, end, shift);
            break;
        }
        case VK_UP:
        case VK_DOWN:
            if (multi(h)) {
                auto ls = line_starts(e->text);
                int line = line_of(e->text, e->caret);
                // The column is kept, cut to the new line's length.
                int col = e->caret - ls[size_t(line)];
                int nl = line + (vk == VK_UP ? -1 : 1);
                if (nl < 0 || nl >= int(ls.size())) break;
                move_caret(h, e, ls[size_t(nl)] + std::min(col, line_len(e->text, ls[size_t(nl)])), shift);
            }
            break;
        case VK_DELETE:
            if (st & ES_READONLY) break;
            if (shift) {  // cut
                copy(h, e);
                replace_sel(h, e, "", true, true);
                break;
            }
            if (e->anchor == e->caret) {
                if (e->caret >= int(e->text.size())) break;
                // A CR LF pair at the caret is deleted as one.
                int n = (e->text.compare(size_t(e->caret), 2, "\r\n") == 0) ? 2 : 1;
                e->anchor = e->caret + n;
            }
            replace_sel(h, e, "", true, true);
            break;
        case VK_INSERT:
            if (ctrl) copy(h, e);
            else if (shift) paste(h, e);
            break;
        default: break;
    }
}

void character(HWND h, Ed* e, unsigned ch) {
    DWORD st = style_of(h);
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    if (ch == 3) return copy(h, e);                                        // Ctrl+C
    if (ch == 24 && !(st & ES_READONLY)) { copy(h, e); replace_sel(h, e, "", true, true); return; }  // Ctrl+X
    if (ch == 22) return paste(h, e);                                      // Ctrl+V
    if (ch == 26) { SendMessage(h, EM_UNDO, 0, 0); return; }              // Ctrl+Z
    if (st & ES_READONLY) return;
    if (ch == 8) {
        if (ctrl) return;
        if (e->anchor == e->caret) {
            if (e->caret == 0) return;
            // Backspace after a CR LF pair removes both characters.
            int n = (e->caret >= 2 && e->text.compare(size_t(e->caret - 2), 2, "\r\n") == 0) ? 2 : 1;
            e->anchor = e->caret - n;
        }
        replace_sel(h, e, "", true, true);
        return;
    }
    // Enter inserts CR LF only in a multi-line edit; a single-line edit ignores it.
    if (ch == '\r' || ch == '\n') {
        if (multi(h)) replace_sel(h, e, "\r\n", true, true);
        return;
    }
    if (ch == '\t') {
        if (multi(h)) replace_sel(h, e, "\t", true, true);
        return;
    }
    // Other control characters are dropped.
    if (ch < 32) return;
    // A character past the limit is refused with a beep.
    if (!replace_sel(h, e, std::string(1, char(ch)), true, true)) MessageBeep(0);
    scroll_to_caret(h, e);
}
}  // namespace

// The state is made on WM_NCCREATE and dropped on WM_NCDESTROY; any other message that arrives
// without state goes to DefWindowProc.
LRESULT edit_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Ed* e = g.get(h);
    switch (msg) {
        case WM_NCCREATE: {
            e = g.make(h);
            const CREATESTRUCT* cs = reinterpret_cast<const CREATESTRUCT*>(lp);
            // The initial text comes from the window name; a single-line edit keeps only the part
            // before the first line break.
            if (cs && cs->lpszName) e->text = cs->lpszName;
            if (cs && !(cs->style & ES_MULTILINE)) {
                auto nl = e->text.find_first_of("\r\n");
                if (nl != std::string::npos) e->text.resize(nl);
            }
            return DefWindowProc(h, msg, wp, lp);
        }
        case WM_NCDESTROY:
            g.drop(h);
            forget_font(h);
            return DefWindowProc(h, msg, wp, lp);
        default: break;
    }
    if (!e) return DefWindowProc(h, msg, wp, lp);
    switch (msg) {
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: paint(h, e); return 0;
        case WM_GETDLGCODE: {
            LRESULT c = DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS;
            if (multi(h) && (style_of(h) & ES_WANTRETURN)) c |= DLGC_WANTALLKEYS;
            // Enter and Escape go to the dialog unless the edit wants return;
            // Ctrl+Enter breaks the line of any multi-line edit.
            const MSG* m = reinterpret_cast<const MSG*>(lp);
            // Ctrl+Enter is claimed for a multi-line edit even without ES_WANTRETURN.
            if (m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN && multi(h) && GetKeyState(VK_CONTROL) < 0)
                return c | DLGC_WANTALLKEYS;
            if (m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN && !(c & DLGC_WANTALLKEYS)) return c;
            if (m && m->message == WM_KEYDOWN && m->wParam == VK_ESCAPE) return c & ~DLGC_WANTALLKEYS;
            return c;
        }
        case WM_SETFONT:
            set_font(h, uintptr_t(wp));
            if (lp) repaint(h);
            return 0;
        case WM_GETFONT: return LRESULT(font_of(h));
        case WM_SETTEXT: {
            // Setting the text resets the selection, scrolling, modified flag and undo, and sends
            // EN_CHANGE but not EN_UPDATE.
            e->text = lp ? reinterpret_cast<const char*>(lp) : "";
            if (!multi(h)) {
                auto nl = e->text.find_first_of("\r\n");
                if (nl != std::string::npos) e->text.resize(nl);
            }
            e->anchor = e->caret = 0;
            e->first = 0;
            e->modified = false;
            e->can_undo = false;
            // DefWindowProc keeps the window's own copy of the text as well.
            DefWindowProc(h, msg, wp, lp);
            repaint(h);
            notify(h, EN_CHANGE);
            return TRUE;
        }
        case WM_GETTEXT: {
            char* buf = reinterpret_cast<char*>(lp);
            if (!buf || wp == 0) return 0;
            std::string t = e->text;
            // wp is the buffer size, terminator included; longer text is cut to wp - 1 characters.
            size_t n = std::min(t.size(), size_t(wp) - 1);
            std::memcpy(buf, t.data(), n);
            buf[n] = 0;
            return LRESULT(n);
        }
        case WM_GETTEXTLENGTH: return LRESULT(e->text.size());
        case WM_SETFOCUS: {
            e->focus = true;
            int lh = gfx::font_height(font_of(h));
            // A caret one pixel wide and one line high is created on each focus gain and destroyed
            // on each loss.
            CreateCaret(h, nullptr, 1, lh);
            repaint(h);
            ShowCaret(h);
            notify(h, EN_SETFOCUS);
            return 0;
        }
        case WM_KILLFOCUS:
            e->focus = false;
            DestroyCaret();
            repaint(h);
            notify(h, EN_KILLFOCUS);
            return 0;
        case WM_ENABLE: repaint(h); return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            if (GetFocus() != h) SetFocus(h);
            int p = pos_at(h, *e, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
            if (msg == WM_LBUTTONDBLCLK) {
                // A double-click selects from word_left of the clicked position to the next space
                // or the end of the text.
                e->anchor = word_left(*e, p);
                int r = p;
                while (r < int(e->text.size()) && !std::isspace(uint8_t(e->text[size_t(r)]))) ++r;
                e->caret = r;
                repaint(h);
                return 0;
            }
            move_caret(h, e, p, (wp & MK_SHIFT) != 0);
            // The capture keeps WM_MOUSEMOVE coming while the drag extends the selection.
            SetCapture(h);
            e->tracking = true;
            return 0;
        }
        case WM_MOUSEMOVE:
            if (e->tracking) move_caret(h, e, pos_at(h, *e, GET_X_LPARAM(lp), GET_Y_LPARAM(lp)), true);
            return 0;
        case WM_LBUTTONUP:
            if (e->tracking) e->tracking = false, ReleaseCapture();
            return 0;
        case WM_KEYDOWN: key(h, e, UINT(wp)); return 0;
        // Only the low byte of the character is used.
        case WM_CHAR: character(h, e, unsigned(wp) & 0xFF); return 0;
        case WM_SYSCHAR:
            if (wp == VK_BACK) return SendMessage(h, EM_UNDO, 0, 0);  // Alt+Backspace
            return DefWindowProc(h, msg, wp, lp);
        case WM_CUT:
            if (!(style_of(h) & ES_READONLY)) copy(h, e), replace_sel(h, e, "", true, true);
            return 0;
        case WM_COPY: copy(h, e); return 0;
        case WM_PASTE: paste(h, e); return 0;
        case WM_CLEAR:
            if (!(style_of(h) & ES_READONLY)) replace_sel(h, e, "", true, true);
            return 0;
        case WM_UNDO:
        case EM_UNDO: {
            if (!e->can_undo) return FALSE;
            // Undo of an undo gives the text back again.
            std::swap(e->text, e->undo_text);
            std::swap(e->anchor, e->undo_anchor);
            std::swap(e->caret, e->undo_caret);
            e->modified = true;
            scroll_to_caret(h, e);
            repaint(h);
            notify(h, EN_CHANGE);
            return TRUE;
        }
        case EM_CANUNDO: return e->can_undo;
        case EM_EMPTYUNDOBUFFER: e->can_undo = false; return 0;
        // Both ends are packed as 16-bit words, low end first.
        case EM_GETSEL: return LRESULT(MAKELONG(WORD(sel_lo(*e)), WORD(sel_hi(*e))));
        case EM_SETSEL: {
            int n = int(e->text.size());
            int s = int(intptr_t(wp)), en = int(lp);
            // A start of -1 means no selection: both ends go to the caret.
            if (s == -1) s = en = e->caret;  // no selection
            if (en == -1 || en > n) en = n;
            s = std::clamp(s, 0, n);
            en = std::clamp(en, 0, n);
            e->anchor = s;
            e->caret = en;
            scroll_to_caret(h, e);
            repaint(h);
            return 0;
        }
        case EM_REPLACESEL:
            replace_sel(h, e, lp ? reinterpret_cast<const char*>(lp) : "", true, true);
            scroll_to_caret(h, e);
            return 0;
        case EM_LIMITTEXT: e->limit = wp ? int(wp) : 30000; return 0;
        case EM_GETMODIFY: return e->modified;
        case EM_SETMODIFY: e->modified = wp != 0; return 0;
        case EM_SETREADONLY: {
            DWORD s = style_of(h);
            SetWindowLong(h, GWL_STYLE, LONG(wp ? (s | ES_READONLY) : (s & ~ES_READONLY)));
            repaint(h);
            return TRUE;
        }
        case EM_SETPASSWORDCHAR: e->password = char(wp ? wp : '*'); repaint(h); return 0;
        case EM_GETPASSWORDCHAR: return uint8_t(e->password);
        case EM_FMTLINES: e->fmtlines = wp != 0; return e->fmtlines;
        case EM_SETWORDBREAKPROC: e->wordbreak = reinterpret_cast<EDITWORDBREAKPROC>(lp); return 0;
        case EM_GETWORDBREAKPROC: return reinterpret_cast<LRESULT>(e->wordbreak);
        case EM_GETLINECOUNT: return multi(h) ? LRESULT(line_starts(e->text).size()) : 1;
        case EM_GETFIRSTVISIBLELINE: return multi(h) ? e->first : 0;
        case EM_LINEINDEX: {
            auto ls = line_starts(e->text);
            // Line -1 means the caret's line; a line out of range gives -1.
            int line = int(intptr_t(wp)) == -1 ? line_of(e->text, e->caret) : int(intptr_t(wp));
            return line >= 0 && line < int(ls.size()) ? ls[size_t(line)] : -1;
        }
        case EM_LINEFROMCHAR: {
            int p = int(intptr_t(wp)) == -1 ? e->caret : int(intptr_t(wp));
            return line_of(e->text, std::clamp(p, 0, int(e->text.size())));
        }
        case EM_LINELENGTH: {
            int p = int(intptr_t(wp));
            if (p == -1) p = e->caret;
            auto ls = line_starts(e->text);
            int line = line_of(e->text, std::clamp(p, 0, int(e->text.size())));
            return line_len(e->text, ls[size_t(line)]);
        }
        // The first WORD of the buffer holds its size in characters; the copied line is not
        // terminated, and the return value is its length.
        case EM_GETLINE: {
            char* buf = reinterpret_cast<char*>(lp);
            if (!buf) return 0;
            WORD room;
            std::memcpy(&room, buf, sizeof room);
            auto ls = line_starts(e->text);
            int line = multi(h) ? int(wp) : 0;
            if (line < 0 || line >= int(ls.size())) return 0;
            int n = std::min(line_len(e->text, ls[size_t(line)]), int(room));
            std::memcpy(buf, e->text.data() + ls[size_t(line)], size_t(n));
            return n;
        }
        case EM_SCROLL:
        case EM_LINESCROLL:
            if (multi(h)) {
                // EM_LINESCROLL reads the line count from the high word of lParam; EM_SCROLL moves
                // one line for SB_LINEUP or SB_LINEDOWN and no lines otherwise.
                int lines = msg == EM_LINESCROLL ? GET_Y_LPARAM(lp) : (wp == SB_LINEUP ? -1 : wp == SB_LINEDOWN ? 1 : 0);
                // The top line stays between 0 and the last line.
                e->first = std::clamp(e->first + lines, 0, int(line_starts(e->text).size()) - 1);
                repaint(h);
            }
            return TRUE;
        case EM_GETRECT: {
            RECT* r = reinterpret_cast<RECT*>(lp);
            // The formatting rectangle is the client area inset by 2 horizontally and 1
            // vertically.
            if (r) GetClientRect(h, r), InflateRect(r, -2, -1);
            return 0;
        }
        case EM_SETTABSTOPS: return TRUE;
        default: return DefWindowProc(h, msg, wp, lp);
    }
}

}  // namespace qxplat::ctl
