// Where a query's output goes: the destination word of the query decides,
// the target is prepared (a text file opened, an old ANSWER file replaced),
// and the query runs; ? QUERY sends the last query again.
#include <cstring>
#include <string>

#include "exchange/exchange.h"
#include "exchange/exchangeport.h"
#include "exchange/queryhost/buffers.h"
#include "exchange/queryhost/qbehost.h"
#include "exchange/queryhost/queryrun.h"
#include "records/records.h"
#include "ports/evaluation.h"
#include "ports/recordreads.h"
#include "ports/output.h"
#include "ports/windows.h"
#include "ports/recorder.h"
#include "qx/appstate.h"
#include "qx/exprcrunch.h"
#include "qx/msgnum.h"
#include "qx/resources.h"
#include "qx/tokens.h"
#include "qx/util_dos.h"
#include "qxplat/charset.h"
#include "qxplat/globalmem.h"
#include "qxplat/kernel.h"
#include "qxplat/user.h"

using namespace qx::host;

namespace qx::exchange {
namespace {

QUERYRECORD* g_last_query = nullptr;
constexpr uint16_t kModifier = 0x1000;
constexpr uint16_t kAnswer = 0x0104;
constexpr uint16_t kCrosstab = 0x0020;  // SELECT ... TO CROSSTAB
// The name requests: a file name to save (the common Save dialog), OK only
// with a name; the new-window check box is the open option of a new file.
constexpr uint16_t kNameRoom = 80;
constexpr uint32_t kNameRequest = 0x0005;
constexpr uint32_t kDefaultExtension = 0x0800;
constexpr uint32_t kOpenOption = 0x10000;
constexpr uint16_t kSaveRequest = 0x2001;

// The output kind for the scope of a query.
class KindScope {
public:
    explicit KindScope(uint16_t kind) : saved_(output_kind()) { output_kind() = kind; }
    ~KindScope() { output_kind() = saved_; }
    KindScope(const KindScope&) = delete;
    KindScope& operator=(const KindScope&) = delete;

private:
    uint16_t saved_;
};

FILEOBJECT* open_anywhere(const char* name) {
    if (FILEOBJECT* f = qx::records::find_open_file(CURWINDOW, name)) return f;
    for (LISTNODE* w = WINDOWLIST.first; w; w = w->next)
        if (FILEOBJECT* f = qx::records::find_open_file(reinterpret_cast<WINDOWCONTEXT*>(w), name)) return f;
    return nullptr;
}

// Replaces the ANSWER file: false when the query reads it (293 shown).
bool clear_answer(QUERYRECORD* query, const std::string& name) {
    FILEOBJECT* current = CURWINDOW ? CURWINDOW->current_file : nullptr;
    FILEOBJECT* answer = open_anywhere(name.c_str());
    if (answer && CHKQFILE(query, answer)) {
        show_error_box(nullptr, qx::msg::kQueriesToTheAnswerFileCantUseAnswer);
        return false;
    }
    if (answer) {
        if (answer == current) current = nullptr;
        CLOSEDBFILE(answer, 1, 1);
    } else if (DOSTESTFILE((name + ".QXF").c_str()) == 0) {
        OPENDBFILE(name.c_str(), 0, 0);
        if (FILEOBJECT* opened = CURWINDOW ? CURWINDOW->current_file : nullptr) CLOSEDBFILE(opened, 1, 1);
    }
    if (current) SETCURFILE(current);
    return true;
}

// The text of a finished output file; the file is deleted.
std::string take_text(const char* name) {
    std::string text;
    uint16_t handle = 0;
    if (DOSOPENFILE(name, 0, &handle) == 0) {
        char piece[32768];
        for (;;) {
            uint16_t done = 0;
            if (DOSREADFILE(handle, piece, sizeof piece, &done) || done == 0) break;
            text.append(piece, done);
        }
        DOSCLOSEFILE(handle);
    }
    DOSDELETEFILE(name);
    return text;
}

// Puts an ANSI text on the clipboard: 158 when it cannot be opened or
// emptied, 88 when the block cannot be made.
uint16_t put_text_on_clipboard(const std::string& text) {
    if (!qxplat::OpenClipboard(HWNDFRAME)) return msg::kCantOpenTheClipboard;
    if (!qxplat::EmptyClipboard()) {
        qxplat::CloseClipboard();
        return msg::kCantOpenTheClipboard;
    }
    qxplat::HGLOBAL h = qxplat::GlobalAlloc(qxplat::GMEM_MOVEABLE, text.size() + 1);
    char* p = h ? static_cast<char*>(qxplat::GlobalLock(h)) : nullptr;
    if (!p) {
        if (h) qxplat::GlobalFree(h);
        qxplat::CloseClipboard();
        return msg::kInsufficientMemory;
    }
    std::memcpy(p, text.data(), text.size());
    p[text.size()] = 0;
    qxplat::GlobalUnlock(h);
    qxplat::SetClipboardData(qxplat::CF_TEXT, h);
    qxplat::CloseClipboard();
    return 0;
}

bool open_query_output(QUERYRECORD* query, uint16_t kind, const char* name, uint16_t flags, const char* title,
                       std::string* recorded);

// The title of an unnamed query's output window.
std::string window_title(const QUERYRECORD* query, const char* source) {
    if (!MDIMODE) return qx::load_oem_string(20383);  // "Query Output"
    std::string base;
    const char* path = source && *source ? source : (query->options & QO_FILE) ? query->file.path : nullptr;
    if (path && *path) {
        base = path;
        const size_t slash = base.find_last_of("\\/:");
        if (slash != std::string::npos) base.erase(0, slash + 1);
        const size_t dot = base.rfind('.');
        if (dot != std::string::npos) base.erase(dot);
    } else {
        base = qx::load_oem_string(20533);  // "(untitled)"
    }
    return qx::load_oem_string(1683) + " - " + base;  // "Query Data"
}

// The new database file of a query becomes the window's file, in the table view.
void open_result(const char* name) {
    OPENDBFILE(name, 8, 0);
    if (CURWINDOW && CURWINDOW->current_file) qx::exchange::g_above.show_record(CURWINDOW, 0);
    set_view_mode(1);
}

// Whether the name request's open option was chosen.
bool open_chosen() {
    uint16_t chosen = 0;
    request_open_mode(-1, &chosen);
    return chosen != 0;
}

// A query text as source text for the recorder (at most 1024 characters).
std::string source_text(const char* crunched) {
    if (!crunched || !*crunched) return {};
    char text[QT_CAPACITY + 2] = {};
    uint16_t length = sizeof text;
    EXUNCRUN(crunched, text, &length);
    return text;
}

// A query option recorded as a property of the root object ("Name,type").
void record_option(uint16_t property, bool on) {
    std::string name = qx::load_oem_string(property);
    if (size_t comma = name.find(','); comma != std::string::npos) name.erase(comma);
    record_text(qx::load_oem_string(26302).c_str(), 0);  // "Quaxel"
    record_text(name.c_str(), 1);
    record_text(on ? "-1" : "0", 2);
    record_statement(261);
}

}  // namespace

uint16_t run_query(QUERYRECORD* query, uint16_t kind, const char* name, uint16_t flags) {
    g_last_query = query;
    return OPENQUERYOUTPUT(query, kind, name, flags, nullptr);
}

void query_output(bool qbe) {
    if (!qbe && !g_last_query) {
        skip_to_statement_end();
        return;
    }
    if (!CURWINDOW || !CURWINDOW->current_file) raise_error(msg::kNoFileSelected);
    uint16_t kind = output_kind();
    std::string name;
    const bool to = accept_keyword(TK_TO);
    if (to) {
        if (accept_keyword(TK_ASK)) {
            // The window's queries have no record of the statement's: the
            // dialog fills one of its own.
            QUERYRECORD asked{};
            kind = ask_query_destination(qbe ? &asked : g_last_query, kind);
            if (kind == OUT_WINDOW) name = qx::load_oem_string(20383);  // "Query Output"
        } else if (accept_keyword(TK_PRINTER)) {
            kind = OUT_PRINTER;
        } else if (accept_keyword(TK_FILE)) {
            const uint16_t n = read_text_clause(78);
            if (!n) raise_error(msg::kNoFileNameGiven);
            name.assign(shared_text(), n);
            kind = OUT_DATABASE;
        } else if (accept_keyword(TK_WINDOW)) {
            kind = OUT_WINDOW;
            if (take_comma()) name.assign(shared_text(), read_text_clause(80));
        } else {
            const uint16_t n = read_text_clause(78);
            if (!n) raise_error(msg::kNoFileNameGiven);
            name.assign(shared_text(), n);
            kind = OUT_PAGEDFILE;
        }
    }
    if (accept_keyword(TK_APPEND)) kind |= kModifier;
    if (qbe) {
        // The window's queries go to the channel the statement chose.
        std::memcpy(shared_text(), name.c_str(), name.size() + 1);
        KindScope scope(kind);
        if (uint16_t e = RUNQBE(to ? 1 : 0)) raise_error(e);
        return;
    }
    OPENQUERYOUTPUT(g_last_query, kind, name.c_str(), 2, nullptr);
}

// COPY QUERY: the last query output again, to the clipboard.
void STMTCOPYQUERY() {
    struct Restore {
        uint16_t kind = output_kind();
        ~Restore() { output_kind() = kind; }
    } restore;
    output_kind() = OUT_CLIPBOARD;
    query_output(false);
}

void check_query_nesting() {
    if (g_running || g_buffers.optimiser) raise_error(qx::msg::kNestingDepthExceeded);
}

void forget_last_query(const QUERYRECORD* query) {
    if (!query || g_last_query == query) g_last_query = nullptr;
}

}  // namespace qx::exchange

using namespace qx::exchange;

extern "C" {

uint16_t OPENQUERYOUTPUT(QUERYRECORD* query, uint16_t kind, const char* name, uint16_t flags, const char* title) {
    check_query_nesting();
    std::string target;
    if (!open_query_output(query, kind, name, flags, title, &target)) return 0;
    return RECORDQUERYMACRO(query, static_cast<uint16_t>(kind & ~kModifier), target.c_str());
}

// The record of a query for the macro recorder: its heading, its texts and
// its destination as a query SELECT.
uint16_t RECORDQUERYMACRO(QUERYRECORD* query, uint16_t kind, const char* name) {
    if (!query || !macro_recording()) return 0;
    record_directory_change(1);
    const bool consistency = query->options & QO_CONSISTENCY, optimise = query->options & QO_OPTIMIZE;
    const bool kept_consistency = QUERYOPTIONS & QOPT_EDC, kept_optimise = QUERYOPTIONS & QOPT_OPTIMIZE;
    if (consistency != kept_consistency) record_option(26498, consistency);
    if (optimise != kept_optimise) record_option(26524, optimise);
    record_text(query->text[QT_TITLE] ? query->text[QT_TITLE] : "", 0);
    record_number((query->header_options & QH_DATE) ? 1 : 0, 1);
    record_number((query->header_options & QH_PAGE) ? 1 : 0, 2);
    record_statement(225);
    record_remark(nullptr, 4);
    record_text(source_text(query->text[QT_COLUMNS]).c_str(), 0);
    record_statement(kind == OUT_CLIPBOARD ? 139 : 32);
    if (const char* report = query->text[QT_REPORT]; report && *report) {
        const bool band = static_cast<uint8_t>(report[0]) == 0xFF && static_cast<uint8_t>(report[1]) == TK_REPORT;
        record_text(source_text(report).c_str(), 0);
        record_statement(band ? 96 : 33);
    }
    const uint16_t clauses[][2] = {{QT_CONDITION, 34}, {QT_ORDER, 35}};
    for (const auto& c : clauses) {
        const std::string text = source_text(query->text[c[0]]);
        if (text.empty()) continue;
        record_text(text.c_str(), 0);
        record_statement(c[1]);
    }
    uint16_t destination = 0;
    switch (kind) {
    case OUT_FILE:
    case OUT_PAGEDFILE: destination = 37; break;
    case OUT_DATABASE: destination = 39; break;
    case kAnswer: destination = 41; break;
    case kCrosstab: destination = 235; break;
    case OUT_WINDOW: destination = 138; break;
    case OUT_PRINTER: destination = 38; break;
    default: break;
    }
    if (destination) {
        record_text(name ? name : "", 0);
        record_statement(destination);
    }
    record_statement(36);
    if (consistency != kept_consistency) record_option(26498, kept_consistency);
    if (optimise != kept_optimise) record_option(26524, kept_optimise);
    return 0;
}

}  // extern "C"

namespace qx::exchange {
namespace {

// OPENQUERYOUTPUT without the recording: false when nothing ran; *recorded
// receives the target name the recorder writes.
bool open_query_output(QUERYRECORD* query, uint16_t kind, const char* name, uint16_t flags, const char* title,
                       std::string* recorded) {
    std::string target = name ? name : "";
    const bool append = kind & kModifier;
    if (query->options & QO_CROSSTAB) {
        // Only the crosstab's target name is settled here.
        const uint16_t base = static_cast<uint16_t>(kind & ~kModifier);
        if (base == kAnswer) {
            target = qx::load_oem_string(20134);
        } else if (base == OUT_DATABASE && target.empty()) {
            char chosen[kNameRoom] = {};
            if (uint16_t e = QOPTASKNEWFILE(564, chosen)) raise_error(e);
            target = chosen;
        }
        KindScope scope(base);
        RUNQUERY(query, target.c_str());
        *recorded = target;
        return true;
    }
    switch (kind & ~kModifier) {
    case OUT_PAGEDFILE: {
        if (target.empty()) {
            char asked[kNameRoom] = {};
            HELPCONTEXT = 623;
            const uint16_t ok = general_request(20130, 0, asked, kNameRoom - 2, "*.*", kNameRequest, kSaveRequest);
            HELPCONTEXT = 0;
            if (ok != 1 || !asked[0]) raise_error(qx::msg::kBreak);
            target = asked;
        }
        send_output_to_file(target.c_str(), append ? OOF_APPEND : 0);
        output_kind() = static_cast<uint16_t>(append ? OUT_PAGEDFILE | OUT_APPEND : OUT_PAGEDFILE);
        RUNQUERY(query, target.c_str());
        *recorded = target;
        return true;
    }
    case OUT_DATABASE: {
        bool asked = false;
        if (target.empty()) {
            char chosen[kNameRoom] = {};
            if (uint16_t e = QOPTASKNEWFILE(194, chosen)) raise_error(e);
            target = chosen;
            asked = true;
        }
        {
            KindScope scope(OUT_DATABASE);
            RUNQUERY(query, target.c_str());
        }
        if (asked && (flags & 1) && open_chosen()) open_result(target.c_str());
        *recorded = target;
        return true;
    }
    case kAnswer: {
        const std::string answer = qx::load_oem_string(20134);
        if (!clear_answer(query, answer)) return false;
        target = answer;
        {
            KindScope scope(OUT_DATABASE);
            RUNQUERY(query, answer.c_str());
        }
        if (flags & 1) open_result(answer.c_str());
        *recorded = target;
        return true;
    }
    case OUT_WINDOW: {
        if (qx::exchange::g_above.report_bound(query)) break;
        if (!target.empty()) {
            if (uint16_t e = send_output_to_window(target.c_str())) raise_error(e);
        } else if (!(flags & 4)) {
            if (uint16_t e = send_output_to_window(window_title(query, title).c_str())) raise_error(e);
        }
        KindScope scope(static_cast<uint16_t>(kind));
        RUNQUERY(query, nullptr);
        *recorded = target;
        return true;
    }
    case OUT_CLIPBOARD:
        if (uint16_t e = CLIPBOARDQUERYTEXT(nullptr, query)) raise_error(e);
        *recorded = target;
        return true;
    case kCrosstab: {
        // The window's title goes to the crosstab library.
        KindScope scope(kCrosstab);
        RUNQUERY(query, target.c_str());
        *recorded = target;
        return true;
    }
    case OUT_PRINTER: {
        if (qx::exchange::g_above.report_bound(query)) break;
        // APPEND goes on in the printer output already open.
        if (!(append && (output_kind() & 0x02))) report_print_job(1);
        if (append) {
            // The job stays the output channel for the queries that follow.
            output_kind() = static_cast<uint16_t>(kind);
            RUNQUERY(query, nullptr);
            *recorded = target;
        return true;
        }
        KindScope scope(static_cast<uint16_t>(kind));
        RUNQUERY(query, nullptr);
        *recorded = target;
        return true;
    }
    default:
        break;
    }
    {
        const uint16_t base = static_cast<uint16_t>(kind & ~kModifier);
        if ((base == REPORT_TO_WINDOW || base == REPORT_TO_PRINTER) && qx::exchange::g_above.report_bound(query)) {
            // A report laid out on a form goes to its own output.
            if (uint16_t e = qx::exchange::g_above.open_report(query, base)) raise_error(e);
            KindScope scope(base);
            try {
                RUNQUERY(query, nullptr);
            } catch (...) {
                catch_errors(TRAP_CALLBACK, [query] { qx::exchange::g_above.close_report(query); });
                throw;
            }
            *recorded = target;
        return true;
        }
        KindScope scope(static_cast<uint16_t>(kind));
        RUNQUERY(query, nullptr);
        *recorded = target;
        return true;
    }
}

}  // namespace
}  // namespace qx::exchange

extern "C" {

// The query's output text runs into a temporary file and goes from there to
// the clipboard as text.
uint16_t CLIPBOARDQUERYTEXT(FILEOBJECT*, QUERYRECORD* query) {
    char name[160] = {};
    if (!qxplat::GetTempFileName(0, "QXS", 0, name)) return qx::msg::kInsufficientMemory;
    uint16_t error = 0;
    {
        // The clipboard's output kind ends every value with a tab.
        KindScope scope(OUT_CLIPBOARD);
        error = catch_errors(TRAP_CALLBACK, [&] {
            send_output_to_file(name, 0);
            RUNQUERY(query, nullptr);
        });
        const uint16_t closed = catch_errors(TRAP_CALLBACK, [] { end_file_output(); });
        if (!error) error = closed;
    }
    std::string text = take_text(name);
    if (error) raise_error(error);
    if (!g_output.channels().ansi_convert) qxplat::OemToAnsiBuff(text.data(), text.data(), text.size());
    return put_text_on_clipboard(text);
}

uint16_t QOPTASKNEWFILE(uint16_t help, char* name) {
    for (;;) {
        char asked[kNameRoom] = {};
        HELPCONTEXT = help;
        const uint16_t ok =
            general_request(20081, 0, asked, kNameRoom - 6, ".QXF", kNameRequest | kDefaultExtension | kOpenOption,
                          kSaveRequest);
        HELPCONTEXT = 0;
        if (ok != 1 || !asked[0]) return qx::msg::kBreak;
        std::string path = asked;
        const size_t slash = path.find_last_of("\\/:");
        const size_t dot = path.rfind('.');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
        path += ".QXF";
        if (path.size() >= kNameRoom) return qx::msg::kBreak;
        if (DOSTESTFILE(path.c_str()) != 0) {
            std::memcpy(name, path.c_str(), path.size() + 1);
            return 0;
        }
        show_error_box(nullptr, qx::msg::kAFileWithThisNameAlreadyExists);
    }
}

void QOPTADVISEFILES(void) {
    for (LISTNODE* w = WINDOWLIST.first; w; w = w->next)
        for (LISTNODE* n = reinterpret_cast<WINDOWCONTEXT*>(w)->open_files.first; n; n = n->next) {
            auto* f = reinterpret_cast<FILEOBJECT*>(n);
            if (f->host.dde & 2) advise_file_change(f, 512);
            else if (f->host.dde & 1) advise_file_change(f, 256);
        }
}

}  // extern "C"
