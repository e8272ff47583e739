// The database file layer: file names with passwords, new file objects,
// fields and their values, record reads with the program's lock policy,
// releasing records and cursors, file locks, share modes, closing files and
// the automatic refresh of watched records.
#include "records/filelayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "records/files/callbacks.h"
#include "records/recordsport.h"
#include "records/recstate.h"
#include "qx/msgnum.h"
#include "qx/errortext.h"
#include "qx/fe_driver.h"
#include "qx/fe_expr.h"
#include "qx/fe_recordops.h"
#include "qx/fe_records.h"
#include "qx/reftable.h"
#include "qx/resources.h"
#include "qx/tokens.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"
#include "qxplat/dialogs.h"
#include "qxplat/user.h"
#include "qx/appstate.h"
#include "ports/evaluation.h"
#include "ports/recordreads.h"
#include "ports/windows.h"

using namespace qx::host;


namespace qx::records {

// Used by BUSYWAIT.
uint16_t wait_for(uint16_t hundredths);
// Called before each engine call that may retry a lock, so each call starts counting afresh.
void reset_lock_retry_count();

namespace {

// Flags of record entries and the engine's record-watch flag.
constexpr uint16_t kEntryLocked = 0x0100;
// Marks an entry whose record is new. Such entries are forgotten or discarded, and locks on them
// are left out by UNLOCKALLRECORDS.
constexpr uint16_t kEntryNew = 0x0200;
constexpr uint16_t kEntryWatched = 0x0400;
// Set and cleared with the refresh flag by SETAUTOREFRESH.
constexpr uint16_t kAccessWatchRecords = 0x0400;
// Tested before unlocking a file in UNLOCKDBFILE and RESTOREALLSHAREMODES.
constexpr uint16_t kAccessFileLocked = 0x0800;
// Timer id on the frame window. Its interval is REFRESHINTERVAL times 10 milliseconds.
constexpr uint16_t kRefreshTimer = 16;

// The field walk of RESETFIELDWALK.
LISTNODE* g_walk_node = nullptr;
// Reset to 0 together with the start node by RESETFIELDWALK.
uint32_t g_walk_position = 0;

// Checks by node address whether the entry is still in the file's entry list. Engine calls can
// free entries, so callers check this before reading an entry again.
bool entry_alive(FILEOBJECT* f, const RECENTRY* e) {
    if (!e) return false;
    for (LISTNODE* n = f->entries.first; n; n = n->next)
        if (n == &e->link) return true;
    return false;
}

// Takes the part after the last backslash and any drive colon, up to the first dot. Example:
// "C:\DATA\SALES.QXF" gives "SALES".
std::string base_name_of(const char* name) {
    const char* s = std::strrchr(name, '\\');
    s = s ? s + 1 : name;
    if (const char* c = std::strrchr(s, ':')) s = c + 1;
    return std::string(s, std::strcspn(s, "."));
}

// Trims spaces at both ends in place; a name of only spaces becomes empty.
void trim_in_place(char* name) {
    size_t start = 0;
    while (name[start] == ' ') ++start;
    size_t end = std::strlen(name);
    while (end > start && name[end - 1] == ' ') --end;
    std::memmove(name, name + start, end - start);
    name[end - start] = 0;
}

// Notifies a window's change; renews the window titles.
void notify(WINDOWCONTEXT* w, uint16_t kind) {
    notify_window_change(w, kind);
}

// Only text fields can be arrays, and a count of 0 or 1 still means one element.
uint16_t element_count(const FIELDREC* field) {
    if ((field->attr & FA_TYPEMASK) != FA_TEXT) return 1;
    return field->format.text.count > 1 ? field->format.text.count : 1;
}

// Makes file current in its window without the title renewal's checks.
void set_window_file(WINDOWCONTEXT* w, FILEOBJECT* file) {
    // Unlike SETCURFILE, this keeps the window's flag bits.
    if (!w || w->current_file == file) return;
    w->current_file = file;
    set_window_titles();
}

// Ends a record entry's watch and lock (the lock unless lock retention is
// on); the entry may be gone afterwards.
void release_entry(FILEOBJECT* f, RECENTRY* e, bool unwatch, bool unlock) {
    // The id is copied first because unwatching can free the entry. The unlock step then checks
    // entry_alive before reading lock_count.
    const int32_t id = e->record_id;
    if (unwatch && e->watch_count) FILEUNWATCHREC(f, id);
    if (unlock && !LockRetention && entry_alive(f, e) && e->lock_count) FILEUNLOCKREC(f, id, 0);
}

}  // namespace

WINDOWCONTEXT* current_window() { return CURWINDOW; }

// Searches every window's open-file list for the file's node; returns null when no window holds
// it.
WINDOWCONTEXT* window_of(FILEOBJECT* file) {
    if (!file) return nullptr;
    for (LISTNODE* n = WINDOWLIST.first; n; n = n->next) {
        auto* w = reinterpret_cast<WINDOWCONTEXT*>(n);
        for (LISTNODE* m = w->open_files.first; m; m = m->next)
            if (m == &file->link) return w;
    }
    return nullptr;
}

FILEOBJECT* find_open_file(WINDOWCONTEXT* window, const char* name) {
    // An open-file list with node_size 0 is treated as empty. Names are compared
    // case-insensitively.
    if (!window || !name || !window->open_files.node_size) return nullptr;
    for (LISTNODE* n = window->open_files.first; n; n = n->next) {
        auto* f = reinterpret_cast<FILEOBJECT*>(n);
        if (STRCOMPAREI(f->name, name) == 0) return f;
    }
    return nullptr;
}

void raise_file_error(FILEOBJECT* file, uint16_t code) {
    // A null file uses the main session. The text is the engine's error text if any, else the file
    // name, else no text.
    FILESESSION* s = file ? file->session : MAINSESSION;
    std::string text = s && s->error_text[0] ? s->error_text : (file ? file->name : "");
    // The text goes with the raised error; the engine starts afresh.
    if (s) s->error_text[0] = 0;
    raise_error_text(text.empty() ? nullptr : text.c_str(), code);
}

// Returns true when the key is present and false on engine code 10 (not found); any other code is
// raised.
bool index_holds_key(INDEXREC* index, const KEYIMAGE* key) {
    FILEOBJECT* file = index->file;
    // The index is asked for the key with any record id, without positioning
    // under the shared update lock unless one is held.
    constexpr uint16_t kAccessInUpdate = 0x0010;
    auto find = qx::fe::driver<DRV_IDXFIND>(file);
    if (!find || !index->driver_handle) raise_file_error(file, qx::msg::kInvalidParameter);
    // The update lock is taken only when the file does not deny writes and is not already in an
    // update.
    const bool take = !(file->share & SH_DENYWRITE) && !(file->access & kAccessInUpdate);
    if (take)
        if (uint16_t e = FILEBEGINUPDATE(file, 1)) raise_file_error(file, e);
    uint16_t r = find(index->driver_handle, key, 0xFFFFFFFFu, 0);
    if (take)
        if (uint16_t e = FILEENDUPDATE(file); e && (r == 0 || r == 10)) r = e;
    if (r == 10) return false;
    if (r) raise_file_error(file, r);
    return true;
}

namespace {

// Raises an engine error of a field: the engine's text, else the field's name.
[[noreturn]] void raise_field_error(FIELDREC* field, uint16_t code) {
    // A field without a file has no session, and then its name is used.
    FILESESSION* s = field->file ? field->file->session : nullptr;
    std::string text = s && s->error_text[0] ? s->error_text : field->name;
    if (s) s->error_text[0] = 0;
    raise_error_text(text.c_str(), code);
}

// Reads bit number of a byte mask. Example: 47 reads byte 5, bit 7.
bool masked(const uint8_t* mask, uint16_t number) { return (mask[number >> 3] >> (number & 7)) & 1; }

}  // namespace

}  // namespace qx::records

using namespace qx::records;

namespace qx::records {
// The tests' procedure called before every record read.
void (*g_read_hook)(FILEOBJECT*) = nullptr;
// The hook runs at the start of every READRECORD; null turns it off.
void set_read_hook(void (*hook)(FILEOBJECT* file)) { g_read_hook = hook; }
// The field whose next change was confirmed already.
FIELDREC* g_confirmed_change = nullptr;
// One-shot: the next SETFIELDVALUE on this field skips the external change check and clears it.
void confirm_field_change(FIELDREC* field) { g_confirmed_change = field; }
}  // namespace qx::records

extern "C" {

// ---------------------------------------------------------------------------
// Names and file names with their options.

uint16_t NEXTSEMITOKEN(const char** source, char* destination, uint16_t capacity) {
    // Tokens are separated by semicolons.
    return uint16_t(STRNEXTTOKEN(source, destination, capacity, ';'));
}

// Parses "name;pw;pw;pw". Returns the file already open in the current window under the same table
// name, or null if there is none. Raises when that open file comes from another directory or
// qualifier.
FILEOBJECT* PARSEFILESPEC(const char* source, char* name, uint8_t* passwords, uint16_t extension_allowed,
                          uint16_t* kind) {
    if (kind) *kind = FILEKIND_NATIVE;
    std::memset(passwords, 0, kPasswordBlock);
    const char* p = source ? source : "";
    // A name longer than its room names another file when cut: refused.
    const size_t length = std::strcspn(p, ";");
    // The name buffer holds 95 characters plus the terminator.
    if (length > 95) {
        const std::string whole(p, length);
        raise_error_text(whole.c_str(), qx::msg::kNameTooLong);
    }
    NEXTSEMITOKEN(&p, name, 96);
    if (!name[0]) raise_error(qx::msg::kNoFileNameGiven);
    // The first password token after the name fills the last slot, and the third token fills slot
    // 0.
    char* fields[3] = {reinterpret_cast<char*>(passwords) + 2 * kPasswordField,
                       reinterpret_cast<char*>(passwords) + kPasswordField, reinterpret_cast<char*>(passwords)};
    for (char* field : fields)
        if (*p) NEXTSEMITOKEN(&p, field, kPasswordField);

    char server[100] = {}, rest[100] = {}, table[40] = {}, ext[8] = {}, database[40] = {};
    uint16_t sql = 0;
    if (PATHSPLITSQLNAME(name, server, rest, table, ext, database, &sql))
        raise_error_text(name, qx::msg::kNameTooLong);
    // Only an extension with at least two characters sets a kind; anything other than .DBF, .DB
    // and .QXF is refused, and so is any extension when extensions are not allowed.
    if (ext[0] && ext[1]) {
        if (!extension_allowed) raise_error_text(name, qx::msg::kInvalidParameter);
        if (STRCOMPAREI(ext, ".DBF") == 0) {
            if (kind) *kind = FILEKIND_DBASE;
        } else if (STRCOMPAREI(ext, ".DB") == 0) {
            if (kind) *kind = FILEKIND_DB;
        } else if (STRCOMPAREI(ext, ".QXF") != 0) {
            raise_error_text(name, qx::msg::kInvalidParameter);
        }
    }
    std::string directory, qualifier;
    // For a file that is not SQL, the table name must be non-empty and free of the listed
    // characters. The directory is made absolute and upper-cased, and error 14 from that step is
    // reported as a name too long.
    if (!sql) {
        if (!table[0] || std::strpbrk(table, " \"*+,./:;=?[]"))
            raise_error_text(table, qx::msg::kInvalidParameter);
        char dir[100];
        std::strcpy(dir, server);
        if (uint16_t e = PATHMAKEABSDIR(dir))
            raise_error_text(name, e == 14 ? qx::msg::kNameTooLong : qx::msg::kCantAccessDirectory);
        STRUPPER(dir);
        STRUPPER(table);
        directory = dir;
    } else {
        directory = std::string(server) + ":";
        qualifier = database;
    }
    FILEOBJECT* open = find_open_file(current_window(), table);
    if (!open) return nullptr;
    const bool same_dir = open->directory && STRCOMPAREI(open->directory, directory.c_str()) == 0;
    const bool same_qualifier = (open->qualifier ? std::string(open->qualifier) : std::string()) == qualifier;
    if (!same_dir || !same_qualifier)
        raise_error_text(table,
                       sql ? qx::msg::kFileWithThisNameAlreadyOpen : qx::msg::kFileOpenInAnotherDirectory);
    return open;
}

FILEOBJECT* NEWFILEOBJECT(const char* text) {
    char name[104];
    uint8_t passwords[kPasswordBlock];
    uint16_t kind = 0;
    FILEOBJECT* open = nullptr;
    // Parse errors are caught so the password buffer is wiped before they are raised again.
    const uint16_t parse_error = catch_errors(TRAP_CALLBACK, [&] { open = PARSEFILESPEC(text, name, passwords, 1, &kind); });
    if (parse_error) {
        explicit_bzero(passwords, sizeof passwords);
        raise_error(parse_error);
    }
    if (open) {
        explicit_bzero(passwords, sizeof passwords);
        raise_error_text(open->name, qx::msg::kAFileWithThisNameAlreadyExists);
    }
    PATHSTRIPEXT(name);
    // Any non-zero kind gets the .DBF data name; kind 0 gets .QXF.
    const std::string data = std::string(name) + (kind ? ".DBF" : ".QXF");
    const uint16_t dos = DOSTESTFILE(data.c_str());
    std::string failure;
    uint16_t error = 0;
    // A test result of 0 means the data file exists, so it is refused. A result of 3 is reported
    // as a directory that cannot be accessed.
    if (dos == 0) {
        error = qx::msg::kAFileWithThisNameAlreadyExists;
    } else {
        DOSERROR = dos;
        if (dos == 3)
            error = qx::msg::kCantAccessDirectory;
        else if (PATHMAKEFULL(name, 0))
            error = qx::msg::kNameTooLong;
    }
    FILEOBJECT* f = nullptr;
    WINDOWCONTEXT* w = current_window();
    if (!error) {
        error = FILENEWOBJ(MAINSESSION, name, nullptr, nullptr, 0, w ? &w->open_files : nullptr, &f,
                           kind ? SH_DBASE : 0);
        if (!error) {
            // Sets the non-empty passwords for slots 0 to 2 and stops at the first error. The new
            // object is then freed so no half-set file stays open.
            for (uint16_t field = 0; field < 3 && !error; ++field) {
                const char* pw = reinterpret_cast<const char*>(passwords) + field * kPasswordField;
                if (pw[0]) error = FILEPASSSET(f->header.passwords, field, pw);
            }
            if (error) {
                FILEFREEOBJ(f);
                f = nullptr;
            }
        }
    }
    // The passwords are wiped on this path too, before any error is raised.
    explicit_bzero(passwords, sizeof passwords);
    if (error) {
        // The error text is the base name unless the engine left text of its own, which is cleared
        // after use.
        std::string text = base_name_of(name);
        if (MAINSESSION && MAINSESSION->error_text[0]) text = MAINSESSION->error_text;
        if (MAINSESSION) MAINSESSION->error_text[0] = 0;
        raise_error_text(text.c_str(), error);
    }
    // A new file starts defined at version 5 with no saved share mode. It becomes the current file
    // and the window gets notice 128.
    f->state = FS_DEFINED;
    if (FileHandlingExtended) f->access |= kAccessExtended;
    f->header.version = 5;
    f->version = 5;
    f->host.layer_flags &= uint8_t(~FHL_SHARE_SAVED);
    f->host.open_flags |= FHO_RIGHTS;
    SETCURFILE(f);
    notify(w, 128);
    return f;
}

FILEOBJECT* NEWFILEFROMARG(void) {
    const uint16_t length = read_text_clause(255);
    FILEOBJECT* f = nullptr;
    const uint16_t error = catch_errors(TRAP_CALLBACK, [&] { f = NEWFILEOBJECT(shared_text()); });
    // The argument may carry passwords.
    explicit_bzero(shared_text(), length);
    if (error) raise_error(error);
    return f;
}

uint16_t NEEDCURFILE(void) {
    // Raises when there is no current window or no current file.
    WINDOWCONTEXT* w = current_window();
    if (!w || !w->current_file) raise_error(qx::msg::kNoFileSelected);
    return 0;
}

// ---------------------------------------------------------------------------
// Fields.

uint16_t CHECKFIELDNAME(FILEOBJECT* file, char* name) {
    // Trims the caller's buffer in place before the engine checks it with limit 15.
    trim_in_place(name);
    return FILECHECKFIELDNAME(file, name, 15, 0);
}

FIELDREC* ADDFIELDBYNAME(FILEOBJECT* file, const char* text) {
    char name[32] = {};
    std::strncpy(name, text ? text : "", 31);
    // A bad name is raised at once when prompting is off. Otherwise the engine makes a name from
    // the field count plus one and asks; any answer but 1 raises the first error.
    if (uint16_t error = CHECKFIELDNAME(file, name)) {
        if (no_prompt()) raise_error_text(name, error);
        char made[32];
        std::memcpy(made, name, sizeof made);
        MAKEFIELDNAME(file, made, uint16_t(file->fields.count + 1));
        char question[300];
        std::snprintf(question, sizeof question, qx::load_oem_string(20160).c_str(), name, made);
        if (show_message_box(reinterpret_cast<uintptr_t>(question), 0, MBS_YESNO) != 1)
            raise_error_text(name, error);
        std::memcpy(name, made, sizeof name);
        // An accepted substitute name marks the file definition as changed.
        file->host.open_flags |= FHO_DEF_CHANGED;
    }
    FIELDINFO info{};
    std::memcpy(info.name, name, sizeof info.name - 1);
    info.attr = FA_TEXT;
    std::strcpy(info.format, "20");
    // A file in the ready state has its records ended before a field can be defined. The field is
    // then prepared and the record is laid out again.
    const bool ended = file->state == FS_READY;
    if (ended)
        if (uint16_t e = FILEENDRECORDS(file)) raise_file_error(file, e);
    FIELDREC* field = nullptr;
    uint16_t error = FILEDEFINEFIELD(file, &info, nullptr, &field);
    if (!error && ended) {
        error = FILEPREPFIELD(field);
        if (!error) error = FILELAYOUTREC(file);
        // On failure the new field is unprepared and removed, and the layout is done again so the
        // file keeps its old record shape.
        if (error) {
            FILEUNPREPFIELD(field);
            FILEREMOVEFIELD(field);
            FILELAYOUTREC(file);
        }
    } else if (error && ended) {
        FILELAYOUTREC(file);
    }
    if (error) raise_file_error(file, error);
    return field;
}

uint16_t RENAMEFIELD(FIELDREC* field, const char* name) {
    // A null field or name, or the same name, changes nothing.
    if (!field || !name || std::strcmp(field->name, name) == 0) return 0;
    FILEOBJECT* f = field->file;
    // Renames by unlinking the node, writing the new key and reinserting it after its old
    // neighbour. If reinsertion fails, the old key is restored, the node is put back and 42 is
    // returned; an unlink failure gives 89.
    auto rename = [](LISTHEAD* list, LISTNODE* node, char* key, const char* to) {
        LISTNODE* prev = node->prev;
        if (LISTUNLINK(list, node)) return uint16_t(89);
        char saved[32];
        std::memcpy(saved, key, sizeof saved);
        std::strncpy(key, to, 31);
        key[31] = 0;
        if (LISTINSERTAFTER(list, node, prev) == 0) return uint16_t(0);
        std::memcpy(key, saved, sizeof saved);
        LISTINSERTAFTER(list, node, prev);
        return uint16_t(42);
    };
    INDEXREC* index = field->index;
    // Decided before the rename: an index that shared the field's name is renamed with it.
    const bool index_too = index && std::strcmp(index->name, field->name) == 0;
    if (uint16_t e = rename(&f->fields, &field->link, field->name, name)) raise_error_text(name, e);
    if (index_too)
        if (uint16_t e = rename(&f->indexes, &index->link, index->name, name)) raise_error_text(name, e);
    return 0;
}

uint16_t RESETFIELDWALK(FILEOBJECT* file) {
    // Counts the fields that are not deleted, and the references whose field exists and is not
    // deleted, into the file.
    uint32_t fields = 0, refs = 0;
    for (LISTNODE* n = file->fields.first; n; n = n->next)
        if (!(reinterpret_cast<FIELDREC*>(n)->attr & FA_DELETED)) ++fields;
    for (LISTNODE* n = file->refs.first; n; n = n->next) {
        const FIELDREC* field = reinterpret_cast<FIELDREF*>(n)->field;
        if (field && !(field->attr & FA_DELETED)) ++refs;
    }
    file->live_fields = fields;
    file->live_refs = refs;
    g_walk_position = 0;
    // The walk starts at the reference list when it has nodes, else at the field list.
    g_walk_node = file->refs.first ? file->refs.first : file->fields.first;
    return 0;
}

FIELDREC* NEXTFIELDTOKEN(void) {
    const auto* p = reinterpret_cast<const uint8_t*>(program_pointer());
    // Only a token lead followed by a field or qualified-field reference counts. The program
    // pointer moves by the reference size only when the reference resolves to a field.
    if (!p || p[0] != qx::kTokenLead || (p[1] != qx::kRefField && p[1] != qx::kRefQualField)) return nullptr;
    auto* field = static_cast<FIELDREC*>(qx_ref_resolve(qx::ref_get(p + 2), QXREF_FIELD));
    if (field) skip_bytes(qx::kRefSize);
    return field;
}

uint16_t FIELDSUBSCRIPT(FIELDREC* field, const char** text, uint16_t compiled) {
    // The text points at the opening parenthesis, which is skipped. The closing one must follow
    // the expression.
    const char* p = *text + 1;
    p = compiled ? evaluate_in_place(p) : evaluate_code(p);
    // The value is copied before a nested value is released.
    const DMLVALUE v = *value_top();
    if (!compiled) release_nested_value();
    double n = 0;
    switch (v.type) {
        case DML_TEXT: FIELDERROR(field, qx::msg::kSubscriptNotNumeric);
        case DML_INTEGER: n = v.v.i16; break;
        case DML_LONG:
        case DML_DATE:
        case DML_TIME: n = v.v.i32; break;
        // Fractions are truncated, and infinities or NaN become -1 so they fail the range check.
        // Example: with 5 elements, 4.7 gives 4 and 5 is rejected.
        case DML_FLOAT: n = std::isfinite(v.v.real) ? std::trunc(v.v.real) : -1; break;
        default: FIELDERROR(field, qx::msg::kSubscriptNotNumeric);
    }
    if (n < 0 || n >= element_count(field)) FIELDERROR(field, qx::msg::kInvalidSubscriptForArray);
    if (*p != ')') raise_error(qx::msg::kClosingParenthesisMissing);
    *text = p + 1;
    return uint16_t(n);
}

char* FIELDDISPLAYNAME(FIELDREC* field, char* buffer) {
    // Writes "field.file" into a buffer that must hold 64 bytes; longer results are cut.
    std::snprintf(buffer, 64, "%s.%s", field->name, field->file ? field->file->name : "");
    return buffer;
}

void FIELDERROR(FIELDREC* field, uint16_t message) {
    char name[64];
    raise_error_text(FIELDDISPLAYNAME(field, name), message);
}

uint16_t SETFIELDVALUE(FIELDREC* field, const DMLVALUE* value) {
    FILEOBJECT* f = field->file;
    // With no current record, a blank new record is made first so the value has somewhere to go.
    if (f->current_record == FE_NO_RECORD)
        if (uint16_t e = FILENEWREC(f, NR_BLANK | NR_INITIAL | NR_RELEASE)) raise_file_error(f, e);
    DMLVALUE v = *value;
    if ((field->attr & FA_EXTERNAL) && v.type == DML_TEXT) {
        // Replacing an object's reference asks first; a refusal keeps the value.
        const std::string text(v.v.str.text ? v.v.str.text : "", v.v.str.len);
        uint16_t allowed = 1;
        // A pending confirmation for this field is used up here instead of asking again.
        if (g_confirmed_change == field) g_confirmed_change = nullptr;
        else if (uint16_t e = qx::records::g_above.external_field_changing(field, text.c_str(), &allowed)) raise_field_error(field, e);
        if (!allowed) return 0;
    }
    const uint16_t room = field->format.text.length;
    // Text that is too long for a text field is cut to the field length. Without prompting, this
    // raises unless mask bit 47 is set, in which case program error 47 is noted. With prompting, a
    // box is shown unless report bit 47 is set.
    if (v.type == DML_TEXT && (field->attr & FA_TYPEMASK) == FA_TEXT && v.v.str.len > room) {
        if (no_prompt()) {
            if (!masked(g_evaluation.program_mask, 47)) raise_error_text(field->name, qx::msg::kDataTooLongForField);
            note_program_error(47);
        } else if (!masked(g_evaluation.report_mask, 47)) {
            // The 0x0800 and 0x0400 bits are added to the message number passed to the box and to
            // the raise.
            if (show_error_box(field->name, qx::msg::kDataTooLongForField | 0x0800) != 1)
                raise_error_text(field->name, qx::msg::kDataTooLongForField | 0x0400);
        }
        v.v.str.len = room;
    }
    if (uint16_t e = FILEASSIGNFIELD(field, field->element, &v)) raise_field_error(field, e);
    return 0;
}

uint16_t SETFIELDFROMTEXT(FIELDREC* field, const char* text, uint16_t length) {
    DMLVALUE v{};
    v.type = DML_TEXT;
    const uint16_t type = field->attr & FA_TYPEMASK;
    // For numeric types, leading characters are skipped until a number-class character or a minus
    // sign. Example: "$ 12" becomes "12" when neither "$" nor space is of that class.
    if (type & (FA_REAL | FA_INT16 | FA_INT32)) {
        while (length && !(NATCLASSTABLE[uint8_t(*text)] & CHARCLASS_NUMBER) && *text != '-') {
            ++text;
            --length;
        }
    }
    // The copy keeps the text alive for the conversion and for the assignment that follows.
    std::string copy(text, length);
    v.v.str.text = copy.data();
    v.v.str.len = length;
    char converted[256];
    if (uint16_t e = FILECONVERTVALUE(&v, field, converted)) raise_field_error(field, e);
    return SETFIELDVALUE(field, &v);
}

uint16_t CHECKRECORD(FILEOBJECT* file) {
    // Recalculates over RECALCPASSES passes before checking; the first error of either step is
    // raised.
    if (uint16_t e = FILERECALC(file, RECALCPASSES)) raise_file_error(file, e);
    if (uint16_t e = FILECHECKREC(file)) raise_file_error(file, e);
    return 0;
}

// ---------------------------------------------------------------------------
// Records, cursors and locks.

uint16_t READRECORD(FILEOBJECT* file, INDEXREC* index, const KEYIMAGE* key, uint32_t flags) {
    // Returns 1 when a record was read and 0 on code 10; other codes are raised. The low 16 flag
    // bits go to the engine as read options and the byte at RR_DISCARD_SHIFT as the discard
    // options.
    if (qx::records::g_read_hook) qx::records::g_read_hook(file);
    CURSORREC* cursor = file->current_cursor;
    RECENTRY* left = cursor ? cursor->entry : nullptr;
    int16_t counter = 0;
    uint16_t r = 0;
    {
        // The retry counter is given to the host call unless RR_NO_COUNT is set; the scope ends
        // before the left record is handled.
        HostCallScope call(HostCall{(flags & RR_NO_COUNT) ? nullptr : &counter, nullptr});
        reset_lock_retry_count();
        r = FILEREADREC(file, index, key, uint16_t(flags & 0xFFFF), uint16_t((flags >> RR_DISCARD_SHIFT) & 0xFF));
    }
    cursor = file->current_cursor;
    RECENTRY* now = cursor ? cursor->entry : nullptr;
    // An entry the cursor has moved off, if still listed, is unwatched and unlocked unless
    // RR_KEEP_LEFT is set. A new one is forgotten even with RR_KEEP_LEFT.
    if (left && left != now && entry_alive(file, left)) {
        const int32_t id = left->record_id;
        const bool was_new = left->flags & kEntryNew;
        if (!(flags & RR_KEEP_LEFT)) release_entry(file, left, true, true);
        if (was_new && entry_alive(file, left)) FILEFORGETREC(file, id);
    }
    if (r == 0) {
        // After a successful read every field counts as stored, so RECORDCHANGED starts from no
        // changes.
        MARKRECORDUNCHANGED(file);
        return 1;
    }
    if (r == 10) return 0;
    raise_file_error(file, r);
}

void MARKRECORDUNCHANGED(FILEOBJECT* file) {
    for (LISTNODE* n = file->fields.first; n; n = n->next) {
        auto* f = reinterpret_cast<FIELDREC*>(n);
        f->flags = uint8_t(f->flags | FF_STORED);
    }
}

uint16_t RECORDCHANGED(FILEOBJECT* file) {
    // Any new entry in the file counts as a change. No record, or a current record id that is not
    // positive, counts as no change.
    if (FILEHASCHANGES(file)) return 1;
    if (file->current_record <= 0) return 0;
    for (LISTNODE* n = file->fields.first; n; n = n->next) {
        auto* f = reinterpret_cast<FIELDREC*>(n);
        // Deleted and calculated fields never count as changed.
        if (!(f->attr & (FA_DELETED | FA_CALCULATED)) && !(f->flags & FF_STORED)) return 1;
    }
    return 0;
}

uint16_t RELEASEFILERECORDS(FILEOBJECT* file, uint16_t include_new, uint16_t include_current) {
    RECENTRY* current = file->current_cursor ? file->current_cursor->entry : nullptr;
    // Entries go as they are released: they are taken by their ids.
    std::vector<std::pair<int32_t, uint16_t>> taken;
    for (LISTNODE* n = file->entries.first; n; n = n->next) {
        auto* e = reinterpret_cast<RECENTRY*>(n);
        const int32_t id = e->record_id;
        // Entries of new records (id not positive) are taken only with include_new, and the
        // current one only with include_current. Each is unlocked once per lock unless locks are
        // retained, then forgotten.
        if (id != FE_NO_RECORD && (id > 0 || include_new) && (e != current || include_current))
            taken.emplace_back(id, e->lock_count);
    }
    for (auto [id, locks] : taken) {
        if (!LockRetention)
            for (uint16_t i = 0; i < locks; ++i) FILEUNLOCKREC(file, id, 0);
        FILEFORGETREC(file, id);
    }
    // After releasing everything, a ready file without a record gets a blank new one.
    if (include_new && include_current && file->current_record <= 0 && file->state == FS_READY)
        FILENEWREC(file, NR_BLANK | NR_RELEASE);
    return 0;
}

uint16_t DISCARDNEWRECORD(FILEOBJECT* file, CURSORREC* cursor) {
    RECENTRY* e = cursor ? cursor->entry : nullptr;
    // Only a new entry is discarded. Its objects are closed and its lock released unless retained;
    // the engine discard runs only for the current cursor.
    if (!e || !(e->flags & kEntryNew)) return 0;
    if (file->host.objects_store) qx::records::g_above.close_record_objects(file, e->record_id);
    if (!LockRetention && e->lock_count) FILEUNLOCKREC(file, e->record_id, 0);
    if (cursor == file->current_cursor && cursor->entry) FILEDISCARDNEW(file);
    return 0;
}

// Whether another cursor of the file holds the cursor's record entry.
static bool entry_shared(FILEOBJECT* file, const CURSORREC* cursor) {
    // A cursor without an entry shares nothing.
    for (LISTNODE* n = file->cursors.first; n && cursor->entry; n = n->next) {
        auto* other = reinterpret_cast<CURSORREC*>(n);
        if (other != cursor && other->entry == cursor->entry) return true;
    }
    return false;
}

uint16_t RELEASECURSOR(FILEOBJECT* file, CURSORREC* cursor) {
    // An entry another cursor shares stays with it, its lock and changes too.
    if (entry_shared(file, cursor)) FILECURSORDETACH(cursor);
    if (RECENTRY* e = cursor->entry) {
        DISCARDNEWRECORD(file, cursor);
        // The entry is read again and checked after each engine call because the previous step can
        // clear or free it.
        if ((e = cursor->entry) && entry_alive(file, e)) {
            if (e->lock_count && !LockRetention) FILEUNLOCKREC(file, e->record_id, 0);
            if ((e = cursor->entry) && entry_alive(file, e) && e->watch_count) FILEUNWATCHREC(file, e->record_id);
        }
    }
    FILEFREECURSOR(cursor);
    return 0;
}

uint16_t FREECURSORS(FILEOBJECT* file, CURSORREC* first, uint16_t count) {
    // The next node is taken before the release frees the cursor. The loop stops after count
    // cursors or at the end of the list; a count of 0 releases none.
    for (CURSORREC* c = first; c && count; --count) {
        auto* next = reinterpret_cast<CURSORREC*>(c->link.next);
        RELEASECURSOR(file, c);
        c = next;
    }
    return 0;
}

uint16_t FILEHASCHANGES(FILEOBJECT* file) {
    for (LISTNODE* n = file->entries.first; n; n = n->next)
        if (reinterpret_cast<RECENTRY*>(n)->flags & kEntryNew) return 1;
    return 0;
}

uint16_t RELEASECURRENTLOCK(FILEOBJECT* file) {
    RECENTRY* e = file->current_cursor ? file->current_cursor->entry : nullptr;
    if (!e) return 0;
    // Retention is turned off for this call only, so the current record's lock goes even when
    // locks are kept elsewhere.
    const uint16_t retention = LockRetention;
    LockRetention = 0;
    release_entry(file, e, true, true);
    LockRetention = retention;
    return 0;
}

uint16_t UNLOCKDBRECORD(CURSORREC* cursor, uint16_t mask) {
    FILEOBJECT* f = cursor ? cursor->file : nullptr;
    RECENTRY* e = cursor ? cursor->entry : nullptr;
    if (!f || !e) return 0;
    const int32_t id = e->record_id;
    // Mask bit 0x0400 ends the watch and 0x0100 the lock, the lock only when not retained and the
    // entry still listed.
    if ((mask & kEntryWatched) && e->watch_count) FILEUNWATCHREC(f, id);
    if ((mask & kEntryLocked) && !LockRetention && entry_alive(f, e) && e->lock_count) FILEUNLOCKREC(f, id, 0);
    return 0;
}

uint16_t UNLOCKALLRECORDS(void) {
    WINDOWCONTEXT* w = current_window();
    if (!w) return 0;
    // Covers only the current window's files. New records keep their locks, and retention is not
    // checked here.
    for (LISTNODE* m = w->open_files.first; m; m = m->next) {
        auto* f = reinterpret_cast<FILEOBJECT*>(m);
        // An entry may go with its lock: the locks are taken by their ids.
        std::vector<std::pair<int32_t, uint16_t>> locked;
        for (LISTNODE* n = f->entries.first; n; n = n->next) {
            auto* e = reinterpret_cast<RECENTRY*>(n);
            if (e->lock_count && !(e->flags & kEntryNew)) locked.emplace_back(e->record_id, e->lock_count);
        }
        for (auto [id, locks] : locked)
            for (uint16_t i = 0; i < locks; ++i) FILEUNLOCKREC(f, id, 0);
    }
    return 0;
}

uint16_t LOCKDBFILE(FILEOBJECT* file) {
    // A share value with all four low bits set skips locking.
    if ((file->share & 0x0F) == 0x0F) return 0;
    int16_t counter = 0;
    uint16_t r = 0;
    {
        HostCallScope call(HostCall{&counter, nullptr});
        reset_lock_retry_count();
        r = FILELOCKFILE(file);
    }
    if (!r) return 0;
    FILESESSION* s = file->session;
    if (s) {
        // The error text becomes the file name, a space, the loaded in-use text and the engine's
        // own text, capped at 80 characters after each addition.
        std::string text = std::string(file->name) + " ";
        const std::string in_use = qx::load_oem_string(20534);
        const std::string holder = s->error_text;
        text += in_use;
        if (text.size() > 80) text.resize(80);
        text += holder;
        if (text.size() > 80) text.resize(80);
        std::strcpy(s->error_text, text.c_str());
    }
    raise_file_error(file, r);
}

uint16_t UNLOCKDBFILE(FILEOBJECT* file) {
    // Does nothing unless the file-locked access bit is set.
    if (!(file->access & kAccessFileLocked)) return 0;
    if (uint16_t r = FILEUNLOCKFILE(file)) raise_file_error(file, r);
    return 0;
}

uint16_t RESTORESHAREMODE(FILEOBJECT* file) {
    // Acts only when a share mode was saved. Bits 0x30 of the current share are kept and the low
    // four bits come from the saved share.
    if (!(file->host.layer_flags & FHL_SHARE_SAVED)) return 0;
    flush_file(file);
    const uint16_t share = uint16_t((file->share & 0x30) | (file->host.saved_share & 0x0F));
    const uint16_t r = FILESETSHARE(file, share);
    // The saved flag is cleared before any error is raised, so a failed restore is not tried
    // again.
    file->host.layer_flags &= uint8_t(~FHL_SHARE_SAVED);
    if (r) raise_file_error(file, r);
    WINDOWCONTEXT* w = current_window();
    if (w && w->current_file == file) notify(w, 16);
    return 0;
}

uint16_t RESTOREALLSHAREMODES(void) {
    WINDOWCONTEXT* w = current_window();
    if (!w) return 0;
    for (LISTNODE* n = w->open_files.first; n; n = n->next) {
        auto* f = reinterpret_cast<FILEOBJECT*>(n);
        // The unlock result is ignored so every file still gets its share mode back.
        if (f->access & kAccessFileLocked) FILEUNLOCKFILE(f);
        RESTORESHAREMODE(f);
    }
    return 0;
}

uint16_t SETAUTOREFRESH(FILEOBJECT* file, uint16_t on) {
    WINDOWCONTEXT* w = current_window();
    // Refresh is never turned on for a file that denies writes; such a file has both bits cleared.
    auto set = [on](FILEOBJECT* f) {
        if (on && !(f->share & SH_DENYWRITE)) {
            f->host.layer_flags |= FHL_REFRESH;
            f->access |= kAccessWatchRecords;
        } else {
            f->host.layer_flags &= uint8_t(~FHL_REFRESH);
            f->access &= uint16_t(~kAccessWatchRecords);
        }
    };
    // A null file applies the setting to every open file of the current window.
    if (file) set(file);
    else if (w)
        for (LISTNODE* n = w->open_files.first; n; n = n->next) set(reinterpret_cast<FILEOBJECT*>(n));
    if (!HWNDFRAME) return 0;
    // The timer is always killed and set again only while some file of the current window still
    // has refresh. Example: REFRESHINTERVAL 50 gives 500 ms.
    qxplat::KillTimer(HWNDFRAME, kRefreshTimer);
    bool any = false;
    if (w)
        for (LISTNODE* n = w->open_files.first; n && !any; n = n->next)
            any = reinterpret_cast<FILEOBJECT*>(n)->host.layer_flags & FHL_REFRESH;
    if (any) qxplat::SetTimer(HWNDFRAME, kRefreshTimer, uint32_t(REFRESHINTERVAL) * 10, nullptr);
    return 0;
}

uint16_t BUSYWAIT(uint16_t hundredths) { return wait_for(hundredths); }

uint16_t CLOSEDBFILE(FILEOBJECT* file, uint16_t erase, uint16_t check_references) {
    // Refuses to close a file the engine reports as still referenced.
    if (check_references)
        if (uint16_t e = FILECHECKREFERENCED(file)) raise_error_text(file->name, e);
    qx::records::g_above.forget_view_state(file);
    qx::records::g_above.release_query_buffers(file);
    qx::records::g_above.check_qbe_use(file);
    WINDOWCONTEXT* w = window_of(file);
    if (!w) w = current_window();
    if (file->host.layer_flags & FHL_FORM) qx::records::g_above.close_form(w, 1);
    if (file->host.layer_flags & FHL_REPORT_FORM) qx::records::g_above.close_report_form(w, 1);
    if (file->host.objects_store) {
        if (uint16_t e = qx::records::g_above.free_store(file)) raise_file_error(file, e);
        file->host.objects_store = nullptr;
    }
    // The next file and the name are taken now because the close frees the file.
    auto* next = reinterpret_cast<FILEOBJECT*>(file->link.next);
    SETAUTOREFRESH(file, 0);
    const bool was_current = w && w->current_file == file;
    if (FILEINUSE == file) FILEINUSE = nullptr;
    FILESESSION* s = file->session;
    const std::string name = file->name;
    if (s) s->error_text[0] = 0;
    uint16_t r = FILECLOSEFREE(file, erase);
    std::string text;
    if (r) {
        text = s && s->error_text[0] ? s->error_text : name;
        // When prompting, the error is shown at once and marked with 0x0400 before it is raised
        // later.
        if (!no_prompt()) {
            show_error_box(text.c_str(), r);
            r |= 0x0400;
        }
    }
    if (s) s->error_text[0] = 0;
    // A window that lost its current file moves to the next file, or to the first open file when
    // the closed one was last.
    if (was_current) {
        FILEOBJECT* now = next ? next : reinterpret_cast<FILEOBJECT*>(w->open_files.first);
        w->current_file = nullptr;
        set_window_file(w, now);
    }
    notify(current_window(), 128);
    // The records whose last write failed are gone with the file: say so.
    if (r) raise_error_text(text.c_str(), r);
    return 0;
}

uint16_t REFRESHWATCHEDRECORD(WINDOWCONTEXT* window, uint16_t message, uint32_t watch_id) {
    if (!window) return 0;
    FILEOBJECT* found = nullptr;
    // Move 4 is for a file whose current record carries this watch id. A match on any other entry
    // of a file gives move 16.
    uint16_t move = 4;
    for (LISTNODE* n = window->open_files.first; n && !found; n = n->next) {
        auto* f = reinterpret_cast<FILEOBJECT*>(n);
        RECENTRY* e = f->current_cursor ? f->current_cursor->entry : nullptr;
        if (e && e->watch_count && e->watch_id == watch_id) found = f;
    }
    for (LISTNODE* n = window->open_files.first; n && !found; n = n->next) {
        auto* f = reinterpret_cast<FILEOBJECT*>(n);
        for (LISTNODE* m = f->entries.first; m && !found; m = m->next) {
            auto* e = reinterpret_cast<RECENTRY*>(m);
            if (e->watch_count && e->watch_id == watch_id) {
                found = f;
                move = 16;
            }
        }
    }
    FILEOBJECT* current = window->current_file;
    const bool form_window = window->view & WCV_FORM;
    // In a form window showing a form file, that file wins when nothing matched or when the match
    // is also a form file; the latter also gives move 16.
    if (form_window && current && (current->host.layer_flags & FHL_FORM)) {
        if (!found) {
            found = current;
        } else if (found->host.layer_flags & FHL_FORM) {
            found = current;
            move = 16;
        }
    }
    if (!found) return 0;
    // The found move is used only for message 0x3801 on the current file; every other case uses
    // 16.
    const uint16_t used = (message == 0x3801 && found == current) ? move : 16;
    uint16_t feedback = 0;
    uint16_t read = 1;
    if (form_window && (found->host.layer_flags & FHL_FORM)) {
        qx::records::g_above.move_and_show(window, found, used);
        // Feedback 2 comes only from flag 0x20 of a form window, and feedback 1 only from a record
        // read again into the current file of a window with display bits set.
        if (window->flags & 0x20) feedback = 2;
    } else {
        read = read_record_retrying(found, found->current_index, used, 1);
        if (found == current && (window->flags & 0x07)) feedback = 1;
    }
    if (feedback) {
        qxplat::MessageBeep(0);
        qx::records::g_above.show_record(window, 1);
        // End of file is raised only when feedback was due and the read found no record.
        if (!read) raise_error(qx::msg::kEndOfFile);
        if ((window->flags & 0x08) && found == current) qx::records::g_above.show_picture(window);
    }
    // Files with a DDE link are advised of the change with 0x200.
    if (found->host.dde) advise_file_change(found, 0x200);
    return 0;
}

uint16_t COPYBOUNDED(char* destination, const char* source, uint16_t count) {
    // Copies at most count bytes, stopping after the terminator. Returns the bytes copied,
    // terminator included. Example: "ab" with count 5 gives 3; "abcdef" with count 4 gives 4 and
    // no terminator.
    uint16_t n = 0;
    while (n < count) {
        destination[n] = source[n];
        if (!source[n++]) break;
    }
    return n;
}

}  // extern "C"
