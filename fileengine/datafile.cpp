// The data file: header, block chains, record encoding, allocation and
// freeing of blocks, storage-order scans, and the native driver's data-file
// operations.
//
// Format. The data file (the base name and ".QXF") is a run of blocks of one
// size, 64, 128, 256, 512 or 1024 bytes; block n lies at n * size. Every
// number is little-endian. Blocks go through the session's block cache.
//
// Block 0 is the header, bytes 0-58, then zeros:
//    0  4  head of the free chain: a block number under the link mask,
//          or-ed with 0x40000000 when a freeing put it there (plain when
//          taking a block made it the head); 0 when the chain is empty
//    4  4  number of free blocks
//    8  4  record sequence: 1 in a new file, +1 for every record added
//   12  4  number of records
//   16  4  number of blocks, block 0 included
//   20  2  block size
//   22  2  reserved
//   24 33  password area, scrambled (below)
//   57  2  format version, 0 to 5
// A header is taken only when the block size is one of the five, the masked
// free-chain head, the free count and the record count are each below the
// block count, and the version is at most 5; otherwise 67.
//
// Password area: three fields of 11 bytes (read, update and full access).
// A field is all zeros (no password) or 0x01, a 3-byte salt and the first 6
// bytes of a slow salted hash of the password (passwords.cpp); byte 10 is 0.
// No password is ever stored. The area is scrambled byte by byte: rotated
// left by three, then exclusive-or'ed with 0x5A (version 0), 0x3C (versions
// 1 to 4) or 0xA7 (version 5). In a large-link file the plain area begins
// with the marker 0xFF followed by the first 10 bytes of the first field;
// a header read with the marker makes the file large-link.
//
// Every other block begins with a 32-bit word: bit 31 (0x80000000) marks the
// first block of a record, bit 30 (0x40000000) a free block, and the link
// mask gives the next block of the chain (0 ends it): 0x00FFFFFF in the
// small-link layout, data from byte 4; 0x3FFFFFFF in the large-link layout,
// byte 4 reserved, data from byte 5. A block with neither flag continues a
// chain.
//
// A record is a chain of blocks; its id is the number of its first block
// (1 or more). Its data, read across the chain without the block words, are
// the values of its fields in storage order (the field list, or the field
// references when the file's layout flag 0x20 says so), every field
// included; the rest of the last block is zeros. A chain that ends before
// every field was read leaves the remaining fields empty, so fields added to
// a definition need no rewrite of the records.
//   text       the characters and a zero byte; never beginning with 0xFF (a
//              leading 0xFF is stored as a blank); the elements of a
//              multi-element field joined by TAB, at most 4000 characters
//   empty      a single zero byte (also every virtual field)
//   number     versions 1 to 5: 0xFF, a kind byte and the value: 2 a 16-bit
//              integer, 4 a 32-bit integer (integers, dates, times), 8 an
//              IEEE double; no zero byte follows
//   number     version 0: 0xFF, ten bytes and a zero byte. The ten bytes
//              carry the 64 bits of the double (its eight little-endian
//              bytes in order, each from its top bit): bit 1 of the first
//              byte the first bit, bits 7 to 1 of each following byte the
//              next seven; bit 0 of every byte is 1, so the first byte is
//              odd, unlike a kind
// A value of another type than its field is converted when read (a number
// into a text field becomes its decimal text, a text into a number field is
// read as a number, widths are converted).
//
// Freeing a chain sets the free flag on every block that starts a record,
// links the chain's last block to the old free-chain head (taking its free
// flag) and makes the chain's first block, with 0x40000000, the new head.
// Only a file open for exclusive use takes blocks from the free chain;
// writers sharing the file append. A record is written in two steps: every
// block it needs is found and pinned first, changing nothing, then all are
// written, so a failure leaves the old record whole.
//
// A reader may rely on: the header's counts below its block count; a record
// id naming a block with the first-record flag and without the free flag;
// records found in storage order as exactly those blocks; the sequence never
// falling. A damaged file gives 67 (header), 72 (a link beyond the block
// count, a chain that loops or is longer than the file, a first block
// without its flag, a number of unknown kind), 71 (a free block inside a
// record's chain), 77 (the file cannot be positioned when opened) or 76 (the
// file would outgrow the link mask); never a read outside a block.
#include <cmath>
#include <cstring>
#include <cstdio>
#include <vector>

#include "index_internal.h"
#include "journal.h"
#include "qx/util_dos.h"
#include "storage_internal.h"

namespace qx::fe {

namespace {

constexpr uint32_t kFirst = 0x80000000u;
constexpr uint32_t kFree = 0x40000000u;
constexpr uint16_t kHeaderBytes = 59;
constexpr uint16_t kLargeLink = 0x100;

const uint8_t g_zero_block[1024] = {};
int g_reader = 386;

bool large(const FILEOBJECT* f) {
    return f->access & kLargeLink;
}
uint32_t link_mask(const FILEOBJECT* f) {
    return large(f) ? 0x3FFFFFFFu : 0x00FFFFFFu;
}
uint16_t data_start(const FILEOBJECT* f) {
    return large(f) ? 5 : 4;
}

BLOCKCACHE* cache(FILEOBJECT* f) {
    return cache_of(f->session);
}

// --- Password area scrambling: one reversible step per byte.
uint8_t scramble_key(uint16_t version) {
    return version == 0 ? 0x5A : version == 5 ? 0xA7 : 0x3C;
}
uint8_t scramble(uint8_t b, uint16_t v) {
    return uint8_t(uint8_t((b << 3) | (b >> 5)) ^ scramble_key(v));
}
uint8_t unscramble(uint8_t b, uint16_t v) {
    uint8_t x = uint8_t(b ^ scramble_key(v));
    return uint8_t((x >> 3) | (x << 5));
}

void header_to_bytes(const DATAFILEHEADER& h, uint8_t* b) {
    wr32(b, h.free_head);
    wr32(b + 4, h.free_count);
    wr32(b + 8, h.sequence);
    wr32(b + 12, h.records);
    wr32(b + 16, h.blocks);
    wr16(b + 20, h.block_size);
    wr16(b + 22, h.reserved);
    std::memcpy(b + 24, h.passwords, 33);
    wr16(b + 57, h.version);
}

void header_from_bytes(DATAFILEHEADER& h, const uint8_t* b) {
    h.free_head = rd32(b);
    h.free_count = rd32(b + 4);
    h.sequence = rd32(b + 8);
    h.records = rd32(b + 12);
    h.blocks = rd32(b + 16);
    h.block_size = rd16(b + 20);
    h.reserved = rd16(b + 22);
    std::memcpy(h.passwords, b + 24, 33);
    h.version = rd16(b + 57);
}

bool header_valid(const DATAFILEHEADER& h) {
    const uint16_t bs = h.block_size;
    if (bs < 64 || bs > 1024 || (bs & (bs - 1))) return false;
    return (h.free_head & 0x3FFFFFFFu) < h.blocks && h.free_count < h.blocks && h.records < h.blocks &&
           h.version <= 5;
}

uint16_t ensure_handle(FILEOBJECT* f);

}  // namespace

// DRV_READHEADER: reads the header into the file object.
uint16_t data_read_header(FILEOBJECT* f) {
    data_forget_scan();
    Pin pin;
    if (uint16_t e = pin.get(cache(f), &f->data_file, 0)) return e;
    DATAFILEHEADER h{};
    header_from_bytes(h, pin.data);
    pin.release();
    if (!header_valid(h)) return 67;
    uint8_t area[33];
    for (int i = 0; i < 33; ++i) area[i] = unscramble(h.passwords[i], h.version);
    if (area[0] == 0xFF) {
        f->access |= kLargeLink;
        std::memmove(area, area + 1, 10);
        area[10] = 0;
    }
    std::memcpy(h.passwords, area, 33);
    f->header = h;
    f->header_dirty = 0;
    return 0;
}

// DRV_WRITEHEADER: writes the header into block 0.
uint16_t data_write_header(FILEOBJECT* f) {
    DATAFILEHEADER h = f->header;
    // The scrambled area of the last header written, for the next one: the
    // header is written at every change of its counts, its area seldom.
    static struct {
        uint8_t plain[33];
        uint16_t version;
        bool large;
        bool valid;
        uint8_t scrambled[33];
    } last{};
    if (!(last.valid && last.version == h.version && last.large == large(f) &&
          std::memcmp(last.plain, h.passwords, 33) == 0)) {
        uint8_t area[33];
        std::memcpy(area, h.passwords, 33);
        if (large(f)) {
            std::memmove(area + 1, area, 10);
            area[0] = 0xFF;
        }
        std::memcpy(last.plain, h.passwords, 33);
        last.version = h.version;
        last.large = large(f);
        for (int i = 0; i < 33; ++i) last.scrambled[i] = scramble(area[i], h.version);
        last.valid = true;
    }
    std::memcpy(h.passwords, last.scrambled, 33);
    // Block 0 holds the header and zeros: when it cannot be read it is
    // written without being read.
    Pin pin;
    if (pin.get(cache(f), &f->data_file, 0))
        if (uint16_t e = pin.get(cache(f), &f->data_file, 0, true)) return e;
    std::memset(pin.data, 0, kHeaderBytes);
    header_to_bytes(h, pin.data);
    pin.dirty = true;
    f->header_dirty = 0;
    return 0;
}

namespace {

// DRV_OPENHANDLE: the handle, read/write when the share flags give write access.
uint16_t open_handle(FILEOBJECT* f) {
    uint16_t h = kClosed;
    uint16_t e = storage_open(f, companion_name(f, FK_QXF), (f->share & SH_WRITE) ? 2 : 0, false, &h);
    if (e) return e;
    f->data_file.handle = h;
    f->data_file.position = -1;
    return 0;
}

// DRV_CREATEHANDLE.
uint16_t create_handle(FILEOBJECT* f) {
    uint16_t h = kClosed;
    uint16_t e = storage_open(f, companion_name(f, FK_QXF), 2, true, &h);
    if (e) return e;
    f->data_file.handle = h;
    f->data_file.position = -1;
    return 0;
}

uint16_t ensure_handle(FILEOBJECT* f) {
    if (f->data_file.handle != kClosed) return 0;
    return open_handle(f);
}

uint16_t flush_dirty_header(FILEOBJECT* f) {
    if (f->header_dirty) return data_write_header(f);
    return 0;
}

// --- Block chains.

struct Chain {
    FILEOBJECT* f;
    Pin pin;
    uint32_t block = 0;
    uint8_t* data = nullptr;  // the block, or the zero block
    uint16_t pos = 0, end = 0;
    uint32_t next = 0;
    uint32_t steps = 0;
    LoopCheck loop;
    bool zero = false;
    uint16_t get_flags = 0;  // kGetCold for a record read on its own
    uint8_t own[qx::cache::kPageBytes];  // a block copied from the file's view
    explicit Chain(FILEOBJECT* file) : f(file) {}

    uint16_t enter(uint32_t b, bool first) {
        if (b == 0 || b >= f->header.blocks) return 72;
        if (++steps > f->header.blocks || loop.again(b)) return 72;
        // A record read on its own from a viewed file takes no cache page.
        if ((get_flags & qx::cache::kGetCold) && qx::cache::copy_viewed(cache(f), &f->data_file, b, own)) {
            pin.release();
            data = own;
        } else {
            if (uint16_t e = pin.get(cache(f), &f->data_file, b, false, get_flags)) return e;
            data = pin.data;
        }
        block = b;
        uint32_t word = rd32(data);
        if (word & kFree) return 71;
        if (first && !(word & kFirst)) return 72;
        next = word & link_mask(f);
        pos = data_start(f);
        end = f->data_file.block_size;
        zero = false;
        return 0;
    }
    // As enter(b, true) with the block's bytes already in hand.
    uint16_t enter_copy(uint32_t b, const uint8_t* bytes) {
        if (b == 0 || b >= f->header.blocks) return 72;
        if (++steps > f->header.blocks || loop.again(b)) return 72;
        block = b;
        data = const_cast<uint8_t*>(bytes);
        const uint32_t word = rd32(data);
        if (word & kFree) return 71;
        if (!(word & kFirst)) return 72;
        next = word & link_mask(f);
        pos = data_start(f);
        end = f->data_file.block_size;
        zero = false;
        return 0;
    }
    uint16_t advance() {
        if (zero) {
            pos = 0;
            return 0;
        }
        if (next == 0) {
            pin.release();
            data = const_cast<uint8_t*>(g_zero_block);
            pos = 0;
            end = f->data_file.block_size;
            zero = true;
            return 0;
        }
        return enter(next, false);
    }
    // Next byte of the chain's data.
    uint16_t get(uint8_t& b) {
        if (pos >= end) {
            if (uint16_t e = advance()) return e;
        }
        b = data[pos++];
        return 0;
    }
};

// A copy of the cache page that a storage-order scan last looked at, so that
// the scan's next steps and the reads of its records need no look-up in the
// cache. Valid until anything changes a data block or the header is read
// again (which is how changes of other users come in).
struct ScanMemo {
    const FILEOBJECT* f = nullptr;
    uint32_t serial = 0;
    uint32_t first = 0;    // the page's first block
    uint16_t present = 0;  // bit i: block first + i was copied
    alignas(64) uint8_t bytes[qx::cache::kPageBytes];
    const uint8_t* block(const FILEOBJECT* file, uint32_t b, uint32_t serial_now) const {
        if (f != file || serial != serial_now || b < first) return nullptr;
        const uint32_t i = b - first;
        if (i >= 16 || !(present & (1u << i))) return nullptr;
        return bytes + size_t(i) * file->data_file.block_size;
    }
    // Takes the page of a pinned block.
    void take(const FILEOBJECT* file, const Pin& pin, uint32_t b, uint32_t serial_now) {
        const uint16_t bs = file->data_file.block_size;
        const uint32_t per_page = qx::cache::kPageBytes / bs;
        const uint32_t i = b % per_page;
        present = pin.cache->pages[pin.index].present;
        std::memcpy(bytes, pin.data - size_t(i) * bs, qx::cache::kPageBytes);
        first = b - i;
        serial = serial_now;
        f = file;
    }
};
ScanMemo g_scan;
uint32_t g_serial = 1;

// The file's blocks change: the scan's page is forgotten when it is the
// file's. The pages of one file object are its own in the cache, so another
// file's changes leave them as they are.
void forget_scan_of(const FILEOBJECT* f) {
    if (g_scan.f == f) ++g_serial;
}

// --- Values of the record image.

uint8_t* value_header(FIELDREC* fld) {
    return fld->value ? fld->value - 2 : nullptr;
}

uint16_t elements(const FIELDREC* fld) {
    return fld->format.text.count > 1 ? fld->format.text.count : 1;
}

void set_empty(FIELDREC* fld) {
    fld->attr |= FA_NOVALUE;
    if (uint8_t* h = value_header(fld)) h[0] = uint8_t(h[0] | 1);
    if (fld->value) std::memset(fld->value, 0, fld->storage_size);
}

void clear_value(FIELDREC* fld) {
    fld->attr &= uint16_t(~FA_NOVALUE);
    if (uint8_t* h = value_header(fld)) {
        h[0] = 0;
        h[1] = 0;
    }
}

void put_number(FIELDREC* fld, double d, int64_t i, bool is_real) {
    if (!fld->value) return;
    const uint16_t t = fld->attr & 0x3F;
    switch (t) {
        case FA_REAL: {
            double v = is_real ? d : double(i);
            std::memcpy(fld->value, &v, 8);
            break;
        }
        case FA_INT16: {
            int16_t v =
                is_real
                    ? int16_t(int32_t(std::isfinite(d) && std::fabs(d) < 2147483648.0 ? std::trunc(d) : 0))
                    : int16_t(i);
            std::memcpy(fld->value, &v, 2);
            break;
        }
        default: {
            int32_t v = is_real ? int32_t(std::isfinite(d) && std::fabs(d) < 2147483648.0 ? std::trunc(d) : 0)
                                : int32_t(i);
            std::memcpy(fld->value, &v, 4);
            break;
        }
    }
}

void number_to_text(FIELDREC* fld, double d) {
    if (!fld->value) return;
    FILESESSION* s = fld->file ? fld->file->session : nullptr;
    NUMFORMAT nf{};
    if (s && s->num_format) nf = *s->num_format;
    char buf[512];
    if (FILEFORMATNUMBER(d, &nf, s ? &s->seps : &default_seps(), buf)) buf[0] = 0;
    uint16_t len = fld->format.text.length;
    size_t n = std::strlen(buf);
    if (n > len) n = len;
    std::memcpy(fld->value, buf, n);
    fld->value[n] = 0;
    if (n == 0) set_empty(fld);
}

// Text read into a field of any type.
void text_into(FIELDREC* fld, const char* t, size_t n) {
    const uint16_t type = fld->attr & 0x3F;
    if (n == 0) {
        set_empty(fld);
        return;
    }
    if (type == FA_TEXT) {
        if (!fld->value) return;
        const uint16_t len = fld->format.text.length;
        const uint16_t cnt = elements(fld);
        if (cnt <= 1) {
            // One element: the text up to the field's length.
            const size_t k = n < len ? n : len;
            std::memcpy(fld->value, t, k);
            fld->value[k] = 0;
            return;
        }
        uint16_t el = 0;
        size_t i = 0;
        while (el < cnt) {
            uint8_t* dst = fld->value + size_t(el) * (len + 1);
            size_t k = 0;
            while (i < n && !(cnt > 1 && t[i] == '\t')) {
                if (k < len) dst[k++] = uint8_t(t[i]);
                ++i;
            }
            dst[k] = 0;
            ++el;
            if (i < n && t[i] == '\t')
                ++i;
            else
                break;
        }
        return;
    }
    // A number field: a decimal number with "." as the separator.
    char buf[22];
    size_t k = n < 21 ? n : 21;
    std::memcpy(buf, t, k);
    buf[k] = 0;
    if (type == FA_REAL) {
        double d = std::strtod(buf, nullptr);
        put_number(fld, d, 0, true);
    } else {
        long long v = std::strtoll(buf, nullptr, 10);
        put_number(fld, 0, int64_t(v), false);
    }
}

// Fields in storage order.
struct FieldOrder {
    FILEOBJECT* f;
    LISTNODE* node;
    bool refs;
    explicit FieldOrder(FILEOBJECT* file) : f(file) {
        refs = f->layout_flags & 0x20;
        node = refs ? f->refs.first : f->fields.first;
    }
    FIELDREC* next() {
        while (node) {
            LISTNODE* n = node;
            node = node->next;
            if (refs) {
                FIELDREC* fld = reinterpret_cast<FIELDREF*>(n)->field;
                if (fld) return fld;
            } else {
                return reinterpret_cast<FIELDREC*>(n);
            }
        }
        return nullptr;
    }
};

// Decodes a version-0 number: ten bytes, the first already read.
double decode_v0(const uint8_t* b) {
    uint64_t bits = (uint64_t((b[0] >> 1) & 1)) << 63;
    int at = 62;
    for (int k = 1; k < 10; ++k)
        for (int j = 7; j >= 1; --j) bits |= uint64_t((b[k] >> j) & 1) << at--;
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(bits >> (56 - 8 * i));
    double d;
    std::memcpy(&d, bytes, 8);
    return d;
}

void encode_v0(double d, uint8_t* b) {
    uint8_t bytes[8];
    std::memcpy(bytes, &d, 8);
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= uint64_t(bytes[i]) << (56 - 8 * i);
    b[0] = uint8_t(((bits >> 63) << 1) | 1);
    int at = 62;
    for (int k = 1; k < 10; ++k) {
        uint8_t v = 1;
        for (int j = 7; j >= 1; --j) v = uint8_t(v | (((bits >> at--) & 1) << j));
        b[k] = v;
    }
}

// Stores a binary number found in the record into a field.
void number_into(FIELDREC* fld, uint8_t kind, const uint8_t* v) {
    // The usual case: the kind the field's own type stores, copied as it is.
    if (fld->value) {
        const uint16_t t = fld->attr & 0x3F;
        if (kind == 8 && t == FA_REAL) {
            std::memcpy(fld->value, v, 8);
            return;
        }
        if (kind == 2 && t == FA_INT16) {
            const int16_t x = int16_t(rd16(v));
            std::memcpy(fld->value, &x, 2);
            return;
        }
        if (kind == 4 && (t == FA_INT32 || t == FA_DATE || t == FA_TIME)) {
            const int32_t x = int32_t(rd32(v));
            std::memcpy(fld->value, &x, 4);
            return;
        }
    }
    double d = 0;
    int64_t i = 0;
    bool real = false;
    if (kind & 1) {
        d = decode_v0(v);
        real = true;
    } else if (kind == 2) {
        i = int16_t(rd16(v));
    } else if (kind == 4) {
        i = int32_t(rd32(v));
    } else {
        std::memcpy(&d, v, 8);
        real = true;
    }
    if ((fld->attr & 0x3F) == FA_TEXT) {
        number_to_text(fld, real ? d : double(i));
        return;
    }
    put_number(fld, d, i, real);
}

// The byte-wise decoder.
uint16_t decode_bytewise(Chain& ch, FIELDREC* fld) {
    uint8_t b;
    if (uint16_t e = ch.get(b)) return e;
    if (b == 0xFF) {
        uint8_t v[10];
        if (uint16_t e = ch.get(v[0])) return e;
        uint16_t n = (v[0] & 1) ? 10 : (v[0] == 2 ? 2 : v[0] == 4 ? 4 : v[0] == 8 ? 8 : 0xFFFF);
        if (n == 0xFFFF) return 72;
        uint8_t kind = (v[0] & 1) ? 1 : v[0];
        uint16_t from = (v[0] & 1) ? 1 : 0;
        for (uint16_t k = from; k < n; ++k)
            if (uint16_t e = ch.get(v[k])) return e;
        if (kind & 1) {
            uint8_t z;
            if (uint16_t e = ch.get(z)) return e;
        }
        number_into(fld, kind, v);
        return 0;
    }
    char text[4001];
    size_t n = 0;
    const size_t cap =
        (fld->attr & 0x3F) == FA_TEXT ? (elements(fld) > 1 ? 4000 : fld->format.text.length) : 21;
    while (b != 0) {
        if (n < cap && n < 4000) text[n++] = char(b);
        if (uint16_t e = ch.get(b)) return e;
    }
    text_into(fld, text, n);
    return 0;
}

// The span-wise decoder: copies runs straight from the pinned blocks.
uint16_t decode_spans(Chain& ch, FIELDREC* fld) {
    if (ch.pos >= ch.end) {
        if (uint16_t e = ch.advance()) return e;
    }
    if (ch.data[ch.pos] == 0xFF) {
        ++ch.pos;
        uint8_t v[12];
        if (ch.pos < ch.end) {
            // The whole number within this block: no copying piece by piece.
            const uint8_t* p = ch.data + ch.pos;
            const uint16_t n = (p[0] & 1) ? 11 : (p[0] == 2 || p[0] == 4 || p[0] == 8) ? uint16_t(1 + p[0]) : 0;
            if (n == 0) return 72;
            if (n <= ch.end - ch.pos) {
                std::memcpy(v, p, n);
                ch.pos = uint16_t(ch.pos + n);
                if (v[0] & 1)
                    number_into(fld, 1, v);
                else
                    number_into(fld, v[0], v + 1);
                return 0;
            }
        }
        uint16_t got = 0;
        uint16_t n = 1;
        while (got < n) {
            if (ch.pos >= ch.end) {
                if (uint16_t e = ch.advance()) return e;
            }
            uint16_t take = uint16_t(ch.end - ch.pos);
            if (take > n - got) take = uint16_t(n - got);
            std::memcpy(v + got, ch.data + ch.pos, take);
            ch.pos = uint16_t(ch.pos + take);
            got = uint16_t(got + take);
            if (got == 1 && n == 1) {
                if (v[0] & 1)
                    n = 11;  // ten bytes and the zero byte
                else if (v[0] == 2 || v[0] == 4 || v[0] == 8)
                    n = uint16_t(1 + v[0]);
                else
                    return 72;
            }
        }
        if (v[0] & 1)
            number_into(fld, 1, v);
        else
            number_into(fld, v[0], v + 1);
        return 0;
    }
    if ((fld->attr & 0x3F) == FA_TEXT && elements(fld) <= 1 && fld->value) {
        // One text element: straight into the value, up to the field's length.
        const size_t cap = fld->format.text.length;
        size_t n = 0;
        for (;;) {
            if (ch.pos >= ch.end) {
                if (uint16_t e = ch.advance()) return e;
            }
            const uint8_t* p = ch.data + ch.pos;
            const size_t avail = size_t(ch.end - ch.pos);
            const void* z = std::memchr(p, 0, avail);
            const size_t run = z ? size_t(static_cast<const uint8_t*>(z) - p) : avail;
            const size_t copy = run < cap - n ? run : cap - n;
            std::memcpy(fld->value + n, p, copy);
            n += copy;
            ch.pos = uint16_t(ch.pos + run);
            if (z) {
                ++ch.pos;
                break;
            }
        }
        fld->value[n] = 0;
        if (n == 0) set_empty(fld);
        return 0;
    }
    char text[4001];
    size_t n = 0;
    const size_t cap =
        (fld->attr & 0x3F) == FA_TEXT ? (elements(fld) > 1 ? 4000 : fld->format.text.length) : 21;
    for (;;) {
        if (ch.pos >= ch.end) {
            if (uint16_t e = ch.advance()) return e;
        }
        const uint8_t* p = ch.data + ch.pos;
        size_t avail = size_t(ch.end - ch.pos);
        const void* z = std::memchr(p, 0, avail);
        size_t run = z ? size_t(static_cast<const uint8_t*>(z) - p) : avail;
        size_t room = cap > n ? cap - n : 0;
        if (room > 4000 - n) room = 4000 - n;
        size_t copy = run < room ? run : room;
        std::memcpy(text + n, p, copy);
        n += copy;
        ch.pos = uint16_t(ch.pos + run);
        if (z) {
            ++ch.pos;
            break;
        }
    }
    text_into(fld, text, n);
    return 0;
}

}  // namespace

namespace {

// Decodes every field of the record at once.
uint16_t read_eager(FILEOBJECT* f, int32_t id, int which) {
    Chain ch(f);
    ch.get_flags = qx::cache::kGetCold;
    const uint8_t* kept = g_scan.block(f, uint32_t(id), g_serial);
    if (uint16_t e = kept ? ch.enter_copy(uint32_t(id), kept) : ch.enter(uint32_t(id), true)) return e;
    FieldOrder order(f);
    while (FIELDREC* fld = order.next()) {
        clear_value(fld);
        if (fld->value) std::memset(fld->value, 0, fld->storage_size);
        uint16_t e = which == 16 ? decode_bytewise(ch, fld) : decode_spans(ch, fld);
        if (e) return e;
    }
    return 0;
}

// The head of the bytes kept behind an image.
struct RawHead {
    uint16_t length;  // bytes kept
    uint8_t reader;   // 16: the byte-wise decoder
    uint8_t spare;
};
constexpr uint8_t VH_PENDING = 0x80;
constexpr uint32_t kRawLimit = 16000;

// The first zero byte of n bytes at p, or null; eight bytes at a time (the
// texts are short, so a library call costs more than the search).
inline const uint8_t* find_zero(const uint8_t* p, size_t n) {
    size_t z = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    for (; z + 8 <= n; z += 8) {
        uint64_t w;
        std::memcpy(&w, p + z, 8);
        const uint64_t m = (w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull;
        if (m) return p + z + (__builtin_ctzll(m) >> 3);
    }
#endif
    for (; z < n; ++z)
        if (p[z] == 0) return p + z;
    return nullptr;
}

uint8_t* raw_of(FILEOBJECT* f, uint8_t* image) {
    return image + f->raw_offset + sizeof(RawHead);
}

// A chain over bytes already in memory; past their end it reads zeros.
void flat(Chain& ch, const uint8_t* bytes, uint16_t at, uint16_t length) {
    ch.data = const_cast<uint8_t*>(bytes);
    ch.pos = at;
    ch.end = length;
    ch.next = 0;
    ch.zero = false;
}

uint16_t decode_at(FILEOBJECT* f, FIELDREC* fld, const uint8_t* raw, uint16_t at, uint16_t length, int which) {
    clear_value(fld);
    std::memset(fld->value, 0, fld->storage_size);
    Chain ch(f);
    flat(ch, raw, at, length);
    return which == 16 ? decode_bytewise(ch, fld) : decode_spans(ch, fld);
}

// Copies the record's bytes behind the current image and finds where each
// field's value starts. A value that can be used as it is stays undecoded
// (its place in the value, header bit 0x80); empty values and values stored
// as another type are decoded at once. Returns 0xFFFF when the record does
// not fit or does not read cleanly: it is then decoded at once, so that
// damage is reported as before.
uint16_t read_lazy(FILEOBJECT* f, int32_t id, int which) {
    auto* image = static_cast<uint8_t*>(f->current_image);
    uint8_t* raw = raw_of(f, image);
    const size_t cap = f->raw_capacity - sizeof(RawHead);
    Chain ch(f);
    ch.get_flags = qx::cache::kGetCold;
    const uint8_t* kept = g_scan.block(f, uint32_t(id), g_serial);
    if (uint16_t e = kept ? ch.enter_copy(uint32_t(id), kept) : ch.enter(uint32_t(id), true)) return e;
    size_t len = 0;
    bool cut = false;
    // A record of one block is looked through where it lies (still pinned),
    // not in the copy just written.
    const uint8_t* bytes = ch.data + ch.pos;
    for (;;) {
        const size_t avail = size_t(ch.end - ch.pos);
        const size_t take = avail < cap - len ? avail : cap - len;
        std::memcpy(raw + len, ch.data + ch.pos, take);
        len += take;
        if (take < avail) {
            cut = true;
            break;
        }
        if (ch.next == 0) break;
        if (uint16_t e = ch.enter(ch.next, false)) return e;
        bytes = raw;
    }
    if (cut) bytes = raw;
    FieldOrder order(f);
    size_t at = 0;
    while (FIELDREC* fld = order.next()) {
        if (!fld->value) return 0xFFFF;
        const bool text_field = (fld->attr & 0x3F) == FA_TEXT;
        if (at >= len || bytes[at] == 0) {
            if (at >= len && cut) return 0xFFFF;
            clear_value(fld);
            set_empty(fld);
            at += at < len ? 1 : 0;
            continue;
        }
        size_t n;
        bool as_is;
        if (bytes[at] == 0xFF) {
            if (at + 1 >= len) return 0xFFFF;
            const uint8_t kind = bytes[at + 1];
            n = (kind & 1) ? 12 : (kind == 2 || kind == 4 || kind == 8) ? size_t(2 + kind) : 0;
            if (n == 0 || at + n > len) return 0xFFFF;
            as_is = !text_field;
        } else {
            const uint8_t* z = find_zero(bytes + at, len - at);
            if (!z) return 0xFFFF;
            n = size_t(z - (bytes + at)) + 1;
            as_is = text_field;
        }
        if (as_is) {
            clear_value(fld);
            fld->value[-2] = VH_PENDING;
            wr16(fld->value, uint16_t(at));
        } else if (uint16_t e = decode_at(f, fld, raw, uint16_t(at), uint16_t(len), which)) {
            return e;
        }
        at += n;
    }
    RawHead head{uint16_t(len), uint8_t(which == 16 ? 16 : 0), 0};
    std::memcpy(image + f->raw_offset, &head, sizeof head);
    return 0;
}

}  // namespace

uint32_t raw_capacity_for(uint32_t need) {
    return need && need <= kRawLimit ? need + uint32_t(sizeof(RawHead)) : 0;
}

void field_decode(FIELDREC* fld) {
    FILEOBJECT* f = fld->file;
    uint8_t* image = fld->value - fld->value_offset;
    RawHead head;
    std::memcpy(&head, image + f->raw_offset, sizeof head);
    const uint8_t* raw = raw_of(f, image);
    const uint16_t at = rd16(fld->value);
    // The usual values straight from their bytes: a number of the field's
    // own kind, one text element that fits (both decoders agree on these).
    const uint8_t* p = raw + at;
    const uint16_t t = fld->attr & 0x3F;
    if (p[0] == 0xFF) {
        const uint8_t kind = p[1];
        if ((kind == 8 && t == FA_REAL) || (kind == 4 && (t == FA_INT32 || t == FA_DATE || t == FA_TIME)) ||
            (kind == 2 && t == FA_INT16)) {
            clear_value(fld);
            number_into(fld, kind, p + 2);
            return;
        }
    } else if (t == FA_TEXT && elements(fld) <= 1) {
        const uint8_t* z = find_zero(p, size_t(head.length - at));
        const size_t n = z ? size_t(z - p) : 0;
        if (z && n <= fld->format.text.length) {
            clear_value(fld);
            std::memcpy(fld->value, p, n);
            std::memset(fld->value + n, 0, fld->storage_size - n);
            return;
        }
    }
    decode_at(f, fld, raw, at, head.length, head.reader);
}

void record_ready(FILEOBJECT* f) {
    for (LISTNODE* n = f->fields.first; n; n = n->next) field_ready(reinterpret_cast<FIELDREC*>(n));
}

void data_forget_scan() {
    ++g_serial;
}

uint16_t read_record_with(FILEOBJECT* f, int32_t id, int which) {
    if (uint16_t e = ensure_handle(f)) return e;
    if (id <= 0) return 72;
    // Records read into the file's record image are decoded field by field
    // as the fields are used.
    const auto* first = reinterpret_cast<const FIELDREC*>(f->fields.first);
    if (f->raw_capacity > sizeof(RawHead) && f->current_image && first &&
        first->value == static_cast<uint8_t*>(f->current_image) + first->value_offset) {
        const uint16_t e = read_lazy(f, id, which);
        if (e != 0xFFFF) return e;
    }
    return read_eager(f, id, which);
}

uint16_t data_read_record(FILEOBJECT* f, int32_t id) {
    return read_record_with(f, id, g_reader);
}

namespace {

// The encoded values of a record, in storage order: on the stack unless
// the record is large. Once a value does not fit the stack's bytes, every
// byte goes to the heap (a first value may be the one that does not fit).
struct Encoded {
    uint8_t local[1024];
    std::vector<uint8_t> large;
    bool on_heap = false;
    size_t n = 0;
    const uint8_t* data() const { return on_heap ? large.data() : local; }
    size_t size() const { return n; }
    uint16_t put(const uint8_t* p, size_t k) {
        if (!on_heap && n + k > sizeof local) {
            large.assign(local, local + n);
            on_heap = true;
        }
        if (on_heap)
            large.insert(large.end(), p, p + k);
        else
            std::memcpy(local + n, p, k);
        n += k;
        return 0;
    }
};

// Blocks held pinned while a chain changes, so that changing them needs no
// read or write that could fail half-way; longer chains are pinned one
// block at a time.
constexpr size_t kHold = 8;

// The blocks of a chain, checked whole before anything changes: no loop, no
// free block. The first kHold stay pinned.
// Block numbers: the first few in place, the rest on the heap.
struct BlockList {
    uint32_t first[kHold];
    std::vector<uint32_t> rest;
    size_t count = 0;
    size_t size() const { return count; }
    uint32_t& operator[](size_t i) { return i < kHold ? first[i] : rest[i - kHold]; }
    void push_back(uint32_t b) {
        if (count < kHold)
            first[count] = b;
        else
            rest.push_back(b);
        ++count;
    }
};

struct ChainBlocks {
    FILEOBJECT* f;
    BlockList list;
    Pin held[kHold];
    explicit ChainBlocks(FILEOBJECT* file) : f(file) {}

    // A record's chain from its first block; a link beyond the file ends it
    // when `lenient`, else it is damage.
    uint16_t walk(uint32_t first, bool lenient) {
        const DATAFILEHEADER& h = f->header;
        const uint32_t mask = link_mask(f);
        LoopCheck loop;
        for (uint32_t b = first; b;) {
            if (b >= h.blocks) {
                if (lenient && b != first) break;
                return 72;
            }
            if (list.size() >= h.blocks || loop.again(b)) return 72;
            Pin probe;
            Pin& p = list.size() < kHold ? held[list.size()] : probe;
            if (uint16_t e = p.get(cache(f), &f->data_file, b)) return e;
            const uint32_t word = rd32(p.data);
            if (word & kFree) return 71;
            list.push_back(b);
            b = word & mask;
        }
        return 0;
    }
    // Block i, pinned.
    uint16_t pin(size_t i, Pin& spare, Pin** out, bool fresh = false) {
        if (i < kHold && held[i].held) {
            *out = &held[i];
            return 0;
        }
        *out = &spare;
        return spare.get(cache(f), &f->data_file, list[i], fresh);
    }
    // Gives blocks from..end to the free chain; `rest` when they follow a
    // record's new end rather than start a record of their own.
    uint16_t free_from(size_t from, bool rest) {
        DATAFILEHEADER& h = f->header;
        const uint32_t mask = link_mask(f);
        for (size_t i = from; i < list.size(); ++i) {
            Pin spare;
            Pin* p = nullptr;
            if (uint16_t e = pin(i, spare, &p)) return e;
            uint32_t word = rd32(p->data);
            if (i == from && rest) word |= kFirst;
            if (word & kFirst) word |= kFree;
            if (i + 1 == list.size()) {
                // The last block takes the old head (and with it the free flag).
                const uint32_t old = h.free_head;
                word = (word & ~mask) | (old & mask) | (old & kFree);
            }
            wr32(p->data, word);
            p->dirty = true;
        }
        h.free_head = list[from] | kFree;
        h.free_count += uint32_t(list.size() - from);
        f->header_dirty = 1;
        return 0;
    }
};

bool field_empty(FIELDREC* fld) {
    if (!fld->value) return true;
    if (fld->attr & FA_NOVALUE) return true;
    return value_header(fld)[0] & 1;
}

uint16_t encode_field(Encoded& w, FIELDREC* fld, uint16_t version) {
    static const uint8_t zero = 0;
    if ((fld->flags & FF_VIRTUAL) || field_empty(fld)) return w.put(&zero, 1);
    const uint16_t t = fld->attr & 0x3F;
    uint8_t buf[16];
    if (t == FA_TEXT) {
        const uint16_t len = fld->format.text.length;
        const uint16_t cnt = elements(fld);
        if (cnt > 1) {
            // The elements and the tabs between them (up to the last element
            // that holds a value) take at most 4000 characters stored: a
            // record whose array would lose characters is refused, not cut.
            size_t joined = 0, last = 0;
            for (uint16_t el = 0; el < cnt; ++el) {
                const size_t k = strnlen(reinterpret_cast<const char*>(fld->value + size_t(el) * (len + 1)), len);
                joined += k;
                if (k) last = el;
            }
            if (joined + last > 4000) return 47;
        }
        char text[4002];
        size_t n = 0;
        for (uint16_t el = 0; el < cnt; ++el) {
            const uint8_t* src = fld->value + size_t(el) * (len + 1);
            if (el) text[n++] = '\t';
            for (uint16_t k = 0; k < len && src[k] && n < 4000; ++k) text[n++] = char(src[k]);
            if (n >= 4000) break;
        }
        while (cnt > 1 && n && text[n - 1] == '\t') --n;
        if (n && uint8_t(text[0]) == 0xFF) text[0] = ' ';
        text[n++] = 0;
        return w.put(reinterpret_cast<uint8_t*>(text), n);
    }
    double d = 0;
    int32_t i = 0;
    uint8_t kind;
    switch (t) {
        case FA_REAL:
            std::memcpy(&d, fld->value, 8);
            kind = 8;
            break;
        case FA_INT16: {
            int16_t v;
            std::memcpy(&v, fld->value, 2);
            i = v;
            d = v;
            kind = 2;
            break;
        }
        default:
            std::memcpy(&i, fld->value, 4);
            d = i;
            kind = 4;
            break;
    }
    buf[0] = 0xFF;
    if (version == 0) {
        encode_v0(d, buf + 1);
        buf[11] = 0;
        return w.put(buf, 12);
    }
    buf[1] = kind;
    if (kind == 8)
        std::memcpy(buf + 2, &d, 8);
    else if (kind == 2)
        wr16(buf + 2, uint16_t(int16_t(i)));
    else
        wr32(buf + 2, uint32_t(i));
    return w.put(buf, size_t(2 + kind));
}

}  // namespace

uint16_t data_free_chain(FILEOBJECT* f, int32_t first) {
    forget_scan_of(f);
    if (first <= 0) return 72;
    if (uint16_t e = ensure_handle(f)) return e;
    ChainBlocks chain(f);
    if (uint16_t e = chain.walk(uint32_t(first), false)) return e;
    return chain.free_from(0, false);
}

// Writes a record in two steps: first every block it needs is found and
// pinned (the old chain's, then free blocks when the file is open for
// exclusive use, then new ones), nothing changing yet; then the blocks are
// written. A failure of the first step leaves the file as it was, so a
// record is never half old and half new (records of more than kHold blocks
// are written a block at a time).
uint16_t data_write_record(FILEOBJECT* f, int32_t old_id, int32_t* out) {
    return write_record(f, old_id, out, true);
}

uint16_t write_record(FILEOBJECT* f, int32_t old_id, int32_t* out, bool header_first) {
    forget_scan_of(f);
    record_ready(f);
    if (uint16_t e = ensure_handle(f)) return e;
    if (header_first)
        if (uint16_t e = flush_dirty_header(f)) return e;
    DATAFILEHEADER& h = f->header;
    const uint32_t mask = link_mask(f);
    Encoded bytes;
    FieldOrder order(f);
    const uint16_t version = h.version;
    while (FIELDREC* fld = order.next())
        if (uint16_t e = encode_field(bytes, fld, version)) return e;
    const uint16_t start = data_start(f);
    const uint16_t size = f->data_file.block_size;
    const size_t room = size_t(size - start);
    const size_t need = bytes.size() == 0 ? 1 : (bytes.size() + room - 1) / room;

    ChainBlocks chain(f);
    if (old_id > 0) {
        if (uint32_t(old_id) >= h.blocks) return 72;
        if (uint16_t e = chain.walk(uint32_t(old_id), true)) return e;
        if (!(rd32(chain.held[0].data) & kFirst)) return 72;
    }
    const size_t reused = chain.list.size() < need ? chain.list.size() : need;
    // Further blocks, taken on copies of the header's counts.
    uint32_t free_head = h.free_head, free_count = h.free_count, blocks = h.blocks;
    std::vector<bool> fresh_large;
    uint8_t fresh_local[kHold] = {};
    auto set_fresh = [&](size_t i) {
        if (i < kHold) {
            fresh_local[i] = 1;
        } else {
            if (fresh_large.size() <= i) fresh_large.resize(i + 1);
            fresh_large[i] = true;
        }
    };
    auto is_fresh = [&](size_t i) { return i < kHold ? fresh_local[i] != 0 : i < fresh_large.size() && fresh_large[i]; };
    for (size_t i = reused; i < need; ++i) {
        uint32_t b = 0;
        Pin probe;
        Pin& p = i < kHold ? chain.held[i] : probe;
        p.release();
        if (free_count > 0 && (f->share & SH_EXCLUSIVE) && (free_head & mask)) {
            b = free_head & mask;
            if (b >= h.blocks) return 72;
            // A free chain that leads into a live record or back into the
            // blocks already taken is damaged.
            for (size_t j = 0; j < chain.list.size(); ++j)
                if (chain.list[j] == b) return 72;
            if (uint16_t e = p.get(cache(f), &f->data_file, b)) return e;
            const uint32_t word = rd32(p.data);
            if ((word & kFirst) && !(word & kFree)) return 72;
            free_head = word & mask;
            free_count--;
        } else {
            b = blocks;
            if (b > mask) return 76;
            if (uint16_t e = p.get(cache(f), &f->data_file, b, true)) return e;
            p.dirty = false;
            blocks++;
            set_fresh(i);
        }
        chain.list.push_back(b);
    }
    for (size_t i = 0; i < need; ++i) {
        Pin spare;
        Pin* p = nullptr;
        if (uint16_t e = chain.pin(i, spare, &p, is_fresh(i))) return e;
        const uint32_t next = i + 1 < need ? chain.list[i + 1] : 0;
        wr32(p->data, (i == 0 ? kFirst : 0) | next);
        const size_t at = i * room;
        const size_t n = bytes.size() - at < room ? bytes.size() - at : room;
        if (n) std::memcpy(p->data + start, bytes.data() + at, n);
        if (n < room) std::memset(p->data + start + n, 0, room - n);
        p->dirty = true;
    }
    if (blocks != h.blocks || free_head != h.free_head || free_count != h.free_count) {
        h.blocks = blocks;
        h.free_head = free_head;
        h.free_count = free_count;
        f->header_dirty = 1;
    }
    if (old_id <= 0) {
        h.records++;
        h.sequence++;
        f->header_dirty = 1;
    }
    // Unused blocks of the old chain go to the free chain.
    if (chain.list.size() > need)
        if (uint16_t e = chain.free_from(need, true)) return e;
    if (out) *out = int32_t(chain.list[0]);
    return 0;
}

uint16_t data_scan(FILEOBJECT* f, int32_t start, uint16_t code, int32_t* out) {
    if (out) *out = INT32_MIN;
    if (uint16_t e = ensure_handle(f)) return e;
    if (uint16_t e = flush_dirty_header(f)) return e;
    if (start == 0 && code == 4) code = 1;
    if (start == 0 && code == 8) code = 2;
    const int64_t blocks = f->header.blocks;
    int64_t cand = code == 1 ? 1 : code == 2 ? blocks - 1 : start;
    if (cand <= 0 || f->header.records == 0) return 10;
    // Walks record by record keep the page they look at; a single look
    // (the record a position rests on) does not.
    const bool keep = code != 0x10;
    for (int pass = 0; pass < 2; ++pass) {
        const bool back = code == 2 || code == 8 || code == 0x40;
        const int step = back ? -1 : 1;
        if (code == 4 || code == 8 || code == 0x20 || code == 0x40) cand += step;
        for (; cand > 0 && cand < blocks; cand += step) {
            uint32_t word;
            if (const uint8_t* kept = keep ? g_scan.block(f, uint32_t(cand), g_serial) : nullptr) {
                word = rd32(kept);
            } else {
                Pin pin;
                if (uint16_t e = pin.get(cache(f), &f->data_file, uint32_t(cand))) return e;
                word = rd32(pin.data);
                if (keep) g_scan.take(f, pin, uint32_t(cand), g_serial);
            }
            if ((word & kFirst) && !(word & kFree)) {
                if (out) *out = int32_t(cand);
                return 0;
            }
        }
        if (code != 0x10) break;
        code = 8;
        cand = start;
    }
    return 10;
}

uint16_t data_choose_block_size(FILEOBJECT* f, const DATAFILEHEADER* stats) {
    if (f->copy_word & 0x1000) return f->preset_block_size;
    uint32_t sum = 0;
    for (LISTNODE* n = f->fields.first; n; n = n->next) {
        auto* fld = reinterpret_cast<FIELDREC*>(n);
        if (fld->flags & FF_VIRTUAL) continue;
        if ((fld->attr & 0x3F) == FA_TEXT) {
            uint32_t l = uint32_t(fld->format.text.length) + 1;
            sum += l < 128 ? l : 128;
        } else {
            sum += uint32_t(fld->storage_size) + 2;
        }
    }
    uint16_t bs;
    if (sum >= 2048)
        bs = 1024;
    else if (sum < 256)
        bs = 64;
    else {
        bs = 64;
        while (uint32_t(bs) * 2 <= sum / 2) bs = uint16_t(bs * 2);
    }
    if (stats && stats->records > 10) {
        uint64_t used = stats->blocks > stats->free_count ? stats->blocks - stats->free_count : 0;
        uint64_t avg = used * stats->block_size / stats->records;
        if (bs > 64 && uint64_t(bs) * 2 > avg) {
            while (bs > 64 && uint64_t(bs) * 2 > avg) bs = uint16_t(bs / 2);
        } else if (avg > uint64_t(bs) * 4) {
            while (bs < 1024 && uint64_t(bs) * 4 < avg) bs = uint16_t(bs * 2);
        }
    }
    return bs;
}

// The header read again from the disk (after the files were put back).
uint16_t data_reload_header(FILEOBJECT* f) {
    if (uint16_t e = ensure_handle(f)) return e;
    return data_read_header(f);
}

// A changed header into block 0 (in the cache).
uint16_t data_put_header(FILEOBJECT* f) {
    if (!f->header_dirty) return 0;
    if (uint16_t e = ensure_handle(f)) return e;
    return data_write_header(f);
}

}  // namespace qx::fe

using namespace qx::fe;

QX_EXPORT uint16_t FILEOPENDATA(FILEOBJECT* f) {
    if (!f) return 41;
    return ensure_handle(f);
}

QX_EXPORT uint16_t FILEDATAOPEN(FILEOBJECT* f) {
    if (!f) return 41;
    if (!cache_of(f->session)) return 88;
    // What a stopped writer left half done is undone first.
    if (uint16_t e = journal::recover(f)) return e;
    if (f->data_file.handle == kClosed) {
        if (uint16_t e = open_handle(f)) return e;
    }
    f->data_file.block_size = 64;
    uint16_t e = data_read_header(f);
    if (!e) {
        uint32_t pos = 1;
        if (DOSSEEKFILE(f->data_file.handle, 0, 0, &pos) || pos != 0) e = 77;
    }
    BLKDROPFILE(cache_of(f->session), &f->data_file);
    f->data_file.position = -1;
    if (!e) {
        f->data_file.block_size = f->header.block_size;
        journal::attach_data(f);
    }
    return e;
}

QX_EXPORT uint16_t FILEDATACREATE(FILEOBJECT* f) {
    if (!f) return 41;
    if (!cache_of(f->session)) return 88;
    if (uint16_t e = create_handle(f)) return e;
    DATAFILEHEADER& h = f->header;
    if (!h.block_size) h.block_size = 64;
    if (!h.blocks) h.blocks = 1;
    if (!h.sequence) h.sequence = 1;
    f->data_file.block_size = h.block_size;
    // The new file's first writes are its journal's: a copy stopped before
    // the commit leaves no half-made data file.
    journal::attach_data(f);
    uint16_t e = 0;
    {
        Pin pin;
        e = pin.get(cache_of(f->session), &f->data_file, 0, true);
    }
    if (!e) e = data_write_header(f);
    if (!e) e = journal::commit(f);
    if (e) {
        BLKDROPFILE(cache_of(f->session), &f->data_file);
        journal::detach(&f->data_file);
        storage_close(f, &f->data_file.handle);
        DOSDELETEFILE(companion_name(f, FK_QXF).c_str());
    }
    return e;
}

QX_EXPORT uint16_t FILEDATAFLUSH(FILEOBJECT* f) {
    if (!f) return 41;
    if (f->data_file.handle == kClosed) return 0;
    return BLKFLUSHFILE(cache_of(f->session), &f->data_file);
}

QX_EXPORT uint16_t FILEDATACLOSE(FILEOBJECT* f) {
    if (!f) return 41;
    data_forget_scan();
    if (f->data_file.handle == kClosed) return 0;
    uint16_t e = FILEDATAFLUSH(f);
    BLKDROPFILE(cache_of(f->session), &f->data_file);
    uint16_t c = storage_close(f, &f->data_file.handle);
    return e ? e : c;
}

QX_EXPORT uint16_t FILEDATAATTACH(FILEOBJECT* f) {
    if (!f) return 41;
    if (f->data_mode == DM_OPEN) return 0;
    if (f->state != FS_DEFINED && f->state != FS_READY) return 41;
    if (uint16_t e = FILEDATAOPEN(f)) return e;
    f->version = f->header.version;
    f->data_mode = DM_OPEN;
    return 0;
}

QX_EXPORT uint16_t FILEDATACOMMIT(FILEOBJECT* f) {
    if (!f || f->data_mode != DM_OPEN) return 41;
    if (uint16_t e = ensure_handle(f)) return e;
    if (f->header_dirty) {
        if (uint16_t e = data_write_header(f)) return e;
    }
    return FILEDATAFLUSH(f);
}

QX_EXPORT uint16_t FILEDATADETACH(FILEOBJECT* f) {
    if (!f) return 41;
    if (f->data_mode != DM_OPEN) return 0;
    uint16_t e = 0;
    if (f->header_dirty) {
        e = ensure_handle(f);
        if (!e) e = data_write_header(f);
    }
    uint16_t c = FILEDATACLOSE(f);
    const uint16_t d = journal::detach(&f->data_file);
    f->data_mode = DM_CLOSED;
    return e ? e : c ? c : d;
}

// Empties the data file and the files of its listed indexes in place, in
// one transaction: block 0 becomes a new file's header, each index file's
// header and root a new index file's, and one commit writes them all, so a
// copy stopped anywhere (or a failed write) leaves every old record or none.
// The blocks beyond are cut off after the commit; a cut that does not
// happen leaves only blocks past the header's count, which no reader looks
// at and the next transactions take over. A file not there yet is made.
QX_EXPORT uint16_t FILEDATARESET(FILEOBJECT* f, uint16_t block_size) {
    if (!f) return 41;
    data_forget_scan();
    if (block_size < 64 || block_size > 1024 || (block_size & (block_size - 1))) return 41;
    BLOCKCACHE* c = cache(f);
    if (!c) return 88;
    DATAFILEHEADER& h = f->header;
    DATAFILEHEADER empty{};
    empty.sequence = 1;
    empty.blocks = 1;
    empty.block_size = block_size;
    empty.version = h.version;
    std::memcpy(empty.passwords, h.passwords, 33);
    f->share = 15;
    if (DOSTESTFILE(companion_name(f, FK_QXF).c_str())) {
        if (f->data_file.handle != kClosed) {
            BLKDROPFILE(c, &f->data_file);
            storage_close(f, &f->data_file.handle);
        }
        journal::detach(&f->data_file);
        h = empty;
        if (uint16_t e = FILEDATACREATE(f)) return e;
        f->data_mode = DM_OPEN;
        return 0;
    }
    // What the file's group holds from before is committed on its own; then
    // the file goes on through a handle that can write.
    if (uint16_t e = journal::settle(f, journal::commit(f))) return e;
    if (f->data_file.handle != kClosed) {
        BLKDROPFILE(c, &f->data_file);
        storage_close(f, &f->data_file.handle);
    }
    if (uint16_t e = open_handle(f)) return e;
    if (!journal::covers(f)) journal::attach_data(f);
    std::vector<IndexFile*> files;
    std::vector<INDEXCURSOR*> opened;
    uint16_t e = idx_files_of(f, &files, &opened);
    if (!e) {
        h = empty;
        f->data_file.block_size = block_size;
        {
            // Block 0 is the header and zeros.
            Pin pin;
            e = pin.get(c, &f->data_file, 0, true);
        }
        if (!e) e = data_write_header(f);
        for (IndexFile* xf : files)
            if (!e) e = idx_empty(xf, f->version);
        e = e ? journal::undo(f, e) : journal::settle(f, journal::commit(f));
        if (e) {
            f->data_file.block_size = f->header.block_size;
        } else {
            storage_cut(&f->data_file, block_size);
            for (IndexFile* xf : files) storage_cut(&xf->cf, 2u * kIdxBlock);
            f->data_mode = DM_OPEN;
        }
    }
    for (INDEXCURSOR* cur : opened) FILEIDXCLOSE(cur);
    return e;
}

QX_EXPORT uint16_t FILEGETPASSAREA(FILEOBJECT* f, uint8_t* area) {
    if (!f || !area || f->data_mode != DM_OPEN) return 41;
    if (uint16_t e = ensure_handle(f)) return e;
    if (uint16_t e = data_read_header(f)) return e;
    std::memcpy(area, f->header.passwords, 33);
    return 0;
}

QX_EXPORT uint16_t FILESETPASSAREA(FILEOBJECT* f, const uint8_t* area) {
    if (!f || !area || f->data_mode != DM_OPEN) return 41;
    if (uint16_t e = ensure_handle(f)) return e;
    std::memcpy(f->header.passwords, area, 33);
    if (uint16_t e = data_write_header(f)) return e;
    return journal::covers(f) ? journal::commit(f) : FILEDATAFLUSH(f);
}

QX_EXPORT uint16_t FILESETREADER(uint16_t which) {
    g_reader = which == 16 ? 16 : 386;
    return uint16_t(g_reader);
}
