// What the parts of the icon bar library share: the records that exist, the
// window properties that lead to them, geometry and the notifications.
#pragma once
#include <cstdint>
#include <vector>

#include "qx/iconbar.h"
#include "qxplat/controls.h"

namespace qx::ibar {

using namespace qxplat;

inline constexpr char kBarClass[] = "QXV3ICONBARCLASS";
inline constexpr char kTipClass[] = "QXV3HELPCLASS";
inline constexpr char kListProp[] = "QXV3list";  // on a frame: its FRAMEBARLIST
inline constexpr char kIconProp[] = "QXV3icon";  // on a bar window: its ICONBARRECORD
inline constexpr char kItemProp[] = "QXV3item";  // on an item window: its ICONBARITEM
inline constexpr char kIncludeProp[] = "QXV3include";
inline constexpr char kTimerProp[] = "QXV3timer";

// The frame's bars and a bar's items: keyed by name, compared without case.
inline constexpr uint16_t kListFlags = LIST_KEYED | LIST_ZEROFILL | LIST_KIND_NATIONAL;

inline constexpr UINT kRepeatTimer = 601;
inline constexpr UINT kRepeatMs = 130;
inline constexpr uint16_t kHelpCursor = 15007;

// ---- Addresses in property pairs ("<base>hi" the high 32 bits, "<base>lo" the low).
void set_address(HWND w, const char* base, const void* p);
void* get_address(HWND w, const char* base);
void remove_address(HWND w, const char* base);

inline uintptr_t handle_of(const void* p) {
    return ~reinterpret_cast<uintptr_t>(p);
}

// ---- The records that exist. A bar being destroyed is still known to its
// window procedure, but no longer to the exports.
void bar_born(ICONBARRECORD* b);
void bar_dying(ICONBARRECORD* b);
void bar_gone(ICONBARRECORD* b);
void item_born(ICONBARITEM* i);
void item_gone(ICONBARITEM* i);
ICONBARRECORD* bar_of(uintptr_t handle);   // for the exports: null for 0, stale or dying
ICONBARITEM* item_of(uintptr_t handle);    // null for 0 or stale
bool item_alive(const ICONBARITEM* item);  // an address as posted or stored
ICONBARRECORD* bar_of_window(HWND w);      // from the window's properties (dying ones too)
ICONBARITEM* item_of_window(HWND w);
FRAMEBARLIST* frame_list(HWND frame);

inline ICONBARRECORD* bar_data(LISTNODE* n) {
    return static_cast<ICONBARRECORD*>(list_node_data(n));
}
inline ICONBARITEM* item_data(LISTNODE* n) {
    return static_cast<ICONBARITEM*>(list_node_data(n));
}
inline LISTNODE* node_of(void* data) {
    return static_cast<LISTNODE*>(data) - 1;
}
std::vector<ICONBARITEM*> items_of(ICONBARRECORD* b);

inline bool floating(const ICONBARRECORD* b) {
    return b->position == ICONBAR_FLOATING;
}
inline bool hidden(const ICONBARRECORD* b) {
    return b->flags_b & IBB_HIDDEN;
}
bool is_combo(const ICONBARITEM* i);
inline bool button_wide(const ICONBARITEM* i) {
    return i->units <= 1;
}

inline RECT to_rect(const IBRECT& r) {
    return RECT{r.left, r.top, r.right, r.bottom};
}
inline IBRECT to_ibrect(const RECT& r) {
    return IBRECT{int16_t(r.left), int16_t(r.top), int16_t(r.right), int16_t(r.bottom)};
}

// ---- Notifications.
void notify(ICONBARRECORD* b, UINT msg, WPARAM wp, LPARAM lp);
// To the notify procedure, or sent to the frame when there is none.
void report(ICONBARRECORD* b, UINT msg, WPARAM wp, LPARAM lp);

// ---- Geometry (layout.cpp).
struct FloatMetrics {
    int f, g;  // frame strip width and height
    int k;     // caption height
    int m;     // menu box width
};
FloatMetrics float_metrics();
// Columns, rows and the five frame rectangles of a floating bar, and its
// window size.
void measure_floating(ICONBARRECORD* b);
// The window width of a floating bar as one row.
int one_row_width(ICONBARRECORD* b);
// Places the items of a bar where they belong.
void layout_items(ICONBARRECORD* b);
// Items added while the layout is held are placed together when it is let
// go, or before the bar is shown, painted, measured, moved, sized or loses an
// item, whichever comes first.
enum : uint16_t { IBA_ITEMS_PENDING = 0x02, IBA_HOLD_LAYOUT = 0x04 };
void settle_items(ICONBARRECORD* b);
// Columns for a floating bar of window width w, or rows for height h, while
// the sizing loop tracks an edge; the tracked rectangle anchored at the
// opposite edge of r.
RECT track_edge(ICONBARRECORD* b, int edge, const RECT& r);
// The snapping after the window of a floating bar was resized.
void snap_after_resize(ICONBARRECORD* b, int old_w, int old_h);
// Columns from a window width by the rule used after a resize.
void columns_from_width(ICONBARRECORD* b, int w);
// The window is sized and moved by the library itself.
struct SelfSizing {
    SelfSizing();
    ~SelfSizing();
};
bool self_sizing();

// ---- Bars (bars.cpp).
RECT docked_rect(HWND frame, const ICONBARRECORD* b, uint16_t position);
// Makes the bar window for the record's position at r (screen for a
// floating bar, frame client coordinates for a docked one); false when none
// could be made.
bool create_bar_window(ICONBARRECORD* b, const RECT& r);
void layout_docked(HWND frame);
HCURSOR help_cursor();
void read_window_rect(ICONBARRECORD* b);

// ---- Items (items.cpp).
bool make_item_window(ICONBARRECORD* b, ICONBARITEM* i, int x, int y);
void destroy_item_window(ICONBARITEM* i);
void free_item(ICONBARRECORD* b, ICONBARITEM* i);  // texts, units, node
void repaint_item(ICONBARITEM* i);
// A WM_COMMAND from an item window of the bar.
void item_command(ICONBARRECORD* b, ICONBARITEM* i, UINT code);
void drop_hover_hook();
// Forgets the hover hook without removing it (the window system was reset).
void forget_hover_hook();

// ---- The bar window (barwnd.cpp).
void paint_floating_frame(ICONBARRECORD* b);

}  // namespace qx::ibar
