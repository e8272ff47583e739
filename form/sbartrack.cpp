// Tracking a press on an in-form scroll bar: a modal loop over a temporary
// child window of QXV3FSCOLLCLASS, the hit test, the thumb drag, the
// auto-repeat on timer 123 and the host's callback.
#include <algorithm>

#include "qx/export.h"
#include "qxplat/user.h"
#include "render.h"

using namespace qxplat;

namespace qxform {
namespace {

// Class of the temporary child window that captures the mouse while a press is tracked.
constexpr const char* kClass = "QXV3FSCOLLCLASS";
constexpr UINT kRepeatTimer = 123;
constexpr UINT kRepeatMs = 100;
// A range of this value marks a bar without a position: its presses send fixed codes instead of
// new positions.
constexpr uint32_t kUnbounded = 0xFFFFFFFFu;

// Tracking flags.
enum : uint16_t {
    // Held for the whole of DOFORMSBAR; a second call while it is set is refused.
    TF_RUNNING = 0x01,
    // Held while the host callback runs. Mouse messages are ignored meanwhile, and the message
    // loop keeps going even after a release.
    TF_CALLBACK = 0x02,
    // Set by the window procedure on button release; it ends the message loop.
    TF_RELEASED = 0x04,
    // Set once a first or last code has gone out for an unbounded bar, so those two codes are sent
    // once per press while other parts repeat.
    TF_ENDSENT = 0x08,
    // Makes the next mouse move count as a step; repeat_later sets it so its posted move is acted
    // on.
    TF_MOVED = 0x10,
};
// One set of flags serves all bars, since only one press is tracked at a time. DOFORMSBAR clears
// them at the start of each press.
uint16_t g_flags = 0;

// Per-press state, stored in the window's extra bytes so the window procedure can reach it.
// pressed is the part first hit, and shown is the part drawn as pressed, 0 while the mouse is off
// it.
struct Tracking {
    RenderState* s;
    SBARRECORD* bar;
    FORMSBARPROC callback;
    uint32_t host;
    int32_t thumb;  // ten-thousandths of the travel while dragging, -1 none
    uint16_t pressed, shown;
    // Offset from the thumb's top to the grab point, so the thumb keeps that offset under the
    // mouse.
    int grab;
    uint16_t result;
    bool outline;  // the thumb's dotted outline is shown
    int outline_top;
};

struct Geometry {
    RECT r;
    int e, h, travel, t;
    bool thumb;
};

// Recomputes the layout draw_classic uses, relative to the bar's top. e is the button height,
// travel the thumb's room, and t its offset into it. thumb holds only for a classic bar with style
// bit 0x0002.
Geometry geometry(const RenderState& s, const SBARRECORD* b) {
    Geometry g{};
    g.r = px_rect(s, b->rect);
    g.e = std::max(1, px_y(s, b->button_height));
    g.h = g.r.bottom - g.r.top;
    g.thumb = (b->style & 0x0003) == 0x0002;
    g.travel = std::max(0, g.h - 3 * g.e + 3);
    bool bounded = b->range && b->range != kUnbounded;
    g.t = bounded ? int(int64_t(g.travel) * std::min(b->position, b->range) / b->range) : 0;
    return g;
}

// The navigation buttons of a bar, top to bottom, as parts.
int nav_parts(const SBARRECORD* b, uint16_t* parts) {
    int n = 0;
    if (b->style & 0x0004) parts[n++] = 6;
    parts[n++] = 1;
    if (b->style & 0x0008) parts[n++] = 3, parts[n++] = 4;
    parts[n++] = 2;
    if (b->style & 0x0004) parts[n++] = 7;
    return n;
}

// Maps a y offset from the bar's top to a part: 1 up, 2 down, 3 shaft above the thumb, 4 below, 5
// thumb, 6 first, 7 last, and 0 for none. The result is always 0 when range is zero, and an
// unbounded classic bar hits only its arrows.
uint16_t hit(const RenderState& s, const SBARRECORD* b, int y) {
    if (!b->range) return 0;
    Geometry g = geometry(s, b);
    if (b->style & 0x0001) {
        // Buttons of at most one pixel have no parts.
        if (g.e <= 1) return 0;
        uint16_t parts[6];
        int n = nav_parts(b, parts);
        // Buttons repeat every e - 1 pixels, so e = 20 and y = 40 give index 2. A y past the last
        // button maps to the last one.
        return parts[std::min(y / (g.e - 1), n - 1)];
    }
    if (y < g.e) return 1;
    if (y >= g.h + 1 - g.e) return 2;
    if (!g.thumb || b->range == kUnbounded) return 0;
    // The thumb spans t + e - 1 up to t + 2e - 1, one button height.
    if (y < g.t + g.e - 1) return 3;
    if (y < g.t + 2 * g.e - 1) return 5;
    return 4;
}

// DrawFocusRect works by XOR, so drawing the outline again at the same place erases it. The
// colours are set for the call and then restored.
void thumb_outline(Tracking* tr, int top) {
    RenderState& s = *tr->s;
    Geometry g = geometry(s, tr->bar);
    RECT f{g.r.left, g.r.top + top, g.r.right + 1, g.r.top + top + g.e};
    COLORREF ot = SetTextColor(s.dc, RGB(0, 0, 0)), ob = SetBkColor(s.dc, RGB(255, 255, 255));
    DrawFocusRect(s.dc, &f);
    SetTextColor(s.dc, ot);
    SetBkColor(s.dc, ob);
}

// Keeps at most one outline on screen: any shown outline is first erased at its recorded top.
void show_outline(Tracking* tr, bool on, int top = 0) {
    if (tr->outline) thumb_outline(tr, tr->outline_top);
    tr->outline = on;
    tr->outline_top = top;
    if (on) thumb_outline(tr, top);
}

// The block's data objects of the bar's instance drawn again.
void redraw_block(Tracking* tr) {
    RenderState& s = *tr->s;
    DETAILBLOCK* b = find_block(s.form, tr->bar->block);
    if (!b) return;
    uint16_t flags = s.flags;
    FORMRECT clip = s.clip;
    s.flags = 0x17E0;
    s.clip = {0, 0, s.page->width, s.page->height};
    COVERPIECE* cursor = s.cursor();
    s.cursor() = nullptr;
    std::vector<DATAOBJECT*> all = block_objects(b);
    size_t n = size_t(b->per_copy) * b->rows * b->columns;
    size_t from = size_t(tr->bar->instance ? tr->bar->instance - 1 : 0) * n;
    for (size_t i = from; i < from + n && i < all.size(); ++i)
        if (draw_object(s, all[i])) break;
    s.cursor() = cursor;
    s.flags = flags;
    s.clip = clip;
}

// Calls the host only when the value changes. TF_CALLBACK keeps mouse messages dispatched during
// the call from reentering mouse_move. A non-zero result skips the redraw; otherwise the block is
// redrawn, and for a thumb bar the outline is erased before the bar is redrawn.
void run_callback(Tracking* tr, uint32_t old_value, uint32_t new_value) {
    if (!tr->callback || old_value == new_value) return;
    g_flags |= TF_CALLBACK;
    uint16_t r = tr->callback(tr->bar->block, tr->bar->instance, old_value, new_value, tr->bar->host_data, tr->host);
    g_flags &= uint16_t(~TF_CALLBACK);
    if (r) return;
    redraw_block(tr);
    if ((tr->bar->style & 0x0003) == 0x0002) {
        bool outline = tr->outline;
        if (outline) show_outline(tr, false);
        draw_bar(*tr->s, tr->bar, tr->shown);
        (void)outline;
    }
}

// A page step is the block's rows times its columns, or 5 when the block is not found.
uint32_t block_step(Tracking* tr) {
    DETAILBLOCK* b = find_block(tr->s->form, tr->bar->block);
    return b ? uint32_t(b->rows) * b->columns : 5;
}

// Looks for a queued release without removing it.
bool release_waiting(HWND w) {
    MSG m;
    return PeekMessage(&m, w, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE | PM_NOYIELD);
}

// Waits for the repeat timer, then asks for another step at the mouse's
// latest place. Mouse moves meanwhile only move that place; a release (or
// nothing more to come) ends the press.
void repeat_later(HWND w, LPARAM at) {
    // A release already queued ends the press as it is. If the button is up but no release is
    // queued, one is posted.
    if (release_waiting(w)) return;
    if (!(GetAsyncKeyState(VK_LBUTTON) & 0x8000)) {
        PostMessage(w, WM_LBUTTONUP, 0, at);
        return;
    }
    SetTimer(w, kRepeatTimer, kRepeatMs, nullptr);
    MSG m;
    bool released = true;
    // Only timer and mouse messages are taken here; others stay queued.
    while (GetMessage(&m, w, WM_TIMER, WM_MOUSELAST)) {
        if (m.message == WM_TIMER && m.wParam == kRepeatTimer) {
            released = false;
            break;
        }
        if (m.message == WM_MOUSEMOVE) at = m.lParam;
        if (m.message == WM_LBUTTONUP) break;
    }
    KillTimer(w, kRepeatTimer);
    if (released) {
        PostMessage(w, WM_LBUTTONUP, 0, at);
        return;
    }
    if (release_waiting(w)) return;
    // The posted move counts as a step even though the mouse has not moved. It is skipped when a
    // move is already queued.
    g_flags |= TF_MOVED;
    if (!PeekMessage(&m, w, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE | PM_NOYIELD)) PostMessage(w, WM_MOUSEMOVE, 0, at);
}

// Handles every mouse event of a press. The first handled move hit-tests and records the part.
// After that the thumb follows each move, while other parts step the value and re-arm the repeat
// as long as the mouse stays over them.
void mouse_move(HWND w, Tracking* tr, LPARAM lp) {
    RenderState& s = *tr->s;
    SBARRECORD* b = tr->bar;
    // Signed 16-bit coordinates let a captured mouse left of or above the window give negative
    // values.
    int x = int16_t(LOWORD(lp)), y = int16_t(HIWORD(lp));
    RECT client{};
    GetClientRect(w, &client);
    bool outside = x < 0 || x >= client.right || y < 0 || y >= client.bottom;
    if (outside || !tr->shown) g_flags |= TF_MOVED;
    // Outside a thumb drag, a move acts only when flagged, outside the window, or when nothing is
    // shown as pressed.
    if (!(g_flags & TF_MOVED) && tr->pressed != 5) return;
    g_flags &= uint16_t(~TF_MOVED);
    Geometry g = geometry(s, b);
    if (!tr->pressed) {
        if (outside) return;
        tr->pressed = tr->shown = hit(s, b, y);
        if (!tr->pressed) return;
        draw_bar(s, b, tr->shown);
        if (tr->pressed == 5) {
            int top = g.e - 1 + g.t;
            // Example: a thumb top at 30 and a press at y = 37 give a grab of 7.
            tr->grab = std::max(0, y - top);
            show_outline(tr, true, top);
            return;
        }
    }
    if (tr->pressed == 5) {
        show_outline(tr, false);
        // Off the window, the value stays put and no outline shows until the mouse returns.
        if (outside) {
            tr->thumb = -1;
            tr->shown = 0;
            return;
        }
        // p is the thumb's new top within the travel, and both results are rounded to the nearest
        // value. Example: travel 55, range 100 and p = 22 give thumb (220000 + 27) / 55 = 4000 and
        // value (27 + 2200) / 55 = 40.
        int p = y - tr->grab - (g.e - 1);
        uint32_t value;
        if (g.travel <= 0 || p <= 0) {
            tr->thumb = 0, value = 0, p = std::max(p, 0);
        } else if (p >= g.travel) {
            tr->thumb = 10000, value = b->range, p = g.travel;
        } else {
            tr->thumb = int32_t((int64_t(p) * 10000 + g.travel / 2) / g.travel);
            value = uint32_t((uint64_t(g.travel) / 2 + uint64_t(p) * b->range) / uint64_t(g.travel));
        }
        tr->shown = 5;
        run_callback(tr, b->position, value);
        show_outline(tr, true, g.e - 1 + p);
        return;
    }
    uint16_t over = outside ? 0 : hit(s, b, y);
    // A part acts only while the mouse is over the part first pressed. Moving off shows it
    // released, and moving back resumes stepping.
    uint16_t show = over == tr->pressed ? tr->pressed : 0;
    bool redraw = show != tr->shown;
    if (show) {
        uint32_t old_value = b->position, new_value = old_value;
        if (b->range == kUnbounded) {
            // The row is the part, giving old and new codes: up sends 1 and 0, down sends 0 and 1.
            // A repeated first or last keeps both values at position, so no callback runs.
            static const uint32_t codes[8][2] = {{0, 0}, {1, 0}, {0, 1}, {2, 0}, {0, 2}, {0, 0}, {3, 0}, {0, 3}};
            bool once = show == 6 || show == 7;
            if (!(once && (g_flags & TF_ENDSENT))) {
                old_value = codes[show][0];
                new_value = codes[show][1];
                if (once) g_flags |= TF_ENDSENT;
            }
        } else {
            // Arrows step by 1 and the shaft by block_step, clamped to 0 and range. Example:
            // position 3 with step 5 gives 0.
            uint32_t step = show == 3 || show == 4 ? block_step(tr) : 1;
            if (show == 1 || show == 3) new_value = old_value > step ? old_value - step : 0;
            if (show == 2 || show == 4) new_value = uint32_t(std::min<uint64_t>(uint64_t(old_value) + step, b->range));
        }
        tr->shown = show;
        if (redraw && (b->style & 0x0001)) draw_bar(s, b, tr->shown);
        else if (redraw) draw_bar(s, b, tr->shown);
        run_callback(tr, old_value, new_value);
        // Blocks until the next repeat tick or the release.
        repeat_later(w, lp);
        return;
    }
    tr->shown = 0;
    if (redraw) draw_bar(s, b, 0);
}

// Registers the class once. The extra bytes hold the pointer to the tracking record.
bool class_ready() {
    WNDCLASS wc{};
    if (GetClassInfo(0, kClass, &wc)) return true;
    wc.style = 0;
    wc.lpfnWndProc = SCRWNDPROC;
    wc.cbWndExtra = sizeof(void*);  // the tracking record
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
    wc.lpszClassName = kClass;
    return RegisterClass(&wc) != 0;
}

// Registers at load time; DOFORMSBAR checks again and retries if that failed.
__attribute__((constructor)) void register_bar_class() { class_ready(); }

}  // namespace
}  // namespace qxform

using namespace qxform;

// A release sets TF_RELEASED even during a callback, but erases the thumb outline only outside
// one.
QX_EXPORT LRESULT SCRWNDPROC(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    auto* tr = reinterpret_cast<Tracking*>(GetWindowLongPtr(w, 0));
    switch (msg) {
        case WM_MOUSEMOVE:
            if (tr && !(g_flags & TF_CALLBACK)) mouse_move(w, tr, lp);
            return 0;
        case WM_LBUTTONUP:
            if (tr && !(g_flags & TF_CALLBACK) && tr->pressed == 5) show_outline(tr, false);
            g_flags |= TF_RELEASED;
            return 0;
        default: return DefWindowProc(w, msg, wp, lp);
    }
}

// Tracks one press on a bar. It creates a child window over the bar in device pixels, posts a move
// at the cursor so that point is hit-tested first, captures the mouse and loops until the release.
// The bar is then redrawn released. If no window can be made, it returns 0 without tracking.
QX_EXPORT uint16_t DOFORMSBAR(FORMCONTEXT* ctx, PAGERECORD* page, SBARRECORD* bar, HWND parent, HDC dc,
                              FORMSBARPROC callback, uint32_t host_data) {
    if (!ctx || !page || !bar || !parent || !dc || (g_flags & TF_RUNNING)) return kBadParam;
    if (bar->type != FT_SBAR) return kBadType;
    g_flags = 0;
    SetMapperFlags(dc, 1);
    auto* tr = static_cast<Tracking*>(alloc(page->form, sizeof(Tracking)));
    if (!tr) return kNoMemory;
    RenderState s;
    state_init(s, ctx, page, dc, 0x07E0, host_data);
    Geometry g = geometry(s, bar);
    POINT corner[2] = {{g.r.left, g.r.top}, {g.r.right, g.r.bottom}};
    LPtoDP(dc, corner, 2);
    // Bar corners are inclusive, hence the + 1 in width and height.
    HWND w = class_ready() ? CreateWindow(kClass, "", WS_CHILD, corner[0].x, corner[0].y, corner[1].x - corner[0].x + 1,
                                          corner[1].y - corner[0].y + 1, parent,
                                          reinterpret_cast<HMENU>(uintptr_t(2001)), 0, nullptr)
                           : nullptr;
    if (!w) {
        release(tr);
        state_done(s);
        return 0;
    }
    *tr = Tracking{&s, bar, callback, host_data, -1, 0, 0, 0, 0, false, 0};
    SetWindowLongPtr(w, 0, reinterpret_cast<intptr_t>(tr));
    POINT at{};
    GetCursorPos(&at);
    ScreenToClient(w, &at);
    PostMessage(w, WM_MOUSEMOVE, 0, MAKELPARAM(WORD(at.x), WORD(at.y)));
    SetCapture(w);
    // TF_MOVED makes the first posted move count.
    g_flags |= TF_RUNNING | TF_MOVED;
    MSG m;
    // Only the window's own messages; the wait ends when nothing more can arrive.
    while (!(g_flags & TF_RELEASED) || (g_flags & TF_CALLBACK)) {
        if (!GetMessage(&m, w, 0, 0)) break;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    ReleaseCapture();
    SetWindowLongPtr(w, 0, 0);
    DestroyWindow(w);
    draw_bar(s, bar, 0);
    g_flags &= uint16_t(~TF_RUNNING);
    uint16_t result = tr->result;
    release(tr);
    state_done(s);
    return result;
}
