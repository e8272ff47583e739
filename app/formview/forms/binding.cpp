// Binding a loaded form: its files, its data objects, its links, the block
// nodes and the data tree of master and detail files with their rows.
#include <cstring>
#include <string>
#include <vector>

#include "records/records.h"
#include "formview/forms/forms.h"
#include "formview/forms/internal.h"
#include "ports/evaluation.h"
#include "ports/output.h"
#include "ports/windows.h"
#include "qx/cruncher.h"
#include "qx/errortext.h"
#include "qx/exprcrunch.h"
#include "qx/msgnum.h"
#include "qx/reftable.h"
#include "qx/util_dos.h"

using namespace qx::host;

namespace qx::formview {

// Set true when QXSETERRORTEXT was given the name that explains the code being returned; the
// variable path clears it again once the variable resolves.
bool g_error_text_valid = false;
// The open mode PARSEFILES uses when a file's flags hold nothing but 0x20.
uint16_t g_form_open_share = 0;

// Any nonzero depth makes navigation_active report true.
uint32_t g_fill_depth = 0;

bool navigation_active() {
    return g_fill_depth != 0;
}

// Reaches the form instance through the bar's page and form, and accepts it only when it points
// back to that form. In the block node whose block number matches the bar's block, it counts chain
// nodes from 1. It returns the number-th node (number 3 gives the third) only if that node owns
// this bar; number 0 gives null.
DATATREENODE* scroll_bar_node(SBARRECORD* bar, uint32_t number) {
    PAGERECORD* page = bar ? bar->page : nullptr;
    FORMRECORD* form = page ? page->form : nullptr;
    auto* fi = form ? reinterpret_cast<FORMINSTANCE*>(form->create_data) : nullptr;
    if (!fi || fi->form != form || !fi->block_nodes || !number) return nullptr;
    for (LISTNODE* n = fi->block_nodes->first; n; n = n->next) {
        auto* bn = reinterpret_cast<BLOCKNODE*>(n);
        if (!bn->block || bn->block->number != bar->block) continue;
        uint32_t at = 0;
        for (DATATREENODE* d = bn->chain_first; d; d = d->next_of_block)
            if (++at == number) return d->scroll_bar == bar ? d : nullptr;
    }
    return nullptr;
}

namespace {

// Reinterprets a list node as the element type stored in that list.
template <typename T>
T* node_as(LISTNODE* n) {
    return reinterpret_cast<T*>(n);
}

// Returns the first non-deleted field whose name matches without regard to case; a null file or
// name gives null.
FIELDREC* find_field(FILEOBJECT* file, const char* name) {
    if (!file || !name) return nullptr;
    for (LISTNODE* n = file->fields.first; n; n = n->next) {
        auto* f = node_as<FIELDREC>(n);
        if (!(f->attr & FA_DELETED) && strcasecmp(f->name, name) == 0) return f;
    }
    return nullptr;
}

bool is_text_field(const FIELDREC* f) { return (f->attr & FA_TYPEMASK) == FA_TEXT; }

// Copies exactly length bytes and appends a NUL, so the text need not be terminated. Returns null
// when the heap allocation fails.
char* heap_copy(SUBHEAP heap, const char* text, size_t length) {
    void* p = nullptr;
    if (SUBHEAPALLOC(heap, uint32_t(length + 1), &p) || !p) return nullptr;
    std::memcpy(p, text, length);
    static_cast<char*>(p)[length] = 0;
    return static_cast<char*>(p);
}

// LIST_NOMEMORY becomes insufficient memory, any other nonzero list code becomes an internal
// error, and 0 stays 0.
uint16_t list_error(uint16_t e) { return e == LIST_NOMEMORY ? qx::msg::kInsufficientMemory : e ? qx::msg::kInternalError : 0; }

// A form shown in a window marks its files FHL_FORM; any other form marks them FHL_REPORT_FORM.
void mark_file(FORMINSTANCE* fi, FILEOBJECT* file) {
    file->host.layer_flags |= fi->shown_in_window ? FHL_FORM : FHL_REPORT_FORM;
}

}  // namespace

// A name crunched and bound as a reference of the form: the bound bytes.
uint16_t bind_form_reference(const char* name, std::string* out) {
    // The crunched buffer has room for twice the name plus 8 bytes. The bound result is capped at
    // 600 bytes and bound against all files, with the current window's current file as context.
    std::vector<char> crunched(std::strlen(name) * 2 + 8, 0);
    CBCRUNCH(name, crunched.data(), 0);
    char bound[600] = {};
    uint16_t length = 0;
    const uint16_t e = EXVCRUNCH(query_report_host(), crunched.data(), bound, &length,
                                 EXV_ALL_FILES | EXV_CURRENT_WINDOW, records::current_window() ? records::current_window()->current_file : nullptr,
                                 sizeof bound);
    if (e) return e;
    out->assign(bound, length);
    return 0;
}

// Stops at the first step that returns an error and returns it; an instance with no block-node
// list returns 0.
uint16_t walk_block_nodes(FORMINSTANCE* fi, uint16_t (*step)(FORMINSTANCE*, BLOCKNODE*)) {
    for (LISTNODE* n = fi->block_nodes ? fi->block_nodes->first : nullptr; n; n = n->next)
        if (uint16_t e = step(fi, node_as<BLOCKNODE>(n))) return e;
    return 0;
}

// Only field bindings whose field carries FA_EXTERNAL get external records; the first failure is
// returned.
uint16_t prepare_external_buffers(FORMINSTANCE* fi, LISTHEAD* bindings) {
    for (LISTNODE* n = bindings ? bindings->first : nullptr; n; n = n->next) {
        auto* b = node_as<BINDINGNODE>(n);
        if ((b->binding.flags & DBF_KIND) != DBK_FIELD || !b->binding.target.field.field) continue;
        if (!(b->binding.target.field.field->attr & FA_EXTERNAL)) continue;
        if (uint16_t e = SETUPEXTRECORDS(fi, b)) return e;
    }
    return 0;
}

}  // namespace qx::formview

using namespace qx::formview;

extern "C" {

// Appends a node to the data tree and zeroes it except for the link LISTADDNODE set. It gives the
// node five empty lists on the second heap. If a list cannot start, the node stays in the tree and
// insufficient memory is returned.
uint16_t NEWDATATREENODE(FORMINSTANCE* fi, DATATREENODE** out) {
    LISTNODE* n = nullptr;
    if (uint16_t e = LISTADDNODE(fi->data_tree, nullptr, fi->data_tree->last, &n)) return list_error(e);
    auto* d = node_as<DATATREENODE>(n);
    const LISTNODE link = d->link;
    std::memset(static_cast<void*>(d), 0, sizeof *d);
    d->link = link;
    const SUBHEAP h = fi->second_heap;
    if (LISTINIT(&d->files, sizeof(TREEFILEENTRY), LIST_ZEROFILL, h) ||
        LISTINIT(&d->children, sizeof(CHILDGROUP), LIST_ZEROFILL, h) ||
        LISTINIT(&d->rows, sizeof(ROWGROUP), LIST_ZEROFILL, h) ||
        LISTINIT(&d->list1, sizeof(LISTNODE) + 8, LIST_ZEROFILL, h) ||
        LISTINIT(&d->list2, sizeof(LISTNODE) + 8, LIST_ZEROFILL, h))
        return qx::msg::kInsufficientMemory;
    d->nav1 = 1;
    d->nav2 = 0;
    d->first_row = 2;
    *out = d;
    return 0;
}

uint16_t PARSEFILES(const char* name, const char* directory, uint16_t file_flags, void* host) {
    auto* fi = static_cast<FORMINSTANCE*>(host);
    WINDOWCONTEXT* w = qx::records::current_window();
    if (!w) return qx::msg::kNoFileSelected;
    // A file already open in the current window is reused without reopening.
    FILEOBJECT* file = qx::records::find_open_file(w, name);
    if (!file) {
        std::string dir = directory ? directory : "";
        // A separator is added unless the directory already ends in a backslash or a drive colon.
        if (!dir.empty() && dir.back() != '\\' && dir.back() != ':') dir += '\\';
        std::string path;
        if (file_flags & 0x40) {
            path = dir + name;
        } else {
            const char* ext = (file_flags & 0x20) ? ".DBF" : ".QXF";
            path = std::string(name) + ext;
            // The bare name with its extension is tried first; the directory is prefixed only when
            // DOSTESTFILE reports nonzero for it and a directory was given.
            if (DOSTESTFILE(path.c_str()) && !dir.empty()) path = dir + name + ext;
        }
        uint16_t mode = g_form_open_share;
        // Any flag other than 0x20 replaces the default mode with one built bit by bit. For
        // example, flags 0x05 give 8 + 4 = 12, and 0x40 alone gives 0.
        if (file_flags & ~0x20) {
            mode = 0;
            if (file_flags & 1) mode += 8;
            if (file_flags & 2) mode += 0x20;
            if (file_flags & 4) mode += 4;
            if (file_flags & 8) mode += 2;
            if (file_flags & 0x10) mode += 0x40;
        }
        // Errors raised by the open are trapped into a code. A successful open leaves the file as
        // the window's current file, which is read next.
        const uint16_t e = catch_errors(TRAP_CALLBACK, [&] { OPENDBFILE(path.c_str(), 33, mode); });
        if (e) {
            QXSETERRORTEXT(path.c_str(), 0);
            return e;
        }
        file = w->current_file;
        if (!file) return qx::msg::kCantFindThisFile;
    }
    mark_file(fi, file);
    // The first file parsed becomes the form's main file.
    if (!fi->main_file) fi->main_file = file;
    return 0;
}

// Returns the existing node for the block if there is one. Otherwise it builds a node after
// resolving the block's sort name and deciding whether the block is linked.
uint16_t GETBLOCKNODE(FORMINSTANCE* fi, DETAILBLOCK* block, BLOCKNODE** out) {
    for (LISTNODE* n = fi->block_nodes->first; n; n = n->next)
        if (node_as<BLOCKNODE>(n)->block == block) {
            *out = node_as<BLOCKNODE>(n);
            return 0;
        }
    char sort[64] = {};
    GETDBSORT(block, sort, 62);
    FIELDREC* sort_field = nullptr;
    if (sort[0]) {
        std::string bound;
        const uint16_t e = bind_form_reference(sort, &bound);
        const auto* b = reinterpret_cast<const uint8_t*>(bound.data());
        // The sort name resolves only if it binds to exactly six bytes starting 0xFF and then 0x4C
        // or 0x4D, with the field's reference in the last four. Any other shape fails with the
        // name set as error text.
        if (!e && bound.size() == 6 && b[0] == 0xFF && (b[1] == 0x4C || b[1] == 0x4D))
            sort_field = static_cast<FIELDREC*>(qx_ref_resolve(qx::ref_get(b + 2), QXREF_FIELD));
        if (!sort_field) {
            QXSETERRORTEXT(sort, 0);
            g_error_text_valid = true;
            return qx::msg::kCantFindThisField;
        }
        mark_file(fi, sort_field->file);
    }
    uint32_t flags = 0;
    GETDBFLAGS(block, &flags);
    DETAILBLOCK* parent = nullptr;
    GETDBPARENT(block, &parent);
    // A block counts as linked when it has a parent block or when any form link names its number
    // on either side.
    bool linked = parent != nullptr;
    LISTHEAD* links = nullptr;
    if (GETFORMLINKS(fi->form, &links)) return qx::msg::kInternalError;
    const uint16_t number = DBNUMBER(block);
    for (LISTNODE* n = links ? links->first : nullptr; n && !linked; n = n->next) {
        auto* l = node_as<FILELINK>(n);
        if (l->block1 == number || l->block2 == number) linked = true;
    }
    // An unlinked block can be sorted only by an indexed field.
    if (!linked && sort_field && !sort_field->index) return qx::msg::kSortFieldInUnlinkedDetailBlockMustBe;
    LISTNODE* n = nullptr;
    if (uint16_t e = LISTADDNODE(fi->block_nodes, nullptr, fi->block_nodes->last, &n)) return list_error(e);
    auto* bn = node_as<BLOCKNODE>(n);
    bn->block = block;
    bn->sort_field = sort_field;
    bn->sort_flag = (flags & 0x2000) ? 1 : 0;
    bn->layout_state = BNS_NEW;
    bn->linked = linked ? 1 : 0;
    *out = bn;
    return 0;
}

}  // extern "C"

namespace {

// The block's objects counted into its node by their layout flags.
uint16_t count_block_object(FORMINSTANCE* fi, BLOCKNODE* bn, DATABINDING* binding, uint16_t data_flags) {
    // Objects arrive in walk order. A new block first gets its first tree node. Master objects
    // raise per_row and counted and register a field's file once in that node. The first
    // non-master object ends the first row. The first DF_INSTANCE object fixes rows_per_column, so
    // per_row 3 and counted 12 give 4, and a remainder is an error.
    auto count = [&] { ++bn->counted; };
    switch (bn->layout_state) {
        case BNS_NEW: {
            DATATREENODE* d = nullptr;
            if (uint16_t e = NEWDATATREENODE(fi, &d)) return e;
            bn->first_node = bn->last_node = bn->chain_first = d;
            d->block_node = bn;
            d->linked = bn->linked;
            d->first_of_block = d;
            bn->per_row = bn->counted = 0;
            bn->layout_state = BNS_FIRSTROW;
        }
            [[fallthrough]];
        case BNS_FIRSTROW:
            if (data_flags & DF_MASTER) {
                ++bn->per_row;
                count();
                if ((binding->flags & DBF_KIND) == DBK_FIELD && binding->target.field.field) {
                    FILEOBJECT* file = binding->target.field.field->file;
                    LISTHEAD* files = &bn->first_node->files;
                    bool present = false;
                    for (LISTNODE* n = files->first; n && !present; n = n->next)
                        present = node_as<TREEFILEENTRY>(n)->file == file;
                    if (!present) {
                        LISTNODE* n = nullptr;
                        if (uint16_t e = LISTADDNODE(files, nullptr, files->last, &n)) return list_error(e);
                        node_as<TREEFILEENTRY>(n)->file = file;
                    }
                }
                return 0;
            }
            bn->layout_state = BNS_FIRSTCOLUMN;
            [[fallthrough]];
        case BNS_FIRSTCOLUMN:
            if (data_flags & DF_INSTANCE) {
                if (!bn->per_row || bn->counted % bn->per_row) return qx::msg::kInternalError;
                bn->rows_per_column = uint16_t(bn->counted / bn->per_row);
                bn->layout_state = BNS_FIXED;
            }
            count();
            return 0;
        case BNS_FIXED: count(); return 0;
        default: return qx::msg::kInternalError;
    }
}

// The number of row cells of a block and all its ancestors.
uint32_t nested_cells(FORMINSTANCE* fi, DETAILBLOCK* block) {
    // Multiplies rows by columns for the block and each ancestor, with zero taken as 1. A 5 by 1
    // block inside a 3 by 2 block gives 5 * 6 = 30.
    uint32_t cells = 1;
    for (DETAILBLOCK* b = block; b;) {
        uint16_t rows = 1, columns = 1;
        GETDBROWS(b, &rows);
        GETDBCOLUMNS(b, &columns);
        cells *= uint32_t(rows ? rows : 1) * (columns ? columns : 1);
        DETAILBLOCK* parent = nullptr;
        GETDBPARENT(b, &parent);
        b = parent;
    }
    (void)fi;
    return cells;
}

}  // namespace

extern "C" {

// Called for each data object of the form. It builds a DATABINDING from the object's formula and
// target, then places it. Top-level objects get a binding node whose pointer goes into host_area.
// Block members are counted into their block node, and the whole binding is copied into host_area
// for MAKEALLBLOCKROWS to pick up later.
uint16_t PARSEFIELDS(DATAOBJECT* object, void* host_area, uint16_t type, uint16_t data_flags, void* host) {
    auto* fi = static_cast<FORMINSTANCE*>(host);
    if (type != FT_OPTION && type != FT_CHECK && type != FT_COMMAND && type != FT_TEXTBOX && type != FT_LIST &&
        type != FT_COMBO)
        return qx::msg::kInternalError;
    if (!host_area) return qx::msg::kInternalError;
    WINDOWCONTEXT* w = qx::records::current_window();
    char file_name[40] = {};
    if (DATAFILE(fi->form, object, file_name, 1)) return qx::msg::kInternalError;
    DATABINDING b{};
    b.object = object;
    FORMFORMULA* formula = nullptr;
    DETAILBLOCK* block = nullptr;
    if (data_flags & DF_MEMBER) {
        if (DATADETAIL(object, &block) || !block) return qx::msg::kInternalError;
    }
    // Formula.
    char* text = nullptr;
    if (DATAFORMULA(fi->form, object, &text, 0, 1)) return qx::msg::kInternalError;
    const std::string formula_text = text ? text : "";
    if (text) SUBHEAPFREE(text);
    // Option and check formulas split at the first '~', so "Yes~No" gives formula_text "Yes" and
    // second_text "No". Without a '~' only formula_text is set.
    if (type == FT_OPTION || type == FT_CHECK) {
        if (!formula_text.empty()) {
            const size_t tilde = formula_text.find('~');
            const std::string on = formula_text.substr(0, tilde);
            b.formula_text = heap_copy(fi->heap, on.data(), on.size());
            if (!b.formula_text) return qx::msg::kInsufficientMemory;
            if (tilde != std::string::npos) {
                const std::string off = formula_text.substr(tilde + 1);
                b.second_text = heap_copy(fi->heap, off.data(), off.size());
                if (!b.second_text) return qx::msg::kInsufficientMemory;
            }
        }
    } else if (type == FT_LIST || type == FT_COMBO) {
        if (!formula_text.empty() && !(b.formula_text = heap_copy(fi->heap, formula_text.data(), formula_text.size())))
            return qx::msg::kInsufficientMemory;
        if (uint16_t e = FILLLISTOBJECT(fi, object)) return e;
    } else {
        // Compilation is checked for text boxes, and for command buttons only when they name a
        // file.
        const uint16_t check = type == FT_TEXTBOX || (type == FT_COMMAND && file_name[0]);
        if (uint16_t e = COMPILEFORMFORMULA(fi, block, formula_text.c_str(), check, &formula)) return e;
        if (formula) b.formula_text = formula->text;
    }
    // Target.
    uint16_t kind = DBK_FORMULA;
    char data_name[40] = {};
    int16_t element = -1;
    if (DATANAME(object, data_name, &element, 1)) return qx::msg::kInternalError;
    if (file_name[0]) {
        kind = DBK_FIELD;
        FILEOBJECT* file = w ? qx::records::find_open_file(w, file_name) : nullptr;
        if (!file) {
            QXSETERRORTEXT(file_name, 0);
            g_error_text_valid = true;
            return qx::msg::kCantFindThisFile;
        }
        FIELDREC* field = find_field(file, data_name);
        if (!field) {
            QXSETERRORTEXT(data_name, 0);
            g_error_text_valid = true;
            return qx::msg::kCantFindThisField;
        }
        mark_file(fi, file);
        // Only top-level objects of a form shown in a window mark their file as written.
        if (fi->shown_in_window && !(data_flags & DF_MEMBER)) file->host.form_usage |= FUM_WRITTEN;
        // A form built by a program lists no files: its first file outside
        // the blocks leads it, as the first file of a form file does.
        if (fi->shown_in_window && !fi->main_file && !(data_flags & DF_MEMBER)) fi->main_file = file;
        b.target.field.field = field;
        b.target.field.formula = formula;
        if (!is_text_field(field)) b.flags |= DBF_NOTTEXT;
        // A field target cannot take a formula with an assignment or clauses.
        if (formula && (formula->assignment || formula->clauses)) return qx::msg::kInvalidStatement;
    } else if (data_name[0]) {
        kind = DBK_VARIABLE;
        // The name is set as error text before binding so that any failure reports it; the flag is
        // cleared once the variable is found.
        QXSETERRORTEXT(data_name, 0);
        g_error_text_valid = true;
        std::string bound;
        const uint16_t e = bind_form_reference(data_name, &bound);
        const auto* p = reinterpret_cast<const uint8_t*>(bound.data());
        VARRECORD* variable = nullptr;
        // A variable binds to six bytes, 0xFF then 0x4E, followed by its reference.
        if (!e && bound.size() == 6 && p[0] == 0xFF && p[1] == 0x4E)
            variable = static_cast<VARRECORD*>(qx_ref_resolve(qx::ref_get(p + 2), QXREF_VARIABLE));
        if (!variable) return qx::msg::kVariableNotDefined;
        g_error_text_valid = false;
        // The subscript is checked only outside blocks; inside a block the element comes from the
        // object's position.
        if (element >= 0 && !(data_flags & DF_MEMBER)) {
            if (!variable->array) return qx::msg::kArrayVariableNotDimensioned;
            if (variable->array->count <= uint32_t(element)) return qx::msg::kInvalidSubscriptForArray;
        }
        DBVARTARGET& t = b.target.variable;
        t.formula = formula;
        t.variable = variable;
        t.flags = DBT_VARSET;
        if (type != FT_COMMAND) t.flags |= DBT_SHOWSVALUE;
        if (type == FT_TEXTBOX) {
            std::vector<char> format(4004, 0);
            DATASTRING(fi->form, object, format.data(), 4000, 1);
            // A nonempty data string of a text box is parsed as the variable's number format.
            if (format[0]) {
                if (uint16_t fe = FILEPARSENFORM(format.data(), &t.format)) return fe;
                t.flags |= DBT_NUMFORMAT;
            }
        }
        if (variable->value.type != DML_TEXT) b.flags |= DBF_NOTTEXT;
        variable->form_marks |= fi->shown_in_window ? VFM_WINDOW : VFM_REPORT;
    } else {
        DBFORMULATARGET& t = b.target.formula;
        t.value.type = DML_TEXT;
        t.formula = formula;
        t.flags = DBT_NUMFORMAT;
        if (type != FT_COMMAND) t.flags |= DBT_SHOWSVALUE;
    }
    // Place.
    BINDINGNODE* node = nullptr;
    if (data_flags & DF_MEMBER) {
        BLOCKNODE* bn = nullptr;
        if (uint16_t e = GETBLOCKNODE(fi, block, &bn)) return e;
        // The kind is set here because count_block_object reads it to decide whether to register a
        // field's file.
        b.flags = uint16_t(b.flags | kind);
        if (uint16_t e = count_block_object(fi, bn, &b, data_flags)) return e;
        // A block member's element is its row counted from 1. With per_row 3, the seventh object
        // has counted 7, so it gets (7 - 1) / 3 + 1 = 3.
        if (kind == DBK_VARIABLE) b.target.variable.element = uint16_t((bn->counted - 1) / (bn->per_row ? bn->per_row : 1) + 1);
    } else {
        LISTNODE* n = nullptr;
        if (uint16_t e = LISTADDNODE(fi->bindings, nullptr, fi->bindings->last, &n)) return list_error(e);
        node = node_as<BINDINGNODE>(n);
        node->display1 = 1;
        fi->binding_state[5] &= uint8_t(~1);
        // Outside blocks the element is the subscript plus 1, and 0 for the variable itself.
        if (kind == DBK_VARIABLE) b.target.variable.element = element >= 0 ? uint16_t(element + 1) : 0;
    }
    // A command button bound to a variable stores its text there.
    if (type == FT_COMMAND && kind == DBK_VARIABLE) {
        DBVARTARGET& t = b.target.variable;
        if (t.element) {
            if (data_flags & DF_MEMBER) {
                // Inside a block the button's array is resized whenever its count differs from the
                // cells of the block and its ancestors; outside one it must already exist.
                const uint32_t cells = nested_cells(fi, block);
                if (!t.variable->array || t.variable->array->count != cells)
                    if (uint16_t e = alloc_array(t.variable, cells)) return e;
            } else if (!t.variable->array) {
                return qx::msg::kArrayVariableNotDimensioned;
            }
        }
        std::vector<char> caption(4004, 0);
        DATASTRING(fi->form, object, caption.data(), 4000, 1);
        const uint32_t at = t.element;  // counted from 1; 0 the variable itself
        store_variable_text(t.variable, at, caption.data(), uint16_t(std::strlen(caption.data())));
        t.variable->form_marks |= VFM_BUTTONTEXT;
    }
    // The kind replaces any earlier kind bits, and the binding starts with its value and state
    // marked changed and entry on.
    b.flags = uint16_t((b.flags & ~DBF_KIND) | kind | DBF_VALUECHANGED | DBF_STATECHANGED | DBF_ENTRYON);
    uint32_t dmode = 0;
    GETOBJDMODE(object, &dmode);
    // Off while its display mode holds the OFF request (64 in the high word).
    if (!(dmode & (uint32_t(64) << 16))) b.flags |= DBF_SHOWN;
    if (node) {
        node->binding = b;
        *static_cast<void**>(host_area) = node;
    } else {
        // host_area must have room for a whole DATABINDING here; parse_detail later reads it back.
        std::memcpy(host_area, &b, sizeof b);
    }
    return 0;
}

// Moves a file's entry so that it directly follows after, or to the head when after is null.
// Nothing moves when the entry is already there or is after itself. A file with no entry gives
// can't find this file, and the list count never changes.
uint16_t MOVEFILEENTRY(LISTHEAD* files, TREEFILEENTRY* after, FILEOBJECT* file) {
    TREEFILEENTRY* entry = nullptr;
    for (LISTNODE* n = files->first; n && !entry; n = n->next)
        if (node_as<TREEFILEENTRY>(n)->file == file) entry = node_as<TREEFILEENTRY>(n);
    if (!entry) return qx::msg::kCantFindThisFile;
    LISTNODE* want_prev = after ? &after->link : nullptr;
    if (entry->link.prev == want_prev || &entry->link == want_prev) return 0;
    // Unlink and insert after the given entry (or at the head).
    LISTNODE* e = &entry->link;
    if (e->prev) e->prev->next = e->next; else files->first = e->next;
    if (e->next) e->next->prev = e->prev; else files->last = e->prev;
    LISTNODE* next = want_prev ? want_prev->next : files->first;
    e->prev = want_prev;
    e->next = next;
    if (want_prev) want_prev->next = e; else files->first = e;
    if (next) next->prev = e; else files->last = e;
    return 0;
}

}  // extern "C"

namespace {

// The check is not symmetric in its two fields. An external first field accepts a text or external
// second. A text field accepts text, date, time or external. A numeric first field, tested as bits
// of the five numeric types, accepts any numeric field that is not external. Everything else
// fails.
bool link_types_match(const FIELDREC* a, const FIELDREC* b) {
    const uint16_t ta = a->attr & FA_TYPEMASK, tb = b->attr & FA_TYPEMASK;
    const bool ea = a->attr & FA_EXTERNAL, eb = b->attr & FA_EXTERNAL;
    const uint16_t numeric = FA_REAL | FA_INT16 | FA_INT32 | FA_DATE | FA_TIME;
    if (ea) return tb == FA_TEXT || eb;
    if (ta == FA_TEXT) return tb == FA_TEXT || tb == FA_DATE || tb == FA_TIME || eb;
    if (ta & numeric) return (tb & numeric) && !eb;
    return false;
}

// On failure, text receives what could not be found: a file name, or "field.file" limited to 100
// bytes.
uint16_t find_link_fields(const FILELINK* link, LINKENTRY* entry, char* text) {
    WINDOWCONTEXT* w = qx::records::current_window();
    FILEOBJECT* f1 = w ? qx::records::find_open_file(w, link->file1) : nullptr;
    if (!f1) {
        std::strcpy(text, link->file1);
        return qx::msg::kNotAnOpenFile;
    }
    FILEOBJECT* f2 = qx::records::find_open_file(w, link->file2);
    if (!f2) {
        std::strcpy(text, link->file2);
        return qx::msg::kNotAnOpenFile;
    }
    FIELDREC* a = find_field(f1, link->field1);
    if (!a) {
        std::snprintf(text, 100, "%s.%s", link->field1, link->file1);
        return qx::msg::kCantFindThisField;
    }
    FIELDREC* b = find_field(f2, link->field2);
    if (!b) {
        std::snprintf(text, 100, "%s.%s", link->field2, link->file2);
        return qx::msg::kCantFindThisField;
    }
    *entry = {f1, a, f2, b};
    return 0;
}

BLOCKNODE* block_node_of(FORMINSTANCE* fi, DETAILBLOCK* block) {
    for (LISTNODE* n = fi->block_nodes->first; n; n = n->next)
        if (node_as<BLOCKNODE>(n)->block == block) return node_as<BLOCKNODE>(n);
    return nullptr;
}

}  // namespace

extern "C" {

// Resolves each form link into a slot of the table. Links without block2 stay there in order. A
// link into a detail block moves its file2 to the head of that block's first node and checks it,
// then gives its slot to the next link. With three links of which the second names a block,
// link_count ends at 2, and slots 0 and 1 hold the first and third. Any failure frees the table
// and zeroes the count.
uint16_t RESOLVEFORMLINKS(FORMINSTANCE* fi, char* text) {
    LISTHEAD* links = nullptr;
    if (GETFORMLINKS(fi->form, &links)) return qx::msg::kInternalError;
    const uint32_t count = links ? links->count : 0;
    fi->link_count = uint16_t(count);
    fi->link_table = nullptr;
    if (!count) return 0;
    void* table = nullptr;
    if (SUBHEAPALLOC(fi->heap, uint32_t(count * sizeof(LINKENTRY)), &table) || !table)
        return qx::msg::kInsufficientMemory;
    fi->link_table = static_cast<LINKENTRY*>(table);
    auto fail = [&](uint16_t e) {
        SUBHEAPFREE(fi->link_table);
        fi->link_table = nullptr;
        fi->link_count = 0;
        return e;
    };
    uint32_t slot = 0;
    for (LISTNODE* n = links->first; n; n = n->next) {
        auto* l = node_as<FILELINK>(n);
        if (slot >= count) return fail(qx::msg::kInternalError);
        LINKENTRY* entry = &fi->link_table[slot];
        if (uint16_t e = find_link_fields(l, entry, text)) return fail(e);
        if (!l->block2) {
            ++slot;
            continue;
        }
        DETAILBLOCK* block = nullptr;
        if (FINDDB(fi->form, l->block2, nullptr, &block) || !block) return fail(qx::msg::kInternalError);
        BLOCKNODE* bn = block_node_of(fi, block);
        if (!bn || !bn->first_node) return fail(qx::msg::kInappropriateLinkForDetailBlock);
        DATATREENODE* d = bn->first_node;
        if (MOVEFILEENTRY(&d->files, nullptr, entry->file2)) return fail(qx::msg::kCantFindThisFile);
        if (!link_types_match(entry->field1, entry->field2)) return fail(qx::msg::kDataTypesDontMatch);
        d->sort_flag = bn->sort_flag;
        auto* fe = node_as<TREEFILEENTRY>(d->files.first);
        fe->previous_field = entry->field1;
        fe->link_field = entry->field2;
        fe->index = entry->field2->index;
        // Both ends of a block link must be indexed.
        if (!entry->field2->index || !entry->field1->index)
            return fail(qx::msg::kNonIndexedFieldSpecifiedInLink);
        --fi->link_count;
    }
    WINDOWCONTEXT* owner = fi->owner;
    // When block-free links remain, the first one's file1 becomes the window's current file and
    // the window is told of the change.
    if (fi->link_count && owner && fi->link_table[0].file1 != owner->current_file) {
        SETCURFILE(fi->link_table[0].file1);
        notify_window_change(owner, 2);
    }
    return 0;
}

// Unlinks every tree node whose block node has a parent, clearing that node's links and lowering
// the count. The nodes are not freed, and the next pointer is saved before each unlink.
void UNLINKCHILDNODES(FORMINSTANCE* fi) {
    for (LISTNODE* n = fi->data_tree->first; n;) {
        LISTNODE* next = n->next;
        auto* d = node_as<DATATREENODE>(n);
        if (d->block_node && d->block_node->parent) {
            if (n->prev) n->prev->next = n->next; else fi->data_tree->first = n->next;
            if (n->next) n->next->prev = n->prev; else fi->data_tree->last = n->prev;
            n->next = n->prev = nullptr;
            --fi->data_tree->count;
        }
        n = next;
    }
}

}  // extern "C"

namespace qx::formview {

// Finishes one block node after all its objects are counted. Rows must divide evenly: per_row 2,
// counted 12 and rows_per_column 3 give 6 rows, a multiple of 3, and the first node shows 3 rows.
// The block is then appended once to its parent's children, gets zeroed row-id arrays per file,
// and has its file entries ordered along its links.
uint16_t check_out_setup(FORMINSTANCE* fi, BLOCKNODE* bn) {
    if (bn->layout_state == BNS_FIRSTROW) bn->layout_state = BNS_FIRSTCOLUMN;
    if (bn->layout_state == BNS_FIRSTCOLUMN) {
        if (!bn->per_row) return qx::msg::kDataTypesDontMatch;
        bn->rows_per_column = uint16_t(bn->counted / bn->per_row);
        bn->layout_state = BNS_FIXED;
    }
    if (bn->layout_state != BNS_FIXED || !bn->per_row || bn->counted % bn->per_row || !bn->rows_per_column)
        return qx::msg::kDataTypesDontMatch;
    bn->rows = uint16_t(bn->counted / bn->per_row);
    if (bn->rows % bn->rows_per_column) return qx::msg::kDataTypesDontMatch;
    DATATREENODE* d = bn->first_node;
    d->rows_shown = bn->rows_per_column;
    DETAILBLOCK* parent = nullptr;
    GETDBPARENT(bn->block, &parent);
    if (parent) {
        BLOCKNODE* pn = block_node_of(fi, parent);
        if (!pn) return qx::msg::kDataTypesDontMatch;
        bn->parent = pn;
        if (!pn->first_child) {
            pn->first_child = bn;
        } else {
            BLOCKNODE* last = pn->first_child;
            while (last->next_sibling && last != bn) last = last->next_sibling;
            if (last != bn) last->next_sibling = bn;
        }
    }
    d->sort_field = bn->sort_field;
    d->sort_flag = bn->sort_flag;
    if (!d->files.count) return parent ? qx::msg::kInappropriateLinkForDetailBlock : 0;
    for (LISTNODE* n = d->files.first; n; n = n->next) {
        void* ids = nullptr;
        if (SUBHEAPALLOC(fi->second_heap, uint32_t(4 * (d->rows_shown ? d->rows_shown : 1)), &ids) || !ids)
            return qx::msg::kInsufficientMemory;
        std::memset(ids, 0, 4u * (d->rows_shown ? d->rows_shown : 1));
        node_as<TREEFILEENTRY>(n)->row_ids = static_cast<int32_t*>(ids);
    }
    LISTHEAD* block_links = nullptr;
    GETDBLINKS(bn->block, &block_links);
    const uint32_t own = block_links ? block_links->count : 0;
    // A top-level block needs one more file than its own links; a child block needs exactly as
    // many.
    if (own + (parent ? 0 : 1) != d->files.count) return qx::msg::kInappropriateLinkForDetailBlock;
    // Order the file entries as a chain of links.
    const uint32_t slots = d->files.count - (parent ? 0 : 1);
    uint32_t allowance = slots + 1;
    TREEFILEENTRY* place = nullptr;  // fill after this entry (null: at the head)
    char text[128] = {};
    auto failed = [&](uint16_t e) {
        if (text[0]) QXSETERRORTEXT(text, 0);
        return e;
    };
    // A linked top-level block starts after the head entry that RESOLVEFORMLINKS placed there. An
    // unlinked block with links first moves its first link's file1 to the head. A child block
    // starts at the head itself.
    if (bn->linked && !parent) {
        place = node_as<TREEFILEENTRY>(d->files.first);
    } else if (!bn->linked && own) {
        LINKENTRY first{};
        if (uint16_t e = find_link_fields(node_as<FILELINK>(block_links->first), &first, text)) return failed(e);
        if (MOVEFILEENTRY(&d->files, nullptr, first.file1)) return qx::msg::kInappropriateLinkForDetailBlock;
        place = node_as<TREEFILEENTRY>(d->files.first);
    } else if (!bn->linked) {
        place = node_as<TREEFILEENTRY>(d->files.first);
    }
    for (LISTNODE* n = block_links ? block_links->first : nullptr; n; n = n->next) {
        if (allowance <= 1) return qx::msg::kInappropriateLinkForDetailBlock;
        --allowance;
        LINKENTRY link{};
        if (uint16_t e = find_link_fields(node_as<FILELINK>(n), &link, text)) return failed(e);
        FILEOBJECT* file = link.file2;
        FIELDREC* own_field = link.field2;
        FIELDREC* other = link.field1;
        // The link's file2 is placed next if it has an entry, otherwise its file1. The placed
        // entry then records the other side as its previous field. For files A, B and C with links
        // A-B and B-C, the order becomes A, B, C.
        if (MOVEFILEENTRY(&d->files, place, file)) {
            file = link.file1;
            own_field = link.field1;
            other = link.field2;
            if (MOVEFILEENTRY(&d->files, place, file)) return qx::msg::kInappropriateLinkForDetailBlock;
        }
        if (!link_types_match(other, own_field)) return qx::msg::kDataTypesDontMatch;
        auto* placed = place ? node_as<TREEFILEENTRY>(place->link.next) : node_as<TREEFILEENTRY>(d->files.first);
        placed->previous_field = other;
        placed->link_field = own_field;
        placed->index = own_field->index;
        if (!own_field->index) return qx::msg::kNonIndexedFieldSpecifiedInLink;
        place = placed;
    }
    if (allowance != 1) return qx::msg::kInappropriateLinkForDetailBlock;
    return 0;
}

namespace {

// Copies the model node's file entries with fresh zeroed row-id arrays of rows_shown entries (at
// least 1), plus its setup fields. Parent and row are left for the caller to set.
uint16_t copy_node_setup(FORMINSTANCE* fi, DATATREENODE* from, DATATREENODE* to) {
    for (LISTNODE* n = from->files.first; n; n = n->next) {
        LISTNODE* m = nullptr;
        if (uint16_t e = LISTADDNODE(&to->files, nullptr, to->files.last, &m)) return list_error(e);
        auto* src = node_as<TREEFILEENTRY>(n);
        auto* dst = node_as<TREEFILEENTRY>(m);
        dst->file = src->file;
        dst->previous_field = src->previous_field;
        dst->link_field = src->link_field;
        dst->index = src->index;
        void* ids = nullptr;
        const uint32_t rows = from->rows_shown ? from->rows_shown : 1;
        if (SUBHEAPALLOC(fi->second_heap, 4 * rows, &ids) || !ids) return qx::msg::kInsufficientMemory;
        std::memset(ids, 0, 4 * rows);
        dst->row_ids = static_cast<int32_t*>(ids);
    }
    to->rows_shown = from->rows_shown;
    to->linked = from->linked;
    to->sort_field = from->sort_field;
    to->sort_flag = from->sort_flag;
    to->block_node = from->block_node;
    to->first_of_block = from->first_of_block;
    to->nav1 = from->nav1;
    to->nav2 = from->nav2;
    to->first_row = from->first_row;
    return 0;
}

// Appends a group with an empty node list to d's children; on failure returns null and sets
// *error.
CHILDGROUP* new_group(FORMINSTANCE* fi, DATATREENODE* d, uint16_t* error) {
    LISTNODE* n = nullptr;
    if (uint16_t e = LISTADDNODE(&d->children, nullptr, d->children.last, &n)) {
        *error = list_error(e);
        return nullptr;
    }
    auto* g = node_as<CHILDGROUP>(n);
    if (LISTINIT(&g->nodes, sizeof(TREENODEREF), LIST_ZEROFILL, fi->second_heap)) {
        *error = qx::msg::kInsufficientMemory;
        return nullptr;
    }
    return g;
}

uint16_t add_to_group(CHILDGROUP* g, DATATREENODE* d) {
    LISTNODE* n = nullptr;
    if (uint16_t e = LISTADDNODE(&g->nodes, nullptr, g->nodes.last, &n)) return list_error(e);
    node_as<TREENODEREF>(n)->node = d;
    return 0;
}

// A new node of the child block under a parent node's row, in the group,
// appended to the block's chain.
uint16_t add_child_node(FORMINSTANCE* fi, BLOCKNODE* child, DATATREENODE* parent, uint16_t row, CHILDGROUP* g) {
    DATATREENODE* d = nullptr;
    if (uint16_t e = NEWDATATREENODE(fi, &d)) return e;
    d->parent = parent;
    d->parent_row = row;
    if (uint16_t e = copy_node_setup(fi, child->first_node, d)) return e;
    if (uint16_t e = add_to_group(g, d)) return e;
    child->last_node->next_of_block = d;
    child->last_node = d;
    return 0;
}

// For each child block, each node in the parent's chain gets one group. The child's existing first
// node serves row 0 of the parent's first node, and new nodes serve row 0 of later parent nodes,
// then rows 1 and up of every parent node. Two parent nodes of 3 rows thus give 6 child nodes.
// Recursion follows only after the child's chain is complete.
uint16_t make_subtree(FORMINSTANCE* fi, BLOCKNODE* parent) {
    for (BLOCKNODE* child = parent->first_child; child; child = child->next_sibling) {
        if (uint16_t e = stack_room()) return e;
        uint16_t error = 0;
        std::vector<std::pair<DATATREENODE*, CHILDGROUP*>> groups;
        DATATREENODE* root = parent->first_node;
        CHILDGROUP* g = new_group(fi, root, &error);
        if (!g) return error;
        child->first_node->parent = root;
        child->first_node->parent_row = 0;
        if (uint16_t e = add_to_group(g, child->first_node)) return e;
        groups.emplace_back(root, g);
        for (DATATREENODE* p = root->next_of_block; p; p = p->next_of_block) {
            CHILDGROUP* pg = new_group(fi, p, &error);
            if (!pg) return error;
            groups.emplace_back(p, pg);
            if (uint16_t e = add_child_node(fi, child, p, 0, pg)) return e;
        }
        for (auto& [p, pg] : groups)
            for (uint16_t r = 1; r < p->rows_shown; ++r)
                if (uint16_t e = add_child_node(fi, child, p, r, pg)) return e;
        if (uint16_t e = make_subtree(fi, child)) return e;
    }
    return 0;
}

}  // namespace

// Only top-level block nodes start a build; their subtrees cover every descendant block.
uint16_t make_db_data_tree(FORMINSTANCE* fi, BLOCKNODE* bn) {
    if (bn->parent) return 0;
    return make_subtree(fi, bn);
}

}  // namespace qx::formview

namespace {

struct DetailWalk {
    FORMINSTANCE* fi;
    LISTNODE* next;  // the next prepared binding node
    uint16_t rows_in_all;
};

// Moves the binding PARSEFIELDS left in host_area into the next prepared node and replaces
// host_area with that node's pointer. A first-row variable target (element 1) sizes its variable,
// and an assigned variable, to rows_in_all. External fields get 137 bytes of data and 16 of state.
// Having no prepared node left gives invalid parameter.
uint16_t parse_detail(DATAOBJECT* object, void* host_area, uint16_t, uint16_t, void* host) {
    auto* walk = static_cast<DetailWalk*>(host);
    if (!walk->next) return qx::msg::kInvalidParameter;
    if (!host_area) return qx::msg::kInternalError;
    auto* node = node_as<BINDINGNODE>(walk->next);
    DATABINDING b{};
    std::memcpy(&b, host_area, sizeof b);
    b.object = object;
    if ((b.flags & DBF_KIND) == DBK_VARIABLE && b.target.variable.element == 1) {
        VARRECORD* v = b.target.variable.variable;
        if (v && (!v->array || v->array->count != walk->rows_in_all))
            if (uint16_t e = alloc_array(v, walk->rows_in_all)) return e;
        FORMFORMULA* f = b.target.variable.formula;
        if (f && f->assignment == FFA_VARIABLE) {
            auto* target = static_cast<VARRECORD*>(f->target);
            if (target && (!target->array || target->array->count != walk->rows_in_all))
                if (uint16_t e = alloc_array(target, walk->rows_in_all)) return e;
        }
    }
    node->binding = b;
    if ((b.flags & DBF_KIND) == DBK_FIELD && b.target.field.field && (b.target.field.field->attr & FA_EXTERNAL)) {
        if (SUBHEAPALLOC(walk->fi->second_heap, 137, &node->external_data) ||
            SUBHEAPALLOC(walk->fi->second_heap, 16, &node->external_state))
            return qx::msg::kInsufficientMemory;
    }
    node->display1 = 1;
    node->display2 = node->display3 = node->display4 = 0;
    *static_cast<void**>(host_area) = node;
    return 0;
}

}  // namespace

extern "C" {

// For each block, every chain node gets its scroll bar and rows_shown row groups of per_row empty
// binding nodes, collected in order. The block's objects then fill them one by one. Two nodes of 3
// rows with per_row 2 prepare 12 nodes.
uint16_t MAKEALLBLOCKROWS(FORMINSTANCE* fi) {
    for (LISTNODE* n = fi->block_nodes->first; n; n = n->next) {
        auto* bn = node_as<BLOCKNODE>(n);
        uint32_t flags = 0;
        GETDBFLAGS(bn->block, &flags);
        const bool bars = flags & (DB_BARLEFT | DB_ACROSS);
        std::vector<BINDINGNODE*> chain;
        uint16_t index = 0;
        for (DATATREENODE* d = bn->chain_first; d; d = d->next_of_block) {
            ++index;
            // The block's scroll-bar record of this node, by its number.
            d->scroll_bar = nullptr;
            PAGERECORD* page = bars ? bn->block->page : nullptr;
            uint32_t id = 0;
            // A bar is looked up only when the block has left or across bars and FORMSBARID
            // succeeds; it is matched by block number and by the node's index counted from 1.
            if (bars && FORMSBARID(fi->form, bn->block->number, index, &id) == 0)
                for (LISTNODE* s = page ? page->sbars.first : nullptr; s && !d->scroll_bar; s = s->next) {
                    auto* bar = reinterpret_cast<SBARRECORD*>(s);
                    if (bar->block == bn->block->number && bar->instance == index) d->scroll_bar = bar;
                }
            // The bar's data names its node: the node's number in its block.
            uint32_t number = index;
            if (d->scroll_bar) FORMSBARDATA(fi->form, page, d->scroll_bar, 0, 0, &number, 2);
            for (uint16_t r = 0; r < d->rows_shown; ++r) {
                LISTNODE* g = nullptr;
                if (uint16_t e = LISTADDNODE(&d->rows, nullptr, d->rows.last, &g)) return list_error(e);
                auto* rg = node_as<ROWGROUP>(g);
                LISTINIT(&rg->bindings, sizeof(BINDINGNODE), LIST_ZEROFILL, fi->second_heap);
                for (uint16_t k = 0; k < bn->per_row; ++k) {
                    LISTNODE* m = nullptr;
                    if (uint16_t e = LISTADDNODE(&rg->bindings, nullptr, rg->bindings.last, &m)) return list_error(e);
                    auto* b = node_as<BINDINGNODE>(m);
                    b->tree_node = d;
                    b->row = r;
                    chain.push_back(b);
                }
            }
        }
        // The block's objects, in walk order, fill the prepared nodes in turn.
        struct Walk {
            DetailWalk base;
            std::vector<BINDINGNODE*>* chain;
            size_t at;
        } walk{{fi, nullptr, bn->rows}, &chain, 0};
        auto proc = [](DATAOBJECT* object, void* host_area, uint16_t type, uint16_t flags, void* host) -> uint16_t {
            auto* w = static_cast<Walk*>(host);
            // The position advances on every call, so an object beyond the prepared nodes meets a
            // null next.
            w->base.next = w->at < w->chain->size() ? &(*w->chain)[w->at]->link : nullptr;
            ++w->at;
            return parse_detail(object, host_area, type, flags, &w->base);
        };
        uint16_t e = PROCESSDBDATA(bn->block, proc, &walk);
        // Codes above 510 coming back from the walk are reported as internal errors.
        if (e > 510) e = qx::msg::kInternalError;
        if (e) return e;
        // Rows on external fields get their external records.
        for (DATATREENODE* d = bn->chain_first; d; d = d->next_of_block)
            for (LISTNODE* r = d->rows.first; r; r = r->next)
                if ((e = prepare_external_buffers(fi, &node_as<ROWGROUP>(r)->bindings))) return e;
    }
    return 0;
}

}  // extern "C"
