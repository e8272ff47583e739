// The query run: the combinations of the query's files that satisfy its
// condition, in its order, sent as a report (page headings, groups, totals)
// to the output channel or as records into a new database file.
#include <cstring>
#include <string>
#include <vector>

#include "exchange/exchange.h"
#include "exchange/exchangeport.h"
#include "exchange/outputlist.h"
#include "exchange/query/optimiser.h"
#include "exchange/queryhost/crosstab.h"
#include "exchange/queryhost/buffers.h"
#include "exchange/queryhost/positioning.h"
#include "exchange/queryhost/qhstate.h"
#include "exchange/queryhost/queryrun.h"
#include "exchange/queryhost/rectable.h"
#include "exchange/queryhost/totals.h"
#include "records/records.h"
#include "ports/evaluation.h"
#include "ports/recordreads.h"
#include "ports/output.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/exprcrunch.h"
#include "qx/fe_expr.h"
#include "qx/fe_recordops.h"
#include "qx/msgnum.h"
#include "qxplat/globalmem.h"
#include "qxplat/user.h"

using namespace qx::host;
using qx::records::raise_file_error;

namespace qx::exchange {

// Set for the whole of a run and cleared at the end of cleanup. A second run started while it is
// set, or while the optimiser buffer is in use, raises the nesting-depth error.
uint16_t g_running = 0;

namespace {

// The optimiser is used only for 1 to 25 query files. Other counts use the nested walk with the
// compiled condition.
constexpr size_t kMaxWalked = 25;
// Progress is reported and the counter reset every 40 rejected combinations or sorted selections,
// and every 20 database rows.
constexpr uint16_t kReadBatch = 40, kStoreBatch = 20;
// When none of these bits is set and the output is not appending, the output area is cleared at
// the start of the run.
constexpr uint16_t kChannelBits = 0x003F;

// A single-use run. Run() prepares the lists and files, then sets up either the optimiser or a
// compiled condition. It opens the new file for database output and sets up a record table when
// sorting is needed. Rows arrive from QOPTNEXT or walk, and sorted rows are sent out after the
// sort. Cleanup runs on both success and failure.
class QueryRun {
public:
    QueryRun(QUERYRECORD* q, const char* name) : q_(q), name_(name ? name : "") {}
    uint32_t run();

private:
    void prepare();
    void open_new_file();
    bool condition_true() const;
    void cancellation_check();
    void progress(uint16_t flags);
    void combination();
    void output_row(bool check);
    void database_row();
    void report_row(bool check);
    void walk(size_t depth);
    void finish();
    void cleanup(bool failed);

    QUERYRECORD* q_;
    std::string name_;
    const char* list_ = "";
    // Null means every combination qualifies.
    const char* condition_ = nullptr;
    void* compiled_ = nullptr;
    std::vector<FILEOBJECT*> files_;
    // Holds the selected combinations when sorting_ is set, until they are fetched back in order.
    RECORDTABLE* table_ = nullptr;
    FILEOBJECT* new_file_ = nullptr;
    // Made current again in cleanup after the new file is closed.
    FILEOBJECT* previous_current_ = nullptr;
    bool kept_blocks_ = false;  // this run asked the cache to keep record blocks
    QOPTAREA* area_ = nullptr;
    // The output kind with the append bit removed.
    uint16_t kind_ = 0;
    bool append_ = false;
    bool sorting_ = false;
    bool database_ = false;
    bool totals_only_ = false;
    bool first_row_ = true;
    // Combinations from QOPTNEXT already satisfy the condition, so it is not tested again.
    bool optimised_ = false;
    bool crosstab_ = false;
    bool form_report_ = false;  // the rows are bands of the report form
    uint16_t read_ = 0, selected_ = 0;
    // The count of rows output, returned by run().
    uint32_t rows_ = 0;
};

// The compiled form is tried first. If its evaluation fails, the condition text is interpreted
// instead. A truth value of -1 means true.
bool QueryRun::condition_true() const {
    if (!condition_) return true;
    if (compiled_) {
        DMLVALUE result{};
        if (FILEEVALEXPR(&result, compiled_) == 0) return truth_of(&result) == -1;
    }
    return condition_holds(condition_) == -1;
}

void QueryRun::cancellation_check() {
    // The print-job report runs under its own trap, so its errors do not replace the break.
    if (kind_ == OUT_PRINTER && print_job_cancelled()) {
        catch_errors(TRAP_CALLBACK, [] { report_print_job(0); });
        raise_error(qx::msg::kBreak);
    }
    // For window output the break comes when the output window no longer exists, unless bit 0x0040
    // or the crosstab option is set.
    if (kind_ == OUT_WINDOW && !(q_->options & (0x0040 | QO_CROSSTAB))) {
        const qxplat::HWND w = g_output.channels().window;
        if (!w || !qxplat::IsWindow(w)) raise_error(qx::msg::kBreak);
    }
}

void QueryRun::progress(uint16_t flags) { break_requested(flags); }

void QueryRun::database_row() {
    // The counter advances for every selected row, including rows that ROWSTATUS then withholds.
    if (++selected_ >= kStoreBatch) {
        progress(uint16_t(0x1600 | selected_));
        selected_ = 0;
    }
    if (!(ROWSTATUS(q_, nullptr) & ROW_PRINT)) return;
    // A blank record is made, filled through OUTPUTLIST with OL_ASSIGN starting at the new file's
    // first view field, checked, then stored.
    if (uint16_t e = FILENEWREC(new_file_, NR_BLANK | NR_INITIAL | NR_RELEASE)) raise_file_error(new_file_, e);
    g_output_list.new_file = new_file_;
    g_output_list.next_target = NEXTVIEWFIELD(new_file_, nullptr);
    OUTPUTLIST(list_, OL_ASSIGN);
    CHECKRECORD(new_file_);
    if (uint16_t e = STORERECORD(new_file_, 0)) raise_file_error(new_file_, e);
    ++rows_;
}

void QueryRun::report_row(bool check) {
    progress(0x1601);
    if (check) cancellation_check();
    uint16_t lines = 1;
    const uint16_t bits = ROWSTATUS(q_, &lines);
    // The first row's break uses GB_FIRST and every later row's uses GB_ROW. Group breaks happen
    // even when totals_only_ suppresses the rows.
    if ((bits & ROW_GROUPS) && q_->report.first) {
        GROUPBREAK(&q_->report, list_, first_row_ ? GB_FIRST : GB_ROW);
        first_row_ = false;
    }
    if (!(bits & ROW_PRINT) || totals_only_) return;
    // Keeps a multi-line row on one page. For example, a 3-line row asks EJECTIFLESS for 3 lines,
    // unless a heading was just printed or a report form prints the rows.
    if (lines > 1 && !g_page.heading_done && !form_report_) EJECTIFLESS(lines, 0);
    query_report_block(RB_BEFORE_ROW, nullptr, true);
    g_column_set = &q_->columns;
    MARKPRINTCOLUMNS(q_, g_page.heading_done);
    // The destructor clears the column set even if output raises.
    struct ColumnsOff {
        ~ColumnsOff() { g_column_set = nullptr; }
    } off;
    if (form_report_) {
        // The row is the selection band of the report form.
        qx::exchange::g_above.select_report_band(q_);
        qx::exchange::g_above.output_band(q_);
        g_page.heading_done = 0;
    } else {
        for (uint16_t line = 0; line < lines; ++line) OUTPUTLIST(list_, line ? OL_CONTINUE : OL_WRITE);
    }
    g_column_set = nullptr;
    // A before/after-row block that prints something clears heading_done, like the form band
    // above.
    if (query_report_block(RB_AFTER_ROW, nullptr, true)) g_page.heading_done = 0;
    ++rows_;
}

// Crosstab rows go to the pending crosstab and are not printed.
void QueryRun::output_row(bool check) {
    if (crosstab_) {
        progress(0x1601);
        if (uint16_t e = XTABADDROW(q_, XTABPENDING)) raise_error(e);
        ++rows_;
        return;
    }
    if (database_) database_row();
    else report_row(check);
}

void QueryRun::combination() {
    // Only rejected combinations count toward the read batch. For example, every 40th rejection
    // reports 0x1200|40 and checks for cancellation.
    if (!optimised_ && !condition_true()) {
        if (++read_ >= kReadBatch) {
            progress(uint16_t(0x1200 | read_));
            read_ = 0;
            cancellation_check();
        }
        return;
    }
    if (sorting_) {
        if (++selected_ >= kReadBatch) {
            progress(uint16_t(0x1600 | selected_));
            selected_ = 0;
            cancellation_check();
        }
        RECTABLEADD(table_);
        return;
    }
    // The per-row cancellation check is done only on the optimised path.
    output_row(optimised_);
}

// Nested loops over files_ in order. Each complete set of current records is one combination. For
// example, files of 3 and 4 records give 12 combinations. Requires files_ to be non-empty, which
// run checks first.
void QueryRun::walk(size_t depth) {
    FILEOBJECT* f = files_[depth];
    const bool innermost = depth + 1 == files_.size();
    for (uint16_t got = QUERYFILESTEP(f, QS_FIRST); got; got = QUERYFILESTEP(f, QS_NEXT)) {
        if (innermost) combination();
        else walk(depth + 1);
    }
}

// Builds the column lists, form bindings, calculations and report order. It then marks the files
// the query uses across all windows and rebuilds the query file list, keeping only files marked as
// used, in the order ORDERQFILE gives.
void QueryRun::prepare() {
    if (uint16_t e = QRYSETLISTS(q_)) raise_error(e);
    form_report_ = qx::exchange::g_above.report_bound(q_) && qx::exchange::g_above.report_open();
    if (form_report_)
        if (uint16_t e = qx::exchange::g_above.bind_report_columns(q_)) raise_error(e);
    if (uint16_t e = QRYBINDCALCS(q_)) raise_error(e);
    DISTINCTCHECK(q_);
    if ((q_->options & QO_ORDER_REPORT) && q_->report.first)
        if (uint16_t e = QRYDEFORDER(q_)) raise_error(e);
    totals_only_ = totals_only(q_);
    CLRQFILE(&WINDOWLIST);
    MARKQFILE(q_, CBS_MARK_FIELDS | CBS_MARK_ALL);
    LISTHEAD* list = &g_buffers.query_files;
    // The list is emptied at the end of every run and made again with the heap of now.
    if (LISTINIT(list, sizeof(QFILENODE), LIST_ZEROFILL, MAINHEAP)) raise_error(qx::msg::kInsufficientMemory);
    if (form_report_)
        if (uint16_t e = qx::exchange::g_above.bind_report_files(q_)) raise_error(e);
    ORDERQFILE(&WINDOWLIST, list);
    for (LISTNODE* n = list->first; n; n = n->next) {
        FILEOBJECT* f = reinterpret_cast<QFILENODE*>(n)->file;
        if (!(f->host.query & FHQ_USED)) continue;
        files_.push_back(f);
    }
}

void QueryRun::open_new_file() {
    // The updating flag set here is cleared in cleanup.
    g_query_flags |= RF_UPDATING;
    previous_current_ = CURWINDOW ? CURWINDOW->current_file : nullptr;
    new_file_ = NEWFILEOBJECT(name_.c_str());
    set_window_titles();
    g_output_list.new_file = new_file_;
    OUTPUTLIST(list_, OL_DEFINE);
    // A column list that defines no fields raises an error carrying the new file's name.
    if (!new_file_->fields.count) raise_error_text(new_file_->name, qx::msg::kFieldNotDefined);
    // A file without an index gets one on its first field, which is marked as indexed.
    if (!new_file_->current_index) {
        FIELDREC* first = reinterpret_cast<FIELDREC*>(new_file_->fields.first);
        INDEXREC* index = nullptr;
        if (uint16_t e = FILEDEFINEINDEX(new_file_, first->name, nullptr, first->name, nullptr, 0, 0, 1, &index))
            raise_file_error(new_file_, e);
        new_file_->current_index = index;
        first->attr |= FA_INDEXED;
    }
    MAKENEWDATAFILE(new_file_);
    database_ = true;
}

// Runs on success and, under a trap, after a failure. The new file is flushed only on success but
// closed either way. Printer output gets its last page and ends its job unless appending. Shared
// state, the query file list and share modes are reset.
void QueryRun::cleanup(bool failed) {
    if (form_report_) {
        form_report_ = false;
        if (qx::exchange::g_above.report_open()) qx::exchange::g_above.close_report(q_);
    }
    if (area_) {
        FREEQUERYOPT();
        area_ = nullptr;
    }
    FREERECORDTABLES();
    table_ = nullptr;
    FREEXTABPENDING();
    if (new_file_) {
        if (!failed) {
            if (uint16_t e = flush_file(new_file_)) raise_file_error(new_file_, e);
        }
        FILEOBJECT* made = new_file_;
        new_file_ = nullptr;
        catch_errors(TRAP_CALLBACK, [made] { CLOSEDBFILE(made, 0, 0); });
        if (failed) {
            // A file left half made is not kept.
        }
        if (previous_current_) catch_errors(TRAP_CALLBACK, [this] { SETCURFILE(previous_current_); });
    }
    g_query_flags &= static_cast<uint16_t>(~RF_UPDATING);
    if (kind_ == OUT_PRINTER && !crosstab_) {
        // The last page is completed, and the job ends unless appending.
        if (!failed && (g_page.page <= 1 || (g_page.output_flags & OF_PAGE_OUTPUT))) {
            g_page.output_flags |= OF_LAST_GROUP;
            end_page();
        }
        if (!append_) catch_errors(TRAP_CALLBACK, [] { report_print_job(0); });
    }
    g_page.output_flags &= static_cast<uint16_t>(~(OF_REPORT | OF_VIEW_HEADINGS | OF_LAST_GROUP));
    if (!append_ && (kind_ & 0x01) && kind_ != OUT_FILE && kind_ != 0x0104 && kind_ != OUT_DATABASE)
        end_file_output();
    CLEARREPORTSETUP();
    g_column_set = nullptr;
    g_current_query = nullptr;
    if (compiled_) forget_condition(q_);
    compiled_ = nullptr;
    CLEARLIST(&g_buffers.query_files);
    RESTOREALLSHAREMODES();
    // Record blocks are released only when this run was the one that asked to keep them.
    if (kept_blocks_ && MAINSESSION) qx::fe::keep_record_blocks(MAINSESSION, false);
    kept_blocks_ = false;
    g_running = 0;
}

uint32_t QueryRun::run() {
    if (g_buffers.optimiser || g_running) raise_error(qx::msg::kNestingDepthExceeded);
    g_running = 1;
    g_current_query = q_;
    g_page.page = 0;
    g_page.heading_done = 0;
    kind_ = output_kind();
    // Checked on the raw kind before the append bit is stripped.
    if (!(kind_ & kChannelBits) && !(kind_ & OUT_APPEND)) clear_output_area();
    if (kind_ & OUT_APPEND) {
        kind_ = static_cast<uint16_t>(kind_ & ~OUT_APPEND);
        // The stripped kind is written back, so code reading output_kind during the run sees no
        // append bit.
        output_kind() = kind_;
        append_ = true;
    }
    try {
        // Probes and sorted fetches read records again: their blocks are kept
        // for the run.
        if (MAINSESSION) kept_blocks_ = !qx::fe::keep_record_blocks(MAINSESSION, true);
        break_requested(0x0100);
        list_ = q_->text[QT_COLUMNS] ? q_->text[QT_COLUMNS] : "";
        condition_ = q_->text[QT_CONDITION] && *q_->text[QT_CONDITION] ? q_->text[QT_CONDITION] : nullptr;
        prepare();
        // A crosstab needs at least 2 columns.
        if ((q_->options & QO_CROSSTAB) && q_->columns.count < 2) raise_error(qx::msg::kACrosstabMustHaveAtLeastOneDimension);
        if (q_->options & QO_CROSSTAB) {
            void* handle = nullptr;
            if (uint16_t e = LOADXTABLIBRARY(&handle, MAINSESSION, uint16_t(q_->columns.count - 1), q_,
                                             THEHOSTCALLBACKS))
                raise_error(e);
            XTABPENDING = handle;
            crosstab_ = true;
        }
        uint16_t delivered = 0;
        // One file too: its index range is read instead of the whole file.
        if ((q_->options & QO_OPTIMIZE) && !files_.empty() && files_.size() <= kMaxWalked) {
            std::vector<FILEOBJECT*> files = files_;
            // The optimiser takes a null-terminated file array.
            files.push_back(nullptr);
            uint16_t error = 0;
            QOPTAREA* area = nullptr;
            if (QOPTPREPARE(condition_ ? condition_ : "", &q_->order, files.data(), 1, &area, &delivered, &error))
                raise_error(error);
            if (uint16_t e = SETQUERYOPT(area)) {
                // The area is freed here because area_ is not yet set, so cleanup would not free
                // it.
                QOPTFREE(area);
                raise_error(e);
            }
            area_ = area;
            optimised_ = true;
        } else {
            COMPILEQUERYCOND(q_);
            compiled_ = compiled_condition(q_);
        }
        if (kind_ == OUT_DATABASE) open_new_file();
        // An optimised run sorts only when the optimiser delivers fewer order keys than the query
        // has. An unoptimised run sorts unless ORDERBYINDEX can use an index.
        if (q_->order.count) {
            if (optimised_) {
                if (delivered < q_->order.count) {
                    QOPTUNORDER(area_);
                    QOPTBEGINSQL(area_);
                    sorting_ = true;
                }
            } else {
                sorting_ = !ORDERBYINDEX(&q_->order);
            }
        }
        if (sorting_) {
            RECTABLENEW(static_cast<uint16_t>(files_.size()), &q_->order, &table_);
            for (size_t i = 0; i < files_.size(); ++i) table_->files[i] = files_[i];
            // Three quarters of the memory GlobalCompact reports. For example, 8000 bytes gives
            // 6000. Less than 2000 bytes raises insufficient memory.
            const uint32_t memory = static_cast<uint32_t>(qxplat::GlobalCompact(0) / 4 * 3);
            if (memory < 2000) raise_error(qx::msg::kInsufficientMemory);
            RECTABLEINIT(table_, memory);
        }
        // Only report output gets the page heading and before-report block.
        if (!database_ && !crosstab_) {
            PRINTPAGEHEADING();
            g_page.output_flags |= OF_REPORT;
            query_report_block(RB_BEFORE_REPORT, nullptr, true);
        }
        if (optimised_) {
            uint16_t error = 0;
            uint16_t r = 0;
            while ((r = QOPTNEXT(area_, &error, QUERYPOLL)) == 2) combination();
            if (error || r == 8) raise_error(error ? error : qx::msg::kInsufficientMemory);
        } else if (!files_.empty()) {
            walk(0);
        }
        if (sorting_ && (table_->count || table_->spilled)) {
            read_ = selected_ = 0;
            RECTABLESORT(table_, static_cast<uint32_t>(qxplat::GlobalCompact(0)));
            // The first fetch passes 1 and later fetches pass 0. End of file stops the loop, and
            // any other error skips that row.
            for (uint16_t first = 1;; first = 0) {
                const uint16_t e = RECTABLEFETCH(table_, first);
                if (e == msg::kEndOfFile) break;
                if (e) continue;
                output_row(false);
            }
        }
        // Set before the final group work so the page code knows the rows are done.
        g_page.output_flags |= OF_LAST_GROUP;
        if (crosstab_) {
            void* handle = XTABPENDING;
            XTABFINISH(handle, q_->crosstab_summary);
            if (uint16_t e = XTABMAKEWINDOW(handle, kind_, name_.c_str(), q_->report_options)) raise_error(e);
            XTABPENDING = nullptr;  // the window holds it now
        } else if (q_->report.first && !database_) {
            GROUPBREAK(&q_->report, list_, GB_END);
            bool after = false;
            {
                CurrentGroup grand(report_level(&q_->report));
                after = query_report_block(RB_AFTER_REPORT, nullptr, true);
            }
            // Grand totals are printed only when no after-report block printed and no report form
            // is bound.
            if (!after && !form_report_)
                GROUPTOTALS(2, "", list_, report_level(&q_->report));
        }
        if (read_) progress(uint16_t(0x0A00 | read_));
        if (form_report_ && qx::exchange::g_above.report_open()) qx::exchange::g_above.end_report_page(q_, 1);
        cleanup(false);
    } catch (...) {
        // Cleanup runs under its own trap, so the original exception is the one rethrown.
        catch_errors(TRAP_CALLBACK, [this] { cleanup(true); });
        throw;
    }
    return rows_;
}

}  // namespace

}  // namespace qx::exchange

using namespace qx::exchange;

extern "C" {

// Returns the number of rows output. Raised errors propagate to the caller.
uint32_t RUNQUERY(QUERYRECORD* query, const char* name) {
    QueryRun run(query, name);
    return run.run();
}

// Returns 0 without running when there is no query buffer. The shared text names the output.
uint32_t RUNQUERYBUFFER(void) {
    if (!g_buffers.query_buffer) return 0;
    return RUNQUERY(g_buffers.query_buffer, shared_text());
}

// Replaces *text with a crunched copy allocated in the file's heap; a zero-length result still
// allocates 1 byte. On error, *text becomes null, the length becomes 0 and an error box is shown.
// With no text, no session or no crunch function, it returns 0 and leaves *text unchanged.
uint16_t CRUNCHFIELDTEXT(FILEOBJECT* file, char** text, uint16_t* length) {
    if (!text || !*text) return 0;
    FILESESSION* session = file ? file->session : nullptr;
    if (!session || !session->crunch) return 0;
    const uint8_t* code = nullptr;
    uint16_t n = 0;
    uint16_t e = session->crunch(*text, &code, &n, file);
    void* copy = nullptr;
    if (!e && (SUBHEAPALLOC(file->heap, n ? n : 1, &copy) || !copy)) e = qx::msg::kInsufficientMemory;
    if (e) {
        *text = nullptr;
        if (length) *length = 0;
        show_error_box(session->error_text, e);
        return e;
    }
    std::memcpy(copy, code, n);
    *text = static_cast<char*>(copy);
    if (length) *length = n;
    return 0;
}

}  // extern "C"
