#include "interp/credits.h"

#include <cstdint>
#include <iterator>

#include "interp/crunched.h"
#include "interp/interp.h"
#include "interp/services.h"
#include "qx/buttonface.h"
#include "qx/resloaders.h"
#include "qx/resources.h"
#include "qx/splash.h"
#include "qxplat/clock.h"
#include "qxplat/controls.h"
#include "qxplat/gdi.h"
#include "qxplat/user.h"

using namespace qxplat;

namespace qx::interp {

namespace {

constexpr uint16_t kIcon = 15800;
constexpr int kSteps = 12;
constexpr int kIcons = 6;
constexpr int kStripX = 8, kStripY = 79, kStripW = 564, kStripH = 30;
constexpr int kListW = 188, kListH = 160;
constexpr uint16_t kFirstList = 312;
constexpr int kButtonW = 30, kButtonH = 22;
constexpr int kRowX = 8;
constexpr int kRowY[2] = {25, 47};

struct IdRange {
    uint16_t first, last;
};
// The credits of the three lists.
constexpr IdRange kCredits[3] = {{2000, 2012}, {2020, 2029}, {2040, 2055}};
// The button pictures shown in turn (the ids between name no picture).
constexpr IdRange kPictures[] = {{15296, 15306}, {15328, 15343}, {15360, 15370}, {15376, 15385},
                                 {15408, 15418}, {15440, 15448}, {15456, 15476}};

uint16_t next_picture(uint16_t id) {
    for (size_t i = 0; i < std::size(kPictures); ++i) {
        if (id < kPictures[i].first || id > kPictures[i].last) continue;
        if (id < kPictures[i].last) return uint16_t(id + 1);
        return kPictures[(i + 1) % std::size(kPictures)].first;
    }
    return kPictures[0].first;
}

// Button states drawn at random (seeded by the clock).
struct Dice {
    uint32_t x;
    uint16_t state() {
        x = x * 1103515245u + 12345u;
        return uint16_t((x >> 16) & 3);
    }
};

// The picture grown from its size in the middle to the whole client area.
void grow_picture(HDC dc, const RECT& client, uint16_t picture_id, SIZE* size) {
    *size = SIZE{0, 0};
    auto picture = reinterpret_cast<HBITMAP>(QXLOADBITMAP(picture_id));
    if (!picture) return;
    BITMAP bm{};
    GetObject(picture, sizeof bm, &bm);
    *size = SIZE{bm.bmWidth, bm.bmHeight};
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, picture);
    const int cw = client.right, ch = client.bottom;
    BitBlt(dc, (cw - bm.bmWidth) / 2, (ch - bm.bmHeight) / 2, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
    for (int step = 1; step <= kSteps; ++step) {
        const int w = step == kSteps ? cw : bm.bmWidth + step * (cw - bm.bmWidth) / kSteps;
        const int h = step == kSteps ? ch : bm.bmHeight + step * (ch - bm.bmHeight) / kSteps;
        StretchBlt(dc, (cw - w) / 2, (ch - h) / 2, w, h, mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    }
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(picture);
}

void draw_icons(HDC dc, const RECT& client, SIZE picture) {
    HICON icon = QXLOADICON(kIcon);
    if (!icon) return;
    const int spacing = (client.right - picture.cx / 3 - 20) / (kIcons - 1);
    const int y = client.bottom - picture.cy / 3 - 10;
    for (int i = 0; i < kIcons; ++i) DrawIcon(dc, 10 + i * spacing, y, icon);
    DestroyIcon(icon);
}

// The strip of three lists at its place in the window.
HWND make_strip(HWND window, HWND (&lists)[3]) {
    POINT at{kStripX, kStripY};
    ClientToScreen(window, &at);
    HWND strip =
        CreateWindow("QXV3DDECLASS", "", WS_POPUP, at.x, at.y, kStripW, kStripH, window, nullptr, 0, nullptr);
    if (!strip) return nullptr;
    for (int i = 0; i < 3; ++i) {
        HWND list = CreateWindow("COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST,
                                 i * kListW, 0, kListW, kListH, strip,
                                 reinterpret_cast<HMENU>(uintptr_t(kFirstList + i)), 0, nullptr);
        if (!list) continue;
        for (uint16_t id = kCredits[i].first; id <= kCredits[i].last; ++id) {
            char text[256];
            if (QXLOADSTRING(id, text, sizeof text) > 0)
                SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        }
        SendMessage(list, CB_SETCURSEL, 0, 0);
        lists[i] = list;
    }
    // Shown without taking the activation from the program's window.
    ShowWindow(strip, SW_SHOWNOACTIVATE);
    return strip;
}

// Lets the messages through once: true on the break key. The strip's own
// come first, input included (while a program runs the message loop keeps
// keys and clicks for the program), so that its lists can be opened and the
// strip closed. With BREAK OFF the break check does not look at the queue,
// so it is looked at here (a break then counts for nothing).
bool poll_messages(HWND strip) {
    MSG m;
    while (IsWindow(strip) && PeekMessage(&m, strip, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            PostQuitMessage(int(m.wParam));
            break;
        }
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    if (g_run.break_mask & 0x10) return CHECKUSERBREAK(0) == 11;
    break_key_pressed();
    return false;
}

// Drops what is still queued for a window that is gone (the key-up of the
// keys that closed the strip would wait as type-ahead for the program).
void drop_messages(HWND gone) {
    MSG m;
    while (gone && PeekMessage(&m, gone, 0, 0, PM_REMOVE))
        if (m.message == WM_QUIT) {
            PostQuitMessage(int(m.wParam));
            return;
        }
}

void end_screen(HWND window, HDC dc, HWND strip, const HWND (&lists)[3]) {
    if (strip && IsWindow(strip)) DestroyWindow(strip);
    if (lists[2] && IsWindow(lists[2])) DestroyWindow(lists[2]);
    drop_messages(strip);
    for (HWND list : lists) drop_messages(list);
    ReleaseDC(window, dc);
    clear_text_area();
    InvalidateRect(window, nullptr, TRUE);
}

}  // namespace

bool at_credits_words() {
    const char* p = g_run.pointer;
    for (uint16_t id : {uint16_t(TK_ALL), uint16_t(TK_TO), uint16_t(TK_SHOW)}) {
        while (*p == ' ') ++p;
        if (!at_token(p, id)) return false;
    }
    g_run.pointer = p;
    return true;
}

void show_credits(bool unattended) {
    WINDOWCONTEXT* context = current_window();
    HWND window = context ? context->window : nullptr;
    if (!window || !IsWindow(window)) return;
    ShowWindow(window, SW_SHOWMAXIMIZED);
    // The windows repaint after the change before the screen draws.
    MSG m;
    while (PeekMessage(&m, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessage(&m);
    RECT client{};
    GetClientRect(window, &client);
    HDC info = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    const int depth = info ? GetDeviceCaps(info, BITSPIXEL) * GetDeviceCaps(info, PLANES) : 24;
    if (info) DeleteDC(info);

    HDC dc = GetDC(window);
    SIZE picture{};
    grow_picture(dc, client, depth < 2 ? QXBMP_PICTUREMONO : QXBMP_PICTURE, &picture);
    draw_icons(dc, client, picture);
    HWND lists[3] = {};
    HWND strip = make_strip(window, lists);
    bool broke = false;
    try {
        Dice dice{GetTickCount()};
        uint16_t picture_id = kPictures[0].first;
        for (int row = 0; strip && IsWindow(strip) && !broke; row ^= 1) {
            for (int x = kRowX; x + kButtonW <= client.right; x += kButtonW) {
                FDRAWBUTTON(dc, x, kRowY[row], x + kButtonW - 1, kRowY[row] + kButtonH - 1, picture_id, 0,
                            kButtonW, kButtonH, 0, dice.state());
                picture_id = next_picture(picture_id);
            }
            broke = poll_messages(strip);
            if (unattended && IsWindow(strip)) DestroyWindow(strip);
        }
    } catch (...) {
        // An error raised in a look at the queue (an event's) ends the screen too.
        end_screen(window, dc, strip, lists);
        throw;
    }
    end_screen(window, dc, strip, lists);
    if (broke) RAISEERROR(qx::msg::kBreak);
}

}  // namespace qx::interp
