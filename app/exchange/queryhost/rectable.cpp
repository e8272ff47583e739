// Record-pointer tables: collected, sorted in memory or merged chunk by
// chunk into temporary files, then walked.
#include "exchange/queryhost/rectable.h"

#include <algorithm>
#include <new>
#include <cstring>
#include <string>
#include <vector>

#include "exchange/queryhost/buffers.h"
#include "records/records.h"
#include "ports/evaluation.h"
#include "ports/output.h"
#include "qx/catalogue.h"
#include "qx/fe_recordops.h"
#include "qx/fe_records.h"
#include "qx/msgnum.h"
#include "qx/util_dos.h"
#include "qx/util_heap.h"
#include "qxplat/globalmem.h"
#include "qxplat/kernel.h"
#include "qx/appstate.h"

using namespace qx::host;

namespace {

// Every live table is a node of this list, allocated zero-filled with the size of a RECORDTABLE,
// so a node pointer is cast straight to the table. RECTABLEFREE unlinks one node, and
// FREERECORDTABLES drains the list.
LISTHEAD g_tables{};

// Bytes of record numbers a walk of a temporary file reads at a time.
constexpr uint32_t kWalkBytes = 32768;

// Reports a failed allocation with the insufficient-memory message and does not return, so callers
// free what they own before calling it.
[[noreturn]] void out_of_memory() { raise_error(qx::msg::kInsufficientMemory); }

// The length of an order entry's key part.
uint16_t part_length(const REPENTRY* e) {
    if (const FIELDREC* f = e->field) {
        switch (f->attr & FA_TYPEMASK) {
        case FA_TEXT: {
            const uint16_t width = f->format.text.length ? f->format.text.length : f->display_width;
            return width < 15 ? (width ? width : 1) : 15;
        }
        case FA_INT16: return 3;
        case FA_REAL: return 10;
        default: return 5;
        }
    }
    switch (e->kind & DMLK_ANY) {
    case DMLK_TEXT: return 15;
    case DMLK_INTEGER: return 3;
    case DMLK_REAL: return 10;
    default: return 5;
    }
}

// The key image of an order entry for the current records.
const KEYIMAGE* entry_key(const REPENTRY* e) {
    // Field entries use the field's key image. Calculated ones are evaluated for the current
    // records, with an absent formula taken as an empty one, and the result is turned into a key
    // image.
    if (e->field) return FIELDKEYIMAGE(e->field);
    DMLVALUE value{};
    evaluate_separately(e->calc ? e->calc : "", &value);
    return VALUEKEYIMAGE(&value, 1);
}

// DOSWRITEFILE takes a 16-bit count, so the bytes go out in pieces of at most 32768: 70000 bytes
// are written as 32768, 32768 and 4464. A failing or short write raises an index-file error naming
// the file.
void write_all(RECORDTABLE* t, uint16_t handle, const uint8_t* bytes, uint32_t n, const char* name) {
    while (n) {
        const uint16_t piece = static_cast<uint16_t>(n > 0x8000 ? 0x8000 : n);
        uint16_t done = 0;
        if (DOSWRITEFILE(handle, bytes, piece, &done) || done != piece) {
            (void)t;
            raise_error_text(name, qx::msg::kThereIsAProblemInAnIndexFile61);
        }
        bytes += piece;
        n -= piece;
    }
}

// Emptying the name after removal keeps a second close from deleting the file again. Without
// remove the name stays, so the file can be reopened later by name.
void close_file(RECTABLEFILE& f, bool remove) {
    if (f.handle) DOSCLOSEFILE(f.handle);
    f.handle = 0;
    if (remove && f.name[0]) DOSDELETEFILE(f.name);
    if (remove) f.name[0] = 0;
}

// A buffered reader of a merge file.
class Reader {
public:
    // Holds up to 512 entries of the given size at a time, read from the handle's current
    // position.
    Reader(uint16_t handle, uint16_t size) : handle_(handle), size_(size), buffer_(size_t(size) * 512) {}
    // The next entry, or null at the end.
    const uint8_t* next() {
        // When less than a whole entry is left, the partial tail is moved to the front and the
        // rest of the buffer is refilled. A read error counts as reading nothing, which ends the
        // stream. A returned pointer is good only until the next call, because a refill moves the
        // bytes.
        if (at_ + size_ > have_) {
            uint16_t done = 0;
            const size_t keep = have_ - at_;
            std::memmove(buffer_.data(), buffer_.data() + at_, keep);
            have_ = keep;
            at_ = 0;
            if (DOSREADFILE(handle_, buffer_.data() + have_, static_cast<uint16_t>(buffer_.size() - have_), &done))
                done = 0;
            have_ += done;
            if (have_ < size_) return nullptr;
        }
        const uint8_t* e = buffer_.data() + at_;
        at_ += size_;
        return e;
    }

private:
    uint16_t handle_;
    uint16_t size_;
    std::vector<uint8_t> buffer_;
    size_t have_ = 0, at_ = 0;
};

// A buffered writer of a merge file.
class Writer {
public:
    // Gathers entries in one 32 KB buffer and writes it through write_all; the owner must call
    // flush once at the end or the last bytes never reach the file.
    Writer(RECORDTABLE* t, RECTABLEFILE& f) : t_(t), f_(f) { buffer_.reserve(0x8000); }
    void put(const uint8_t* bytes, uint16_t n) {
        if (buffer_.size() + n > 0x8000) flush();
        buffer_.insert(buffer_.end(), bytes, bytes + n);
    }
    void flush() {
        write_all(t_, f_.handle, buffer_.data(), static_cast<uint32_t>(buffer_.size()), f_.name);
        buffer_.clear();
    }

private:
    RECORDTABLE* t_;
    RECTABLEFILE& f_;
    std::vector<uint8_t> buffer_;
};

// Shell's sort of the chunk's pointers by the bytes of whole entries.
void shell_sort(RECORDTABLE* t) {
    // Entries compare byte by byte over their whole length, key first and then the record-number
    // bytes, so rows with equal keys still come out in one fixed order. Descending key parts were
    // complemented when added, so this one ascending order serves them too. Gaps halve each pass:
    // 10 entries use gaps 5, 2 and 1.
    uint8_t** p = t->pointers;
    const uint32_t n = t->count;
    const uint16_t size = t->entry_size;
    for (uint32_t gap = n / 2; gap > 0; gap /= 2) {
        for (uint32_t i = gap; i < n; ++i) {
            uint8_t* v = p[i];
            uint32_t j = i;
            for (; j >= gap && std::memcmp(p[j - gap], v, size) > 0; j -= gap) p[j] = p[j - gap];
            p[j] = v;
        }
    }
}

// Gets a unique name with the "QXS" prefix from the system, which also creates the file. A name
// that does not fit the 80-byte field is deleted and raises a writing error. On an open failure
// the created file is deleted and the name emptied, so nothing is left for close_file to remove.
void make_temp(RECTABLEFILE& f) {
    char name[160] = {};
    if (!qxplat::GetTempFileName(0, "QXS", 0, name)) raise_error_text("QXS", qx::msg::kProblemWritingFile);
    if (std::strlen(name) >= sizeof f.name) {
        DOSDELETEFILE(name);
        raise_error_text(name, qx::msg::kProblemWritingFile);
    }
    std::strcpy(f.name, name);
    // The name was made exclusively; it is opened for writing now.
    if (uint16_t e = DOSOPENFILE(f.name, 0x12, &f.handle)) {
        f.handle = 0;
        DOSDELETEFILE(f.name);
        f.name[0] = 0;
        raise_error_text(name, message_for_open_error(e));
    }
}

// Sorts the chunk and merges it with the file spilled before into a new
// temporary file (the final merge writes only the record numbers).
void spill(RECORDTABLE* t, bool final_merge) {
    // After an earlier spill, the last merge file becomes the previous one and is reopened for
    // reading, and a fresh temporary file receives the merge of it with this sorted chunk.
    shell_sort(t);
    if (t->spilled_flag) {
        t->previous = t->temp;
        t->temp = RECTABLEFILE{};
        if (uint16_t e = DOSOPENFILE(t->previous.name, 0x20, &t->previous.handle)) {
            t->previous.handle = 0;
            raise_error_text(t->previous.name, message_for_open_error(e));
        }
    }
    make_temp(t->temp);
    const uint16_t size = t->entry_size;
    const uint16_t key = t->key_size;
    // A final merge writes only each entry's record-number bytes and drops the key. Non-final
    // merges keep whole entries, because a later merge must still compare keys.
    const uint16_t written = final_merge ? t->id_size : size;
    const uint16_t skip = final_merge ? key : 0;
    Writer out(t, t->temp);
    uint32_t i = 0;
    if (t->previous.handle) {
        Reader old(t->previous.handle, size);
        const uint8_t* o = old.next();
        while (o && i < t->count) {
            // On equal entries the older file's entry goes first. The merge ends by copying
            // whichever side still has entries; both sides are sorted, so the output is sorted
            // too.
            if (std::memcmp(o, t->pointers[i], size) <= 0) {
                out.put(o + skip, written);
                o = old.next();
            } else {
                out.put(t->pointers[i++] + skip, written);
            }
        }
        for (; o; o = old.next()) out.put(o + skip, written);
    }
    for (; i < t->count; ++i) out.put(t->pointers[i] + skip, written);
    out.flush();
    t->spilled_flag = 1;
    t->spilled += t->count;
    t->final_spill = final_merge ? 1 : 0;
    // The file just read is no longer needed and is deleted. The new one is closed but kept by
    // name for the next merge or for the walk.
    close_file(t->previous, true);
    close_file(t->temp, false);
}

// Frees only the chunk: the block, its locked view and the pointer array. The nulls let it run
// again harmlessly, as RECTABLEFREE does after RECTABLESORT.
void free_chunk(RECORDTABLE* t) {
    if (t->block) {
        qxplat::GlobalUnlock(t->block);
        qxplat::GlobalFree(t->block);
    }
    t->block = nullptr;
    t->entries = t->next_free = nullptr;
    delete[] t->pointers;
    t->pointers = nullptr;
}

// Positions a file on a record number (0: an empty record).
uint16_t position_file(FILEOBJECT* f, int32_t id) {
    // A file already on the wanted record is left alone. Record number 0 stands for a row without
    // a record of this file and gets a blank new record. Otherwise any new record of the current
    // cursor is discarded before the cursor moves and becomes the file's cursor.
    if (id == f->current_record && id != 0) return 0;
    if (id == 0) return FILENEWREC(f, NR_BLANK | NR_RELEASE);
    CURSORREC* c = f->current_cursor;
    DISCARDNEWRECORD(f, c);
    uint16_t e = FILECURSORGOTO(c, id);
    if (!e) e = FILESETCURSOR(f, c);
    return e;
}

// Reads back the four little-endian bytes that RECTABLEADD writes for a record number.
int32_t read_id(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// The next row's record numbers into out; false at the end.
bool next_ids(RECORDTABLE* t, uint16_t first, int32_t* out) {
    // A first call restarts the walk: a spilled table reopens its merge file by name, or rewinds
    // it when it is still open, and drops any read-ahead bytes. RECTABLESORT must have run,
    // because it sets total.
    if (first) {
        t->position = 0;
        if (t->spilled_flag) {
            if (!t->temp.handle) {
                if (uint16_t e = DOSOPENFILE(t->temp.name, 0x20, &t->temp.handle)) {
                    t->temp.handle = 0;
                    raise_error_text(t->temp.name, message_for_open_error(e));
                }
            } else {
                DOSSEEKFILE(t->temp.handle, 0, 0, nullptr);
            }
            t->walk_have = t->walk_at = 0;
        }
    }
    if (t->position >= t->total) return false;
    if (t->spilled_flag) {
        // The rows are read a buffer at a time, whole rows in each.
        const uint32_t room = kWalkBytes / t->id_size * t->id_size;
        if (t->walk_have - t->walk_at < t->id_size) {
            if (!t->walk) {
                t->walk = new (std::nothrow) uint8_t[kWalkBytes];
                if (!t->walk) out_of_memory();
            }
            const uint32_t rows = t->total - t->position;
            const uint32_t want = rows < room / t->id_size ? rows * t->id_size : room;
            uint16_t done = 0;
            if (DOSREADFILE(t->temp.handle, t->walk, uint16_t(want), &done) || done != want)
                raise_error_text(t->temp.name, qx::msg::kThereIsAProblemInAnIndexFile62);
            t->walk_have = done;
            t->walk_at = 0;
        }
        const uint8_t* p = t->walk + t->walk_at;
        for (uint16_t i = 0; i < t->file_count; ++i) out[i] = read_id(p + 4 * i);
        t->walk_at += t->id_size;
    } else {
        // An in-memory table reads its rows straight from the ids array by position.
        const uint8_t* p = t->ids + size_t(t->position) * t->id_size;
        for (uint16_t i = 0; i < t->file_count; ++i) out[i] = read_id(p + 4 * i);
    }
    ++t->position;
    return true;
}

}  // namespace

extern "C" {

// The limit of 32 files matches the 32 record numbers RECTABLEFETCH holds per row. The node is
// appended zero-filled, so every count, pointer and handle starts at 0. The files array holds at
// least one element, all null until the caller fills it. If that array cannot be had, the node is
// removed before the error.
void RECTABLENEW(uint16_t file_count, LISTHEAD* order, RECORDTABLE** out) {
    *out = nullptr;
    if (file_count > 32) raise_error(qx::msg::kInsufficientMemory);
    // An empty list is made again with the heap of now (a new start has a new heap).
    if (!g_tables.first && LISTINIT(&g_tables, sizeof(RECORDTABLE), LIST_ZEROFILL, MAINHEAP)) out_of_memory();
    LISTNODE* node = nullptr;
    if (LISTADDNODE(&g_tables, nullptr, g_tables.last, &node) || !node) out_of_memory();
    auto* t = reinterpret_cast<RECORDTABLE*>(node);
    t->order = order;
    t->file_count = file_count;
    t->files = new (std::nothrow) FILEOBJECT*[file_count ? file_count : 1]();
    if (!t->files) {
        LISTDELETE(&g_tables, node);
        out_of_memory();
    }
    *out = t;
}

void RECTABLEINIT(RECORDTABLE* t, uint32_t memory) {
    // The key size is the sum of part_length over the order list. Each entry also needs a pointer,
    // counted as 4 bytes: with 100000 bytes of memory and 21-byte entries, n is 100000 / 25 =
    // 4000, within both caps, and the chunk holds 3999 entries. Fewer than 2 entries raises a
    // memory error.
    uint32_t key = 0;
    for (REPENTRY* e = t->order ? reinterpret_cast<REPENTRY*>(t->order->first) : nullptr; e;
         e = reinterpret_cast<REPENTRY*>(e->link.next))
        key += part_length(e);
    t->key_size = static_cast<uint16_t>(key);
    t->id_size = static_cast<uint16_t>(4 * t->file_count);
    t->entry_size = static_cast<uint16_t>(key + t->id_size);
    const uint32_t c = t->entry_size ? t->entry_size : 1;
    uint32_t n = memory / (c + 4);
    if (uint64_t(n) * c > RT_MAX_BLOCK) n = RT_MAX_BLOCK / c - 1;
    if (n >= RT_MAX_ENTRIES) n = RT_MAX_ENTRIES;
    if (n < 2) out_of_memory();
    t->block = qxplat::GlobalAlloc(qxplat::GMEM_MOVEABLE, size_t(c) * n);
    t->entries = t->block ? static_cast<uint8_t*>(qxplat::GlobalLock(t->block)) : nullptr;
    t->pointers = new (std::nothrow) uint8_t*[n];
    // When an allocation fails, whichever part did succeed is freed before the error.
    if (!t->entries || !t->pointers) {
        free_chunk(t);
        out_of_memory();
    }
    t->capacity = n - 1;
    t->count = 0;
    t->next_free = t->entries;
}

void RECTABLEADD(RECORDTABLE* t) {
    // A full chunk is sorted and merged into the merge file, then refilled from the start of the
    // block. The older entries are already written out by then, so overwriting them loses nothing.
    if (t->count == t->capacity) {
        spill(t, false);
        t->count = 0;
        t->next_free = t->entries;
    }
    uint8_t* entry = t->next_free;
    t->pointers[t->count] = entry;
    uint8_t* p = entry;
    // Each key part is zeroed to its fixed width and filled from the key image. Texts stop at
    // their first NUL, other images are copied whole, and both are cut to the width: a 15-byte
    // text part for "ABC" holds the three letters and 12 zero bytes. Descending parts are
    // complemented, so ascending byte order sorts them backwards.
    for (REPENTRY* e = t->order ? reinterpret_cast<REPENTRY*>(t->order->first) : nullptr; e;
         e = reinterpret_cast<REPENTRY*>(e->link.next)) {
        const uint16_t n = part_length(e);
        const KEYIMAGE* k = entry_key(e);
        std::memset(p, 0, n);
        uint16_t take = k && k->bytes ? k->length : 0;
        if (take) {
            const uint16_t text = static_cast<uint16_t>(strnlen(reinterpret_cast<const char*>(k->bytes), take));
            // Texts are copied up to their end; other images whole.
            if (e->field ? (e->field->attr & FA_TYPEMASK) == FA_TEXT : (e->kind & DMLK_ANY) == DMLK_TEXT) take = text;
        }
        std::memcpy(p, k ? k->bytes : p, take < n ? take : n);
        if (e->flags & RE_DESCENDING)
            for (uint16_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(~p[i]);
        p += n;
    }
    // Each file's current record number follows the key in four little-endian bytes. A null file
    // slot stores 0, which the walk turns into a blank record.
    for (uint16_t i = 0; i < t->file_count; ++i) {
        const uint32_t id = t->files[i] ? static_cast<uint32_t>(t->files[i]->current_record) : 0;
        *p++ = static_cast<uint8_t>(id);
        *p++ = static_cast<uint8_t>(id >> 8);
        *p++ = static_cast<uint8_t>(id >> 16);
        *p++ = static_cast<uint8_t>(id >> 24);
    }
    t->next_free = p;
    ++t->count;
}

void RECTABLESORT(RECORDTABLE* t, uint32_t memory) {
    // The table goes to a file when it has spilled already, or when its record numbers would pass
    // RT_MAX_IDS or the memory given; the last chunk is then merged in a final pass that keeps
    // only record numbers. Otherwise the chunk is sorted and its record numbers copied in order:
    // 1000 rows of 2 files need 8000 bytes. Either way the chunk is freed, so no RECTABLEADD may
    // follow.
    const uint64_t ids = uint64_t(t->count) * t->id_size;
    if (t->spilled_flag || ids > RT_MAX_IDS || ids >= memory) {
        spill(t, true);
        t->total = t->spilled;
    } else {
        shell_sort(t);
        t->ids = new (std::nothrow) uint8_t[ids ? ids : 1];
        if (!t->ids) out_of_memory();
        for (uint32_t i = 0; i < t->count; ++i)
            std::memcpy(t->ids + size_t(i) * t->id_size, t->pointers[i] + t->key_size, t->id_size);
        t->total = t->count;
    }
    free_chunk(t);
}

uint16_t RECTABLEFETCH(RECORDTABLE* t, uint16_t first) {
    // The 32 slots cover the most files that RECTABLENEW allows.
    int32_t ids[32];
    if (!next_ids(t, first, ids)) return qx::msg::kEndOfFile;
    for (uint16_t i = 0; i < t->file_count; ++i) {
        FILEOBJECT* f = t->files[i];
        if (!f) continue;
        // A failing file stops the row there and leaves later files unpositioned. For a file
        // opened denying others' writes, the error is raised instead of returned.
        const uint16_t e = position_file(f, ids[i]);
        if (!e) continue;
        // Others cannot have deleted a record of a file kept from their writing.
        if (f->share & (SH_DENYWRITE | SH_EXCLUSIVE)) raise_error_text(f->name, e);
        return e;
    }
    return 0;
}

uint16_t RECTABLEFETCHIDS(RECORDTABLE* t, uint16_t first, int32_t* out) {
    // 10 marks the end of the rows; out must have room for file_count numbers.
    return next_ids(t, first, out) ? 0 : 10;
}

void RECTABLEFREE(RECORDTABLE* t) {
    // Accepts null. Both merge files are deleted, and the node is unlinked last because the table
    // lives inside it.
    if (!t) return;
    free_chunk(t);
    close_file(t->temp, true);
    close_file(t->previous, true);
    delete[] t->walk;
    delete[] t->ids;
    delete[] t->files;
    LISTDELETE(&g_tables, &t->link);
}

// Each RECTABLEFREE unlinks the first node, so the loop ends when the list is empty.
void FREERECORDTABLES(void) {
    while (g_tables.first) RECTABLEFREE(reinterpret_cast<RECORDTABLE*>(g_tables.first));
}

uint16_t ORDERBYINDEX(LISTHEAD* order) {
    // Only an order of one ascending field of the first query file can come from an index. Among
    // that file's indexes, the last one keyed on the field is taken, and only when its state is 7.
    // With no current index it is made current; when a different index is current, that index is
    // kept and 0 returned.
    if (!order || order->count != 1) return 0;
    const REPENTRY* e = reinterpret_cast<const REPENTRY*>(order->first);
    FIELDREC* field = e->field;
    if (!field || !field->file || (e->flags & RE_DESCENDING)) return 0;
    FILEOBJECT* f = field->file;
    const LISTNODE* first = qx::exchange::g_buffers.query_files.first;
    if (!first || reinterpret_cast<const QFILENODE*>(first)->file != f) return 0;
    INDEXREC* own = nullptr;
    for (LISTNODE* n = f->indexes.first; n; n = n->next)
        if (reinterpret_cast<INDEXREC*>(n)->key_field == field) own = reinterpret_cast<INDEXREC*>(n);
    if (!own || own->state != 7) return 0;
    if (!f->current_index) {
        f->current_index = own;
        return 1;
    }
    return f->current_index == own ? 1 : 0;
}

}  // extern "C"
