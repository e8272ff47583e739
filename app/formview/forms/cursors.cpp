// Index cursors of the storage driver, one wrapper per operation, each under
// the file's header lock; the index reader of a node; the record counts and
// the end flag of repeating blocks that DBCOUNT and EODB ask for.
#include "formview/forms/cursors.h"

#include <cstring>
#include <new>
#include <string>

#include "records/records.h"
#include "formview/forms/forms.h"
#include "formview/forms/rows.h"
#include "formview/views.h"
#include "ports/evaluation.h"
#include "qx/fe_driver.h"
#include "qx/errortext.h"
#include "qx/fe_records.h"
#include "qx/msgnum.h"

using namespace qx::host;

namespace {

template <typename T>
T* node_as(LISTNODE* n) {
    return reinterpret_cast<T*>(n);
}

constexpr uint16_t kEnd = qx::msg::kEndOfFile;
// The file is inside an update of its own: its header is held already.
constexpr uint16_t kAccessInUpdate = 0x0010;

FILEOBJECT* file_of(const INDEXCURSORREC* c) { return c && c->index ? c->index->file : nullptr; }

// The session's error text as it was before a cursor operation that went
// well: the header's update names the file there.
class KeptErrorText {
public:
    explicit KeptErrorText(FILEOBJECT* file) : session_(file ? file->session : nullptr) {
        if (session_) std::memcpy(text_, session_->error_text, sizeof text_);
    }
    void put_back() {
        if (session_) std::memcpy(session_->error_text, text_, sizeof text_);
    }

private:
    FILESESSION* session_;
    char text_[sizeof(FILESESSION::error_text)] = {};
};

// The common pattern: the header locked and read unless others may not write
// or the file holds it already, the operation, the header written and
// unlocked (its error replaces success, and for a seek the answer 10). A
// non-zero answer is raised, but 10 when the operation is a seek.
template <typename Op>
uint16_t under_header(FILEOBJECT* file, bool seek, Op op) {
    uint16_t result = 0;
    KeptErrorText kept(file);
    const uint16_t caught = catch_errors(TRAP_CALLBACK, [&] {
        const bool take = !(file->share & SH_DENYWRITE) && !(file->access & kAccessInUpdate);
        if (take)
            if (uint16_t e = FILEBEGINUPDATE(file, 1)) qx::records::raise_file_error(file, e);
        uint16_t r = op();
        if (take)
            if (uint16_t e = FILEENDUPDATE(file); e && (r == 0 || (seek && r == kEnd))) r = e;
        result = r;
    });
    // A caught error keeps its own number and goes on to the caller's trap.
    if (caught) raise_error(uint16_t(caught & 0x1FF));
    if (result && !(seek && result == kEnd)) qx::records::raise_file_error(file, result);
    kept.put_back();
    return result;
}

// The driver has the operation, and the cursor is open.
template <DRVSLOT S>
qx::fe::driver_proc_t<S> need(FILEOBJECT* file) {
    auto proc = qx::fe::driver<S>(file);
    if (!proc) qx::records::raise_file_error(file, qx::msg::kInvalidParameter);
    return proc;
}

// A step of the cursor whose end (10) is an answer, not an error.
uint16_t step_to(INDEXCURSORREC* c, uint16_t code) {
    if (!c || !c->handle) return 0;
    FILEOBJECT* file = file_of(c);
    auto move = need<DRV_IDXMOVE>(file);
    return under_header(file, true, [&] { return move(c->handle, code); });
}

}  // namespace

extern "C" {

void OPENINDEXCURSOR(FILEOBJECT* file, INDEXREC* index, void** handle) {
    *handle = nullptr;
    if (!file || !index) raise_error(qx::msg::kInvalidParameter);
    auto open = need<DRV_IDXOPEN>(file);
    void* made = nullptr;
    uint16_t result = 0;
    KeptErrorText kept(file);
    const uint16_t caught = catch_errors(TRAP_CALLBACK, [&] {
        const bool take = !(file->share & SH_DENYWRITE) && !(file->access & kAccessInUpdate);
        if (take)
            if (uint16_t e = FILEBEGINUPDATE(file, 1)) qx::records::raise_file_error(file, e);
        result = open(&file->driver_context, index, file->version, 0, nullptr, &made);
        if (take) {
            const uint16_t e = FILEENDUPDATE(file);
            // Opened, but the header not given back: the cursor goes again.
            if (e && !result) {
                if (auto close = qx::fe::driver<DRV_IDXCLOSE>(file)) close(made);
                made = nullptr;
                result = e;
            }
        }
    });
    if (caught) raise_error(uint16_t(caught & 0x1FF));
    if (result) qx::records::raise_file_error(file, result);
    kept.put_back();
    *handle = made;
}

void CLOSEINDEXCURSOR(INDEXCURSORREC* c) {
    if (!c || !c->handle) return;
    FILEOBJECT* file = file_of(c);
    auto close = need<DRV_IDXCLOSE>(file);
    void* handle = c->handle;
    c->handle = nullptr;
    under_header(file, false, [&] { return close(handle); });
}

void STEPINDEXCURSOR(INDEXCURSORREC* c, uint16_t code) {
    if (!c || !c->handle) return;
    FILEOBJECT* file = file_of(c);
    auto move = need<DRV_IDXMOVE>(file);
    under_header(file, false, [&] { return move(c->handle, code); });
}

uint16_t SEEKINDEXKEY(INDEXCURSORREC* c, const KEYIMAGE* key, int32_t record_id) {
    if (!c || !c->handle) return 0;
    FILEOBJECT* file = file_of(c);
    auto find = need<DRV_IDXFIND>(file);
    return under_header(file, true, [&] { return find(c->handle, key, uint32_t(record_id), 1); });
}

void SEEKINDEXNEAR(INDEXCURSORREC* c, const KEYIMAGE* key, int32_t record_id, uint16_t direction) {
    if (!c || !c->handle) return;
    FILEOBJECT* file = file_of(c);
    auto find = need<DRV_IDXFIND>(file);
    under_header(file, false, [&] { return find(c->handle, key, uint32_t(record_id), direction); });
}

void RANGEINDEXCURSOR(INDEXCURSORREC* c, const KEYIMAGE* low, const KEYIMAGE* high, uint32_t* count,
                      uint32_t** list) {
    if (!c || !c->handle) return;
    FILEOBJECT* file = file_of(c);
    auto range = need<DRV_IDXRANGE>(file);
    under_header(file, false, [&] { return range(c->handle, low, high, count, list); });
}

uint16_t FIELDINDEXKEY(FIELDREC* field, INDEXREC* index, KEYIMAGE* out) {
    if (!field || !index || !index->file) return qx::msg::kInvalidParameter;
    auto make = qx::fe::driver<DRV_KEYFROMVALUE>(index->file);
    if (!make) return qx::msg::kInvalidParameter;
    DMLVALUE value{};
    std::string text;
    const uint16_t e = catch_errors(TRAP_CALLBACK, [&] {
        value_of_field(&value, field, 1);
        if (value.type & DML_TEXT) {
            text.assign(value.v.str.text ? value.v.str.text : "", value.v.str.len);
            value.v.str.text = text.data();
        }
    });
    if (e) return e;
    return make(index, &value, out);
}

void COPYINDEXCURSOR(const INDEXCURSORREC* source, INDEXCURSORREC* destination, void* handle,
                     uint16_t copy_position) {
    *destination = *source;
    destination->link.next = nullptr;
    destination->link.prev = nullptr;
    if (source->handle) destination->handle = handle;
    if (!copy_position || !source->handle || !handle || !source->index) return;
    FILEOBJECT* file = file_of(source);
    auto save = qx::fe::driver<DRV_SAVEINDEXPOS>(file);
    auto restore = qx::fe::driver<DRV_RESTOREINDEXPOS>(file);
    if (!save || !restore) return;
    // The driver saves and restores an index's place: the two handles stand
    // in for the index's own in turn.
    uint8_t place[128] = {};
    INDEXREC through = *source->index;
    through.driver_handle = source->handle;
    if (save(&through, place)) return;
    through.driver_handle = handle;
    restore(&through, place);
}

void FORGETINDEXCURSOR(INDEXCURSORREC* c) {
    if (c) c->handle = nullptr;
}

uint16_t OPENINDEXREADER(FILEOBJECT* file, INDEXREC* index, INDEXREADER** out) {
    *out = nullptr;
    if (!file || !index) return qx::msg::kInvalidParameter;
    auto* reader = new (std::nothrow) INDEXREADER{};
    if (!reader) return qx::msg::kInsufficientMemory;
    reader->file = file;
    reader->cursor.index = index;
    uint16_t at_end = 0;
    uint16_t e = catch_errors(TRAP_CALLBACK, [&] {
        OPENINDEXCURSOR(file, index, &reader->cursor.handle);
        at_end = step_to(&reader->cursor, IDXMOVE_FIRST);
    });
    if (e) {
        FREEINDEXREADER(reader);
        return e;
    }
    *out = reader;
    return at_end;
}

uint16_t SEEKINDEXTEXT(INDEXREADER* reader, const KEYIMAGE* key, int32_t record_id, uint16_t position) {
    if (!reader) return qx::msg::kInvalidParameter;
    uint16_t found = 0;
    const uint16_t e = catch_errors(TRAP_CALLBACK, [&] {
        if (position) {
            found = SEEKINDEXKEY(&reader->cursor, key, record_id);
        } else {
            SEEKINDEXNEAR(&reader->cursor, key, record_id, 0);
        }
    });
    return e ? e : found;
}

void FREEINDEXREADER(INDEXREADER* reader) {
    if (!reader) return;
    // A failed close leaves nothing to report: its text goes too.
    if (catch_errors(TRAP_CALLBACK, [&] { CLOSEINDEXCURSOR(&reader->cursor); })) QXSETERRORTEXT(nullptr, 0);
    delete reader;
}

uint16_t READERKEYIDS(INDEXREADER* reader, const KEYIMAGE* key, std::vector<int32_t>* out) {
    out->clear();
    if (!reader || !key) return qx::msg::kInvalidParameter;
    // Only the storage driver's own cursors show their entry.
    if (reader->file->share & (SH_DBASE | SH_SQL)) return qx::msg::kInvalidParameter;
    uint16_t e = SEEKINDEXTEXT(reader, key, -1, 1);
    while (!e) {
        const auto* at = static_cast<const INDEXCURSOR*>(reader->cursor.handle);
        if (!at || !at->block) break;
        const KEYIMAGE here{uint16_t(strnlen(reinterpret_cast<const char*>(at->key), KEYIMAGE_MAX) + 1),
                            const_cast<uint8_t*>(at->key)};
        if (FILEKEYCOMPARE(&here, key) != 0) break;
        if (at->record_id) out->push_back(int32_t(at->record_id));
        uint16_t step = 0;
        e = catch_errors(TRAP_CALLBACK, [&] { step = step_to(&reader->cursor, IDXMOVE_NEXT); });
        if (!e) e = step;
    }
    if (e && e != kEnd) return e;
    return out->empty() ? qx::msg::kOutOfData : 0;
}

uint16_t FOREACHROWRECORD(DATATREENODE* d, uint16_t (*procedure)(FILEOBJECT*, int32_t)) {
    if (!d) return 0;
    const uint32_t rows = d->linked ? qx::formview::row_capacity(d) : d->rows_shown;
    for (LISTNODE* n = d->files.first; n; n = n->next) {
        auto* fe = node_as<TREEFILEENTRY>(n);
        if (!(fe->file->host.layer_flags & FHL_REFRESH) || !fe->row_ids) continue;
        for (uint32_t r = 0; r < rows && r < qx::formview::row_capacity(d); ++r)
            if (fe->row_ids[r] > 0)
                if (uint16_t e = procedure(fe->file, fe->row_ids[r])) return e;
    }
    return 0;
}

uint16_t WATCHNODERECORDS(DATATREENODE* d) {
    return FOREACHROWRECORD(d, [](FILEOBJECT* file, int32_t id) { return FILEWATCHREC(file, id); });
}

uint16_t BLOCKROWCOUNT(FORMINSTANCE* fi, DATATREENODE* d, int32_t* out) {
    *out = 0;
    if (!d) return qx::msg::kInvalidDetailBlockName;
    if (d->linked && fi) {
        // The rows up to the last shown one are loaded (the end is no error).
        PositionList saved;
        if (uint16_t e = SAVEFORMPOSITIONS(fi, &saved)) return e;
        uint16_t e = 0;
        for (uint32_t at = 0; !e && at < d->records_known && at < d->first_index + d->rows_shown; ++at) {
            e = LOADROW(fi, d, at);
            if (e == kEnd) e = 0;
        }
        const uint16_t r = RESTOREFORMPOSITIONS(&saved, 1);
        if (e) return e;
        if (r && r != qx::msg::kThereIsAProblemInTheDataFile) return r;
    }
    // The last row at which any file of the node has a record.
    const uint32_t rows = qx::formview::row_capacity(d);
    for (int64_t r = int64_t(rows) - 1; r >= 0; --r)
        for (LISTNODE* n = d->files.first; n; n = n->next) {
            auto* fe = node_as<TREEFILEENTRY>(n);
            if (fe->row_ids && fe->row_ids[r] > 0) {
                *out = int32_t(r + 1);
                return 0;
            }
        }
    return 0;
}

}  // extern "C"

namespace {

// The block named by the argument at *code, the pointer moved past it.
uint16_t argument_node(const char** code, FORMINSTANCE** instance, DATATREENODE** node) {
    *node = nullptr;
    WINDOWCONTEXT* w = qx::records::current_window();
    auto* fi = w && w->form && (w->view & WCV_FORM) ? static_cast<FORMINSTANCE*>(w->form) : nullptr;
    if (!fi) return qx::msg::kInvalidFormFile;
    *instance = fi;
    std::string name;
    const char* kept = read_text(*code);
    const uint16_t e = catch_errors(TRAP_CALLBACK, [&] {
        read_text_clause(15);
        name = shared_text();
    });
    *code = program_pointer();
    return_to(kept);
    if (e) return e;
    BLOCKNODE* block = nullptr;
    if (uint16_t f = FINDBLOCKBYNAME(fi, name.c_str(), &block)) return f;
    if (!block->chain_first) return qx::msg::kInvalidDetailBlockName;
    *node = block->chain_first;
    return 0;
}

}  // namespace

extern "C" {

uint16_t FORMDBCOUNT(const char** code, int16_t* out) {
    *out = 0;
    FORMINSTANCE* fi = nullptr;
    DATATREENODE* d = nullptr;
    if (uint16_t e = argument_node(code, &fi, &d)) return e;
    if (!d->linked) return qx::msg::kInvalidDetailBlockName;
    int32_t count = 0;
    if (uint16_t e = BLOCKROWCOUNT(fi, d, &count)) return e;
    *out = int16_t(count > 0x7FFF ? 0x7FFF : count);
    return 0;
}

uint16_t FORMEODB(const char** code, int16_t* out) {
    *out = 0;
    FORMINSTANCE* fi = nullptr;
    DATATREENODE* d = nullptr;
    if (uint16_t e = argument_node(code, &fi, &d)) return e;
    *out = d->row_state == -1 ? -1 : 0;
    return 0;
}

}  // extern "C"

namespace qx::formview {

bool cursor_holds_key(INDEXREC* index, const KEYIMAGE* key) {
    INDEXCURSORREC cursor{};
    cursor.index = index;
    OPENINDEXCURSOR(index->file, index, &cursor.handle);
    uint16_t found = 0;
    const uint16_t e = catch_errors(TRAP_CALLBACK, [&] { found = SEEKINDEXKEY(&cursor, key, -1); });
    if (catch_errors(TRAP_CALLBACK, [&] { CLOSEINDEXCURSOR(&cursor); }) && !e) QXSETERRORTEXT(nullptr, 0);
    if (e) raise_error(e);
    return found == 0;
}

}  // namespace qx::formview
