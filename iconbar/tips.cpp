// The tip window (class QXV3HELPCLASS): the short part of a status text,
// shown below the window under the pointer after a second of rest, or at
// once when the pointer moves on from one button to the next.
//
// Window data (16 bytes):
//   0  16-bit  atom of the text shown
//   2  16-bit  the pending show timer, 0 when none
//   4  32-bit  message time at which the tip was last hidden
//   8  pointer the current key: a string id, or the address of the text
#include <algorithm>
#include <cstring>
#include <string>

#include "ibar_internal.h"
#include "qx/resources.h"
#include "qx/stockobj.h"
#include "qxplat/atom.h"
#include "qxplat/charset.h"

namespace qx::ibar {

namespace {

constexpr int kAtomWord = 0, kTimerWord = 2, kHideTime = 4, kKey = 8;
constexpr UINT kShowTimer = 500;
constexpr UINT kDelayMs = 1000;
constexpr DWORD kQuickMs = 101;  // hidden less than this: the next tip shows at once
constexpr size_t kTextMax = 255;

// What follows the first ";" that is not doubled; false when there is none.
bool short_part(const char* text, std::string* out) {
    for (const char* p = text; *p; ++p) {
        if (*p != ';') continue;
        if (p[1] == ';') {
            ++p;
            continue;
        }
        *out = p + 1;
        return !out->empty();
    }
    return false;
}

void stop_timer(HWND h) {
    if (!GetWindowWord(h, kTimerWord)) return;
    KillTimer(h, kShowTimer);
    SetWindowWord(h, kTimerWord, 0);
}

void show(HWND h) {
    ShowWindow(h, SW_SHOWNA);
    UpdateWindow(h);
}

std::string tip_text(HWND h) {
    char buf[kTextMax + 1] = {};
    GlobalGetAtomName(GetWindowWord(h, kAtomWord), buf, sizeof buf);
    return buf;
}

SIZE text_size(HWND h, const std::string& text) {
    HDC dc = GetDC(h);
    HGDIOBJ old = SelectObject(dc, GETQXSTOCKOBJECT(QXSO_SMALLFONT));
    SIZE s = GetTextExtent(dc, text.c_str(), int(text.size()));
    SelectObject(dc, old);
    DESTROYQXSTOCKFONT(QXSO_SMALLFONT);
    ReleaseDC(h, dc);
    return s;
}

// Places the tip below the window under the pointer (above it near the
// screen's bottom).
void place(HWND h, const std::string& text) {
    const SIZE ts = text_size(h, text);
    const int w = ts.cx + 2 * GetSystemMetrics(SM_CXBORDER) + 2;
    const int ht = ts.cy + 2 * GetSystemMetrics(SM_CYBORDER) + 2;
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    POINT p;
    GetCursorPos(&p);
    HWND under = WindowFromPoint(p);
    if (under == h) under = nullptr;
    RECT r{p.x, p.y, p.x, p.y};
    if (under) GetWindowRect(under, &r);
    int x = under ? (r.left + r.right) / 2 : p.x;
    int y = std::max(p.y + GetSystemMetrics(SM_CYCURSOR) / 2, under ? r.bottom + 5 : 0);
    if (x + w > sw) x = sw - w;
    if (y + ht + 5 > sh) y = under ? r.top - ht - 2 : sh - ht;
    InvalidateRect(h, nullptr, TRUE);
    SetWindowPos(h, nullptr, x, y, w, ht, SWP_NOZORDER | SWP_NOACTIVATE);
}

void set_text(HWND h, const std::string& text) {
    if (ATOM old = GetWindowWord(h, kAtomWord)) GlobalDeleteAtom(old);
    SetWindowWord(h, kAtomWord, GlobalAddAtom(text.c_str()));
}

void paint(HWND h) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    const std::string text = tip_text(h);
    RECT c{};
    GetClientRect(h, &c);
    HGDIOBJ old = SelectObject(dc, GETQXSTOCKOBJECT(QXSO_SMALLFONT));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    DrawText(dc, text.c_str(), int(text.size()), &c, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    DESTROYQXSTOCKFONT(QXSO_SMALLFONT);
    EndPaint(h, &ps);
}

void take_text(HWND h, WPARAM wp, LPARAM lp) {
    const uintptr_t key = wp ? uintptr_t(wp) : uintptr_t(lp);
    if (key == uintptr_t(GetWindowLongPtr(h, kKey))) return;
    SetWindowLongPtr(h, kKey, intptr_t(key));
    if (!key) {
        stop_timer(h);
        if (IsWindowVisible(h)) {
            ShowWindow(h, SW_HIDE);
            SetWindowLong(h, kHideTime, LONG(GetMessageTime()));
        }
        return;
    }
    char text[kTextMax + 1] = {};
    if (wp) {
        QXLOADSTRING(uint16_t(wp), text, sizeof text);
    } else {
        const char* oem = reinterpret_cast<const char*>(lp);
        const size_t n = std::min(std::strlen(oem), kTextMax);
        OemToAnsiBuff(oem, text, n);
        text[n] = 0;
    }
    std::string tip;
    if (!short_part(text, &tip)) return;
    place(h, tip);
    set_text(h, tip);
    if (IsWindowVisible(h)) return;  // it has only moved
    const DWORD since = GetMessageTime() - DWORD(GetWindowLong(h, kHideTime));
    if (since >= kQuickMs) {
        stop_timer(h);
        if (UINT t = SetTimer(h, kShowTimer, kDelayMs, nullptr)) {
            SetWindowWord(h, kTimerWord, WORD(t));
            return;
        }
    }
    show(h);
}

}  // namespace

}  // namespace qx::ibar

using namespace qx::ibar;

HWND CREATETIPSWINDOW(HWND owner) {
    return CreateWindow(kTipClass, "", WS_POPUP | WS_BORDER, 10, 10, 10, 10, owner, nullptr, 0, nullptr);
}

LRESULT ICONTIPSPROC(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_USER:
            take_text(h, wp, lp);
            return 0;
        case WM_TIMER:
            if (wp != kShowTimer) break;
            stop_timer(h);
            show(h);
            return 0;
        case WM_ERASEBKGND: {
            RECT c{};
            GetClientRect(h, &c);
            FillRect(reinterpret_cast<HDC>(wp), &c,
                     reinterpret_cast<HBRUSH>(GetClassLongPtr(h, GCL_HBRBACKGROUND)));
            return 1;
        }
        case WM_PAINT:
            paint(h);
            return 0;
        case WM_DESTROY:
            stop_timer(h);
            if (ATOM a = GetWindowWord(h, kAtomWord)) GlobalDeleteAtom(a);
            SetWindowWord(h, kAtomWord, 0);
            return 0;
        default:
            break;
    }
    return DefWindowProc(h, msg, wp, lp);
}
