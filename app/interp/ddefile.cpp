// Database files as DDE topics: which open file a topic names, the text an
// item of a file topic answers (moves, field lists, listings) and pokes of
// records and values. A request leaves the file on the record it was on:
// the record is found again by its id, never by its key, which several
// records of an index may share.
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "records/records.h"
#include "formview/formview.h"
#include "interp/dde.h"
#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/interp.h"
#include "interp/filestmts.h"
#include "interp/services.h"
#include "interp/variables.h"
#include "qx/cruncher.h"
#include "qx/fe_driver.h"
#include "qx/fe_recordops.h"
#include "qx/fe_records.h"
#include "qx/fe_storage.h"
#include "qx/tokens.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"
#include "qxplat/dde.h"
#include "qxplat/globalmem.h"

using namespace qx::interp;

namespace {

// Caps the length passed to STOREVARTEXT and SETFIELDFROMTEXT, so a longer poked value is cut to
// its first 4000 characters.
constexpr uint16_t kMaxValue = 4000;

// Keeps the program pointer of a running program while an item or a poke
// is read from a text of its own.
class PointerScope {
public:
    // The scope is declared outside the catch_errors call of its function. The pointer is
    // therefore put back when that function returns, whether or not the item or poke raised an
    // error.
    PointerScope() : pointer_(g_run.pointer) {}
    ~PointerScope() { g_run.pointer = pointer_; }
    PointerScope(const PointerScope&) = delete;
    PointerScope& operator=(const PointerScope&) = delete;

private:
    const char* pointer_;
};

// Crunches a text as a statement fragment and binds it; the pointer is
// left on it.
void point_at(const std::string& text, std::vector<char>& line, std::vector<char>& bound) {
    // The crunch buffer is zeroed at twice the text's length plus two bytes. For example, a
    // ten-character item gets 22 bytes.
    line.assign(text.size() * 2 + 2, 0);
    bound.assign(kLineBufferSize, 0);
    CBCRUNCH(text.c_str(), line.data(), 0);
    uint16_t length = 0;
    // A binding error is raised before g_run.pointer changes, so the pointer moves only onto a
    // fully bound fragment.
    if (uint16_t e = bind_line(line.data(), bound.data(), uint16_t(bound.size()), 0, &length)) RAISEERROR(e);
    // The pointer now points into bound, so both vectors must live as long as parsing goes on;
    // callers keep them as locals.
    g_run.pointer = bound.data();
}

using qx::fe::driver;

// Where a file stood before an item moved it: its record id, the position
// of its current index (the entry of that very record) and its storage
// position.
struct Position {
    // The index_pos and pos buffers are filled by the driver's save calls. index_saved and
    // pos_saved hold whether each call returned 0.
    FILEOBJECT* file = nullptr;
    bool had_record = false;
    INDEXREC* index = nullptr;
    uint8_t index_pos[128] = {};
    uint8_t pos[8] = {};
    bool index_saved = false, pos_saved = false;
};

Position save_position(FILEOBJECT* file) {
    Position p;
    p.file = file;
    if (!file) return p;
    // Only a positive current_record counts as standing on a record.
    p.had_record = file->current_record > 0;
    p.index = file->current_index;
    // The index position is saved only when the file has a current index and its driver offers
    // DRV_SAVEINDEXPOS; otherwise index_saved stays false.
    if (p.index)
        if (auto save = driver<DRV_SAVEINDEXPOS>(file)) p.index_saved = save(p.index, p.index_pos) == 0;
    if (auto save = driver<DRV_SAVEPOS>(file)) p.pos_saved = save(file, p.pos) == 0;
    return p;
}

// Reads the remembered record again through the restored positions.
void restore_position(const Position& p) {
    FILEOBJECT* file = p.file;
    if (!file) return;
    // The index is put back first, so the READRECORD below reads through it.
    file->current_index = p.index;
    // A file that had no record before gets a blank new record instead of a re-read.
    if (!p.had_record) {
        if (file->session) file->session->error_text[0] = 0;
        if (uint16_t e = FILENEWREC(file, NR_BLANK | NR_RELEASE)) qx::records::raise_file_error(file, e);
        return;
    }
    // Each restore runs only when its matching save succeeded.
    if (p.index_saved)
        if (auto restore = driver<DRV_RESTOREINDEXPOS>(file)) restore(p.index, p.index_pos);
    if (p.pos_saved)
        if (auto restore = driver<DRV_RESTOREPOS>(file)) restore(file, p.pos);
    // RD_HERE reads the record at the restored position rather than searching by key.
    READRECORD(file, p.index, nullptr, (1u << RR_DISCARD_SHIFT) | RD_HERE);
}

void set_flag(FILEOBJECT* file, uint8_t flag, bool on) {
    file->host.interp_flags = uint8_t(on ? file->host.interp_flags | flag : file->host.interp_flags & ~flag);
}

// Returns 0 when none of FIRST, LAST, NEXT or PREVIOUS follows, so the caller goes on to test KEY.
uint16_t move_code() {
    if (TESTKEYWORD(TK_FIRST)) return RD_FIRST;
    if (TESTKEYWORD(TK_LAST)) return RD_LAST;
    if (TESTKEYWORD(TK_NEXT)) return RD_NEXT;
    if (TESTKEYWORD(TK_PREVIOUS)) return RD_PREV;
    return 0;
}

// KEY value: the record whose key equals the value; true when one was read.
bool read_by_key(FILEOBJECT* file) {
    INDEXREC* index = file->current_index;
    if (!index) RAISEERROR(qx::msg::kThisActionRequiresAnIndex);
    g_run.pointer = EVALEXPR(g_run.pointer);
    DMLVALUE value = *g_eval.sp;
    // The text is copied into a local string, so the value no longer refers to the evaluator's
    // text while it is converted and keyed.
    std::string text;
    if (value.type == DML_TEXT) {
        text.assign(value.v.str.text, value.v.str.len);
        value.v.str.text = text.data();
    }
    // The value is converted to the key field's type only when the index has a key field.
    if (index->key_field) VALUETOFIELDTYPE(&value, index->key_field);
    uint8_t bytes[KEYIMAGE_MAX];
    KEYIMAGE key{0, bytes};
    if (file->session) file->session->error_text[0] = 0;
    if (uint16_t e = FILEKEYFROMVALUE(index, &value, &key)) qx::records::raise_file_error(file, e);
    // Returns true when READRECORD returns nonzero.
    return READRECORD(file, index, &key, 1u << RR_DISCARD_SHIFT) != 0;
}

// The answer to an item, as ANSI text; true when the file was moved.
bool item_text(const char* item, FILEOBJECT* file, std::string& text) {
    std::vector<char> line, bound;
    point_at(item, line, bound);
    // SELECT answers with listing 235 and reports a move, so the caller restores the file's
    // position.
    if (TESTKEYWORD(TK_SELECT)) {
        if (LISTTOTEXT(file, 235, &text) < 0) RAISEERROR(qx::msg::kInsufficientMemory);
        return true;
    }
    WINDOWCONTEXT* w = qx::records::current_window();
    // FORM needs a current window in form view, and it clears the form's external state before any
    // move.
    const bool form = TESTKEYWORD(TK_FORM);
    if (form && (!w || !(w->view & WCV_FORM))) RAISEERROR(qx::msg::kInvalidFormFile);
    if (form) qx::formview::view_call(FORM_CLEAR_EXTERNAL, w, 0);
    bool moved = false;
    // In form view the move refreshes the form and FHI_END follows the record number. Otherwise
    // FHI_END is set when READRECORDRETRY returns 0.
    if (const uint16_t code = move_code()) {
        if (!file) RAISEERROR(qx::msg::kCantFindThisFile);
        moved = true;
        if (form) {
            qx::formview::move_record_refresh(w, file, code);
            set_flag(file, FHI_END, file->current_record <= 0);
        } else {
            set_flag(file, FHI_END, READRECORDRETRY(file, nullptr, code, 0) == 0);
        }
    } else if (TESTKEYWORD(TK_KEY)) {
        if (!file) RAISEERROR(qx::msg::kCantFindThisFile);
        moved = true;
        const bool read = read_by_key(file);
        set_flag(file, FHI_FOUND, read);
    }
    // When nothing follows the move, the whole current record answers. For example, "NEXT" moves
    // on and returns that record's text.
    if (ATSTMTEND()) {
        if (!file) RAISEERROR(qx::msg::kNoFileSelected);
        RECORDTOTEXT(file, 0);
        text = g_record_text;
        return moved;
    }
    const int16_t made = LISTTOTEXT(file, 89, &text);
    if (made < 0) RAISEERROR(qx::msg::kInsufficientMemory);
    // Listing 89 answers a field list; an empty listing or text left after it is an invalid
    // statement.
    if (made == 0 || !ATSTMTEND()) RAISEERROR(qx::msg::kInvalidStatement);
    return moved;
}

// The next tab-separated value of a line.
std::string next_value(const std::string& row, size_t& at) {
    // An index past the row's end yields an empty value. For "a\tb": the call at 0 gives "a" and
    // leaves 2; the call at 2 gives "b" and leaves 4; the call at 4 gives "".
    if (at > row.size()) return {};
    size_t stop = row.find('\t', at);
    if (stop == std::string::npos) stop = row.size();
    std::string value = row.substr(at, stop - at);
    at = stop + 1;
    return value;
}

void new_record(FILEOBJECT* file) {
    if (file->session) file->session->error_text[0] = 0;
    if (uint16_t e = FILENEWREC(file, NR_BLANK | NR_INITIAL | NR_RELEASE)) qx::records::raise_file_error(file, e);
}

// Each line gives its values to the fields and variables of the list; a
// line that reached a field is stored as a record of that field's file.
void poke_list(const std::string& item, const std::string& text) {
    std::vector<char> line, bound;
    point_at(item, line, bound);
    // The list's start is kept, so every row parses the same list again.
    const char* list = g_run.pointer;
    FILEOBJECT* known = nullptr;
    size_t at = 0;
    while (at < text.size()) {
        // A line ends at \r, \n or \r\n. For example, "a\r\nb" gives the rows "a" and "b".
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string row = text.substr(at, end - at);
        at = end;
        if (at < text.size() && text[at] == '\r') ++at;
        if (at < text.size() && text[at] == '\n') ++at;
        g_run.pointer = list;
        bool involved = false;
        size_t field_at = 0;
        for (;;) {
            FIELDREC* f = nullptr;
            VARRECORD* v = nullptr;
            uint32_t element = 0;
            if (uint16_t e = PARSEVARREF(&f, &v, &element)) RAISEERROR(e);
            const std::string value = next_value(row, field_at);
            if (v) {
                STOREVARTEXT(v, element, value.c_str(), uint16_t(std::min<size_t>(value.size(), kMaxValue)));
            } else if (f) {
                // The file of the first field met in the whole poke receives every record, and a
                // blank record is started for it here.
                if (!known) {
                    known = f->file;
                    new_record(known);
                }
                involved = true;
                // A 1-based element becomes 0-based, and 0 stays 0. The error is caught so the
                // element is reset to 0 before it is raised again.
                f->element = uint8_t(element ? element - 1 : 0);
                const uint16_t e = catch_errors(TRAP_CALLBACK, [&] {
                    SETFIELDFROMTEXT(f, value.c_str(), uint16_t(std::min<size_t>(value.size(), kMaxValue)));
                });
                f->element = 0;
                if (e) RAISEERROR(e);
            } else {
                RAISEERROR(qx::msg::kInvalidFieldName);
            }
            if (!TESTCOMMA()) break;
        }
        if (!ATSTMTEND()) RAISEERROR(qx::msg::kInvalidFieldName);
        // A row is stored only if it reached a field. A further blank record is started only when
        // text remains, so none is left after the last line.
        if (involved && known) {
            CHECKRECORD(known);
            g_run.bulk_change = true;
            if (known->session) known->session->error_text[0] = 0;
            if (uint16_t e = STORERECORD(known, 0)) qx::records::raise_file_error(known, e);
            if (at < text.size()) new_record(known);
        }
    }
}

}  // namespace

namespace qx::interp {

uint16_t dde_topic_file(const char* topic, FILEOBJECT** out, bool* base_open) {
    *out = nullptr;
    if (base_open) *base_open = false;
    char dir[qx::dos::kPathMax + 2] = {}, base[qx::dos::kBaseMax + 2] = {}, ext[8] = {};
    // A topic longer than kPathMax, or one PATHSPLIT rejects, yields kNameTooLong.
    if (!topic || std::strlen(topic) > qx::dos::kPathMax || PATHSPLIT(topic, dir, nullptr, base, ext)) return qx::msg::kNameTooLong;
    FILEOBJECT* file = qx::records::find_open_file(qx::records::current_window(), base);
    if (!file) return qx::msg::kCantFindThisFile;
    // base_open becomes true once a file of that base name is open, even if the directory or
    // extension check below fails.
    if (base_open) *base_open = true;
    // A directory given in the topic must match the file's directory, ignoring case.
    if (dir[0] && (!file->directory || STRCOMPAREI(dir, file->directory) != 0)) return qx::msg::kCantFindThisFile;
    // Only an extension of two characters or more is compared, ignoring case, with the file's
    // default extension.
    if (ext[0] && ext[1]) {
        char own[8] = {};
        FILEDEFAULTEXT(file, own);
        if (STRCOMPAREI(ext, own) != 0) return qx::msg::kCantFindThisFile;
    }
    *out = file;
    return 0;
}

std::string dde_topics_text() {
    std::string text;
    // The open files' names each end in a tab before the fixed entries. With files A and B open,
    // the result is "A\tB\tQuaxel\tSystem".
    if (WINDOWCONTEXT* w = qx::records::current_window(); w && w->open_files.node_size)
        for (LISTNODE* n = w->open_files.first; n; n = n->next) {
            text += GETFILEPARTNAME(reinterpret_cast<FILEOBJECT*>(n), 0);
            text += '\t';
        }
    return text + "Quaxel\tSystem";
}

std::string dde_fields_text() {
    std::string text;
    WINDOWCONTEXT* w = qx::records::current_window();
    FILEOBJECT* file = w ? w->current_file : nullptr;
    if (!file) return text;
    // The current file's view fields are joined by tabs, with no tab at the end.
    for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f)) {
        if (!text.empty()) text += '\t';
        text += f->name;
    }
    return text;
}

uint16_t dde_poke_text(FILEOBJECT* file, const std::string& item, const std::string& text) {
    PointerScope keep;
    const uint16_t code = catch_errors(TRAP_CALLBACK, [&] {
        // An empty item or "ALL", in any case, pokes whole records, into the current window's file
        // when none was given.
        if (item.empty() || !strcasecmp(item.c_str(), "ALL")) {
            if (!file) {
                WINDOWCONTEXT* w = qx::records::current_window();
                file = w ? w->current_file : nullptr;
            }
            if (!file) RAISEERROR(qx::msg::kNoFileSelected);
            g_run.bulk_change = true;
            text_to_file_records(file, text.c_str());
        } else {
            poke_list(item, text);
        }
    });
    // A raised error is reported and masked to its message number; 0 means success.
    return code ? REPORTERROR(0, code) & ERR_NUMBER : 0;
}

}  // namespace qx::interp

extern "C" {

qxplat::HGLOBAL DDEITEMDATA(uint16_t flags, const char* item, FILEOBJECT* file) {
    PointerScope keep;
    // A listing of the application topic reads the current file.
    WINDOWCONTEXT* w = qx::records::current_window();
    // For the application topic, the current file's position is saved even though item_text
    // receives a null file.
    const Position saved = save_position(file ? file : (w ? w->current_file : nullptr));
    std::string text;
    bool moved = false;
    uint16_t code = catch_errors(TRAP_CALLBACK, [&] { moved = item_text(item ? item : "", file, text); });
    // The restore runs only after a move. Its error is kept only when the item itself succeeded.
    if (moved) {
        const uint16_t e = catch_errors(TRAP_CALLBACK, [&] { restore_position(saved); });
        if (!code) code = e;
    }
    if (code) {
        DDELASTSTATUS = REPORTERROR(0, code) & ERR_NUMBER;
        // If the reported error masks to 0, kInvalidStatement is used so a failure never reads as
        // 0.
        if (!DDELASTSTATUS) DDELASTSTATUS = qx::msg::kInvalidStatement;
        return nullptr;
    }
    const qxplat::HGLOBAL block = dde_text_block(flags, text);
    // A null block leaves kInsufficientMemory as the status.
    if (!block) DDELASTSTATUS = qx::msg::kInsufficientMemory;
    return block;
}

}  // extern "C"
