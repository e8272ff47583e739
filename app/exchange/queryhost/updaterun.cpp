// The update run: replace, delete and insert updates over the records of
// their files, walked as nested loops in the order of the query's file list,
// the step of one file of a query, and the UPDATE statement.
#include <cstring>
#include <string>
#include <vector>

#include "exchange/query/optimiser.h"
#include "exchange/exchangeport.h"
#include "exchange/queryhost/buffers.h"
#include "records/records.h"
#include "qx/msgnum.h"
#include "qx/exprcrunch.h"
#include "qx/fe_expr.h"
#include "qx/fe_recordops.h"
#include "qx/fe_records.h"
#include "qx/util_string.h"
#include "qx/appstate.h"
#include "exchange/exchange.h"
#include "ports/evaluation.h"
#include "ports/recordreads.h"
#include "ports/output.h"
#include "ports/windows.h"

using namespace qx::host;
using qx::records::raise_file_error;

namespace qx::exchange {
namespace {

// Range bits of a file's selection range: equal, greater, greater or equal,
// less, less or equal, LIKE.
constexpr uint16_t kRangeEqual = 0x001, kRangeStart = 0x001 | 0x010 | 0x020 | 0x100;
constexpr uint16_t kRangeOpenStart = 0x010 | 0x020 | 0x100, kRangeEnd = 0x040 | 0x080 | 0x100;
// The engine's read codes beside the step codes.
constexpr uint16_t kReadNextSame = 0x20, kReadLocked = 0x110;
// Words of a file: locked for writing by this user.
constexpr uint16_t kAccessFileLocked = 0x0800;
constexpr uint16_t kProgressBatch = 10;
// The most files the optimiser takes in one update.
constexpr size_t kMaxOptimisedFiles = 25;

// Where a file's walk stops: its key is past the range's end.
bool past_end(FILEOBJECT* f) {
    const SELRANGE& r = f->host.range;
    INDEXREC* ix = f->current_index;
    if (!(r.bits & kRangeEnd) || !ix || !ix->key_field || ix->key_field != r.key_field) return false;
    DMLVALUE v{};
    if (value_of_field(&v, ix->key_field, 0)) return false;
    switch (r.upper.type) {
        case DML_TEXT: {
            const std::string key(v.type == DML_TEXT ? std::string(v.v.str.text, v.v.str.len) : std::string());
            const std::string bound(r.upper.v.str.text, r.upper.v.str.len);
            return STRCOMPAREI(key.c_str(), bound.c_str()) > 0;
        }
        case DML_FLOAT: return v.type == DML_FLOAT && v.v.real > r.upper.v.real;
        case DML_INTEGER: return v.type == DML_INTEGER && v.v.i16 > r.upper.v.i16;
        default: return v.v.i32 > r.upper.v.i32;
    }
}

uint16_t range_start(FILEOBJECT* f) {
    const SELRANGE& r = f->host.range;
    INDEXREC* ix = f->current_index;
    uint8_t bytes[KEYIMAGE_MAX + 1] = {};
    KEYIMAGE key{0, bytes};
    if (!ix || FILEKEYFROMVALUE(ix, &r.lower, &key)) return READRECORD(f, ix, nullptr, QS_FIRST);
    const uint16_t got = READRECORD(f, ix, &key, QS_FIRST);
    return got || (r.bits & kRangeOpenStart) ? 1 : 0;
}

// A record of a file read again under a lock.
uint16_t read_locked(FILEOBJECT* f) {
    return read_record_retrying(f, f->current_index, kReadLocked, 0);
}

void flush(FILEOBJECT* f) {
    const uint16_t e = flush_file(f);
    if (e) raise_file_error(f, e);
}

void flush_window_files() {
    if (!CURWINDOW) return;
    for (LISTNODE* n = CURWINDOW->open_files.first; n; n = n->next) flush(reinterpret_cast<FILEOBJECT*>(n));
}

bool ask(uint16_t question) { return show_message_box(question, 20001, MBS_YESNO_NO) == 1; }

// The field whose reference begins a text, or null.
FIELDREC* leading_field(const char* text) {
    const uint16_t id = token_at(text);
    if (id != kRefField && id != kRefQualField) return nullptr;
    return static_cast<FIELDREC*>(reference_at(text, QXREF_FIELD));
}

// Runs the statements of a text as implicit assignments.
void run_statements(const char* text) {
    ReadingText statements(text);
    while (*program_pointer()) {
        if (*program_pointer() == ':') {
            skip_bytes(1);
            continue;
        }
        run_assignment();
        if (*program_pointer() && *program_pointer() != ':') raise_error(qx::msg::kInvalidStatementEnding);
    }
}

// The files a statement text assigns to.
std::vector<FILEOBJECT*> assigned_files(const char* text) {
    std::vector<FILEOBJECT*> files;
    for (const char* p = text; *p;) {
        if (FIELDREC* field = leading_field(p)) {
            bool listed = false;
            for (FILEOBJECT* f : files) listed = listed || f == field->file;
            if (!listed && field->file) files.push_back(field->file);
        }
        const char* end = CBNDSTAT(p, 0, nullptr);
        if (end == p) end = next_element(p);
        p = *end == ':' ? end + 1 : end;
    }
    return files;
}

// Steps over the statements of a replace update when each is a plain
// field = expression, marking the assigned fields; false for any other form.
bool mark_assignments(const char* text) {
    EXPRSETCALLBACK(nullptr, 0, nullptr);
    for (const char* p = text; *p;) {
        if (*p == ':') {
            ++p;
            continue;
        }
        FIELDREC* field = leading_field(p);
        if (!field) return false;
        p += kRefSize;
        if (!at_token(p, TK_EQ)) return false;
        field->flags |= FF_ASSIGNED;
        if (EXPRCHECK(&p, nullptr, 0, nullptr, nullptr)) return false;
        if (*p && *p != ':') return false;
    }
    return true;
}

// The assignment marks of the fields of the query's files, and the index
// marks that follow them: an index whose key field is assigned is not used
// for lookups while the optimiser prepares. Cleared on every way out.
class AssignmentMarks {
public:
    AssignmentMarks() { clear(); }
    ~AssignmentMarks() { clear(); }
    AssignmentMarks(const AssignmentMarks&) = delete;
    AssignmentMarks& operator=(const AssignmentMarks&) = delete;

    void mark_indexes() {
        each_file([](FILEOBJECT* f) {
            for (LISTNODE* n = f->indexes.first; n; n = n->next) {
                auto* ix = reinterpret_cast<INDEXREC*>(n);
                if (ix->key_field && (ix->key_field->flags & FF_ASSIGNED)) ix->flags |= IX_NOLOOKUP;
            }
        });
    }

private:
    template <typename F>
    static void each_file(F&& fn) {
        for (LISTNODE* n = g_buffers.query_files.first; n; n = n->next) fn(reinterpret_cast<QFILENODE*>(n)->file);
    }
    static void clear() {
        each_file([](FILEOBJECT* f) {
            for (LISTNODE* n = f->fields.first; n; n = n->next)
                reinterpret_cast<FIELDREC*>(n)->flags &= uint8_t(~FF_ASSIGNED);
            for (LISTNODE* n = f->indexes.first; n; n = n->next)
                reinterpret_cast<INDEXREC*>(n)->flags &= uint16_t(~IX_NOLOOKUP);
        });
    }
};

// One file of the nested walk.
struct Level {
    FILEOBJECT* file;
    bool assigned;           // the statements assign to its fields
    bool changed = false;    // its current record was changed and not stored
    bool selected = false;   // a combination below its current record was selected
    uint16_t next = QS_NEXT;
    uint8_t key[KEYIMAGE_MAX + 1] = {};
    uint16_t key_length = 0;
    // Walked from the list of its records taken at each start: records that
    // the run changes or adds are never met again.
    bool from_list = false;
    std::vector<int32_t> snapshot;
    size_t at = 0;
};

class UpdateRun {
public:
    explicit UpdateRun(QUERYRECORD* q) : q_(q) {}

    uint32_t run();

private:
    bool condition_true() const;
    void prepare_files();
    bool prepare_optimiser();
    void run_optimised();
    void lock_files();
    bool step(Level& level, uint16_t code);
    void remember_key(Level& level);
    void visit_combination(Level& inner);
    void store_if_changed(Level& level);
    void delete_current(Level& level);
    void walk(size_t depth);
    void count_read(bool selected);
    void report_progress(bool check);
    uint32_t empty_target();
    void finish(bool flush);

    QUERYRECORD* q_;
    FILEOBJECT* target_ = nullptr;
    const char* statements_ = nullptr;
    const char* condition_ = nullptr;
    void* compiled_ = nullptr;
    std::vector<FILEOBJECT*> assigned_;
    std::vector<Level> levels_;
    std::vector<FILEOBJECT*> optimised_;  // the optimiser's files, null-terminated
    uint32_t count_ = 0;
    uint16_t order_delivered_ = 0;  // the optimiser's word: its access delivers the order
    uint16_t read_pending_ = 0, selected_pending_ = 0;
    bool any_changed_ = false;
};

bool UpdateRun::condition_true() const {
    if (!condition_) return true;
    if (compiled_) {
        DMLVALUE result{};
        if (FILEEVALEXPR(&result, compiled_) == 0) return truth_of(&result) == -1;
    }
    return condition_holds(condition_) == -1;
}

void UpdateRun::report_progress(bool check) {
    if (selected_pending_) break_requested(uint16_t(0x0C00 | selected_pending_));
    const uint16_t flags = uint16_t((check ? 0x1200 : 0x0A00) | read_pending_);
    read_pending_ = selected_pending_ = 0;
    break_requested(flags);
}

void UpdateRun::count_read(bool selected) {
    ++read_pending_;
    if (selected) ++selected_pending_;
    if (read_pending_ >= kProgressBatch) report_progress(true);
}

// A delete update of a whole native file empties it in one step.
uint32_t UpdateRun::empty_target() {
    FILEOBJECT* f = target_;
    CHECKFILEACCESS(f, NEED_FULL | NEED_EXCLUSIVE);
    WINDOWCONTEXT* w = qx::records::window_of(f);
    try {
        EMPTYFILE(f);
        if (w && w->form) qx::exchange::g_above.count_form_change(w, 1);
        flush(f);
    } catch (...) {
        // The file is given back to the other users before the error goes on.
        catch_errors(TRAP_CALLBACK, [f] { RESTORESHAREMODE(f); });
        throw;
    }
    RESTORESHAREMODE(f);
    if (w == CURWINDOW) clear_output_area();
    if (f->state == FS_READY && READRECORD(f, f->current_index, nullptr, 0x10001) == 0)
        if (uint16_t e = FILENEWREC(f, NR_BLANK | NR_RELEASE)) raise_file_error(f, e);
    return 1;
}

void UpdateRun::prepare_files() {
    // The list is emptied at the end of every run.
    LISTHEAD* list = &g_buffers.query_files;
    if (LISTINIT(list, sizeof(QFILENODE), LIST_ZEROFILL, MAINHEAP)) raise_error(qx::msg::kInsufficientMemory);
    // The statements of a delete or insert update mark their files too.
    MARKQFILE(q_, CBS_MARK_FIELDS | CBS_PAST_COLON);
    if (q_->kind != QK_UPDATE)
        CBNDSTAT(statements_, CBS_MARK_FIELDS | CBS_PAST_COLON, CURWINDOW ? CURWINDOW->current_file : nullptr);
    ORDERQFILE(&WINDOWLIST, list);
    if (q_->kind == QK_INSERT_UPDATE && list->count > 1 && reinterpret_cast<QFILENODE*>(list->first)->file == target_)
        LISTMOVEAFTER(list, list->first, list->last);
    for (LISTNODE* n = list->first; n; n = n->next) {
        FILEOBJECT* f = reinterpret_cast<QFILENODE*>(n)->file;
        bool assigned = false;
        for (FILEOBJECT* a : assigned_) assigned = assigned || a == f;
        if (q_->kind == QK_INSERT_UPDATE && f == target_) continue;
        levels_.push_back(Level{f, assigned, false, false, QS_NEXT, {}, 0, assigned, {}, 0});
    }
    // An insert update whose only file is its target walks the records
    // present when it began, never those it adds.
    if (levels_.empty() && target_) levels_.push_back(Level{target_, false, false, false, QS_NEXT, {}, 0, true, {}, 0});
}

// A file walked within its selection range: the optimiser knows no ranges.
bool has_range(FILEOBJECT* f) {
    const SELRANGE& r = f->host.range;
    return r.key_field && f->current_index && f->current_index->key_field == r.key_field && r.bits;
}

// A replace update of the optimiser's kind has its statements checked and
// the optimiser's area prepared, so that what the optimiser refuses in the
// condition reaches the program. True when the optimiser walks the
// records; a file walked within a selection range keeps the plain walk.
bool UpdateRun::prepare_optimiser() {
    if (!(q_->options & QO_OPTIMIZE) || q_->kind != QK_UPDATE) return false;
    AssignmentMarks marks;
    if (!mark_assignments(statements_)) return false;
    std::vector<FILEOBJECT*> files;
    bool ranged = false;
    for (LISTNODE* n = g_buffers.query_files.first; n; n = n->next) {
        FILEOBJECT* f = reinterpret_cast<QFILENODE*>(n)->file;
        if (!(f->host.query & FHQ_USED)) continue;
        if (files.size() == kMaxOptimisedFiles) return false;
        ranged = ranged || has_range(f);
        files.push_back(f);
    }
    files.push_back(nullptr);
    marks.mark_indexes();
    QOPTAREA* area = nullptr;
    uint16_t error = 0;
    if (QOPTPREPARE(condition_ ? condition_ : "", &q_->order, files.data(), 1, &area, &order_delivered_, &error))
        raise_error(error);
    if (uint16_t e = SETQUERYOPT(area)) {
        QOPTFREE(area);
        raise_error(e);
    }
    if (ranged || files.size() < 2) return false;
    optimised_ = files;
    return true;
}

// The records come from the optimiser: each combination that satisfies the
// condition gets the statements, then every changed record is stored, from
// the last file to the first.
void UpdateRun::run_optimised() {
    g_query_flags |= RF_UPDATING;
    read_pending_ = selected_pending_ = 0;
    QOPTAREA* area = g_buffers.optimiser;
    const size_t count = optimised_.size() - 1;
    // The record of each file stored last, so that a record met in several
    // combinations in a row counts once.
    std::vector<int32_t> last(count, 0);
    std::vector<uint32_t> pass(count, 0);
    auto qfile = [&](FILEOBJECT* f) -> QOPTFILE* {
        for (uint16_t i = 0; i < area->file_count; ++i)
            if (area->files[i].file == f) return &area->files[i];
        return nullptr;
    };
    uint16_t error = 0;
    uint16_t r = 0;
    while ((r = QOPTNEXT(area, &error, QUERYPOLL)) == 2) {
        run_statements(statements_);
        for (size_t i = count; i-- > 0;) {
            FILEOBJECT* f = optimised_[i];
            bool assigned = false;
            for (FILEOBJECT* a : assigned_) assigned = assigned || a == f;
            if (!assigned) continue;
            CHECKRECORD(f);
            const int32_t id = f->current_record;
            if (uint16_t e = STORERECORD(f, 0)) raise_file_error(f, e);
            any_changed_ = true;
            QOPTFILE* qf = qfile(f);
            const uint32_t passes = qf ? qf->passes : 0;
            if (id != last[i] || passes != pass[i] || id <= 0) ++count_;
            last[i] = f->current_record;
            pass[i] = passes;
        }
        count_read(true);
    }
    if (r == 8) raise_error(error);
}

void UpdateRun::lock_files() {
    for (const Level& level : levels_) {
        FILEOBJECT* f = level.file;
        const bool shared_write = (f->share & SH_WRITE) && !(f->share & SH_EXCLUSIVE);
        const bool outside = (f->share & (SH_DBASE | SH_SQL)) && !(f->share & SH_LOCAL);
        if ((shared_write || outside) && !(f->access & kAccessFileLocked)) LOCKDBFILE(f);
    }
}

void UpdateRun::remember_key(Level& level) {
    level.key_length = 0;
    if (!level.assigned || !level.file->current_index) return;
    KEYIMAGE key{0, level.key};
    if (FILEKEYFROMINDEX(level.file->current_index, &key) == 0) level.key_length = key.length;
}

bool UpdateRun::step(Level& level, uint16_t code) {
    bool got;
    if (level.from_list) {
        if (code == QS_FIRST) {
            level.snapshot.clear();
            for (uint16_t more = QUERYFILESTEP(level.file, QS_FIRST); more; more = QUERYFILESTEP(level.file, QS_NEXT))
                level.snapshot.push_back(level.file->current_record);
            level.at = 0;
        } else {
            ++level.at;
        }
        got = level.at < level.snapshot.size();
        if (got) {
            CURSORREC* c = level.file->current_cursor;
            DISCARDNEWRECORD(level.file, c);
            uint16_t e = FILECURSORGOTO(c, level.snapshot[level.at]);
            if (!e) e = FILESETCURSOR(level.file, c);
            if (e) raise_file_error(level.file, e);
        }
    } else {
        got = QUERYFILESTEP(level.file, code);
    }
    level.next = QS_NEXT;
    level.changed = level.selected = false;
    if (got) remember_key(level);
    return got;
}

void UpdateRun::store_if_changed(Level& level) {
    if (!level.changed) return;
    FILEOBJECT* f = level.file;
    CHECKRECORD(f);
    if (f->current_index && level.key_length) {
        uint8_t bytes[KEYIMAGE_MAX + 1] = {};
        KEYIMAGE now{0, bytes};
        const KEYIMAGE before{level.key_length, level.key};
        if (FILEKEYFROMINDEX(f->current_index, &now) == 0 && FILEKEYCOMPARE(&now, &before) != 0)
            level.next = QS_AFTER_CHANGE;
    }
    if (uint16_t e = STORERECORD(f, 0)) raise_file_error(f, e);
    level.changed = false;
    any_changed_ = true;
    ++count_;
}

void UpdateRun::delete_current(Level& level) {
    FILEOBJECT* f = level.file;
    if ((f->share & SH_WRITE) && !(f->share & SH_DENYWRITE) && !(f->access & kAccessFileLocked)) read_locked(f);
    if (uint16_t e = FILEDELETEREC(f, 0, f->current_index)) raise_file_error(f, e);
    level.next = QS_AFTER_CHANGE;
    any_changed_ = true;
    ++count_;
}

void UpdateRun::visit_combination(Level& inner) {
    if (!condition_true()) {
        count_read(false);
        return;
    }
    count_read(true);
    for (Level& level : levels_) level.selected = true;
    switch (q_->kind) {
        case QK_INSERT_UPDATE:
            if (uint16_t e = FILENEWREC(target_, NR_BLANK | NR_INITIAL | NR_RELEASE)) raise_file_error(target_, e);
            run_statements(statements_);
            CHECKRECORD(target_);
            if (uint16_t e = STORERECORD(target_, 0)) raise_file_error(target_, e);
            any_changed_ = true;
            ++count_;
            break;
        case QK_DELETE_UPDATE:
            if (inner.file == target_) delete_current(inner);
            break;
        default:
            run_statements(statements_);
            for (Level& level : levels_) level.changed = level.changed || level.assigned;
            break;
    }
    store_if_changed(inner);
}

void UpdateRun::walk(size_t depth) {
    Level& level = levels_[depth];
    const bool innermost = depth + 1 == levels_.size();
    for (bool got = depth == 0 || step(level, QS_FIRST); got; got = step(level, level.next)) {
        if (innermost) {
            visit_combination(level);
            continue;
        }
        walk(depth + 1);
        store_if_changed(level);
        if (q_->kind == QK_DELETE_UPDATE && level.selected && level.file == target_) delete_current(level);
    }
}

void UpdateRun::finish(bool flush_files) {
    g_query_flags &= uint16_t(~RF_UPDATING);
    CLEARLIST(&g_buffers.query_files);
    if (flush_files && any_changed_) flush_window_files();
    RESTOREALLSHAREMODES();
    report_progress(false);
    finish_group_filter();
}

uint32_t UpdateRun::run() {
    statements_ = q_->text[QT_COLUMNS];
    if (!statements_ || !*statements_) return 0;
    start_group_filter();
    struct EndFilter {
        bool armed = true;
        ~EndFilter() {
            if (armed) finish_group_filter();
        }
    } end_filter;
    condition_ = q_->text[QT_CONDITION] && *q_->text[QT_CONDITION] ? q_->text[QT_CONDITION] : nullptr;
    if (q_->kind == QK_DELETE_UPDATE || q_->kind == QK_INSERT_UPDATE) {
        FIELDREC* field = leading_field(statements_);
        if (!field || !field->file) raise_error(qx::msg::kNoFileSelected);
        target_ = field->file;
    }
    if (q_->kind == QK_DELETE_UPDATE) {
        const bool native = !(target_->share & (SH_DBASE | SH_SQL));
        if (!condition_ && native) return ask(20015) ? empty_target() : 0;
        if (!ask(20014)) return 0;
        CHECKFILEACCESS(target_, NEED_FULL);
    }
    // The leading field of a delete or insert update names its target.
    if (q_->kind == QK_UPDATE) assigned_ = assigned_files(statements_);
    end_filter.armed = false;
    // Every way out clears the run's flag, the files' locks and the filter.
    try {
        prepare_files();
        if (prepare_optimiser()) {
            if (q_->kind == QK_UPDATE) lock_files();
            break_requested(0x0100);
            run_optimised();
            finish(true);
            FREEQUERYOPT();
            return count_;
        }
        COMPILEQUERYCOND(q_);
        compiled_ = compiled_condition(q_);
        if (q_->kind == QK_UPDATE) lock_files();
        break_requested(0x0100);
        if (levels_.empty() || !step(levels_[0], QS_FIRST)) {
            finish(false);
            FREEQUERYOPT();
            forget_condition(q_);
            return 0;
        }
        g_query_flags |= RF_UPDATING;
        walk(0);
        finish(true);
    } catch (...) {
        catch_errors(TRAP_CALLBACK, [this] { finish(false); });
        FREEQUERYOPT();
        forget_condition(q_);
        throw;
    }
    FREEQUERYOPT();
    forget_condition(q_);
    return count_;
}

// UPDATE FORM [ROW n or DROW block, n] [references]: new records for an
// empty row of a block; references that follow are passed over.
void update_form() {
    accept_keyword(TK_FORM);
    if (accept_keyword(TK_LIST)) return qx::exchange::g_above.update_form_list();
    if (!CURWINDOW || !CURWINDOW->form) raise_error(msg::kInvalidFormFile);
    std::string block;
    int32_t n = 0;
    if (qx::exchange::g_above.read_row_clause(&block, &n)) qx::exchange::g_above.update_form_row(block.c_str(), n);
    while (!no_more_clauses()) {
        FIELDREC* field = nullptr;
        VARRECORD* variable = nullptr;
        uint32_t element = 0;
        read_field_or_variable(&field, &variable, &element);
        if (!take_comma()) break;
    }
}

// The UPDATE statement: UPDATE alone runs the program's update buffer; UPDATE
// assignments [WHERE condition] [END [UPDATE]] runs an update of its own.
}  // namespace

void STMTUPDATE() {
    const char* p = program_pointer();
    if (token_at(p) == TK_FORM) {
        update_form();
        return;
    }
    if (no_more_clauses() || accept_keyword(TK_END)) {
        accept_keyword(TK_UPDATE);
        if (g_buffers.update_buffer) RUNUPDATEQUERY(g_buffers.update_buffer);
        return;
    }
    QUERYRECORD* q = nullptr;
    if (uint16_t e = QRYNEWQUERY(&g_buffers.queries, QK_UPDATE, &q, query_report_host())) raise_error(e);
    struct Free {
        QUERYRECORD* q;
        ~Free() { QRYFREEQUERY(&g_buffers.queries, q); }
    } free_query{q};
    if (uint16_t e = QRYSETBUFFERS(q)) raise_error(e);
    auto clause = [&](uint16_t which, uint16_t flags) {
        const char* end = CBNDSTAT(p, flags, nullptr);
        const size_t n = size_t(end - p);
        if (n > q->capacity[which]) raise_error(qx::msg::kStringTooLong);
        std::memcpy(q->text[which], p, n);
        q->text[which][n] = 0;
        p = end;
    };
    clause(QT_COLUMNS, CBS_PAST_COLON | CBS_CLAUSES);
    if (at_token(p, TK_WHERE)) clause(QT_CONDITION, CBS_CLAUSES);
    const char* after_end = p;
    if (at_token(after_end, TK_END) && at_token(after_end, TK_UPDATE)) p = after_end;
    const char* after = p;
    resume_at(after);
    RUNUPDATEQUERY(q);
    return_to(after);
}

}  // namespace qx::exchange

using namespace qx::exchange;

extern "C" {

uint16_t QUERYFILESTEP(FILEOBJECT* file, uint16_t code) {
    const SELRANGE& r = file->host.range;
    const bool ranged = r.key_field && file->current_index && file->current_index->key_field == r.key_field;
    if (code == QS_FIRST) return ranged && (r.bits & kRangeStart) ? range_start(file) : READRECORD(file, file->current_index, nullptr, QS_FIRST);
    uint16_t read = QS_NEXT;
    if (code == QS_AFTER_CHANGE) read = code;
    else if (ranged && (r.bits & kRangeEqual)) read = kReadNextSame;
    if (!READRECORD(file, file->current_index, nullptr, read)) return 0;
    return ranged && past_end(file) ? 0 : 1;
}

uint32_t RUNUPDATEQUERY(QUERYRECORD* query) {
    if (!query) return 0;
    UpdateRun run(query);
    return run.run();
}

}  // extern "C"
