// What the files of the forms share among themselves.
#pragma once
#include <cstdint>
#include <string>

#include "formview/formview.h"
#include "formview/forms/forminstance.h"
#include "qx/objectref.h"

extern "C" {
// Undoes a failed open: the instance in the slot is dropped and freed
// (unless its Form object went meanwhile); the reference is dropped.
void UNDOFORMOPEN(FORMSLOT* slot, OBREF* reference, bool had_object);
}

namespace qx::formview {

// Event names of the Form object.
inline constexpr uint16_t kOnLoadEvent = 27017;
inline constexpr uint16_t kOnUnloadEvent = 27018;
// The window change that makes the shell look at its selection buttons again.
inline constexpr uint16_t kSelectionChange = 8;

// The form slot of a window; whether a slot is its owner's form slot.
FORMSLOT* window_slot(WINDOWCONTEXT* window);
bool is_window_slot(FORMSLOT* slot, WINDOWCONTEXT* owner);
// The name without drive, folder and extension, at most 8 characters.
std::string form_base_name(const char* name);

// Set by the data-object walk when the global error text names what failed.
extern bool g_error_text_valid;

bool report_designer_active();

// The bound bytes of a name crunched as a reference of the form.
uint16_t bind_form_reference(const char* name, std::string* out);
// Binding steps over the block nodes.
uint16_t check_out_setup(FORMINSTANCE* instance, BLOCKNODE* node);
uint16_t make_db_data_tree(FORMINSTANCE* instance, BLOCKNODE* node);
uint16_t walk_block_nodes(FORMINSTANCE* instance, uint16_t (*step)(FORMINSTANCE*, BLOCKNODE*));
// External-data buffers of the field bindings of external kind in a list.
uint16_t prepare_external_buffers(FORMINSTANCE* instance, LISTHEAD* bindings);
// Binds a loaded form again (the worker of REBINDFORM).
uint16_t bind_form_files(FORMSLOT* slot);
// Empties the bindings and the data tree (UNDOFORMBIND).
void undo_form_bind(FORMSLOT* slot);
// Frees what the bindings and formulas own.
void free_bindings_and_formulas(FORMINSTANCE* instance);
// Frees the index readers of the data tree's nodes.
void free_node_readers(FORMINSTANCE* instance);
// Closes a window's form (ask: the design question).
void close_window_form(WINDOWCONTEXT* window, uint16_t ask);
// Record navigation is filling rows further up the call stack.
bool navigation_active();
// Rows being filled by record navigation (a form is not freed meanwhile).
extern uint32_t g_fill_depth;
struct FillMark {
    FillMark() { ++g_fill_depth; }
    ~FillMark() { --g_fill_depth; }
    FillMark(const FillMark&) = delete;
    FillMark& operator=(const FillMark&) = delete;
};
// The data-tree node a block's scroll bar stands for: its data is the
// node's number in its block (null when it names none).
DATATREENODE* scroll_bar_node(SBARRECORD* bar, uint32_t number);
// Releases the context and both heaps of an instance whose form is dropped.
void free_instance_memory(FORMINSTANCE* instance);

// Moves a file to any record entry, a pending new one included (0: none).
uint16_t goto_entry(FILEOBJECT* file, int32_t id);

}  // namespace qx::formview
