// Helpers shared by the sources of the form library.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qx/form.h"

namespace qxform {

// Message numbers.
inline constexpr uint16_t kOk = 0;
inline constexpr uint16_t kTooLong = 33;     // "String too long"
inline constexpr uint16_t kBadParam = 41;    // "Invalid parameter"
inline constexpr uint16_t kNoMemory = 88;    // "Insufficient memory"
inline constexpr uint16_t kInternal = 89;    // "Internal error"
inline constexpr uint16_t kDbNoFit = 221;    // "Detail block will not fit on current page as specified"
inline constexpr uint16_t kDbMissing = 222;  // "Detail block information for data object doesn't exist"
inline constexpr uint16_t kBadType = 246;    // "Invalid object type"
inline constexpr uint16_t kOffPage = 247;    // "Specified coordinates are not on the page"
inline constexpr uint16_t kPageTooSmall = 255;
inline constexpr uint16_t kYes = 1000;
inline constexpr uint16_t kNone = 1001;
inline constexpr uint16_t kNo = 1002;
inline constexpr uint16_t kLineHandles = 1003;
inline constexpr uint16_t kEllipseHandles = 1004;

inline constexpr uint16_t kMaxCoord = 32000;
inline constexpr uint16_t kEmptyEdge = 32001;  // left edge of an empty rectangle
inline constexpr uint16_t kMaxName = 30;
inline constexpr uint16_t kMaxLabelText = 4000;
inline constexpr uint8_t kNoFont = 255;
inline constexpr uint16_t kAnyType = 0xFFFF;

// Notification operations.
inline constexpr uint16_t kOpCreated = 1;
inline constexpr uint16_t kOpDropped = 2;

// --- The display (display.cpp) ----------------------------------------------

// Pixels per inch of the screen, read once from a "DISPLAY" information context.
uint16_t screen_ppi_x();
uint16_t screen_ppi_y();
// Scroll-arrow width and height in units (rounded up).
uint16_t arrow_width_units();
uint16_t arrow_height_units();

// --- Units and request words (units.cpp) -------------------------------------

uint16_t conv_out(uint16_t mode, uint16_t ppi, uint16_t v);
uint16_t conv_start(uint16_t mode, uint16_t ppi, uint16_t u);
uint16_t conv_end(uint16_t mode, uint16_t ppi, uint16_t u);
inline uint16_t out_x(const FORMCONTEXT* c, uint16_t v) { return conv_out(c->unit_mode, c->ppi_x, v); }
inline uint16_t out_y(const FORMCONTEXT* c, uint16_t v) { return conv_out(c->unit_mode, c->ppi_y, v); }
inline uint16_t start_x(const FORMCONTEXT* c, uint16_t u) { return conv_start(c->unit_mode, c->ppi_x, u); }
inline uint16_t start_y(const FORMCONTEXT* c, uint16_t u) { return conv_start(c->unit_mode, c->ppi_y, u); }
inline uint16_t end_x(const FORMCONTEXT* c, uint16_t u) { return conv_end(c->unit_mode, c->ppi_x, u); }
inline uint16_t end_y(const FORMCONTEXT* c, uint16_t u) { return conv_end(c->unit_mode, c->ppi_y, u); }

// Units to pixels (truncated) and pixels back (mode 2; negative pixels count as 0).
inline int to_px(uint16_t ppi, uint16_t v) { return int(uint32_t(ppi) * v / 1000u); }
uint16_t px_start(uint16_t ppi, int p);
uint16_t px_end(uint16_t ppi, int p);
// One axis of a line's two points: equal values both take the start
// conversion, else the smaller the start and the larger the end conversion.
void line_axis(uint16_t mode, uint16_t ppi, uint16_t a, uint16_t b, uint16_t* oa, uint16_t* ob);

// Display-mode options and their 32-bit request pairs.
uint16_t apply_dmode(uint16_t options, uint32_t request);
uint32_t dmode_request(uint16_t options);
// Text attributes and alignment and their request bits.
bool apply_textattr(uint8_t* attr, uint8_t* alignment, uint16_t request);  // true: alignment requested
uint16_t textattr_request(uint8_t attr, uint8_t alignment);

// Rectangles.
inline FORMRECT empty_rect() { return {kEmptyEdge, 0, 0, 0}; }
inline bool is_empty(const FORMRECT& r) { return r.left > kMaxCoord; }
void rect_union(FORMRECT& a, const FORMRECT& b);

// --- Records (records.cpp) -----------------------------------------------

template <class T>
inline T* rec(LISTNODE* n) {
    return n ? static_cast<T*>(reinterpret_cast<FORMHEAD*>(n)) : nullptr;
}
template <class T>
inline T* node_as(LISTNODE* n) {
    return reinterpret_cast<T*>(n);
}
inline LISTNODE* node(FORMHEAD* h) { return &h->link; }

inline FORMOBJECT* first_obj(PAGERECORD* p) { return rec<FORMOBJECT>(p->objects.first); }
inline FORMOBJECT* last_obj(PAGERECORD* p) { return rec<FORMOBJECT>(p->objects.last); }
inline FORMOBJECT* next_obj(FORMOBJECT* o) { return rec<FORMOBJECT>(o->link.next); }
inline FORMOBJECT* prev_obj(FORMOBJECT* o) { return rec<FORMOBJECT>(o->link.prev); }
inline PAGERECORD* first_page(FORMRECORD* f) { return rec<PAGERECORD>(f->pages.first); }
inline PAGERECORD* next_page(PAGERECORD* p) { return rec<PAGERECORD>(p->link.next); }
inline DETAILBLOCK* first_block(FORMRECORD* f) { return rec<DETAILBLOCK>(f->blocks.first); }
inline DETAILBLOCK* next_block(DETAILBLOCK* b) { return rec<DETAILBLOCK>(b->link.next); }
inline SBARRECORD* first_bar(PAGERECORD* p) { return rec<SBARRECORD>(p->sbars.first); }
inline SBARRECORD* next_bar(SBARRECORD* s) { return rec<SBARRECORD>(s->link.next); }

inline bool is_data_type(uint16_t t) { return (t >= FT_OPTION && t <= FT_TEXTBOX) || t == FT_LIST || t == FT_COMBO; }
inline bool is_object_type(uint16_t t) { return (t >= FT_RECTANGLE && t <= FT_TEXTBOX) || t == FT_LIST || t == FT_COMBO; }
inline bool is_data(const FORMHEAD* h) { return h && is_data_type(h->type); }
inline DATAOBJECT* as_data(FORMHEAD* h) { return is_data(h) ? static_cast<DATAOBJECT*>(h) : nullptr; }
inline bool is_member(const FORMHEAD* h) {
    return is_data(h) && (static_cast<const DATAOBJECT*>(h)->data_flags & DF_MEMBER);
}
inline bool is_master(const FORMHEAD* h) {
    return is_data(h) && (static_cast<const DATAOBJECT*>(h)->data_flags & DF_MASTER);
}
inline bool is_copy(const FORMHEAD* h) { return is_member(h) && !is_master(h); }

// The record size of a type (0 for types with no record); data objects
// without their host bytes.
size_t record_size(uint16_t type);
// The whole size of an object, the host's bytes included.
size_t full_size(const FORMOBJECT* o);

FORMRECORD* form_of(const FORMHEAD* h);
inline void mark_modified(FORMRECORD* f) {
    if (f) f->flags |= FF_MODIFIED;
}
void* alloc(FORMRECORD* f, size_t size);  // zeroed, null on failure
void release(void* block);                 // null allowed
char* copy_text(FORMRECORD* f, const char* text, size_t len);  // len characters and a NUL
// Copies at most `limit` characters into a fixed field, the rest cleared.
void copy_field(char* dst, size_t size, const char* src, size_t limit);
template <size_t N>
inline void copy_field(char (&dst)[N], const char* src, size_t limit = N - 1) {
    copy_field(dst, N, src, limit);
}
uint32_t new_serial(FORMRECORD* f);
FORMOBJECT* find_serial(PAGERECORD* p, uint32_t serial);

// Notification through slot 3 (nothing when marked not to notify).
uint16_t notify(const FORMCONTEXT* ctx, FORMHEAD* h, uint16_t op);
// Notification of a drop that marks the record whatever the answer.
uint16_t notify_drop(const FORMCONTEXT* ctx, FORMHEAD* h);

// Sets or removes a record's name (33 beyond 30 characters, 88).
uint16_t set_name(FORMHEAD* h, const char* name, size_t len);

// Frees what an object owns (name, texts, name block, string, list data,
// combo edit text, picture); the record stays. Shared records own nothing.
void free_owned(FORMOBJECT* o);
// A byte copy of an object (host bytes included when asked); null on failure.
FORMOBJECT* byte_copy(FORMRECORD* f, const FORMOBJECT* o, bool with_extra);
// A copy owning copies of the name, texts, name block, string, list and
// combo data, its run-time fields cleared; an image shares its name and
// picture. Null on failure.
FORMOBJECT* deep_copy(FORMRECORD* f, const FORMOBJECT* o);
// Whether a copy made by deep_copy owns its data (all but images).
inline bool deep_owns(const FORMOBJECT* o) { return o->type != FT_IMAGE; }
// Moves the owned pointers (and their lengths) of one object to another
// record of the same type.
void take_owned(FORMOBJECT* dst, const FORMOBJECT* src);
// Frees the owned blocks of `old` that `keep` does not use.
void free_owned_except(FORMOBJECT* old, const FORMOBJECT* keep);

// The page's coverage list is emptied by every change to its objects.
void coverage_clear(PAGERECORD* p);

// Linking objects into a page.
void link_after(PAGERECORD* p, FORMOBJECT* o, FORMOBJECT* after);  // null: at the front
void link_before(PAGERECORD* p, FORMOBJECT* o, FORMOBJECT* before);  // null: at the end
void link_last(PAGERECORD* p, FORMOBJECT* o);
void unlink(PAGERECORD* p, FORMOBJECT* o);
uint32_t position_of(PAGERECORD* p, const FORMOBJECT* o);  // 0-based; ~0 when absent

// Attribute fields by type (null when the type has none).
uint8_t* pen_of(FORMOBJECT* o);
uint8_t* paper_of(FORMOBJECT* o);
uint8_t* outline_of(FORMOBJECT* o);
uint8_t* font_of(FORMOBJECT* o);
uint16_t* size_of(FORMOBJECT* o);
uint8_t* attr_of(FORMOBJECT* o);
uint8_t* align_of(FORMOBJECT* o);

// --- Font table (fonts.cpp) ------------------------------------------------

// The index of a font in the form's table, appended when missing; 255 for no
// face, a full table or no memory.
uint8_t font_index(FORMRECORD* f, const char* face, uint8_t pitch_family, uint8_t charset, uint8_t flag);
uint8_t font_index(FORMRECORD* f, const FONTLISTENTRY* e);
FORMFONT* font_at(FORMRECORD* f, uint8_t index);

// --- Geometry, selection and redraw (select.cpp) -----------------------------

FORMRECT span(const FORMOBJECT* o);  // a line's points ordered
FORMRECT redraw_area(const FORMHEAD* h);
void add_dirty(PAGERECORD* p, const FORMRECT& r);
void mark_dirty(FORMHEAD* h);
void recompute_selection(PAGERECORD* p);
void grow_selection_area(FORMRECT& r);  // by 25 all round and 100 more right and bottom
// Selects or deselects an object and the objects of its place in every copy
// of its block; the union of their areas goes into `changed` when given.
void set_selected(FORMOBJECT* o, bool on, FORMRECT* changed);
uint32_t selected_count(PAGERECORD* p, bool data_only);

// --- Text measuring (textfit.cpp) --------------------------------------------

// The lines of a text as they are drawn: a line ends at CR (a second CR
// and an LF after it go with it) or at the end; at most 240 characters each.
inline constexpr size_t kMaxLine = 240;
std::vector<std::string> text_lines(const char* text, size_t len);

struct TextSize {
    int ascent = 0, width = 0, height = 0;
};
// The LOGFONT of a font description.
void make_logfont(const char* face, uint8_t pitch_family, uint8_t charset, uint16_t size, uint8_t attr,
                  uint16_t ppi_y, qxplat::LOGFONT* lf);
// Measures a text (OEM) in an object's font on the screen at the given
// vertical resolution; false when no font could be made.
bool measure_text(FORMRECORD* f, uint8_t font, uint16_t size, uint8_t attr, uint16_t ppi_y, const char* text,
                  size_t len, TextSize* out);
// Height of "M" in an object's font (0 when unknown).
int em_height(FORMRECORD* f, uint8_t font, uint16_t size, uint8_t attr, uint16_t ppi_y);
// Sets or clears a text box's single-line flag from its height.
void text_box_lines(const FORMCONTEXT* ctx, DATAOBJECT* o);
// Fits a label to its text (right and bottom).
void fit_label_measure(const FORMCONTEXT* ctx, LABELOBJECT* l);
// Breaks a label's text at its width with soft breaks (CR CR LF); 88 when
// the new text can't be had (the old text stays).
uint16_t fit_label_break(const FORMCONTEXT* ctx, LABELOBJECT* l);
// Wraps then fits the height only.
void fit_label_height(const FORMCONTEXT* ctx, LABELOBJECT* l);
// Places a label at a reference point: rectangle and offset from its text.
void place_label_at(const FORMCONTEXT* ctx, LABELOBJECT* l, uint16_t x, uint16_t y);

// --- Lists, combos and images (listext.cpp, imagehooks.cpp) -----------------

uint16_t list_make_default(FORMRECORD* f, DATAOBJECT* o);
LISTEXT* list_clone(FORMRECORD* f, const LISTEXT* e);  // null on failure
void list_free(LISTEXT* e);
void list_layout(const FORMCONTEXT* ctx, DATAOBJECT* o);
// Whether a point (units) lies in a list's list area or a combo's text field or open list.
bool list_hit_area(const FORMCONTEXT* ctx, DATAOBJECT* o, uint16_t x, uint16_t y);
uint16_t combo_edit_make(FORMRECORD* f, DATAOBJECT* o);
COMBOEDIT* combo_edit_clone(FORMRECORD* f, const COMBOEDIT* e);
void combo_edit_free(COMBOEDIT* e);
// Reads a picture into an image object (the file named by text, with options).
uint16_t image_load(const FORMCONTEXT* ctx, IMAGEOBJECT* img, const char* file, uint16_t options);
void image_empty(IMAGEOBJECT* img);
void image_release(IMAGEOBJECT* img);
// The option letters of an image (at most 8 and a NUL).
void image_letters(uint16_t options, char* buffer);
// The row index of a list made anew from its items.
void list_rebuild_index(FORMRECORD* f, LISTEXT* x);

// --- Data objects (dataobj.cpp) ------------------------------------------------

DATAOBJECT* master_of(DATAOBJECT* o);  // itself outside blocks; null when the block is missing
uint16_t highest_data_number(FORMRECORD* f);
void write_through(DATAOBJECT* master);  // masters' data to every copy of the place
uint16_t set_field_name(DATAOBJECT* o, const char* name, int16_t element);
uint16_t set_file_name(DATAOBJECT* o, const char* name);
uint16_t set_formula(DATAOBJECT* o, const char* text, int32_t len);
uint16_t set_string(DATAOBJECT* o, const char* text, int32_t len);
void close_number_gap(FORMRECORD* f, uint16_t number);
void open_number_gap(FORMRECORD* f, uint16_t number);
std::vector<DATAOBJECT*> data_objects(FORMRECORD* f);  // every data object, pages in order

// --- Detail blocks (detail.cpp) ----------------------------------------------

DETAILBLOCK* find_block(FORMRECORD* f, uint16_t number);
DETAILBLOCK* block_of(DATAOBJECT* o);
// The objects of a block on its page in list order: masters, then the copies.
std::vector<DATAOBJECT*> block_objects(DETAILBLOCK* b);
// The objects of the place of a data object in every copy (master first).
std::vector<DATAOBJECT*> place_objects(DATAOBJECT* o);
std::vector<DETAILBLOCK*> descendants(DETAILBLOCK* b);  // children before grandchildren
std::vector<DETAILBLOCK*> group_blocks(DETAILBLOCK* top);  // the block and its descendants
uint32_t total_copies(DETAILBLOCK* b);  // with all ancestors
uint32_t ancestors_product(DETAILBLOCK* b);  // rows x columns of all ancestors (1 at the top)
DETAILBLOCK* top_ancestor(DETAILBLOCK* b);
bool has_masters(DETAILBLOCK* b);
// Takes an object's place out of its block without dropping undo steps.
uint16_t drop_db_place(const FORMCONTEXT* ctx, DATAOBJECT* o);
uint16_t layout_block(DETAILBLOCK* b);
uint16_t regenerate_block(const FORMCONTEXT* ctx, DETAILBLOCK* b);
uint16_t drop_block(const FORMCONTEXT* ctx, DETAILBLOCK* b);
void cleanup_empty_blocks(const FORMCONTEXT* ctx, FORMRECORD* f);
// Copy k's offset in display pixels; kNone beyond the last copy or the guard.
uint16_t copy_offset(DETAILBLOCK* b, uint32_t k, int* dx, int* dy);

// --- Links (links.cpp) --------------------------------------------------------

void cleanup_stale_links(FORMRECORD* f);
uint16_t link_check(FORMRECORD* f, DETAILBLOCK* b);  // 0 joined, 1001 not

// --- Entry order (order.cpp) -----------------------------------------------------

void number_group(DETAILBLOCK* top, uint16_t first);
uint32_t group_size(DETAILBLOCK* top);
void recompute_group_numbers(DETAILBLOCK* b);
void default_order(FORMRECORD* f);

// --- Undo (undo.cpp) -------------------------------------------------------------

uint16_t undo_open(PAGERECORD* p, uint16_t kind);
void undo_drop_page(PAGERECORD* p);
void undo_drop_form(FORMRECORD* f);
void undo_forget(PAGERECORD* p, uint32_t serial);  // a kind-4 record of an object taken back

// --- Editing (edit.cpp) ------------------------------------------------------------

struct DeleteNotes {
    bool data = false;
    bool members = false;
};
// Deletes one object (forms, pages and blocks by their own drops).
uint16_t delete_object(const FORMCONTEXT* ctx, FORMHEAD* h, DeleteNotes* notes, bool close_gap = true);
// Tells the host and frees one object as it stands (no block handling).
uint16_t remove_raw(const FORMCONTEXT* ctx, FORMOBJECT* o, bool close_gap);
void after_delete(const FORMCONTEXT* ctx, FORMRECORD* f, PAGERECORD* p, const DeleteNotes& notes);
// Moves the selected objects (or one object) to the front or back.
uint16_t restack(PAGERECORD* page, bool to_front, FORMOBJECT* only);


// --- Scroll-bar records (sbar.cpp) -----------------------------------------------

uint16_t rebuild_bars(PAGERECORD* p);
void place_bars(PAGERECORD* p);
void rebuild_all_bars(FORMRECORD* f);
void drop_block_bars(FORMRECORD* f, uint16_t number);
// A new bar's layout for a height in units: style, width and button height.
void bar_layout(uint16_t height, bool navigation, uint16_t* style, uint16_t* width, uint16_t* button_height);

// --- Clipboard text of run-time controls (clipboard.cpp) ----------------------------

uint16_t clip_text_in(qxplat::HWND owner, char* buffer, uint16_t length);
uint16_t clip_text_out(qxplat::HWND owner, const char* buffer, uint16_t length);

// --- Pages (forms.cpp) -----------------------------------------------------------

void default_palette(qxplat::PALETTEENTRY* entries);

}  // namespace qxform
