// The system's picture with its notice lines: the splash window and the
// about box.
#include "qx/splash.h"

#include <algorithm>
#include <string>

#include "qx/help.h"
#include "qx/msgbox.h"
#include "qx/resloaders.h"
#include "qx/resources.h"
#include "qx/settings.h"
#include "qx/stockobj.h"
#include "qxplat/dialogs.h"
#include "qxplat/gdi.h"
#include "reqdlg_internal.h"
#include "splash_internal.h"
#include "winutil_internal.h"

using namespace qxplat;

namespace {

constexpr uint16_t kAboutTemplate = 16002;
// String ids of the two notice lines and the version line, and the settings key that turns the
// task advisors on after the splash closes.
enum : uint16_t { kStrNotice1 = 3003, kStrNotice2 = 3004, kStrVersion = 3005, kKeyShowTaskAdvisors = 1696 };
// The about box starts its picture 4 pixels from the top, while the splash window starts one text
// line down.
constexpr int kAboutTop = 4;
constexpr size_t kCaptionMax = 80;
// OK button width, height and gap above it, in dialog units; ABOUTPROC converts them to pixels
// with MapDialogRect.
constexpr int kOkWidth = 40, kOkHeight = 14, kOkGap = 8;

// Chooses the monochrome picture in paint_content; set through set_monochrome.
bool g_monochrome = false;

// What the splash window keeps: its paint mode and the caller's variable.
struct Splash {
    int mode = 0;
    // The caller's handle variable, cleared at WM_DESTROY so it never outlives the window.
    HWND* variable = nullptr;
};

// Window long 0 holds the Splash made at WM_CREATE and deleted at WM_NCDESTROY.
Splash* splash_of(HWND w) {
    return reinterpret_cast<Splash*>(GetWindowLongPtr(w, 0));
}

// Paints (or with measure only measures) the picture and its lines in a
// client area of the given width; the size the content needs.
SIZE paint_content(HDC dc, int width, bool measure, bool about) {
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    // Kept at least 1, since it sets the splash's top margin and half of it pads the bottom.
    const int first_line = std::max<int>(tm.tmHeight, 1);
    int y = about ? kAboutTop : first_line;
    int widest = 0;
    if (HBITMAP picture = reinterpret_cast<HBITMAP>(
            QXLOADBITMAP(g_monochrome ? QXBMP_PICTUREMONO : QXBMP_PICTURE))) {
        BITMAP bm{};
        GetObject(picture, sizeof bm, &bm);
        // Measuring passes width 0 and draws nothing, but the layout arithmetic is the same as
        // when painting.
        if (!measure) {
            HDC mem = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(mem, picture);
            // Centred horizontally as (width - bmWidth) / 2.
            BitBlt(dc, (width - bm.bmWidth) / 2, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
            SelectObject(mem, old);
            DeleteDC(mem);
        }
        y += bm.bmHeight + 4;
        widest = bm.bmWidth;
        // The bitmap is loaded on each call and deleted here.
        DeleteObject(picture);
    }
    HGDIOBJ font = GETQXSTOCKOBJECT(QXSO_SMALLFONT);
    HGDIOBJ old_font = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    std::vector<uint16_t> lines;
    // Only the about box shows the version line, above the two notice lines.
    if (about) lines.push_back(kStrVersion);
    lines.push_back(kStrNotice1);
    lines.push_back(kStrNotice2);
    for (uint16_t id : lines) {
        const std::string text = qx::load_ansi_string(id);
        const SIZE ext = GetTextExtent(dc, text.c_str(), int(text.size()));
        if (!measure) TextOut(dc, (width - ext.cx) / 2, y, text.c_str(), int(text.size()));
        y += ext.cy;
        widest = std::max<int>(widest, ext.cx);
    }
    if (font) {
        SelectObject(dc, old_font);
        DESTROYQXSTOCKFONT(QXSO_SMALLFONT);
    }
    y += 4;
    return SIZE{widest + 40, y + first_line / 2};
}

SIZE measure(HWND w, bool about) {
    HDC dc = GetDC(w);
    // The about box measures with the dialog's own font so the size matches what paint draws.
    if (about) SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(w, WM_GETFONT, 0, 0)));
    const SIZE s = paint_content(dc, 0, true, about);
    ReleaseDC(w, dc);
    return s;
}

void paint(HWND w, bool about) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    if (about) SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(w, WM_GETFONT, 0, 0)));
    RECT client{};
    GetClientRect(w, &client);
    // Centres on the real client width, which for the splash window is the measured width.
    paint_content(dc, client.right, false, about);
    EndPaint(w, &ps);
}

}  // namespace

namespace qx::uwin {
void set_monochrome(bool mono) {
    g_monochrome = mono;
}
}  // namespace qx::uwin

QX_EXPORT LRESULT QXSPLASHPROC(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CREATE: {
            auto* cs = reinterpret_cast<CREATESTRUCT*>(lp);
            auto* s = new Splash;
            // lpCreateParams is the HWND variable SPLASHSCREEN passes; it may be null.
            s->variable = cs ? static_cast<HWND*>(cs->lpCreateParams) : nullptr;
            SetWindowLongPtr(w, 0, reinterpret_cast<intptr_t>(s));
            return 0;
        }
        case WM_PAINT:
            paint(w, false);
            return 0;
        // A key press or click closes the splash at once.
        case WM_KEYDOWN:
        case WM_LBUTTONDOWN:
            DestroyWindow(w);
            return 0;
        case WM_USER:
            // A nonzero wp starts the quiet timer, whose expiry only closes the window; zero
            // starts the regular timer.
            SetTimer(w, wp ? QXSPLASH_QUIETTIMER : QXSPLASH_TIMER, QXSPLASH_MS, nullptr);
            return 0;
        case WM_TIMER: {
            // The parent is read before DestroyWindow. Only the regular timer, with a parent that
            // is not minimized and the advisors setting nonzero (default 1), opens the task map
            // help.
            HWND parent = GetParent(w);
            DestroyWindow(w);
            if (wp == QXSPLASH_TIMER && parent && !IsIconic(parent) &&
                GETPROFI(QXSEC_MAIN, kKeyShowTaskAdvisors, 1))
                QXHELP(parent, QXHELP_TASKMAP);
            return 0;
        }
        case WM_DESTROY:
            // Either timer may be running, so both are killed.
            KillTimer(w, QXSPLASH_TIMER);
            KillTimer(w, QXSPLASH_QUIETTIMER);
            if (Splash* s = splash_of(w); s && s->variable) *s->variable = nullptr;
            return 0;
        case WM_NCDESTROY:
            // WM_NCDESTROY is the last message the window gets, so the Splash is freed here and
            // the slot cleared.
            delete splash_of(w);
            SetWindowLongPtr(w, 0, 0);
            return DefWindowProc(w, msg, wp, lp);
        default:
            return DefWindowProc(w, msg, wp, lp);
    }
}

QX_EXPORT uint16_t SPLASHSCREEN(HWND* window, HWND parent, const RECT* rect) {
    // Cleared first, so a missing rect or a failed create leaves the caller holding null.
    if (window) *window = nullptr;
    if (!rect) return 0;
    const SIZE s = measure(parent, false);
    // x centres on rect->right alone. y centres within the rect when the splash fits, else 0; e.g.
    // top 20, bottom 320, height 116 gives y = 20 + 92 = 112.
    const int x = (rect->right - s.cx) / 2;
    const int room = rect->bottom - rect->top;
    const int y = s.cy <= room ? rect->top + (room - s.cy) / 2 : 0;
    // window goes in as the create parameter, so the splash clears the caller's variable itself
    // when it is destroyed.
    HWND w = CreateWindow(qx::uwin::kSplashClass, "", WS_CHILD | WS_VISIBLE | WS_BORDER, x, y, s.cx, s.cy, parent,
                          handle_from_id<HMENU>(QXSPLASH_ID), 0, window);
    if (!w) return 0;
    if (window) *window = w;
    ShowWindow(w, SW_SHOW);
    UpdateWindow(w);
    // The result is 0 whether or not the window was made; callers learn the outcome through
    // window.
    return 0;
}

QX_EXPORT BOOL ABOUTPROC(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG: {
            qx::uwin::set_help_id(dlg, 0);
            const QXTEXT caption = QXTEXT(lp);
            // A non-null caption replaces the dialog title, cut to kCaptionMax characters.
            if (caption) SetWindowText(dlg, qx::uwin::ansi_text(caption, kCaptionMax).c_str());
            const SIZE content = measure(dlg, true);
            RECT ok{0, 0, kOkWidth, kOkHeight}, gap{0, 0, 0, kOkGap};
            MapDialogRect(dlg, &ok);
            MapDialogRect(dlg, &gap);
            // The client needs the content height plus the button and the gap; AdjustWindowRectEx
            // turns that into the outer size for the dialog's styles.
            RECT frame{0, 0, content.cx, content.cy + ok.bottom + gap.bottom};
            AdjustWindowRectEx(&frame, DWORD(GetWindowLong(dlg, GWL_STYLE)), FALSE,
                               DWORD(GetWindowLong(dlg, GWL_EXSTYLE)));
            const int w = frame.right - frame.left, h = frame.bottom - frame.top;
            // Width goes in the high 16 bits and height in the low 16 bits, e.g. 300x200 is
            // 0x012C00C8.
            DLGPOSITION(dlg, GetParent(dlg), 0, 0, (uint32_t(w) << 16) | uint32_t(h));
            // The OK button sits centred just below the content.
            MoveWindow(GetDlgItem(dlg, IDOK), (content.cx - ok.right) / 2, content.cy, ok.right, ok.bottom, TRUE);
            return TRUE;
        }
        case WM_PAINT:
            paint(dlg, true);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
                // OK ends the dialog with 1 and Cancel with 0.
                EndDialog(dlg, LOWORD(wp) == IDOK ? 1 : 0);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

QX_EXPORT int16_t QXABOUT(HWND owner, QXTEXT caption) {
    POPUPLIST others{};
    // ENABLEWINDOWPOPUPS is called with 0 before the modal dialog and with 1 after it, both times
    // with the same list.
    ENABLEWINDOWPOPUPS(owner, &others, 0);
    const int16_t result = QXDIALOGBOXPARAM(kAboutTemplate, owner, ABOUTPROC, LPARAM(caption));
    ENABLEWINDOWPOPUPS(owner, &others, 1);
    // Any result other than 1 (OK) is reported as 0.
    return result == 1 ? 1 : 0;
}
