// The clipboard of the process: formats, data handles, owner.
#include <algorithm>
#include <cstring>
#include <vector>

#include "qxplat/charset.h"
#include "qxplat/globalmem.h"
#include "user_impl.h"

namespace qxplat::usr {

namespace {
// Clipboard state for the whole process. open_by may be null when the clipboard was opened with no
// window.
struct Clip {
    bool open = false;
    HWND open_by = nullptr;
    HWND owner = nullptr;
    // A null handle marks a format promised by the owner but not yet rendered.
    std::vector<std::pair<UINT, HANDLE>> data;  // in the order they were set
};
Clip& clip() {
    static Clip c;
    return c;
}

// Only handles the global-memory heap recognises are freed, so other handle kinds are left alone.
void free_data(UINT, HANDLE h) {
    HGLOBAL g = static_cast<HGLOBAL>(h);
    if (g && IsGlobalHandle(g)) GlobalFree(g);
}

// The pointer points into data, so any emplace_back may invalidate it.
std::pair<UINT, HANDLE>* find(UINT fmt) {
    for (auto& d : clip().data)
        if (d.first == fmt) return &d;
    return nullptr;
}

// CF_TEXT and CF_OEMTEXT stand in for each other: a copy converted between the
// character sets.
HANDLE synthesize_text(UINT want) {
    // The converted copy is appended to data, so later requests find it directly. strnlen bounds
    // the source by its block size when the text lacks a terminator.
    UINT other = want == CF_TEXT ? CF_OEMTEXT : CF_TEXT;
    auto* src = find(other);
    if (!src || !src->second) return nullptr;
    HGLOBAL g = static_cast<HGLOBAL>(src->second);
    size_t n = GlobalSize(g);
    const char* p = static_cast<const char*>(GlobalLock(g));
    if (!p) return nullptr;
    size_t len = strnlen(p, n);
    HGLOBAL out = GlobalAlloc(GMEM_MOVEABLE, len + 1);
    char* q = static_cast<char*>(GlobalLock(out));
    for (size_t i = 0; i < len; ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        q[i] = char(want == CF_TEXT ? oem_to_ansi(c) : ansi_to_oem(c));
    }
    q[len] = 0;
    GlobalUnlock(out);
    GlobalUnlock(g);
    clip().data.emplace_back(want, out);
    return out;
}
}  // namespace

// Clears the owner and releases an open clipboard when the window that held either is destroyed,
// so no stale handle is kept.
void clipboard_window_destroyed(HWND h) {
    Clip& c = clip();
    if (c.owner == h) c.owner = nullptr;
    if (c.open && c.open_by == h) c.open = false, c.open_by = nullptr;
}

}  // namespace qxplat::usr

namespace qxplat {
using namespace usr;

BOOL OpenClipboard(HWND hwnd) {
    Clip& c = clip();
    if (c.open) return FALSE;
    if (hwnd && !IsWindow(hwnd)) return FALSE;
    c.open = true;
    c.open_by = hwnd;
    return TRUE;
}

BOOL CloseClipboard() {
    Clip& c = clip();
    if (!c.open) return FALSE;
    c.open = false;
    c.open_by = nullptr;
    return TRUE;
}

BOOL EmptyClipboard() {
    Clip& c = clip();
    if (!c.open) return FALSE;
    // The previous owner is told its data is going, unless it is the window emptying the
    // clipboard.
    if (c.owner && c.owner != c.open_by && IsWindow(c.owner)) send(c.owner, WM_DESTROYCLIPBOARD, 0, 0);
    for (auto& d : c.data) free_data(d.first, d.second);
    c.data.clear();
    // The window that emptied the clipboard becomes its owner, or nobody if it was opened with a
    // null window.
    c.owner = c.open_by;
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    Clip& c = clip();
    if (!c.open || format == 0) return nullptr;
    if (auto* d = find(format)) {
        // Replacing an entry frees the old handle unless it is the same one. Storing null keeps
        // the format listed for rendering on request.
        if (d->second != data) free_data(d->first, d->second);
        d->second = data;
    } else {
        c.data.emplace_back(format, data);
    }
    return data;
}

HANDLE GetClipboardData(UINT format) {
    Clip& c = clip();
    if (!c.open) return nullptr;
    auto* d = find(format);
    if (d && !d->second && c.owner && IsWindow(c.owner)) {
        // Rendered when asked for.
        send(c.owner, WM_RENDERFORMAT, format, 0);
        // The owner's SetClipboardData may have appended entries and moved the vector, so the
        // entry is looked up again.
        d = find(format);
    }
    if (d) return d->second;
    if (format == CF_TEXT || format == CF_OEMTEXT) return synthesize_text(format);
    return nullptr;
}

// Works without the clipboard being open, and counts either text format as available when the
// other is present.
BOOL IsClipboardFormatAvailable(UINT format) {
    if (find(format)) return TRUE;
    if (format == CF_TEXT) return find(CF_OEMTEXT) ? TRUE : FALSE;
    if (format == CF_OEMTEXT) return find(CF_TEXT) ? TRUE : FALSE;
    return FALSE;
}

// Counts every stored entry, including text copies already synthesized.
int CountClipboardFormats() {
    return int(clip().data.size());
}

// Formats follow the order in which they were set. Passing 0 starts the walk, and the last format,
// or any unknown one, gives 0.
UINT EnumClipboardFormats(UINT format) {
    Clip& c = clip();
    if (!c.open) return 0;
    if (format == 0) return c.data.empty() ? 0 : c.data.front().first;
    for (size_t i = 0; i + 1 < c.data.size(); ++i)
        if (c.data[i].first == format) return c.data[i + 1].first;
    return 0;
}

// Clipboard formats share the numbering of registered window messages, which is why
// GetClipboardFormatName looks in registered_names.
UINT RegisterClipboardFormat(const char* name) {
    return RegisterWindowMessage(name);
}

int GetClipboardFormatName(UINT format, char* buf, int max) {
    if (!buf || max <= 0) return 0;
    auto& names = st().registered_names;
    auto it = names.find(format);
    if (it == names.end()) return 0;
    int n = std::min<int>(int(it->second.size()), max - 1);
    std::memcpy(buf, it->second.data(), size_t(n));
    buf[n] = 0;
    return n;
}

HWND GetClipboardOwner() {
    return IsWindow(clip().owner) ? clip().owner : nullptr;
}
HWND GetOpenClipboardWindow() {
    return clip().open ? clip().open_by : nullptr;
}

}  // namespace qxplat
