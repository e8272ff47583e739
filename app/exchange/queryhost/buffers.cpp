// The program's query and update buffers and the report query: made once,
// loaded from and saved to query and update files, freed when a file they
// use closes; the statements that reach them; the list of open files, the
// optimiser's slot and the compiled condition of a query.
#include "exchange/queryhost/buffers.h"
#include "exchange/exchangeport.h"

#include <cstring>
#include <utility>
#include <vector>

#include "exchange/exchange.h"
#include "exchange/query/optimiser.h"
#include "exchange/queryhost/qhstate.h"
#include "exchange/queryhost/rectable.h"
#include "records/records.h"
#include "ports/evaluation.h"
#include "ports/output.h"
#include "qx/appstate.h"
#include "qx/exprcrunch.h"
#include "qx/fe_expr.h"
#include "qx/msgnum.h"
#include "qx/tokens.h"

using namespace qx::host;

uint16_t g_query_flags = 0;

namespace qx::exchange {

QueryBuffers g_buffers{};

namespace {

constexpr uint16_t kMaxQueryName = 78;

// Compiled conditions of the queries that have one.
std::vector<std::pair<const QUERYRECORD*, void*>> g_compiled;

void raise_if(uint16_t e) {
    if (e) raise_error(e);
}

void make_buffer(QUERYRECORD** buffer, uint16_t kind) {
    if (*buffer) return;
    QUERYRECORD* q = nullptr;
    raise_if(QRYNEWQUERY(&g_buffers.queries, kind, &q, query_report_host()));
    if (uint16_t e = QRYSETBUFFERS(q)) {
        QRYFREEQUERY(&g_buffers.queries, q);
        raise_error(e);
    }
    *buffer = q;
}

// The file name argument at the program pointer, in the shared text buffer.
const char* name_argument() {
    read_text_clause(kMaxQueryName);
    return shared_text();
}

void free_record(QUERYRECORD** buffer) {
    QUERYRECORD* q = *buffer;
    if (!q) return;
    forget_condition(q);
    if (g_current_query == q) g_current_query = nullptr;
    forget_last_query(q);
    QRYFREEQUERY(&g_buffers.queries, q);
    *buffer = nullptr;
}

// LOAD QUERY, SAVE QUERY, NEW QUERY and the same of UPDATE.
}  // namespace

void STMTLOADQUERY() { LOADQUERYBUFFER(); }


void STMTSAVEQUERY() { SAVEQUERYBUFFER(); }


void STMTNEWQUERY() { FREEQUERYBUFFER(); }


void STMTLOADUPDATE() { LOADUPDATEBUFFER(); }


void STMTSAVEUPDATE() { SAVEUPDATEBUFFER(); }


void STMTNEWUPDATE() { FREEUPDATEBUFFER(); }

namespace {



}  // namespace

void forget_condition(const QUERYRECORD* query) {
    for (auto it = g_compiled.begin(); it != g_compiled.end(); ++it)
        if (it->first == query) {
            SUBHEAPFREE(it->second);
            g_compiled.erase(it);
            return;
        }
}

void* compiled_condition(const QUERYRECORD* query) {
    for (const auto& [q, code] : g_compiled)
        if (q == query) return code;
    return nullptr;
}

void free_all_buffers() {
    FREERECORDTABLES();
    forget_last_query(nullptr);
    FREEQUERYBUFFER();
    FREEUPDATEBUFFER();
    FREEREPORTQUERY();
    // The list is set up again with the heap of the next start.
    if (!g_buffers.queries.count) g_buffers.queries = LISTHEAD{};
}

}  // namespace qx::exchange

using namespace qx::exchange;

extern "C" {

void MAKEQUERYBUFFER(void) { make_buffer(&g_buffers.query_buffer, QK_QUERY); }

void LOADQUERYBUFFER(void) {
    MAKEQUERYBUFFER();
    const char* name = name_argument();
    raise_if(QRYLOADQUERY(g_buffers.query_buffer, name));
    raise_if(QRYSETLISTS(g_buffers.query_buffer));
}

void SAVEQUERYBUFFER(void) {
    // The name is read either way: the statement goes on after it.
    const char* name = name_argument();
    if (g_buffers.query_buffer) raise_if(QRYSAVEQUERY(g_buffers.query_buffer, name));
}

void FREEQUERYBUFFER(void) {
    if (!g_buffers.query_buffer) return;
    QRYUNLOCK(g_buffers.query_buffer);
    free_record(&g_buffers.query_buffer);
}

void MAKEUPDATEBUFFER(void) { make_buffer(&g_buffers.update_buffer, QK_UPDATE); }

void LOADUPDATEBUFFER(void) {
    MAKEUPDATEBUFFER();
    const char* name = name_argument();
    raise_if(QRYLOADUPDATE(g_buffers.update_buffer, name));
    raise_if(QRYSETLISTS(g_buffers.update_buffer));
}

void SAVEUPDATEBUFFER(void) {
    // The name is read either way: the statement goes on after it.
    const char* name = name_argument();
    if (g_buffers.update_buffer) raise_if(QRYSAVEQUERY(g_buffers.update_buffer, name));
}

void FREEUPDATEBUFFER(void) {
    if (!g_buffers.update_buffer) return;
    UNLOCKNAMEDFILE(&g_buffers.update_buffer->file);
    free_record(&g_buffers.update_buffer);
}

void FREEREPORTQUERY(void) {
    QUERYRECORD* q = g_buffers.report_query;
    if (q) {
        if (q->options & QO_WINDOW_PRINTER) qx::exchange::g_above.close_report_window(q);
        free_record(&g_buffers.report_query);
    }
    if (g_buffers.report_block) {
        SUBHEAPFREE(g_buffers.report_block);
        g_buffers.report_block = nullptr;
    }
}

void RELEASEQUERIESOFFILE(FILEOBJECT* file) {
    if (g_buffers.query_buffer && CHKQFILE(g_buffers.query_buffer, file)) FREEQUERYBUFFER();
    if (g_buffers.update_buffer && CHKQFILE(g_buffers.update_buffer, file)) FREEUPDATEBUFFER();
    if (g_buffers.report_query && CHKQFILE(g_buffers.report_query, file)) FREEREPORTQUERY();
}

void CLEARLIST(LISTHEAD* list) {
    while (list->first) LISTDELETE(list, list->first);
}

void LISTOPENFILES(LISTHEAD* list) {
    auto add = [list](FILEOBJECT* f) {
        LISTNODE* node = nullptr;
        if (LISTADDNODE(list, nullptr, list->last, &node) || !node) raise_error(qx::msg::kInsufficientMemory);
        reinterpret_cast<QFILENODE*>(node)->file = f;
    };
    WINDOWCONTEXT* current = CURWINDOW;
    if (current)
        for (LISTNODE* n = current->open_files.first; n; n = n->next) add(reinterpret_cast<FILEOBJECT*>(n));
    for (LISTNODE* w = WINDOWLIST.first; w; w = w->next) {
        auto* window = reinterpret_cast<WINDOWCONTEXT*>(w);
        if (window == current) continue;
        for (LISTNODE* n = window->open_files.first; n; n = n->next) {
            auto* f = reinterpret_cast<FILEOBJECT*>(n);
            bool listed = false;
            for (LISTNODE* m = list->first; m && !listed; m = m->next)
                listed = std::strcmp(reinterpret_cast<QFILENODE*>(m)->file->name, f->name) == 0;
            if (!listed) add(f);
        }
    }
}

uint16_t SETQUERYOPT(QOPTAREA* area) {
    if (g_buffers.optimiser || (g_query_flags & RF_QUERYOPT)) return qx::msg::kNestingDepthExceeded;
    g_buffers.optimiser = area;
    g_query_flags |= RF_QUERYOPT;
    return 0;
}

void FREEQUERYOPT(void) {
    if (g_buffers.optimiser) QOPTFREE(g_buffers.optimiser);
    g_buffers.optimiser = nullptr;
    g_query_flags &= uint16_t(~RF_QUERYOPT);
}

void COMPILEQUERYCOND(QUERYRECORD* query) {
    forget_condition(query);
    const char* condition = query->text[QT_CONDITION];
    if (!condition || !*condition || !MAINSESSION) return;
    // The engine compiles source text: the bound condition is written back as text.
    std::vector<char> source(4096, 0);
    uint16_t length = uint16_t(source.size());
    if (EXUNCRUN(condition, source.data(), &length)) return;
    void* code = nullptr;
    if (FILECOMPILEEXPR(MAINSESSION, source.data(), MAINHEAP, &code) || !code) return;
    g_compiled.emplace_back(query, code);
}

uint16_t QUERYPOLL(uint16_t count) {
    for (; count > 0xFF; count = uint16_t(count - 0xFF)) break_requested(0x0AFF);
    return break_requested(uint16_t(0x0200 | count));
}

}  // extern "C"

namespace qx::exchange {

void release_query_buffers(FILEOBJECT* file) { RELEASEQUERIESOFFILE(file); }

}  // namespace qx::exchange
