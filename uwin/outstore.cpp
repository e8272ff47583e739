// Output windows: creation, the ring of an owner's windows, the text store
// and file display.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "outwin_internal.h"
#include "qx/msgbox.h"
#include "qx/resources.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"
#include "qxplat/charset.h"
#include "qxplat/globalmem.h"
#include "winutil_internal.h"

using namespace qxplat;

namespace {

// Message and string numbers; the exported functions return one of these, or 0 on success.
enum : uint16_t {
    kMsgBreak = 11,
    kMsgInsufficientMemory = 88,
    kMsgInternal = 89,
    kMsgReadFailed = 64,
    kMsgWrongFormat = 67,
    kMsgCantOpenInput = 68,
    kMsgSharing = 138,
    kStrDisplay = 1690,
};
constexpr size_t kTitleMax = 80;
// append grows the store once the write position is within this many bytes of capacity; with 4000
// bytes that happens at position 3992, which leaves room for the NUL that finish_line and
// FLUSHWINDOWOUTPUT write.
constexpr uint32_t kGrowMargin = 8;
constexpr uint32_t kListBlock = 512;
// FILELIST gives up with the wrong-format message once more than this many control bytes have been
// replaced, counted over the whole file.
constexpr int kMaxReplaced = 256;
// Caps the walk in ring_of so that a ring whose links never come back to the first window still
// ends.
constexpr size_t kRingBound = 65536;

// Set by remember_place; CREATEOUTPUTWINDOW offsets a new window from this point when the owner
// already has a ring.
int g_last_x = 0, g_last_y = 0;
// When set, finish_line calls it with each completed line, after that line has been converted to
// ANSI.
qx::uwin::OutputLineHook g_line_hook = nullptr;

HWND prop_window(HWND w, const char* name) {
    return reinterpret_cast<HWND>(GetProp(w, name));
}
void set_prop_window(HWND w, const char* name, HWND v) {
    SetProp(w, name, reinterpret_cast<HANDLE>(v));
}

// The windows of an owner's ring, in order.
std::vector<HWND> ring_of(HWND owner) {
    std::vector<HWND> v;
    HWND first = prop_window(owner, qx::uwin::kRingFirst);
    // The walk stops at a null or dead window, at the bound, or when the next link points back to
    // the first window.
    for (HWND w = first; w && IsWindow(w) && v.size() < kRingBound; w = prop_window(w, qx::uwin::kRingNext)) {
        v.push_back(w);
        if (prop_window(w, qx::uwin::kRingNext) == first) break;
    }
    return v;
}

// Inserts w just before the first window, which puts it at the end of the circular, doubly linked
// ring. For example, with ring A, B and first A, linking C gives B.next = C, C.prev = B, C.next =
// A and A.prev = C. A lone window links to itself both ways.
void ring_link(HWND owner, HWND w, bool mdi) {
    HWND first = prop_window(owner, qx::uwin::kRingFirst);
    if (!first || !IsWindow(first)) {
        set_prop_window(owner, qx::uwin::kRingFirst, w);
        set_prop_window(w, qx::uwin::kRingNext, w);
        set_prop_window(w, qx::uwin::kRingPrev, w);
    } else {
        HWND last = prop_window(first, qx::uwin::kRingPrev);
        set_prop_window(last, qx::uwin::kRingNext, w);
        set_prop_window(w, qx::uwin::kRingPrev, last);
        set_prop_window(w, qx::uwin::kRingNext, first);
        set_prop_window(first, qx::uwin::kRingPrev, w);
    }
    // FINDOUTPUTWINDOW reads this flag so that it can skip the IsChild test for MDI children.
    SetProp(w, qx::uwin::kRingMdi, reinterpret_cast<HANDLE>(uintptr_t(mdi ? 1 : 0)));
}

bool is_mdi_client(HWND w) {
    char cls[32] = {};
    // A class name longer than 31 characters is cut to fit the buffer before the case-insensitive
    // compare.
    GetClassName(w, cls, sizeof cls);
    return STRCOMPAREI(cls, "mdiclient") == 0;
}

// Makes the store 4,000 bytes larger; false (after the message) when it cannot.
bool grow(HWND w, OUTPUTRECORD*& r) {
    HGLOBAL block = r->block;
    const size_t size = sizeof(OUTPUTRECORD) + r->capacity + qx::uwin::kStoreStep;
    // The block is unlocked before GlobalReAlloc because it may move. The record and its text
    // share the block, so the text pointer and window long 0 are then reset to the new address.
    GlobalUnlock(block);
    HGLOBAL bigger = GlobalReAlloc(block, size, GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (!bigger) {
        // On failure the old block is locked again so the caller still holds a valid record.
        // OUTF_FULL makes every later append return at once, without another message.
        r = static_cast<OUTPUTRECORD*>(GlobalLock(block));
        r->flags |= OUTF_FULL;
        QXMSGBOX(w, qx::text_arg(r->title), kMsgInsufficientMemory, 0, MB_ICONEXCLAMATION);
        return false;
    }
    r = static_cast<OUTPUTRECORD*>(GlobalLock(bigger));
    r->block = bigger;
    r->text = reinterpret_cast<char*>(r + 1);
    r->capacity += qx::uwin::kStoreStep;
    SetWindowLongPtr(w, 0, reinterpret_cast<intptr_t>(r));
    return true;
}

// Converts the unconverted part of the current line (up to the write position).
void convert_pending(OUTPUTRECORD* r) {
    // Converts in place, and each byte only once: finish_line and FLUSHWINDOWOUTPUT move
    // unconverted past what has been converted.
    if (r->write_pos > r->unconverted)
        OemToAnsiBuff(r->text + r->unconverted, r->text + r->unconverted, r->write_pos - r->unconverted);
}

void finish_line(HWND w, OUTPUTRECORD* r) {
    // The NUL stays in the store as the line separator, because append steps write_pos over it
    // after this call.
    r->text[r->write_pos] = 0;
    convert_pending(r);
    if (g_line_hook) {
        // The line starts after the previous NUL (its start may have been flushed).
        uint32_t s = r->write_pos;
        while (s > 0 && r->text[s - 1]) --s;
        g_line_hook(w, r->text + s);
    }
    // The next line starts past the NUL, at the byte that append will write next.
    r->unconverted = r->write_pos + 1;
    ++r->line_count;
    // Once there are more lines than visible rows the scroll bars change. Otherwise only the new
    // line's row is redrawn; for example, with 3 lines and top_line 0, row 2 is invalidated.
    if (r->line_count > r->visible_rows)
        qx::uwin::update_scroll_bars(w, r);
    else
        qx::uwin::invalidate_row(w, r, int(r->line_count) - 1 - int(r->top_line));
    UpdateWindow(w);
    // widest_line counts columns, so a line of 40 columns makes it at least 41, and the horizontal
    // scroll bar is updated.
    if (r->cur_col >= r->widest_line) {
        r->widest_line = uint16_t(r->cur_col + 1);
        qx::uwin::update_scroll_bars(w, r);
    }
    r->cur_col = 0;
}

// The record of a live window, or the message number why not.
uint16_t live_record(HWND w, OUTPUTRECORD** out) {
    if (!IsWindow(w)) return kMsgBreak;
    *out = qx::uwin::record_of(w);
    return *out ? 0 : kMsgInternal;
}

uint16_t append(HWND w, const uint8_t* bytes, uint32_t count, bool control) {
    OUTPUTRECORD* r = nullptr;
    if (uint16_t e = live_record(w, &r)) return e;
    if (r->flags & OUTF_FULL) return kMsgInsufficientMemory;
    // Growth is checked before every byte, so one call may grow the store several times.
    for (uint32_t i = 0; i < count; ++i) {
        if (r->write_pos >= r->capacity - kGrowMargin && !grow(w, r)) return kMsgInsufficientMemory;
        const uint8_t b = bytes[i];
        if (!control) {
            // Outside control mode, CR and NUL are dropped and LF ends the line; the LF itself is
            // replaced by the NUL.
            if (b == '\r' || b == 0) continue;  // a NUL would end the line without counting it
            if (b == '\n') {
                finish_line(w, r);
                ++r->write_pos;
                continue;
            }
            // Bytes past column_limit are dropped until the next LF. Bytes 2 to 9 are stored but
            // take no column.
            if (r->cur_col >= r->column_limit) continue;
            if (b < 2 || b > 9) ++r->cur_col;
        }
        r->text[r->write_pos++] = char(b);
    }
    return 0;
}

}  // namespace

namespace qx::uwin {

// Window long 0 holds the pointer to the locked record; grow rewrites it whenever the block moves.
OUTPUTRECORD* record_of(HWND window) {
    return reinterpret_cast<OUTPUTRECORD*>(GetWindowLongPtr(window, 0));
}

// This is the window given as parent when the window was made, which is the owner whose ring
// ring_link joined.
HWND ring_owner(HWND window) {
    return GetParent(window);
}

void ring_unlink(HWND w) {
    HWND owner = ring_owner(w);
    HWND next = prop_window(w, kRingNext), prev = prop_window(w, kRingPrev);
    if (next && prev) {
        // A window that is alone in its ring only removes the owner's first-window property.
        // Otherwise its neighbours are joined, and the owner's first window moves to the next one
        // if it was this window.
        if (next == w) {
            if (owner && prop_window(owner, kRingFirst) == w) RemoveProp(owner, kRingFirst);
        } else {
            set_prop_window(prev, kRingNext, next);
            set_prop_window(next, kRingPrev, prev);
            if (owner && prop_window(owner, kRingFirst) == w) set_prop_window(owner, kRingFirst, next);
        }
    }
    // The window's own link properties go in every case, including for a window that was never
    // linked.
    RemoveProp(w, kRingNext);
    RemoveProp(w, kRingPrev);
    RemoveProp(w, kRingMdi);
}

void remember_place(int x, int y) {
    g_last_x = x;
    g_last_y = y;
}

void set_output_line_hook(OutputLineHook hook) {
    g_line_hook = hook;
}

}  // namespace qx::uwin

QX_EXPORT HWND CREATEOUTPUTWINDOW(HWND owner, QXTEXT title, const LOGFONT* font, const RECT* place,
                                  uint16_t flags, HOSTCALLBACKS* host, const char* object_name) {
    // The owner must be a window, and a popup window needs a place. The place's right and bottom
    // are used as width and height, not as corner coordinates.
    const bool mdi = is_mdi_client(owner);
    if (!IsWindow(owner) || (!mdi && !place)) return nullptr;
    // GHND allocates a moveable block filled with zeros, so every record field not set below
    // starts at zero. The text follows the record header in the same block.
    HGLOBAL block = GlobalAlloc(GHND, sizeof(OUTPUTRECORD) + qx::uwin::kStoreStep);
    if (!block) return nullptr;
    auto* r = static_cast<OUTPUTRECORD*>(GlobalLock(block));
    r->block = block;
    r->text = reinterpret_cast<char*>(r + 1);
    r->capacity = qx::uwin::kStoreStep;
    if (font) {
        r->font = *font;
    } else {
        HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
        const int dpi = ic ? GetDeviceCaps(ic, LOGPIXELSY) : 96;
        if (ic) DeleteDC(ic);
        // The default font is 10 points at the display's vertical DPI; at 96 DPI this is -(960 /
        // 72) = -13.
        r->font.lfHeight = -(dpi * 10 / 72);
        r->font.lfWeight = FW_NORMAL;
        std::strcpy(r->font.lfFaceName, "MS Sans Serif");
    }
    r->host = host;
    r->object_name = object_name;
    if (mdi) r->flags |= OUTF_MDICHILD;

    int x = place ? place->left : CW_USEDEFAULT, y = place ? place->top : CW_USEDEFAULT;
    const int cx = place ? place->right : CW_USEDEFAULT, cy = place ? place->bottom : CW_USEDEFAULT;
    // New windows cascade from the remembered place, moved by the scroll-bar width and the caption
    // height: (100, 50) with metrics 17 and 19 gives (117, 69). A popup whose remembered point
    // lies beyond the given width or height clears the memory and uses the place as given.
    if (GetProp(owner, qx::uwin::kRingFirst) && g_last_x && g_last_y) {
        if (!mdi && (g_last_x > cx || g_last_y > cy)) {
            g_last_x = g_last_y = 0;
        } else {
            x = g_last_x + GetSystemMetrics(SM_CXVSCROLL);
            y = g_last_y + GetSystemMetrics(SM_CYCAPTION);
        }
    }
    // The title is cut to kTitleMax characters of ANSI text.
    qx::uwin::copy_text(r->title, sizeof r->title, qx::uwin::ansi_text(title, kTitleMax));

    HWND w = nullptr;
    if (mdi) {
        DWORD style = WS_CHILD | WS_VSCROLL | WS_HSCROLL;
        BOOL active_zoomed = FALSE;
        HWND active = reinterpret_cast<HWND>(
            SendMessage(owner, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&active_zoomed)));
        // A new MDI child is maximized when asked to be, or when the active child is maximized,
        // which WM_MDIGETACTIVE reports through its lParam.
        if (flags & OUTW_MINIMIZED)
            style |= WS_MINIMIZE;
        else if ((flags & OUTW_MAXIMIZED) || (active && active_zoomed))
            style |= WS_MAXIMIZE;
        MDICREATESTRUCT mcs;
        mcs.szClass = qx::uwin::kOutputClass;
        mcs.szTitle = r->title;
        mcs.hOwner = GETRESOURCEHINST();
        mcs.x = x, mcs.y = y, mcs.cx = cx, mcs.cy = cy;
        mcs.style = style;
        mcs.lParam = reinterpret_cast<LPARAM>(r);
        // Turning redraw off keeps the hidden child from being drawn. After it is hidden, the
        // client is redrawn and the previously active child's frame is drawn inactive.
        if (flags & OUTW_HIDDEN) SendMessage(owner, WM_SETREDRAW, FALSE, 0);
        w = reinterpret_cast<HWND>(SendMessage(owner, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
        if (flags & OUTW_HIDDEN) {
            if (w) ShowWindow(w, SW_HIDE);
            SendMessage(owner, WM_SETREDRAW, TRUE, 0);
            InvalidateRect(owner, nullptr, TRUE);
            UpdateWindow(owner);
            if (active && IsWindow(active)) SendMessage(active, WM_NCACTIVATE, FALSE, 0);
        }
    } else {
        w = CreateWindow(qx::uwin::kOutputClass, r->title,
                         WS_POPUP | WS_BORDER | WS_DLGFRAME | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX |
                             WS_VSCROLL | WS_HSCROLL,
                         x, y, cx, cy, owner, nullptr, GETRESOURCEHINST(), r);
    }
    if (!w) {
        // The window procedure frees the block of a window that was made and
        // then failed; otherwise it is freed here.
        if (IsGlobalHandle(block) && GlobalSize(block)) {
            GlobalUnlock(block);
            GlobalFree(block);
        }
        return nullptr;
    }
    // r is read again from window long 0 rather than reused.
    r = qx::uwin::record_of(w);
    // A window joins the owner's ring only after it has been created.
    ring_link(owner, w, mdi);
    if (!mdi) {
        // Popups are shown here. For MDI children the host's set_titles callback runs instead.
        ShowWindow(w, (flags & OUTW_MINIMIZED)   ? SW_SHOWMINIMIZED
                      : (flags & OUTW_MAXIMIZED) ? SW_SHOWMAXIMIZED
                                                 : SW_SHOW);
        UpdateWindow(w);
    } else if (r && r->host && r->host->set_titles) {
        r->host->set_titles();
    }
    return w;
}

QX_EXPORT uint16_t DESTROYOUTPUTWINDOW(HWND owner, HWND window) {
    // The ring is copied before any window is closed, since closing changes the links. A null
    // window closes every window in the ring. The result is 1 in every case.
    for (HWND w : ring_of(owner))
        if (!window || w == window) SendMessage(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    return 1;
}

QX_EXPORT HWND FINDOUTPUTWINDOW(HWND owner, const char* title, uint16_t* status) {
    if (status) *status = 0;
    // The match is a prefix match over strlen(title) characters, so "Out" finds "Output 1", and a
    // null or empty title matches the first window. A window not flagged as MDI must also pass
    // IsChild(owner, w).
    const size_t n = title ? std::strlen(title) : 0;
    for (HWND w : ring_of(owner)) {
        const OUTPUTRECORD* r = qx::uwin::record_of(w);
        if (!r) {
            // A ring window without a record stops the search with the internal-error message.
            if (status) *status = kMsgInternal;
            return nullptr;
        }
        const bool mdi = GetProp(w, qx::uwin::kRingMdi) != nullptr;
        if (std::strncmp(r->title, title ? title : "", n) == 0 && (mdi || IsChild(owner, w))) {
            BringWindowToTop(w);
            return w;
        }
    }
    return nullptr;
}

QX_EXPORT uint16_t DOWINDOWOUTPUT(HWND window, const char* text, uint32_t count) {
    // A null text writes nothing, but the window is still checked.
    return append(window, reinterpret_cast<const uint8_t*>(text), text ? count : 0, false);
}

QX_EXPORT uint16_t DOWINDOWCONTROL(HWND window, uint8_t code) {
    // The pair is stored as it is, with no filtering and no column counting.
    const uint8_t pair[2] = {OUTA_LEAD, code};
    return append(window, pair, 2, true);
}

QX_EXPORT uint16_t FLUSHWINDOWOUTPUT(HWND window) {
    OUTPUTRECORD* r = nullptr;
    if (uint16_t e = live_record(window, &r)) return e;
    // cur_col 0 means the current line has no counted characters, so there is nothing to show.
    if (r->cur_col == 0) return 0;
    // Unlike finish_line, write_pos does not move, so the next append overwrites this NUL. The
    // open line is not counted yet, so its row is line_count - top_line.
    r->text[r->write_pos] = 0;
    convert_pending(r);
    r->unconverted = r->write_pos;
    if (r->line_count >= r->visible_rows)
        qx::uwin::update_scroll_bars(window, r);
    else
        qx::uwin::invalidate_row(window, r, int(r->line_count) - int(r->top_line));
    UpdateWindow(window);
    return 0;
}

QX_EXPORT uint16_t GETOUTPUTCOLUMN(HWND window, uint16_t* column) {
    OUTPUTRECORD* r = nullptr;
    if (uint16_t e = live_record(window, &r)) return e;
    if (column) *column = r->cur_col;
    return 0;
}

QX_EXPORT uint16_t SETOUTPUTWINDOWTITLE(HWND window, const char* text, uint16_t max) {
    OUTPUTRECORD* r = nullptr;
    if (uint16_t e = live_record(window, &r)) return e;
    // The copy length is the smallest of the text's length (looked for only within max bytes),
    // max, and kTitleMax. A 100-character text with max 120 copies 80 characters.
    const size_t n = std::min<size_t>({text ? strnlen(text, max) : 0, size_t(max), kTitleMax});
    std::memcpy(r->title, text ? text : "", n);
    r->title[n] = 0;
    if (r->host && r->host->set_titles) r->host->set_titles();
    return 0;
}

QX_EXPORT uint16_t HASSELECTEDTEXT(HWND window, int16_t* flag) {
    // A dead window or a missing record reports no selection and still returns 0.
    const OUTPUTRECORD* r = IsWindow(window) ? qx::uwin::record_of(window) : nullptr;
    if (flag) *flag = (r && r->sel_anchor != r->sel_end) ? 1 : 0;
    return 0;
}

QX_EXPORT uint16_t GETOUTPUTWINDOWDATA(HWND window, const char** start, const char** end) {
    OUTPUTRECORD* r = nullptr;
    if (uint16_t e = live_record(window, &r)) return e;
    // With no selection the range is the whole store, from 0 to write_pos.
    uint32_t s = 0, f = r->write_pos;
    if (r->sel_anchor != r->sel_end) {
        s = std::min(r->sel_anchor, r->sel_end);
        f = std::max(r->sel_anchor, r->sel_end);
        const auto at = [&](uint32_t i) { return uint8_t(r->text[i]); };
        // A selection that starts just after an OUTA_LEAD pair is widened back over the pair; for
        // example, a start of 10 with text[8] = OUTA_LEAD becomes 8.
        if (s >= 2 && at(s - 2) == OUTA_LEAD) s -= 2;
        const bool layout =
            s >= 1 && ((at(s - 1) >= 2 && at(s - 1) <= 3) || (at(s - 1) >= 5 && at(s - 1) <= 8));
        // The range then takes in one more byte before it when that byte is 2, 3 or 5 to 8 and
        // begins a line, either at position 0 or after a NUL.
        if (layout && (s == 1 || at(s - 2) == 0)) s -= 1;
    }
    if (start) *start = r->text + s;
    if (end) *end = r->text + f;
    return 0;
}

QX_EXPORT uint16_t FILELIST(HWND owner, char* file, const LOGFONT* font, const RECT* place, uint16_t flags,
                            HOSTCALLBACKS* host) {
    if (!file) return kMsgCantOpenInput;
    uint16_t handle = 0;
    // Error 5 from the open is reported as the sharing message, and any other error as
    // cannot-open.
    if (uint16_t e = DOSOPENFILE(file, 0x20, &handle)) return e == 5 ? kMsgSharing : kMsgCantOpenInput;
    // The caller's buffer is upper-cased in place. The name shown in the title is what follows the
    // last '\\', ':' or '/'.
    STRUPPER(file);
    const char* name = file;
    for (const char* p = file; *p; ++p)
        if (*p == '\\' || *p == ':' || *p == '/') name = p + 1;
    std::string title = qx::load_oem_string(kStrDisplay) + " - " + name;
    // The title is built from OEM text and converted to ANSI before the window is made.
    OemToAnsiBuff(title.data(), title.data(), title.size());
    HWND w = CREATEOUTPUTWINDOW(owner, qx::text_arg(title.c_str()), font, place, flags, host, nullptr);
    if (!w) {
        DOSCLOSEFILE(handle);
        return kMsgInsufficientMemory;
    }
    uint16_t result = 0;
    int replaced = 0;
    char block[kListBlock];
    for (;;) {
        MSG m;
        // Pending messages are pumped before each block so the windows keep responding. WM_QUIT is
        // posted again for the outer loop, and the break ends only the pump.
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                PostQuitMessage(int(m.wParam));
                break;
            }
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        uint16_t got = 0;
        if (DOSREADFILE(handle, block, kListBlock, &got)) {
            result = kMsgReadFailed;
            break;
        }
        for (uint16_t i = 0; i < got; ++i) {
            const uint8_t cls = NATCLASSTABLE[uint8_t(block[i])];
            // Control bytes that are not spaces are replaced by 31 and counted. The block is still
            // written before the count is checked.
            if ((cls & CHARCLASS_CONTROL) && !(cls & CHARCLASS_SPACE)) {
                block[i] = 31;
                ++replaced;
            }
        }
        if ((result = DOWINDOWOUTPUT(w, block, got)) != 0) break;
        if (replaced > kMaxReplaced) {
            result = kMsgWrongFormat;
            break;
        }
        // A short read, including 0 bytes at end of file, ends the listing. On an error the window
        // is left open.
        if (got < kListBlock) break;
    }
    DOSCLOSEFILE(handle);
    return result;
}
