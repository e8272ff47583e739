// What the data views keep per file and per window, the metrics of the
// display font measured by the last painting, and the routines the views
// share among themselves.
#pragma once
#include <string>
#include <cstdint>
#include <vector>

#include "qx/fileengine.h"
#include "qx/wincontext.h"
#include "qxplat/wintypes.h"

namespace qx::formview {

// A file's view positions and its label width (its field selection is the
// file layer's).
struct ViewFile {
    uint16_t hscroll = 0, vscroll = 0;  // first column and line of the painted views
    uint16_t label_width = 15;          // record view labels, in characters
    bool rows_filled = false;           // the table's rows hold the records shown
    FIELDREC* first_shown = nullptr;    // the first field a view shows
    int32_t first_number = 0;           // its number among the shown fields
    uint16_t page_first_row = 0;        // character-mode page view
    const LISTNODE* owner_fields = nullptr;  // the file's first field when the state was made
};

// A window's extents, visible cells and scroll-bar bits.
struct ViewWindow {
    uint16_t hextent = 0, vextent = 0;
    uint16_t visible_columns = 0, visible_rows = 0;
    uint8_t bars = 0x01;  // 0x01 automatic, 0x02 horizontal shown, 0x04 vertical shown
    qxplat::HWND owner = nullptr;  // the window the state was made for
};

enum : uint8_t { VB_AUTO = 0x01, VB_HORZ = 0x02, VB_VERT = 0x04 };

// Painted-view bits of the window flags.
enum : uint16_t { PV_RECORD = 0x01, PV_TABLE = 0x02, PV_PAGE = 0x04 };

// Character cells of the display font.
struct ViewMetrics {
    int char_width = 8, cap_width = 8, text_height = 16, line_height = 18;
};
extern ViewMetrics g_metrics;

ViewFile& view_file(FILEOBJECT* file);
void forget_view_file(FILEOBJECT* file);
ViewWindow& view_window(WINDOWCONTEXT* window);

// The window shows its views painted with the display font.
inline bool painted(const WINDOWCONTEXT* w) { return (w->view & WCV_DISPLAY_FONT) != 0; }
// A field's text is of the text type; its type word.
bool is_text_field(const FIELDREC* field);
bool is_multiline_text(const FIELDREC* field);

// The shown field before field (none at the start).
FIELDREC* prev_view_field(FILEOBJECT* file, FIELDREC* field);
// The count of the shown fields.
uint32_t shown_field_count(FILEOBJECT* file);
// Field names are shown by the data views.
bool field_names_shown();

// Character-mode views (textview.cpp).
void show_text_view(WINDOWCONTEXT* window);
void write_view_fields(uint16_t flags);
void write_view_field(FIELDREC* field, uint16_t header, uint16_t line);
uint16_t scroll_text_view(int32_t n);

// Painted views (paint.cpp).
void paint_data_view(WINDOWCONTEXT* window, qxplat::HDC dc, uint16_t request);
uint16_t hscroll_data_view(WINDOWCONTEXT* window, uint16_t kind, uint16_t position, bool outlines);
uint16_t vscroll_data_view(WINDOWCONTEXT* window, uint16_t kind, uint16_t position, bool outlines);
void clear_marked_rows(WINDOWCONTEXT* window);
uint16_t set_row_cursor(WINDOWCONTEXT* window, CURSORREC* cursor, bool discard);
void fill_table_rows(WINDOWCONTEXT* window);
uint16_t data_view_click(WINDOWCONTEXT* window, int x, int y, uint16_t kind);

// The in-place editor (edit.cpp): 1 when a field was reached; the page
// view's reading order.
uint16_t edit_view_record();
FIELDREC* NEXTPAGEFIELD(WINDOWCONTEXT* window, FIELDREC* after);
FIELDREC* PREVPAGEFIELD(WINDOWCONTEXT* window, FIELDREC* before);

// Layout editing (layout.cpp): a column's width (at least 1; 1 when it
// changed), a shown field moved before or after a target (the selection
// switched on with all shown fields first), a page-view field's place
// (painted: refused with a beep when it meets another field), the
// character-mode place test (0 free, -1 not), the tracked box and the
// table's layout editor.
// The six layout bytes of a view field kept before a change, and the change
// recorded against them while a macro is being recorded (flags 0x100 all
// six, 4 page place, 2 column width).
void SAVEFIELDLAYOUT(uint8_t* copy, const FIELDREC* field);
void record_field_layout(const uint8_t* copy, FIELDREC* field, uint16_t flags);
// The shown fields' order before a move (null while the selection is off),
// recorded after it when it changed.
struct FieldOrder {
    bool was_on = false;
    std::string names;
    const char* old() const { return was_on ? names.c_str() : nullptr; }
};
FieldOrder keep_field_order(FILEOBJECT* file);
void record_field_order(FILEOBJECT* file, const FieldOrder& before);
uint16_t set_column_width(FIELDREC* field, int width);
uint16_t move_view_field(FILEOBJECT* file, FIELDREC* field, FIELDREC* target);
bool page_place_free(FILEOBJECT* file, FIELDREC* field, int row, int column);
uint16_t place_page_field(FILEOBJECT* file, FIELDREC* field, int row, int column);
int16_t PAGEPLACEFREE(FILEOBJECT* file, int column, int row, int extent, FIELDREC* field);
int16_t TRACKLAYOUTBOX(WINDOWCONTEXT* window, qxplat::HDC dc, qxplat::SIZE* size, qxplat::POINT* pos, bool keep_inside,
                       const qxplat::RECT& bounds, int mode, bool outlines, bool* escaped = nullptr);
void EDITTABLELAYOUT(WINDOWCONTEXT* window, int column_start, uint16_t kind, FIELDREC* field);
// The mouse kept within a rectangle of the client area while a box is tracked.
void CONFINECURSOR(WINDOWCONTEXT* window, int left, int top, int right, int bottom);
// The record view's layout from a field whose top is at field_top (kind 1
// height, 3 move) and the page view's (mode 0 move, 1 height, 2 width).
void EDITRECORDLAYOUT(WINDOWCONTEXT* window, int field_top, uint16_t kind, FIELDREC* field);
void EDITPAGELAYOUT(WINDOWCONTEXT* window, int mode, FIELDREC* field);
uint16_t edit_painted_view(WINDOWCONTEXT* window, FIELDREC* field);
// Character-mode layout editing (textlayout.cpp): the text area's lines
// shifted from a column to another, the tracked grid box, the drag (kind
// below 0 the keyboard command, 0 a drag, 1 a double click).
void SHIFTTEXTCOLUMNS(WINDOWCONTEXT* window, int to, int from);
int16_t TRACKTEXTBOX(WINDOWCONTEXT* window, int* column, int* row, int width, int height, int label, bool horizontal,
                     int least, qxplat::POINT anchor);
int DRAGVIEWFIELD(WINDOWCONTEXT* window, int column, int row, int kind);
// A cursor shape of the views (15000 to 15023), loaded once.
qxplat::HCURSOR view_cursor(uint16_t id);

}  // namespace qx::formview
