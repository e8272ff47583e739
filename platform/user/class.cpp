// Window classes and the handle table.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "user_impl.h"

namespace qxplat::usr {

// Published by make_state with a relaxed store, so it carries only the pointer and orders none of
// the State's contents for other threads.
std::atomic<State*> g_state{nullptr};

// Creates the single State on first call. C++ runs the initializer of a function-local static
// once, even when threads race to call this. The State is never deleted.
State& make_state() {
    static State* s = [] {
        auto* p = new State();
        g_state.store(p, std::memory_order_relaxed);
        return p;
    }();
    return *s;
}

// Returns a copy with every byte lowered. The cast to unsigned char keeps bytes above 127 from
// reaching std::tolower as negative values, which is undefined behaviour.
std::string lower(const std::string& s) {
    std::string r = s;
    for (auto& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// Compares case-insensitively without allocating. Strings of different lengths are rejected before
// any byte is read.
bool iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // From the end: names that differ mostly differ in their last letters
    // (the halves of a property pair, numbered names).
    for (size_t i = a.size(); i-- > 0;) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // The raw bytes are compared first, so tolower runs only on bytes that differ.
        if (x != y && std::tolower(x) != std::tolower(y)) return false;
    }
    return true;
}

// Handle values come from a counter that only counts up, so no value is handed out twice.
HWND new_handle_value() {
    uintptr_t v = st().next_handle++;
    // If the counter lands on HWND_BROADCAST's id, that value is passed over and the next one is
    // taken instead.
    if (v == handle_id(HWND_BROADCAST)) v = st().next_handle++;  // a number with a meaning of its own
    return handle_from_id<HWND>(v);
}

// Looks the id up in the windows map and records each hit in a small slot table. The slot is
// picked by the id's low bits, so found.size() must be a power of two: with 16 slots, id 0x25 goes
// to slot 5. A miss leaves the slot as it was.
Wnd* find_window(HWND h) {
    State& s = st();
    const uintptr_t id = handle_id(h);
    State::Found& f = s.found[id & (s.found.size() - 1)];
    auto it = s.windows.find(id);
    if (it == s.windows.end()) return nullptr;
    f = {id, it->second.get()};
    return f.wnd;
}

// Creates the desktop window lazily, sized to the screen, with its client rect equal to its window
// rect. s.desktop is set before register_system_classes runs, so any desk() call made while the
// system classes are registered finds it set and makes no second desktop.
Wnd* desk() {
    State& s = st();
    if (!s.desktop) {
        auto w = std::make_unique<Wnd>();
        w->h = new_handle_value();
        w->style = WS_VISIBLE | WS_CLIPCHILDREN;
        w->wr = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        w->cr = w->wr;
        w->created = true;
        s.desktop = w->h;
        s.windows[handle_id(w->h)] = std::move(w);
        register_system_classes();
    }
    return get(s.desktop);
}

// A non-global class of the same instance wins at once. Otherwise the result is the first matching
// class, replaced by any later matching system class. For example, with "button" registered by
// instance A and a system "button", a lookup from instance B returns the system one. A null name
// gives null.
Class* find_class(const char* name, HINSTANCE inst) {
    if (!name) return nullptr;
    // Called only so the desktop and the system classes exist before the search.
    desk();
    // The keys are the names in small letters: compared as lower() would
    // make the name's key, without making it.
    const size_t length = std::strlen(name);
    auto is_key = [&](const std::string& key) {
        if (key.size() != length) return false;
        for (size_t i = 0; i < length; ++i)
            if (key[i] != char(std::tolower(static_cast<unsigned char>(name[i])))) return false;
        return true;
    };
    Class* global = nullptr;
    for (auto& c : st().classes) {
        if (!is_key(c->key)) continue;
        if (c->inst == inst && !(c->style & CS_GLOBALCLASS)) return c.get();
        if (!global || c->system) global = c.get();
    }
    return global;
}

}  // namespace qxplat::usr

namespace qxplat {
using namespace usr;

// Rejects a missing name or procedure and extra byte counts outside 0 to 40960.
ATOM RegisterClass(const WNDCLASS* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || wc->cbClsExtra < 0 || wc->cbWndExtra < 0 ||
        wc->cbClsExtra > 40 * 1024 || wc->cbWndExtra > 40 * 1024)
        return 0;
    desk();
    std::string key = lower(wc->lpszClassName);
    for (auto& c : st().classes) {
        // System classes are skipped here, so an application may register a name that a system
        // class also uses, and find_class will then prefer the application's class for its own
        // instance.
        if (c->key != key || c->system) continue;
        // One name per instance; a global class blocks the name for everyone.
        if (c->inst == wc->hInstance || (c->style & CS_GLOBALCLASS) || (wc->style & CS_GLOBALCLASS)) return 0;
    }
    auto c = std::make_unique<Class>();
    c->name = wc->lpszClassName;
    c->key = key;
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    c->extra.assign(size_t(wc->cbClsExtra), 0);
    c->wnd_extra = wc->cbWndExtra;
    c->inst = wc->hInstance;
    c->icon = wc->hIcon;
    c->cursor = wc->hCursor;
    c->background = wc->hbrBackground;
    if (wc->lpszMenuName) c->menu_name = wc->lpszMenuName;
    st().classes.push_back(std::move(c));
    // The atom is 0xC000 plus the number of classes held after the push, system classes included.
    return ATOM(0xC000 + st().classes.size());
}

// Removes only the first matching class that is not a system class and belongs to inst, or is
// global. It fails while that class still has windows.
BOOL UnregisterClass(const char* name, HINSTANCE inst) {
    if (!name) return FALSE;
    std::string key = lower(name);
    auto& cs = st().classes;
    for (auto it = cs.begin(); it != cs.end(); ++it) {
        Class* c = it->get();
        if (c->key == key && !c->system && (c->inst == inst || (c->style & CS_GLOBALCLASS))) {
            if (c->windows > 0) return FALSE;
            cs.erase(it);
            return TRUE;
        }
    }
    return FALSE;
}

BOOL GetClassInfo(HINSTANCE inst, const char* name, WNDCLASS* out) {
    Class* c = find_class(name, inst);
    if (!c || !out) return FALSE;
    out->style = c->style;
    out->lpfnWndProc = c->proc;
    out->cbClsExtra = int(c->extra.size());
    out->cbWndExtra = c->wnd_extra;
    out->hInstance = c->inst;
    out->hIcon = c->icon;
    out->hCursor = c->cursor;
    out->hbrBackground = c->background;
    // An empty menu name is reported as null. Both string pointers point into the Class, so they
    // stay valid only while the class stays registered.
    out->lpszMenuName = c->menu_name.empty() ? nullptr : c->menu_name.c_str();
    out->lpszClassName = c->name.c_str();
    return TRUE;
}

// Copies at most max-1 bytes, always adds the terminator, and returns the number copied. With max
// 1 the result is an empty string and 0. A window without a class reports "#32769".
int GetClassName(HWND hwnd, char* buf, int max) {
    Wnd* w = get(hwnd);
    if (!w || !buf || max <= 0) return 0;
    std::string n = w->cls ? w->cls->name : std::string("#32769");
    int len = std::min<int>(int(n.size()), max - 1);
    std::memcpy(buf, n.data(), size_t(len));
    buf[len] = 0;
    return len;
}

// True when bytes bytes starting at index lie within v: with 8 bytes, index 6 fits 2 bytes but not
// 4.
static bool extra_span(std::vector<uint8_t>& v, int index, int bytes) {
    return index >= 0 && size_t(index) + size_t(bytes) <= v.size();
}

// Little-endian regardless of host: the bytes 34 12 read as 0x1234.
static uint32_t read_le(const std::vector<uint8_t>& v, int index, int bytes) {
    uint32_t r = 0;
    for (int i = bytes - 1; i >= 0; --i) r = (r << 8) | v[size_t(index + i)];
    return r;
}

static void write_le(std::vector<uint8_t>& v, int index, int bytes, uint32_t value) {
    for (int i = 0; i < bytes; ++i) v[size_t(index + i)] = uint8_t(value >> (8 * i));
}

// A non-negative index reads the class's extra bytes. A negative one is a named field, read
// through GetClassLongPtr and cut to 16 bits.
WORD GetClassWord(HWND hwnd, int index) {
    Wnd* w = get(hwnd);
    if (!w || !w->cls) return 0;
    if (index >= 0) return extra_span(w->cls->extra, index, 2) ? WORD(read_le(w->cls->extra, index, 2)) : 0;
    return WORD(GetClassLongPtr(hwnd, index));
}

WORD SetClassWord(HWND hwnd, int index, WORD value) {
    Wnd* w = get(hwnd);
    if (!w || !w->cls) return 0;
    if (index >= 0) {
        if (!extra_span(w->cls->extra, index, 2)) return 0;
        WORD old = WORD(read_le(w->cls->extra, index, 2));
        write_le(w->cls->extra, index, 2, value);
        return old;
    }
    return WORD(SetClassLongPtr(hwnd, index, value));
}

LONG GetClassLong(HWND hwnd, int index) {
    Wnd* w = get(hwnd);
    if (!w || !w->cls) return 0;
    if (index >= 0) return extra_span(w->cls->extra, index, 4) ? LONG(read_le(w->cls->extra, index, 4)) : 0;
    return LONG(GetClassLongPtr(hwnd, index));
}

LONG SetClassLong(HWND hwnd, int index, LONG value) {
    Wnd* w = get(hwnd);
    if (!w || !w->cls) return 0;
    if (index >= 0) {
        if (!extra_span(w->cls->extra, index, 4)) return 0;
        LONG old = LONG(read_le(w->cls->extra, index, 4));
        write_le(w->cls->extra, index, 4, uint32_t(value));
        return old;
    }
    // The value goes through uint32_t, so a negative LONG is zero-extended, not sign-extended, on
    // its way to the pointer-sized setter.
    return LONG(SetClassLongPtr(hwnd, index, uintptr_t(uint32_t(value))));
}

uintptr_t GetClassLongPtr(HWND hwnd, int index) {
    Wnd* w = get(hwnd);
    if (!w || !w->cls) return 0;
    Class* c = w->cls;
    switch (index) {
        case GCL_HBRBACKGROUND:
            return handle_id(c->background);
        case GCL_HCURSOR:
            return handle_id(c->cursor);
        case GCL_HICON:
            return handle_id(c->icon);
        case GCL_HMODULE:
            return c->inst;
        case GCL_CBWNDEXTRA:
            return uintptr_t(c->wnd_extra);
        case GCL_CBCLSEXTRA:
            return c->extra.size();
        case GCL_WNDPROC:
            return reinterpret_cast<uintptr_t>(c->proc);
        case GCL_STYLE:
            return c->style;
        default:
            break;
    }
    // Offsets into the extra bytes read 4 bytes here, not a full pointer's worth.
    if (index >= 0 && extra_span(c->extra, index, 4)) return read_le(c->extra, index, 4);
    return 0;
}

uintptr_t SetClassLongPtr(HWND hwnd, int index, uintptr_t value) {
    Wnd* w = get(hwnd);
    if (!w || !w->cls) return 0;
    Class* c = w->cls;
    // The old value is read before the switch, so every successful set returns what it replaced.
    uintptr_t old = GetClassLongPtr(hwnd, index);
    switch (index) {
        case GCL_HBRBACKGROUND:
            c->background = handle_from_id<HBRUSH>(value);
            break;
        case GCL_HCURSOR:
            c->cursor = handle_from_id<HCURSOR>(value);
            break;
        case GCL_HICON:
            c->icon = handle_from_id<HICON>(value);
            break;
        case GCL_WNDPROC:
            c->proc = reinterpret_cast<WNDPROC>(value);
            break;
        case GCL_STYLE:
            c->style = UINT(value);
            break;
        default:
            // GCL_HMODULE and the two size fields land here. Being negative, they fail the span
            // check, return 0 and stay unchanged.
            if (index >= 0 && extra_span(c->extra, index, 4))
                write_le(c->extra, index, 4, uint32_t(value));
            else
                return 0;
    }
    return old;
}

WORD GetWindowWord(HWND hwnd, int index) {
    Wnd* w = get(hwnd);
    if (!w) return 0;
    if (index >= 0) return extra_span(w->extra, index, 2) ? WORD(read_le(w->extra, index, 2)) : 0;
    return WORD(GetWindowLongPtr(hwnd, index));
}

WORD SetWindowWord(HWND hwnd, int index, WORD value) {
    Wnd* w = get(hwnd);
    if (!w) return 0;
    if (index >= 0) {
        if (!extra_span(w->extra, index, 2)) return 0;
        WORD old = WORD(read_le(w->extra, index, 2));
        write_le(w->extra, index, 2, value);
        return old;
    }
    return WORD(SetWindowLongPtr(hwnd, index, value));
}

LONG GetWindowLong(HWND hwnd, int index) {
    Wnd* w = get(hwnd);
    if (!w) return 0;
    if (index >= 0) return extra_span(w->extra, index, 4) ? LONG(read_le(w->extra, index, 4)) : 0;
    return LONG(GetWindowLongPtr(hwnd, index));
}

LONG SetWindowLong(HWND hwnd, int index, LONG value) {
    Wnd* w = get(hwnd);
    if (!w) return 0;
    if (index >= 0) {
        if (!extra_span(w->extra, index, 4)) return 0;
        LONG old = LONG(read_le(w->extra, index, 4));
        write_le(w->extra, index, 4, uint32_t(value));
        return old;
    }
    return LONG(SetWindowLongPtr(hwnd, index, intptr_t(value)));
}

intptr_t GetWindowLongPtr(HWND hwnd, int index) {
    Wnd* w = get(hwnd);
    if (!w) return 0;
    switch (index) {
        case GWL_WNDPROC:
            return reinterpret_cast<intptr_t>(w->proc);
        case GWL_HINSTANCE:
            return intptr_t(w->inst);
        case GWL_HWNDPARENT:
            return intptr_t(handle_id(GetParent(hwnd)));
        case GWL_ID:
            return intptr_t(w->id);
        case GWL_STYLE:
            return intptr_t(w->style);
        case GWL_EXSTYLE:
            return intptr_t(w->exstyle);
        case GWL_USERDATA:
            return w->userdata;
        default:
            break;
    }
    // Unlike the 4-byte accessors, pointer-sized offsets copy sizeof(intptr_t) bytes in host byte
    // order.
    if (index >= 0 && size_t(index) + sizeof(intptr_t) <= w->extra.size()) {
        intptr_t v = 0;
        std::memcpy(&v, &w->extra[size_t(index)], sizeof v);
        return v;
    }
    return 0;
}

intptr_t SetWindowLongPtr(HWND hwnd, int index, intptr_t value) {
    Wnd* w = get(hwnd);
    if (!w) return 0;
    intptr_t old = GetWindowLongPtr(hwnd, index);
    switch (index) {
        case GWL_WNDPROC:
            // A null procedure is refused and the old one is kept.
            if (!value) return 0;
            w->proc = reinterpret_cast<WNDPROC>(value);
            return old;
        case GWL_HINSTANCE:
            w->inst = HINSTANCE(value);
            return old;
        case GWL_ID:
            w->id = uintptr_t(value);
            return old;
        case GWL_STYLE:
            w->style = DWORD(value);
            // A style change may change what must be drawn, so painting is flagged as possibly
            // due.
            paint_may_be_due();
            return old;
        case GWL_EXSTYLE:
            w->exstyle = DWORD(value);
            return old;
        case GWL_USERDATA:
            w->userdata = value;
            return old;
        case GWL_HWNDPARENT:
            // Only a window without WS_CHILD takes a new owner. For a child window the call
            // returns the old value and changes nothing.
            if (!(w->style & WS_CHILD)) w->owner = handle_from_id<HWND>(uintptr_t(value));
            return old;
        default:
            break;
    }
    if (index >= 0 && size_t(index) + sizeof(intptr_t) <= w->extra.size()) {
        std::memcpy(&w->extra[size_t(index)], &value, sizeof value);
        return old;
    }
    return 0;
}

}  // namespace qxplat
