// Import into a database file: the consumer of every import whose target is
// a database file. It defines a new file from the source's field
// definitions (or pairs them with an open file's fields), makes its index,
// converts and stores the records, and settles records that break a unique
// index by the job's rule. Cell references name spreadsheet ranges.
#include <cstring>
#include <string>
#include <vector>

#include "exchange/importexport/importexport.h"
#include "qx/msgnum.h"
#include "exchange/filedialogs/filedialogs.h"
#include "records/records.h"
#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/recordreads.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/errortext.h"
#include "qx/fe_expr.h"
#include "qx/fe_recordops.h"
#include "qx/fe_records.h"
#include "qx/resources.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"

using namespace qx::host;
using namespace qx::exchange::ie;

namespace {

// Largest column number CELLREFTEXT writes; any larger column is written as this one.
constexpr uint16_t kMaxCell = 17576;
constexpr uint16_t kMaxRow = 9999;

// One field of an open file, in the form the job's field list expects. The link member comes
// first, so the node can be chained through the job's LISTHEAD.
struct FieldNode {
    LISTNODE link;
    IEFIELDDEF def;
};

// A value taken from a record, its text kept.
struct Taken {
    FIELDREC* field;
    DMLVALUE value;
    std::string text;
};

bool is_text(const FIELDREC* f) { return (f->attr & FA_TYPEMASK) == FA_TEXT; }
bool is_number_type(uint16_t t) { return t == FA_REAL || t == FA_INT16 || t == FA_INT32; }

// The current record's non-empty values (key fields of the skipped indexes left out).
std::vector<Taken> take_values(FILEOBJECT* file, const std::list<INDEXREC*>* skip, uint16_t* error) {
    // Fields without values, calculated fields and the key fields of the indexes in skip are
    // passed over. A value of any type other than text, number, date or time sets error and is
    // left out, while the other values still go into the result.
    std::vector<Taken> out;
    for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f)) {
        if (f->attr & (FA_NOVALUE | FA_CALCULATED)) continue;
        bool key = false;
        if (skip)
            for (INDEXREC* ix : *skip) key = key || ix->key_field == f;
        if (key) continue;
        Taken t{f, {}, {}};
        value_of_field(&t.value, f, 0);
        const uint16_t type = t.value.type & 0x3F;
        if (type == DML_TEXT) {
            t.text.assign(t.value.v.str.text ? t.value.v.str.text : "", t.value.v.str.len);
        } else if (type != DML_FLOAT && type != DML_INTEGER && type != DML_LONG && type != DML_DATE &&
                   type != DML_TIME) {
            if (error) *error = qx::msg::kDataTypesDontMatch;
            continue;
        }
        out.push_back(std::move(t));
    }
    // The string pointers are set only after every push_back, because growing the vector moves the
    // Taken objects, and a short string's characters move with them.
    for (Taken& t : out)
        if ((t.value.type & 0x3F) == DML_TEXT) {
            t.value.v.str.text = t.text.data();
            t.value.v.str.len = uint16_t(t.text.size());
        }
    return out;
}

// Makes an existing record current (locked first in a shared file): its
// cursor, to be freed by the caller.
uint16_t go_to(FILEOBJECT* file, int32_t id, CURSORREC** out) {
    *out = nullptr;
    // The record is locked only when the share bits call for it, under the same test that leave
    // and merge_into_existing use to unlock it. On any failure the new cursor is freed and out
    // stays null.
    CURSORREC* c = nullptr;
    if (uint16_t e = FILENEWCURSOR(file, &c)) return e;
    uint16_t e = FILECURSORGOTO(c, id);
    if (!e && (file->share & 0x0F) != 0x0F && !(file->share & SH_DENYWRITE)) e = FILELOCKREC(file, id);
    if (!e) e = FILESETCURSOR(file, c);
    if (e) {
        FILEFREECURSOR(c);
        return e;
    }
    *out = c;
    return 0;
}

// Makes the back cursor current again. For a record visited with go_to, it also unlocks the record
// under the same share test and frees its cursor; a null visited only restores the cursor.
void leave(FILEOBJECT* file, CURSORREC* back, CURSORREC* visited) {
    FILESETCURSOR(file, back);
    if (visited) {
        if ((file->share & 0x0F) != 0x0F && !(file->share & SH_DENYWRITE)) FILEUNLOCKREC(file, visited->record_id, 0);
        FILEFREECURSOR(visited);
    }
}

// One run of IMPORTTODBFILE.
class Import {
public:
    // Holds one job's state: the target file, the field each source column fills, and flags that
    // tell finish what to undo. The registry is shared with ASKCONFLICT, which reads its
    // conflicts.
    explicit Import(IEJOB* job) : job_(job), reg_(registry()) {}

    // body runs under catch_errors, so a raised error ends it. The error is then logged, and kept
    // as the result only when nothing was recorded yet; finish always runs to discard, close or
    // restore what body left.
    uint16_t run() {
        const uint16_t caught = catch_errors(TRAP_CALLBACK, [this] { body(); });
        if (caught && !last_) last_ = IELOGERROR(0, QXGETERRORTEXT(), caught & ERR_NUMBER) ? caught & ERR_NUMBER : 0;
        finish();
        return last_;
    }

private:
    // Logs an error: true when the job must stop.
    bool log(int32_t record, const char* name, uint16_t number) {
        // A zero number is no error. A nonzero answer from IELOGERROR both stops the job and
        // becomes its result.
        if (!number) return false;
        const uint16_t r = IELOGERROR(record, name, number);
        if (r) last_ = r;
        return r != 0;
    }
    // An error raised by the file layer, logged with its insert text.
    bool log_caught(int32_t record, uint16_t caught) {
        // The text from QXGETERRORTEXT is logged as the name the error concerns; an empty text is
        // logged as no name.
        if (!caught) return false;
        const std::string text = QXGETERRORTEXT();
        return log(record, text.empty() ? nullptr : text.c_str(), caught & ERR_NUMBER);
    }

    // The order matters. A merge must know its file before the source's init sees the field list.
    // The fields must exist before the new file's indexes and data file are made. Unique indexes
    // are opened for duplicates before any record arrives.
    void body() {
        const bool merge = job_->options & IE_MERGE;
        if (merge && !merge_setup()) return;
        if (log(0, nullptr, job_->ops.init(job_))) return;
        init_ran_ = true;
        if (!merge && !new_file()) return;
        if (!define_fields(merge)) return;
        // With no field defined, the job stops in a merge and in a new file alike, with
        // kFieldNotDefined as the result unless one was already set.
        if (!NEXTVIEWFIELD(file_, nullptr)) {
            log(0, file_->name, qx::msg::kFieldNotDefined);
            if (!last_) last_ = qx::msg::kFieldNotDefined;
            return;
        }
        if (!merge && !make_ready()) return;
        open_for_duplicates();
        if (log(0, nullptr, job_->ops.prepare_for_data(job_))) return;
        records();
    }

    bool merge_setup() {
        // The file comes from the job, else from the current window. When a target name is given,
        // the open file whose name is that target's base is used instead: "C:\DATA\CUST.DB"
        // becomes "CUST", cut at the last \, : or / and at the first dot, then uppercased.
        file_ = job_->import_file;
        WINDOWCONTEXT* w = qx::records::current_window();
        if (!file_) {
            if (!w || !w->current_file) {
                log(0, nullptr, qx::msg::kMergeRequiresAnOpenFile);
                if (!last_) last_ = qx::msg::kMergeRequiresAnOpenFile;
                return false;
            }
            file_ = w->current_file;
            if (job_->target_name[0]) {
                std::string base = job_->target_name;
                const size_t slash = base.find_last_of("\\:/");
                if (slash != std::string::npos) base = base.substr(slash + 1);
                const size_t dot = base.find('.');
                if (dot != std::string::npos) base.resize(dot);
                STRUPPER(base.data());
                file_ = qx::records::find_open_file(w, base.c_str());
                if (!file_) {
                    qx::host::raise_error_text(base.c_str(), qx::msg::kNotAnOpenFile);
                }
            }
        }
        SETCURFILE(file_);
        // Each visible field of the file is described in the job's field list so the source can
        // match its data to it; a text field's count of 0 is given as 1.
        for (FIELDREC* f = NEXTVIEWFIELD(file_, nullptr); f; f = NEXTVIEWFIELD(file_, f)) {
            FieldNode n{};
            n.def.name = f->name;
            n.def.attr = f->attr;
            n.def.display_width = f->display_width;
            n.def.count = 1;
            if (is_text(f)) {
                n.def.width = f->format.text.length;
                n.def.text_case = f->format.text.flags;
                n.def.count = f->format.text.count ? f->format.text.count : 1;
            } else if ((f->attr & FA_TYPEMASK) & (FA_DATE | FA_TIME)) {
                n.def.date_format = f->format.date;
            } else {
                n.def.num_format = f->format.num;
            }
            nodes_.push_back(n);
        }
        link_nodes();
        return true;
    }

    // Chains nodes_ into the job's field list in order. The pointers point into the vector, so
    // nodes_ must not grow afterwards, and finish empties the list before the vector is destroyed.
    void link_nodes() {
        job_->field_list = LISTHEAD{};
        for (size_t i = 0; i < nodes_.size(); ++i) {
            nodes_[i].link.prev = i ? &nodes_[i - 1].link : nullptr;
            nodes_[i].link.next = i + 1 < nodes_.size() ? &nodes_[i + 1].link : nullptr;
        }
        if (nodes_.empty()) return;
        job_->field_list.first = &nodes_.front().link;
        job_->field_list.last = &nodes_.back().link;
        job_->field_list.count = uint32_t(nodes_.size());
    }

    // The new file's object, named after the target or the source.
    bool new_file() {
        // Without a target name, the source's base name is used, without directory or extension.
        std::string name = job_->target_name;
        if (name.empty()) {
            char dir[128] = {}, file[64] = {}, base[64] = {}, ext[16] = {};
            PATHSPLIT(job_->source_name, dir, file, base, ext);
            name = base;
        }
        const uint16_t e = catch_errors(TRAP_CALLBACK, [&] { file_ = NEWFILEOBJECT(name.c_str()); });
        if (e) {
            file_ = nullptr;
            log_caught(0, e);
            if (!last_) last_ = e & ERR_NUMBER;
            return false;
        }
        // created_ tells finish to free this file if it never became ready.
        created_ = true;
        return true;
    }

    bool define_fields(bool merge) {
        // columns_ gets one entry for each definition the source was asked for, null where no
        // field takes it, so one_record reads data fields and file fields in step. In a merge,
        // definitions are paired with the file's fields in view order, and the loop ends when the
        // file has no more fields.
        FIELDREC* target = nullptr;
        for (uint32_t i = 0; i < job_->field_count; ++i) {
            if (merge) {
                target = NEXTVIEWFIELD(file_, target);
                if (!target) {
                    // When the file has no field at all, one definition is requested and logged as
                    // not defined if the source gave it.
                    if (columns_.empty()) {
                        IEFIELDDEF def{};
                        if (!job_->ops.define_field(job_, &def)) log(0, def.name, qx::msg::kFieldNotDefined);
                    }
                    break;
                }
            }
            IEFIELDDEF def{};
            if (uint16_t e = job_->ops.define_field(job_, &def)) {
                // A definition error that does not stop the job still takes its slot, keeping the
                // later columns aligned.
                if (log(0, nullptr, e)) return false;
                columns_.push_back(merge ? target : nullptr);
                continue;
            }
            if (merge) {
                columns_.push_back(target);
                continue;
            }
            char name[32] = {};
            // The name is cut to 30 characters, and MAKEFIELDNAME gets the 1-based column number
            // with it.
            std::strncpy(name, def.name ? def.name : "", 30);
            FIELDREC* field = nullptr;
            const uint16_t e = catch_errors(TRAP_CALLBACK, [&] {
                MAKEFIELDNAME(file_, name, uint16_t(i + 1));
                field = ADDFIELDBYNAME(file_, name);
            });
            if (e) {
                if (log(0, def.name, e & ERR_NUMBER)) return false;
                columns_.push_back(nullptr);
                continue;
            }
            set_from_definition(field, def);
            columns_.push_back(field);
        }
        return true;
    }

    void set_from_definition(FIELDREC* field, const IEFIELDDEF& def) {
        // The field keeps only the type and external bits of the definition and starts without a
        // value; a type not handled below becomes text.
        const uint16_t type = def.attr & FA_TYPEMASK;
        std::memset(&field->format, 0, sizeof field->format);
        field->attr = uint16_t((def.attr & (FA_TYPEMASK | FA_EXTERNAL)) | FA_NOVALUE);
        switch (type) {
        case FA_TEXT:
            field->format.text.length = def.width ? def.width : 1;
            field->format.text.flags = def.text_case;
            // A single response is stored as a count of 0.
            field->format.text.count = def.count > 1 ? def.count : 0;
            break;
        case FA_REAL:
        case FA_INT16:
        case FA_INT32:
            field->format.num = def.num_format;
            // A format without integer places (the session's default) gets
            // as many as the source's widest value has characters.
            if (!field->format.num.int_digits)
                field->format.num.int_digits = uint8_t(def.width < 1 ? 1 : def.width > 15 ? 15 : def.width);
            break;
        case FA_DATE:
        case FA_TIME: field->format.date = def.date_format; break;
        default:
            field->attr = FA_TEXT | FA_NOVALUE;
            field->format.text.length = def.width ? def.width : 1;
            break;
        }
        // The row is the field's place among the file's fields, counted from 0 and capped at 255;
        // next_row is kept past the highest row used.
        const uint32_t position = file_->fields.count ? file_->fields.count - 1 : 0;
        field->row = uint8_t(position > 255 ? 255 : position);
        if (field->row >= file_->next_row) file_->next_row = uint16_t(field->row + 1);
        FILEFIELDSIZE(field);
        SETFIELDCOLWIDTH(field);
    }

    bool make_ready() {
        // Index creation is retried while the user answers the message box with anything other
        // than 1. Under a running program, or after an answer of 1, the error is logged. The
        // import then goes on without those indexes unless the log stops it or the error is fatal.
        for (;;) {
            const uint16_t e = CREATEIMPORTINDEXES(file_);
            if (!e) break;
            if (!program_running()) {
                const std::string first = qx::load_oem_string(21941), second = qx::load_oem_string(21942);
                if (show_message_box(reinterpret_cast<uintptr_t>(first.c_str()), reinterpret_cast<uintptr_t>(second.c_str()),
                               MBS_YESNO) != 1)
                    continue;
            }
            const std::string text = QXGETERRORTEXT();
            if (log(0, text.empty() ? nullptr : text.c_str(), e) || is_fatal(e)) {
                if (!last_) last_ = e;
                return false;
            }
            break;
        }
        // Errors raised while the data file is made are caught here; ready_ then stays false, so
        // finish frees the file.
        const uint16_t e = catch_errors(TRAP_CALLBACK, [&] { MAKENEWDATAFILE(file_); });
        if (e) {
            log_caught(0, e);
            if (!last_) last_ = e & ERR_NUMBER;
            return false;
        }
        ready_ = true;
        // The window shows the new file in its titles; its definition is
        // listed among the recent files.
        notify_window_change(qx::records::current_window(), 1);
        remember_recent_file(GETFILEPARTNAME(file_, 1), 8, 0);
        return true;
    }

    // Unique indexes take duplicates while the job runs.
    void open_for_duplicates() {
        // Each unique index is listed in the registry and reopened to take duplicates. A colliding
        // new record can then be held while find_conflicts looks up its keys, and finish makes the
        // indexes unique again.
        for (LISTNODE* n = file_->indexes.first; n; n = n->next) {
            auto* ix = reinterpret_cast<INDEXREC*>(n);
            if (!ix->unique && !(ix->flags & IX_UNIQUE)) continue;
            reg_->unique_indexes.push_back(ix);
            if (uint16_t e = reopen(file_, ix, false)) log(0, ix->name, e);
        }
    }

    // Closes and opens an index again, unique or taking duplicates; the
    // record layout is ended around it.
    static uint16_t reopen(FILEOBJECT* file, INDEXREC* ix, bool unique) {
        // When the file holds a record layout, it is ended first and laid out again afterwards.
        // The first error among close, open and layout is returned, and set_unique runs even when
        // the close failed.
        const bool records = (file->state & FS_RECORDS) != 0;
        if (records)
            if (uint16_t e = FILEENDRECORDS(file)) return e;
        uint16_t e = ix->state == 7 ? FILECLOSEINDEX(ix) : 0;
        set_unique(ix, unique);
        if (!e) e = FILEOPENINDEX(ix);
        if (records) {
            const uint16_t l = FILELAYOUTREC(file);
            if (!e) e = l;
        }
        return e;
    }

    static void set_unique(INDEXREC* ix, bool on) {
        // The unique value, the index flag and the key field's attribute are changed together, so
        // a later FILEWRITEDEF writes a consistent definition.
        if (on) {
            ix->unique = 0x4000;
            ix->flags |= IX_UNIQUE;
            if (ix->key_field) ix->key_field->attr |= FA_UNIQUE;
        } else {
            ix->unique = 0;
            ix->flags &= uint16_t(~IX_UNIQUE);
            if (ix->key_field) ix->key_field->attr &= uint16_t(~FA_UNIQUE);
        }
    }

    void records() {
        // Records are numbered from 1 for the log. A normal end leaves kEndOfFile as the result; a
        // preamble error skips that record unless the log stops the job.
        uint32_t since_check = 0;
        int last_outcome = -1;
        for (int32_t rec = 1;; ++rec) {
            const uint16_t pre = job_->ops.data_preamble(job_);
            if (pre == qx::msg::kEndOfFile) {
                if (!last_) last_ = qx::msg::kEndOfFile;
                break;
            }
            if (pre) {
                if (log(rec, nullptr, pre)) return;
                continue;
            }
            bool stored = false;
            if (!one_record(rec, &stored)) return;
            if (log(rec, nullptr, job_->ops.data_postamble(job_))) return;
            break_requested(uint16_t(0x400 | 1));
            if (stored) break_requested(uint16_t(0x200 | 1));
            const int outcome = stored ? 1 : 0;
            // The break test runs on every tenth record and whenever the outcome changes between
            // stored and not stored; the first record always triggers it.
            if (++since_check >= 10 || outcome != last_outcome) {
                since_check = 0;
                if (break_requested(0x0800 | 0) == 11 || break_requested(0) == 11) {
                    log(rec, nullptr, qx::msg::kBreak);
                    if (!last_) last_ = qx::msg::kBreak;
                    return;
                }
            }
            last_outcome = outcome;
        }
    }

    // Reads, settles and stores one record: false when the job must stop.
    bool one_record(int32_t rec, bool* stored) {
        if (file_->session) file_->session->error_text[0] = 0;
        if (uint16_t e = FILENEWREC(file_, NR_BLANK | NR_INITIAL | NR_RELEASE)) return !log(rec, nullptr, e);
        // The new record stays pending until it is stored or discarded, so finish can discard it
        // if the job stops in between.
        pending_ = true;
        for (FIELDREC* f : columns_) {
            IEVALUE value{};
            const uint16_t e = job_->ops.data_field(job_, &value);
            // kFieldNotDefined from the source ends this record's fields early; the fields not
            // reached stay blank.
            if (e == qx::msg::kFieldNotDefined) break;
            if (e) {
                if (log(rec, f ? f->name : nullptr, e)) return false;
                continue;
            }
            // Columns without a field, and values marked empty or absent, leave the field blank.
            if (!f || (value.attr & IE_NOVALUE) || !value.value) continue;
            if (!assign(rec, f, value)) return false;
            if (is_text(f) && f->value && f->value[0] == 0xFF) f->value[0] = ' ';
        }
        // A record that fails the file's filter is dropped without a log entry and counts as not
        // stored.
        if (file_->host.condition && !record_passes_filter(file_)) {
            discard();
            return true;
        }
        if (!find_conflicts(rec)) return false;
        if (!reg_->conflicts.empty()) {
            // Rule 5 asks the user through ASKCONFLICT. Rule 0 skips the record, 1 replaces the
            // existing records, 3 turns the indexes into duplicate indexes and 4 merges into the
            // existing record. Any other answer discards the record and stops the job with kBreak.
            const uint16_t rule = job_->conflict_rule == 5 ? ASKCONFLICT(file_) : job_->conflict_rule;
            bool go_on = true;
            switch (rule) {
            case 0:
                discard();
                go_on = !log(rec, nullptr, qx::msg::kUniqueIndexConflictRecordSkipped);
                break;
            case 1: go_on = replace(rec, stored); break;
            case 3: go_on = duplicate(rec, stored); break;
            case 4: go_on = merge_into_existing(rec); break;
            default:
                discard();
                if (!last_) last_ = qx::msg::kBreak;
                go_on = false;
                break;
            }
            // Conflicts are kept for one record only, so the list is emptied for the next one.
            reg_->conflicts.clear();
            return go_on;
        }
        return store(rec, stored);
    }

    bool assign(int32_t rec, FIELDREC* f, const IEVALUE& value) {
        // value.value points to a 32-bit integer for time, date and long values, to a double for
        // real values, to a 16-bit integer for short values, and to text otherwise.
        DMLVALUE v{};
        const uint16_t type = value.attr & FA_TYPEMASK;
        switch (type) {
        case FA_TIME:
        case FA_DATE:
        case FA_INT32:
            v.type = type == FA_TIME ? DML_TIME : type == FA_DATE ? DML_DATE : DML_LONG;
            v.v.i32 = *static_cast<const int32_t*>(value.value);
            break;
        case FA_REAL:
            v.type = DML_FLOAT;
            v.v.real = *static_cast<const double*>(value.value);
            break;
        case FA_INT16:
            v.type = DML_INTEGER;
            v.v.i16 = *static_cast<const int16_t*>(value.value);
            break;
        default:
            v.type = DML_TEXT;
            v.v.str.text = static_cast<char*>(value.value);
            v.v.str.len = uint16_t(std::strlen(v.v.str.text));
            break;
        }
        // The conversion buffer is static and shared by every call.
        static char converted[4004];
        if (file_->session) file_->session->error_text[0] = 0;
        uint16_t e = FILECONVERTVALUE(&v, f, converted);
        if (!e) e = FILEASSIGNFIELD(f, 0, &v);
        // A failed assignment stops the job only when the log asks to stop and the error is fatal.
        // Otherwise the field stays blank and the record goes on.
        if (e) return !log(rec, f->name, e) || !is_fatal(e);
        const uint16_t ftype = f->attr & FA_TYPEMASK;
        // Text going into a date or time field counts as alike, and so does any number type going
        // into another. Text going into a number field, for example, is reported as converted when
        // errors are logged.
        const bool alike = type == ftype || (type == FA_TEXT && (ftype == FA_DATE || ftype == FA_TIME)) ||
                           (is_number_type(type) && is_number_type(ftype));
        if (!alike && (job_->report_flags & IE_LOG_ERRORS))
            log(rec, f->name, qx::msg::kFieldTypesDontMatchDataConverted);
        return true;
    }

    bool find_conflicts(int32_t rec) {
        // Each unique index is searched for the new record's key, with kEndOfFile meaning no
        // match. Matches are grouped by existing record, so a record that collides on two indexes
        // becomes one Conflict listing both.
        for (INDEXREC* ix : reg_->unique_indexes) {
            int32_t found = 0;
            const uint16_t e = FILEFINDKEY(ix, &found);
            if (e == qx::msg::kEndOfFile) continue;
            if (e) {
                if (log(rec, ix->name, e)) return false;
                continue;
            }
            Conflict* c = nullptr;
            for (Conflict& k : reg_->conflicts)
                if (k.record_id == found) c = &k;
            if (!c) {
                reg_->conflicts.push_back(Conflict{found, {}});
                c = &reg_->conflicts.back();
            }
            c->indexes.push_back(ix);
        }
        return true;
    }

    void discard() {
        FILEDISCARDNEW(file_);
        pending_ = false;
    }

    // Recalculates, checks and stores the new record.
    bool store(int32_t rec, bool* stored) {
        // Errors raised by CHECKRECORD are caught. The session's error text is cleared before each
        // step, so the text logged belongs to this record.
        if (file_->session) file_->session->error_text[0] = 0;
        uint16_t e = catch_errors(TRAP_CALLBACK, [&] { CHECKRECORD(file_); });
        if (!e) {
            if (file_->session) file_->session->error_text[0] = 0;
            e = STORERECORD(file_, 0);
            if (e) QXSETERRORTEXT(file_->session ? file_->session->error_text : nullptr, 0);
        }
        if (e) {
            discard();
            return !log_caught(rec, e);
        }
        pending_ = false;
        *stored = true;
        return true;
    }

    // Replace: the new record must pass its checks before the earlier
    // records that share its keys are deleted; otherwise they stay.
    bool replace(int32_t rec, bool* stored) {
        // The check runs first, so a record that fails it is discarded while the existing records
        // remain.
        if (uint16_t e = catch_errors(TRAP_CALLBACK, [&] { CHECKRECORD(file_); })) {
            discard();
            return !log_caught(rec, e);
        }
        // Each existing record is made current in turn; the new record's cursor is restored after
        // each visit, before the new record is finally stored.
        CURSORREC* fresh = file_->current_cursor;
        for (Conflict& c : reg_->conflicts) {
            CURSORREC* visited = nullptr;
            uint16_t e = go_to(file_, c.record_id, &visited);
            if (!e) {
                if (log(rec, c.indexes.front()->name, 308)) {
                    leave(file_, fresh, visited);
                    discard();
                    return false;
                }
                if (file_->session) file_->session->error_text[0] = 0;
                e = FILEDELETEREC(file_, 0, nullptr);
            }
            leave(file_, fresh, visited);
            // A failed deletion is logged against the existing record's id. When the job goes on,
            // the remaining conflicts are still handled.
            if (e && log(c.record_id, c.indexes.front()->name, e)) {
                discard();
                return false;
            }
        }
        return store(rec, stored);
    }

    // Duplicate: the colliding indexes become duplicate indexes for good.
    bool duplicate(int32_t rec, bool* stored) {
        // The listed test makes each index be handled once, even when two conflicts name it.
        for (Conflict& c : reg_->conflicts)
            for (INDEXREC* ix : c.indexes) {
                bool listed = false;
                for (INDEXREC* u : reg_->unique_indexes) listed = listed || u == ix;
                if (!listed) continue;
                if (log(rec, ix->name, qx::msg::kUniqueIndexConflictIndexConvertedToDuplicate)) {
                    discard();
                    return false;
                }
                reg_->unique_indexes.remove(ix);
                // The definition is written with the remaining unique indexes marked unique; their
                // marks are then cleared again, so the rest of the job still accepts duplicates.
                for (INDEXREC* u : reg_->unique_indexes) set_unique(u, true);
                if (file_->session) file_->session->error_text[0] = 0;
                const uint16_t e = FILEWRITEDEF(file_, 0);
                for (INDEXREC* u : reg_->unique_indexes) set_unique(u, false);
                if (e && log(rec, ix->name, e)) {
                    discard();
                    return false;
                }
            }
        return store(rec, stored);
    }

    // Merge: the existing record takes the new record's non-empty values
    // outside the colliding keys; the new record is not stored.
    bool merge_into_existing(int32_t rec) {
        // Only the first conflicting record is merged into. Its values are taken while the new
        // record is current, before that record is discarded, and the key fields of the colliding
        // indexes are left out so the existing keys stay.
        Conflict& first = reg_->conflicts.front();
        if (log(rec, first.indexes.front()->name, 438)) {
            discard();
            return false;
        }
        uint16_t taken_error = 0;
        std::vector<Taken> values = take_values(file_, &first.indexes, &taken_error);
        CURSORREC* fresh = file_->current_cursor;
        discard();
        CURSORREC* visited = nullptr;
        // An unsupported value type ends the merge before the existing record is touched.
        uint16_t e = taken_error ? taken_error : go_to(file_, first.record_id, &visited);
        if (!e)
            for (Taken& t : values) {
                e = FILEASSIGNFIELD(t.field, 0, &t.value);
                if (e) break;
            }
        if (!e) {
            if (file_->session) file_->session->error_text[0] = 0;
            e = STORERECORD(file_, 0);
        }
        if (visited) {
            if ((file_->share & 0x0F) != 0x0F && !(file_->share & SH_DENYWRITE))
                FILEUNLOCKREC(file_, visited->record_id, 0);
            FILESETCURSOR(file_, fresh);
            FILEFREECURSOR(visited);
        }
        // A merge never counts as stored. A zero error logs nothing, and the job goes on.
        return !log(first.record_id, nullptr, e);
    }

    void finish() {
        // A pending new record is discarded first, then a file that was created but never made
        // ready is freed, or a ready file is flushed.
        if (pending_ && file_) FILEDISCARDNEW(file_);
        if (created_ && !ready_ && file_) {
            FILECLOSEFREE(file_, 0);
            file_ = nullptr;
        } else if (ready_ || (file_ && file_->state == FS_READY)) {
            flush_file(file_);
        }
        // Indexes that fail to reopen as unique still get their unique marks back.
        for (INDEXREC* ix : reg_->unique_indexes)
            if (reopen(file_, ix, true)) set_unique(ix, true);
        reg_->unique_indexes.clear();
        reg_->conflicts.clear();
        // The field list points into nodes_, which dies with this object, so the job's copy is
        // cleared.
        job_->field_list = LISTHEAD{};
        if (init_ran_) job_->ops.cleanup(job_);
        // For a file left ready, the current record is read again through the current index, with
        // any raised error caught.
        if (file_ && file_->state == FS_READY)
            catch_errors(TRAP_CALLBACK, [&] { READRECORD(file_, file_->current_index, nullptr, 0x10001); });
    }

    IEJOB* job_;
    Registry* reg_;
    FILEOBJECT* file_ = nullptr;
    bool created_ = false, ready_ = false, init_ran_ = false, pending_ = false;
    uint16_t last_ = 0;
    std::vector<FieldNode> nodes_;
    std::vector<FIELDREC*> columns_;  // the field each requested definition fills (null: none)
};

}  // namespace

extern "C" {

uint16_t IMPORTTODBFILE(IEJOB* job) {
    // The registry holds the unique indexes and conflicts shared with ASKCONFLICT; without it the
    // import does not start.
    if (!registry()) return qx::msg::kInsufficientMemory;
    return Import(job).run();
}

uint16_t ASKCONFLICT(FILEOBJECT* file) {
    // The dialog shows each field as "name: value". It lists the new record first, then each
    // existing conflicting record once per colliding index; a record that cannot be reached is
    // left out.
    Registry* reg = registry();
    auto texts = [file] {
        std::vector<std::string> out;
        for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f)) {
            char text[4004] = {};
            // Text fields are read with room for their length plus one and other fields with 23,
            // never more than the buffer holds.
            const uint16_t width = is_text(f) ? uint16_t(f->format.text.length + 1) : 23;
            FILEVALUETEXT(f, 0, text, width < sizeof text ? width : uint16_t(sizeof text));
            out.push_back(std::string(f->name) + ": " + text);
        }
        return out;
    };
    reg->conflict_new = texts();
    reg->conflict_views.clear();
    CURSORREC* fresh = file->current_cursor;
    for (Conflict& c : reg->conflicts) {
        CURSORREC* visited = nullptr;
        if (go_to(file, c.record_id, &visited)) continue;
        const std::vector<std::string> existing = texts();
        for (INDEXREC* ix : c.indexes) reg->conflict_views.push_back(ConflictView{c.record_id, ix->name, existing});
        leave(file, fresh, visited);
    }
    const uint16_t answer = run_conflict_dialog();
    // The texts are needed only by the dialog and are cleared after it.
    reg->conflict_new.clear();
    reg->conflict_views.clear();
    return answer;
}

uint16_t CREATEIMPORTINDEXES(FILEOBJECT* file) {
    // A file without fields gets no index, and the file name is set as the error text.
    FIELDREC* first = NEXTVIEWFIELD(file, nullptr);
    if (!first) {
        QXSETERRORTEXT(file->name, 0);
        return qx::msg::kFieldNotDefined;
    }
    // A running program gets one index, on the first field.
    if (program_running()) {
        INDEXREC* index = nullptr;
        if (file->session) file->session->error_text[0] = 0;
        // The index is defined with 0 where the dialog path passes the unique choice, so under a
        // program it takes duplicates.
        if (uint16_t e = FILEDEFINEINDEX(file, first->name, nullptr, first->name, nullptr, 0, 0, 1, &index)) {
            QXSETERRORTEXT(first->name, 0);
            return e;
        }
        first->attr |= FA_INDEXED;
        file->current_index = index;
        return 0;
    }
    // The user marks the fields to index in the Index Definition dialog.
    if (!INDEXDEFDIALOG(file)) {
        // Cancelling clears every field's index marks, so no field stays marked without an index,
        // and the import stops with kBreak.
        for (LISTNODE* n = file->fields.first; n; n = n->next)
            reinterpret_cast<FIELDREC*>(n)->attr &= uint16_t(~(FA_INDEXED | FA_UNIQUE));
        return qx::msg::kBreak;
    }
    for (LISTNODE* n = file->fields.first; n; n = n->next) {
        auto* field = reinterpret_cast<FIELDREC*>(n);
        // FF_REBUILD is cleared on every field; fields that already have an index are not defined
        // again.
        field->flags = uint8_t(field->flags & ~FF_REBUILD);
        if (!(field->attr & FA_INDEXED) || field->index) continue;
        INDEXREC* index = nullptr;
        if (file->session) file->session->error_text[0] = 0;
        if (uint16_t e = FILEDEFINEINDEX(file, field->name, nullptr, field->name, nullptr,
                                         (field->attr & FA_UNIQUE) ? 1 : 0, 0, 1, &index)) {
            QXSETERRORTEXT(field->name, 0);
            return e;
        }
    }
    // The file is new: no form shows it yet.
    file->current_index = reinterpret_cast<INDEXREC*>(file->indexes.first);
    return 0;
}

// Column numbers are written as letters in base 26 without a zero digit. Column 28, row 5 gives c
// = 28 and letter (27 % 26) = 'B', then c = 27 / 26 = 1 and letter 'A', so "AB5". A row or column
// of 0 or less gives an empty string, and rows above 9999 are written as 9999.
void CELLREFTEXT(char* out, int16_t row, int16_t column) {
    out[0] = 0;
    if (row <= 0 || column <= 0) return;
    uint32_t c = uint16_t(column) > kMaxCell ? kMaxCell : uint16_t(column);
    const int r = row > kMaxRow ? kMaxRow : row;
    std::string letters;
    for (; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), char('A' + (c - 1) % 26));
    std::snprintf(out, 16, "%s%d", letters.c_str(), r);
}

// Leading spaces are skipped, and blank text gives -1 for both values. Letters in either case
// build the column and the digits after them build the row, each capped at 32767: "ab5" gives
// column 1 * 26 + 2 = 28 and row 5. Text after the digits is ignored, and missing letters or
// digits leave 0.
void PARSECELLREF(const char* text, int16_t* row, int16_t* column) {
    while (*text == ' ') ++text;
    if (!*text) {
        *row = *column = -1;
        return;
    }
    int32_t c = 0, r = 0;
    for (; *text; ++text) {
        char ch = *text;
        if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
        if (ch < 'A' || ch > 'Z') break;
        c = c * 26 + (ch - 'A' + 1);
        if (c > 32767) c = 32767;
    }
    for (; *text >= '0' && *text <= '9'; ++text) {
        r = r * 10 + (*text - '0');
        if (r > 32767) r = 32767;
    }
    *column = int16_t(c);
    *row = int16_t(r);
}

}  // extern "C"
