// The drawing state of one rendering call and the drawing routines shared by
// the renderer's sources.
#pragma once
#include <cstdint>
#include <vector>

#include "form_internal.h"
#include "qxplat/gdi.h"

namespace qxform {

// Render flags.
enum : uint16_t {
    RF_RECT = 0x0001,
    RF_ELLIPSE = 0x0002,
    RF_LINE = 0x0004,
    RF_IMAGE = 0x0008,
    RF_LABEL = 0x0010,
    RF_DATAKINDS = 0x07E0,
    RF_CHANGED = 0x1000,
    RF_PRINT = 0x2000,
    RF_DESIGN = 0x4000,
    RF_BACKGROUND = 0x8000,
};

// Display-mode bits as drawing reads them.
enum : uint16_t {
    DM_FILL = 0x0001,
    DM_PAPER = 0x0002,
    DM_OUTLINE = 0x0004,
    DM_KIND = 0x0008,
    DM_ROUND = 0x0010,
    DM_SHADOW = 0x0020,
    DM_RAISED = 0x0040,
    DM_SUNKEN = 0x0080,
    DM_NOPRINT = 0x0100,
    DM_SYSTEM = 0x0200,
    DM_HIDDEN = 0x0400,
    DM_DISABLED = 0x0800,
    DM_CLEAR = 0x1000,
};

// A piece of a page's coverage list.
struct COVERPIECE {
    LISTNODE link;
    const void* owner;  // the page or an object
    uint16_t left, top, right, bottom;  // all inclusive
    uint16_t transparent;
};

// The font a state made, with the description it was made from.
struct StateFont {
    qxplat::HFONT handle = nullptr;
    char face[32] = {};
    uint8_t attr = 0, pitch_family = 0, charset = 0;
    uint16_t size = 0, ppi = 0;
};

struct RenderState {
    const FORMCONTEXT* ctx = nullptr;
    uint16_t ppix = 96, ppiy = 96;
    PAGERECORD* page = nullptr;
    FORMRECORD* form = nullptr;
    qxplat::HDC dc = nullptr;
    uint16_t flags = 0;
    uint32_t host_data = 0;
    FORMRECT clip{0, 0, kMaxCoord, kMaxCoord};
    StateFont font;
    // The attributes of the object being drawn.
    uint16_t dmode = 0;
    uint8_t pen = 1, paper = 0, outline = 1, line_style = 0, pattern = 0, step = 0;
    uint8_t attr = 0, align = 0, font_index = kNoFont;
    uint16_t point_size = 10;
    uint16_t section1 = 0, section2 = 0;

    // An update pass (RF_CHANGED): the pixels its drawings reached so far.
    // An object or bar left alone as unchanged that reaches them is drawn
    // whole again, as drawing the page whole draws it over them.
    std::vector<qxplat::RECT> drawn;

    bool printing() const { return flags & RF_PRINT; }
    bool design() const { return flags & RF_DESIGN; }
    COVERPIECE*& cursor() const { return reinterpret_cast<COVERPIECE*&>(page->coverage_cursor); }
};

// A state for a context, page and device context (ppi from the context, or
// the screen's without one).
void state_init(RenderState& s, const FORMCONTEXT* ctx, PAGERECORD* page, qxplat::HDC dc, uint16_t flags,
                uint32_t host_data);
void state_done(RenderState& s);  // deletes the state's font
// Loads the attributes of an object into the state.
void load_attrs(RenderState& s, FORMOBJECT* o);

// The render flag of an object kind.
uint16_t kind_bit(uint16_t type);
// Draws an object whole in an update pass (as a whole drawing of the page
// draws it) and notes what it reached.
uint16_t draw_whole(RenderState& s, FORMOBJECT* o);

// Pixels of a value in units, at the state's resolution.
inline int px_x(const RenderState& s, uint16_t v) { return to_px(s.ppix, v); }
inline int px_y(const RenderState& s, uint16_t v) { return to_px(s.ppiy, v); }
// An object's rectangle in pixels, right and bottom inclusive.
qxplat::RECT px_rect(const RenderState& s, const FORMRECT& r);
// A width in hundredths of an inch in pixels (0 gives 1).
int width_px(const RenderState& s, uint16_t hundredths);

// --- Library globals (render.cpp) ---------------------------------------------
qxplat::HBRUSH grey_brush();
bool strip_ready();
int image_print_mode();
uint16_t shadow_offset();
// Draws image `index` of the button strip stretched into a rectangle (exclusive edges).
void draw_strip_image(qxplat::HDC dc, int index, int x, int y, int w, int h);

// --- Coverage list (coverage.cpp) ---------------------------------------------
uint16_t build_coverage(RenderState& s);
bool object_visible(RenderState& s, FORMHEAD* o);
// The pixels a drawing of an object or bar may reach (its outline, bevel
// and shadow with it); right and bottom exclusive.
qxplat::RECT reach_px(const RenderState& s, FORMHEAD* h);
// In an update pass: whether an object or bar reaches what the pass drew,
// and the record of what a drawing reached.
bool reaches_drawn(const RenderState& s, FORMHEAD* h);
void note_drawn(RenderState& s, FORMHEAD* h);
void skip_pieces(RenderState& s, const void* owner);
// Grows a rectangle by 2/100 inch at the screen's resolution.
FORMRECT grow_rect(const FORMRECT& r);

// --- Primitives (prims.cpp) ---------------------------------------------------
qxplat::COLORREF pal(const RenderState& s, uint8_t index);
qxplat::COLORREF sys(int index);
void fill_solid(qxplat::HDC dc, const qxplat::RECT& r, qxplat::COLORREF c);  // exclusive edges
qxplat::HBRUSH fill_brush(const RenderState& s);
qxplat::HBRUSH pattern_brush(const RenderState& s, uint8_t pattern, qxplat::COLORREF fg, qxplat::COLORREF bg);
enum class Shape { Rect, Round, Ellipse };
void draw_rect(RenderState& s, qxplat::RECT r);  // rectangles and label backgrounds
void draw_rect_pieces(RenderState& s, qxplat::RECT r, const void* owner);
void draw_ellipse(RenderState& s, qxplat::RECT r);
void draw_shadow(RenderState& s, qxplat::RECT r, Shape shape);
void draw_bevel(RenderState& s, qxplat::RECT r, Shape shape, int width);
void draw_outline(RenderState& s, qxplat::RECT r, Shape shape, int width, qxplat::COLORREF colour);
void draw_sections(RenderState& s, qxplat::RECT r);
void draw_line(RenderState& s, qxplat::POINT a, qxplat::POINT b);

// --- Texts (text.cpp) ------------------------------------------------------
// Layout flags of a text block.
enum : uint16_t {
    TL_VCENTER = 0x01,
    TL_CENTER = 0x02,
    TL_WRAP = 0x04,
    TL_KEEPCOLOUR = 0x08,
    TL_PREFIX = 0x10,
    TL_WHOLE = 0x20,
    TL_GREY = 0x40,
    TL_DITHER = 0x80,
};
void select_font(RenderState& s);
void draw_text_block(RenderState& s, const char* text, size_t len, qxplat::RECT r, uint16_t layout);
void draw_grey_text(RenderState& s, const char* text, int len, unsigned format, bool dither, qxplat::RECT r);
void draw_styled_lines(RenderState& s, const void* record, qxplat::RECT r);
void draw_data_number(RenderState& s, uint16_t number, qxplat::RECT r);
int state_line_height(RenderState& s);  // the height of "M" in the state's font

// --- Object kinds (kinds.cpp) ----------------------------------------------------
uint16_t draw_object(RenderState& s, FORMOBJECT* o);
// The host's value of a data object or bar record (slot 1).
struct HostValue {
    void* value = nullptr;
    uint16_t word = 0;
    uint16_t flags = 0;
};
uint16_t host_value(RenderState& s, FORMHEAD* o, HostValue* v);
const char* display_string(DATAOBJECT* o);

// --- Lists and combos (listdraw.cpp) ----------------------------------------------
// The areas of a list or combo in pixels (right and bottom inclusive): f1,
// f2 and f8 are 1, 2 and 8 hundredths of an inch, R the row height.
struct ListAreas {
    int f1, f2, f8, R;
    qxplat::RECT obj, text, button, list, items;
    bool bar;  // more items than visible rows
};
ListAreas list_areas(const RenderState& s, DATAOBJECT* o, LISTEXT* x);
// The list's scroll bar (inclusive edges): the arrow height, the shaft
// between the arrows and the thumb's top (-1 without a thumb).
struct ListBar {
    qxplat::RECT bar, shaft;
    int arrow, thumb, travel;
};
bool list_bar(const RenderState& s, DATAOBJECT* o, LISTEXT* x, const ListAreas& a, ListBar* out);
// Whether a point (pixels) lies in a list's list area, or a combo's text
// field, button or open list.
bool list_hit_px(const ListAreas& a, DATAOBJECT* o, qxplat::POINT p);
// The combo text field inside its frame (exclusive right and bottom).
qxplat::RECT combo_field(const ListAreas& a);
uint16_t draw_list(RenderState& s, DATAOBJECT* o, const HostValue& v);
uint16_t draw_combo(RenderState& s, DATAOBJECT* o, const HostValue& v);
void draw_list_part(RenderState& s, DATAOBJECT* o, uint16_t mode);
// Partial redraws of a running list or combo (items mode).
void draw_list_rows(RenderState& s, DATAOBJECT* o, uint16_t first, uint16_t count);
void draw_list_view(RenderState& s, DATAOBJECT* o);  // scroll bar, heading row and rows
void draw_list_scroll(RenderState& s, DATAOBJECT* o);
void draw_combo_text_field(RenderState& s, DATAOBJECT* o);
// Opens or closes a combo's drop-down and draws the change.
void combo_toggle(RenderState& s, DATAOBJECT* o);
// Selects the item matching a text (the value column); 0 when none.
uint16_t match_item(DATAOBJECT* o, const char* text, bool first_visible);
uint16_t select_item(DATAOBJECT* o, uint16_t n, const char* text);
void clear_selection(DATAOBJECT* o);
LISTEXT* ext_of(DATAOBJECT* o);  // a copy's master's extension
LISTNODE* item_node(LISTEXT* x, uint16_t item, uint16_t column);  // column 0-based
uint16_t first_visible_column(const LISTEXT* x);                  // 0-based
bool has_visible_column(const LISTEXT* x);
// The selection of a list: membership, joining and leaving.
bool item_selected(DATAOBJECT* o, const LISTEXT* x, uint16_t n);
uint16_t sel_insert(DATAOBJECT* o, uint16_t n);
void sel_remove(DATAOBJECT* o, uint16_t n);

// --- Combo text editing (comboedit.cpp) ---------------------------------------------
// The edit buffer of a combo, made when missing (88).
uint16_t edit_buffer(DATAOBJECT* o);
// The text from an item (all selected, caret at the end) or from a text
// (selection cleared, caret kept), then fitted.
uint16_t edit_from_item(RenderState& s, DATAOBJECT* o, uint16_t item);
uint16_t edit_from_text(RenderState& s, DATAOBJECT* o, const char* text);
// Fits the text to the field as a whole new text.
void edit_fit(RenderState& s, DATAOBJECT* o);
// A key (virtual key) or character: 0 handled, 1 not handled.
uint16_t edit_key(RenderState& s, qxplat::HWND wnd, DATAOBJECT* o, unsigned vk, bool shift, bool ctrl);
uint16_t edit_char(RenderState& s, DATAOBJECT* o, uint8_t ansi);
// A press at a point (logical pixels) of the text field: the caret there
// and a selection dragged while the button is held. False when the point
// is not inside the field.
bool edit_press(RenderState& s, qxplat::HWND wnd, DATAOBJECT* o, qxplat::POINT at);
// The edit text inside the field (exclusive edges), with the selection and
// the caret while the object has its caret.
void draw_edit_text(RenderState& s, DATAOBJECT* o, const qxplat::RECT& field);

// --- Images (imagehooks.cpp) -----------------------------------------------------
uint16_t draw_picture(RenderState& s, FORMOBJECT* owner, uint16_t image, qxplat::RECT r, int options,
                      bool pieces);

// --- In-form scroll bars (sbardraw.cpp) -----------------------------------------
uint16_t draw_bar(RenderState& s, SBARRECORD* b, uint16_t pressed);

// --- Rendering (render.cpp) -------------------------------------------------------
uint16_t repaint_page_area(RenderState& s, const qxplat::RECT* px, uint16_t flags);

}  // namespace qxform
