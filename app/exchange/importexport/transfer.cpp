// Records copied between database files without a filter: the import of
// another database file into the current one (IMPORT of a .QXF file) and
// the split of a file into the records that pass its condition and the rest
// (CREATE FILE name, second).
#include <cstring>
#include <string>

#include "exchange/exchange.h"
#include "exchange/importexport/importexport.h"
#include "records/records.h"
#include "ports/evaluation.h"
#include "ports/recordreads.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/fe_recordops.h"
#include "qx/msgnum.h"
#include "qx/util_string.h"

using namespace qx::host;
using qx::records::raise_file_error;

namespace {

// Break checks counting records read (0x400) and stored (0x200).
constexpr uint16_t kReset = 0x0100, kStored = 0x0200, kRead = 0x0400, kFinal = 0x0800, kRaise = 0x1000;
// Stored records are reported to break_requested in groups of ten. The count travels in the low
// bits of the flag word, beside kRead and kStored.
constexpr uint16_t kBatch = 10;

// This is the current window's current file, or null when there is no current window.
FILEOBJECT* current_file() {
    WINDOWCONTEXT* w = qx::records::current_window();
    return w ? w->current_file : nullptr;
}

// This walks the file's field list in definition order, skipping fields marked deleted. A null
// field starts at the first field, and null is returned past the end.
FIELDREC* next_field_in_definition(FILEOBJECT* file, FIELDREC* field) {
    LISTNODE* n = field ? field->link.next : file->fields.first;
    while (n && (reinterpret_cast<FIELDREC*>(n)->attr & FA_DELETED)) n = n->next;
    return reinterpret_cast<FIELDREC*>(n);
}

// The source's value assigned to the target field, which converts it.
void copy_value(FIELDREC* from, FIELDREC* to) {
    DMLVALUE v{};
    value_of_field(&v, from, 0);
    SETFIELDVALUE(to, &v);
}

// A file without a condition lets every record pass.
bool passes(FILEOBJECT* file) { return !file->host.condition || record_passes_filter(file); }

// The record is checked before it is stored, and a nonzero store result is raised as a file error.
void store(FILEOBJECT* file) {
    CHECKRECORD(file);
    if (uint16_t e = STORERECORD(file, 0)) raise_file_error(file, e);
}

// A blank record with initial values is opened on the file, and a nonzero result is raised as a
// file error.
void new_record(FILEOBJECT* file) {
    if (uint16_t e = FILENEWREC(file, NR_BLANK | NR_INITIAL | NR_RELEASE)) raise_file_error(file, e);
}

}  // namespace

extern "C" {

// A null target means the current file. It returns kBreak when the condition prompt is cancelled
// or a break is requested, and 0 otherwise.
uint16_t IMPORTFROMDBFILE(FILEOBJECT* target, const char* source_spec, uint16_t from_statement) {
    break_requested(kReset);
    if (!target) {
        NEEDCURFILE();
        target = current_file();
    }
    char name[104] = {};
    uint8_t passwords[33] = {};
    uint16_t kind = 0;
    FILEOBJECT* source = PARSEFILESPEC(source_spec, name, passwords, 1, &kind);
    // The passwords are cleared as soon as the spec is parsed.
    explicit_bzero(passwords, sizeof passwords);
    if (!source) {
        // A source that is not already open is opened here and becomes the current file.
        OPENDBFILE(source_spec, 33, 0);
        source = current_file();
    }
    // A source that could not be had, or that is the target itself, is refused.
    if (!source || source == target) raise_error_text(source_spec, qx::msg::kAccessToFileNotAllowed);
    // Interactively the source's records pass a condition asked for now.
    if (!from_statement && ask_condition(source, 20402) != 1) {
        SETCURFILE(target);
        return qx::msg::kBreak;
    }
    // The target is made current again, because opening the source may have changed the current
    // file.
    SETCURFILE(target);
    const uint16_t long_operation = begin_long_operation();
    // The destructor ends the long operation on each return below.
    struct End {
        uint16_t saved;
        ~End() { end_long_operation(saved); }
    } end{long_operation};
    uint16_t stored = 0;
    for (uint16_t got = read_record_retrying(source, source->current_index, RD_FIRST, 0); got;
         got = read_record_retrying(source, source->current_index, RD_NEXT, 0)) {
        // From a statement every source record is taken. Interactively, a record failing the
        // condition is skipped and counted as one record read.
        if (!from_statement && !passes(source)) {
            break_requested(kRead | kRaise | 1);
            continue;
        }
        new_record(target);
        // Fields are paired by position in view order, and copying stops at the shorter list. For
        // example, with 5 source fields and 3 target fields, only the first 3 are copied.
        FIELDREC* to = NEXTVIEWFIELD(target, nullptr);
        for (FIELDREC* from = NEXTVIEWFIELD(source, nullptr); from && to;
             from = NEXTVIEWFIELD(source, from), to = NEXTVIEWFIELD(target, to))
            copy_value(from, to);
        // A record that fails the target's own condition is not stored.
        if (target->host.condition && !record_passes_filter(target)) {
            break_requested(kRead | kRaise | 1);
            continue;
        }
        store(target);
        // On every tenth stored record a batch is reported. If a break is requested, the target is
        // flushed and kBreak returned.
        if (++stored == kBatch) {
            stored = 0;
            if (break_requested(kRead | kStored | kBatch) == qx::msg::kBreak) {
                flush_file(target);
                return qx::msg::kBreak;
            }
        }
    }
    // The remainder under ten is reported here. For example, 23 stored records give two batches
    // and then a final 3.
    if (stored) break_requested(uint16_t(kRead | kStored | kFinal | stored));
    if (uint16_t e = flush_file(target)) raise_file_error(target, e);
    break_requested(kFinal);
    return 0;
}

uint16_t SPLITFILE(FILEOBJECT* file, const char* matching, const char* other) {
    const char* names[2] = {matching ? matching : "", other ? other : ""};
    // Null names count as empty, and at least one of the two names is required.
    if (!names[0][0] && !names[1][0]) raise_error(qx::msg::kNoFileNameGiven);
    if (!file) {
        NEEDCURFILE();
        file = current_file();
    }
    WINDOWCONTEXT* window = qx::records::window_of(file);
    FILEOBJECT* made[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; ++i) {
        if (!names[i][0]) continue;
        char name[104] = {};
        uint8_t passwords[33] = {};
        uint16_t kind = 0;
        FILEOBJECT* open = PARSEFILESPEC(names[i], name, passwords, 1, &kind);
        explicit_bzero(passwords, sizeof passwords);
        // A name whose file is already open is refused.
        if (open || (i == 1 && made[0] && STRCOMPAREI(names[0], names[1]) == 0))
            raise_error_text(names[i], qx::msg::kAFileWithThisNameAlreadyExists);
    }
    // The destructor below ends the long operation and then the group filter.
    start_group_filter();
    const uint16_t long_operation = begin_long_operation();
    struct End {
        uint16_t saved;
        ~End() {
            end_long_operation(saved);
            finish_group_filter();
        }
    } end{long_operation};
    break_requested(kReset);
    // Each named file is created from the source's definition and opened. The source is then made
    // current again, since opening makes the new file current.
    for (int i = 0; i < 2; ++i) {
        if (!names[i][0]) continue;
        COPYFILEDEF(file, names[i]);
        OPENDBFILE(names[i], 8, 0);
        made[i] = current_file();
        SETCURFILE(file);
    }
    (void)window;
    for (uint16_t got = READRECORD(file, file->current_index, nullptr, RD_FIRST); got;
         got = READRECORD(file, file->current_index, nullptr, RD_NEXT)) {
        // Each record read is reported as one read and one stored before it is placed.
        break_requested(kRead | kStored | kRaise | 1);
        // Passing records go to the first file and the rest to the second. A record whose file was
        // not named is dropped. Without a condition, every record goes to the first file.
        FILEOBJECT* to = made[passes(file) ? 0 : 1];
        if (!to) continue;
        new_record(to);
        // Unlike the import, fields are paired by definition order, including fields not shown in
        // the view.
        FIELDREC* t = next_field_in_definition(to, nullptr);
        for (FIELDREC* f = next_field_in_definition(file, nullptr); f && t;
             f = next_field_in_definition(file, f), t = next_field_in_definition(to, t))
            copy_value(f, t);
        store(to);
    }
    for (FILEOBJECT* f : made)
        if (f)
            if (uint16_t e = flush_file(f)) raise_file_error(f, e);
    break_requested(kFinal);
    return 0;
}

}  // extern "C"

namespace qx::exchange {

uint16_t split_file(FILEOBJECT* source, const char* name, const char* second) {
    return SPLITFILE(source, name, second);
}

}  // namespace qx::exchange
