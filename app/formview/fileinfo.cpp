// FILEINFO and FIELDINFO$: numbers about an open file, read from its file
// object or afresh from its data file's header, and texts about a field from
// its definition line and attached texts.
#include "formview/fileinfo.h"

#include <cstring>
#include <string>

#include "records/records.h"
#include "formview/views.h"
#include "formview/formviewport.h"
#include "ports/evaluation.h"
#include "ports/output.h"
#include "qx/appstate.h"
#include "qx/fe_driver.h"
#include "qx/fe_storage.h"
#include "qx/msgnum.h"

using namespace qx::host;

using namespace qx::formview;

namespace qx::formview {
namespace {

// The engine's words of a file in an update: a header lock is held, and
// held for writing.
constexpr uint16_t kAccessInUpdate = 0x0010;
// FILEINFOFROMDISK tests both bits in file->access. An update already under way suppresses its own
// begin and end calls. For kind 18 on a shared file in an update, a missing write bit raises an
// error before the counter is touched.
constexpr uint16_t kAccessUpdateWrite = 0x0020;
// Header reads of the storage driver: shared and for writing.
constexpr uint16_t kHeaderRead = 9, kHeaderWrite = 10;
// A flag on the current cursor's entry; kind 14 is true only when a cursor with an entry carries
// it.
constexpr uint16_t kEntryNew = 0x0200;

// The language's truth values: true is -1, false is 0.
int32_t truth(bool b) { return b ? -1 : 0; }

// Counts only fields without FA_DELETED, so kind 3 can be smaller than kind 1, which is the list's
// full count.
int32_t count_live_fields(const FILEOBJECT* f) {
    int32_t n = 0;
    for (LISTNODE* node = f->fields.first; node; node = node->next)
        if (!(reinterpret_cast<FIELDREC*>(node)->attr & FA_DELETED)) ++n;
    return n;
}

// A reference counts only when it points at a field and that field is not deleted; a reference
// with a null field is skipped.
int32_t count_live_refs(const FILEOBJECT* f) {
    int32_t n = 0;
    for (LISTNODE* node = f->refs.first; node; node = node->next) {
        const FIELDREC* field = reinterpret_cast<FIELDREF*>(node)->field;
        if (field && !(field->attr & FA_DELETED)) ++n;
    }
    return n;
}

// The store is asked about the file's name part 2. A nonzero store error is raised against the
// file; otherwise the value the store wrote is returned, or 0 if it wrote none.
int32_t objects_store_info(FILEOBJECT* f, uint16_t kind) {
    int32_t value = 0;
    if (uint16_t e = qx::formview::g_above.store_info(GETFILEPARTNAME(f, 2), kind, &value)) records::raise_file_error(f, e);
    return value;
}

// Kinds 0 to 4 come from the file object's lists and 5 to 8 from its cached header, which answer 0
// for SQL-shared files. Kinds 11 to 14 come from interpreter and cursor state, and 16 to 18 go to
// the data file's header; any other kind answers 0.
int32_t file_value(FILEOBJECT* f, uint16_t kind) {
    const bool sql = f->share & SH_SQL;
    const CURSORREC* cursor = f->current_cursor;
    switch (kind) {
        case 0: return int32_t(f->indexes.count);
        case 1: return int32_t(f->fields.count);
        case 2: return int32_t(f->refs.count);
        case 3: return count_live_fields(f);
        case 4: return count_live_refs(f);
        case 5: return sql ? 0 : int32_t(f->header.blocks);
        case 6: return sql ? 0 : f->header.block_size;
        case 7: return sql ? 0 : int32_t(f->header.free_count);
        case 8: return sql ? 0 : f->version;
        case 9:
        case 10: return objects_store_info(f, kind);
        case 11: return truth(f->host.interp_flags & FHI_END);
        case 12: return truth(f->host.interp_flags & FHI_FOUND);
        case 13: return truth(f->current_record <= 0);
        case 14: return truth(cursor && cursor->entry && (cursor->entry->flags & kEntryNew));
        // Reaching here means the file was found, so kind 15 is true; when it is not found,
        // GETFILEINFO answers 0 without an error.
        case 15: return -1;
        case 16:
        case 17:
        case 18: return FILEINFOFROMDISK(kind, f);
        default: return 0;
    }
}

}  // namespace
}  // namespace qx::formview

extern "C" {

// *out is cleared first, so every early return leaves 0 there. A null name is taken as empty,
// which means the current window's current file.
uint16_t GETFILEINFO(const char* name, uint16_t kind, int32_t* out) {
    *out = 0;
    if (!name) name = "";
    // Only kinds 11 and 16 treat "*" specially; any other kind looks up a file named "*" like any
    // other name.
    if (std::strcmp(name, "*") == 0 && (kind == 11 || kind == 16)) {
        if (kind == 11) *out = g_output.channels().input_ended ? -1 : 0;
        else if (CURWINDOW && CURWINDOW->form) *out = block_row_count(CURWINDOW);
        return 0;
    }
    FILEOBJECT* file = nullptr;
    if (name[0]) {
        file = qx::records::find_open_file(CURWINDOW, name);
        if (!file) return kind == 15 ? 0 : 5;
    } else {
        file = CURWINDOW ? CURWINDOW->current_file : nullptr;
        if (!file) return kind == 15 ? 0 : 44;
    }
    *out = file_value(file, kind);
    return 0;
}

// Kinds 5 to 8 copy attached texts 0 to 3 after syncing them. Kinds 0 to 4 cut pieces out of the
// field's definition line, which is built with ';' between its parts.
uint16_t GETFIELDINFO(FIELDREC* field, uint16_t kind, char* out) {
    out[0] = 0;
    if (!field || kind > 8) return 0;
    if (kind >= 5) {
        if (uint16_t e = FILESYNCFIELDTEXTS(field)) return e;
        const char* text = field->texts[kind - 5];
        if (text) std::strcpy(out, text);
        return 0;
    }
    char line[512];
    if (uint16_t e = FILEFIELDDEFLINE(line, field, ';', ' ', field->file ? &field->file->session->seps : nullptr))
        return e;
    const std::string definition = line;
    const size_t first = definition.find(';');
    const size_t second = first == std::string::npos ? first : definition.find(';', first + 1);
    std::string part;
    // Kinds 0 to 3 take the three characters at offset kind*4 of the part after the first ';'. For
    // a part "abc def ghi", kind 1 starts at 4 and gives "def". Without a second ';' the part runs
    // to the end, because substr clamps the oversized length.
    if (kind < 4) {
        if (first != std::string::npos) {
            const std::string codes = definition.substr(first + 1, second - first - 1);
            const size_t at = size_t(kind) * 4;
            if (at < codes.size()) part = codes.substr(at, 3);
        }
    } else if (second != std::string::npos) {
        const size_t third = definition.find(';', second + 1);
        if (third != std::string::npos) part = definition.substr(second + 1, third - second - 1);
    }
    while (!part.empty() && part.back() == ' ') part.pop_back();
    std::memcpy(out, part.c_str(), part.size() + 1);
    return 0;
}

int32_t FILEINFOFROMDISK(uint16_t kind, FILEOBJECT* file) {
    // The file is in use for the length of the read.
    struct InUse {
        // Restores FILEINUSE to its earlier value when this scope ends, whichever file
        // SETFILEINUSE made current below.
        FILEOBJECT* before = FILEINUSE;
        ~InUse() { FILEINUSE = before; }
    } in_use;
    const bool exclusive = file->share & SH_EXCLUSIVE;
    const bool in_update = file->access & kAccessInUpdate;
    bool read = false;
    uint16_t mode = kHeaderRead;
    // Kind 18 needs the header for writing and is framed by a begin only for a non-exclusive file.
    // Kinds 16 and 17 read it framed unless the file denies writes to others.
    if (kind == 18) {
        // The header is held for reading only: it cannot be written here.
        if (!exclusive && in_update && !(file->access & kAccessUpdateWrite))
            raise_error_text(file->name, qx::msg::kNestingDepthExceeded);
        SETFILEINUSE(file, NEED_WRITE);
        read = !exclusive;
        mode = kHeaderWrite;
    } else {
        SETFILEINUSE(file, 0);
        read = !(file->share & SH_DENYWRITE);
    }
    // Inside an update already under way, no second begin and end pair is made, and the header
    // already in memory is used.
    if (in_update) read = false;
    auto begin = qx::fe::driver<DRV_BEGINUPDATE>(file);
    auto end = qx::fe::driver<DRV_ENDUPDATE>(file);
    // A driver that lacks either entry also leaves the cached header as the source.
    if (!begin || !end) read = false;
    if (read)
        if (uint16_t e = begin(file, mode)) qx::records::raise_file_error(file, e);
    // The value is taken before the raise, so kind 18 returns the old counter. With sequence 41 it
    // answers 41 and leaves 42 in the header, marked dirty for writing.
    int32_t value = int32_t(kind == 16 ? file->header.records : file->header.sequence);
    if (kind == 18) {
        ++file->header.sequence;
        file->header_dirty = 1;
    }
    // End is called only when begin was called.
    if (read)
        if (uint16_t e = end(file)) qx::records::raise_file_error(file, e);
    return value;
}

}  // extern "C"
