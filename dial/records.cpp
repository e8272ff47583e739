// Dialog records: creation, caption, font, name, help context, placement,
// texts in the dialog's pool and typed values.
#include <algorithm>
#include <cstring>
#include <string>

#include "dial_internal.h"
#include "qxplat/atom.h"
#include "qxplat/charset.h"
#include "qxplat/dialogs.h"
#include "qxplat/gdi.h"

using namespace qxplat;

namespace qx::dial {

// Copies at most max characters, so with max 255 a 300-character text keeps 255. The copy takes
// n+1 pool bytes and is turned from OEM to ANSI in place. A null text, a nonzero pool answer or a
// null block gives null.
char* pool_text(SUBHEAP pool, const char* oem, size_t max) {
    if (!oem) return nullptr;
    const size_t n = strnlen(oem, max);
    void* p = nullptr;
    if (SUBHEAPALLOC(pool, uint32_t(n + 1), &p) || !p) return nullptr;
    char* s = static_cast<char*>(p);
    std::memcpy(s, oem, n);
    s[n] = 0;
    OemToAnsiBuff(s, s, n);
    return s;
}

void pool_free(char* text) {
    if (text) SUBHEAPFREE(text);
}

std::string to_oem(const char* ansi) {
    std::string s = ansi ? ansi : "";
    AnsiToOemBuff(s.data(), s.data(), s.size());
    return s;
}

std::string to_ansi(const std::string& oem) {
    std::string s = oem;
    OemToAnsiBuff(s.data(), s.data(), s.size());
    return s;
}

// Zeroing after the free leaves a null text, so a second clear frees nothing.
void clear_value(DIALGVALUE* v) {
    pool_free(v->text);
    *v = DIALGVALUE{};
}

// The new payload is built before the old value is cleared, so a refused text returns false with
// the old value whole. Bound names and literal texts take arg as an OEM text pointer, and literal
// reals as a pointer to a double. Literal integers take the value itself cut to 32 bits:
// 0xFFFFFFFF gives -1.
bool set_value(SUBHEAP pool, DIALGVALUE* v, uint16_t flags, uintptr_t arg) {
    if (flags & DLGV_KEEP) return true;
    char* text = nullptr;
    int32_t integer = 0;
    double real = 0;
    if ((flags & DLGV_BOUND) || ((flags & DLGV_LITERAL) && (flags & DLGV_TEXT))) {
        text = pool_text(pool, reinterpret_cast<const char*>(arg), kMaxTextLen);
        // A null arg leaves a null text; only a refused non-null text fails.
        if (arg && !text) return false;
    } else if ((flags & DLGV_LITERAL) && (flags & DLGV_REAL)) {
        if (arg) std::memcpy(&real, reinterpret_cast<const void*>(arg), sizeof real);
    } else if (flags & DLGV_LITERAL) {
        integer = int32_t(uint32_t(arg));
    }
    clear_value(v);
    *v = DIALGVALUE{flags, text, integer, real};
    return true;
}

bool is_running(const DIALGRECORD* d) {
    return d && d->window;
}

// Control nodes are DIALGITEM-sized, so each node is read as its item; a null record or an unknown
// id gives null.
DIALGITEM* item_of(DIALGRECORD* d, int id) {
    for (LISTNODE* n = d ? d->controls.first : nullptr; n; n = n->next) {
        auto* item = reinterpret_cast<DIALGITEM*>(n);
        if (item->id == id) return item;
    }
    return nullptr;
}

HWND control_window(const DIALGRECORD* d, const DIALGITEM* item) {
    return d && d->window && item ? GetDlgItem(d->window, item->id) : nullptr;
}

// Rebuilds the pointer from the halves set_window_props stored: Prophi 0x7FF6 and Proplo
// 0x12345678 give 0x7FF612345678. A window with neither property gives null.
DIALGRECORD* record_of(HWND window) {
    if (!window || (!GetProp(window, "Prophi") && !GetProp(window, "Proplo"))) return nullptr;
    const uint64_t v = (uint64_t(reinterpret_cast<uintptr_t>(GetProp(window, "Prophi"))) << 32) |
                       (uint64_t(reinterpret_cast<uintptr_t>(GetProp(window, "Proplo"))) & 0xFFFFFFFFu);
    return reinterpret_cast<DIALGRECORD*>(uintptr_t(v));
}

// MapDialogRect turns the dialog-unit rectangle into pixels, and AdjustWindowRectEx grows it to
// the outer size. A zero x or y centres the window on that axis: a screen 1024 wide and an outer
// width of 400 give x 312. The window is then pulled back on screen at the right and bottom, and
// no coordinate goes below 0.
void place(DIALGRECORD* d) {
    if (!d || !d->window) return;
    RECT r{d->x, d->y, d->x + d->width, d->y + d->height};
    MapDialogRect(d->window, &r);
    RECT frame{0, 0, r.right - r.left, r.bottom - r.top};
    AdjustWindowRectEx(&frame, DWORD(GetWindowLong(d->window, GWL_STYLE)), FALSE,
                       DWORD(GetWindowLong(d->window, GWL_EXSTYLE)));
    const int w = frame.right - frame.left, h = frame.bottom - frame.top;
    const int screen_w = GetSystemMetrics(SM_CXSCREEN), screen_h = GetSystemMetrics(SM_CYSCREEN);
    int x = d->x ? r.left : (screen_w - w) / 2;
    int y = d->y ? r.top : (screen_h - h) / 2;
    if (x + w > screen_w) x = screen_w - w;
    if (y + h > screen_h) y = screen_h - h;
    MoveWindow(d->window, std::max(x, 0), std::max(y, 0), w, h, TRUE);
}

}  // namespace qx::dial

using namespace qx::dial;

namespace {

// Splits the context into two 16-bit properties: 0x12345 gives Prophelphi 0x1 and Prophelplo
// 0x2345. Nothing is set without a window or for a negative context.
void set_help_props(DIALGRECORD* d) {
    if (!d->window || d->help_context < 0) return;
    const uint32_t v = uint32_t(d->help_context);
    SetProp(d->window, "Prophelphi", reinterpret_cast<HANDLE>(uintptr_t(v >> 16)));
    SetProp(d->window, "Prophelplo", reinterpret_cast<HANDLE>(uintptr_t(v & 0xFFFF)));
}

// Copies a text of at most max characters out in OEM.
void copy_out(char* buffer, size_t room, const char* ansi) {
    // room counts the terminator, so at most room-1 OEM characters are written; a null buffer or
    // zero room writes nothing.
    if (!buffer || !room) return;
    const std::string s = to_oem(ansi).substr(0, room - 1);
    std::memcpy(buffer, s.c_str(), s.size() + 1);
}

}  // namespace

QX_EXPORT uint16_t DIALGVER(uint16_t* version) {
    if (version) *version = 11;
    return 0;
}

// A name over 15 characters returns kNameTooLong before any field changes. The pool created next
// holds the caption, the font name, every control node and every value text, so DIALGDESTROY frees
// them together. A caption or font the pool refuses is left null.
QX_EXPORT uint16_t DIALGCREATE(HINSTANCE instance, int16_t x, int16_t y, int16_t width, int16_t height,
                               const char* caption, const char* font, uint16_t point_size, DIALGRECORD* d,
                               const char* name, int32_t help_context) {
    if (!d) return kInvalidParameter;
    if (name && std::strlen(name) > kMaxName) return kNameTooLong;
    std::memset(d->name, 0, sizeof d->name);
    if (name) std::strcpy(d->name, name);
    if (SUBHEAPCREATE(&d->pool, 1024, 0)) return kNoMemory;
    d->window = nullptr;
    d->state = DLGS_IDLE;
    d->pressed = -1;
    d->end_code = d->return_value = d->reserved = 0;
    d->loaded = 0;
    d->focus_request = nullptr;
    d->caption = pool_text(d->pool, caption, kMaxCaption);
    d->font_name = pool_text(d->pool, font, kMaxFontName);
    d->point_size = point_size;
    d->instance = instance;
    d->nested = 0;
    d->control_count = 0;
    d->last_kind = 0;
    d->default_button = nullptr;
    d->x = x, d->y = y, d->width = width, d->height = height;
    d->help_context = help_context;
    if (d->callbacks.init_list) d->callbacks.init_list(&d->saved);
    LISTINIT(&d->controls, uint16_t(sizeof(DIALGITEM)), LIST_ZEROFILL, d->pool);
    return 0;
}

// Handed-out copies are forgotten before the pool goes, since the control nodes they are found
// through live in it. The pool is zeroed afterwards, so a second call returns 0 and does nothing.
QX_EXPORT uint16_t DIALGDESTROY(DIALGRECORD* d) {
    if (!d || !d->pool) return 0;
    for (LISTNODE* n = d->controls.first; n; n = n->next) forget_handed(reinterpret_cast<DIALGITEM*>(n));
    SUBHEAPDESTROY(d->pool);  // every text, value and control node
    d->pool = 0;
    d->caption = d->font_name = nullptr;
    d->controls.first = d->controls.last = nullptr;
    d->controls.count = 0;
    d->control_count = 0;
    d->default_button = nullptr;
    return 0;
}

// A length over 255 returns kTooLong. The text is cut at length or at its terminator, and a null
// text clears the caption. The copy is made before the old one is freed, so kOutOfMemory keeps the
// old caption.
QX_EXPORT uint16_t DIALGSETCAPTION(DIALGRECORD* d, const char* text, uint16_t length) {
    if (!d) return kInvalidParameter;
    if (length > kMaxCaption) return kTooLong;
    char* copy = nullptr;
    if (text) {
        copy = pool_text(d->pool, std::string(text, strnlen(text, length)).c_str(), length);
        if (!copy) return kOutOfMemory;
    }
    pool_free(d->caption);
    d->caption = copy;
    if (d->window) SetWindowText(d->window, copy ? copy : "");
    return 0;
}

QX_EXPORT uint16_t DIALGGETCAPTION(DIALGRECORD* d, char* buffer) {
    copy_out(buffer, kMaxCaption + 1, d && d->caption ? d->caption : "");
    return 0;
}

// A null name changes only the point size. Face and size reach the window through the template of
// the next DIALGCALL.
QX_EXPORT uint16_t DIALGSETFONT(DIALGRECORD* d, const char* name, uint16_t length, uint16_t point_size) {
    if (!d) return kInvalidParameter;
    if (name) {
        char* copy = pool_text(d->pool, std::string(name, strnlen(name, length)).c_str(), kMaxFontName);
        if (!copy) return kOutOfMemory;
        pool_free(d->font_name);
        d->font_name = copy;
    }
    d->point_size = point_size;
    return 0;
}

// Without a stored face, the running window's WM_GETFONT font is selected into its device context
// just for GetTextFace, then the old object is put back. Without a window the buffer gets an empty
// string.
QX_EXPORT uint16_t DIALGGETFONT(DIALGRECORD* d, char* buffer) {
    if (!d) return kInvalidParameter;
    if (d->font_name) {
        copy_out(buffer, kMaxFontName + 1, d->font_name);
        return 0;
    }
    char face[kMaxFontName + 1] = {};
    if (d->window) {
        HDC dc = GetDC(d->window);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(d->window, WM_GETFONT, 0, 0)));
        GetTextFace(dc, sizeof face, face);
        SelectObject(dc, old);
        ReleaseDC(d->window, dc);
    }
    copy_out(buffer, kMaxFontName + 1, face);
    return 0;
}

QX_EXPORT uint16_t DIALGSETHELPCONTEXT(DIALGRECORD* d, int32_t context) {
    if (!d) return kInvalidParameter;
    if (context < 0) return kValueRange;
    d->help_context = context;
    set_help_props(d);
    return 0;
}

// A name over 15 characters returns kNameTooLong and an empty one kNameNeeded; both keep the old
// name. A running window's Dlgcustom atom is deleted before the new one is added, so the window
// holds one atom, which WM_DESTROY deletes.
QX_EXPORT uint16_t DIALGSETNAME(DIALGRECORD* d, const char* name, uint16_t length) {
    if (!d) return kInvalidParameter;
    const size_t n = name ? strnlen(name, length) : 0;
    if (n > kMaxName) return kNameTooLong;
    if (!n) return kNameNeeded;
    std::memset(d->name, 0, sizeof d->name);
    std::memcpy(d->name, name, n);
    if (d->window) {
        if (ATOM old = ATOM(reinterpret_cast<uintptr_t>(GetProp(d->window, "Dlgcustom")))) GlobalDeleteAtom(old);
        SetProp(d->window, "Dlgcustom", reinterpret_cast<HANDLE>(uintptr_t(GlobalAddAtom(d->name))));
    }
    return 0;
}

// The rectangle is stored even without a window; init_dialog places the window from these values
// when DIALGCALL opens it.
QX_EXPORT uint16_t DIALGMOVE(DIALGRECORD* d, int16_t x, int16_t y, int16_t width, int16_t height) {
    if (!d) return kInvalidParameter;
    d->x = x, d->y = y, d->width = width, d->height = height;
    place(d);
    return 0;
}
