// The task map "QuaxelSteps": six pictured task areas that open help topics.
#include <algorithm>
#include <string>

#include "qx/help.h"
#include "qx/resloaders.h"
#include "qx/resources.h"
#include "qx/settings.h"
#include "qx/stockobj.h"
#include "qxplat/dialogs.h"
#include "qxplat/gdi.h"
#include "winutil_internal.h"

using namespace qxplat;

namespace {

enum : uint16_t {
    kTemplate = 16204,
    kStrip = 15284,   // six pictures, one below the other
    kCursor = 15007,  // over a panel
    kShowCheck = 114,
    kStrHeader = 20171,
    kStrFirstTitle = 20172,
    kStrFirstText = 20178,
    kKeyShowTaskAdvisors = 1696,
    kFirstTopic = 916,
};
constexpr int kPanels = 6;
// Pictures are 85 by 57 pixels and start 58 rows apart in the strip.
constexpr int kPictureW = 85, kPictureH = 57, kPictureStep = 58;
// Panel text starts this many pixels right of the panel's left edge, past the picture.
constexpr int kTextLeft = 93;

// The one open map and its layout.
struct Map {
    // Non-null while a map is open; only one map exists at a time.
    HWND window = nullptr;
    // Pixel sizes that lay_out computes and that panel_rect and paint use.
    int margin = 0, panel_w = 0, panel_h = 0, header_h = 0;
    HFONT bold = nullptr, normal = nullptr;
    HBITMAP strip = nullptr;
} g_map;

// Panels 1 to 3 fill the left column and 4 to 6 the right, with 10 pixels between columns and 4
// between rows. Panel 5, for example, sits at x = margin + panel_w + 10 and y = margin + header_h
// + panel_h + 4.
RECT panel_rect(int i) {  // i from 1 to 6
    const int x = i <= 3 ? g_map.margin : g_map.margin + g_map.panel_w + 10;
    const int y = g_map.margin + g_map.header_h + (g_map.panel_h + 4) * ((i - 1) % 3);
    return RECT{x, y, x + g_map.panel_w, y + g_map.panel_h};
}

// Returns the 1-based panel under a client point, or 0 when there is none.
int panel_at(POINT pt) {
    for (int i = 1; i <= kPanels; ++i) {
        RECT r = panel_rect(i);
        if (PtInRect(&r, pt)) return i;
    }
    return 0;
}

// Gives a control's size as a rectangle at the origin.
RECT item_size(HWND dlg, int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(dlg, id), &r);
    return RECT{0, 0, r.right - r.left, r.bottom - r.top};
}

void lay_out(HWND dlg) {
    // Line height of the normal font, or 14 when it cannot be measured.
    int a = 14;
    if (HDC dc = GetDC(dlg)) {
        HGDIOBJ old = SelectObject(dc, g_map.normal);
        TEXTMETRIC tm{};
        if (GetTextMetrics(dc, &tm)) a = tm.tmHeight;
        SelectObject(dc, old);
        ReleaseDC(dlg, dc);
    }
    // A line height of 16 gives a panel 72 high, a width of 72*169/64 + 85 = 275 and a header of
    // 52. Small fonts keep the height at 64.
    g_map.panel_h = std::max(4 * a + a / 2, 64);
    g_map.panel_w = int(int32_t(g_map.panel_h) * 169 / 64) + 85;
    g_map.header_h = 3 * a + a / 4;
    RECT m{4, 0, 0, 0};
    MapDialogRect(dlg, &m);
    g_map.margin = m.left;
    // Three panel rows plus two 4-pixel gaps.
    const int area = 3 * g_map.panel_h + 8;
    // Half the client width: twice this covers two margins, two panels and the 10-pixel gap.
    const int half = g_map.margin + g_map.panel_w + 5;

    const RECT close = item_size(dlg, IDCANCEL);
    const int row_y = 2 * g_map.margin + area + g_map.header_h;
    // The close button is right-aligned on the row below the panels.
    MoveWindow(GetDlgItem(dlg, IDCANCEL), half * 2 - close.right - g_map.margin, row_y, close.right,
               close.bottom, TRUE);
    // Converts 130 by 12 dialog units to pixels.
    RECT check{0, 0, 130, 12};
    MapDialogRect(dlg, &check);
    MoveWindow(GetDlgItem(dlg, kShowCheck), g_map.margin, row_y, check.right, check.bottom, TRUE);

    // The client area as the layout needs it, with the frame and caption around it.
    RECT wr{}, cr{};
    GetWindowRect(dlg, &wr);
    GetClientRect(dlg, &cr);
    const int frame_w = (wr.right - wr.left) - cr.right, frame_h = (wr.bottom - wr.top) - cr.bottom;
    // Sizes the window so its client area fits, from top to bottom: margin, header, panels,
    // margin, check box row and margin.
    MoveWindow(dlg, wr.left, wr.top, frame_w + 2 * half,
               frame_h + 3 * g_map.margin + check.bottom + area + g_map.header_h, FALSE);
    DLGPOSITION(dlg, GetParent(dlg), 0, 0, 0);
}

// Draws a sunken frame: black on the top and left, white on the bottom and right, and a grey line
// just inside the top and left.
void frame(HDC dc, const RECT& r) {
    const int l = r.left, t = r.top, rt = r.right - 1, b = r.bottom - 1;
    HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
    MoveTo(dc, l, b);
    LineTo(dc, l, t);
    LineTo(dc, rt + 1, t);
    SelectObject(dc, GetStockObject(WHITE_PEN));
    MoveTo(dc, rt, t + 1);
    LineTo(dc, rt, b);
    LineTo(dc, l, b);
    // A fresh grey pen is made on each call and deleted before returning.
    HPEN grey = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
    SelectObject(dc, grey);
    MoveTo(dc, l + 1, b - 1);
    LineTo(dc, l + 1, t + 1);
    LineTo(dc, rt, t + 1);
    SelectObject(dc, old);
    DeleteObject(grey);
}

void paint(HWND dlg) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dlg, &ps);
    RECT client{};
    GetClientRect(dlg, &client);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    HGDIOBJ old_font = SelectObject(dc, g_map.bold);
    const std::string header = qx::load_ansi_string(kStrHeader);
    RECT hr{g_map.margin, g_map.margin, client.right - g_map.margin, g_map.margin + g_map.header_h};
    DrawText(dc, header.c_str(), int(header.size()), &hr, DT_WORDBREAK | DT_NOPREFIX);

    // Without the strip, the panels are drawn with text only.
    HDC pictures = g_map.strip ? CreateCompatibleDC(dc) : nullptr;
    HGDIOBJ old_strip = pictures ? SelectObject(pictures, g_map.strip) : nullptr;
    for (int i = 1; i <= kPanels; ++i) {
        const RECT r = panel_rect(i);
        frame(dc, r);
        // The picture is centred vertically in the panel. Panel i takes rows from 1 + 58*(i-1), so
        // panel 3 starts at row 117.
        if (pictures)
            BitBlt(dc, r.left + 2, r.top + (g_map.panel_h - kPictureStep) / 2, kPictureW, kPictureH, pictures,
                   0, 1 + kPictureStep * (i - 1), SRCCOPY);
        RECT text{r.left + kTextLeft, r.top + 5, r.right - 4, r.bottom - 1};
        const std::string title = qx::load_ansi_string(uint16_t(kStrFirstTitle + i - 1));
        const std::string desc = qx::load_ansi_string(uint16_t(kStrFirstText + i - 1));
        SelectObject(dc, g_map.bold);
        // DrawText returns the height it used, so the description starts below the title.
        text.top += DrawText(dc, title.c_str(), int(title.size()), &text, DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(dc, g_map.normal);
        DrawText(dc, desc.c_str(), int(desc.size()), &text, DT_WORDBREAK | DT_NOPREFIX);
    }
    if (pictures) {
        SelectObject(pictures, old_strip);
        DeleteDC(pictures);
    }
    SelectObject(dc, old_font);
    EndPaint(dlg, &ps);
}

void forget(HWND dlg) {
    // Ignores other windows. It releases the two font uses taken at init and resets the state, so
    // QXHELP opens a new map next time.
    if (g_map.window != dlg) return;
    if (g_map.strip) DeleteObject(g_map.strip);
    if (g_map.bold) DESTROYQXSTOCKFONT(QXSO_BOLDFONT);
    if (g_map.normal) DESTROYQXSTOCKFONT(QXSO_SMALLFONT);
    g_map = Map{};
}

}  // namespace

QX_EXPORT BOOL HELPMAPPROC(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG:
            // Starts from an empty state; the fonts taken here are counted uses that forget
            // releases.
            g_map = Map{};
            g_map.window = dlg;
            g_map.bold = static_cast<HFONT>(GETQXSTOCKOBJECT(QXSO_BOLDFONT));
            g_map.normal = static_cast<HFONT>(GETQXSTOCKOBJECT(QXSO_SMALLFONT));
            g_map.strip = reinterpret_cast<HBITMAP>(QXLOADBITMAP(kStrip));
            // The check box shows the saved setting and is checked when none is stored.
            CheckDlgButton(dlg, kShowCheck, GETPROFI(QXSEC_MAIN, kKeyShowTaskAdvisors, 1) ? 1 : 0);
            lay_out(dlg);
            return TRUE;
        case WM_PAINT:
            paint(dlg);
            return TRUE;
        case WM_SETCURSOR: {
            POINT pt{};
            GetCursorPos(&pt);
            ScreenToClient(dlg, &pt);
            // Acts only when the cursor is over the dialog itself and over a panel; otherwise
            // FALSE leaves the default cursor.
            if (reinterpret_cast<HWND>(wp) != dlg || !panel_at(pt)) return FALSE;
            SetCursor(QXLOADCURSOR(kCursor));
            // A message result of TRUE stops the dialog manager from setting its own cursor.
            SetWindowLong(dlg, DWL_MSGRESULT, TRUE);
            return TRUE;
        }
        case WM_LBUTTONDOWN:
            if (int i = panel_at(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)})) {
                // Opens the panel's topic, numbered from kFirstTopic, for the map's parent, then
                // closes the map.
                DOQXHELP(GetParent(dlg), uintptr_t(kFirstTopic + i - 1), 0);
                DestroyWindow(dlg);
            }
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wp) == IDCANCEL) {
                DestroyWindow(dlg);
            } else if (LOWORD(wp) == kShowCheck && HIWORD(wp) == BN_CLICKED) {
                // The setting is written on every click, not when the map closes.
                WRITEPROFS(QXSEC_MAIN, kKeyShowTaskAdvisors, IsDlgButtonChecked(dlg, kShowCheck) ? "1" : "0");
            }
            return TRUE;
        case WM_ACTIVATE:
            // Sends the main window the map's handle when the map becomes active and 0 when it
            // goes inactive.
            if (HWND main = qx::uwin::main_window(GetParent(dlg)))
                SendMessage(main, QXWM_MODELESS,
                            LOWORD(wp) == WA_INACTIVE ? 0 : reinterpret_cast<WPARAM>(dlg), 0);
            return FALSE;
        case WM_DESTROY:
            forget(dlg);
            return FALSE;
        default:
            return FALSE;
    }
}

QX_EXPORT uint16_t QXHELP(HWND window, uintptr_t command) {
    // Every command other than the task map goes straight to DOQXHELP.
    if (command != QXHELP_TASKMAP) return DOQXHELP(window, command, 0);
    // A second request brings the open map forward instead of opening another.
    if (g_map.window && IsWindow(g_map.window)) {
        BringWindowToTop(g_map.window);
        return 0;
    }
    QXCREATEDIALOG(kTemplate, window, HELPMAPPROC);
    return 0;
}
