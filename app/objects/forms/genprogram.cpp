// A form written as a program that builds it again through the object
// model: the procedure frame, the form's files and global variables, the
// form, its pages, controls and detail blocks with their non-default
// properties and bound events.
//
// Every text of the form stands in the program as a literal whose double
// quotes and control characters are CHR$ pieces; a name that would stand
// bare must be a plain name of the language (a control's name that is not
// is reached through Controls("...")); otherwise nothing is written.
#include <algorithm>
#include <cstring>
#include <vector>

#include "formview/formview.h"
#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/recorder.h"
#include "objects/core/array.h"
#include "objects/core/eventport.h"
#include "objects/forms/controls.h"
#include "objects/forms/names.h"
#include "objects/objectsport.h"
#include "qx/appstate.h"
#include "qx/fileengine.h"
#include "qx/msgnum.h"
#include "qx/util_heap.h"
#include "qx/util_list.h"

namespace qx::objects::forms {

using namespace core;

namespace host = qx::host;

// The recorder's kind of a program written for the system.
constexpr uint16_t kProgramWriter = 1;

// Accepts only names of 1 to 31 characters that start with a letter and go on with letters, digits
// or underscores; for example "Total_2" passes, while "2nd", "a-b" and "" fail.
bool plain_name(const std::string& name) {
    if (name.empty() || name.size() > 31 || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

// Returns false for text of 240 characters or more and when host::quoted_literal reports failure;
// on success *out is the host's output wrapped in double quotes.
bool program_literal(const std::string& text, std::string* out) {
    constexpr uint16_t kRoom = 240;
    if (text.size() >= kRoom) return false;
    // The buffer holds kRoom + 1 zeroed bytes, so the host's output is still terminated if it
    // writes no more than kRoom characters.
    std::vector<char> inside(kRoom + 1, 0);
    if (host::quoted_literal(static_cast<uint16_t>(text.size()), kRoom, text.data(), inside.data()))
        return false;
    *out = "\"" + std::string(inside.data()) + "\"";
    return true;
}

// A plain name gives "myform.Name"; any other name gives myform.Controls("..."). *ok is only ever
// set to false, so the caller must start it as true and may check it after several calls.
std::string control_path(const char* form_variable, const std::string& name, bool* ok) {
    if (plain_name(name)) return std::string(form_variable) + "." + name;
    std::string literal;
    if (!program_literal(name, &literal)) {
        *ok = false;
        return {};
    }
    return std::string(form_variable) + ".Controls(" + literal + ")";
}

namespace {

// A null object or a name that was not filled in gives an empty string, because the 32-byte buffer
// starts zeroed.
std::string object_name(OBJECT* o) {
    char name[32] = {};
    if (o) o->GetName(name);
    return name;
}

// The DML_TRANSIENT bit is masked out, so two values differ only by kind or content. Text compares
// length and then bytes, integers compare only the 16-bit field, floats the real, and every other
// kind compares the 32-bit field.
bool values_differ(const DMLVALUE& a, const DMLVALUE& b) {
    if ((a.type & ~DML_TRANSIENT) != (b.type & ~DML_TRANSIENT)) return true;
    switch (a.type & ~DML_TRANSIENT) {
        case DML_TEXT:
            return a.v.str.len != b.v.str.len || std::memcmp(a.v.str.text, b.v.str.text, a.v.str.len) != 0;
        case DML_INTEGER:
            return a.v.i16 != b.v.i16;
        case DML_FLOAT:
            return a.v.real != b.v.real;
        default:
            return a.v.i32 != b.v.i32;
    }
}

// A member is written only if it carries either design mark, is not an object, method or event
// slot, and has both a getter and a setter, so its value can be read now and set again by the
// program.
bool design_member(const OBMEMBER* m) {
    return (m->marks & (MM_DESIGN1 | MM_DESIGN2)) && m->type != MT_OBJECT && !m->is_method() &&
           !m->is_slot() && m->getter && m->setter;
}

// A statement of a template with its text operands.
void record(uint16_t n, std::initializer_list<const char*> texts) {
    // Operands fill slots 0, 1, 2 in the order given, and the statement is recorded after all of
    // them.
    uint8_t slot = 0;
    for (const char* t : texts) host::record_text(t, slot++);
    host::record_statement(n);
}
void empty_line() {
    host::record_statement(24);
}

// A row copy of a detail block (not the designed copy).
bool row_copy(FORMHEAD* r) {
    // A nonzero ISDATAOBJECT result, or a failing DATAFLAGS call, means the record is not a row
    // copy. Only a record that is a block member but not the master counts as one.
    if (ISDATAOBJECT(r) != 0) return false;
    uint16_t flags = 0;
    if (DATAFLAGS(reinterpret_cast<DATAOBJECT*>(r), &flags, 1)) return false;
    return (flags & DF_MEMBER) && !(flags & DF_MASTER);
}

// The bound events of an object under a prefix (row copies of blocks).
uint16_t generate_events(OBJECT* o, const std::string& prefix) {
    // Only event slots whose port holds a non-empty procedure are written, each under prefix plus
    // member name. The first GenerateCode error ends the walk and is returned.
    for (OBMEMBER* m : o->desc->members) {
        if (!m->is_slot()) continue;
        EVENTPORT* port = OBEVENTPORT(o, m->slot);
        if (!port || !port->procedure[0]) continue;
        if (uint16_t err = port->GenerateCode((prefix + m->name).c_str(), nullptr)) return err;
    }
    return 0;
}

}  // namespace

// ---- A control ----

uint16_t generate_control_steps(FORMCONTROLREC* control) {
    // The form must have an instance and a controls object in slot 0, which the property loop
    // reads through.
    FORMOBJECTREC* form = owning_form(control);
    FORMINSTANCE* instance = form ? form->instance : nullptr;
    if (!instance || form->slots.empty() || !form->slots[0]) return msg::kInternalError;
    FORMCONTEXT* ctx = instance->context;
    // The copy keeps the context as it was before the switch to this control. Each design property
    // is read once under the control's context ("now") and once under the copy ("before"). Only
    // the values that differ are recorded, as sets on myform.
    FORMCONTEXT* copy = GETFORMCONTEXT(ctx, instance->heap);
    if (!copy) return msg::kInsufficientMemory;
    // If the switch fails, the loop stops at its first err check, and the copy is still released
    // below.
    uint16_t err = SETFORMCONTEXT(ctx, instance->form, control->record);
    OBJECT* controls = form->slots[0];
    for (OBMEMBER* m : controls->desc->members) {
        if (err) break;
        if (!design_member(m)) continue;
        DMLVALUE now{}, before{};
        if ((err = controls->GetProperty(m, &now))) break;
        // The context is swapped to the copy only for a single read, and is restored before err is
        // checked, so no error leaves the instance pointing at the copy.
        instance->context = copy;
        err = controls->GetProperty(m, &before);
        instance->context = ctx;
        if (err) break;
        if (values_differ(now, before))
            err = host::record_property_set("myform", reinterpret_cast<uintptr_t>(m->name), &now);
    }
    // Released on every path once it has been created, and before any early return.
    RELEASEFORMCONTEXT(copy);
    if (err) return err;
    const std::string name = object_name(control);
    if ((err = host::record_add_object("mycontrol", "myform", name.c_str(), control->desc->name()))) return err;
    if ((err = control->GenerateMoveCode())) return err;
    return control->GenerateCode("mycontrol", nullptr);
}

// ---- A detail block ----

namespace {

// Writer state for one block. used lists the controls already claimed by link statements, so each
// is claimed at most once. ok turns false when a name or text cannot become a literal; statements
// are still recorded, and generate_block_code reports kInvalidParameter at its end.
struct BlockWriter {
    DETAILBLOCKOBJ* block;
    FORMOBJECTREC* form;
    std::vector<FORMCONTROLREC*> used;
    bool ok = true;

    // A data control of the block on a file, not used yet.
    FORMCONTROLREC* control_on(const std::string& file) {
        // Scans the form's controls in item order and takes the first data control (check, option,
        // list, combo or text box) that is a block master, belongs to this block and shows the
        // given file, compared without case. That control is also marked written, so the later
        // loop over the block's other controls skips it.
        OBJECT* controls = form->slots[0];
        for (const auto& e : controls->GetItemList()->entries) {
            FORMCONTROLREC* c = control_of(e.object);
            if (!c || !c->record || std::find(used.begin(), used.end(), c) != used.end()) continue;
            const uint16_t t = c->type();
            if (t != FT_CHECK && t != FT_OPTION && t != FT_LIST && t != FT_COMBO && t != FT_TEXTBOX) continue;
            uint16_t flags = 0;
            if (DATAFLAGS(reinterpret_cast<DATAOBJECT*>(c->record), &flags, 1) || !(flags & DF_MEMBER) ||
                !(flags & DF_MASTER))
                continue;
            DETAILBLOCK* b = nullptr;
            if (DATADETAIL(reinterpret_cast<DATAOBJECT*>(c->record), &b) || b != block->block()) continue;
            char shown[64] = {};
            GETOBJFILE(c->record, shown);
            if (strcasecmp(shown, file.c_str()) != 0) continue;
            used.push_back(c);
            c->written = 1;
            return c;
        }
        return nullptr;
    }
    // On a name that cannot be quoted, this returns an empty path and clears ok instead of
    // stopping.
    std::string path_of(OBJECT* c, const char* base) {
        bool fine = true;
        const std::string p = control_path(base, object_name(c), &fine);
        if (!fine) ok = false;
        return p;
    }
    std::string literal(const std::string& text) {
        std::string out;
        if (!program_literal(text, &out)) ok = false;
        return out;
    }
};

}  // namespace

// Adds the block to myform.Controls and lets it write its own properties. It then writes one
// statement per file link, walking from a root file. Next come the block's remaining controls with
// the events of their row copies, then the master-slave link and the sort. Last, it marks the
// block written.
uint16_t generate_block_code(DETAILBLOCKOBJ* block) {
    FORMOBJECTREC* form = owning_form(block);
    if (!form || !form->instance) return msg::kInternalError;
    FORMINSTANCE* instance = form->instance;
    DETAILBLOCK* b = block->block();
    BlockWriter w{block, form, {}};
    const std::string name = object_name(block);
    if (uint16_t err = host::record_add_object("mycontrol", "myform.Controls", name.c_str(), "DetailBlock"))
        return err;
    if (uint16_t err = block->GenerateCode("mycontrol", nullptr)) return err;

    DETAILBLOCK* parent = nullptr;
    GETDBPARENT(b, &parent);
    SUBHEAP heap = 0;
    // The link lists are allocated in this sub-heap. The links are copied by value into vectors,
    // so destroying the heap below, before any recording, leaves them usable.
    if (SUBHEAPCREATE(&heap, 4000, 0)) return msg::kInsufficientMemory;
    LISTHEAD* own = nullptr;
    std::vector<FILELINK> links;
    if (!GETOBJLINKS(b, &own, heap) && own) {
        for (LISTNODE* n = own->first; n; n = n->next) links.push_back(*reinterpret_cast<FILELINK*>(n));
        // For a child block, the first link of its list is dropped here, because the code below
        // reads that first link as the master-slave link.
        if (parent && !links.empty()) links.erase(links.begin());
    }
    // The block's master-slave link.
    bool linked = false;
    FILELINK ms{};
    // A child block takes its own first link. A top-level block searches the form's links for the
    // first one whose block2 equals this block's number.
    if (parent) {
        LISTHEAD* all = nullptr;
        if (!GETOBJLINKS(b, &all, heap) && all && all->first) {
            ms = *reinterpret_cast<FILELINK*>(all->first);
            linked = true;
        }
    } else {
        LISTHEAD* form_links = nullptr;
        if (!GETOBJLINKS(instance->form, &form_links, heap) && form_links) {
            for (LISTNODE* n = form_links->first; n && !linked; n = n->next) {
                const auto* l = reinterpret_cast<FILELINK*>(n);
                if (l->block2 == DBNUMBER(b)) ms = *l, linked = true;
            }
        }
    }
    SUBHEAPDESTROY(heap);

    if (!links.empty()) {
        std::string root;
        // The root is the first link's file1 that is no link's file2, compared without case. With
        // links A→B and B→C the root is A. If every file1 is also some file2, the first link's
        // file1 is used.
        for (const FILELINK& l : links) {
            const bool is_linked = std::any_of(
                links.begin(), links.end(), [&](const FILELINK& k) { return !strcasecmp(k.file2, l.file1); });
            if (!is_linked) {
                root = l.file1;
                break;
            }
        }
        if (root.empty()) root = links.front().file1;
        // The control on the root file is written as a path alone, with no link sides.
        if (FORMCONTROLREC* c = w.control_on(root)) {
            const std::string text = w.path_of(c, "myform.controls");
            record(284, {"mycontrol.", text.c_str()});
        }
        std::vector<std::string> files{root};
        // Depth-first walk. From the most recently reached file, take the first remaining link
        // that touches it on either side, write the control on the other file with the file2 side
        // and then the file1 side, push that file and drop the link. A file with no links left is
        // popped. With A→B and B→C: files [A] gives B, then [A,B] gives C.
        while (!links.empty() && !files.empty()) {
            bool found = false;
            for (size_t f = files.size(); f-- > 0 && !found;) {
                for (size_t i = 0; i < links.size(); ++i) {
                    const FILELINK& l = links[i];
                    const bool master_side = !strcasecmp(l.file1, files[f].c_str());
                    if (!master_side && strcasecmp(l.file2, files[f].c_str()) != 0) continue;
                    const std::string other = master_side ? l.file2 : l.file1;
                    if (FORMCONTROLREC* c = w.control_on(other)) {
                        const std::string text = w.path_of(c, "myform.controls") + ", " +
                                                 w.literal(link_side(l.field2, l.file2)) + ", " +
                                                 w.literal(link_side(l.field1, l.file1));
                        record(284, {"mycontrol.", text.c_str()});
                    }
                    // The file is pushed and the link dropped even when no unused control shows
                    // that file, so the walk still goes on past it.
                    files.push_back(other);
                    links.erase(links.begin() + long(i));
                    found = true;
                    break;
                }
                if (!found) files.erase(files.begin() + long(f));
            }
            if (!found && files.empty()) break;
        }
    }
    // The other controls of the block, and the events of their row copies.
    for (const auto& e : form->slots[0]->GetItemList()->entries) {
        FORMCONTROLREC* c = control_of(e.object);
        // Controls already written by the link walk, or by another block, are skipped. Command
        // buttons count here, although the link walk does not claim them.
        if (!c || c == block || c->written || !c->record) continue;
        const uint16_t t = c->type();
        if (t != FT_CHECK && t != FT_OPTION && t != FT_LIST && t != FT_COMBO && t != FT_TEXTBOX &&
            t != FT_COMMAND)
            continue;
        auto* d = reinterpret_cast<DATAOBJECT*>(c->record);
        uint16_t flags = 0;
        DETAILBLOCK* home = nullptr;
        if (DATAFLAGS(d, &flags, 1) || !(flags & DF_MEMBER) || !(flags & DF_MASTER) || DATADETAIL(d, &home) ||
            home != b)
            continue;
        const std::string path = w.path_of(c, "myform");
        record(284, {"mycontrol.", path.c_str()});
        c->written = 1;
        // Row copies are numbered from 2 until GETDBCOPY fails or returns null. A copy without an
        // object is skipped without ending the loop. Events are named, for example, path +
        // ".DBCopy(2)." + member.
        for (uint16_t n = 2;; ++n) {
            DATAOBJECT* copy = nullptr;
            if (GETDBCOPY(d, &copy, n) || !copy) break;
            OBJECT* copy_object = OBOFRECORD(copy);
            if (!copy_object) continue;
            const std::string prefix = path + ".DBCopy(" + std::to_string(n) + ").";
            if (uint16_t err = generate_events(copy_object, prefix)) return err;
        }
    }
    // For a child block the parent block's path comes first, then the file2 side and the file1
    // side of the master-slave link.
    if (linked) {
        std::string text;
        if (parent) text = w.path_of(OBOFRECORD(parent), "myform.controls") + ", ";
        text += w.literal(link_side(ms.field2, ms.file2)) + ", " + w.literal(link_side(ms.field1, ms.file1));
        record(283, {"mycontrol.", text.c_str()});
    }
    char sort[64] = {};
    // The sort statement is recorded in any case, with whatever GETDBSORT left in the zeroed
    // buffer.
    GETDBSORT(b, sort, sizeof sort);
    record(290, {"mycontrol.", sort});
    empty_line();
    // write_pages uses this mark to let child blocks follow their parent, and clear_marks resets
    // it.
    block->written = 1;
    return w.ok ? 0 : msg::kInvalidParameter;
}

// ---- The form ----

namespace {

// A count of 0 writes the variable without a dimension; any other count is the dimension written
// in the second pass.
struct GlobalName {
    std::string name;
    int32_t count;
};

// Names merge without regard to case, and the first spelling and the larger count are kept. "X"
// with 3 followed by "x" with 5 leaves one entry, "X" with 5.
void add_global(std::vector<GlobalName>* list, const std::string& name, int32_t count) {
    for (GlobalName& g : *list) {
        if (strcasecmp(g.name.c_str(), name.c_str()) == 0) {
            g.count = std::max(g.count, count);
            return;
        }
    }
    list->push_back({name, count});
}

// A variable name of the language: a plain name with its "$" or "%".
bool variable_name(const std::string& name) {
    // One trailing "$" or "%" is dropped before the check, and the rest must be a plain name of at
    // most 15 characters. "Name$" passes, "A$$" fails.
    std::string n = name;
    if (!n.empty() && (n.back() == '$' || n.back() == '%')) n.pop_back();
    return n.size() <= 15 && plain_name(n);
}

// Collects the form's global variables from every page and records them in two passes. It returns
// kInvalidParameter before recording anything if any name is not a variable name.
uint16_t write_globals(FORMINSTANCE* instance) {
    std::vector<GlobalName> names;
    for (LISTNODE* n = instance->form->pages.first; n; n = n->next) {
        auto* page = reinterpret_cast<PAGERECORD*>(n);
        DATAOBJECT* d = nullptr;
        for (uint16_t e = FIRSTDATA(page, 0xFFFF, &d); !e && d; e = NEXTDATA(d, 0xFFFF, &d)) {
            uint16_t flags = 0;
            // If DATAFLAGS fails, flags stays 0 and the object is treated as a plain one.
            DATAFLAGS(d, &flags, 1);
            // Row copies of blocks are skipped, so each block control is counted once, through its
            // master.
            if ((flags & DF_MEMBER) && !(flags & DF_MASTER)) continue;
            char name[64] = {}, file[64] = {};
            int16_t element = -1;
            GETOBJFLD(d, name, &element);
            GETOBJFILE(d, file);
            if (name[0] && !file[0]) {
                // An object with a field but no file is a global variable. A negative element, or
                // any block member, gives 0; element 0 gives 1; element 4 gives 4.
                const int32_t count = element < 0 || (flags & DF_MEMBER) ? 0 : element == 0 ? 1 : element;
                add_global(&names, name, count);
            }
            if (d->type != FT_LIST && d->type != FT_COMBO) continue;
            uint16_t list_flags = 0, sources = 0;
            GETOBJLISTFLAGS(d, &list_flags);
            // Only lists and combos with this list flag set take their source fields as variables.
            if (!(list_flags & 0x4000)) continue;
            GETOBJSRCCOUNT(d, &sources);
            for (uint16_t i = 1; i <= sources; ++i) {
                char text[40] = {};
                GETOBJSRCFIELD(d, i, text, 31);
                std::string t = text;
                const size_t open = t.find('(');
                // The name ends at "(" and the dimension is the number after it plus 1. "Items(3)"
                // gives "Items" with 4, and "Items" alone gives 1.
                const int32_t start = open == std::string::npos ? 0 : std::atoi(t.c_str() + open + 1);
                if (!t.empty()) add_global(&names, t.substr(0, open), start + 1);
            }
        }
    }
    for (const GlobalName& g : names)
        if (!variable_name(g.name)) return msg::kInvalidParameter;
    // Pass 0 records the names as quoted literals with statement 268. Pass 1 records them bare
    // with statement 269, adding "(count)" only for a form shown in a window.
    for (int pass = 0; pass < 2; ++pass) {
        std::string text;
        for (const GlobalName& g : names) {
            std::string piece = g.name;
            if (pass == 0) {
                if (!program_literal(g.name, &piece)) return msg::kInvalidParameter;
            } else if (g.count && instance->shown_in_window) {
                piece += "(" + std::to_string(g.count) + ")";
            }
            if (!text.empty()) text += ",";
            text += piece;
            // A chunk is flushed only after it passes 80 characters, so one statement can exceed
            // 80 by the last piece added. What remains is flushed after the loop.
            if (text.size() > 80) {
                record(pass == 0 ? 268 : 269, {text.c_str()});
                text.clear();
            }
        }
        if (!text.empty()) record(pass == 0 ? 268 : 269, {text.c_str()});
    }
    return 0;
}

// Carries the callback's first error back out of PROCESSFILES.
struct FileWalk {
    uint16_t error = 0;
};

}  // namespace

}  // namespace qx::objects::forms

// Called once for each of the form's files, and writes one statement 277. A file that is not
// exclusive gets "SHARE " with a mode of 4 for not-for-writing plus 2 for others-may-not-write, so
// flags 4|8 give "SHARE, 6 ".
extern "C" uint16_t WFFILEQXL(const char* name, const char* directory, uint16_t file_flags, void* host_data) {
    using namespace qx::objects::forms;
    auto* walk = static_cast<FileWalk*>(host_data);
    if (!name || !walk) return qx::msg::kInternalError;
    std::string text;
    // Flags of the form's file entry: 1 exclusive, 4 not for writing, 8
    // others may not write, 0x20 dBASE, 0x40 SQL.
    if (!(file_flags & 1)) {
        text = "SHARE";
        const int n = ((file_flags & 4) ? 4 : 0) + ((file_flags & 8) ? 2 : 0);
        if (n) text += ", " + std::to_string(n);
        text += " ";
    }
    std::string path = directory ? directory : "";
    // The directory gets a backslash unless it already ends in "\" or ":". With either the dBASE
    // or the SQL flag, "DIR" and "ORDERS" become "DIR\ORDERS.DBF".
    if (!path.empty() && path.back() != '\\' && path.back() != ':') path += '\\';
    path += name;
    if (file_flags & 0x60) path += ".DBF";
    std::string literal;
    if (!program_literal(path, &literal)) {
        // The error is both kept in the walk and returned, so the caller sees it after
        // PROCESSFILES returns.
        walk->error = qx::msg::kInvalidParameter;
        return walk->error;
    }
    text += literal;
    qx::host::record_text(text.c_str(), 0);
    qx::host::record_statement(277);
    return 0;
}

namespace qx::objects::forms {

namespace {

uint16_t write_files_and_links(FORMINSTANCE* instance) {
    FileWalk walk;
    // Files are resolved against the form's owner window, or the current window when there is no
    // owner.
    WINDOWCONTEXT* w = instance->owner ? instance->owner : CURWINDOW;
    SETFORMFILES(instance->form, SETFILECALLBACK, w);
    PROCESSFILES(instance->form, WFFILEQXL, &walk);
    if (walk.error) return walk.error;
    SUBHEAP heap = 0;
    if (SUBHEAPCREATE(&heap, 4000, 0)) return msg::kInsufficientMemory;
    LISTHEAD* links = nullptr;
    std::string master;
    if (!GETOBJLINKS(instance->form, &links, heap) && links) {
        // The first form link whose block2 is 0 supplies the file1 written with statement 7.
        // Without such a link, nothing is written.
        for (LISTNODE* n = links->first; n && master.empty(); n = n->next) {
            const auto* l = reinterpret_cast<FILELINK*>(n);
            if (l->block2 == 0) master = l->file1;
        }
    }
    SUBHEAPDESTROY(heap);
    if (!master.empty()) record(7, {master.c_str()});
    return 0;
}

uint16_t write_form_links(FORMOBJECTREC* form) {
    OBJECT* links = form->slots.size() > 2 ? form->slots[2] : nullptr;
    if (!links) return 0;
    DMLVALUE count{};
    if (uint16_t err = array_request(links, AR_COUNT, nullptr, &count)) return err;
    // Slot 2 holds the link array. A count below 1, or of 10 or more, writes no link statements.
    if (count.v.i16 < 1 || count.v.i16 >= 10) return 0;
    for (int16_t i = 1; i <= count.v.i16; ++i) {
        std::string sides[2];
        // Each row i is read at columns 0 and 1 as text, and both go into one statement 286 on
        // myform.
        for (int part = 0; part < 2; ++part) {
            OBARGS args;
            args.count = 2;
            args.values[0].type = DML_INTEGER;
            args.values[0].v.i16 = i;
            args.values[1].type = DML_INTEGER;
            args.values[1].v.i16 = static_cast<int16_t>(part);
            DMLVALUE v{};
            if (uint16_t err = array_request(links, AR_READ, &args, &v)) return err;
            sides[part] = value_text(&v);
        }
        host::record_text("myform", 0);
        host::record_text(sides[0].c_str(), 1);
        host::record_text(sides[1].c_str(), 2);
        host::record_statement(286);
    }
    return 0;
}

uint16_t write_pages(FORMOBJECTREC* form) {
    FORMINSTANCE* instance = form->instance;
    FORMRECORD* f = instance->form;
    auto* first_page = reinterpret_cast<PAGERECORD*>(f->pages.first);
    // The context is set to the first object of the first page, and every design property of the
    // form is then recorded without comparing it to a default.
    if (first_page && first_page->objects.first)
        SETFORMCONTEXT(instance->context, f, reinterpret_cast<FORMHEAD*>(first_page->objects.first));
    OBJECT* controls = form->slots[0];
    for (OBMEMBER* m : controls->desc->members) {
        if (!design_member(m)) continue;
        DMLVALUE v{};
        if (uint16_t err = controls->GetProperty(m, &v)) return err;
        if (uint16_t err = host::record_property_set("myform", reinterpret_cast<uintptr_t>(m->name), &v)) return err;
    }
    empty_line();
    uint16_t number = 0;
    for (LISTNODE* n = f->pages.first; n; n = n->next) {
        auto* page = reinterpret_cast<PAGERECORD*>(n);
        OBJECT* page_object = OBOFRECORD(page);
        if (!page_object) return msg::kInternalError;
        // The first page already exists and is reached through Pages(1). Each later page is added
        // by name.
        if (++number == 1) {
            record(264, {"mypage", "myform.Pages(1)", ""});
        } else {
            const std::string name = object_name(page_object);
            if (uint16_t err = host::record_add_object("mypage", "myform.Pages", name.c_str(), "Page")) return err;
        }
        if (uint16_t err = page_object->GenerateCode("mypage", nullptr)) return err;
        empty_line();
        for (LISTNODE* o = page->objects.first; o; o = o->next) {
            auto* r = reinterpret_cast<FORMHEAD*>(o);
            // Row copies are left out; their events are written through their block's master
            // control.
            if (row_copy(r)) continue;
            FORMCONTROLREC* c = control_of(OBOFRECORD(r));
            if (!c) return msg::kInternalError;
            if (uint16_t err = c->GenerateControlCode()) return err;
        }
        // The blocks of the page, parents first.
        for (bool again = true; again;) {
            again = false;
            for (LISTNODE* bn = f->blocks.first; bn; bn = bn->next) {
                auto* b = reinterpret_cast<DETAILBLOCK*>(bn);
                if (b->page != page) continue;
                auto* bo = dynamic_cast<DETAILBLOCKOBJ*>(OBOFRECORD(b));
                if (!bo) return msg::kInternalError;
                if (bo->written) continue;
                DETAILBLOCK* parent = nullptr;
                GETDBPARENT(b, &parent);
                if (parent) {
                    auto* po = dynamic_cast<DETAILBLOCKOBJ*>(OBOFRECORD(parent));
                    if (po && !po->written) continue;
                }
                if (uint16_t err = generate_block_code(bo)) return err;
                again = true;
                break;
            }
        }
    }
    return 0;
}

// Resets every control's written mark, so that a later generation starts with none claimed.
void clear_marks(FORMOBJECTREC* form) {
    if (form->slots.empty() || !form->slots[0]) return;
    for (const auto& e : form->slots[0]->GetItemList()->entries)
        if (FORMCONTROLREC* c = control_of(e.object)) c->written = 0;
}

uint16_t write_body(FORMOBJECTREC* form, const std::string& procedure) {
    FORMINSTANCE* instance = form->instance;
    const char* class_name = form->desc->name();
    // The header: SUB main calling the procedure, and the procedure. The
    // recorder puts the first statement of a new program after the last
    // line: the procedure's END SUB.
    host::record_statement(17);
    record(16, {"main"});
    record(23, {procedure.c_str()});
    host::record_statement(17);
    empty_line();
    // Today's date, formatted with the evaluation settings, goes in a remark. Remarks are switched
    // on only for that remark and the procedure header, and the previous setting is restored.
    int32_t today = 0;
    FILEGETDATE(&today);
    char date[40] = {};
    FILEFORMATDATE(today, host::g_evaluation.date_format(), host::g_evaluation.date_names(), host::g_evaluation.separators(),
                   date);
    const uint8_t remarks = host::set_recorder_remarks(1);
    host::record_remark(date, 2);
    record(16, {procedure.c_str()});
    host::set_recorder_remarks(remarks);

    host::record_dim_object("myform", class_name);
    host::record_dim_object("mypage", "Page");
    host::record_dim_object("mycontrol", "FormControl");
    empty_line();
    const std::string name = object_name(form);
    std::string literal;
    if (!program_literal(name, &literal)) return msg::kInvalidParameter;
    // The Delete call on Forms("name") is recorded one indent level deeper, between statements 287
    // and 288.
    const std::string item = "Forms(" + literal + ")";
    host::record_text("Forms", 0);
    host::record_number(1, 1);
    host::record_text(name.c_str(), 2);
    host::record_statement(287);
    host::set_record_indent(1);
    record(262, {item.c_str(), "Delete", ""});
    host::set_record_indent(0);
    host::record_statement(288);
    empty_line();
    if (uint16_t err = write_globals(instance)) return err;
    empty_line();
    if (uint16_t err = write_files_and_links(instance)) return err;
    empty_line();
    if (uint16_t err = host::record_add_object("myform", "Forms", name.c_str(), class_name)) return err;
    // auto_redraw is cleared before the form writes its own code. Only a form shown in a window
    // gets AutoRedraw set to -1 and SetActive at the end.
    form->auto_redraw = 0;
    if (uint16_t err = form->GenerateCode("myform", nullptr)) return err;
    if (uint16_t err = write_form_links(form)) return err;
    empty_line();
    if (uint16_t err = write_pages(form)) return err;
    if (instance->shown_in_window) {
        DMLVALUE on{};
        on.type = DML_INTEGER;
        on.v.i16 = -1;
        host::record_property_set("myform", kAutoRedrawId, &on);
        record(262, {"myform", "SetActive", ""});
    }
    return 0;
}

// Drops everything up to the last "\", "/" or ":", cuts at the first dot and uppercases the rest,
// so "dir/orders.frm" gives "ORDERS".
std::string base_name(const std::string& path) {
    std::string s = path;
    const size_t slash = s.find_last_of("\\/:");
    if (slash != std::string::npos) s = s.substr(slash + 1);
    const size_t dot = s.find('.');
    if (dot != std::string::npos) s.resize(dot);
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

uint16_t write_form_program(OBJECT* object, const char* name) {
    FORMOBJECTREC* form = as_form(object);
    if (!form || !form->instance || !name || !name[0]) return msg::kInvalidParameter;
    FORMINSTANCE* instance = form->instance;
    char full[128] = {};
    // At most 80 characters are copied into a zeroed 128-byte buffer, leaving room for the
    // completed path and ".QXP".
    std::strncpy(full, name, 80);
    if (uint16_t err = host::catch_errors(TRAP_CALLBACK, [&] { qx::objects::g_above.complete_path(full, 0); })) return err;
    std::strcat(full, ".QXP");
    const std::string procedure = base_name(name);
    // The procedure is named after the file's base name, so that name must be plain.
    if (!plain_name(procedure)) return msg::kInvalidParameter;

    // The current program, line and pointer are saved before recording starts, and they are
    // restored in that order after the program has been saved or dropped.
    PROGRAMRECORD* previous = host::current_program();
    PROGRAMLINE* previous_line = host::current_line();
    const char* previous_pointer = host::program_pointer();
    PROGRAMRECORD* program = host::start_recording(full, kProgramWriter, nullptr, 0);
    if (!program) return msg::kInternalError;
    const uint16_t was_running = host::suspend_run();
    FORMCONTEXT* own = instance->context;
    uint16_t body = 0;
    const uint16_t trapped = host::catch_errors(TRAP_CALLBACK, [&] {
        // Generation works on a copy of the form's context, so that moving the context per control
        // leaves the instance's own context unchanged.
        instance->context = GETFORMCONTEXT(own, instance->heap);
        if (!instance->context) {
            instance->context = own;
            body = msg::kInsufficientMemory;
            return;
        }
        generating_program() = true;
        body = write_body(form, procedure);
        generating_program() = false;
    });
    // Cleared again here, because a trapped error can skip the clear inside the lambda.
    generating_program() = false;
    if (instance->context != own) {
        RELEASEFORMCONTEXT(instance->context);
        instance->context = own;
    }
    clear_marks(form);
    host::end_recording(program);
    // A trapped error wins over the body's result. Lines lost by the recorder count as
    // insufficient memory, and the program is saved only when there is no error.
    uint16_t result = trapped ? trapped : body;
    if (!result && host::lines_lost()) result = msg::kInsufficientMemory;
    if (!result) result = host::catch_errors(TRAP_CALLBACK, [&] { qx::objects::g_above.save_program(program); });
    host::resume_run(was_running);
    host::discard_program(program);
    host::switch_program(GP_GIVEN, previous, 0);
    host::continue_run_at(host::current_program(), previous_line);
    host::return_to(previous_pointer);
    // Programs are reset only if nothing was running when generation began.
    if (!was_running) host::catch_errors(TRAP_CALLBACK, [] { qx::objects::g_above.reset_programs(0); });
    return result;
}

// Any error is shown to the user and reduced to 1; success returns 0.
uint16_t OBFORMGENPROGRAM(OBJECT* form, const char* name) {
    const uint16_t err = write_form_program(form, name);
    if (err) host::report_error(REPORT_SHOW, err);
    return err ? 1 : 0;
}

}  // namespace qx::objects::forms
