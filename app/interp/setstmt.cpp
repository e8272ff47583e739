// SET: the option keyword after SET selects the option; an object variable
// makes it the object assignment; anything else names a file of statements.
#include "interp/setstmt.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "records/records.h"
#include "interp/channels.h"
#include "interp/convert.h"
#include "interp/crunched.h"
#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/flow.h"
#include "interp/interp.h"
#include "interp/services.h"
#include "interp/variables.h"
#include "qx/fe_storage.h"
#include "qx/fileengine.h"
#include "qx/msgnum.h"
#include "qx/util_cache.h"
#include "qxplat/gdi.h"
#include "qxplat/profile.h"
#include "interp/shellport.h"
#include "interp/statements.h"
#include "objects/objects.h"
#include "qx/appstate.h"
#include "exchange/exchange.h"
#include "formview/formview.h"
#include "interp/filestmts.h"

namespace qx::interp {

RunSettings g_settings;

namespace {

using Proc = void (*)();

bool g_settings_file_running = false;

// ON or OFF, required: anything else is 17.
bool read_on_off() {
    if (TESTKEYWORD(TK_ON)) return true;
    if (TESTKEYWORD(TK_OFF)) return false;
    RAISEERROR(qx::msg::kInvalidStatement);
}

bool word(uint16_t token) { return at_token(g_run.pointer, token); }

void expect_word(uint16_t token) {
    if (!word(token)) RAISEKEYWORDERROR(token, qx::msg::kRequiredInStatement);
}

std::string text_argument(uint16_t max) {
    const uint16_t n = EVALSTRARG(max);
    return std::string(g_text_buffer, n);
}

// The open file named by the text argument at the program pointer (FILE name).
FILEOBJECT* open_file_argument() {
    const std::string name = text_argument(255);
    char full[104];
    uint8_t passwords[qx::records::kPasswordBlock] = {};
    uint16_t kind = 0;
    FILEOBJECT* file = PARSEFILESPEC(name.c_str(), full, passwords, 1, &kind);
    if (!file) RAISEERRORTEXT(name.c_str(), qx::msg::kNotAnOpenFile);
    return file;
}

// A number or text evaluated as a date (day number) or time (milliseconds).
int32_t date_or_time_argument(bool time) {
    const char* at = g_run.pointer;
    g_run.pointer = EVALEXPR(g_run.pointer);
    const DMLVALUE& v = *g_eval.sp;
    switch (v.type & static_cast<uint16_t>(~DML_TRANSIENT)) {
        case DML_INTEGER: return v.v.i16;
        case DML_LONG:
        case DML_DATE:
        case DML_TIME: return v.v.i32;
        case DML_FLOAT: return static_cast<int32_t>(v.v.real);
        case DML_TEXT: {
            const std::string s(v.v.str.text, v.v.str.len);
            DATEFORMAT format = current_date_format();
            if (time) format.tflags |= DF_TIME;
            int32_t out = 0;
            if (uint16_t err = FILEPARSETIME(s.c_str(), &format, &session_date_names(), &out, time ? 1 : 0)) {
                g_run.pointer = at;
                RAISEERRORTEXT(s.c_str(), err);
            }
            return out;
        }
        default: RAISEERROR(qx::msg::kDataTypesDontMatch);
    }
}

// The application's own clock moves; the machine's is never touched.
void set_today() {
    const int32_t days = date_or_time_argument(false);
    if (days < 0) RAISEERROR(qx::msg::kInvalidNumericParameter);
    FILESETDATE(&days);
}

void set_now() {
    const int32_t ms = date_or_time_argument(true);
    if (ms < 0 || ms >= 86400000) RAISEERROR(qx::msg::kInvalidNumericParameter);
    FILESETTIME(&ms);
}

void set_buffers() {
    const int16_t n = EVALREQINT(2800);
    if (n == 0) RAISEERROR(qx::msg::kInvalidParameter);
    if (MAINSESSION && MAINSESSION->cache) {
        auto** cache = reinterpret_cast<BLOCKCACHE**>(&MAINSESSION->cache);
        if (uint16_t err = BLKRESIZECACHE(cache, static_cast<uint16_t>(n))) RAISEERROR(err);
    }
    PREFS.buffers = static_cast<uint16_t>(n);
}

void set_error() {
    RunState& r = g_run;
    uint8_t* mask = TESTKEYWORD(TK_REQUEST) ? r.report_mask : r.program_mask;
    const bool on = read_on_off();
    if (ATSTMTEND() || TESTKEYWORD(TK_ALL)) {
        std::memset(mask, on ? 0 : 0xFF, 64);
        return;
    }
    do {
        set_mask_bit(mask, static_cast<uint16_t>(EVALNUMARG(510)), !on);
    } while (TESTCOMMA());
}

// FIRST PAGE HEADING OFF, FIRST PAGE FOOTING OFF, LAST PAGE FOOTING OFF.
void set_page_option(bool first) {
    EXPECTKEYWORD(TK_PAGE);
    uint16_t bit = 0;
    int size = 0;
    const uint16_t next = token_at(g_run.pointer, &size);
    if (next == TK_HEADING && first) bit = 1;
    else if (next == TK_FOOTING) bit = first ? 2 : 4;
    else
        RAISEKEYWORDERROR(next ? next : static_cast<uint16_t>(first ? TK_FIRST : TK_LAST),
                          qx::msg::kMisplacedCommand);
    g_run.pointer += size;
    EXPECTKEYWORD(TK_OFF);
    // The query host reads the bits in the high byte of the heading options.
    if (QUERYRECORD* query = qx::exchange::g_current_query) query->header_options |= static_cast<uint16_t>(bit << 8);
    else g_settings.page_options |= bit;
}

void set_first() { set_page_option(true); }
void set_last() { set_page_option(false); }

void set_paging() {
    uint16_t& paging = qx::exchange::g_page.display_paging;
    bool on = !paging;
    if (TESTKEYWORD(TK_ON)) on = true;
    else if (TESTKEYWORD(TK_OFF)) on = false;
    paging = on ? 1 : 0;
    shell().update_icon_bar();
}

void end_print_job() {
    shell().end_print_job();
    RESETOUTPUTCHANNEL();
}

void set_printer() {
    if (word(TK_FONT)) {
        const std::string font = text_argument(40);
        if (font.empty()) RAISEERROR(qx::msg::kIncompleteStatement);
        g_settings.printer_font = font;
        if (uint16_t err = shell().set_printer_font(font.c_str())) RAISEERROR(err);
        return;
    }
    if (TESTKEYWORD(TK_REQUEST) || ATSTMTEND()) {
        end_print_job();
        if (!shell().printer_dialog()) RAISEERROR(qx::msg::kBreak);
        return;
    }
    const std::string name = text_argument(34);
    std::string port;
    bool driver_setup = false;
    if (TESTCOMMA()) {
        port = text_argument(255);
        driver_setup = TESTCOMMA() != 0;
    }
    end_print_job();
    char entry[256] = {};
    qxplat::GetProfileString("devices", name.c_str(), "", entry, sizeof entry);
    // The platform's own printer is there without a line of its own.
    if (!entry[0] && strcasecmp(name.c_str(), qxplat::kPdfDevice) == 0)
        std::snprintf(entry, sizeof entry, "%s,FILE:", qxplat::kPdfDriver);
    if (!entry[0]) RAISEERRORTEXT(name.c_str(), qx::msg::kInvalidParameter);
    const std::string e = entry;
    const size_t cut = e.find_first_of(" ,");
    g_settings.printer_device = name;
    g_settings.printer_driver = e.substr(0, cut);
    if (port.empty() && cut != std::string::npos) {
        const size_t start = e.find_first_not_of(" ,", cut);
        if (start != std::string::npos) port = e.substr(start, e.find_first_of(" ,", start) - start);
    }
    g_settings.printer_port = port;
    if (uint16_t err = shell().select_printer(name.c_str(), g_settings.printer_driver.c_str(), port.c_str(), driver_setup))
        RAISEERRORTEXT(name.c_str(), err);
}

void set_query() {
    if (TESTKEYWORD(TK_LOCK)) {
        QUERYOPTIONS = read_on_off() ? uint8_t(QUERYOPTIONS | 0x02) : uint8_t(QUERYOPTIONS & ~0x02);
        return;
    }
    if (TESTKEYWORD(TK_SHOW)) {
        g_settings.query_show = read_on_off();
        return;
    }
    if (TESTKEYWORD(TK_HEADING)) {
        const std::string heading = text_argument(80);
        uint8_t flags = 0;
        if (TESTCOMMA()) {
            if (EVALNUMARG(1)) flags |= 1;
            if (TESTCOMMA() && EVALNUMARG(1)) flags |= 2;
        }
        g_settings.query_heading = heading;
        g_settings.query_heading_flags = flags;
        g_settings.query_heading_made = true;
        return;
    }
    QUERYOPTIONS = read_on_off() ? uint8_t(QUERYOPTIONS | 0x01) : uint8_t(QUERYOPTIONS & ~0x01);
}

void view(uint16_t kind) { qx::formview::view_mode(kind); }
void set_record() { view(1); }
void set_table() { view(2); }
void set_page() { view(3); }

void set_text() {
    if (TESTKEYWORD(TK_VIEW)) {
        g_settings.display_font = !read_on_off();
        shell().set_use_display_font(g_settings.display_font);
        return;
    }
    g_settings.text_font = text_argument(41);
    if (uint16_t err = shell().set_text_font(g_settings.text_font.c_str())) RAISEERROR(err);
}

void set_copy() {
    EXPECTKEYWORD(TK_NEWLINE);
    g_settings.copy_newline = read_on_off();
}

void set_directory() {
    const std::string path = text_argument(66);
    std::memcpy(PREFS.start_dir, path.c_str(), path.size() + 1);
}

void set_display() { shell().set_display(); }
void set_position() { shell().set_position(); }

void set_edit() {
    if (TESTKEYWORD(TK_ATTR)) {
        // The system-colours bit alone; "Auto Select Text on Edit" stays.
        PREFS.edit_attr = uint16_t((PREFS.edit_attr & ~1u) | (read_on_off() ? 1u : 0u));
        return;
    }
    if (word(TK_FONT)) {
        PREFS.edit_font = read_on_off();
        return;
    }
    bool* target = &g_settings.edit_on;
    if (TESTKEYWORD(TK_SELECT)) target = &g_settings.edit_select;
    *target = read_on_off();
}

void set_fields() {
    g_settings.fields_shown = read_on_off();
    shell().show_field_names(g_settings.fields_shown);
}

FILEOBJECT* current_file() {
    WINDOWCONTEXT* w = current_window();
    return w ? w->current_file : nullptr;
}

void set_file() {
    if (TESTKEYWORD(TK_MAX)) {
        g_settings.file_max = read_on_off();
        return;
    }
    if (TESTKEYWORD(TK_MIN)) {
        const int16_t n = EVALREQINT(0);
        if (n != 64 && n != 128 && n != 256 && n != 512 && n != 1024) RAISEERROR(qx::msg::kInvalidParameter);
        FILEOBJECT* file = current_file();
        if (!file) RAISEERROR(qx::msg::kNoFileSelected);
        file->preset_block_size = static_cast<uint16_t>(n);
        return;
    }
    if (TESTKEYWORD(TK_COUNT)) {
        const int16_t files = EVALREQINT(255);
        int16_t buffers = static_cast<int16_t>(PREFS.files_total);
        if (TESTCOMMA()) buffers = EVALNUMARG(255);
        shell().set_file_limits(static_cast<uint16_t>(files < 5 ? 5 : files), static_cast<uint16_t>(buffers < 5 ? 5 : buffers));
        OPENFILELIMIT = PREFS.files_open;
        return;
    }
    EXPECTKEYWORD(TK_SHARE);
    EXPECTKEYWORD(TK_OFF);
    FILEOBJECT* file = current_file();
    if (TESTKEYWORD(TK_FILE)) {
        file = open_file_argument();
    }
    if (!file) RAISEERROR(qx::msg::kNoFileSelected);
    file->share |= SH_FIXED;
}

void set_form() { qx::formview::draw_attributes(false); }
void set_report() { qx::formview::draw_attributes(true); }

void set_heading() {
    g_settings.title_addition = text_argument(80);
    shell().set_title_addition(g_settings.title_addition.c_str());
}

void set_index() {
    FILEOBJECT* file = current_file();
    if (!file) RAISEERROR(qx::msg::kNoFileSelected);
    if (TESTKEYWORD(TK_ALL)) {
        for (LISTNODE* n = file->indexes.first; n; n = n->next) POSITIONINDEXATRECORD(file, reinterpret_cast<INDEXREC*>(n));
        return;
    }
    INDEXREC* index = ATSTMTEND() ? nullptr : PARSEINDEXARGUMENT(file);
    POSITIONINDEXATRECORD(file, index);
    if (index == file->current_index) return;
    file->current_index = index;
    shell().notify_window_change(current_window(), 16);
}

void set_labels() {
    EXPECTKEYWORD(TK_REQUEST);
    if (!current_file()) RAISEERROR(qx::msg::kNoFileSelected);
    for (;;) {
        const uint16_t answer = qx::exchange::labels_dialog();
        if (answer == 0) RAISEERROR(qx::msg::kBreak);
        if (answer == 1) return;
        qx::exchange::print_test_labels(current_file());
    }
}

void set_menu() {
    if (TESTKEYWORD(TK_FROM)) {
        if (ATSTMTEND()) RAISEKEYWORDERROR(TK_CURRENT, qx::msg::kRequiredInStatement);
        if (!TESTKEYWORD(TK_CURRENT)) RAISEERROR(qx::msg::kInvalidStatementEnding);
        if (!qx::objects::menu_from_current()) RAISEERROR(qx::msg::kNoCurrentMenu);
        return;
    }
    shell().program_menus(read_on_off());
}

void set_output() {
    expect_word(TK_WINDOW);
    OUTPUTWINDOWPREF = read_on_off() ? 1 : 0;
}

void set_request() {
    if (word(TK_FONT)) {
        g_settings.request_font = EVALREQINT(1) != 0;
        return;
    }
    if (TESTKEYWORD(TK_HEADING)) {
        shell().set_app_title(text_argument(80).c_str());
        return;
    }
    if (TESTKEYWORD(TK_ON)) {
        MESSAGEOPTIONS = 0;
        MESSAGEBELLS = 0;
        return;
    }
    if (TESTKEYWORD(TK_OFF)) {
        MESSAGEOPTIONS = 3;
        MESSAGEBELLS = 0;
        return;
    }
    const int16_t options = EVALREQINT(4095);
    int16_t bells = 0;
    if (TESTKEYWORD(TK_BELL)) {
        bells = EVALREQINT(0x730);
        if (bells & ~0x730) RAISEERROR(qx::msg::kInvalidNumericParameter);
    }
    MESSAGEOPTIONS = static_cast<uint16_t>(options);
    MESSAGEBELLS = static_cast<uint16_t>(bells);
}

void set_run() {
    if (TESTKEYWORD(TK_ON)) {
        g_settings.compile_expressions = true;
        return;
    }
    if (TESTKEYWORD(TK_OFF)) {
        g_settings.compile_expressions = false;
        return;
    }
    const int16_t n = EVALREQINT(32);
    FILESETREADER(n == 32 ? 32 : 16);
}

void set_status() {
    const std::string text = text_argument(255);
    std::memcpy(PROGRAMSTATUSTEXT, text.c_str(), text.size() + 1);
    shell().status_text(text.empty() ? 9502 : 9505);
}

void set_update() {
    FILEOBJECT* file = nullptr;
    if (TESTKEYWORD(TK_FILE)) {
        file = open_file_argument();
    }
    const bool on = read_on_off();
    if (TESTCOMMA()) g_settings.refresh_interval = static_cast<uint16_t>(EVALNUMARG(32767));
    if (!file) g_settings.auto_refresh = on;
    SETAUTOREFRESH(file, on);
    shell().update_icon_bar();
}

void set_pg() {
    if (TESTKEYWORD(TK_REQUEST)) {
        if (uint16_t err = shell().page_setup(nullptr)) RAISEERROR(err);
        return;
    }
    const std::string text = text_argument(40);
    g_settings.page_setup = text;
    if (uint16_t err = shell().page_setup(text.c_str())) RAISEERROR(err);
}

void set_lock() {
    using namespace qx::formview;
    if (TESTKEYWORD(TK_ON)) {
        g_settings.keep_locks = true;
        LockRetention = 1;
        return;
    }
    if (TESTKEYWORD(TK_OFF)) {
        g_settings.keep_locks = false;
        LockRetention = 0;
        UNLOCKALLRECORDS();
        return;
    }
    uint16_t* count = &LockRetryFile;
    uint16_t* time = &LockDelayFile;
    if (TESTKEYWORD(TK_FILE)) {
        count = &LockRetrySystem;
        time = &LockDelaySystem;
    } else if (TESTKEYWORD(TK_RECORD)) {
        count = &LockRetryRecord;
        time = &LockDelayRecord;
    }
    const int16_t n = EVALREQINT(255);
    const int16_t t = TESTCOMMA() ? EVALNUMARG(32767) : static_cast<int16_t>(*time);
    *count = static_cast<uint16_t>(n);
    *time = static_cast<uint16_t>(t);
}

void set_fn() {
    EXPECTKEYWORD(TK_KEY);
    g_settings.function_keys = read_on_off();
}

void set_calc() {
    EXPECTKEYWORD(TK_COUNT);
    PREFS.calcs = static_cast<uint8_t>(EVALREQINT(9));
}

void set_currency() {
    const std::string symbol = text_argument(4);
    uint8_t after = 0;
    if (TESTCOMMA()) {
        if (TESTKEYWORD(TK_AFTER)) after = 1;
        else if (!TESTKEYWORD(TK_BEFORE)) RAISEERROR(qx::msg::kInvalidStatementEnding);
    }
    // The number formats of the session read the symbol and its position.
    if (MAINSESSION) {
        NUMSEPS& seps = MAINSESSION->seps;
        std::memcpy(seps.currency, symbol.c_str(), symbol.size() + 1);
        seps.currency_after = after;
    }
}

void set_ansiconvert() {
    g_channels.ansi_convert = read_on_off();
    PREFS.ansi_convert = g_channels.ansi_convert ? 1 : 0;
}
void set_nullmode() {
    g_settings.null_mode = read_on_off();
    PREFS.include_nulls = g_settings.null_mode ? 1 : 0;  // the IncludeNulls setting of totals
}
void set_tablegrid() {
    shell().set_table_grid(read_on_off());
}
void set_ole() {
    EXPECTKEYWORD(TK_UPDATE);
    PREFS.ole_auto_update = read_on_off();
}

void set_displayspeed() { g_run.display_delay = static_cast<uint16_t>(32 - EVALREQINT(32)); }

void set_icon() {
    if (TESTKEYWORD(TK_FROM)) {
        EXPECTKEYWORD(TK_CURRENT);
        if (!qx::objects::icon_from_current()) RAISEERROR(qx::msg::kNoCurrentIconBar);
        return;
    }
    const char* at = g_run.pointer;
    g_run.pointer = EVALEXPR(g_run.pointer);
    const DMLVALUE& v = *g_eval.sp;
    std::string file;
    int32_t number = 0;
    if (v.type == DML_TEXT) file.assign(v.v.str.text, v.v.str.len);
    else {
        g_run.pointer = at;
        number = EVALLONGARG(0);
    }
    if (uint16_t err = shell().set_frame_icon(file.empty() ? nullptr : file.c_str(), number)) {
        if (err == qx::msg::kInvalidParameter || file.empty()) RAISEERROR(err);
        RAISEERRORTEXT(file.c_str(), err);
    }
}

void set_help() {
    if (TESTKEYWORD(TK_ON)) {
        g_settings.help_buttons = true;
        shell().help_buttons(true);
    } else if (TESTKEYWORD(TK_OFF)) {
        g_settings.help_buttons = false;
        shell().help_buttons(false);
    } else if (TESTKEYWORD(TK_FILE)) {
        g_settings.help_file = text_argument(255);
        shell().set_help_file(g_settings.help_file.c_str());
    } else {
        const char* at = g_run.pointer;
        g_run.pointer = EVALEXPR(g_run.pointer);
        const DMLVALUE& v = *g_eval.sp;
        g_settings.help_context_is_text = v.type == DML_TEXT;
        if (g_settings.help_context_is_text) {
            g_settings.help_context_text.assign(v.v.str.text, v.v.str.len);
            shell().set_help_context(g_settings.help_context_text.c_str(), 0);
        } else {
            g_run.pointer = at;
            g_settings.help_context = EVALLONGARG(0);
            shell().set_help_context(nullptr, g_settings.help_context);
        }
    }
}

// SET filename: a file of statements run line by line; a nested SET
// filename only replaces the input channel that the outer loop reads.
void set_statement_file() {
    RunState& r = g_run;
    const uint16_t n = EVALSTRARG(78);
    if (n == 0) RAISEERROR(qx::msg::kNoFileNameGiven);
    if (*r.pointer) RAISEKEYWORDERROR(TK_SET, qx::msg::kCommandMustBeAtEndOfLine);
    const std::string name(g_text_buffer, n);
    RESETINPUTCHANNEL();
    OPENINPUTFILE(name.c_str());
    if (g_settings_file_running) return;
    struct Running {
        Running() { g_settings_file_running = true; }
        ~Running() { g_settings_file_running = false; }
    } running;
    char line[256];
    while (g_channels.in) {
        const uint16_t got = INPUTREADTO(line, sizeof line);
        if (got == 0) break;
        size_t length = std::strlen(line);
        while (length && (line[length - 1] == '\r' || line[length - 1] == '\n')) --length;
        std::memcpy(g_text_buffer, line, length);
        g_text_buffer[length] = 0;
        EXECUTETEXT();
    }
    RESETINPUTCHANNEL();
}

struct Option {
    uint16_t token;
    Proc proc;
};
constexpr Option kOptions[] = {
    {TK_TODAY, set_today},        {TK_NOW, set_now},
    {TK_BUFFERS, set_buffers},    {TK_ERROR, set_error},
    {TK_FIRST, set_first},        {TK_LAST, set_last},
    {TK_PAGING, set_paging},      {TK_PRINTER, set_printer},
    {TK_QUERY, set_query},        {TK_RECORD, set_record},
    {TK_TABLE, set_table},        {TK_PAGE, set_page},
    {TK_TEXT, set_text},          {TK_COPY, set_copy},
    {TK_DIRECTORY, set_directory}, {TK_DISPLAY, set_display},
    {TK_POSITION, set_position},  {TK_EDIT, set_edit},
    {TK_FIELDS, set_fields},      {TK_FILE, set_file},
    {TK_FORM, set_form},          {TK_REPORT, set_report},
    {TK_HEADING, set_heading},    {TK_INDEX, set_index},
    {TK_LABELS, set_labels},      {TK_MENU, set_menu},
    {TK_OUTPUT, set_output},      {TK_REQUEST, set_request},
    {TK_RUN, set_run},            {TK_STATUS, set_status},
    {TK_UPDATE, set_update},      {TK_PG, set_pg},
    {TK_LOCK, set_lock},          {TK_FN, set_fn},
    {TK_CALC, set_calc},          {TK_CURRENCYSYMBOL, set_currency},
    {TK_ANSICONVERT, set_ansiconvert}, {TK_NULLMODE, set_nullmode},
    {TK_TABLEGRID, set_tablegrid}, {TK_OLE, set_ole},
    {TK_DISPLAYSPEED, set_displayspeed}, {TK_ICON, set_icon},
    {TK_HELP, set_help},
};

bool is_object_variable(const char* p) {
    const uint16_t id = token_at(p);
    if (id == kRefLateBound) return true;
    if (id != kRefVariable) return false;
    const auto* v = static_cast<const VARRECORD*>(reference_at(p, QXREF_VARIABLE));
    return v && (v->value.type & (DML_OBJECT | DML_OBJECT2));
}

}  // namespace

// LOAD SET reads the preferences again; SAVE SET writes the system options.
void STMTLOADSET() {
    if (uint16_t err = shell().load_settings()) RAISEERROR(err);
}
void STMTSAVESET() { shell().save_settings(); }

}  // namespace qx::interp

using namespace qx::interp;

void STMTSET(void) {
    RunState& r = g_run;
    int size = 0;
    const uint16_t token = token_at(r.pointer, &size);
    for (const Option& o : kOptions) {
        if (o.token == token) {
            r.pointer += size;
            o.proc();
            return;
        }
    }
    if (is_object_variable(r.pointer)) {
        if (uint16_t err = qx::objects::object_assignment()) RAISEERROR(err);
        return;
    }
    set_statement_file();
}

