// Open forms: the form instance that joins a loaded form of the form
// library with its context, the database files it names, the bindings of its
// data objects, its compiled formulas and the tree of master and detail
// files. A data window holds at most one instance in its form slot; the one
// report form lives in REPORTFORM. CURFORMSLOT points at the slot form
// statements work on.
//
// Records live in the instance's own heaps and hold native pointers. Lists
// are the support library's element lists; a record kept in a list node
// follows the node's link part (LISTNODE), so a node's address is the
// record's address.
#pragma once
#include <cstdint>

#include "qx/dmlvalue.h"
#include "qx/fileengine.h"
#include "qx/form.h"
#include "qx/objectref.h"
#include "qx/util_heap.h"
#include "qx/util_list.h"
#include "qx/variables.h"
#include "qx/wincontext.h"

extern "C" {

struct FORMINSTANCE;
struct DATATREENODE;
struct BLOCKNODE;
struct FORMFORMULA;

// A slot: the form slot of a window (WINDOWCONTEXT::form) or REPORTFORM.
typedef FORMINSTANCE* FORMSLOT;

// ---------------------------------------------------------------------------
// Bindings of data objects.

// Binding kinds (bits 0-1 of DATABINDING::flags).
enum : uint16_t {
    DBK_FORMULA = 0,  // formula only
    DBK_FIELD = 1,
    DBK_VARIABLE = 2,
};

// Flags of DATABINDING.
enum : uint16_t {
    DBF_KIND = 0x0003,
    DBF_NOTTEXT = 0x0004,     // the value is not text
    DBF_HASRECORD = 0x0008,   // has a record to show
    DBF_KEPTSHOWN = 0x0010,
    DBF_SHOWN = 0x0020,       // the object is shown (display mode 0x40 clear)
    DBF_NEWRECORD = 0x0080,   // its file holds a new record made when a control took the focus
    DBF_VALUECHANGED = 0x0100,
    DBF_STATECHANGED = 0x0200,
    DBF_ENTRYON = 0x0400,     // may take entry (clear on a link master field shown at another level)
    DBF_NOENTRY = 0x0800,     // excluded from entry once a detail row changed; cleared when a row is refilled
    DBF_DISPLAYKIND = 0x3000, // 0 text, 1 external object, 2 image, 3 drawn by the host
    DBF_KEPT = 0x8000,
};

// Flags of the variable and formula-only targets.
enum : uint16_t {
    DBT_SHOWSVALUE = 0x0001,  // text box, list, combo box, option button or check box
    DBT_NUMFORMAT = 0x0002,   // variables: a number format is present; formula only: always set
    DBT_VARSET = 0x0004,      // variables: always set
};

struct DBFIELDTARGET {
    FIELDREC* field;
    FORMFORMULA* formula;  // null when the object has no formula
};
struct DBVARTARGET {
    FORMFORMULA* formula;
    VARRECORD* variable;
    uint16_t element;  // 1-based; 0 none
    NUMFORMAT format;  // text boxes with a format text only
    uint16_t flags;    // DBT_*
};
struct DBFORMULATARGET {
    DMLVALUE value;  // the current value; made as an empty text
    uint16_t word;
    FORMFORMULA* formula;
    uint16_t flags;  // DBT_*
};

// What a data object carries in its host bytes while it is being bound, and
// what its binding node keeps afterwards.
struct DATABINDING {
    DATAOBJECT* object;
    union {
        DBFIELDTARGET field;
        DBVARTARGET variable;
        DBFORMULATARGET formula;
    } target;
    char* formula_text;  // in the instance heap; option buttons and check boxes: the part before '~'
    char* second_text;   // option buttons and check boxes: the part after '~' (the value for off)
    uint16_t flags;      // DBF_*
};

// The binding node: a node of the instance's bindings list (objects outside
// detail blocks) or of a row group of a data-tree node. After binding, the
// first pointer of a data object's host bytes points at its node.
struct BINDINGNODE {
    LISTNODE link;
    DATATREENODE* tree_node;  // null outside blocks
    uint16_t row;             // within the node; 0 outside blocks
    uint32_t reserved1;
    DATABINDING binding;
    void* external_data;   // 137 bytes in the second heap, fields of external kind only
    void* external_state;  // 16 bytes, likewise
    uint32_t reserved2;
    uint16_t display1;     // display state: 1, 0, 0, 0 when made
    uint16_t display2, display3, display4;
    // The value slot: the current display text (second heap, own block).
    char* value_text;
    uint16_t value_length;
    uint16_t value_held;      // 1 while the slot holds a text
    int32_t record_id;        // the record a field binding's value came from
};

// What the 137-byte external record of a binding on an external field
// holds: the text read from the file the field names (state 1), in the
// instance's second heap, or the note that its picture record holds a
// picture (state 2) or an embedded object (state 3).
struct EXTERNALTEXT {
    char* text;
    uint32_t length;
    uint16_t state;  // 0 none, 1 text, 2 picture, 3 embedded object
    SUBHEAP heap;
};
static_assert(sizeof(EXTERNALTEXT) <= 137);

// The 16-byte picture record of the same binding: the picture read from
// the file the field names, and its draw options (-1 automatic); or the
// object record of the embedded object the field refers to.
struct EXTERNALPICTURE {
    uint16_t image;
    int16_t style;
    void* object;
};
static_assert(sizeof(EXTERNALPICTURE) <= 16);

// The host bytes every data object is given (SETFIELDEXTRA).
inline constexpr uint16_t FORM_HOST_BYTES = uint16_t(sizeof(DATABINDING));

// ---------------------------------------------------------------------------
// Links, blocks and the data tree.

// One link of the form between two files.
struct LINKENTRY {
    FILEOBJECT* file1;
    FIELDREC* field1;
    FILEOBJECT* file2;
    FIELDREC* field2;
};

// Layout states of BLOCKNODE.
enum : uint16_t {
    BNS_NEW = 1,
    BNS_FIRSTROW = 2,
    BNS_FIRSTCOLUMN = 4,
    BNS_FIXED = 8,
};

// One per detail block, in the instance's block-node list.
struct BLOCKNODE {
    LISTNODE link;
    DETAILBLOCK* block;
    FIELDREC* sort_field;  // null: no sort field
    uint16_t sort_flag;    // 0 or 1
    uint16_t layout_state; // BNS_*
    uint16_t linked;       // 1: a parent block or named in a link of the form
    DATATREENODE* first_node;
    uint16_t per_row;      // data objects per row
    uint16_t counted;      // data objects counted
    uint16_t rows_per_column;
    uint16_t rows;         // rows in all
    BLOCKNODE* parent;
    BLOCKNODE* next_sibling;
    BLOCKNODE* first_child;
    DATATREENODE* last_node;
    DATATREENODE* chain_first;  // the first node of the chain of all the block's nodes
};

// A file entry of a data-tree node: the first is the node's main file, each
// further one is linked to the one before it.
struct TREEFILEENTRY {
    LISTNODE link;
    FILEOBJECT* file;
    FIELDREC* previous_field;  // link field in the previous file (or the parent's file)
    FIELDREC* link_field;      // this file's link field
    INDEXREC* index;           // that field's index
    int32_t* row_ids;          // one record id per row (second heap)
};

// A child-block group of a node: the child's nodes, one per row of this node.
struct CHILDGROUP {
    LISTNODE link;
    LISTHEAD nodes;  // TREENODEREF
};
// A node of a child-block group: one node of the child block.
struct TREENODEREF {
    LISTNODE link;
    DATATREENODE* node;
};

// A row group of a node: one binding node per data object of the row.
struct ROWGROUP {
    LISTNODE link;
    LISTHEAD bindings;
};

struct DATATREENODE {
    LISTNODE link;
    LISTHEAD files;        // TREEFILEENTRY
    LISTHEAD children;     // CHILDGROUP
    LISTHEAD rows;         // ROWGROUP
    uint8_t state;         // bits 0-4: record navigation state
    LISTHEAD list1, list2; // kept by record navigation
    DATATREENODE* parent;
    uint16_t parent_row;
    uint16_t rows_shown;
    uint16_t linked;
    FIELDREC* sort_field;
    uint16_t sort_flag;
    SBARRECORD* scroll_bar;
    int32_t scroll_position;  // -1 when made ready
    uint32_t scroll_range;
    uint16_t scroll_state;
    BLOCKNODE* block_node;
    DATATREENODE* first_of_block;
    DATATREENODE* next_of_block;
    uint16_t nav1, nav2;      // 1 and 0 when made
    uint16_t first_row;       // 2 when made, 0 once the rows are filled
    uint16_t rows_filled;
    uint16_t rows_loaded;
    uint16_t cursor_high;     // with rows_loaded a record cursor of a node that does not repeat
    void* index_reader;       // the node's index reader, or null
    // Rows of a linked node: the record ids known for its master (row arrays
    // of row_capacity entries), the offset of the first shown row among them.
    uint32_t row_capacity;
    uint32_t first_index;
    uint32_t records_known;
    int16_t row_state;        // -1 after a move found no further record
    uint16_t fill_state;      // 2 filled downwards, 1 upwards (unlinked nodes)
};

// ---------------------------------------------------------------------------
// Formulas.

// Assignment kinds.
enum : uint16_t { FFA_NONE = 0, FFA_FIELD = 1, FFA_VARIABLE = 2 };
// Clause flags.
enum : uint16_t { FFC_BEFORE = 0x0001, FFC_AFTER = 0x0002, FFC_POST = 0x0004 };

// A node of a formula's totals list: one per aggregate.
struct FORMTOTALNODE {
    LISTNODE link;
    char* argument;           // crunched argument, ended by a zero byte
    uint16_t argument_length; // the zero included
    void* total;              // the total record
};
// A node of a formula's reference list.
struct FORMREFNODE {
    LISTNODE link;
    uint16_t kind;  // 1 field, 2 variable
    void* target;   // FIELDREC or VARRECORD
};

struct FORMFORMULA {
    LISTNODE link;
    DETAILBLOCK* block;      // null outside blocks
    char* text;              // as written
    char* expression;        // within code
    uint16_t expression_length;
    char* code;              // the whole crunched code
    uint16_t assignment;     // FFA_*
    void* target;            // FIELDREC or VARRECORD assigned
    void* trigger;           // field or variable after BEFORE or AFTER, or null
    LISTHEAD* totals;        // FORMTOTALNODE
    LISTHEAD* references;    // FORMREFNODE
    uint16_t clauses;        // FFC_*
    uint16_t code_length;    // the zero included
    uint16_t statements;     // offset in code past the prefix clauses
    // Kept by the evaluator.
    uint16_t eval_flags;
    DMLVALUE eval_value;
};

// Total records stand in crunched code as the token 248 and a 4-byte id
// (no byte of it 0): the id of a record, the record of an id (null when
// unknown), and forgetting a record that is freed.
uint32_t FORMTOTALID(void* total);
void* FORMTOTALOF(uint32_t id);
void FORMTOTALRELEASE(void* total);

// ---------------------------------------------------------------------------
// The instance.

// One saved interpreter state of a nested evaluation.
struct EVALSTATE {
    uint16_t in_entry;       // the interpreter's in-data-entry flag
    const char* position;    // the reading position
    const char* buffer;      // the level's private text buffer
    uint32_t buffer_size;
};

// Usage marks of a file (FILEHOSTAREA::form_usage).
enum : uint16_t {
    FUM_WINDOW = 0x0001,
    FUM_REPORT = 0x0002,
    FUM_WRITTEN = 0x0004,
    FUM_MOVED = 0x0010,       // moved in the current master move
    FUM_BLANKED = 0x0040,     // given a new blank record in it
};
// Form marks of a variable (VARRECORD::form_marks).
enum : uint8_t {
    VFM_WINDOW = 0x01,
    VFM_REPORT = 0x02,
    VFM_BUTTONTEXT = 0x08,
};

struct FORMINSTANCE {
    uint16_t external_data;   // external data objects have been read
    uint16_t shown_in_window; // 1 window form, 0 report form
    SUBHEAP heap;             // the instance heap
    FORMRECORD* form;
    FORMCONTEXT* context;
    PAGERECORD* current_page;
    PAGERECORD* shown_page;   // the object page: where object statements act
    uint16_t link_count;      // links not attached to a detail block
    LINKENTRY* link_table;    // one per link of the form, or null
    LISTHEAD* block_nodes;    // BLOCKNODE, second heap
    LISTHEAD* data_tree;      // top-level DATATREENODE, second heap
    LISTHEAD* bindings;       // BINDINGNODE of objects outside blocks
    LISTHEAD* formulas;       // FORMFORMULA
    LISTHEAD* totals;         // total records of aggregates
    LISTHEAD* list_fields;
    uint8_t binding_state[6]; // bit 0 of the last byte cleared when a binding is added
    LISTHEAD small_list1, small_list2;
    uint16_t needs_refresh;
    FILEOBJECT* main_file;
    uint16_t store_display;   // 1 in the template
    uint16_t draw_default1;   // 4 in the template
    uint16_t draw_default2;
    uint32_t draw_default3;
    uintptr_t drawing_object;
    uint16_t drawing_object_owned;
    uint8_t display_state[12];
    uint16_t data_mode;       // 2 when the form has a data tree
    uint16_t busy;            // a page change is in progress
    uint16_t display_word;
    LISTHEAD saved_positions;
    uint16_t keep_watches;
    uint16_t runner_word;
    uint16_t frame_count;
    int16_t frame_word;       // -1 in the template
    uint8_t frames[10][10];
    OBJECT* form_object;  // the Form or ReportForm object, or null
    WINDOWCONTEXT* owner;
    SUBHEAP second_heap;      // block nodes, data tree, row arrays, external buffers
    char* work_buffer;        // 163 bytes
    // Nested evaluations of object texts: one saved state per level.
    uint32_t eval_depth;
    uint32_t eval_capacity;
    EVALSTATE* eval_states;
    // Detail blocks defined by program: the syntax version once used (0
    // none, 1 REPLICATE ON/OFF, 2 named), the open definition or null.
    uint16_t block_syntax;
    void* block_definition;
    // The window as the last drawing of its whole client area in full left
    // it: the page, scroll position and client size drawn, and whether the
    // page's data objects can be drawn again alone there (values_drawn_alone).
    PAGERECORD* drawn_page = nullptr;
    int drawn_x = 0, drawn_y = 0, drawn_width = 0, drawn_height = 0;
    bool drawn_alone = false;
};

// Load modes of OPENFORMFILE (LOADFORM's flags word): 0 re-binds.
enum : uint16_t { FORMMODE_REBIND = 0, FORMMODE_FORM = 5, FORMMODE_REPORT = 6, FORMMODE_EITHER = 7 };

// The slot form statements work on: the current window's form slot, or
// REPORTFORM while a report form is open.
extern FORMSLOT* CURFORMSLOT;
extern FORMSLOT REPORTFORM;
// Made at start; never shown. New instances copy its context and drawing
// defaults; a window form that closes gives them back.
extern FORMINSTANCE* FORMDEFAULTS;

// ---------------------------------------------------------------------------
// Opening.

uint16_t OPENFORM(const char* name, int16_t start_page, uint16_t add_recent);
uint16_t OPENREPORTFORM(const char* name, int16_t start_page);
uint16_t OPENFORMFILE(const char* name, int16_t start_page, uint16_t mode, FORMSLOT* slot, WINDOWCONTEXT* owner,
                      uint16_t add_recent);
uint16_t NEWFORMINSTANCE(uint16_t width, uint16_t height, const char* name, FORMSLOT* slot, WINDOWCONTEXT* owner,
                         const char* title, uint16_t shown_in_window);
uint16_t MAKEFORMCONTEXT(SUBHEAP heap, FORMINSTANCE* instance);
uint16_t NEWFORMLISTS(FORMINSTANCE* instance);
// Full path with the form extension (.QXV unless the name ends in .Q2V).
void FORMFILENAME(const char* name, char* out, uint16_t size);
// The system font for a new form's context.
uint16_t DEFAULTFORMFONT(FORMINSTANCE* instance);

// ---------------------------------------------------------------------------
// Binding.

uint16_t PARSEFILES(const char* name, const char* directory, uint16_t file_flags, void* instance);
uint16_t PARSEFIELDS(DATAOBJECT* object, void* host, uint16_t type, uint16_t data_flags, void* instance);
uint16_t RESOLVEFORMLINKS(FORMINSTANCE* instance, char* error_text);
uint16_t GETBLOCKNODE(FORMINSTANCE* instance, DETAILBLOCK* block, BLOCKNODE** out);
uint16_t NEWDATATREENODE(FORMINSTANCE* instance, DATATREENODE** out);
uint16_t MOVEFILEENTRY(LISTHEAD* files, TREEFILEENTRY* after, FILEOBJECT* file);
uint16_t MAKEALLBLOCKROWS(FORMINSTANCE* instance);
void UNLINKCHILDNODES(FORMINSTANCE* instance);

// ---------------------------------------------------------------------------
// Formulas and the get-info procedure.

uint16_t COMPILEFORMFORMULA(FORMINSTANCE* instance, DETAILBLOCK* block, const char* text, uint16_t check,
                            FORMFORMULA** out);
uint16_t MARKLINKFIELDS(FORMINSTANCE* instance);
uint16_t GETINFO(FORMRECORD* form, FORMHEAD* object, uint16_t type, const char* text, LISTHEAD* list,
                 uint16_t query);
uint16_t FORMHASFILE(FILEOBJECT* file);
uint16_t FORMHASLISTFIELDS(void);
uint16_t SETFORMKEEPWATCHES(uint16_t value);

// ---------------------------------------------------------------------------
// Closing, freeing and re-binding.

void CLOSEFORM(uint16_t ask);
void CLOSEREPORTFORM(uint16_t ask);
void DROPWINDOWFORM(FORMSLOT* slot);
uint16_t FREEFORMINSTANCE(FORMSLOT* slot);
void ASKSAVEFORMDESIGN(FORMINSTANCE* instance);
void ASKSAVEFORMDATA(void);
void RELEASEFORMMARKS(FORMINSTANCE* instance);
uint16_t SOLEFORMOFKIND(FORMINSTANCE* instance);
void ENDWINDOWFORMVIEW(WINDOWCONTEXT* window);
uint16_t REBINDFORM(FORMSLOT* slot);
uint16_t RESETDATATREE(FORMINSTANCE* instance);

// ---------------------------------------------------------------------------
// Running object texts.

uint16_t RUNOBJECTSTATEMENTS(FORMINSTANCE* instance, void* reference, const char* text, uint16_t length,
                             uint16_t record);
// The same for statements the form crunched and bound already.
uint16_t RUNOBJECTCODE(FORMINSTANCE* instance, void* reference, const char* code, uint16_t length, uint16_t record);
uint16_t EVALOBJECTFORMULA(FORMINSTANCE* instance, void* reference, const char* text, uint16_t length,
                           const char** end);
uint16_t VALIDATEOBJECTTEXT(FORMINSTANCE* instance, void* reference, const char* text, uint16_t length,
                            FIELDREC* field);
uint16_t CRUNCHFORMFORMULA(const char* text, char* out, uint16_t* length, uint16_t form_flag);
// The saved interpreter states of nested evaluations: one more level with
// its private buffer; back to a depth (reference: the form's object
// reference, an OBREF, or null).
uint16_t SAVEEVALSTATE(FORMINSTANCE* instance, const char* buffer, uint32_t size);
void RESTOREEVALSTATE(FORMINSTANCE* instance, void* reference, uint32_t depth);
// The interpreter's in-data-entry flag.
extern uint16_t FORMINENTRY;

}  // extern "C"
