// The output statements: ? and its forms, DISPLAY, PRINT, OUTPUT TO,
// NEWLINE, PG and the attribute statements FG, BG, UL, BF, IT and ATTR.
#include "interp/outputstmt.h"

#include "interp/channels.h"
#include "interp/crunched.h"
#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/interp.h"
#include "interp/varstmts.h"
#include "editors/editors.h"
#include "exchange/exchange.h"
#include "records/records.h"
#include "formview/formview.h"
#include "interp/filestmts.h"
#include "interp/shellport.h"
#include "interp/statements.h"
#include "qxplat/user.h"

using namespace qx::interp;

namespace qx::interp {

// "?" and the statements that end as "?": a form chosen by its keyword,
// else a print list.
void STMTQUERYMARK() {
    int size = 0;
    if (StatementHandler form = statement_form(TK_QUERYMARK, g_run.pointer, &size)) {
        g_run.pointer += size;
        form();
        return;
    }
    PRINTLIST();
}

void STMTQUERYMARKQUERY() {
    qx::exchange::query_output(false);
}

void STMTQUERYMARKQBE() {
    EXPECTKEYWORD(TK_QUERY);
    qx::exchange::query_output(true);
}

void STMTQUERYMARKWINDOW() {
    // The output window the channel last wrote to, also while the channel
    // is a file or the printer.
    check_output_window();
    qxplat::HWND window = g_channels.window;
    if (!window || !qxplat::IsWindow(window)) RAISEERROR(qx::msg::kNoOutputWindowOpen);
    // The printer and an output window understand the window's layout codes.
    qx::formview::output_window_text(window, !(g_output_kind & 0x12));
}

void STMTQUERYMARKTEXT() {
    if (TESTKEYWORD(TK_MERGE)) return qx::editors::merge_record();
    qx::editors::text_buffer_output();
}

void STMTQUERYMARKLIST() { qx::editors::program_listing(); }

void STMTQUERYMARKDIRECTORY() {
    const uint16_t n = EVALSTRARG(88);
    std::string spec = n ? std::string(g_text_buffer, n) : std::string("*.*");
    const uint16_t option = TESTKEYWORD(TK_ALL);
    shell().list_directory(spec.c_str(), option);
}

void STMTQUERYMARKMEMORY() {
    const StatementHandler memory = statement_handler(TK_MEMORY);
    if (!memory) RAISEERROR(qx::msg::kInvalidStatement);
    memory();
}

void STMTQUERYMARKSTATUS() {
    const StatementHandler status = statement_handler(TK_STATUS);
    if (!status) RAISEERROR(qx::msg::kInvalidStatement);
    status();
}

void STMTDISPLAY() {
    RESETOUTPUTCHANNEL();
    if (*g_run.pointer == ';') {
        const char* after = g_run.pointer + 1;
        if (*after == 0 || *after == ':' || *after == '\'' || token_at(after) == TK_ELSE) {
            g_run.pointer = after;
            return;
        }
    }
    STMTQUERYMARK();
}

namespace {

// The print options at the program pointer as the data views take them:
// null when the form print dialog is to ask.
const PRINTOPTIONS* print_options(PRINTOPTIONS* out) {
    uint16_t layout = 0;
    const uint16_t mask = PARSEPRINTOPTIONS(&layout);
    *out = PRINTOPTIONS{0, mask, layout};
    return mask || layout ? out : nullptr;
}

bool printable_window(WINDOWCONTEXT* w) { return w && (w->current_file || (w->form && (w->view & WCV_FORM))); }

// PRINT CURRENT: the current record or form of the window.
void print_current() {
    WINDOWCONTEXT* w = qx::records::current_window();
    if (!printable_window(w)) RAISEERROR(qx::msg::kNoFileSelected);
    if (!(w->view & WCV_FORM) && (w->view & WCV_TABLE)) qx::formview::view_mode(3);
    PRINTOPTIONS o{};
    const PRINTOPTIONS* options = print_options(&o);
    PRINTRECORDS(1, options, 4);
}

// PRINT FILE [name] [INDEX key] [DESCENDING] [options] [WHERE condition]:
// every record of the file from the first in that order.
void print_file() {
    const uint16_t next = token_at(g_run.pointer);
    if (!ATSTMTEND() && next != TK_INDEX && next != TK_DESCENDING && next != TK_ALL && next != TK_PAGE &&
        next != TK_SHOW && next != TK_USING && next != TK_WHERE)
        STMTFILE();
    NEEDCURFILE();
    WINDOWCONTEXT* w = qx::records::current_window();
    FILEOBJECT* file = w->current_file;
    if (TESTKEYWORD(TK_INDEX)) SETCURRENTINDEX(PARSEINDEXARGUMENT(file));
    const bool descending = TESTKEYWORD(TK_DESCENDING);
    const uint16_t first = descending ? 2 : 1, step = descending ? 8 : 4;
    PRINTOPTIONS o{};
    const PRINTOPTIONS* options = print_options(&o);
    if (TESTKEYWORD(TK_WHERE)) SETFILTERFROMSTMT(file, 0);
    bool found;
    if (w->form && (w->view & WCV_FORM))
        found = qx::formview::move_record_refresh(w, file, first);
    else {
        found = READRECORDRETRY(file, nullptr, first, 0) != 0;
        qx::formview::show_current_record(w, 1);
    }
    if (found) PRINTRECORDS(0, options, step);
}

}  // namespace

void STMTPRINT() {
    if (TESTKEYWORD(TK_CURRENT)) {
        RESETOUTPUTCHANNEL();
        print_current();
        return;
    }
    if (TESTKEYWORD(TK_FILE)) {
        RESETOUTPUTCHANNEL();
        print_file();
        return;
    }
    // The output files close; a print job begun by an earlier PRINT goes
    // on (beginning one does nothing then) until DISPLAY or the run's end.
    close_output_files();
    shell().begin_print_job();
    g_output_kind = OUT_PRINTER;
    printer_counts();
    STMTQUERYMARK();
}

void STMTOUTPUT() {
    if (TESTKEYWORD(TK_REPORT)) {
        EXPECTKEYWORD(TK_PAGE);
        qx::exchange::report_page();
        return;
    }
    EXPECTKEYWORD(TK_TO);
    const uint16_t n = EVALSTRARG(78);
    if (n == 0) RAISEERROR(qx::msg::kNoFileNameGiven);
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
    if (!ATSTMTEND()) STMTQUERYMARK();
}

void STMTNEWLINE() { OUTPUTNEWLINES(static_cast<uint16_t>(EVALNUMARG(255))); }

void STMTPG() {
    Channels& ch = g_channels;
    const auto length = static_cast<uint16_t>(EVALNUMARG(255));
    if (!length) RAISEERROR(qx::msg::kInvalidParameter);
    uint16_t width = ch.width;
    uint16_t feed = 0;
    if (TESTCOMMA()) {
        width = static_cast<uint16_t>(EVALNUMARG(255));
        if (!width) RAISEERROR(qx::msg::kInvalidParameter);
        if (TESTCOMMA()) {
            EVALNUMARG(1);
            if (TESTCOMMA()) feed = static_cast<uint16_t>(EVALREQINT(255) + 1);
        }
    }
    ch.page_length = length;
    ch.width = width;
    ch.feed_mode = feed;
}

void STMTATTR() { ATTRIBUTEKEYWORD(g_statement_code); }

}  // namespace qx::interp

void ATTRIBUTEKEYWORD(uint16_t token) {
    uint16_t code = 0;
    if (token == TK_FG || token == TK_BG) {
        const int16_t n = EVALNUMARG(4);
        if (n == 0) RAISEERROR(qx::msg::kInvalidNumericParameter);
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
    if (TESTKEYWORD(TK_SHOW)) qx::formview::show_while_printing();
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
