// Index building and removal: the bulk loader reads the file in storage
// order, sorts the keys of a batch of records and inserts them in key order,
// choosing the batch size by the throughput it measures.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fecommon.h"
#include "filechange.h"
#include "journal.h"
#include "qx/fe_recordops.h"
#include "qxplat/clock.h"
#include "recordlayer.h"

namespace qx::fe::build {
namespace {

using KeyFieldNode = KEYFIELDNODE;

struct BatchNode {
    int32_t id;
    uint32_t order;  // reading order, for newest-first among equal keys
    uint16_t length;
    uint8_t key[KEYIMAGE_MAX + 1];
};

// Batch sizes: 16000 divided by 3 while the result is at least 32.
struct Sizes {
    uint32_t size[16] = {};
    uint32_t time[16] = {};
    uint32_t count[16] = {};
    bool ran[16] = {};
    int n = 0;
    Sizes() {
        for (uint32_t s = 16000; s >= 32 && n < 16; s /= 3) size[n++] = s;
    }
    int smallest() const { return n - 1; }
    void measure(int i, uint32_t ticks, uint32_t records) {
        uint32_t t = time[i] * 2 / 3 + ticks;
        uint32_t c = count[i] * 2 / 3 + records;
        while (t > 0xFFFF || c > 16000) {
            t /= 2;
            c /= 2;
        }
        time[i] = t;
        count[i] = c;
        ran[i] = true;
    }
    // The size with the best records per time; the next larger one when it
    // never ran.
    int next() const {
        int best = -1;
        for (int i = n - 1; i >= 0; --i) {
            if (!ran[i]) continue;
            if (best < 0 || uint64_t(count[i]) * time[best] > uint64_t(count[best]) * time[i]) best = i;
        }
        if (best < 0) return smallest();
        if (best > 0 && !ran[best - 1]) return best - 1;
        return best;
    }
};

struct Progress {
    BUILDPROGRESSPROC proc;
    uint16_t step;
    uint32_t quarters = 0;
    void add(uint32_t q) {
        const uint32_t before = quarters / 4;
        quarters += q;
        const uint32_t now = quarters / 4;
        if (proc && step && now != before && now % step == 0) proc(now);
    }
};

// Reads every record in storage order and inserts its key into the index,
// batch by batch in key order. A unique build that meets a duplicate asks the
// session's duplicate-key callback and may go on as a non-unique one.
uint16_t fill(FILEOBJECT* f, INDEXREC* ix, bool& unique_build, Progress& prog, bool& any) {
    auto* cur = static_cast<INDEXCURSOR*>(ix->driver_handle);
    FILESESSION* s = f->session;
    FIELDREC* kf = ix->key_field;
    uint8_t saved[8] = {};
    FILESAVEPOS(f, saved);
    uint16_t err = 0;
    const bool sorted = f->driver == native_driver();
    const uint32_t mark_step = 65536u / (f->data_file.block_size ? f->data_file.block_size : 1024u);
    uint32_t mark = mark_step;
    uint16_t r = FILEREADREC(f, nullptr, nullptr, RD_FIRST, 0);
    if (r != 10) err = r;
    bool more = r == 0;
    Sizes sizes;
    int which = sizes.smallest();
    std::vector<BatchNode> batch;
    uint32_t order = 0;
    while (more && !err) {
        const uint32_t start = qxplat::GetTickCount();
        const uint32_t want = sizes.size[which];
        batch.clear();
        batch.reserve(want);
        while (more && !err && batch.size() < want) {
            BatchNode node{};
            node.id = f->current_record;
            node.order = order++;
            KEYIMAGE k{0, node.key};
            if ((err = FILEKEYFROMINDEX(ix, &k))) break;
            node.length = k.length;
            batch.push_back(node);
            any = true;
            prog.add(1);
            if (uint32_t(f->current_record) >= mark) {
                if (BLOCKCACHE* c = cache_of(s)) {
                    // Dropped only once written: a failed write keeps them.
                    if ((err = BLKFLUSHFILE(c, &f->data_file))) break;
                    BLKDROPFILE(c, &f->data_file);
                }
                while (mark <= uint32_t(f->current_record)) mark += mark_step;
            }
            r = FILEREADREC(f, nullptr, nullptr, RD_NEXT, 0);
            if (r == 10) more = false;
            else if (r) err = r;
        }
        if (err) break;
        if (sorted)
            std::sort(batch.begin(), batch.end(), [](const BatchNode& a, const BatchNode& b) {
                KEYIMAGE ka{a.length, const_cast<uint8_t*>(a.key)};
                KEYIMAGE kb{b.length, const_cast<uint8_t*>(b.key)};
                const int c = FILEKEYCOMPARE(&ka, &kb);
                return c != 0 ? c < 0 : a.order > b.order;
            });
        for (BatchNode& node : batch) {
            KEYIMAGE k{node.length, node.key};
            if ((err = FILEIDXINSERT(cur, &k, uint32_t(node.id)))) break;
            if (unique_build && (cur->flags & 1)) {
                if (!s || !s->duplicate_key) {
                    err = 57;
                    break;
                }
                uint16_t answer = 0;
                if ((err = s->duplicate_key(s, kf, &answer))) break;
                if (!answer) {
                    err = 11;
                    break;
                }
                unique_build = false;
            }
            prog.add(3);
        }
        if (err) break;
        sizes.measure(which, qxplat::GetTickCount() - start, uint32_t(batch.size()));
        which = sizes.next();
    }
    FILERESTOREPOS(f, saved);
    return err;
}

}  // namespace

}  // namespace qx::fe::build


namespace qx::fe {

// Fills the open indexes marked to be built (a new index file of a file that
// holds records, or an index found out of step with its records), except
// the one given; each is written out when filled.
uint16_t fill_marked(FILEOBJECT* f, INDEXREC* skip) {
    for (LISTNODE* n = f->indexes.first; n; n = n->next) {
        auto* ix = reinterpret_cast<INDEXREC*>(n);
        if (ix == skip || ix->state != 7 || !ix->driver_handle || !(ix->flags & IX_BUILD)) continue;
        bool unique = ix->unique || (ix->flags & IX_UNIQUE);
        bool any = false;
        build::Progress prog{nullptr, 0};
        if (uint16_t e = build::fill(f, ix, unique, prog, any)) return e;
        ix->flags = uint16_t(ix->flags & ~IX_BUILD);
        auto* cur = static_cast<INDEXCURSOR*>(ix->driver_handle);
        const uint16_t r = FILEIDXMOVE(cur, IDXMOVE_FIRST);
        if (r && r != 10) return r;
        if (uint16_t e = FILEIDXFLUSH(cur)) return e;
    }
    return 0;
}

}  // namespace qx::fe

using namespace qx::fe;
using namespace qx::fe::build;

QX_EXPORT uint16_t FILEERASEINDEX(INDEXREC* ix) {
    if (!ix) return 1;
    FILEOBJECT* f = ix->file;
    if (!f) return 41;
    if (f->driver != native_driver() || is_dbase(f) || (f->share & SH_SQL)) return 6;
    const bool ready = f->state == FS_READY;
    if (ready)
        if (uint16_t r = FILEENDRECORDS(f)) return r;
    uint16_t err = 0;
    if (ix->state == 7) {
        ix->flags |= IX_TEMPORARY;
        err = FILECLOSEINDEX(ix);
    }
    if (!err) err = FILEDROPINDEX(ix);
    if (ready) {
        uint16_t r = FILELAYOUTREC(f);
        if (!r) {
            r = FILEREADREC(f, nullptr, nullptr, RD_FIRST, 0);
            if (r == 10) r = 0;
        }
        if (!err) err = r;
    }
    return err;
}

namespace {

uint16_t build_index(LISTHEAD* key_fields, const char* name, uint16_t unique, BUILDPROGRESSPROC progress,
                     uint16_t step, INDEXREC** out) {
    if (out) *out = nullptr;
    if (!key_fields || !key_fields->first) return 37;
    FIELDREC* kf = reinterpret_cast<KeyFieldNode*>(key_fields->first)->field;
    if (!kf || !kf->file) return 37;
    FILEOBJECT* f = kf->file;
    if (kf->index || (kf->attr & FA_INDEXED)) return 100;
    if (key_fields->first->next) {
        if (f->session) set_error(f->session, kf->name);
        return 41;
    }
    if (progress && step < 1) return 41;
    // Define the index and make its empty file.
    const uint32_t before = f->indexes.count;
    if (f->state == FS_READY)
        if (uint16_t r = FILEENDRECORDS(f)) return r;
    if (uint16_t r = FILEUNPREPFIELDS(f)) return r;
    auto define = drv<DRV_DEFINEINDEX>(f);
    INDEXREC* ix = nullptr;
    uint16_t err = define ? define(f, kf->name, nullptr, name && *name ? name : kf->name, nullptr, 0, 0, 1, &ix)
                          : 41;
    // The index file is one the change of the build makes.
    if (!err && ix && f->directory)
        if (FileChange* c = change_running(f->directory)) err = change_made(c, {companion_name(f, ix->number)});
    if (!err) {
        err = FILEPREPFIELDS(f);
        if (err) {
            FILEUNPREPFIELDS(f);
            err = FILEPREPFIELDS(f);
        }
    }
    if (!err) err = FILELAYOUTREC(f);
    if (!err && f->indexes.count == before) err = 6;
    if (err) {
        if (ix && f->indexes.count != before) FILEERASEINDEX(ix);
        return err;
    }
    if (!ix->driver_handle) {
        FILEERASEINDEX(ix);
        return 6;
    }
    bool unique_build = unique != 0;
    bool any = false;
    Progress prog{progress, step};
    err = fill(f, ix, unique_build, prog, any);
    if (!err) err = fill_marked(f, ix);
    if (err) {
        FILEERASEINDEX(ix);
        return err;
    }
    kf->attr |= FA_INDEXED;
    if (unique_build) {
        kf->attr |= FA_UNIQUE;
        ix->flags |= IX_UNIQUE;
        ix->unique = 0x4000;
    }
    ix->flags = uint16_t(ix->flags & ~IX_BUILD);
    auto* cur = static_cast<INDEXCURSOR*>(ix->driver_handle);
    const uint16_t r = FILEIDXMOVE(cur, IDXMOVE_FIRST);
    if (r && !(r == 10 && !any)) err = r;
    if (!err) err = FILEIDXFLUSH(cur);
    uint16_t released = 0;
    if (!err) err = FILEIDXRELEASE(cur, &released);
    if (err) {
        FILEERASEINDEX(ix);
        return err;
    }
    if (out) *out = ix;
    return 0;
}

}  // namespace

// The build is one transaction: a copy stopped in the middle leaves no
// index file behind (the next open builds a listed one from the records).
QX_EXPORT uint16_t FILEBUILDINDEX(LISTHEAD* key_fields, const char* name, uint16_t unique,
                                  BUILDPROGRESSPROC progress, uint16_t step, INDEXREC** out) {
    FIELDREC* kf =
        key_fields && key_fields->first ? reinterpret_cast<KeyFieldNode*>(key_fields->first)->field : nullptr;
    FILEOBJECT* f = kf ? kf->file : nullptr;
    // In exclusive use the build makes its index file under a change that
    // stays open on the file until the definition that lists the index is
    // written: a copy stopped before that leaves no index file that the
    // definition does not list.
    FileChange* pending = f ? change::pending_of(f) : nullptr;
    FileChange* own = nullptr;
    if (f && !pending && f->driver == native_driver() && !(f->share & (SH_DBASE | SH_SQL)) &&
        (f->share & SH_EXCLUSIVE) && f->directory && f->base_name && !change_running(f->directory) &&
        change_name_valid(std::string(f->base_name) + ".QXF")) {
        if (uint16_t e = change_begin(f->session, f->directory, f->base_name, &own)) return e;
    }
    change::Enter enter(pending);
    uint16_t r = build_index(key_fields, name, unique, progress, step, out);
    if (!f) return r;
    r = journal::settle(f, r ? r : journal::commit(f));
    if (own) {
        if (r)
            change_end(own);
        else
            change::hold_pending(f, own);
    }
    return r;
}

// The attached texts of a field being added, handed to the definition
// reader one per request, then an empty line.
struct FieldParts {
    const char* texts[4];
    int next;
};

QX_EXPORT uint16_t FILEADDFIELDPART(void* context, char* buffer, uint16_t size, uint16_t* length) {
    auto* parts = static_cast<FieldParts*>(context);
    if (!parts || !buffer || size == 0) return 41;
    const char* t = "";
    while (parts->next < 4) {
        const char* c = parts->texts[parts->next++];
        if (c) {
            t = c;
            break;
        }
    }
    const size_t n = std::strlen(t);
    if (n + 1 > size) return 33;
    std::memcpy(buffer, t, n + 1);
    if (length) *length = uint16_t(n);
    return 0;
}

QX_EXPORT uint16_t FILEADDFIELDDEF(FILEOBJECT* f, const char* definition, const char* calculation,
                                   const char* validation, const char* help, const char* comment, uint16_t build,
                                   FIELDREC** out) {
    if (out) *out = nullptr;
    if (!f || !definition) return 41;
    if (f->state != FS_DEFINED && f->state != FS_READY) return 41;
    const bool was_ready = f->state == FS_READY;
    // The name: up to the first ';', blanks removed, at most 31 characters.
    std::string name(definition, std::strcspn(definition, ";"));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    size_t lead = 0;
    while (lead < name.size() && name[lead] == ' ') ++lead;
    name.erase(0, lead);
    if (name.size() > 31) name.resize(31);
    char checked[32] = {};
    std::memcpy(checked, name.c_str(), name.size());
    if (uint16_t r = FILECHECKFIELDNAME(f, checked, (f->share & SH_SQL) ? 30 : 15, 0)) {
        if (f->session) set_error(f->session, name.c_str());
        return r;
    }
    const size_t length = std::strlen(definition);
    if (length >= 313) return 33;
    FieldParts parts{{calculation, validation, help, comment}, 0};
    std::vector<char> line;
    try {
        line.assign(definition, definition + length);
        for (const char* t : parts.texts)
            if (t) line.push_back('>');
        line.resize(std::max<size_t>(line.size() + 1, 1024), 0);
    } catch (...) {
        return 88;
    }
    if (was_ready) {
        if (uint16_t r = FILEENDRECORDS(f)) return r;
        if (uint16_t r = FILEUNPREPFIELDS(f)) return r;
    }
    const uint32_t fields_before = f->fields.count;
    uint16_t err = FILEREADFIELDLINE(f, FILEDEFINEFIELD, FILEDEFINEINDEX,
                                     reinterpret_cast<READLINEPROC>(&FILEADDFIELDPART), &parts, line.data());
    FIELDREC* added = f->fields.count > fields_before ? reinterpret_cast<FIELDREC*>(f->fields.last) : nullptr;
    if (!err && added && added->index) {
        INDEXREC* ix = added->index;
        if (!build || was_ready) {
            FILEDROPINDEX(ix);
            added->attr = uint16_t(added->attr & ~(FA_INDEXED | FA_UNIQUE));
        } else {
            ix->flags |= IX_BUILD;
        }
    }
    if (was_ready) {
        uint16_t r = FILEPREPFIELDS(f);
        if (!r) r = FILELAYOUTREC(f);
        if (!r) r = fill_marked(f, nullptr);
        if (!r) {
            r = FILEREADREC(f, nullptr, nullptr, RD_FIRST, 0);
            if (r == 10) r = 0;
        }
        if (!err) err = r;
    }
    // An index filled again from the records is committed with the field.
    err = journal::settle(f, err ? err : journal::commit(f));
    if (err) return err;
    if (!added) return 41;
    if (out) *out = added;
    return 0;
}

namespace {
struct RegisterBuildSlots {
    RegisterBuildSlots() {
        register_native<DRV_BUILDINDEX, &FILEBUILDINDEX>();
        register_native<DRV_ERASEINDEX, &FILEERASEINDEX>();
        register_native<DRV_ADDFIELDDEF, &FILEADDFIELDDEF>();
    }
} g_register_build_slots;
}  // namespace
