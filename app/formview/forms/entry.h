// Data entry in open forms: the entry loop, the editing of one data object,
// storing what was typed, new detail records and their link fields, moving
// from object to object, and saving the records the form changed.
#pragma once
#include <cstdint>
#include <string>

#include "formview/forms/forminstance.h"
#include "qxplat/wintypes.h"

// Key codes that end the edit of one object.
enum : uint16_t {
    EK_NONE = 0,
    EK_PREVIOUS = 10,
    EK_NEXT = 13,
    EK_MESSAGE = 26,       // another message ended the edit (a click, a menu)
    EK_ESCAPE = 27,
    EK_NEXTOUT = 431,      // next object outside the current block
    EK_PREVOUT = 432,
    EK_UP = 435,
    EK_DOWN = 436,
    EK_SHIFTTAB = 443,
    EK_NEXTELEMENT = 450,
    EK_PREVELEMENT = 451,
    EK_UNDO = 458,
    EK_BREAK = 459,
};

// The control id of the window's field edit control.
inline constexpr int kFieldEditId = 1000;

// One range of the entry list.
struct ENTRYRANGE {
    DATAOBJECT* current;
    int16_t count;       // 0 the whole form; -1 replaced by another request
    uint16_t free_move;  // a go-to request or click may move anywhere
    uint16_t low, high;  // data numbers covered
};

// Options of SAVEFORMRECORDS.
enum : uint16_t { SFR_NOFLUSH = 0x01, SFR_KEEPLOCK = 0x10 };

extern "C" {
// The binding store of a window: a text stored into a form's binding as if
// typed, with the window made current; a binding of a block row has its
// files moved to the row's records for the while (unless the form keeps
// saved positions). 0 or the error.
uint16_t STOREWINDOWBINDING(WINDOWCONTEXT* window, FORMINSTANCE* instance, BINDINGNODE* node, const char* text,
                            uint16_t length);

// The data number of the data object at a point of the current window's form
// (x in the high word, y in the low word, window pixels): 0 when none.
uint16_t FORMDEONUMATPOS(uint32_t point, uint16_t* number);
// The entry loop: 0 or the error; *changed when a value was stored.
uint16_t ENTERFORMDATA(DATAOBJECT* first, uint16_t by_click, int16_t count, uint16_t free_move, uint16_t* changed);
// Stores a typed text where the binding points (recalc_all: every
// calculated read-only field of the file too): 0 or the error.
uint16_t STOREFORMVALUE(FORMINSTANCE* instance, BINDINGNODE* node, const char* text, uint16_t length,
                        uint16_t recalc_all);
// Creates the records an empty detail row needs before a value is stored in
// it, with their link fields filled from the master.
uint16_t COMPLETENEWRECORDS(FORMINSTANCE* instance, BINDINGNODE* node);
// Fills the link fields of file in a row (null: every link of the form).
uint16_t FILLLINKFIELDS(FORMINSTANCE* instance, DATATREENODE* node, uint16_t row, FILEOBJECT* file,
                        uint16_t fill_empty_only);
// Switches a variable or formula binding on or off and runs its code
// (reference: the form's object reference, or null): 0 or the error.
uint16_t SWITCHBINDING(FORMINSTANCE* instance, BINDINGNODE* node, void* reference, uint16_t on);
// Re-evaluates every binding that shows the variable.
uint16_t VARIABLECHANGED(FORMINSTANCE* instance, VARRECORD* variable);
// The object a key code leads to (null: none); 89 for other codes.
uint16_t NEXTFORMOBJECT(FORMINSTANCE* instance, DATAOBJECT* object, uint16_t code, uint16_t any,
                        DATAOBJECT** out);
// Whether the key (Tab, Return, Shift+Tab, the arrows) leaves the last
// (first) shown row of a detail block that can move by a row: *direction
// 1 down, -1 up.
uint16_t ISROWSCROLLCONTROL(FORMINSTANCE* instance, DATAOBJECT* object, uint16_t code, int16_t* direction);
// Moves the block by one row and gives the row's first object that can be
// entered (null when the rows did not move).
uint16_t SCROLLBLOCKROWS(FORMINSTANCE* instance, DATATREENODE* node, uint16_t row, int16_t direction,
                         DATAOBJECT** out);
// Whether the object's block row can take entry.
uint16_t ROWAVAILABLE(BINDINGNODE* node);
// The window's field edit control over an object.
uint16_t CREATEFIELDEDIT(FORMINSTANCE* instance, DATAOBJECT* object, const char* text, int16_t click_x,
                         int16_t click_y);
uint16_t PLACEFORMEDIT(FORMINSTANCE* instance);
// The same for a given focused object.
uint16_t PLACEFORMEDITFOR(FORMINSTANCE* instance, DATAOBJECT* focus);
// Locks the current records of the window's files marked for it.
uint16_t LOCKFORMFILES(FORMINSTANCE* instance);
// Reads again the detail blocks whose link the changed field's value leads
// (the child blocks of its row, or the form's top-level blocks).
uint16_t RELINKBLOCKS(FORMINSTANCE* instance, BINDINGNODE* node);
// New records for the form's files (1 blank, 2 a duplicate of the main one).
uint16_t BLANKFORM(uint16_t kind);
// The message filter of a list or combo edit: 1 lets the message through,
// 0 when it ended the edit.
uint16_t KILLCTRL(qxplat::HWND hwnd, qxplat::UINT message, qxplat::WPARAM wp, qxplat::LPARAM lp, uint32_t host);
// Stores the selection of a list or combo box as its object's value.
uint16_t STORELISTCHOICE(FORMINSTANCE* instance, BINDINGNODE* node, uint16_t type, uint16_t row);
// The action of a check box, option button or command button.
uint16_t PRESSFORMBUTTON(FORMINSTANCE* instance, DATAOBJECT* object, uint16_t* changed);
// Excludes from entry the objects that show link master fields of the
// changed object's block and the blocks above it.
uint16_t FREEZEMASTERFIELDS(FORMINSTANCE* instance, BINDINGNODE* node);
// Entry from the menu commands: 0 ChangeRecord, 1 AddRecord, 2 DuplicateRecord.
uint16_t STARTFORMENTRY(uint16_t kind);
// Entry started by a click on the current window's form (window pixels).
uint16_t CLICKFORMOBJECT(int16_t x, int16_t y);
// The check box, option button or command button whose caption's "&"
// names the character (ANSI): the current object's block row first, then
// the form's own objects, on the current page only; null when none.
uint16_t MNEMONICOBJECT(FORMINSTANCE* instance, uint8_t ch, DATAOBJECT* current, DATAOBJECT** out);
// A form that opens runs the action of its first data object once when
// that is a read-only command button edited as a text, outside blocks.
uint16_t AUTOSTARTBUTTON(FORMINSTANCE* instance);
// A click on a form object while no entry runs.
uint16_t ENTERDATAOBJECT(int16_t x, int16_t y, uint16_t waiting);
// A new record for a file of the form (keep: with the fields' initial
// values; else a pending unsaved one is discarded first), the list's
// bindings evaluated again.
uint16_t NEWFORMRECORD(FORMINSTANCE* instance, FILEOBJECT* file, LISTHEAD* bindings, uint16_t keep);
// A control bound to a field of a file without a current record takes the
// focus (keep 1: a new record with its link fields, its group marked new) or
// leaves it unchanged (keep 0: that record discarded, the marks cleared).
uint16_t NEWRECORDFROMCONTROL(uint16_t keep, BINDINGNODE* node, FORMINSTANCE* instance);
// The new record of a control's group keeps what was typed: marks cleared,
// a record without an id given one.
uint16_t COMMITNEWRECORD(FORMINSTANCE* instance, BINDINGNODE* node);
// Writes the pending records of the current window's form: raises; the count.
uint16_t SAVEFORMRECORDSEX(uint16_t options, uint32_t* count);
uint16_t FORMHASCHANGES(void);

}  // extern "C"

namespace qx::formview {

// The binding node of a data object (null when it has none).
BINDINGNODE* object_binding(DATAOBJECT* object);
// The data number the running or last entry kept for ORDER.
int32_t entry_order();
// Whether an entry loop runs.
bool entry_running();
// The data object the instance's entry edits (null: none).
DATAOBJECT* entry_focus(FORMINSTANCE* instance);
// An Alt mnemonic typed in the field edit control during entry: true when
// it names an object (the edit then ends and the loop goes there).
bool entry_mnemonic(uint8_t ch);
// Alt with a character in a form while no entry runs: the button it names
// is entered; true when one is named.
bool start_object_edit(FORMINSTANCE* instance, uint8_t ch);

// The entry's own tests and texts, shared with the form event loop: whether
// an object can take entry (any: read-only ones and hidden modes too); the
// text an edit starts from (ANSI); the longest text it takes; the edit
// control's text (OEM); the data object at a window point; its rectangle
// in window pixels.
bool object_can_enter(DATAOBJECT* object, bool any);
std::string object_start_text(BINDINGNODE* node);
uint16_t object_text_limit(BINDINGNODE* node, DATAOBJECT* object);
std::string field_edit_text(qxplat::HWND edit, uint16_t max);
DATAOBJECT* data_object_at(FORMINSTANCE* instance, int x, int y, bool* scroll_bar);
// The scroll bar of a block at a window point, or null.
SBARRECORD* scroll_bar_at(FORMINSTANCE* instance, int x, int y);
qxplat::RECT data_object_rect(FORMINSTANCE* instance, DATAOBJECT* object);
// Follows a pressed button with the mouse until the left button is
// released: whether it was released over the rectangle (window pixels).
bool released_on(WINDOWCONTEXT* w, const qxplat::RECT& r);

}  // namespace qx::formview
