// The output statements: ? and its forms, DISPLAY, PRINT, OUTPUT TO,
// NEWLINE, PG and the attribute statements FG, BG, UL, BF, IT and ATTR.
#include "interp/outputstmt.h"

#include "exchange/outputlist.h"
#include "interp/channels.h"
#include "interp/crunched.h"
#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/interp.h"
#include "interp/varstmts.h"

namespace qx::interp {

OutputStatementHooks g_output_statement_hooks{};

}  // namespace qx::interp

using namespace qx::interp;

namespace {

void call_hook(void (*hook)()) {
    if (!hook) RAISEERROR(17);
    hook();
}

// "?" and the statements that end as "?": a form chosen by its keyword,
// else a print list.
void question_statement() {
    int size = 0;
    if (StatementHandler form = statement_form(TK_QUERYMARK, g_run.pointer, &size)) {
        g_run.pointer += size;
        form();
        return;
    }
    PRINTLIST();
}

void query_form() {
    if (g_output_statement_hooks.query_output) g_output_statement_hooks.query_output(false);
    else RAISEERROR(17);
}

void qbe_form() {
    EXPECTKEYWORD(TK_QUERY);
    if (g_output_statement_hooks.query_output) g_output_statement_hooks.query_output(true);
    else RAISEERROR(17);
}

void window_form() {
    check_output_window();
    if (!(g_output_kind & 0x10) && !g_output_statement_hooks.window_text) RAISEERROR(440);
    call_hook(g_output_statement_hooks.window_text);
}

void text_form() { call_hook(g_output_statement_hooks.text_buffer); }
void list_form() { call_hook(g_output_statement_hooks.program_listing); }

void directory_form() {
    const uint16_t n = EVALSTRARG(88);
    std::string spec = n ? std::string(g_text_buffer, n) : std::string("*.*");
    const uint16_t option = TESTKEYWORD(TK_ALL);
    if (!g_output_statement_hooks.list_directory) RAISEERROR(17);
    g_output_statement_hooks.list_directory(spec.c_str(), option);
}

void memory_form() {
    const StatementHandler memory = statement_handler(TK_MEMORY);
    if (!memory) RAISEERROR(17);
    memory();
}

void status_form() {
    const StatementHandler status = statement_handler(TK_STATUS);
    if (!status) RAISEERROR(17);
    status();
}

void display_statement() {
    RESETOUTPUTCHANNEL();
    if (*g_run.pointer == ';') {
        const char* after = g_run.pointer + 1;
        if (*after == 0 || *after == ':' || *after == '\'' || token_at(after) == TK_ELSE) {
            g_run.pointer = after;
            return;
        }
    }
    question_statement();
}

void print_statement() {
    const uint16_t id = token_at(g_run.pointer);
    if (id == TK_CURRENT || id == TK_FILE) RAISEERROR(17);  // records are printed by the data views
    RESETOUTPUTCHANNEL();
    call_hook(g_channel_hooks.begin_print_job);
    g_output_kind = OUT_PRINTER;
    question_statement();
}

void output_statement() {
    if (TESTKEYWORD(TK_REPORT)) {
        EXPECTKEYWORD(TK_PAGE);
        call_hook(g_output_statement_hooks.report_page);
        return;
    }
    EXPECTKEYWORD(TK_TO);
    const uint16_t n = EVALSTRARG(78);
    if (n == 0) RAISEERROR(40);
    const std::string name(g_text_buffer, n);
    RESETOUTPUTCHANNEL();
    OPENOUTPUTFILE(name.c_str(), 0);
    Channels& ch = g_channels;
    ch.default_out = ch.out;
    ch.default_kind = OUT_PAGEDFILE;
    g_output_kind = OUT_PAGEDFILE;
    ch.column = 0;
    ch.line = 0;
    // Without a print list nothing is written, not even a line end.
    if (!ATSTMTEND()) question_statement();
}

void newline_statement() { OUTPUTNEWLINES(static_cast<uint16_t>(EVALNUMARG(255))); }

void pg_statement() {
    Channels& ch = g_channels;
    const auto length = static_cast<uint16_t>(EVALNUMARG(255));
    if (!length) RAISEERROR(41);
    uint16_t width = ch.width;
    uint16_t feed = 0;
    if (TESTCOMMA()) {
        width = static_cast<uint16_t>(EVALNUMARG(255));
        if (!width) RAISEERROR(41);
        if (TESTCOMMA()) {
            EVALNUMARG(1);
            if (TESTCOMMA()) feed = static_cast<uint16_t>(EVALREQINT(255) + 1);
        }
    }
    ch.page_length = length;
    ch.width = width;
    ch.feed_mode = feed;
}

void attribute_statement() { ATTRIBUTEKEYWORD(g_statement_code); }

const StatementRegistration g_question(TK_QUERYMARK, question_statement);
const StatementRegistration g_display(TK_DISPLAY, display_statement);
const StatementRegistration g_print(TK_PRINT, print_statement);
const StatementRegistration g_output(TK_OUTPUT, output_statement);
const StatementRegistration g_newline(TK_NEWLINE, newline_statement);
const StatementRegistration g_pg(TK_PG, pg_statement);
const StatementRegistration g_fg(TK_FG, attribute_statement);
const StatementRegistration g_bg(TK_BG, attribute_statement);
const StatementRegistration g_ul(TK_UL, attribute_statement);
const StatementRegistration g_bf(TK_BF, attribute_statement);
const StatementRegistration g_it(TK_IT, attribute_statement);
const StatementRegistration g_attr(TK_ATTR, attribute_statement);

const StatementFormRegistration g_forms[] = {
    {TK_QUERYMARK, TK_QUERY, query_form},   {TK_QUERYMARK, TK_QBE, qbe_form},
    {TK_QUERYMARK, TK_WINDOW, window_form}, {TK_QUERYMARK, TK_TEXT, text_form},
    {TK_QUERYMARK, TK_LIST, list_form},     {TK_QUERYMARK, TK_DIRECTORY, directory_form},
    {TK_QUERYMARK, TK_MEMORY, memory_form}, {TK_QUERYMARK, TK_STATUS, status_form},
};

}  // namespace

void ATTRIBUTEKEYWORD(uint16_t token) {
    uint16_t code = 0;
    if (token == TK_FG || token == TK_BG) {
        const int16_t n = EVALNUMARG(4);
        if (n == 0) RAISEERROR(27);
        code = static_cast<uint16_t>(n + (token == TK_BG ? 39 : 43));
    } else {
        const uint16_t on = token == TK_UL ? 48 : token == TK_BF ? 50 : token == TK_IT ? 52 : 54;
        code = TESTKEYWORD(TK_OFF) ? static_cast<uint16_t>(on + 1) : (TESTKEYWORD(TK_ON), on);
    }
    OUTPUTATTRIBUTE(code);
}

uint16_t PARSEPRINTOPTIONS(uint16_t* layout) {
    static constexpr uint16_t kMasks[10] = {0, 0x0003, 0x0003, 0x0004, 0x0010, 0x0008, 0x0160, 0x0080, 0x0600, 0x8000};
    *layout = 0;
    if (TESTKEYWORD(TK_ALL)) *layout = 2;
    else TESTKEYWORD(TK_PAGE);
    if (TESTKEYWORD(TK_SHOW) && g_output_statement_hooks.show_while_printing)
        g_output_statement_hooks.show_while_printing();
    uint16_t word = 0x7FF;
    if (!TESTKEYWORD(TK_USING)) return word;
    int count = 0;
    do {
        const int16_t b = EVALREQINT(1);
        if (count == 0) {
            *layout = static_cast<uint16_t>(*layout | b);
        } else {
            word = static_cast<uint16_t>(word & ~kMasks[count]);
            if (b) word = static_cast<uint16_t>(word | kMasks[count]);
        }
        ++count;
    } while (count < 10 && TESTCOMMA());
    if ((count == 7 && word == 0x680) || (count == 8 && word == 0x600)) {
        word = 0;
        *layout = 0;
    }
    return word;
}
