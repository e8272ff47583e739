// Data entry in open forms: the entry loop, the editing of one data object,
// storing what was typed, new detail records and their link fields, moving
// from object to object, and saving the records the form changed.
#pragma once
#include <cstdint>
#include <string>

#include "formview/formview.h"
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

extern "C" {

// The entry loop: 0 or the error; *changed when a value was stored.
uint16_t ENTERFORMDATA(DATAOBJECT* first, uint16_t by_click, int16_t count, uint16_t free_move, uint16_t* changed);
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
// Whether the object's block row can take entry.
uint16_t ROWAVAILABLE(BINDINGNODE* node);
uint16_t PLACEFORMEDIT(FORMINSTANCE* instance);
// Reads again the detail blocks whose link the changed field's value leads
// (the child blocks of its row, or the form's top-level blocks).
uint16_t RELINKBLOCKS(FORMINSTANCE* instance, BINDINGNODE* node);
// The message filter of a list or combo edit: 1 lets the message through,
// 0 when it ended the edit.
uint16_t KILLCTRL(qxplat::HWND hwnd, qxplat::UINT message, qxplat::WPARAM wp, qxplat::LPARAM lp, uint32_t host);
// Excludes from entry the objects that show link master fields of the
// changed object's block and the blocks above it.
uint16_t FREEZEMASTERFIELDS(FORMINSTANCE* instance, BINDINGNODE* node);
// Entry from the menu commands: 0 ChangeRecord, 1 AddRecord, 2 DuplicateRecord.
uint16_t STARTFORMENTRY(uint16_t kind);
// Entry started by a click on the current window's form (window pixels).
uint16_t CLICKFORMOBJECT(int16_t x, int16_t y);
// A form that opens runs the action of its first data object once when
// that is a read-only command button edited as a text, outside blocks.
uint16_t AUTOSTARTBUTTON(FORMINSTANCE* instance);
// A click on a form object while no entry runs.
uint16_t ENTERDATAOBJECT(int16_t x, int16_t y, uint16_t waiting);
// A new record for a file of the form (keep: with the fields' initial
// values; else a pending unsaved one is discarded first), the list's
// bindings evaluated again.
uint16_t NEWFORMRECORD(FORMINSTANCE* instance, FILEOBJECT* file, LISTHEAD* bindings, uint16_t keep);

}  // extern "C"

namespace qx::formview {

// Whether an entry loop runs.
bool entry_running();
// An Alt mnemonic typed in the field edit control during entry: true when
// it names an object (the edit then ends and the loop goes there).
bool entry_mnemonic(uint8_t ch);
// Alt with a character in a form while no entry runs: the button it names
// is entered; true when one is named.
bool start_object_edit(FORMINSTANCE* instance, uint8_t ch);

}  // namespace qx::formview
