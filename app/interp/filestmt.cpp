// The file statements: CREATE, ADD, MAKE, OPEN FILE, CLOSE, FILE, INDEX,
// REMOVE and the directory forms of MAKE and REMOVE, with the FILE and INDEX
// clauses the record statements share.
#include <cstring>
#include <string>
#include <vector>

#include "records/records.h"
#include "formview/formview.h"
#include "qx/cruncher.h"
#include "interp/crunched.h"
#include "interp/dialogstmt.h"
#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/interp.h"
#include "interp/keys.h"
#include "exchange/exchange.h"
#include "interp/filestmts.h"
#include "interp/runtime.h"
#include "interp/services.h"
#include "interp/variables.h"
#include "qx/exprcrunch.h"
#include "qx/fe_driver.h"
#include "qx/fe_recordops.h"
#include "qx/fe_records.h"
#include "qx/fe_storage.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"
#include "qx/appstate.h"
#include "qx/msgnum.h"
#include "interp/shellport.h"
#include "interp/statements.h"

using namespace qx::interp;

namespace qx::interp {

// Starts at 8, the same share word that share_clause returns when a statement has neither SHARE
// nor CLEAR.
uint16_t g_share_mode = 8;
// Holds the share word of the most recent OPEN FILE. open_file_rest stores it before reading the
// file name, so it is kept even when the open then fails.
uint16_t g_last_open_share = 0;

}  // namespace qx::interp

namespace {

// The records layer's current window. Some callers test it for null (redisplay, open_file_rest,
// STMTOPENFIELDS, the CHKFIELD lookup). Others use it directly once NEEDCURFILE has passed.
WINDOWCONTEXT* window() { return qx::records::current_window(); }

// A text argument of at most max characters; empty raises empty_error (0: allowed).
std::string text_argument(uint16_t max, uint16_t empty_error = 0) {
    // EVALSTRARG leaves the evaluated text in g_text_buffer and returns its length. The copy below
    // is taken by that count, not up to a terminator.
    const uint16_t n = EVALSTRARG(max);
    // With empty_error 0 an empty text is returned as is. For example, text_argument(78, 40)
    // raises 40 on "", while text_argument(30) returns "".
    if (n == 0 && empty_error) RAISEERROR(empty_error);
    return std::string(g_text_buffer, n);
}

// Kinds used in this file: 16 after a file's current index changes, and 2 after the window's
// current file changes.
void notify(WINDOWCONTEXT* w, uint16_t kind) {
    shell().notify_window_change(w, kind);
}

using qx::fe::driver;

// Searches the file's index list in order and returns the first index whose name matches ignoring
// case, or null. Each list node is read as the INDEXREC itself.
INDEXREC* index_named(FILEOBJECT* file, const char* name) {
    for (LISTNODE* n = file->indexes.first; n; n = n->next) {
        auto* ix = reinterpret_cast<INDEXREC*>(n);
        if (STRCOMPAREI(ix->name, name) == 0) return ix;
    }
    return nullptr;
}

// The open file of the current window named by the text argument (at most
// 30 characters): 40 when empty, 5 when no file has that name.
FILEOBJECT* named_open_file() {
    // The name is upper-cased in place before the lookup, so "sales" and "SALES" find the same
    // open file. The error text is that upper-cased name.
    std::string name = text_argument(30, 40);
    STRUPPER(name.data());
    FILEOBJECT* file = qx::records::find_open_file(window(), name.c_str());
    if (!file) RAISEERRORTEXT(name.c_str(), qx::msg::kNotAnOpenFile);
    return file;
}

// The index named by a field reference or a text at the program pointer.
INDEXREC* index_argument(FILEOBJECT* file) {
    // A field reference names its own index. It fails when the field has no index, or, when a file
    // is given, when the field belongs to another file; that error's text is the field's index
    // name.
    if (FIELDREC* field = NEXTFIELDTOKEN()) {
        if (!field->index) FIELDERROR(field, qx::msg::kNotAnIndex);
        if (file && field->file != file) RAISEERRORTEXT(field->index->name, qx::msg::kNotAnIndex);
        return field->index;
    }
    // An empty text returns null without an error. STMTINDEX takes null as "no current index",
    // while REMOVE INDEX raises on it.
    const std::string name = text_argument(30);
    if (name.empty()) return nullptr;
    INDEXREC* index = nullptr;
    // With no file given, the name is looked up as a field among the window's open files, and that
    // field's index is taken. With no window, or no such field, the lookup gives null and 5 is
    // raised.
    if (!file) {
        WINDOWCONTEXT* w = window();
        FIELDREC* field = w ? CHKFIELD(&w->open_files, name.c_str(), nullptr, nullptr) : nullptr;
        index = field ? field->index : nullptr;
    } else {
        index = index_named(file, name.c_str());
    }
    if (!index) RAISEERRORTEXT(name.c_str(), qx::msg::kNotAnIndex);
    return index;
}

// The share word of SHARE [, n] or CLEAR (8 without either).
uint16_t share_clause() {
    // Traced: no clause gives 8, SHARE alone 32, CLEAR 16. SHARE, 3 gives 3 | 0x120 = 0x123.
    // SHARE, 8 gives plain 8, the same word as no clause at all. The number after SHARE must lie
    // in 0 to 8.
    uint16_t share = 8;
    if (TESTKEYWORD(TK_SHARE)) {
        share = 32;
        if (TESTCOMMA()) share = static_cast<uint16_t>(EVALREQRANGE(0, 8));
        if (share != 8) share |= 0x120;
    } else if (TESTKEYWORD(TK_CLEAR)) {
        share = 16;
    }
    return share;
}

// CREATE INDEX ON field [UNIQUE] (a file of the system).
void create_index() {
    // Only a field reference is accepted. With anything else the statement still requires a
    // current file, then fails with kInvalidParameter.
    EXPECTKEYWORD(TK_ON);
    FIELDREC* field = NEXTFIELDTOKEN();
    if (!field) {
        NEEDCURFILE();
        RAISEERROR(qx::msg::kInvalidParameter);  // keys on expressions belong to dBASE files
    }
    FILEOBJECT* file = field->file;
    // dBASE files are refused, and so is a field that already has an index. The index is only
    // built when both checks pass.
    if (file->share & SH_DBASE) RAISEERROR(qx::msg::kInvalidParameter);
    if (field->index) FIELDERROR(field, qx::msg::kFieldAlreadyHasAnIndex);
    const bool unique = TESTKEYWORD(TK_UNIQUE);
    // UNIQUE maps to IX_UNIQUE. The notice goes to the window owning the field's file, which need
    // not be the current window.
    MAKEFIELDINDEX(file, field, unique ? IX_UNIQUE : 0);
    notify(qx::records::window_of(file), 16);
}

// CREATE NEW FILE name FROM FILE source [AS text].
void create_new_file() {
    // The new name is 1 to 78 characters. The token after FROM is checked by peeking, because
    // PARSEFILECLAUSE would otherwise quietly fall back to the current file.
    EXPECTKEYWORD(TK_FILE);
    const std::string name = text_argument(78, 40);
    EXPECTKEYWORD(TK_FROM);
    if (token_at(g_run.pointer) != TK_FILE) RAISEKEYWORDERROR(TK_FILE, qx::msg::kRequiredInStatement);
    FILEOBJECT* source = PARSEFILECLAUSE();
    std::string description;
    const bool as = TESTKEYWORD(TK_AS);
    // The AS text is read before COPYFILEDEF. The template is registered only after COPYFILEDEF
    // has returned.
    if (as) description = text_argument(30);
    COPYFILEDEF(source, name.c_str());
    if (as) shell().add_template(name.c_str(), description.c_str());
}

// CREATE FILE name [, text2] [FROM] [FILE source] [WHERE condition].
void create_file() {
    // Either name may be empty (the split checks that one is given).
    const std::string name = text_argument(78);
    // The second name is read only after a comma. FROM is optional; the source defaults to the
    // current file and may be narrowed by WHERE before the split.
    std::string second;
    if (TESTCOMMA()) second = text_argument(78);
    TESTKEYWORD(TK_FROM);
    FILEOBJECT* source = PARSEFILECLAUSE();
    PARSEOPTWHERE(source);
    if (!ATSTMTEND()) RAISEERROR(qx::msg::kInvalidStatementEnding);
    // The program pointer and line are saved before split_file and put back after it. This lets
    // the executor continue right after this statement whatever split_file leaves in g_run; any
    // error is raised only after the restore.
    RunState& r = g_run;
    const char* after = r.pointer;
    PROGRAMLINE* line = r.line;
    const uint16_t e = qx::exchange::split_file(source, name.c_str(), second.c_str());
    r.line = line;
    r.pointer = after;
    if (e) RAISEERROR(e);
}

}  // namespace

namespace qx::interp {

// REORGANIZE [FILE name] [TO] text.
void STMTREORGANIZE() {
    // The file defaults to the current file. The target text (1 to 78 characters) must end the
    // statement before REORGFILE runs.
    FILEOBJECT* file = PARSEFILECLAUSE();
    TESTKEYWORD(TK_TO);
    const std::string target = text_argument(78, 40);
    if (!ATSTMTEND()) RAISEERROR(qx::msg::kInvalidStatementEnding);
    REORGFILE(file, target.c_str(), 0);
}

// CREATE name, and the forms of CREATE read by the helpers above.
void STMTCREATE() {
    // The next token is read before any keyword is consumed. FORM, REPORT and PAGE are handed to
    // the form code as that token, while DIALOG, INDEX, NEW and FILE are consumed here and routed
    // to their helpers.
    RunState& r = g_run;
    const uint16_t next = token_at(r.pointer);
    if (TESTKEYWORD(TK_DIALOG)) return create_dialog_statement();
    if (next == TK_FORM || next == TK_REPORT || next == TK_PAGE) return qx::formview::create_form_statement(next);
    if (TESTKEYWORD(TK_INDEX)) return create_index();
    if (TESTKEYWORD(TK_NEW)) return create_new_file();
    if (TESTKEYWORD(TK_FILE)) return create_file();
    // Plain CREATE name takes up to 107 characters. NEWFILEOBJECT runs under catch_errors so that
    // g_text_buffer is wiped with explicit_bzero whether it succeeds or fails; only then is its
    // error raised.
    const uint16_t n = EVALSTRARG(107);
    const uint16_t error = catch_errors(TRAP_CALLBACK, [&] { NEWFILEOBJECT(g_text_buffer); });
    explicit_bzero(g_text_buffer, n);
    if (error) RAISEERROR(error);
}

}  // namespace qx::interp

namespace {

// The window's record is shown again when a display bit is set.
void redisplay() {
    // The record is shown again only when one of the low three flag bits of the window is set.
    WINDOWCONTEXT* w = window();
    if (w && (w->flags & 0x07)) qx::formview::show_current_record(w, 1);
}

// MODIFY TABLE VIEW, PAGE VIEW and VIEW: the view settings of a field.
void modify_view() {
    // PAGE is tested only when TABLE is absent, so at most one of the two applies. Neither means
    // the six-number VIEW form.
    const bool table = TESTKEYWORD(TK_TABLE);
    const bool page = !table && TESTKEYWORD(TK_PAGE);
    EXPECTKEYWORD(TK_VIEW);
    FIELDREC* field = NEXTFIELDTOKEN();
    if (!field) RAISEERROR(qx::msg::kInvalidParameter);
    if (!TESTCOMMA()) RAISEERROR(qx::msg::kInvalidStatement);
    FILEOBJECT* file = field->file;
    if (table) {
        // Values go through EVALREQINT with a limit of 255 and are stored as bytes.
        const auto width = static_cast<uint8_t>(EVALREQINT(255));
        field->display_width = width;
    } else if (page) {
        // PAGE VIEW reads the column first, then the row. The file's next_row is raised to the
        // largest row so far, never lowered.
        const auto column = static_cast<uint8_t>(EVALREQINT(255));
        if (!TESTCOMMA()) RAISEERROR(qx::msg::kInvalidStatement);
        const auto row = static_cast<uint8_t>(EVALREQINT(255));
        field->row = row;
        if (file->next_row < row) file->next_row = row;
        field->column = column;
    } else {
        // VIEW needs six numbers in the order row, column, height, width, display width and format
        // width. A missing comma before any later number raises kIncompleteStatement.
        uint8_t values[6];
        for (int i = 0; i < 6; ++i) {
            if (i && !TESTCOMMA()) RAISEERROR(qx::msg::kIncompleteStatement);
            values[i] = static_cast<uint8_t>(EVALREQINT(255));
        }
        field->row = values[0];
        field->column = values[1];
        field->height = values[2];
        field->width = values[3];
        field->display_width = values[4];
        field->format_width = values[5];
    }
    // The definition is marked changed before the statement-end check, so a bad ending still
    // leaves the already changed field marked.
    file->host.open_flags |= FHO_DEF_CHANGED;
    if (!ATSTMTEND()) RAISEERROR(qx::msg::kInvalidStatement);
    redisplay();
}

// MODIFY field [,] definition [, texts]: the field keeps its place and its
// record and takes the new definition.
void modify_field(FIELDREC* field) {
    FILEOBJECT* file = field->file;
    TESTCOMMA();
    // The comma after the field is optional. The definition is at most 255 characters and may not
    // be empty.
    const std::string definition = text_argument(255);
    if (definition.empty()) RAISEERROR(qx::msg::kInvalidParameter);
    // Up to four further texts follow, each after a comma and at most 254 characters. Tildes are
    // turned into quotes in place, and each text is copied up to its terminator.
    std::string texts[4];
    for (std::string& t : texts) {
        if (!TESTCOMMA()) break;
        EVALSTRARG(254);
        TILDETOQUOTE(g_text_buffer, g_text_buffer);
        t = g_text_buffer;
    }
    // The file must be ready, the field in state 7, and exclusive full access must be granted. An
    // indexed field is refused before anything is changed.
    if (file->state != FS_READY || field->state != 7) RAISEERRORTEXT(file->name, qx::msg::kAccessToFileNotAllowed);
    CHECKFILEACCESS(file, NEED_FULL | NEED_EXCLUSIVE);
    if (field->index) FIELDERROR(field, qx::msg::kRemoveIndexBeforeMakingThisChange);
    if (file->session) file->session->error_text[0] = 0;
    // Records are ended and fields unprepared before the field list is touched. The second step
    // runs only if the first succeeded.
    uint16_t e = FILEENDRECORDS(file);
    if (!e) e = FILEUNPREPFIELDS(file);
    if (e) qx::records::raise_file_error(file, e);
    // The field's successor is remembered, so that the field goes back to the same place in the
    // list after being unlinked. A null successor means the field was last.
    LISTNODE* place = field->link.next;
    LISTUNLINK(&file->fields, &field->link);
    FIELDREC* added = nullptr;
    // Flag 1 builds the new definition as a separate field record, returned in added.
    e = FILEADDFIELDDEF(file, definition.c_str(), texts[0].c_str(), texts[1].c_str(), texts[2].c_str(),
                        texts[3].c_str(), 1, &added);
    if (!e && added) {
        // The two records exchange their contents but for their links and values.
        FIELDREC spare = *field;
        // Links and value pointers are saved so that, after the swap, each record keeps its own
        // list position and value storage. Only the definitions change places.
        const LISTNODE field_link = field->link, added_link = added->link;
        uint8_t* const field_value = field->value;
        uint8_t* const added_value = added->value;
        *field = *added;
        *added = spare;
        field->link = field_link;
        field->value = field_value;
        added->link = added_link;
        added->value = added_value;
        // An index carried over by the swap is pointed back at the kept record, whose address the
        // rest of the program holds.
        if (field->index) field->index->key_field = field;
        // Added now holds the old definition and is removed.
        e = FILEREMOVEFIELD(added);
    }
    // The field is reinserted even when adding the definition failed, so the list regains its
    // original order either way.
    if (place) LISTINSERTBEFORE(&file->fields, &field->link, place);
    else LISTINSERTAFTER(&file->fields, &field->link, file->fields.last);
    // Fields are prepared and the record laid out again whether or not an error came before. An
    // earlier error from adding or removing takes precedence over these.
    uint16_t r = FILEPREPFIELDS(file);
    if (!r) r = FILELAYOUTREC(file);
    if (!e) e = r;
    file->host.open_flags |= FHO_DEF_CHANGED;
    if (e) qx::records::raise_file_error(file, e);
    // The record is read again in the file's current order, after every step has succeeded.
    READRECORD(file, file->current_index, nullptr, 0x10001);
}

}  // namespace

namespace qx::interp {

// Dispatches to FORM, then a field reference (the field definition form), and otherwise one of the
// VIEW forms.
void STMTMODIFY() {
    if (TESTKEYWORD(TK_FORM)) return qx::formview::modify_form_statement();
    if (FIELDREC* field = NEXTFIELDTOKEN()) return modify_field(field);
    modify_view();
}

// PASSWORD filespec: the passwords of an open file.
void STMTPASSWORD() {
    // The file spec is copied out of g_text_buffer and the buffer wiped at once. The copy itself
    // is wiped as soon as PARSEFILESPEC has run, before any error is raised.
    const uint16_t n = EVALSTRARG(107);
    std::string text(g_text_buffer, n);
    explicit_bzero(g_text_buffer, n);
    char name[104];
    uint8_t passwords[qx::records::kPasswordBlock];
    FILEOBJECT* file = nullptr;
    const uint16_t parse = catch_errors(TRAP_CALLBACK, [&] { file = PARSEFILESPEC(text.c_str(), name, passwords, 1, nullptr); });
    explicit_bzero(text.data(), text.size());
    // On a parse error or an unknown file, the parsed passwords are wiped before raising. A parse
    // error takes precedence over kNotAnOpenFile.
    if (parse || !file) {
        explicit_bzero(passwords, sizeof passwords);
        if (parse) RAISEERROR(parse);
        RAISEERRORTEXT(name, qx::msg::kNotAnOpenFile);
    }
    // The header's password area is edited in a local copy. Passwords 0, 1 and 2 are taken at
    // steps of kPasswordField, and the loop stops at the first FILEPASSSET error.
    uint8_t area[sizeof file->header.passwords];
    std::memcpy(area, file->header.passwords, sizeof area);
    uint16_t e = 0;
    for (uint16_t k = 0; k < 3 && !e; ++k) {
        const char* pw = reinterpret_cast<const char*>(passwords) + k * qx::records::kPasswordField;
        e = FILEPASSSET(area, k, pw);
    }
    explicit_bzero(passwords, sizeof passwords);
    if (e) RAISEERROR(e);
    // The access checks and the write run under catch_errors so that the local area is wiped
    // before any error is raised again.
    const uint16_t error = catch_errors(TRAP_CALLBACK, [&] {
        CHECKFILEACCESS(file, NEED_FULL);
        SETFILEINUSE(file, NEED_FULL);
        if (file->session) file->session->error_text[0] = 0;
        if (uint16_t r = FILESETPASSAREA(file, area)) qx::records::raise_file_error(file, r);
    });
    explicit_bzero(area, sizeof area);
    if (error) RAISEERROR(error);
}

// OPEN INDEX: an ordering index of an SQL table; otherwise INDEX.
void STMTOPENINDEX() {
    // An SQL table gets an ascending ordering index made from the field list that follows, which
    // becomes current.
    NEEDCURFILE();
    WINDOWCONTEXT* w = window();
    FILEOBJECT* file = w->current_file;
    if (file->share & SH_SQL) {
        INDEXREC* index = nullptr;
        MAKEORDERINDEX(file, 0, &index);
        file->current_index = index;
        notify(w, 16);
        return;
    }
    // A file whose driver can open dBASE indexes takes an index file name of 1 to 12 characters
    // and makes it current. Any other file falls back to INDEX.
    if (CANOPENDBASEINDEX(file)) {
        // The index file a text names, opened by the file's driver.
        const std::string name = text_argument(12, 40);
        INDEXREC* index = nullptr;
        if (uint16_t e = OPENDBASEINDEX(file, name.c_str(), &index)) qx::records::raise_file_error(file, e);
        file->current_index = index;
        notify(w, 16);
        return;
    }
    STMTINDEX();
}

// ADD [FILE name] definition [, text1 [, text2 [, text3 [, text4]]]].
void STMTADD() {
    // DIALOG and FORM are routed away first. The file defaults to the current file.
    if (TESTKEYWORD(TK_DIALOG)) return add_dialog_statement();
    if (TESTKEYWORD(TK_FORM)) return qx::formview::add_form_statement();
    FILEOBJECT* file = PARSEFILECLAUSE();
    const std::string definition = text_argument(255);
    if (definition.empty()) RAISEERROR(qx::msg::kInvalidParameter);
    std::string texts[4];
    for (std::string& t : texts) {
        if (!TESTCOMMA()) break;
        // Each text is cut at the shorter of its terminator and the evaluated length n.
        const uint16_t n = EVALSTRARG(254);
        TILDETOQUOTE(g_text_buffer, g_text_buffer);
        t.assign(g_text_buffer, std::strlen(g_text_buffer) < n ? std::strlen(g_text_buffer) : n);
    }
    // A file whose driver has no field-adding entry is refused with kAccessToFileNotAllowed.
    auto add = driver<DRV_ADDFIELDDEF>(file);
    if (!add) RAISEERRORTEXT(file->name, qx::msg::kAccessToFileNotAllowed);
    // A file still in FS_DEFINED gets build 1 and needs no access check. Otherwise build is 0, and
    // non-SQL files need exclusive full access and are marked changed afterwards.
    uint16_t build = 1;
    if (file->state != FS_DEFINED) {
        build = 0;
        if (!(file->share & SH_SQL)) CHECKFILEACCESS(file, NEED_FULL | NEED_EXCLUSIVE);
    }
    if (file->session) file->session->error_text[0] = 0;
    FIELDREC* added = nullptr;
    const uint16_t e = add(file, definition.c_str(), texts[0].c_str(), texts[1].c_str(), texts[2].c_str(),
                           texts[3].c_str(), build, &added);
    if (e) qx::records::raise_file_error(file, e);
    if (!build && !(file->share & SH_SQL)) file->host.open_flags |= FHO_DEF_CHANGED;
}

// MAKE DIRECTORY path; MAKE name.
void STMTMAKE() {
    // The path is 1 to 66 characters. The DOS error is recorded with set_last_dos_error before
    // kCantAccessDirectory is raised.
    if (TESTKEYWORD(TK_DIRECTORY)) {
        const std::string path = text_argument(66, 40);
        if (uint16_t e = DOSMAKEDIR(path.c_str())) {
            set_last_dos_error(e);
            RAISEERRORTEXT(path.c_str(), qx::msg::kCantAccessDirectory);
        }
        return;
    }
    // MAKE name takes 1 to 8 characters, upper-cased. The file must be open in the window, not yet
    // ready, and have at least one field.
    std::string name = text_argument(8, 40);
    STRUPPER(name.data());
    FILEOBJECT* file = qx::records::find_open_file(window(), name.c_str());
    if (!file) RAISEERRORTEXT(name.c_str(), qx::msg::kCantFindThisFile);
    if (file->state == FS_READY) RAISEERRORTEXT(name.c_str(), qx::msg::kAFileWithThisNameAlreadyExists);
    if (file->fields.count == 0) RAISEERRORTEXT(name.c_str(), qx::msg::kFieldNotDefined);
    MAKENEWDATAFILE(file);
}

}  // namespace qx::interp

namespace {

// OPEN FILE [WINDOW] [SHARE [, n] or CLEAR] name [SELECT $variable]
// [AS alias] [INDEX ...].

// SELECT $variable after a data source's name: the variable's text, the
// selection that makes the table (28 for anything but a text variable).
std::string selection_text() {
    // The byte at the pointer must be '$', followed by a variable reference. The pointer moves
    // past '$' and then past kRefSize once the variable has been read.
    RunState& r = qx::interp::g_run;
    if (*r.pointer != '$') RAISEERROR(qx::msg::kInvalidTextParameter);
    ++r.pointer;
    if (token_at(r.pointer) != kRefVariable) RAISEERROR(qx::msg::kInvalidTextParameter);
    const VARRECORD* v = variable_at(r.pointer);
    if (!v) RAISEERROR(qx::msg::kVariableNotDefined);
    // The transient bit is masked off, so a transient text variable is accepted too.
    if ((v->value.type & static_cast<uint16_t>(~DML_TRANSIENT)) != DML_TEXT) RAISEERRORTEXT(v->name, qx::msg::kInvalidTextParameter);
    r.pointer += kRefSize;
    // A null text pointer is read as an empty text.
    return std::string(v->value.v.str.text ? v->value.v.str.text : "", v->value.v.str.len);
}

}  // namespace

namespace qx::interp {
// Declared ahead so that STMTOPENFILE can call it.
void open_file_rest();

void STMTOPENFILE() {
    // WINDOW: the file opens in a new data window, which goes again when the
    // statement fails.
    qxplat::HWND made = nullptr;
    // When WINDOW is present, a new data window is made first. A failure to make it is raised
    // before anything else is read.
    if (at_token(g_run.pointer, TK_WINDOW))
        if (uint16_t e = shell().new_data_window(&made)) RAISEERROR(e);
    // Without a new window, errors pass straight through. With one, they are caught so the window
    // can be destroyed before the error is raised again.
    if (!made) {
        open_file_rest();
        return;
    }
    if (uint16_t e = catch_errors(TRAP_CALLBACK, [] { open_file_rest(); })) {
        shell().destroy_data_window(made);
        RAISEERROR(e);
    }
}

void open_file_rest() {
    // The share clause comes before the name and is stored at once.
    const uint16_t share = share_clause();
    g_last_open_share = share;
    // Only the part before the first ';' is the name, 1 to 78 characters. For example,
    // "SALES;rest" gives a name length of 5.
    const std::string text = text_argument(111);
    const size_t name_length = std::strcspn(text.c_str(), ";");
    if (name_length == 0) RAISEERROR(qx::msg::kNoFileNameGiven);
    if (name_length > 78) RAISEERRORTEXT(text.substr(0, name_length).c_str(), qx::msg::kNameTooLong);
    std::string selection, alias;
    // The name length is at least 1 here, so the index is valid. A name ending in ':' is a data
    // source, and only then may SELECT follow, which in turn requires AS.
    const bool source = text[name_length - 1] == ':';
    if (source && TESTKEYWORD(TK_SELECT)) {
        selection = selection_text();
        EXPECTKEYWORD(TK_AS);
        alias = text_argument(30, 40);
    } else if (TESTKEYWORD(TK_AS)) {
        alias = text_argument(30, 40);
    }
    // The alias is upper-cased. An empty alias or selection is passed as null.
    STRUPPER(alias.data());
    // The open works on a copy that is wiped whether or not the open fails.
    std::string copy = text;
    const uint16_t error = catch_errors(TRAP_CALLBACK, [&] {
        OPENDBFILEAS(copy.c_str(), 33, share, alias.empty() ? nullptr : alias.c_str(),
                     selection.empty() ? nullptr : selection.c_str());
    });
    explicit_bzero(copy.data(), copy.size());
    if (error) RAISEERROR(error);
    // The INDEX clause applies to the window's current file after the open. The notice is sent
    // only when the current index actually changed.
    WINDOWCONTEXT* w = window();
    FILEOBJECT* file = w ? w->current_file : nullptr;
    if (!file) return;
    INDEXREC* before = file->current_index;
    INDEXREC* index = PARSEINDEXCLAUSE(file);
    if (index != before) {
        file->current_index = index;
        notify(w, 16);
    }
}

// FILE name.
void STMTFILE() {
    // Naming the file that is already current does nothing. Otherwise it becomes current and the
    // window is told with kind 2.
    FILEOBJECT* file = named_open_file();
    WINDOWCONTEXT* w = window();
    if (w->current_file == file) return;
    SETCURFILE(file);
    notify(w, 2);
}

// INDEX [key] [FORM].
void STMTINDEX() {
    NEEDCURFILE();
    WINDOWCONTEXT* w = window();
    FILEOBJECT* file = w->current_file;
    INDEXREC* index = nullptr;
    // A key is read unless the statement ends or FORM follows. With no key the index is null,
    // which clears the current index.
    if (!ATSTMTEND() && token_at(g_run.pointer) != TK_FORM) index = index_argument(file);
    if (index != file->current_index) {
        file->current_index = index;
        notify(w, 16);
    }
    if (!TESTKEYWORD(TK_FORM)) return;
    // FORM requires the window to be in form view with a form.
    if (!(w->view & WCV_FORM) || !w->form) RAISEERROR(qx::msg::kInvalidFormFile);
    if (uint16_t e = qx::formview::index_form(file)) RAISEERROR(e);
}

// OPEN FIELDS [FILE name] [ADD] field, ... [ASK]: the fields the views show,
// in this order.
void STMTOPENFIELDS() {
    FILEOBJECT* file = PARSEFILECLAUSE();
    WINDOWCONTEXT* w = window();
    // The display bits are cleared first, when there is a window.
    if (w) w->flags = uint16_t(w->flags & ~WCF_DISPLAYBITS);
    const bool add = TESTKEYWORD(TK_ADD);
    bool first = true;
    while (FIELDREC* field = NEXTFIELDTOKEN()) {
        // The old selection is cleared at the first field, unless ADD was given. A statement
        // without any field leaves it as it was.
        if (first && !add) qx::records::clear_field_selection(file);
        first = false;
        // On a failed add, the selection is still switched on before kAmbiguousReference is
        // raised.
        if (qx::records::add_selected_field(file, field)) {
            SETFIELDSELECTION(file, 1);
            RAISEERRORTEXT(field->name, qx::msg::kAmbiguousReference);
        }
        if (!TESTCOMMA()) break;
    }
    SETFIELDSELECTION(file, 1);
    // ASK opens the field dialog. Cancelling it raises kBreak.
    if (TESTKEYWORD(TK_ASK) && !FIELDSELECTDLG()) RAISEERROR(qx::msg::kBreak);
}

// CLOSE FIELDS [FILE name]: the views show all fields again.
void STMTCLOSEFIELDS() {
    FILEOBJECT* file = PARSEFILECLAUSE();
    SETFIELDSELECTION(file, 0);
}

// CLOSE INDEX key: drops an ordering index of an SQL table (OPEN INDEX
// made it), so that another can take its name.
void STMTCLOSEINDEX() {
    // A field reference must be an index of the current file. A text name is looked up among the
    // current file's indexes, and a missing or empty name raises kIncompleteStatement84.
    FILEOBJECT* file = nullptr;
    INDEXREC* index = nullptr;
    if (FIELDREC* field = NEXTFIELDTOKEN()) {
        NEEDCURFILE();
        file = window()->current_file;
        if (!field->index || field->file != file) FIELDERROR(field, qx::msg::kNotAnIndex);
        index = field->index;
    } else {
        const std::string name = ATSTMTEND() ? std::string() : text_argument(30);
        if (name.empty()) RAISEERROR(qx::msg::kIncompleteStatement84);
        NEEDCURFILE();
        file = window()->current_file;
        index = index_named(file, name.c_str());
        if (!index) RAISEERRORTEXT(name.c_str(), qx::msg::kNotAnIndex);
    }
    // Only SQL tables qualify. A driver without an erase entry gives error 6.
    if (!(file->share & SH_SQL)) RAISEERRORTEXT(file->name, qx::msg::kAccessToFileNotAllowed);
    auto erase = driver<DRV_ERASEINDEX>(file);
    if (file->session) file->session->error_text[0] = 0;
    const bool current = file->current_index == index;
    if (const uint16_t e = erase ? erase(index) : 6) qx::records::raise_file_error(file, e);
    // When the erased index was current, the first remaining index in the list becomes current,
    // and its window is notified.
    if (current) {
        file->current_index = reinterpret_cast<INDEXREC*>(file->indexes.first);
        notify(qx::records::window_of(file), 16);
    }
}

// CLOSE alone closes the current file, CLOSE FILE name that file and CLOSE
// ALL every file of the window. Other words are left for the executor.
void STMTCLOSE() {
    if (TESTKEYWORD(TK_FILE)) {
        FILEOBJECT* file = named_open_file();
        CLOSEDBFILE(file, 0, 1);
        return;
    }
    if (TESTKEYWORD(TK_ALL)) {
        CLOSEWINDOWFILES(0);
        return;
    }
    if (!ATSTMTEND()) return;
    NEEDCURFILE();
    CLOSEDBFILE(window()->current_file, 0, 1);
}

// REMOVE FILE name; REMOVE INDEX key; REMOVE FROM FILE name [WHERE ...];
// REMOVE DIRECTORY path.
void STMTREMOVE() {
    // The forms are tried in order: DIALOG, FORM, DIRECTORY, FROM, INDEX, and last FILE, which is
    // required.
    if (TESTKEYWORD(TK_DIALOG)) return remove_dialog_statement();
    if (TESTKEYWORD(TK_FORM)) return qx::formview::remove_form_statement();
    if (TESTKEYWORD(TK_DIRECTORY)) {
        const std::string path = text_argument(66, 40);
        if (uint16_t e = DOSREMOVEDIR(path.c_str())) {
            set_last_dos_error(e);
            RAISEERRORTEXT(path.c_str(), qx::msg::kCantAccessDirectory);
        }
        return;
    }
    if (TESTKEYWORD(TK_FROM)) {
        EXPECTKEYWORD(TK_FILE);
        FILEOBJECT* file = named_open_file();
        // WHERE narrows the file before every matching record is deleted.
        PARSEOPTWHERE(file);
        DELETEFILERECORDS(file);
        return;
    }
    if (TESTKEYWORD(TK_INDEX)) {
        // With no file given, the index is found among all open files of the window. A null result
        // raises kNotAnIndex.
        INDEXREC* index = index_argument(nullptr);
        if (!index) RAISEERROR(qx::msg::kNotAnIndex);
        FILEOBJECT* file = index->file;
        CHECKFILEACCESS(file, NEED_FULL | NEED_EXCLUSIVE);
        auto erase = driver<DRV_ERASEINDEX>(file);
        if (file->session) file->session->error_text[0] = 0;
        const bool current = file->current_index == index;
        // The current index moves to the first index only after a successful erase.
        // RESTORESHAREMODE always runs, but its error counts only when erasing succeeded.
        uint16_t e = erase ? erase(index) : 6;
        if (!e && current) file->current_index = reinterpret_cast<INDEXREC*>(file->indexes.first);
        const uint16_t r = catch_errors(TRAP_CALLBACK, [&] { RESTORESHAREMODE(file); });
        if (!e) e = r;
        if (e) qx::records::raise_file_error(file, e);
        // The definition is saved and the window notified only when no error was raised.
        SAVEFILEDEF(file, 0);
        notify(qx::records::window_of(file), 16);
        return;
    }
    EXPECTKEYWORD(TK_FILE);
    FILEOBJECT* file = named_open_file();
    // An SQL table is the server's: there are no files here to remove.
    if (file->share & SH_SQL) RAISEERRORTEXT(file->name, qx::msg::kAccessToFileNotAllowed);
    // Exclusive full access is required. Unlike CLOSE, the second argument to CLOSEDBFILE is 1.
    CHECKFILEACCESS(file, NEED_FULL | NEED_EXCLUSIVE);
    CLOSEDBFILE(file, 1, 1);
}

}  // namespace qx::interp

extern "C" {

// FILE name gives that open file; otherwise a current file is required and returned.
FILEOBJECT* PARSEFILECLAUSE(void) {
    if (TESTKEYWORD(TK_FILE)) return named_open_file();
    NEEDCURFILE();
    return window()->current_file;
}

INDEXREC* PARSEINDEXCLAUSE(FILEOBJECT* file) {
    // Without INDEX, the file's current index is kept, or null when there is no file.
    if (!TESTKEYWORD(TK_INDEX)) return file ? file->current_index : nullptr;
    return index_argument(file);
}

INDEXREC* PARSEINDEXARGUMENT(FILEOBJECT* file) { return index_argument(file); }

void MAKEORDERINDEX(FILEOBJECT* file, uint16_t descending, INDEXREC** out) {
    using KeyNode = KEYFIELDNODE;
    std::vector<KeyNode> keys;
    // Each field takes an optional direction. DESCENDING flips the caller's default, while
    // ASCENDING or ASC keeps it. With descending=1, "A DESCENDING, B" gives A down=0 and B down=1.
    do {
        FIELDREC* field = NEXTFIELDTOKEN();
        if (!field) break;
        uint16_t down = descending;
        if (TESTKEYWORD(TK_DESCENDING) || at_token(g_run.pointer, TK_DESCENDING2)) down = !descending;
        else if (TESTKEYWORD(TK_ASCENDING) || TESTKEYWORD(TK_ASC)) down = descending;
        keys.push_back(KeyNode{{nullptr, nullptr}, field, down});
    } while (TESTCOMMA());
    // A list without any field raises kFieldNotDefined.
    if (keys.empty()) RAISEERROR(qx::msg::kFieldNotDefined);
    std::string name;
    // The name comes from AS (empty raises 84). Otherwise a single key in the default direction
    // takes its field's name. In any other case the name is the first 29 characters of the first
    // field's name plus "_", so PRICE DESCENDING becomes "PRICE_".
    if (TESTKEYWORD(TK_AS)) {
        name = text_argument(30, 84);
    } else if (keys.size() == 1 && keys[0].descending == descending) {
        name = keys[0].field->name;
    } else {
        name = std::string(keys[0].field->name).substr(0, 29) + "_";
    }
    LISTHEAD list{};
    // The nodes are linked in place inside the vector. This is valid because nothing is added to
    // it after this point.
    for (size_t i = 0; i < keys.size(); ++i) {
        keys[i].link.prev = i ? &keys[i - 1].link : nullptr;
        keys[i].link.next = i + 1 < keys.size() ? &keys[i + 1].link : nullptr;
    }
    list.first = &keys.front().link;
    list.last = &keys.back().link;
    list.count = static_cast<uint32_t>(keys.size());
    auto build = driver<DRV_BUILDINDEX>(file);
    INDEXREC* index = nullptr;
    if (file->session) file->session->error_text[0] = 0;
    // A driver without a build entry gives error 6. On failure the record is read with a null
    // index before the error is raised; on success it is read twice with the new index, using
    // modes 0x10010 and then 0x10001.
    const uint16_t e = build ? build(&list, name.c_str(), 0, nullptr, 0, &index) : 6;
    READRECORD(file, e ? nullptr : index, nullptr, 0x10010);
    if (e) qx::records::raise_file_error(file, e);
    READRECORD(file, index, nullptr, 0x10001);
    *out = index;
}

uint16_t DELETEFILERECORDS(FILEOBJECT* file) {
    // Records are deleted one by one when a condition is set or the file is dBASE or SQL.
    // Otherwise the whole file is emptied, which needs exclusive access.
    const bool one_by_one = file->host.condition || (file->share & (SH_DBASE | SH_SQL));
    uint16_t error = 0;
    if (one_by_one) {
        CHECKUSERBREAK(0x0100);
        CHECKFILEACCESS(file, NEED_FULL);
        error = catch_errors(TRAP_CALLBACK, [&] {
            uint16_t mode = 1;
            // The first read uses mode 1 and later reads mode 16. The loop stops when no record is
            // read or the current record number drops to 0 or below.
            while (READRECORDRETRY(file, nullptr, mode, 0)) {
                CHECKUSERBREAK(0x1601);
                if (file->session) file->session->error_text[0] = 0;
                if (uint16_t e = FILEDELETEREC(file, 1, file->current_index)) qx::records::raise_file_error(file, e);
                if (file->current_record <= 0) break;
                mode = 16;
            }
        });
        // The filter is cleared even after an error, but the record is read again only when there
        // was none.
        set_file_filter(file, std::string());
        if (!error) error = catch_errors(TRAP_CALLBACK, [&] { READRECORD(file, file->current_index, nullptr, 0x10001); });
    } else {
        CHECKFILEACCESS(file, NEED_FULL | NEED_EXCLUSIVE);
        error = catch_errors(TRAP_CALLBACK, [&] {
            EMPTYFILE(file);
            // Emptying counts as one change of the file.
            ++file->change_count;
            READRECORD(file, file->current_index, nullptr, 0x10001);
        });
    }
    // The file is flushed only without an earlier error. The share mode is always restored, and
    // its error is kept only when nothing failed before.
    if (!error) error = catch_errors(TRAP_CALLBACK, [&] { FLUSHFILE(file); });
    const uint16_t r = catch_errors(TRAP_CALLBACK, [&] { RESTORESHAREMODE(file); });
    if (!error) error = r;
    if (one_by_one) CHECKUSERBREAK(0x0800);
    if (error) RAISEERROR(error);
    return 0;
}

}  // extern "C"

namespace qx::interp {

// The text is crunched into a buffer twice its length plus 8, then bound into a line buffer. The
// program pointer is moved onto that line so MAKEORDERINDEX parses it like program text.
INDEXREC* order_index_from_text(FILEOBJECT* file, const char* text, bool descending) {
    std::vector<char> crunched(std::strlen(text) * 2 + 8, 0);
    CBCRUNCH(text, crunched.data(), 0);
    std::vector<char> bound(kLineBufferSize, 0);
    uint16_t length = 0;
    if (uint16_t e = bind_line(crunched.data(), bound.data(), kLineBufferSize, 0, &length)) RAISEERROR(e);
    RunState& r = g_run;
    const char* saved = r.pointer;
    r.pointer = bound.data();
    INDEXREC* index = nullptr;
    // The saved pointer is put back on both success and any exception, so the running program
    // resumes where it was.
    try {
        MAKEORDERINDEX(file, descending ? 1 : 0, &index);
    } catch (...) {
        r.pointer = saved;
        throw;
    }
    r.pointer = saved;
    return index;
}

}  // namespace qx::interp
