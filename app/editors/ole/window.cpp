// Object windows: a pop-up window per object in use that draws it, follows
// the library's notifications, moves and sizes, runs verbs, and frees the
// object record when it goes. Also drawing into forms and the "&Object" menu.
#include <algorithm>
#include <cstring>
#include <string>

#include "editors/editors.h"
#include "editors/image/image.h"
#include "editors/ole/ole.h"
#include "formview/formview.h"
#include "objects/objects.h"
#include "qx/appstate.h"
#include "qx/cmdnum.h"
#include "qx/msgnum.h"
#include "qxplat/gdi.h"
#include "qxplat/user.h"

using namespace qxplat;
using namespace qx::editors::ole;

namespace {

constexpr const char* kClass = "QXV3OLECLASS";
// Windows created with mode 1 get the captioned, sizable frame; every other mode gets a plain
// bordered pop-up.
constexpr DWORD kCaptioned = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
constexpr DWORD kPlain = WS_POPUP | WS_BORDER;
// The 240 by 180 rectangle at (120,120) replaces a captioned window's rectangle only when the
// caller passes one with no width or height.
const RECT kDefaultRect{120, 120, 120 + 240, 120 + 180};

// Per-window data, created at WM_NCCREATE and held in the window's single extra pointer slot. It
// is deleted at WM_NCDESTROY. sizing is set by an SC_SIZE system command and cleared by the next
// WM_SIZE.
struct OLEWINDOWRECORD {
    OLEOBJRECORD* record = nullptr;
    uint16_t sizing = 0;
    uint16_t spare = 0;
};

// Null before WM_NCCREATE stores the record and after WM_NCDESTROY clears the slot, so every
// handler checks it.
OLEWINDOWRECORD* window_record(HWND w) { return reinterpret_cast<OLEWINDOWRECORD*>(GetWindowLongPtr(w, 0)); }

// 0.01 mm and pixels of the screen, each way.
int to_pixels(int himetric, int per_inch) { return int((int64_t(himetric) * per_inch + 1270) / 2540); }
// Both conversions round to nearest. For example, 100 pixels at 96 dpi gives (254000+48)/96 =
// 2646, and to_pixels(2646, 96) gives (254016+1270)/2540 = 100. A zero per_inch yields 0 instead
// of dividing.
int to_himetric(int pixels, int per_inch) { return per_inch ? int((int64_t(pixels) * 2540 + per_inch / 2) / per_inch) : 0; }

void screen_dpi(int* x, int* y) {
    HDC dc = GetDC(nullptr);
    *x = GetDeviceCaps(dc, LOGPIXELSX);
    *y = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    // A device that reports no resolution is treated as 96 dpi, so the conversions never divide by
    // zero.
    if (*x <= 0) *x = 96;
    if (*y <= 0) *y = 96;
}

// The window's size for a client area of the object's bounds.
void fit_to_bounds(HWND w, OLEOBJRECORD* r) {
    RECT b{};
    // Without usable bounds the window keeps its present size.
    if (!OLEGETBOUNDS(r, &b)) return;
    RECT wr{};
    GetWindowRect(w, &wr);
    RECT frame{0, 0, b.right - b.left, b.bottom - b.top};
    // Grows the object's pixel size by the caption and borders of the window's own style, so the
    // client area, not the outer frame, matches the object.
    AdjustWindowRect(&frame, DWORD(GetWindowLong(w, GWL_STYLE)), FALSE);
    SetWindowPos(w, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

namespace qx::editors::ole {

void register_window_class() {
    WNDCLASS existing{};
    // Registration happens once; later calls find the class and return.
    if (GetClassInfo(0, kClass, &existing)) return;
    WNDCLASS wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    // Room for the one OLEWINDOWRECORD pointer read by window_record.
    wc.cbWndExtra = sizeof(void*);
    wc.hCursor = LoadCursor(0, IDC_CROSS);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
    wc.lpfnWndProc = QXOLEWNDPROC;
    wc.lpszClassName = kClass;
    RegisterClass(&wc);
}

}  // namespace qx::editors::ole

extern "C" {

// Creates the window for record r, which reaches WM_CREATE as the create parameter. Non-captioned
// windows are never shown here. Captioned ones are shown now only if show is set, and otherwise on
// the first change notification. If creation fails, the object is deleted and the record freed, so
// the caller must not use r after a null return.
HWND OLECREATEWINDOW(uint16_t show, OLEOBJRECORD* r, RECT* rect, uint16_t mode, const char* title) {
    register_window_class();
    DWORD style = kPlain;
    if (mode == 1) {
        style = kCaptioned;
        r->state |= ORS_CAPTIONED;
        r->requests |= ORQ_SHOW_AT_CHANGE;
        if (rect->right <= rect->left || rect->bottom <= rect->top) *rect = kDefaultRect;
    } else {
        r->state |= ORS_PLAIN;
        show = 0;
    }
    RECT b{};
    // When the object reports bounds, the rectangle keeps its left and top but takes the object's
    // size plus the frame.
    if (OLEGETBOUNDS(r, &b)) {
        RECT frame{0, 0, b.right - b.left, b.bottom - b.top};
        AdjustWindowRect(&frame, style, FALSE);
        rect->right = rect->left + (frame.right - frame.left);
        rect->bottom = rect->top + (frame.bottom - frame.top);
    }
    HWND w = CreateWindow(kClass, title ? title : "", style, rect->left, rect->top, rect->right - rect->left,
                          rect->bottom - rect->top, context().main_window, nullptr, 0, r);
    if (!w) {
        if (r->object) OLEWAIT(lib().Delete(r->object), r, 1);
        r->object = nullptr;
        OLEFREEOBJECTRECORD(r->document, r);
        return nullptr;
    }
    // SW_SHOWNA shows the window without taking activation from the main window.
    if (show) ShowWindow(w, SW_SHOWNA);
    return w;
}

// The library's bounds are in 0.01 mm and are returned as a screen-pixel size at the origin. For
// example, 2540 by 1270 at 96 dpi gives 96 by 48. abs accepts bounds of either sign. The result is
// 0 if either side rounds to zero.
uint16_t OLEGETBOUNDS(OLEOBJRECORD* r, RECT* out) {
    RECT b{};
    if (!r || !r->object || lib().QueryBounds(r->object, &b) != OLE_OK) return 0;
    int dx = 96, dy = 96;
    screen_dpi(&dx, &dy);
    const int w = std::abs(b.right - b.left), h = std::abs(b.bottom - b.top);
    *out = RECT{0, 0, to_pixels(w, dx), to_pixels(h, dy)};
    return out->right > 0 && out->bottom > 0;
}

// The inverse of OLEGETBOUNDS. It gives 1 only when both setting the bounds and the update
// succeed.
uint16_t OLESETBOUNDS(OLEOBJRECORD* r, const RECT* rect) {
    if (!r || !r->object) return 0;
    int dx = 96, dy = 96;
    screen_dpi(&dx, &dy);
    const RECT b{0, 0, to_himetric(rect->right - rect->left, dx), to_himetric(rect->bottom - rect->top, dy)};
    if (OLEWAIT(lib().SetBounds(r->object, &b), r, 1)) return 0;
    return OLEWAIT(lib().Update(r->object), r, 1) == 0;
}

uint16_t OLEPAINT(OLEOBJRECORD* r, const RECT* rect, HDC dc) {
    if (!r || !r->object) return 0;
    if (OLEWAIT(lib().Draw(r->object, dc, rect, nullptr, nullptr), r, 1)) return 0;
    // An embedded object marked open by OLEACTIVATEVERB is drawn with a highlight-coloured hatch
    // over it.
    if (r->type == OT_EMBEDDED && r->open) {
        HBRUSH hatch = CreateHatchBrush(HS_BDIAGONAL, GetSysColor(COLOR_HIGHLIGHT));
        HGDIOBJ old = SelectObject(dc, hatch);
        // The pattern ANDed with the drawing.
        PatBlt(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, 0x00A000C9);
        // The old brush is put back before the hatch brush is deleted, so no brush is deleted
        // while still selected.
        SelectObject(dc, old);
        DeleteObject(hatch);
    }
    return 1;
}

// The drawing size comes from the object window's client area when the object has a window, else
// from rect. With a target device, it is scaled from screen dpi to the dc's dpi. For example, 200
// pixels at 96 dpi onto a 600 dpi printer gives 1250. Clipping to rect keeps a larger drawing
// inside the field.
uint16_t OLEDRAWINFIELD(HDC dc, const RECT* rect, OLEOBJRECORD* r, HGLOBAL target) {
    if (!r || !r->object) return qx::msg::kInternalError;
    RECT client{0, 0, rect->right - rect->left, rect->bottom - rect->top};
    if (r->window) GetClientRect(r->window, &client);
    int w = client.right, h = client.bottom;
    if (target) {
        int sx = 96, sy = 96;
        screen_dpi(&sx, &sy);
        w = int(int64_t(w) * GetDeviceCaps(dc, LOGPIXELSX) / sx);
        h = int(int64_t(h) * GetDeviceCaps(dc, LOGPIXELSY) / sy);
    }
    // SaveDC and RestoreDC undo the clipping added for this drawing.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, rect->left, rect->top, rect->right, rect->bottom);
    HBRUSH back = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
    FillRect(dc, rect, back);
    DeleteObject(back);
    lib().SetTargetDevice(r->object, target);
    const RECT at{rect->left, rect->top, rect->left + w, rect->top + h};
    const uint16_t e = OLEWAIT(lib().Draw(r->object, dc, &at, nullptr, nullptr), r, 1);
    RestoreDC(dc, saved);
    return e ? qx::msg::kInternalError : 0;
}

uint16_t OLEACTIVATEVERB(HWND w, OLEOBJRECORD* r, uint16_t verb) {
    // Static objects have no verbs, so nothing is activated.
    if (!r || !r->object || r->type == OT_STATIC) return 0;
    // Messages are pumped while the object is busy releasing. The loop also ends as soon as the
    // queue is empty.
    while (lib().QueryReleaseStatus(r->object) == OLE_BUSY) {
        MSG msg;
        if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
        else break;
    }
    // The object is marked open and repainted before activation, so the hatch shows while the
    // server has it.
    r->open = 1;
    if (w) {
        InvalidateRect(w, nullptr, TRUE);
        UpdateWindow(w);
    }
    RECT client{};
    if (w) GetClientRect(w, &client);
    const OLESTATUS s = lib().Activate(r->object, verb, TRUE, TRUE, w, &client);
    const uint16_t e = OLEWAIT(s, r, 1);
    // Any failure other than waiting for release undoes the open mark and repaints without the
    // hatch.
    if (e || (s != OLE_OK && s != OLE_WAIT_FOR_RELEASE)) {
        r->open = 0;
        if (w) InvalidateRect(w, nullptr, TRUE);
    }
    return s;
}

// Turns OLEACTIVATEVERB's status into a message number. Waiting for release counts as success, and
// a launch or registration failure gets its own message.
uint16_t OLEDOVERB(OLEOBJRECORD* r, uint16_t verb) {
    if (!r) return 0;
    const uint16_t s = OLEACTIVATEVERB(r->window, r, verb);
    if (s == OLE_WAIT_FOR_RELEASE) return 0;
    if (s == OLE_ERROR_LAUNCH || s == OLE_ERROR_REGISTRATION) return qx::msg::kCantCreateANewObjectOrStartObject;
    return qx::msg::kCantOpenOleObject;
}

void OLEUPDATEOBJECTMENU(HWND frame, OLEOBJRECORD* selected) {
    HMENU bar = frame ? GetMenu(frame) : nullptr;
    if (!bar) return;
    // Convert is enabled only for a selected object that is not static.
    EnableMenuItem(bar, qx::cmd::kEditConvert,
                   MF_BYCOMMAND | ((selected && selected->type != OT_STATIC) ? MF_ENABLED : MF_GRAYED));
    // The verbs' pop-up, looked up in the menu bars by its Menu's name.
    const std::string object_title = text_of(20805);
    HMENU parent = bar, popup = nullptr;
    int pos = -1;
    qx::objects::core::OBJECT* menu = nullptr;
    // Any failure of the lookup, or no usable parent and position, leaves the menu as it is.
    if (qx::objects::OBFINDMENUPOPUP(object_title.c_str(), &parent, &pos, &popup, &menu) || !parent || pos < 0)
        return;
    char data[1024];
    const bool have = selected && selected->object &&
                      OLEGETLINKDATA(selected, selected->type == OT_LINK ? format_objectlink() : format_ownerlink(),
                                     data, sizeof data);
    std::string title = object_title;
    UINT state = MF_GRAYED;
    if (have) {
        // All verb commands are removed before appending, so repeated updates do not pile up
        // items.
        for (UINT id = qx::cmd::kEditObjectVerbFirst; id <= qx::cmd::kEditObjectVerbLast; ++id)
            DeleteMenu(popup, id, MF_BYCOMMAND);
        char verbs[1024] = {};
        uint16_t count = OLEREADVERBS(data, verbs, sizeof verbs);
        if (!count) {
            const std::string edit = text_of(20806);
            std::snprintf(verbs, sizeof verbs, "%s", edit.c_str());
            // The verb list is a series of null-ended strings ending with an empty one. The second
            // null ends the single fallback verb, so "Edit" becomes E,d,i,t,0,0.
            verbs[edit.size() + 1] = 0;
            count = 1;
        }
        const char* v = verbs;
        // At most five verbs are added, with ids counting up from kEditObjectVerbFirst and
        // stopping at the list's empty string.
        for (uint16_t i = 0; i < count && i < 5 && *v; ++i, v += std::strlen(v) + 1)
            AppendMenu(popup, MF_STRING, qx::cmd::kEditObjectVerbFirst + i, v);
        char readable[256] = {};
        OLEREADCLASSNAME(data, readable, sizeof readable);
        title = std::string(readable) + " " + object_title;
        state = MF_ENABLED;
    }
    // The Menu's items follow the pop-up again; the bar is redrawn while the
    // pop-up is still in its place.
    qx::objects::rebuild_menu_entries(menu);
    // If rebuilding replaced the pop-up at that position, the title and state are not applied.
    if (GetSubMenu(parent, pos) != popup) return;
    ModifyMenu(parent, UINT(pos), MF_BYPOSITION | MF_POPUP | state, reinterpret_cast<uintptr_t>(popup), title.c_str());
    // The bar is redrawn only if the frame still shows the bar that was changed.
    if (GetMenu(frame) == bar) DrawMenuBar(frame);
}

LRESULT QXOLEWNDPROC(HWND w, UINT message, WPARAM wparam, LPARAM lparam) {
    OLEWINDOWRECORD* wr = window_record(w);
    OLEOBJRECORD* r = wr ? wr->record : nullptr;
    switch (message) {
        case WM_NCCREATE: {
            auto* n = new (std::nothrow) OLEWINDOWRECORD;
            // Returning FALSE here makes CreateWindow fail.
            if (!n) return FALSE;
            SetWindowLongPtr(w, 0, reinterpret_cast<intptr_t>(n));
            break;
        }
        case WM_CREATE: {
            auto* cs = reinterpret_cast<CREATESTRUCT*>(lparam);
            auto* rec = static_cast<OLEOBJRECORD*>(cs->lpCreateParams);
            // Failing here returns -1, so CreateWindow fails. The record is not yet linked, so
            // WM_NCDESTROY does not free it, and OLECREATEWINDOW does.
            if (!wr || !rec || !OLEREFRESHINFO(rec, rec->document)) return -1;
            wr->record = rec;
            rec->window = w;
            return 0;
        }
        case WM_SIZE:
            // Only a size that follows a user's sizing command is written back to the object.
            // Sizes set by fit_to_bounds or message 1024 are not.
            if (wr && wr->sizing && r) {
                RECT c{};
                GetClientRect(w, &c);
                OLESETBOUNDS(r, &c);
                if (context().message_routine) context().message_routine();
                wr->sizing = 0;
                InvalidateRect(w, nullptr, TRUE);
            }
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(w, &ps);
            // Nothing is drawn while a user sizing is pending. The WM_SIZE handler repaints once
            // it ends.
            if (wr && !wr->sizing && r) {
                RECT c{};
                GetClientRect(w, &c);
                OLEPAINT(r, &c, dc);
            }
            EndPaint(w, &ps);
            return 0;
        }
        // Closing is left to IMGCLOSECURRENT; the window is not destroyed here.
        case WM_CLOSE: IMGCLOSECURRENT(); return 0;
        case WM_NCDESTROY:
            if (wr) {
                // The slot is cleared first, so messages after this point see no record.
                SetWindowLongPtr(w, 0, 0);
                if (r) {
                    r->window = nullptr;
                    // A record someone still holds (a form's data object) goes
                    // with its last release, not with the window.
                    if (!r->use_count) OLEFREEOBJECTRECORD(r->document, r);
                }
                delete wr;
            }
            break;
        case WM_NCHITTEST: {
            const LRESULT hit = DefWindowProc(w, message, wparam, lparam);
            // Reporting the client area as caption lets the user drag the window from anywhere in
            // it. Double-clicks then arrive as caption double-clicks.
            return hit == HTCLIENT ? HTCAPTION : hit;
        }
        case WM_NCLBUTTONDOWN:
            SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            SetActiveWindow(w);
            break;
        // The verb is posted, not run, so activation starts after the click has been handled.
        // wparam 0 selects the first verb.
        case WM_NCLBUTTONDBLCLK:
            if (wparam == HTCAPTION && r) {
                position_owner(r);
                PostMessage(w, 1028, 0, 0);
                return 0;
            }
            break;
        case WM_SYSCOMMAND:
            // The low four bits of a system command value are masked off before comparing with
            // SC_SIZE.
            if ((wparam & 0xFFF0) == SC_SIZE && wr) wr->sizing = 1;
            break;
        case 1024: {
            const auto* rc = reinterpret_cast<const RECT*>(lparam);
            // Moves and sizes to the given rectangle, then always repaints and returns 1.
            if (rc) MoveWindow(w, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top, TRUE);
            InvalidateRect(w, nullptr, TRUE);
            return 1;
        }
        case 1025: {
            auto* rc = reinterpret_cast<RECT*>(lparam);
            if (!rc) return 0;
            GetWindowRect(w, rc);
            // The window rectangle is turned into the client coordinates of the window GetParent
            // reports, if any, else it stays in screen coordinates.
            if (HWND parent = GetParent(w)) {
                POINT p[2] = {{rc->left, rc->top}, {rc->right, rc->bottom}};
                ScreenToClient(parent, &p[0]);
                ScreenToClient(parent, &p[1]);
                *rc = RECT{p[0].x, p[0].y, p[1].x, p[1].y};
            }
            return 1;
        }
        case 1026: return reinterpret_cast<LRESULT>(r);
        // A library notification, with its code in wparam.
        case 1027:
            if (!r) return 0;
            switch (wparam) {
                case OLE_CHANGED:
                case OLE_SAVED:
                    // A change refits the window unless the user is sizing it, records the change,
                    // and shows a window that waits for its first change. It then redraws the
                    // window and every form using the object.
                    if (!wr->sizing) fit_to_bounds(w, r);
                    r->state |= ORS_CHANGED;
                    store_reference(r, false);
                    if (r->requests & ORQ_SHOW_AT_CHANGE) {
                        // Clearing the request makes the show happen on the first change only.
                        r->requests &= uint8_t(~ORQ_SHOW_AT_CHANGE);
                        ShowWindow(w, SW_SHOWNA);
                    }
                    InvalidateRect(w, nullptr, TRUE);
                    qx::formview::redraw_object_users(r);
                    break;
                case OLE_RENAMED: OLEREFRESHINFO(r, r->document); break;
                default: InvalidateRect(w, nullptr, TRUE); break;
            }
            return 0;
        case 1028: {
            if (!r) return 0;
            const uint16_t s = OLEACTIVATEVERB(w, r, uint16_t(wparam));
            // Only launch and registration failures are reported, through message 1140 to the main
            // window; other failures are silent here.
            if (s == OLE_ERROR_LAUNCH || s == OLE_ERROR_REGISTRATION)
                SendMessage(context().main_window, 1140, qx::msg::kCantCreateANewObjectOrStartObject, 0);
            return 0;
        }
        default: break;
    }
    return DefWindowProc(w, message, wparam, lparam);
}

}  // extern "C"
