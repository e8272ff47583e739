// The report output window: one output page with "Next page", "Zoom..." and
// "Close" in a strip at the top, scroll bars along the page area, and the
// Zoom Form dialog.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "formview/forms/forms.h"
#include "formview/reports/reports.h"
#include "qx/appstate.h"
#include "qx/outwin.h"
#include "qx/resloaders.h"
#include "qx/resources.h"
#include "qxplat/controls.h"
#include "qxplat/gdi.h"

using namespace qxplat;

namespace qx::formview {

namespace {

// The page area of the client: below the strip, left of and above the bars.
RECT page_area(HWND w) {
    // Both max() calls keep the area from turning inside out: if the window is narrower or shorter
    // than the scroll bars, right stops at 0 and bottom stops at the strip, so the area is empty.
    RECT r{};
    GetClientRect(w, &r);
    r.top = REPORT_STRIP;
    r.right = std::max<int>(0, r.right - GetSystemMetrics(SM_CXVSCROLL));
    r.bottom = std::max<int>(int(r.top), r.bottom - GetSystemMetrics(SM_CYHSCROLL));
    return r;
}

// Places the horizontal bar along the client's bottom, stopping short of the vertical bar's
// column, and the vertical bar down the right edge from the strip to the top of the horizontal
// bar. WM_CREATE and every WM_SIZE call it, so the bars follow the client size. A null bar is
// skipped.
void place_bars(HWND w) {
    REPORTOUTPUT& o = report_output();
    RECT c{};
    GetClientRect(w, &c);
    const int bw = GetSystemMetrics(SM_CXVSCROLL), bh = GetSystemMetrics(SM_CYHSCROLL);
    if (o.hbar) MoveWindow(o.hbar, 0, c.bottom - bh, std::max<int>(0, c.right - bw), bh, TRUE);
    if (o.vbar) MoveWindow(o.vbar, c.right - bw, REPORT_STRIP, bw, std::max<int>(0, c.bottom - bh - REPORT_STRIP), TRUE);
}

// Creates a 120 by 22 push button at x in the strip, titled from the resource string. It stores
// the upper-cased character after the first '&' as the mnemonic, or 0 when there is no '&' or the
// '&' ends the text; "&Next page" gives 'N'.
HWND make_button(HWND parent, uint16_t text_id, uint16_t id, int x, char* mnemonic) {
    const std::string text = qx::load_oem_string(text_id);
    const size_t amp = text.find('&');
    *mnemonic = amp != std::string::npos && amp + 1 < text.size()
                    ? char(std::toupper(static_cast<unsigned char>(text[amp + 1])))
                    : 0;
    return CreateWindow("BUTTON", text.c_str(), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, x, 1, 120, 22, parent,
                        reinterpret_cast<HMENU>(uintptr_t(id)), 0, nullptr);
}

// Moves a scroll position by a scroll-bar code.
void scroll(HWND w, bool vertical, UINT code, int thumb) {
    REPORTOUTPUT& o = report_output();
    const RECT area = page_area(w);
    const int client = vertical ? area.bottom - area.top : area.right - area.left;
    const int page = vertical ? o.zoom_y : o.zoom_x;
    // last is the largest scroll position: how far the page reaches past the area, or 0 when the
    // page fits. A page 1200 high in an area 500 high gives 701; a page 400 high gives 0.
    const int last = page + 1 < client ? 0 : page - client + 1;
    int32_t& pos = vertical ? o.scroll_y : o.scroll_x;
    int32_t next = pos;
    switch (code) {
        // A line step is a sixteenth of the area and a page step is the whole area.
        case SB_LINEUP: next -= client / 16; break;
        case SB_LINEDOWN: next += client / 16; break;
        case SB_PAGEUP: next -= client; break;
        case SB_PAGEDOWN: next += client; break;
        // The bars run from 0 to 1000, so the thumb maps in proportion: thumb 500 with last 701
        // gives 350.
        case SB_THUMBPOSITION: next = int32_t(int64_t(thumb) * last / 1000); break;
        case SB_TOP: next = 0; break;
        case SB_BOTTOM: next = last; break;
        // Other codes, thumb tracking among them, leave the position unchanged.
        default: return;
    }
    next = std::clamp<int32_t>(next, 0, last);
    // Nothing is repainted when the clamped position has not moved.
    if (next == pos) return;
    pos = next;
    HWND bar = vertical ? o.vbar : o.hbar;
    // The bar is set back on the same 0 to 1000 scale; when last is 0 the thumb goes to 0 and no
    // division is made.
    if (bar) SendMessage(bar, SBM_SETPOS, WPARAM(last ? int(int64_t(pos) * 1000 / last) : 0), TRUE);
    RECT r = area;
    // Only the page area is invalidated; the strip and its buttons are left alone.
    InvalidateRect(w, &r, TRUE);
}

void paint(HWND w) {
    REPORTOUTPUT& o = report_output();
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(w, &ps);
    if (o.page && o.context) {
        const RECT area = page_area(w);
        // The clip, the origins and the units are changed for the page only and then restored, so
        // the strip below is drawn in plain client coordinates.
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
        // The page is drawn below the strip and shifted back by the scroll offsets, so the scroll
        // position decides which part of the page shows.
        SetViewportOrg(dc, 0, REPORT_STRIP);
        SetWindowOrg(dc, o.scroll_x, o.scroll_y);
        // The context's form units are saved, set to 2 while the page renders, and put back
        // afterwards.
        uint16_t kept = 1;
        GETFORMUNITS(o.context, &kept);
        SETFORMUNITS(o.context, 2);
        RENDERPAGE(o.context, dc, o.page, nullptr, 2047, 0);
        SETFORMUNITS(o.context, kept);
        RestoreDC(dc, saved);
    }
    // The strip is filled with the button-face colour and framed on every paint, whether or not
    // there is a page.
    RECT c{};
    GetClientRect(w, &c);
    RECT strip{0, 0, c.right, REPORT_STRIP};
    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    FillRect(dc, &strip, face);
    DeleteObject(face);
    FrameRect(dc, &strip, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(w, &ps);
}

// The trial resolution of the open Zoom Form dialog.
struct Zoom {
    // The dialog bar's position, which REPZOOMPROC keeps between 10 and 200.
    int position = 100;
} g_zoom;

// Turns the position into a percentage and a trial resolution rounded to the nearest pixel. At
// 150% on a 96 ppi screen the trial is (150*96+50)/100 = 144. The percentage goes to control 101
// and the position to the bar, control 100.
void zoom_show(HWND dialog) {
    REPORTOUTPUT& o = report_output();
    const int percent = zoom_percent(g_zoom.position);
    o.trial_ppi_x = uint16_t((percent * o.ppi_x + 50) / 100);
    o.trial_ppi_y = uint16_t((percent * o.ppi_y + 50) / 100);
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", percent);
    SetDlgItemText(dialog, 101, text);
    SendMessage(GetDlgItem(dialog, 100), SBM_SETPOS, WPARAM(g_zoom.position), TRUE);
}

}  // namespace

}  // namespace qx::formview

using namespace qx::formview;

extern "C" {

LRESULT REPWNDPROC(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    REPORTOUTPUT& o = report_output();
    switch (msg) {
        case WM_CREATE: {
            o.window = w;
            // The caption is the resource prefix followed by the output's name.
            SetWindowText(w, (qx::load_oem_string(20384) + o.name).c_str());
            o.hbar = CreateWindow("SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_HORZ, 0, 0, 10, 10, w,
                                  reinterpret_cast<HMENU>(uintptr_t(RW_HBAR)), 0, nullptr);
            o.vbar = CreateWindow("SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_VERT, 0, 0, 10, 10, w,
                                  reinterpret_cast<HMENU>(uintptr_t(RW_VBAR)), 0, nullptr);
            // Both bars use a fixed range of 0 to 1000; scroll() converts pixel positions to and
            // from this range.
            SendMessage(o.hbar, SBM_SETRANGE, 0, 1000);
            SendMessage(o.vbar, SBM_SETRANGE, 0, 1000);
            // The buttons sit 128 pixels apart in the strip. They fill the mnemonics slots in the
            // same order that the key-up handler checks them.
            o.next = make_button(w, 20426, RW_NEXT, 8, &o.mnemonics[0]);
            o.zoom = make_button(w, 20427, RW_ZOOM, 136, &o.mnemonics[1]);
            o.close = make_button(w, 20428, RW_CLOSE, 264, &o.mnemonics[2]);
            place_bars(w);
            return 0;
        }
        case WM_SIZE:
            place_bars(w);
            return 0;
        case WM_PAINT:
            paint(w);
            return 0;
        case WM_KEYUP:
        case WM_SYSKEYUP: {
            // A key release, with or without Alt, is upper-cased and matched against the
            // mnemonics. A match on an existing, enabled button posts that button's command, as a
            // click would.
            const char key = char(std::toupper(int(wp & 0xFF)));
            const HWND buttons[3] = {o.next, o.zoom, o.close};
            const uint16_t ids[3] = {RW_NEXT, RW_ZOOM, RW_CLOSE};
            for (int i = 0; i < 3; ++i)
                if (key && key == o.mnemonics[i] && buttons[i] && IsWindowEnabled(buttons[i])) {
                    PostMessage(w, WM_COMMAND, ids[i], 0);
                    return 0;
                }
            // Keys that match no button go on to DefWindowProc.
            break;
        }
        case WM_KEYDOWN:
            PROCSCROLLKEYS(w, UINT(wp));
            return 0;
        case WM_COMMAND:
            switch (LOWORD(wp)) {
                // Next page only sets ROS_NEXT in the shared state; this procedure does not change
                // the page itself.
                case RW_NEXT: o.state |= ROS_NEXT; break;
                case RW_CLOSE: PostMessage(w, WM_CLOSE, 0, 0); return 0;
                case RW_ZOOM:
                    // The dialog is modal. On OK it has stored the chosen resolution in zoom_ppi_x
                    // and zoom_ppi_y; on cancel they hold their earlier values. Either way the
                    // window is shown again at them, which replaces any trial shown from inside
                    // the dialog.
                    QXDIALOGBOXPARAM(16510, w, REPZOOMPROC, 0);
                    apply_report_zoom(o.zoom_ppi_x, o.zoom_ppi_y);
                    break;
                default: break;
            }
            // Focus comes back to the window after a button command, so later key releases reach
            // this procedure.
            if (IsWindow(w)) SetFocus(w);
            return 0;
        case WM_HSCROLL:
        case WM_VSCROLL:
            // The thumb position in HIWORD is read as a signed 16-bit value.
            scroll(w, msg == WM_VSCROLL, LOWORD(wp), int16_t(HIWORD(wp)));
            return 0;
        case WM_MOUSEMOVE: SetCursor(LoadCursor(0, IDC_ARROW)); return 0;
        case WM_CLOSE:
            if (HWNDFRAME) EnableWindow(HWNDFRAME, TRUE);
            DestroyWindow(w);
            return 0;
        case WM_DESTROY:
            // Only the window recorded as the output window clears the shared record. Destroying
            // any other window leaves the recorded handles alone.
            if (o.window == w) {
                o.window = nullptr;
                o.hbar = o.vbar = o.next = o.close = o.zoom = nullptr;
                report_window_closed();
                // With a query recorded, its report output is closed when the window goes.
                if (o.query) CLOSEREPORTOUTPUT(o.query);
                if (HWNDFRAME) EnableWindow(HWNDFRAME, TRUE);
            }
            return 0;
        default: break;
    }
    return DefWindowProc(w, msg, wp, lp);
}

BOOL REPZOOMPROC(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
    REPORTOUTPUT& o = report_output();
    switch (msg) {
        case WM_INITDIALOG: {
            // The bar's range matches the 10 to 200 clamp used below.
            SendMessage(GetDlgItem(dialog, 100), SBM_SETRANGE, 10, 200);
            // The current zoom is taken as a percentage of the screen's x resolution: 144 over 96
            // gives 150. With no resolution it is 100.
            const int percent = o.ppi_x ? o.zoom_ppi_x * 100 / o.ppi_x : 100;
            g_zoom.position = zoom_position(percent);
            zoom_show(dialog);
            // zoom_show has just set trial values rounded from the position. They are replaced by
            // the exact current zoom, so pressing OK without moving the bar leaves the zoom as it
            // was.
            o.trial_ppi_x = o.zoom_ppi_x;
            o.trial_ppi_y = o.zoom_ppi_y;
            return TRUE;
        }
        case WM_HSCROLL: {
            int p = g_zoom.position;
            switch (LOWORD(wp)) {
                case SB_LINEUP: p -= 1; break;
                case SB_LINEDOWN: p += 1; break;
                case SB_PAGEUP: p -= 5; break;
                case SB_PAGEDOWN: p += 5; break;
                case SB_THUMBPOSITION:
                // The final and the tracking thumb positions both move the zoom, so the label
                // follows a drag.
                case SB_THUMBTRACK: p = int16_t(HIWORD(wp)); break;
                case SB_TOP: p = 10; break;
                case SB_BOTTOM: p = 200; break;
                // Other scroll codes change nothing.
                default: return TRUE;
            }
            g_zoom.position = std::clamp(p, 10, 200);
            zoom_show(dialog);
            return TRUE;
        }
        case WM_COMMAND:
            switch (LOWORD(wp)) {
                case 102:
                    g_zoom.position = 100;
                    zoom_show(dialog);
                    return TRUE;
                case 103:
                    // The trial is shown; the current zoom stays until OK.
                    apply_report_zoom(o.trial_ppi_x, o.trial_ppi_y);
                    return TRUE;
                case 104: {
                    // The fit is measured against the output window's page area: the client less
                    // the strip and the bars. With no window the area is empty, and the max(1,
                    // ...) below still gives a resolution of at least one pixel.
                    RECT area{};
                    if (o.window) {
                        GetClientRect(o.window, &area);
                        area.bottom -= REPORT_STRIP + GetSystemMetrics(SM_CYHSCROLL);
                        area.right -= GetSystemMetrics(SM_CXVSCROLL);
                    }
                    // First comes the resolution at which the page height fills the area: a page
                    // 1100 high at 100 ppi in an area 550 high gives 50. The x resolution keeps
                    // the screen's aspect ratio.
                    int fit_y = o.page_y ? int(int64_t(o.ppi_y) * std::max<int>(1, area.bottom) / o.page_y) : o.ppi_y;
                    int fit_x = o.ppi_y ? fit_y * o.ppi_x / o.ppi_y : fit_y;
                    // If the page is wider than the area at that resolution, the width decides
                    // instead, so the whole page fits both ways.
                    if (o.page_x && int64_t(o.page_x) * fit_x / std::max<int>(1, o.ppi_x) > area.right) {
                        fit_x = int(int64_t(o.ppi_x) * std::max<int>(1, area.right) / o.page_x);
                    }
                    const int percent = o.ppi_x ? fit_x * 100 / o.ppi_x : 100;
                    // The percentage is raised to at least 10, the bottom of the bar's range,
                    // before it becomes a position.
                    g_zoom.position = zoom_position(std::max(10, percent));
                    zoom_show(dialog);
                    return TRUE;
                }
                case IDOK:
                    // Only OK copies the trial into the zoom.
                    o.zoom_ppi_x = o.trial_ppi_x;
                    o.zoom_ppi_y = o.trial_ppi_y;
                    EndDialog(dialog, 1);
                    return TRUE;
                case IDCANCEL:
                    EndDialog(dialog, 0);
                    return TRUE;
                default: break;
            }
            break;
        default: break;
    }
    return FALSE;
}

}  // extern "C"
