// The Object Properties window: its lists (classes, live objects, member
// lines under a filter), the line texts, the setting of values with the
// settings write and the recorded statements, and the window itself.
//
// The lists are built here as plain vectors of lines, free of any window,
// so that the window only shows them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "objects/core/model.h"
#include "qxplat/wintypes.h"

namespace qx::objects::propwindow {

using core::MODELOBJECT;
using core::OBCLASSDESC;
using core::OBJECT;
using core::OBMEMBER;

// Filters of the member list, in the order of their strings 20940-20950.
enum Filter : uint16_t {
    FILTER_ALL,
    FILTER_PROPERTIES,
    FILTER_METHODS,
    FILTER_OBJECTS,
    FILTER_EVENTS,
    FILTER_TEXT,
    FILTER_COLOR,
    FILTER_FONT,
    FILTER_STYLE,
    FILTER_SIZE,
    FILTER_OTHER,
};
inline constexpr uint16_t kFilterCount = 11;
inline constexpr uint16_t kFilterFirstString = 20940;

// Whether a member passes the filter; slot_class is the class of the slot's
// object for a slot member (null otherwise).
bool filter_passes(uint16_t filter, const OBMEMBER* member, const OBCLASSDESC* slot_class);

// Line texts: mode bits 0x01 the name, 0x02 the value, 0x04 the value's
// label. 0 or a message number.
enum : uint16_t { LT_NAME = 0x01, LT_VALUE = 0x02, LT_LABEL = 0x04 };
uint16_t OBPROPLINETEXT(uint16_t mode, std::string* out, OBMEMBER* member, OBJECT* object);

// One entry of a list: its text and its data (a class, an object, a member).
struct ListEntry {
    std::string text;
    void* data = nullptr;
};

// The class list: the listed classes in pre-order (the list box sorts).
std::vector<ListEntry> OBPROPFILLCLASSES(MODELOBJECT* model);
// The object list of a class and its selected entry (-1: none); sets the
// class shown.
std::vector<ListEntry> OBPROPFILLOBJECTS(MODELOBJECT* model, OBCLASSDESC* desc, int* selected);

// The member lines of an object (or, with none, of the Model's class
// shown), sorted as the list shows them. no_object tells that no live
// object is listed (lines of names alone, data null).
std::vector<ListEntry> member_lines(MODELOBJECT* model, uint16_t filter, OBJECT* object, bool* no_object);
// Sorts lines as the list box does (ignoring case).
void sort_lines(std::vector<ListEntry>* lines);

// A slot line: 0 with the member resolved from the line's ".", 1 for the
// slot line itself (its object's first member), 2 when it cannot be had.
uint16_t OBPROPRESOLVESLOT(OBJECT* object, OBMEMBER* slot, const std::string& line, OBJECT** slot_object,
                           OBMEMBER** member);

// Sets a property as the window does: the object's own setter, then the
// settings write (for the application object, Printer and Comms) and,
// while the recorder runs, the recorded statements. 0 or a message number.
uint16_t OBPROPSETVALUE(OBJECT* object, OBMEMBER* member, const DMLVALUE* value);
// The value the window sets for a text typed or chosen on a member's line
// (choice: the text is an entry "value=label").
uint16_t value_from_text(const OBMEMBER* member, const std::string& text, bool choice, DMLVALUE* out,
                         std::string* storage);
// The Record button's statements.
void OBPROPRECORDALL(OBJECT* object);
void OBPROPRECORDONE(OBJECT* object, OBMEMBER* member);

// Member marks of the window: a slot shown expanded.
inline constexpr uint8_t kExpanded = 0x80;
// The longest text the text editor takes.
inline constexpr uint16_t kEditorLimit = 190;

// ---- The window ----
bool is_open();
// Opens the window or brings it forward: 0 or a message number.
uint16_t OBPROPWINDOWOPEN();
// Shows, hides, enables or disables the window for the run state; 0 when closed.
uint16_t OBPROPWINDOWSHOW();
void OBPROPWINDOWREFRESH(OBJECT* object);
void OBPROPWINDOWRESET();
void window_rect_changed();
void OBPROPWINDOWGOTO(OBJECT* object);
void OBPROPWINDOWCLOSE();
qxplat::HWND window_handle();
uint16_t OBPROPFILLMEMBERS(int top, OBMEMBER* member, OBJECT* object);
uint16_t OBPROPSHOWOBJECT(int top, OBMEMBER* member, OBJECT* object);
uint16_t OBPROPOPENEDITOR(qxplat::HWND list, int line);
uint16_t OBPROPCLOSEEDITOR();
uint16_t selected_class(std::string* out);
uint16_t selected_object(std::string* out);
uint16_t select_class(const std::string& name);
uint16_t select_object(const std::string& name);

// ---- The colour picker ----
// Cells of 18 pixels, 8 to a row, 6 rows shown; the first shown row runs
// from 0 to 26 (32 rows of the 256 palette entries).
inline constexpr int kPickerCell = 18, kPickerColumns = 8, kPickerRows = 6, kPickerLastTop = 26;
inline constexpr int kPickerWidth = 145, kPickerHeight = 110;
// The index after an arrow key (-1: not an arrow).
int picker_key(int index, unsigned vk);
// The shown cell under a client point, or -1 (outside, or a cell's border).
int picker_hit(int x, int y);
// The row shown first for a selected index.
int picker_first_row(int index);
// Runs the picker under the anchor's bottom right corner (screen, packed
// as x | y << 16) on the palette of the object's page: the value becomes
// the chosen index, or stays the old colour. 0 or a message number.
uint16_t OBCOLOURPICKER(int32_t right_bottom, OBJECT* object, DMLVALUE* value);

}  // namespace qx::objects::propwindow
