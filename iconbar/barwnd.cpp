// The bar window (class QXV3ICONBARCLASS): painting docked and floating bars,
// the floating bar's caption, frame and menu box, moving, sizing, docking and
// closing by the mouse, help mode on the bar, owner-drawn buttons, and the
// item notifications turned into the bar's messages.
#include <algorithm>
#include <cstring>

#include "ibar_internal.h"
#include "qx/buttonface.h"
#include "qx/dlgctl.h"
#include "qx/help.h"
#include "qx/resources.h"
#include "qx/stockobj.h"

namespace qx::ibar {

namespace {

// Resource ids of the place names offered by the menu-box menu, loaded with QXLOADSTRING.
enum : uint16_t { kStrLeft = 21055, kStrRight = 21057, kStrTop = 21228, kStrBottom = 21229 };

// Hit codes of a bar window.
enum HitCode {
    kHitNone = 0,
    kHitItems = 1,
    kHitCaption = 2,
    kHitMenuBox = 3,
    kHitLeft = 4,
    kHitRight = 5,
    kHitTop = 6,
    kHitBottom = 7
};

// Both ends are included, as IBRECT edges are inclusive.
bool inside(const IBRECT& r, POINT p) {
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

// An inclusive rectangle as the drawing calls take it.
RECT drawn(const IBRECT& r) {
    // Example: {0,0,9,9} becomes {0,0,10,10}, because the drawing calls exclude right and bottom.
    return RECT{r.left, r.top, r.right + 1, r.bottom + 1};
}

// The point is in window coordinates. A docked bar is all items. On a floating bar the menu box
// and caption are tested before the items area. Only the bands straight beside inner give edges,
// so corners hit nothing and there is no diagonal sizing.
int hit_code(const ICONBARRECORD* b, POINT p) {
    if (!floating(b)) return kHitItems;
    if (inside(b->menu_box, p)) return kHitMenuBox;
    if (inside(b->caption, p)) return kHitCaption;
    if (inside(b->inner, p)) return kHitItems;
    const IBRECT& in = b->inner;
    if (!inside(b->outer, p)) return kHitNone;
    const bool rows = p.y >= in.top && p.y <= in.bottom, cols = p.x >= in.left && p.x <= in.right;
    if (rows && p.x < in.left) return kHitLeft;
    if (rows && p.x > in.right) return kHitRight;
    if (cols && p.y < in.top) return kHitTop;
    if (cols && p.y > in.bottom) return kHitBottom;
    return kHitNone;
}

// A point of the screen in the bar window's coordinates.
POINT window_point(HWND h, POINT screen) {
    RECT wr{};
    GetWindowRect(h, &wr);
    return POINT{screen.x - wr.left, screen.y - wr.top};
}

POINT client_to_window(HWND h, LPARAM lp) {
    POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    ClientToScreen(h, &p);
    return window_point(h, p);
}

// In the order kHitLeft to kHitBottom, which both mappings below depend on.
constexpr int kSizeHits[] = {HTLEFT, HTRIGHT, HTTOP, HTBOTTOM};

int edge_of_code(int code) {
    return code >= kHitLeft && code <= kHitBottom ? kSizeHits[code - kHitLeft] : 0;
}

int code_of_edge(int ht) {
    for (int c = kHitLeft; c <= kHitBottom; ++c)
        if (kSizeHits[c - kHitLeft] == ht) return c;
    return kHitNone;
}

// The brush belongs to the stock object store and is not deleted here.
HBRUSH shared_brush(uint16_t index) {
    return static_cast<HBRUSH>(GETQXSTOCKOBJECT(index));
}

void fill_colour(HDC dc, const RECT& r, int colour) {
    // Empty or inverted rectangles are skipped. A brush is made and deleted on each call.
    if (r.left >= r.right || r.top >= r.bottom) return;
    HBRUSH br = CreateSolidBrush(GetSysColor(colour));
    FillRect(dc, &r, br);
    DeleteObject(br);
}

// The items a paint of the bar covered are painted again after it.
void repaint_items_in(ICONBARRECORD* b, const RECT& painted) {
    // Item rectangles are converted to the bar's client coordinates. Each one that meets the
    // painted area is invalidated without erasing, so it draws again over the bar's fill.
    for (ICONBARITEM* i : items_of(b)) {
        RECT r{}, both{};
        if (!i->window || !IsWindowVisible(i->window)) continue;
        GetWindowRect(i->window, &r);
        POINT a{r.left, r.top}, z{r.right, r.bottom};
        ScreenToClient(b->window, &a);
        ScreenToClient(b->window, &z);
        r = RECT{a.x, a.y, z.x, z.y};
        if (IntersectRect(&both, &r, &painted)) InvalidateRect(i->window, nullptr, FALSE);
    }
}

void paint_docked(ICONBARRECORD* b) {
    HWND h = b->window;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT c{};
    GetClientRect(h, &c);
    // The whole client area is filled with the face brush and outlined with the pen the paint DC
    // has selected. With the one-pixel overlap from placing, neighbouring bars share these lines.
    HGDIOBJ old = SelectObject(dc, shared_brush(QXSO_FACEBRUSH));
    Rectangle(dc, 0, 0, c.right, c.bottom);
    SelectObject(dc, old);
    EndPaint(h, &ps);
    repaint_items_in(b, ps.rcPaint);
}

void paint_menu_box(HDC dc, const ICONBARRECORD* b) {
    const RECT box = drawn(b->menu_box);
    HGDIOBJ old_brush = SelectObject(dc, shared_brush(QXSO_FACEBRUSH));
    Rectangle(dc, box.left, box.top, box.right, box.bottom);
    // A bar three pixels high, inset a quarter of the box width on each side, with a shadow one
    // pixel down and right. Example: box {0,0,16,12} gives the bar 4..12 by 4..7 and the shadow
    // 5..13 by 5..8.
    const int quarter = (box.right - box.left) / 4;
    const int left = box.left + quarter, right = box.right - quarter;
    const int top = box.top + (box.bottom - box.top - 3) / 2;
    RECT shade{left + 1, top + 1, right + 1, top + 4};
    FillRect(dc, &shade, shared_brush(QXSO_SHADOWBRUSH));
    HGDIOBJ old_pen = SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    Rectangle(dc, left, top, right, top + 3);
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
}

// Runs the menu of the menu box.
void menu_box_menu(ICONBARRECORD* b) {
    HWND h = b->window;
    HMENU menu = CreatePopupMenu();
    char text[80] = {};
    // The Close text is taken from the main window's system menu, or "&Close" when none is found.
    // The first '&' is then removed, moving the rest of the text and its zero one place left.
    if (!GetMenuString(GetSystemMenu(QXGETMAINWIN(h), FALSE), SC_CLOSE, text, sizeof text, MF_BYCOMMAND))
        std::strcpy(text, "&Close");
    if (char* amp = std::strchr(text, '&')) std::memmove(amp, amp + 1, std::strlen(amp));
    AppendMenu(menu, MF_STRING, SC_CLOSE, text);
    const std::vector<ICONBARITEM*> items = items_of(b);
    // The left and right entries appear only when every item is button_wide. A bar with no items
    // gets them too.
    const bool sides =
        std::all_of(items.begin(), items.end(), [](const ICONBARITEM* i) { return button_wide(i); });
    const struct {
        uint16_t command, text;
        bool side;
    } places[] = {{IBCMD_LEFT, kStrLeft, true},
                  {IBCMD_TOP, kStrTop, false},
                  {IBCMD_RIGHT, kStrRight, true},
                  {IBCMD_BOTTOM, kStrBottom, false}};
    for (const auto& p : places) {
        if (p.side && !sides) continue;
        char name[40] = {};
        QXLOADSTRING(p.text, name, sizeof name);
        AppendMenu(menu, MF_STRING, p.command, name);
    }
    const RECT box = drawn(b->menu_box);
    RECT wr{};
    GetWindowRect(h, &wr);
    auto invert = [&] {
        HDC dc = GetWindowDC(h);
        InvertRect(dc, &box);
        ReleaseDC(h, dc);
    };
    // The box is inverted while the menu is open and inverted back only if the window survived. A
    // chosen entry arrives as WM_COMMAND with no control, which goes to menu_command.
    invert();
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_LEFTBUTTON, wr.left + box.left, wr.top + box.bottom, 0, h,
                   nullptr);
    if (IsWindow(h)) invert();
    DestroyMenu(menu);
}

void draw_outline(HDC dc, const RECT& r) {
    // DSTINVERT over the four frame-thick bands: drawing the same rectangle twice restores the
    // screen, which is how the old outline is erased.
    const int tx = GetSystemMetrics(SM_CXFRAME) - 1, ty = GetSystemMetrics(SM_CYFRAME) - 1;
    const int w = r.right - r.left, h = r.bottom - r.top;
    PatBlt(dc, r.left, r.top, w, ty, DSTINVERT);
    PatBlt(dc, r.left, r.bottom - ty, w, ty, DSTINVERT);
    PatBlt(dc, r.left, r.top + ty, tx, h - 2 * ty, DSTINVERT);
    PatBlt(dc, r.right - tx, r.top + ty, tx, h - 2 * ty, DSTINVERT);
}

// The edge of the rectangle moved to a point, when the point stays on the far
// side of the opposite edge.
bool move_edge(int edge, POINT p, RECT& r) {
    switch (edge) {
        case HTLEFT:
            // Refuses a point on or past the opposite edge, so the outline keeps a positive width
            // and height. Every code other than left, right and top moves the bottom edge.
            if (p.x >= r.right) return false;
            r.left = p.x;
            return true;
        case HTRIGHT:
            if (p.x <= r.left) return false;
            r.right = p.x;
            return true;
        case HTTOP:
            if (p.y >= r.bottom) return false;
            r.top = p.y;
            return true;
        default:
            if (p.y <= r.top) return false;
            r.bottom = p.y;
            return true;
    }
}

// The library's own sizing loop: an outline on the desktop that snaps to
// the grid, the window sized to the outline when the button is released.
void size_loop(ICONBARRECORD* b, int edge) {
    HWND h = b->window;
    b->sizing_edge = uint16_t(edge);
    // Mouse input is captured and the outline is drawn on the whole desktop. last starts far off
    // screen so the first move always counts.
    SetCapture(h);
    HDC dc = GetDC(nullptr);
    SetROP2(dc, R2_XORPEN);
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    RECT r{};
    GetWindowRect(h, &r);
    draw_outline(dc, r);
    POINT last{-100000, -100000};
    bool done = false;
    MSG m;
    while (!done && IsWindow(h)) {
        if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (!WaitMessage()) break;  // nothing can come: give up
            continue;
        }
        // WM_QUIT is posted again for the outer loop before this one ends.
        if (m.message == WM_QUIT) {
            PostQuitMessage(int(m.wParam));
            break;
        }
        // On each move the old outline is erased, the rectangle is snapped by track_edge and the
        // new one is drawn. A button release ends the loop.
        if (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP) {
            POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
            ClientToScreen(m.hwnd, &p);
            RECT moved = r;
            if (m.message == WM_LBUTTONUP) {
                done = true;
            } else if (!(p == last) && move_edge(edge, p, moved)) {
                draw_outline(dc, r);
                r = track_edge(b, edge, moved);
                draw_outline(dc, r);
                last = p;
            }
            continue;
        }
        // Other mouse and keyboard input is dropped while sizing. Everything else is dispatched,
        // so windows keep painting.
        if ((m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
            (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST))
            continue;
        DispatchMessage(&m);
    }
    draw_outline(dc, r);
    if (GetCapture() == h) ReleaseCapture();
    ReleaseDC(nullptr, dc);
    // When the loop ends without a release, or the window is gone, nothing is resized. sizing_edge
    // is cleared only if the window still maps to this record.
    if (!done || !IsWindow(h)) {
        if (IsWindow(h) && bar_of_window(h)) b->sizing_edge = 0;
        return;
    }
    const int w = r.right - r.left, ht = r.bottom - r.top;
    // The window takes the final outline, with its left and top kept at 0 or more.
    MoveWindow(h, std::max(0, int(r.left)), std::max(0, int(r.top)), w, ht, TRUE);
}

// A double click that asks the frame to dock or float the bar.
void ask_dock(ICONBARRECORD* b) {
    HWND frame = b->owner->frame;
    // Floating returns to dock_position. Docked floats, except under an MDI frame. The frame
    // handles the posted request after this message.
    if (floating(b))
        PostMessage(frame, QXIB_DOCK, b->dock_position, LPARAM(handle_of(b)));
    else if (!(b->flags_b & IBB_MDICHILD))
        PostMessage(frame, QXIB_DOCK, ICONBAR_FLOATING, LPARAM(handle_of(b)));
}

void double_click(ICONBARRECORD* b, int code) {
    // The menu box closes the bar through WM_SYSCOMMAND, which reaches the WM_CLOSE handler. Any
    // other hit, which is everywhere on a docked bar, toggles docking.
    if (code == kHitMenuBox)
        PostMessage(b->window, WM_SYSCOMMAND, SC_CLOSE, 0);
    else if (code != kHitNone)
        ask_dock(b);
}

void menu_command(ICONBARRECORD* b, UINT id, WPARAM wp, LPARAM lp) {
    HWND frame = b->owner->frame;
    const LPARAM handle = LPARAM(handle_of(b));
    switch (id) {
        case IBCMD_LEFT:
            PostMessage(frame, QXIB_DOCK, ICONBAR_LEFT, handle);
            break;
        case IBCMD_TOP:
            PostMessage(frame, QXIB_DOCK, ICONBAR_TOP, handle);
            break;
        case IBCMD_RIGHT:
            PostMessage(frame, QXIB_DOCK, ICONBAR_RIGHT, handle);
            break;
        case IBCMD_BOTTOM:
            PostMessage(frame, QXIB_DOCK, ICONBAR_BOTTOM, handle);
            break;
        case SC_CLOSE:
            PostMessage(frame, QXIB_CLOSE, 0, handle);
            break;
        default:
            // Ids other than the dock and close commands go to the frame unchanged and leave the
            // focus alone.
            PostMessage(frame, WM_COMMAND, wp, lp);
            return;
    }
    if (IsWindow(frame)) SetFocus(frame);
}

void draw_item(ICONBARRECORD* b, const DRAWITEMSTRUCT* di) {
    ICONBARITEM* i = item_of_window(di->hwndItem);
    // Only items of this bar, and only full draws or selection changes; focus changes draw
    // nothing.
    if (!i || i->bar != b || !(di->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) return;
    if (di->itemAction == ODA_SELECT && !(di->itemState & ODS_SELECTED)) {
        POINT p;
        RECT r{};
        GetCursorPos(&p);
        GetWindowRect(di->hwndItem, &r);
        if (PtInRect(&r, p)) return;  // still inside: no flicker before the click is reported
    }
    // Precedence: disabled, then pressed, then latched, then normal. The button face fills the
    // item from its top-left corner at the bar's button size.
    uint16_t state = BUTTON_NORMAL;
    if ((di->itemState & ODS_DISABLED) || !(i->flags & IBI_ENABLED))
        state = BUTTON_DISABLED;
    else if ((di->itemState & ODS_SELECTED) || (i->flags & IBI_SHOWNPRESSED))
        state = BUTTON_PRESSED;
    else if (i->flags & IBI_SELECTED)
        state = BUTTON_LATCHED;
    FDRAWBUTTON(di->hDC, 0, 0, b->button_width, b->button_height, i->bitmap, 0, b->button_width,
                b->button_height, 0, state);
}

}  // namespace

void paint_floating_frame(ICONBARRECORD* b) {
    HWND h = b->window;
    // Everything is drawn through the window DC because the frame, caption and menu box lie
    // outside the client area.
    HDC dc = GetWindowDC(h);
    const RECT outer = drawn(b->outer), inner = drawn(b->inner);
    const int border = b->active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER;
    // The four bands between outer and inner take the active or inactive border colour. Both
    // rectangles are then outlined with the frame pen over a hollow brush.
    fill_colour(dc, RECT{outer.left, outer.top, outer.right, inner.top}, border);
    fill_colour(dc, RECT{outer.left, inner.bottom, outer.right, outer.bottom}, border);
    fill_colour(dc, RECT{outer.left, inner.top, inner.left, inner.bottom}, border);
    fill_colour(dc, RECT{inner.right, inner.top, outer.right, inner.bottom}, border);
    HGDIOBJ old_pen = SelectObject(dc, GETQXSTOCKOBJECT(QXSO_FRAMEPEN));
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, outer.left, outer.top, outer.right, outer.bottom);
    Rectangle(dc, inner.left, inner.top, inner.right, inner.bottom);
    paint_menu_box(dc, b);
    HBRUSH caption = CreateSolidBrush(GetSysColor(b->active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    SelectObject(dc, caption);
    const RECT cap = drawn(b->caption);
    Rectangle(dc, cap.left, cap.top, cap.right, cap.bottom);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    // The caption brush is deleted only after the old brush is selected back.
    DeleteObject(caption);
    ReleaseDC(h, dc);
}

}  // namespace qx::ibar

using namespace qx::ibar;

LRESULT QXIBARPROC(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        // create_bar_window left the record's address on the parent frame. It is copied to the new
        // window, and the record is pointed at the window.
        case WM_CREATE: {
            auto* cs = reinterpret_cast<const CREATESTRUCT*>(lp);
            auto* b = static_cast<ICONBARRECORD*>(get_address(cs->hwndParent, kIconProp));
            if (b) {
                set_address(h, kIconProp, b);
                b->window = h;
            }
            return 0;
        }
        case WM_NCCALCSIZE:
            // A floating bar draws its own frame: the client area starts at
            // (f + 1, g) and ends f and g before the window's edges.
            if ((GetWindowLong(h, GWL_STYLE) & WS_POPUP) && lp) {
                // The clamps keep right at or beyond left and bottom at or beyond top.
                const FloatMetrics fm = float_metrics();
                RECT* r = reinterpret_cast<RECT*>(lp);
                r->left += fm.f + 1;
                r->top += fm.g;
                r->right = std::max(r->left, int(r->right - fm.f));
                r->bottom = std::max(r->top, int(r->bottom - fm.g));
                return 0;
            }
            return DefWindowProc(h, msg, wp, lp);
        case WM_GETMINMAXINFO: {
            auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
            // The smallest tracking size is two frame thicknesses each way.
            mm->ptMinTrackSize = POINT{2 * GetSystemMetrics(SM_CXFRAME), 2 * GetSystemMetrics(SM_CYFRAME)};
            return 0;
        }
        default:
            break;
    }
    // All further messages need a registered record that names this window; without one, default
    // handling applies.
    ICONBARRECORD* b = bar_of_window(h);
    if (!b) return DefWindowProc(h, msg, wp, lp);
    const bool flt = floating(b);
    switch (msg) {
        case WM_DESTROY:
            // A hover of 0 clears the status line through the callback.
            SendMessage(h, QXIB_HOVER, 0, 0);
            if (b->combo_font) {
                DESTROYQXSTOCKFONT(QXSO_BOLDFONT);
                b->combo_font = nullptr;
            }
            // Once the pair is removed, later messages to this window get only default handling.
            remove_address(h, kIconProp);
            RemoveProp(h, kIncludeProp);
            DELETEQXBITMAPS();
            b->window = nullptr;
            return 0;
        case WM_MOVE:
            // The floating position is remembered. A visible bar moved other than by the library
            // itself takes the focus.
            if (flt) {
                RECT r{};
                GetWindowRect(h, &r);
                b->float_rect = to_ibrect(r);
                if (!self_sizing() && IsWindowVisible(h)) SetFocus(h);
            }
            return 0;
        case WM_SIZE:
            // Snapping runs only for sizes the library did not set itself, on a visible floating
            // bar.
            if (flt && !self_sizing() && IsWindowVisible(h))
                snap_after_resize(b, b->window_rect.right - b->window_rect.left,
                                  b->window_rect.bottom - b->window_rect.top);
            return 0;
        case WM_NCACTIVATE:
            if (!flt) return DefWindowProc(h, msg, wp, lp);
            // Returning TRUE lets the activation change; the frame is repainted in the new
            // colours.
            b->active = wp ? 1 : 0;
            if (IsWindowVisible(h)) paint_floating_frame(b);
            return TRUE;
        case WM_NCPAINT:
            if (!flt) return DefWindowProc(h, msg, wp, lp);
            paint_floating_frame(b);
            return 0;
        case WM_PAINT:
            settle_items(b);
            // A pending item layout is done before painting and then cleared.
            if (b->flags_a & IBA_RELAYOUT) {
                layout_items(b);
                b->flags_a &= uint16_t(~IBA_RELAYOUT);
            }
            if (!flt) {
                paint_docked(b);
            } else {
                PAINTSTRUCT ps;
                // The empty BeginPaint and EndPaint validate the floating bar's client area; its
                // frame and the items are then painted again.
                BeginPaint(h, &ps);
                EndPaint(h, &ps);
                paint_floating_frame(b);
                repaint_items_in(b, ps.rcPaint);
            }
            return 0;
        case WM_CTLCOLOR:
            return reinterpret_cast<LRESULT>(GETQXSTOCKOBJECT(QXSO_FACEBRUSH));
        case WM_SETCURSOR:
            // Help mode shows the help cursor everywhere on the bar. The client area gets the
            // arrow, and the rest gets default handling, which includes the sizing cursors.
            if (INHELPMODE(h)) {
                SetCursor(help_cursor());
                return TRUE;
            }
            if (int16_t(LOWORD(uintptr_t(lp))) == HTCLIENT) {
                SetCursor(LoadCursor(0, IDC_ARROW));
                return TRUE;
            }
            return DefWindowProc(h, msg, wp, lp);
        case WM_MEASUREITEM: {
            auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
            // Every owner-drawn button is the bar's button size.
            mi->itemWidth = b->button_width;
            mi->itemHeight = b->button_height;
            return TRUE;
        }
        case WM_DRAWITEM:
            draw_item(b, reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
            return TRUE;
        case WM_NCHITTEST: {
            // A whole docked bar is client. On a floating bar the caption becomes HTCAPTION so the
            // system moves it, edges become sizing codes, and the menu box and items are client.
            if (!flt) return HTCLIENT;
            const int code = hit_code(b, window_point(h, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}));
            if (code == kHitCaption) return HTCAPTION;
            const int edge = edge_of_code(code);
            return edge ? edge : HTCLIENT;
        }
        case WM_NCLBUTTONDOWN:
            // Edge presses run the library's own size_loop in place of the system's sizing.
            if (flt && code_of_edge(int(wp)) != kHitNone) {
                size_loop(b, int(wp));
                return 0;
            }
            return DefWindowProc(h, msg, wp, lp);
        case WM_LBUTTONDOWN:
            // A help-mode click on the bar itself reports the bar's user_value as its help, then
            // leaves help mode.
            if (INHELPMODE(h)) {
                report(b, QXIB_HELP, 0, LPARAM(b->user_value));
                SETHELPMODE(h, 0);
                SetCursor(LoadCursor(0, IDC_ARROW));
                return 0;
            }
            if (hit_code(b, client_to_window(h, lp)) == kHitMenuBox) menu_box_menu(b);
            return 0;
        case WM_MOUSEMOVE:
        case WM_NCMOUSEMOVE:
            // Moving over the bar itself, outside help mode, clears the status line.
            if (!INHELPMODE(h)) notify(b, QXIB_STATUS, 0, 0);
            return msg == WM_MOUSEMOVE ? 0 : DefWindowProc(h, msg, wp, lp);
        case WM_LBUTTONUP:
            if (GetCapture() == h) ReleaseCapture();
            return 0;
        case WM_LBUTTONDBLCLK:
            double_click(b, hit_code(b, client_to_window(h, lp)));
            return 0;
        case WM_NCLBUTTONDBLCLK:
            // The caption or an edge can dock or float the bar. Other non-client parts map to no
            // hit and are ignored.
            double_click(b, int(wp) == HTCAPTION ? int(kHitCaption) : code_of_edge(int(wp)));
            return 0;
        case WM_KEYDOWN:
            // Shift+F1 enters help mode on the bar and Escape leaves it.
            if (wp == VK_F1 && GetKeyState(VK_SHIFT) < 0) {
                SETHELPMODE(h, 1);
                SetCursor(help_cursor());
            } else if (wp == VK_ESCAPE && INHELPMODE(h)) {
                SETHELPMODE(h, 0);
                SetCursor(LoadCursor(0, IDC_ARROW));
            }
            return 0;
        case WM_CLOSE:
            // The window is not destroyed here. The frame is told by a posted message and the
            // callback by a direct call.
            PostMessage(b->owner->frame, QXIB_CLOSE, 0, LPARAM(handle_of(b)));
            notify(b, QXIB_CLOSE, 0, LPARAM(handle_of(b)));
            return 0;
        case WM_COMMAND: {
            HWND control = reinterpret_cast<HWND>(lp);
            // A command with no control comes from the menu-box menu. Otherwise it comes from an
            // item of this bar, with the notification code in the high word.
            if (!control) {
                menu_command(b, LOWORD(wp), wp, lp);
                return 0;
            }
            ICONBARITEM* i = item_of_window(control);
            if (i && i->bar == b) item_command(b, i, HIWORD(wp));
            return 0;
        }
        case QXIB_HOVER: {
            if (!lp) {
                notify(b, QXIB_STATUS, 0, 0);
                return 0;
            }
            auto* i = reinterpret_cast<ICONBARITEM*>(lp);
            // Values below 0x10000 are passed in wParam, larger ones in lParam.
            if (!item_alive(i) || i->bar != b) return 0;  // removed since it was posted
            if (i->status < 0x10000)
                notify(b, QXIB_STATUS, i->status, 0);
            else
                notify(b, QXIB_STATUS, 0, LPARAM(i->status));
            return 0;
        }
        case QXIB_CHOSEN: {  // a click in help mode
            auto* i = reinterpret_cast<ICONBARITEM*>(lp);
            // Only an item still alive and on this bar reports its help value.
            if (item_alive(i) && i->bar == b) report(b, QXIB_HELP, 0, LPARAM(i->help));
            return 0;
        }
        default:
            return DefWindowProc(h, msg, wp, lp);
    }
}
