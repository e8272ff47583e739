// The system and file status reports on the output channel, and the STATUS
// statement that writes them.
#include <algorithm>
#include <cstring>
#include <string>

#include "exchange/exchange.h"
#include "formview/fileinfo.h"
#include "formview/forms/forms.h"
#include "records/records.h"
#include "formview/views.h"
#include "formview/formviewport.h"
#include "ports/evaluation.h"
#include "ports/output.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/fe_storage.h"
#include "qx/fileops.h"
#include "qx/form.h"
#include "qx/msgnum.h"
#include "qx/resources.h"
#include "qx/tokens.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"

using namespace qx::host;

using namespace qx::formview;

namespace qx::formview {
namespace {

// Channels that take columns: a tab after items, or attribute codes.
constexpr uint16_t kColumnChannels = 0x0200 | 0x0800;
// A line of an attached text holds at most this many columns.
constexpr uint16_t kTextColumns = 65;
constexpr uint16_t kTextIndent = 8;
constexpr uint16_t kUnnamedText = 6;

void text(uint16_t id) { emit_text(qx::load_oem_string(id).c_str()); }
// A tab is written only on channels that take columns; on other channels the items run on.
void tab() {
    if (output_kind() & kColumnChannels) emit_char('\t');
}
// A label and the tab that follows it.
void label(uint16_t id) {
    text(id);
    tab();
}
void number(uint32_t n) { emit_text(std::to_string(n).c_str()); }
void bytes() { text(20328); }

// On the screen, a report starts on a fresh line when the current window's caret is past column 0.
void new_screen_line() {
    if (output_kind() == OUT_SCREEN && CURWINDOW && CURWINDOW->text.caret_column) emit_new_lines(1);
}

void date_and_time() {
    emit_date();
    emit_time();
}

// Directory, name and default extension of a file.
void file_name(FILEOBJECT* f) {
    // Writes the directory when one is set, then the base name or else the name, then the default
    // extension when FILEDEFAULTEXT returns 0.
    if (f->directory) emit_text(f->directory);
    emit_text(f->base_name ? f->base_name : f->name);
    char ext[8] = {};
    if (FILEDEFAULTEXT(f, ext) == 0) emit_text(ext);
}

bool network_locking() { return SHARINGMODE & SHARING_NETWORK; }
bool local_locking() { return SHARINGMODE & SHARING_LOCAL; }

void access_mode(FILEOBJECT* f) {
    label(20203);
    // Local sharing without local locking gets one text, and all four low share bits get another.
    // Otherwise two texts are joined by '-': the first shows whether the file is opened for
    // writing, the second whether others are denied writing. A note follows when the refresh layer
    // flag is set.
    if ((f->share & SH_LOCAL) && !local_locking()) {
        text(20209);
    } else if ((f->share & 0x0F) == 0x0F) {
        text(20204);
    } else {
        text(20205);
        text((f->share & SH_WRITE) ? 20206 : 20207);
        emit_char('-');
        text((f->share & SH_DENYWRITE) ? 20207 : 20206);
        if (f->host.layer_flags & FHL_REFRESH) text(20208);
    }
    emit_new_lines(1);
}

// The strongest right wins: full, then write, then read, and the last text when none is set.
uint16_t privileges(const FILEOBJECT* f) {
    const uint16_t rights = f->host.open_flags;
    if (rights & FHO_FULL) return 20327;
    if (rights & FHO_WRITE) return 20326;
    if (rights & FHO_READ) return 20325;
    return 20324;
}

// A password set in any of the three slots counts.
bool has_password(const FILEOBJECT* f) {
    for (uint16_t field = 0; field < 3; ++field)
        if (FILEPASSISSET(f->header.passwords, field)) return true;
    return false;
}

void sizes(FILEOBJECT* f) {
    const DATAFILEHEADER& h = f->header;
    const bool dbase = f->share & SH_DBASE;
    emit_new_lines(1);
    label(20315);
    number(h.block_size);
    bytes();
    if (h.block_size < 128) emit_char(' ');
    tab();
    label(20319);
    // dBASE files count records and other files count blocks; either count is multiplied by the
    // block size, so 300 blocks of 512 bytes give 153600.
    number((dbase ? h.records : h.blocks) * h.block_size);
    bytes();
    // Files other than dBASE get a version mark: V and the version, V1 when the version is 0, RO
    // for a fixed file with a version, and E for extended access.
    if (!dbase) {
        emit_char('V');
        if (f->version) number(f->version);
        else emit_char('1');
        if (f->version && (f->share & SH_FIXED)) emit_text("RO");
        if (f->access & records::kAccessExtended) emit_text(" E");
    }
    int32_t size = 0;
    // The store of file part 2 is queried twice, first into size and then into count. Each failure
    // is raised against the file, and the section stops with nothing more printed when size is 0.
    if (uint16_t e = qx::formview::g_above.store_info(GETFILEPARTNAME(f, 2), 10, &size)) records::raise_file_error(f, e);
    if (!size) return;
    int32_t count = 0;
    if (uint16_t e = qx::formview::g_above.store_info(GETFILEPARTNAME(f, 2), 9, &count)) records::raise_file_error(f, e);
    emit_new_lines(1);
    label(20329);
    emit_field(std::to_string(count).c_str(), 11);
    tab();
    label(20330);
    number(uint32_t(size));
    bytes();
}

}  // namespace
}  // namespace qx::formview

extern "C" {

void PRINTSYSTEMSTATUS(void) {
    new_screen_line();
    text(20300);
    date_and_time();
    // The user name follows the date only when one is set, with the instance number after a colon
    // when that number is not zero.
    if (USERNAME[0]) {
        text(20211);
        emit_text(USERNAME);
        if (INSTANCENUMBER) {
            emit_char(':');
            number(INSTANCENUMBER);
        }
    }
    emit_new_lines(2);
    // Both figures are longs, as FREE and DISKSPACE give them: a larger one
    // shows as the largest long.
    constexpr uint32_t kLargestLong = 2147483647u;
    label(20301);
    number(std::min(memory_available(), kLargestLong));
    bytes();
    emit_new_lines(1);
    label(20302);
    uint32_t high = 0, free_bytes = 0;
    // A non-zero high part means more space than a long can hold, so the largest long is shown; a
    // failing DOSDISKFREE shows 0.
    if (DOSDISKFREE(0, &high, &free_bytes)) free_bytes = 0;
    number(high ? kLargestLong : std::min(free_bytes, kLargestLong));
    bytes();
    emit_new_lines(1);
    label(20303);
    char directory[100] = {};
    // If PATHCURDIR fails, the directory prints as empty.
    if (PATHCURDIR(directory)) directory[0] = 0;
    emit_text(directory);
    emit_new_lines(1);
    WINDOWCONTEXT* w = CURWINDOW;
    label(20304);
    // Without a current window the count is 0 and the file loop below prints nothing.
    number(w ? w->open_files.count : 0);
    emit_new_lines(1);
    label(20305);
    uint32_t available = 0;
    uint8_t dta[QXDTA_LENGTH] = {};
    // Counts the matches of *.qxf in the current directory, stopping at the first non-zero return.
    for (uint16_t e = DOSFINDFIRST(dta, "*.qxf", 0); !e; e = DOSFINDNEXT(dta)) ++available;
    number(available);
    qx::exchange::list_sql_connections();
    emit_new_lines(2);
    // Each open file gets its name and the same block that PRINTFILESTATUS prints. break_requested
    // is called once per file.
    for (LISTNODE* n = w ? w->open_files.first : nullptr; n; n = n->next) {
        auto* f = reinterpret_cast<FILEOBJECT*>(n);
        break_requested(0x1000);
        label(20340);
        file_name(f);
        emit_new_lines(1);
        PRINTFILEBLOCK(f);
    }
}

void PRINTFILESTATUS(FILEOBJECT* file) {
    new_screen_line();
    text(20310);
    file_name(file);
    emit_spaces(5);
    date_and_time();
    emit_new_lines(2);
    PRINTFILEBLOCK(file);
    for (uint16_t id : {20341, 20342, 20343}) {
        text(id);
        tab();
    }
    text(20350);
    emit_new_lines(1);
    text(20351);
    emit_new_lines(2);
    PRINTFIELDLIST(file);
}

void PRINTFILEBLOCK(FILEOBJECT* file) {
    // SQL files leave out the record count, the password, the privileges and the size section.
    const bool sql = file->share & SH_SQL;
    if (file->current_index) {
        label(20312);
        emit_text(file->current_index->name);
        emit_new_lines(1);
    }
    // Other users' changes count: the header is read afresh where they can write.
    if (network_locking() || local_locking()) {
        access_mode(file);
        // The header is reread after the access mode is printed, so the figures printed below come
        // from disk.
        FILEINFOFROMDISK(16, file);
    }
    label(20311);
    text(file->state == FS_READY ? 20320 : 20321);
    tab();
    if (!sql) {
        label(20316);
        number(file->header.records);
    }
    emit_new_lines(1);
    if (!sql) {
        label(20313);
        text(has_password(file) ? 20322 : 20323);
        tab();
    }
    label(20317);
    number(file->fields.count);
    emit_new_lines(1);
    if (!sql) {
        label(20314);
        text(privileges(file));
        tab();
    }
    label(20318);
    number(file->indexes.count);
    if (!sql) sizes(file);
    emit_new_lines(2);
}

void PRINTFIELDLIST(FILEOBJECT* file) {
    for (LISTNODE* n = file->fields.first; n; n = n->next) {
        auto* field = reinterpret_cast<FIELDREC*>(n);
        char line[512];
        // The definition line comes back with ';' between its parts, and each ';' becomes a tab:
        // "a;b;c" prints a, a tab, b, a tab, c. An error is raised against the file.
        if (uint16_t e = FILEFIELDDEFLINE(line, field, ';', ' ', &file->session->seps)) qx::records::raise_file_error(file, e);
        std::string definition = line;
        for (size_t semi; (semi = definition.find(';')) != std::string::npos;) {
            emit_text(definition.substr(0, semi).c_str());
            tab();
            definition.erase(0, semi + 1);
        }
        emit_text(definition.c_str());
        if (uint16_t e = FILESYNCFIELDTEXTS(field)) qx::records::raise_file_error(file, e);
        // From version 5, each non-empty text adds a '>' and all four kinds print under their
        // names. Older files get a '>' for validation and one for a calculated or initial value,
        // and print two texts without names.
        if (file->version >= 5) {
            for (const char* t : field->texts)
                if (t && *t) emit_char('>');
            emit_new_lines(1);
            for (uint16_t kind = 0; kind < 4; ++kind) PRINTFIELDTEXT(kind, field->texts[kind]);
        } else {
            if (field->attr & FA_VALIDATED) emit_char('>');
            if (field->attr & (FA_CALCULATED | FA_INITIAL)) emit_char('>');
            emit_new_lines(1);
            PRINTFIELDTEXT(kUnnamedText, field->texts[TEXT_FRM]);
            PRINTFIELDTEXT(kUnnamedText, field->texts[TEXT_VAL]);
        }
        emit_new_lines(1);
    }
}

void PRINTFIELDTEXT(uint16_t kind, const char* text) {
    if (!text || !*text) return;
    // Named kinds start with four spaces, the kind's name and a space; the unnamed kind is
    // indented by kTextIndent.
    if (kind != kUnnamedText) {
        char name[8] = {};
        FILETEXTKINDNAME(kind, name);
        emit_spaces(4);
        emit_text(name);
        emit_char(' ');
    } else {
        emit_spaces(kTextIndent);
    }
    // The column starts at the indent even after a name, so every line, the first included, holds
    // 57 characters (65 less 8) before it wraps.
    uint16_t column = kTextIndent;
    for (const char* p = text; *p; ++p) {
        if (column >= kTextColumns) {
            emit_new_lines(1);
            emit_spaces(kTextIndent);
            column = kTextIndent;
        }
        emit_char(*p);
        ++column;
    }
    emit_new_lines(1);
}

}  // extern "C"

namespace qx::formview {
namespace {

// STATUS FILE name: the status report of an open file.
void status_file() {
    read_text_clause(30);
    char name[32] = {};
    // At most 30 characters are copied into a zeroed buffer of 32, so the name always ends in a
    // zero byte. It is upper-cased before the lookup.
    std::memcpy(name, shared_text(), strnlen(shared_text(), 30));
    STRUPPER(name);
    // An empty name raises an error, and so does a name that is not open in the current window.
    if (!name[0]) raise_error(msg::kNoFileNameGiven);
    FILEOBJECT* file = records::find_open_file(CURWINDOW, name);
    if (!file) raise_error_text(name, msg::kNotAnOpenFile);
    PRINTFILESTATUS(file);
}

// The form library's report writes texts, tabs and column marks.
uint16_t form_status_out(const char* t, uint16_t code, uint16_t, uint32_t) {
    // 10000 writes the text, with null as empty; 10003 passes on the break check; 10004 is a tab;
    // 10005 writes character 6 only on column channels. Other codes are ignored.
    switch (code) {
        case 10000: emit_text(t ? t : ""); return 0;
        case 10003: return break_requested(0);
        case 10004: tab(); return 0;
        case 10005:
            if (output_kind() & kColumnChannels) emit_char(6);
            return 0;
        default: return 0;
    }
}

}  // namespace

void write_form_status() {
    // Without a form the function returns with nothing written; a DOFORMSTATUS error is raised.
    FORMRECORD* form = window_form_record(CURWINDOW);
    if (!form) return;
    if (uint16_t e = DOFORMSTATUS(form, 0, form_status_out, 0)) raise_error(e);
}

// STATUS ON and OFF (the status bar), STATUS FILE, STATUS FORM and STATUS
// alone (the system status report); ? STATUS reaches it too.
void STMTSTATUS() {
    // Keywords are tried in this order: FILE, then ON or OFF, then FORM, then none. Only FORM and
    // STATUS alone check that nothing follows.
    if (accept_keyword(TK_FILE)) {
        status_file();
        return;
    }
    // ON is tested first, so when it fails the OFF test alone tells whether a bar setting was
    // given.
    const bool on = accept_keyword(TK_ON);
    if (on || accept_keyword(TK_OFF)) {
        if (uint16_t e = show_status_bar(on ? 1 : 0)) raise_error(e);
        return;
    }
    if (accept_keyword(TK_FORM)) {
        if (!no_more_clauses()) raise_error(msg::kInvalidStatementEnding);
        write_form_status();
        return;
    }
    if (!no_more_clauses()) raise_error(msg::kInvalidStatementEnding);
    PRINTSYSTEMSTATUS();
}

}  // namespace qx::formview
