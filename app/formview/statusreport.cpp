// The system and file status reports on the output channel, and the STATUS
// statement that writes them.
#include <cstring>
#include <string>

#include "editors/editors.h"
#include "exchange/exchange.h"
#include "formview/fileinfo.h"
#include "formview/forms/forms.h"
#include "formview/filelayer.h"
#include "formview/fvstate.h"
#include "formview/views.h"
#include "interp/hostport.h"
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

void text(uint16_t id) { OUTPUTTEXT(qx::load_oem_string(id).c_str()); }
void tab() {
    if (output_kind() & kColumnChannels) OUTPUTCHAR('\t');
}
// A label and the tab that follows it.
void label(uint16_t id) {
    text(id);
    tab();
}
void number(uint32_t n) { OUTPUTTEXT(std::to_string(n).c_str()); }
void bytes() { text(20328); }

void new_screen_line() {
    if (output_kind() == OUT_SCREEN && CURWINDOW && CURWINDOW->text.caret_column) OUTPUTNEWLINES(1);
}

void date_and_time() {
    OUTPUTDATE();
    OUTPUTTIME();
}

// Directory, name and default extension of a file.
void file_name(FILEOBJECT* f) {
    if (f->directory) OUTPUTTEXT(f->directory);
    OUTPUTTEXT(f->base_name ? f->base_name : f->name);
    char ext[8] = {};
    if (FILEDEFAULTEXT(f, ext) == 0) OUTPUTTEXT(ext);
}

bool network_locking() { return SHARINGMODE & SHARING_NETWORK; }
bool local_locking() { return SHARINGMODE & SHARING_LOCAL; }

void access_mode(FILEOBJECT* f) {
    label(20203);
    if ((f->share & SH_LOCAL) && !local_locking()) {
        text(20209);
    } else if ((f->share & 0x0F) == 0x0F) {
        text(20204);
    } else {
        text(20205);
        text((f->share & SH_WRITE) ? 20206 : 20207);
        OUTPUTCHAR('-');
        text((f->share & SH_DENYWRITE) ? 20207 : 20206);
        if (f->host.layer_flags & FHL_REFRESH) text(20208);
    }
    OUTPUTNEWLINES(1);
}

uint16_t privileges(const FILEOBJECT* f) {
    const uint16_t rights = f->host.open_flags;
    if (rights & FHO_FULL) return 20327;
    if (rights & FHO_WRITE) return 20326;
    if (rights & FHO_READ) return 20325;
    return 20324;
}

bool has_password(const FILEOBJECT* f) {
    for (uint16_t field = 0; field < 3; ++field)
        if (FILEPASSISSET(f->header.passwords, field)) return true;
    return false;
}

void sizes(FILEOBJECT* f) {
    const DATAFILEHEADER& h = f->header;
    const bool dbase = f->share & SH_DBASE;
    OUTPUTNEWLINES(1);
    label(20315);
    number(h.block_size);
    bytes();
    if (h.block_size < 128) OUTPUTCHAR(' ');
    tab();
    label(20319);
    number((dbase ? h.records : h.blocks) * h.block_size);
    bytes();
    if (!dbase) {
        OUTPUTCHAR('V');
        if (f->version) number(f->version);
        else OUTPUTCHAR('1');
        if (f->version && (f->share & SH_FIXED)) OUTPUTTEXT("RO");
        if (f->access & kAccessExtended) OUTPUTTEXT(" E");
    }
    int32_t size = 0;
    if (uint16_t e = qx::editors::objects_store_info(GETFILEPARTNAME(f, 2), 10, &size)) raise_file_error(f, e);
    if (!size) return;
    int32_t count = 0;
    if (uint16_t e = qx::editors::objects_store_info(GETFILEPARTNAME(f, 2), 9, &count)) raise_file_error(f, e);
    OUTPUTNEWLINES(1);
    label(20329);
    OUTPUTFIELD(std::to_string(count).c_str(), 11);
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
    if (USERNAME[0]) {
        text(20211);
        OUTPUTTEXT(USERNAME);
        if (INSTANCENUMBER) {
            OUTPUTCHAR(':');
            number(INSTANCENUMBER);
        }
    }
    OUTPUTNEWLINES(2);
    label(20301);
    number(GETFREEMEMORY());
    bytes();
    OUTPUTNEWLINES(1);
    label(20302);
    uint32_t high = 0, free_bytes = 0;
    if (DOSDISKFREE(0, &high, &free_bytes)) free_bytes = 0;
    number(free_bytes);
    bytes();
    OUTPUTNEWLINES(1);
    label(20303);
    char directory[100] = {};
    if (PATHCURDIR(directory)) directory[0] = 0;
    OUTPUTTEXT(directory);
    OUTPUTNEWLINES(1);
    WINDOWCONTEXT* w = CURWINDOW;
    label(20304);
    number(w ? w->open_files.count : 0);
    OUTPUTNEWLINES(1);
    label(20305);
    uint32_t available = 0;
    uint8_t dta[QXDTA_LENGTH] = {};
    for (uint16_t e = DOSFINDFIRST(dta, "*.qxf", 0); !e; e = DOSFINDNEXT(dta)) ++available;
    number(available);
    qx::exchange::list_sql_connections();
    OUTPUTNEWLINES(2);
    for (LISTNODE* n = w ? w->open_files.first : nullptr; n; n = n->next) {
        auto* f = reinterpret_cast<FILEOBJECT*>(n);
        CHECKUSERBREAK(0x1000);
        label(20340);
        file_name(f);
        OUTPUTNEWLINES(1);
        PRINTFILEBLOCK(f);
    }
}

void PRINTFILESTATUS(FILEOBJECT* file) {
    new_screen_line();
    text(20310);
    file_name(file);
    OUTPUTSPACES(5);
    date_and_time();
    OUTPUTNEWLINES(2);
    PRINTFILEBLOCK(file);
    for (uint16_t id : {20341, 20342, 20343}) {
        text(id);
        tab();
    }
    text(20350);
    OUTPUTNEWLINES(1);
    text(20351);
    OUTPUTNEWLINES(2);
    PRINTFIELDLIST(file);
}

void PRINTFILEBLOCK(FILEOBJECT* file) {
    const bool sql = file->share & SH_SQL;
    if (file->current_index) {
        label(20312);
        OUTPUTTEXT(file->current_index->name);
        OUTPUTNEWLINES(1);
    }
    // Other users' changes count: the header is read afresh where they can write.
    if (network_locking() || local_locking()) {
        access_mode(file);
        FILEINFOFROMDISK(16, file);
    }
    label(20311);
    text(file->state == FS_READY ? 20320 : 20321);
    tab();
    if (!sql) {
        label(20316);
        number(file->header.records);
    }
    OUTPUTNEWLINES(1);
    if (!sql) {
        label(20313);
        text(has_password(file) ? 20322 : 20323);
        tab();
    }
    label(20317);
    number(file->fields.count);
    OUTPUTNEWLINES(1);
    if (!sql) {
        label(20314);
        text(privileges(file));
        tab();
    }
    label(20318);
    number(file->indexes.count);
    if (!sql) sizes(file);
    OUTPUTNEWLINES(2);
}

void PRINTFIELDLIST(FILEOBJECT* file) {
    for (LISTNODE* n = file->fields.first; n; n = n->next) {
        auto* field = reinterpret_cast<FIELDREC*>(n);
        char line[512];
        if (uint16_t e = FILEFIELDDEFLINE(line, field, ';', ' ', &file->session->seps)) raise_file_error(file, e);
        std::string definition = line;
        for (size_t semi; (semi = definition.find(';')) != std::string::npos;) {
            OUTPUTTEXT(definition.substr(0, semi).c_str());
            tab();
            definition.erase(0, semi + 1);
        }
        OUTPUTTEXT(definition.c_str());
        if (uint16_t e = FILESYNCFIELDTEXTS(field)) raise_file_error(file, e);
        if (file->version >= 5) {
            for (const char* t : field->texts)
                if (t && *t) OUTPUTCHAR('>');
            OUTPUTNEWLINES(1);
            for (uint16_t kind = 0; kind < 4; ++kind) PRINTFIELDTEXT(kind, field->texts[kind]);
        } else {
            if (field->attr & FA_VALIDATED) OUTPUTCHAR('>');
            if (field->attr & (FA_CALCULATED | FA_INITIAL)) OUTPUTCHAR('>');
            OUTPUTNEWLINES(1);
            PRINTFIELDTEXT(kUnnamedText, field->texts[TEXT_FRM]);
            PRINTFIELDTEXT(kUnnamedText, field->texts[TEXT_VAL]);
        }
        OUTPUTNEWLINES(1);
    }
}

void PRINTFIELDTEXT(uint16_t kind, const char* text) {
    if (!text || !*text) return;
    if (kind != kUnnamedText) {
        char name[8] = {};
        FILETEXTKINDNAME(kind, name);
        OUTPUTSPACES(4);
        OUTPUTTEXT(name);
        OUTPUTCHAR(' ');
    } else {
        OUTPUTSPACES(kTextIndent);
    }
    uint16_t column = kTextIndent;
    for (const char* p = text; *p; ++p) {
        if (column >= kTextColumns) {
            OUTPUTNEWLINES(1);
            OUTPUTSPACES(kTextIndent);
            column = kTextIndent;
        }
        OUTPUTCHAR(*p);
        ++column;
    }
    OUTPUTNEWLINES(1);
}

}  // extern "C"

namespace qx::formview {
namespace {

// STATUS FILE name: the status report of an open file.
void status_file() {
    EVALSTRARG(30);
    char name[32] = {};
    std::memcpy(name, shared_text(), strnlen(shared_text(), 30));
    STRUPPER(name);
    if (!name[0]) RAISEERROR(msg::kNoFileNameGiven);
    FILEOBJECT* file = find_open_file(CURWINDOW, name);
    if (!file) RAISEERRORTEXT(name, msg::kNotAnOpenFile);
    PRINTFILESTATUS(file);
}

// The form library's report writes texts, tabs and column marks.
uint16_t form_status_out(const char* t, uint16_t code, uint16_t, uint32_t) {
    switch (code) {
        case 10000: OUTPUTTEXT(t ? t : ""); return 0;
        case 10003: return CHECKUSERBREAK(0);
        case 10004: tab(); return 0;
        case 10005:
            if (output_kind() & kColumnChannels) OUTPUTCHAR(6);
            return 0;
        default: return 0;
    }
}

}  // namespace

void write_form_status() {
    FORMRECORD* form = window_form_record(CURWINDOW);
    if (!form) return;
    if (uint16_t e = DOFORMSTATUS(form, 0, form_status_out, 0)) RAISEERROR(e);
}

// STATUS ON and OFF (the status bar), STATUS FILE, STATUS FORM and STATUS
// alone (the system status report); ? STATUS reaches it too.
void STMTSTATUS() {
    if (TESTKEYWORD(TK_FILE)) {
        status_file();
        return;
    }
    const bool on = TESTKEYWORD(TK_ON);
    if (on || TESTKEYWORD(TK_OFF)) {
        if (uint16_t e = show_status_bar(on ? 1 : 0)) RAISEERROR(e);
        return;
    }
    if (TESTKEYWORD(TK_FORM)) {
        if (!ATSTMTEND()) RAISEERROR(msg::kInvalidStatementEnding);
        write_form_status();
        return;
    }
    if (!ATSTMTEND()) RAISEERROR(msg::kInvalidStatementEnding);
    PRINTSYSTEMSTATUS();
}

}  // namespace qx::formview
