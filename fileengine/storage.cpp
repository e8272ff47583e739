// DOS handles of data and index files, opened through the session's callbacks,
// and the session's block cache.
#include "qx/util_dos.h"
#include "storage_internal.h"

namespace qx::fe {

namespace {
// These share bits are ORed into every open of an existing file, not into creates.
constexpr uint16_t kShareDenyNone = 0x40;
}

BLOCKCACHE* make_cache_of(FILESESSION* s) {
    return static_cast<BLOCKCACHE*>(session_cache(s));
}

// The cache is made on the first call. When BLKCREATECACHE fails, null is returned and the next
// call tries again.
void* session_cache(FILESESSION* s) {
    if (!s) return nullptr;
    if (!s->cache) {
        BLOCKCACHE* c = nullptr;
        if (BLKCREATECACHE(1024, 256, 10, &s->cache_word, &c) == 0) {
            c->run_pages = 16;        // whole-file reads in storage order come in runs
            c->write_run_pages = 16;  // and so do the writes of appended blocks
            s->cache = c;
        }
    }
    return s->cache;
}

// Returns the previous setting so a caller can restore it. The kept bytes change only when the
// setting changes, while view_files is set on every call.
bool keep_record_blocks(FILESESSION* s, bool on) {
    BLOCKCACHE* c = cache_of(s);
    if (!c) return false;
    const bool was = c->kept != nullptr;
    if (on != was) qx::cache::keep_blocks(c, on ? kKeptRecordBytes : 0);
    qx::cache::view_files(c, on);
    return was;
}

void session_cache_free(FILESESSION* s) {
    if (s && s->cache) {
        BLKFREECACHE(static_cast<BLOCKCACHE*>(s->cache));
        s->cache = nullptr;
    }
}

uint16_t storage_open(FILEOBJECT* f, const std::string& name, uint16_t mode, bool create, uint16_t* handle) {
    FILESESSION* s = f ? f->session : nullptr;
    *handle = kClosed;
    // before_open can refuse the open with its own code. Since *handle is already kClosed, a
    // failure leaves it closed.
    if (s && s->before_open) {
        uint16_t r = s->before_open(s);
        if (r) return r;
    }
    for (;;) {
        uint16_t h = kClosed;
        uint16_t err = create ? DOSCREATEFILE(name.c_str(), 0, &h)
                              : DOSOPENFILE(name.c_str(), uint16_t(mode | kShareDenyNone), &h);
        if (!err) {
            *handle = h;
            if (s && s->after_open) s->after_open(s);
            return 0;
        }
        // open_failed decides the outcome: a nonzero return ends with that code, and a set retry
        // tries the same open again. Otherwise DOS error 5 maps to 138 and any other error to 52.
        uint16_t retry = 0;
        if (s && s->open_failed) {
            uint16_t r = s->open_failed(s, err, name.c_str(), &retry);
            if (r) {
                set_error(s, name.c_str());
                return r;
            }
            if (retry) continue;
        }
        set_error(s, name.c_str());
        return err == 5 ? 138 : 52;
    }
}

uint16_t storage_close(FILEOBJECT* f, uint16_t* handle) {
    if (*handle == kClosed) return 0;
    uint16_t r = DOSCLOSEFILE(*handle);
    *handle = kClosed;
    FILESESSION* s = f ? f->session : nullptr;
    if (s && s->after_close) return s->after_close(s, r);
    return r;
}

bool storage_cut(CACHEDFILE* cf, uint32_t length) {
    if (cf->handle == kClosed) return false;
    // The cached position is dropped because the seeks below move the file pointer.
    cf->position = -1;
    uint32_t size = 0, at = 0;
    uint16_t done = 0;
    if (DOSSEEKFILE(cf->handle, 0, 2, &size)) return false;
    if (size <= length) return true;
    if (DOSSEEKFILE(cf->handle, int32_t(length), 0, &at) || at != length) return false;
    // A zero-byte DOS write truncates the file at the current position: a 4096-byte file with
    // length 1024 is cut to 1024 bytes.
    return DOSWRITEFILE(cf->handle, nullptr, 0, &done) == 0;
}

}  // namespace qx::fe
