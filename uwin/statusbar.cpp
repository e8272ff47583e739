// The status bar and the help texts of menu items.
#include "qx/statusbar.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "outwin_internal.h"
#include "qx/resources.h"
#include "qx/stockobj.h"
#include "qxplat/charset.h"
#include "qxplat/gdi.h"
#include "winutil_internal.h"

using namespace qxplat;

namespace {

// String ids of the four lock panes, the timed-text timer id, the range of built-in items with
// help and names, the offset from an item id to its name string, the base for system commands, and
// the bar's child id.
enum : uint16_t {
    kStrCaps = 20920,
    kStrIns = 20921,
    kStrNum = 20922,
    kStrOvr = 20923,
    kTimer = 500,
    kFirstBuiltIn = 5000,
    kLastBuiltIn = 5181,
    kProcNameBase = 17000,
    kSysCommandBase = 9001,
    kBarId = 2,
};
constexpr size_t kHelpMax = 255;
constexpr size_t kPaneMax = 20;
constexpr int kHelpLeft = 10;

// One pane. id is the string id it was made from, width is measured at the first paint, and last
// is the rectangle last drawn, so QXSB_SETPANE can repaint that pane alone.
struct Pane {
    std::string text;
    uint16_t id = 0;
    // Only a pane whose text came through QXSB_SETPANE shows it; until then it draws empty.
    bool set = false;
    int width = 0;
    RECT last{};
};

// The bar's state (window long 0).
struct StatusBlock {
    // help is the text to show; drawn is what the last paint put on screen, read by
    // status_help_drawn.
    std::string help, drawn;
    int gap = 0, inset = 0;
    bool measured = false;  // gap, inset and pane widths: measured at the first paint
    std::vector<Pane> panes;
    // Starting at -1 makes the first paint clear each lock pane.
    int16_t caps = -1, num = -1, ins = -1;  // as last drawn
    // Stops show_help from refetching the item already shown.
    int32_t shown_id = 0;                   // -1: a text given directly
    uint16_t insert_mode = 1;
    // Nonzero while a timed text holds the bar; meanwhile help changes do not repaint.
    UINT timer = 0;
    LISTHEAD* items = nullptr;
    // Nonzero makes show_help ignore every new help text.
    uint16_t frozen = 0;
    std::string caps_text, ins_text, num_text, ovr_text;
};

// Passed as lpCreateParams by CREATESTATUSWINDOW; pane_ids ends with 0.
struct CreateParams {
    LISTHEAD* items;
    const uint16_t* pane_ids;
};

StatusBlock* block_of(HWND w) {
    return reinterpret_cast<StatusBlock*>(GetWindowLongPtr(w, 0));
}

HFONT bar_font() {
    return static_cast<HFONT>(GETQXSTOCKOBJECT(QXSO_LARGEFONT));
}

// The part of a help text shown: up to the first single ";", ";;" as ";".
std::string shown_part(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size() && out.size() < kHelpMax; ++i) {
        if (text[i] == ';') {
            if (i + 1 < text.size() && text[i + 1] == ';') {
                out += ';';
                ++i;
                continue;
            }
            break;
        }
        out += text[i];
    }
    return out;
}

// Linear search that returns the first item with the id; a null list gives nullptr.
const MENUITEMNODE* find_item(LISTHEAD* items, uint16_t id) {
    if (!items) return nullptr;
    for (LISTNODE* n = items->first; n; n = n->next) {
        const auto* item = static_cast<const MENUITEMNODE*>(list_node_data(n));
        if (item->id == id) return item;
    }
    return nullptr;
}

void stop_timer(HWND w, StatusBlock* b) {
    if (!b->timer) return;
    KillTimer(w, b->timer);
    b->timer = 0;
}

// Draws the left and top edges with the shadow pen and the right and bottom edges with the
// highlight pen.
void frame_pane(HDC dc, const RECT& r) {
    HGDIOBJ old = SelectObject(dc, GETQXSTOCKOBJECT(QXSO_SHADOWPEN));
    MoveTo(dc, r.left, r.bottom - 1);
    LineTo(dc, r.left, r.top);
    LineTo(dc, r.right, r.top);
    SelectObject(dc, GETQXSTOCKOBJECT(QXSO_HIGHLIGHTPEN));
    MoveTo(dc, r.right, r.top + 1);
    LineTo(dc, r.right, r.bottom);
    LineTo(dc, r.left, r.bottom);
    SelectObject(dc, old);
}

// Only painting reads the spacing and the pane widths, so they are measured
// when the bar is first painted.
void measure(HWND w, StatusBlock* b) {
    // measured is set before GetDC, so when no DC is had, the gap, inset and widths stay 0 and are
    // not measured again.
    b->measured = true;
    HDC dc = GetDC(w);
    if (!dc) return;
    HGDIOBJ old = SelectObject(dc, bar_font());
    // gap is the width of "n", inset is half of two blanks, and each pane is its text width plus
    // two blanks.
    b->gap = GetTextExtent(dc, "n", 1).cx;
    const int blanks = GetTextExtent(dc, "  ", 2).cx;
    b->inset = blanks / 2;
    for (Pane& p : b->panes) p.width = GetTextExtent(dc, p.text.c_str(), int(p.text.size())).cx + blanks;
    SelectObject(dc, old);
    DESTROYQXSTOCKFONT(QXSO_LARGEFONT);
    ReleaseDC(w, dc);
}

void paint(HWND w, StatusBlock* b) {
    if (!b->measured) measure(w, b);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    if (b->timer) {
        // A pending timed text ends with this paint.
        stop_timer(w, b);
        EndPaint(w, &ps);
        // Nothing is drawn in this pass; invalidating the whole bar makes the next paint draw it
        // normally.
        InvalidateRect(w, nullptr, FALSE);
        return;
    }
    RECT client{};
    GetClientRect(w, &client);
    // The bar paints its whole face: nothing of the frame shows through.
    FillRect(dc, &client, static_cast<HBRUSH>(GETQXSTOCKOBJECT(QXSO_FACEBRUSH)));
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    HGDIOBJ old_pen = SelectObject(dc, GETQXSTOCKOBJECT(QXSO_HIGHLIGHTPEN));
    MoveTo(dc, 0, 0);
    LineTo(dc, client.right, 0);
    HFONT font = bar_font();
    HGDIOBJ old_font = SelectObject(dc, font);
    // The low bit of the key state is the toggle, so caps and num are 0 or 1.
    const int16_t caps = GetKeyState(VK_CAPITAL) & 1, num = GetKeyState(VK_NUMLOCK) & 1;
    const int16_t ins = int16_t(b->insert_mode ? 1 : 0);
    // Panes are laid out from the right. E.g. right 600, gap 8, widths 40 then 50: the last pane
    // spans 552..592, the one before it 494..544, and right ends at 486.
    int right = client.right - b->gap;
    for (auto it = b->panes.rbegin(); it != b->panes.rend(); ++it) {
        Pane& p = *it;
        RECT r{right - p.width, 3, right, client.bottom - 1};
        std::string text;
        int16_t state = -1, *drawn = nullptr;
        // Caps and num panes are empty when off. Both the insert and the overwrite pane follow the
        // insert state and show ins_text or ovr_text.
        switch (p.id) {
            case kStrCaps:
                state = caps, drawn = &b->caps, text = caps ? b->caps_text : "";
                break;
            case kStrNum:
                state = num, drawn = &b->num, text = num ? b->num_text : "";
                break;
            case kStrIns:
            case kStrOvr:
                state = ins, drawn = &b->ins, text = ins ? b->ins_text : b->ovr_text;
                break;
            default:
                text = p.set ? p.text : "";
                break;
        }
        // A lock pane is cleared only when its state has changed since it was last drawn.
        if (drawn && *drawn != state) FillRect(dc, &r, static_cast<HBRUSH>(GETQXSTOCKOBJECT(QXSO_FACEBRUSH)));
        if (drawn) *drawn = state;
        RECT inner{r.left + 1, r.top + 1, r.right, r.bottom};
        ExtTextOut(dc, r.left + b->inset, r.top + 1, ETO_OPAQUE | ETO_CLIPPED, &inner, text.c_str(),
                   int(text.size()), nullptr);
        frame_pane(dc, r);
        p.last = r;
        right = r.left - b->gap;
    }
    // A double line closes the pane area; the help text fills the rest.
    SelectObject(dc, GETQXSTOCKOBJECT(QXSO_SHADOWPEN));
    MoveTo(dc, right, 1);
    LineTo(dc, right, client.bottom);
    SelectObject(dc, GETQXSTOCKOBJECT(QXSO_HIGHLIGHTPEN));
    MoveTo(dc, right + 1, 1);
    LineTo(dc, right + 1, client.bottom);
    // std::max keeps the help rectangle from turning inside out when the panes fill the bar.
    RECT help{kHelpLeft, 1, std::max(kHelpLeft, right - 1), client.bottom};
    ExtTextOut(dc, kHelpLeft, 3, ETO_OPAQUE | ETO_CLIPPED, &help, b->help.c_str(), int(b->help.size()),
               nullptr);
    b->drawn = b->help;
    SelectObject(dc, old_font);
    SelectObject(dc, old_pen);
    DESTROYQXSTOCKFONT(QXSO_LARGEFONT);
    EndPaint(w, &ps);
}

// An lp at or above 0x20000 is taken as a pointer to text; a smaller one is an item id, with lp
// used when nonzero and wp otherwise.
void show_help(HWND w, StatusBlock* b, WPARAM wp, LPARAM lp) {
    if (b->frozen) return;
    std::string text;
    int32_t id = -1;
    const uintptr_t l = uintptr_t(lp);
    if (l >= 0x20000) {
        text = reinterpret_cast<const char*>(l);
        // The text is converted from OEM to ANSI in place.
        OemToAnsiBuff(text.data(), text.data(), text.size());
    } else {
        id = int32_t(l ? l : wp);
        // Text given directly sets shown_id to -1, which no id matches, so the next id is always
        // fetched.
        if (id == b->shown_id) return;
        char help[kHelpMax + 1] = {};
        GETMENUITEMSTRINGS(b->items, uint16_t(id), help, sizeof help, nullptr, nullptr, 0, nullptr, nullptr);
        text = help;
    }
    b->shown_id = id;
    b->help = shown_part(text);
    // While a timed text holds the bar, the new help is only stored and shows at a later paint.
    if (!b->timer) InvalidateRect(w, nullptr, FALSE);
}

LRESULT on_create(HWND w, const CreateParams* cp) {
    // Paired with TERMQXSTOCKOBJECTS at WM_NCDESTROY.
    INITQXSTOCKOBJECTS();
    auto b = std::make_unique<StatusBlock>();
    b->items = cp ? cp->items : nullptr;
    b->caps_text = qx::load_ansi_string(kStrCaps);
    b->ins_text = qx::load_ansi_string(kStrIns);
    b->num_text = qx::load_ansi_string(kStrNum);
    b->ovr_text = qx::load_ansi_string(kStrOvr);
    // Panes are made in pane_ids order up to the 0, each text cut to kPaneMax characters.
    for (const uint16_t* id = cp ? cp->pane_ids : nullptr; id && *id; ++id) {
        Pane p;
        p.id = *id;
        p.text = qx::load_ansi_string(*id).substr(0, kPaneMax);
        b->panes.push_back(std::move(p));
    }
    // The window long owns the block from here on; WM_NCDESTROY deletes it.
    SetWindowLongPtr(w, 0, reinterpret_cast<intptr_t>(b.release()));
    return 0;
}

}  // namespace

namespace qx::uwin {

std::string status_help_drawn(HWND bar) {
    const StatusBlock* b = block_of(bar);
    return b ? b->drawn : std::string();
}

}  // namespace qx::uwin

QX_EXPORT LRESULT QXSTATUSPROC(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    // WM_CREATE comes before any block exists; lp is used without a null check.
    if (msg == WM_CREATE)
        return on_create(
            w, static_cast<const CreateParams*>(reinterpret_cast<const CREATESTRUCT*>(lp)->lpCreateParams));
    StatusBlock* b = block_of(w);
    // The timer is stopped and the slot cleared before the block is freed, so later messages find
    // no block.
    if (msg == WM_NCDESTROY && b) {
        stop_timer(w, b);
        SetWindowLongPtr(w, 0, 0);
        delete b;
        TERMQXSTOCKOBJECTS();
        return DefWindowProc(w, msg, wp, lp);
    }
    // Messages that arrive with no block fall through to the default handling.
    if (!b) return DefWindowProc(w, msg, wp, lp);
    switch (msg) {
        case QXSB_SHOWHELP:
        case QXSB_SHOWHELPTOO:
            show_help(w, b, wp, lp);
            return 0;
        case QXSB_SETINSERT:
            b->insert_mode = uint16_t(wp);
            InvalidateRect(w, nullptr, FALSE);
            return 0;
        case QXSB_TIMEDTEXT:
            // A running timed text is ended and the bar repainted at once, before any new timer
            // starts.
            if (b->timer) {
                stop_timer(w, b);
                InvalidateRect(w, nullptr, FALSE);
                UpdateWindow(w);
            }
            // wp is the time in milliseconds; 0 only cancels.
            if (wp) b->timer = SetTimer(w, kTimer, UINT(wp), nullptr);
            return 0;
        case QXSB_SETITEMS:
            // The list is only borrowed; the bar never frees it.
            b->items = reinterpret_cast<LISTHEAD*>(lp);
            return 0;
        case QXSB_FREEZE:
            b->frozen = uint16_t(wp);
            return 0;
        case QXSB_SETPANE:
            // An index past the last pane is ignored; text is cut to kPaneMax characters.
            if (wp < b->panes.size()) {
                Pane& p = b->panes[wp];
                const char* text = reinterpret_cast<const char*>(lp);
                p.text = text ? std::string(text, strnlen(text, kPaneMax)) : std::string();
                p.set = true;
                // Repaints only the pane's last rectangle, which is empty before the first paint.
                InvalidateRect(w, &p.last, FALSE);
            }
            return 0;
        case WM_TIMER:
            if (wp == kTimer) {
                stop_timer(w, b);
                InvalidateRect(w, nullptr, FALSE);
            }
            return 0;
        case WM_MENUSELECT: {
            // An id of 0 means nothing to show. The blank id does not stop a timed text, while any
            // other help does.
            const uint32_t id = XLATMENUSELECT(GetParent(w), wp, lp);
            if (!id) return 0;
            if (id != QXHELP_BLANK) stop_timer(w, b);
            SendMessage(w, QXSB_SHOWHELP, 0, LPARAM(id));
            return 0;
        }
        case WM_LBUTTONDOWN:
            // A click on the bar is posted to the main window.
            PostMessage(qx::uwin::main_window(w), QXWM_STATUSCLICK, 0, 0);
            return 0;
        case WM_PAINT:
            paint(w, b);
            return 0;
        case WM_ERASEBKGND: {
            // The gaps between the panes show the bar's face.
            RECT r{};
            GetClientRect(w, &r);
            FillRect(reinterpret_cast<HDC>(wp), &r, static_cast<HBRUSH>(GETQXSTOCKOBJECT(QXSO_FACEBRUSH)));
            return 1;
        }
        default:
            break;
    }
    return DefWindowProc(w, msg, wp, lp);
}

QX_EXPORT HWND CREATESTATUSWINDOW(HWND parent, uint16_t, RECT* rect, LISTHEAD* items,
                                  const uint16_t* pane_ids) {
    if (!rect) return nullptr;
    int height = 0;
    // The bar height comes from the large font on a display-compatible DC. E.g. tmHeight 16 and a
    // 1-pixel border give 16 + 4 + 2 = 22.
    if (HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr)) {
        HDC dc = CreateCompatibleDC(ic);
        HGDIOBJ old = SelectObject(dc, bar_font());
        TEXTMETRIC tm{};
        GetTextMetrics(dc, &tm);
        height = tm.tmHeight;
        SelectObject(dc, old);
        DESTROYQXSTOCKFONT(QXSO_LARGEFONT);
        DeleteDC(dc);
        DeleteDC(ic);
    }
    height += 4 + 2 * GetSystemMetrics(SM_CYBORDER);
    CreateParams cp{items, pane_ids};
    // Placed at the bottom of rect, one pixel wider on each side so its side borders fall outside;
    // the second parameter is not used.
    HWND w = CreateWindow(qx::uwin::kStatusClass, "", WS_CHILD | WS_CLIPSIBLINGS | WS_BORDER, rect->left - 1,
                          rect->bottom - height, rect->right - rect->left + 2, height, parent,
                          handle_from_id<HMENU>(kBarId), 0, &cp);
    // On success the caller's rect grows by one pixel at the bottom.
    if (w) rect->bottom += 1;
    return w;
}

QX_EXPORT uint16_t DESTROYSTATUSWINDOW(HWND bar) {
    if (IsWindow(bar)) DestroyWindow(bar);
    return 0;
}

QX_EXPORT uint16_t QXGETMENUITEMID(HMENU menu, int position) {
    // A null menu gives 0xFFFF.
    return menu ? uint16_t(GetMenuItemID(menu, position)) : uint16_t(0xFFFF);
}

namespace {
// The first command below a popup, less the popups met on the way; 0 when none.
bool first_command(HMENU menu, int* popups, uint32_t* id) {
    ++*popups;
    const int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            if (first_command(sub, popups, id)) return true;
            continue;
        }
        const UINT cmd = GetMenuItemID(menu, i);
        if (cmd != 0 && cmd != UINT(-1)) {
            *id = cmd;
            return true;
        }
    }
    return false;
}
}  // namespace

QX_EXPORT uint32_t GETMENULISTID(HMENU bar, int position, HMENU menu) {
    HMENU popup = menu ? GetSubMenu(menu, position) : nullptr;
    // A position that is not a popup gives the item's own id, or 0 without a menu.
    if (!popup) return menu ? GetMenuItemID(menu, position) : 0;
    // Without a menu bar, the id is 1 in the high half and the low 16 bits of the popup handle id.
    if (!bar) return (uint32_t(1) << 16) | (handle_id(popup) & 0xFFFF);
    int popups = 0;
    uint32_t id = 0;
    // E.g. a popup whose first entry is a sub-popup starting with command 1200 counts 2 popups and
    // gives 1198.
    return first_command(popup, &popups, &id) ? id - uint32_t(popups) : 0;
}

QX_EXPORT uint32_t XLATMENUSELECT(HWND window, WPARAM wp, LPARAM lp) {
    const UINT item = LOWORD(wp), flags = HIWORD(wp);
    HMENU menu = reinterpret_cast<HMENU>(lp);
    // Flags of 0xFFFF give 0.
    if (flags == 0xFFFF) return 0;
    if (!menu || (!item && !(flags & MF_POPUP)))
        return (item == 0 || item > kSysCommandBase) ? QXHELP_BLANK : 0;
    if (flags & MF_POPUP) {
        if (flags & MF_SYSMENU) return QXHELP_SYSTEMMENU;
        // Popups on the system menu share one help id; other popups are named through
        // GETMENULISTID against the window's menu bar.
        return GETMENULISTID(window ? GetMenu(window) : nullptr, int(item), menu);
    }
    if (item < 0xF000) return item;
    // System commands keep their low 12 bits plus 9001, e.g. 0xF020 becomes 9033.
    return (item & 0xFFF) + kSysCommandBase;
}

QX_EXPORT uint16_t GETMENUITEMSTRINGS(LISTHEAD* items, uint16_t id, char* help, uint16_t help_size,
                                      const char** help_out, char* name, uint16_t name_size,
                                      const char** name_out, uint16_t* length_out) {
    std::string h, n;
    const char* h_text = nullptr;
    const char* n_text = nullptr;
    uint16_t length = 0;
    // An item in the list wins; otherwise an id of kFirstBuiltIn or more loads its help string by
    // id.
    if (const MENUITEMNODE* item = find_item(items, id)) {
        h_text = item->help;
        n_text = item->name;
        h = h_text ? h_text : "";
        n = n_text ? n_text : "";
        length = item->length;
    } else {
        if (id >= kFirstBuiltIn) h = qx::load_ansi_string(id);
        // Only ids kFirstBuiltIn..kLastBuiltIn get a name, from the string id + kProcNameBase, and
        // their own id as the length.
        if (id >= kFirstBuiltIn && id <= kLastBuiltIn) {
            n = qx::load_ansi_string(uint16_t(id + kProcNameBase));
            length = id;
        }
    }
    if (help) qx::uwin::copy_text(help, help_size, h);
    if (name) qx::uwin::copy_text(name, name_size, n);
    // The pointers lead to the item's own text when there is one, and to the caller's buffer
    // otherwise (null when no buffer was given).
    if (help_out) *help_out = h_text ? h_text : help;
    if (name_out) *name_out = n_text ? n_text : name;
    if (length_out) *length_out = length;
    return 0;
}

// An id not in the list gives 0.
QX_EXPORT QXOBJHANDLE GETMENUITEMOBJECT(LISTHEAD* items, uint16_t id) {
    const MENUITEMNODE* item = find_item(items, id);
    return item ? item->object : 0;
}
