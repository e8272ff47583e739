// Record positions, rows and moves of open forms: what the value, display
// and navigation files of the forms share.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formview/formview.h"
#include "formview/forms/forminstance.h"


extern "C" {

// Values.
uint16_t STOREVALUETEXT(BINDINGNODE* slot, const char* text, SUBHEAP heap, uint16_t* changed);
uint16_t FORMATTOSLOT(SUBHEAP heap, const NUMFORMAT* format, uint16_t* changed, const DMLVALUE* value,
                      BINDINGNODE* slot);
uint16_t FIELDVALUETOSLOT(SUBHEAP heap, uint16_t* changed, FIELDREC* field, BINDINGNODE* slot);
void EMPTYVALUESLOT(BINDINGNODE* node);
uint16_t REFRESHROWBINDINGS(FORMINSTANCE* instance, LISTHEAD* bindings);

// Rows.
void CLEARROWIDS(uint16_t row, DATATREENODE* node);
uint16_t CLEARNODEROWS(FORMINSTANCE* instance, DATATREENODE* node);
uint16_t LOADBLOCKIDS(FORMINSTANCE* instance, DATATREENODE* node);
uint16_t LOADROW(FORMINSTANCE* instance, DATATREENODE* node, uint32_t at);
uint16_t FILLNODEROWS(FORMINSTANCE* instance, DATATREENODE* node, int32_t row, uint16_t events);
uint16_t LOADBLOCKNODE(FORMINSTANCE* instance, DATATREENODE* node, uint16_t events);
uint16_t LOADTOPNODES(FORMINSTANCE* instance);
void CLEARALLROWS(FORMINSTANCE* instance);

uint16_t SYNCNODEFILES(DATATREENODE* node, uint16_t create);

// Keys: the ids of every record whose key in index equals the value of
// field (18 counts as none).
uint16_t LOOKUPALLKEYS(FIELDREC* field, INDEXREC* index, std::vector<int32_t>* out);

// Block moves (10: no further record).
uint16_t BLOCKFIRST(FORMINSTANCE* instance, DATATREENODE* node);
uint16_t BLOCKLAST(FORMINSTANCE* instance, DATATREENODE* node);
uint16_t BLOCKNEXTRECORD(FORMINSTANCE* instance, DATATREENODE* node);
uint16_t BLOCKPREVRECORD(FORMINSTANCE* instance, DATATREENODE* node);
uint16_t BLOCKNEXTPAGE(FORMINSTANCE* instance, DATATREENODE* node);
uint16_t BLOCKPREVPAGE(FORMINSTANCE* instance, DATATREENODE* node);
uint16_t BLOCKREFRESHNODE(FORMINSTANCE* instance, DATATREENODE* node);
uint16_t FORMRECORDCHANGED(FILEOBJECT* file, void* sort_reader, uint16_t kind);
uint16_t MOVEBLOCKROWS(FORMINSTANCE* instance, uint16_t code, uint16_t lock, uint16_t wait, DATATREENODE* node);

// Totals of formulas over the rows of detail blocks: reset, and worked out
// again for one binding or a list; the walk over one node's rows (timer: the
// walk's busy cursor). 274, 275 refuse nested totals, 188 a form that went.
void RESETSOURCETOTALS(BINDINGNODE* node);
uint16_t RECALCOBJECTTOTALS(FORMINSTANCE* instance, BINDINGNODE* node);
uint16_t RECALCLISTTOTALS(FORMINSTANCE* instance, LISTHEAD* bindings);
uint16_t COLLECTTOTALS(uint32_t count, uint16_t kind, BINDINGNODE* first, FORMINSTANCE* instance);
uint16_t ACCUMULATETOTALS(void* timer, std::vector<BINDINGNODE*>* list, DATATREENODE* node, FORMINSTANCE* instance);

}  // extern "C"

namespace qx::formview {

// Whether a full drawing of the form may draw its data objects alone: the
// window shows the page as the last full drawing of its whole client area
// left it (same page, scroll position and size, nothing changed on the page
// since), and every data object of the page is a text box that no object
// drawn after it comes near. Then the changed values drawn alone give the
// pixels of a full drawing.
bool values_drawn_alone(FORMINSTANCE* instance);
// The switch of that (on by default); off, every full drawing draws all.
void set_values_drawn_alone(bool on);

// The file has a current record (a new blank one counts).
bool file_has_record(FILEOBJECT* file);
// A provisional id of a new record not written yet; the current record's id.
bool is_pending_id(int32_t id);
int32_t current_record_id(FILEOBJECT* file);
// Every node of the data tree, children after their parents.
void for_each_tree_node(FORMINSTANCE* instance, const std::function<void(DATATREENODE*)>& step);
// Entries of each row array of the node; grows them to hold n records.
uint32_t row_capacity(DATATREENODE* node);
uint16_t ensure_row_capacity(FORMINSTANCE* instance, DATATREENODE* node, uint32_t n);
// Stops watching the records of the node's rows.
void unwatch_node_rows(DATATREENODE* node);
// Moves the rows of a detail block by one record (1 down, -1 up); past the
// last record down, one empty row for a new one. *moved when they moved.
uint16_t step_block_rows(FORMINSTANCE* instance, DATATREENODE* node, int direction, uint16_t* moved);
// Sets a linked block's scroll bar to its first shown record among those known.
void sync_block_bar(DATATREENODE* node);
// Puts the files back without dropping the list.
uint16_t restore_positions_kept(PositionList* list);
// A totals walk runs; the binding's formula keeps totals; its totals read
// the field or variable.
bool totals_walk_running();
bool binding_has_totals(BINDINGNODE* node);
bool formula_reads(BINDINGNODE* node, const void* target);
// The text read for a binding's external field, when it holds one.
bool external_text(BINDINGNODE* node, const char** text, size_t* length);
// The picture a binding shows in place of its value (false when none).
bool external_picture(BINDINGNODE* node, uint16_t* image, int16_t* style);
// What a report's data object shows of its external field, taken over from
// the binding: the picture is the caller's to free, the object the caller's
// to release.
struct ReportExternal {
    uint16_t kind = 0;  // 1 text, 2 picture, 3 embedded object
    std::string text;
    uint16_t image = 0;
    int16_t style = -1;
    void* object = nullptr;
};
// Takes what READREPORTEXT read for the binding (false when nothing).
bool take_report_external(BINDINGNODE* node, ReportExternal* out);
// The form instance of the current window, or null.
FORMINSTANCE* current_form_instance();

}  // namespace qx::formview
