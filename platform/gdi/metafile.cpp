// Metafiles: recording drawing calls and playing them back.
#include <algorithm>
#include <cstring>
#include <set>
#include <unordered_map>

#include "gdi_internal.h"
#include "metafile_records.h"

namespace qxplat::gdi {

namespace {

// Holds the handle of each metafile context between CreateMetaFile and CloseMetaFile, so that
// meta_object_deleted can tell each of them about a deleted object.
std::set<HDC>& recording() {
    static std::set<HDC> s;
    return s;
}

struct MetafileData {
    std::vector<uint8_t> bytes;
};

// Finished metafiles by handle; each entry owns its bytes, so a handle stays valid until
// DeleteMetaFile erases it.
std::unordered_map<HMETAFILE, MetafileData>& metafiles() {
    static std::unordered_map<HMETAFILE, MetafileData> m;
    return m;
}

// Handles come from a counter that steps by 4 and is never reused, so the first handle is 0x40004
// and a deleted handle never names a later metafile.
HMETAFILE next_metafile() {
    static uintptr_t next = 0x40000;
    return reinterpret_cast<HMETAFILE>(next += 4);
}

// A COLORREF goes into a record as two words, low half first.
void put_color(std::vector<uint16_t>& p, COLORREF c) {
    p.push_back(uint16_t(c));
    p.push_back(uint16_t(c >> 16));
}

}  // namespace

// Each record is a 32-bit size in words, then the function word, then the parameters; the size
// counts those three header words, so two parameters give a size of 5. max_record keeps the
// largest size for the header CloseMetaFile writes.
void MetaRecorder::rec(uint16_t fn, const std::vector<uint16_t>& params) {
    uint32_t size = uint32_t(3 + params.size());
    words.push_back(uint16_t(size));
    words.push_back(uint16_t(size >> 16));
    words.push_back(fn);
    words.insert(words.end(), params.begin(), params.end());
    max_record = std::max(max_record, size);
}

// A known object keeps its slot. A new one is first recorded as a creation record and then takes
// the lowest free slot, or a new slot at the end. Objects of any other type record nothing and
// give -1.
int MetaRecorder::slot_of(HGDIOBJ obj) {
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i] == obj) return int(i);
    std::vector<uint16_t> p;
    uint16_t fn = 0;
    if (PenObj* pen_o = pen(obj)) {
        fn = META_CREATEPENINDIRECT;
        p = {w16(pen_o->lp.lopnStyle), w16(pen_o->lp.lopnWidth.x), w16(pen_o->lp.lopnWidth.y)};
        put_color(p, pen_o->lp.lopnColor);
    } else if (BrushObj* b = brush(obj)) {
        if (b->style == BS_PATTERN) {
            // A pattern brush travels as a monochrome or colour DIB of 8 x 8.
            fn = META_DIBCREATEPATTERNBRUSH;
            DibInfo info;
            info.header = {40, 8, 8, 1, uint16_t(b->mono_pattern ? 1 : 24), BI_RGB, 0, 0, 0, 0, 0};
            if (b->mono_pattern) info.colors = {{0, 0, 0, 0}, {255, 255, 255, 0}};
            std::vector<uint8_t> bits(size_t(dib_row_bytes(8, info.header.biBitCount)) * 8, 0);
            uint32_t stride = dib_row_bytes(8, info.header.biBitCount);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    uint32_t c = b->pattern[size_t(y * 8 + x)];
                    // DIB rows run bottom-up, so pattern row y is written to buffer row 7 - y.
                    uint8_t* row = bits.data() + size_t(7 - y) * stride;
                    if (b->mono_pattern) {
                        // In a mono pattern, any nonzero pixel sets its bit, most significant bit
                        // first, which selects the second table entry (white).
                        if (c) row[0] |= uint8_t(0x80 >> x);
                    } else {
                        // 24-bit pixels are stored blue, green, red.
                        row[x * 3] = GetBValue(c);
                        row[x * 3 + 1] = GetGValue(c);
                        row[x * 3 + 2] = GetRValue(c);
                    }
                }
            // The style and colour usage come first, followed by the packed DIB.
            p = {uint16_t(BS_PATTERN), uint16_t(DIB_RGB_COLORS)};
            auto dw = dib_words(info, bits.data(), DIB_RGB_COLORS);
            p.insert(p.end(), dw.begin(), dw.end());
        } else {
            fn = META_CREATEBRUSHINDIRECT;
            p = {w16(b->style)};
            put_color(p, b->color);
            p.push_back(w16(b->hatch));
        }
    } else if (FontObj* f = font(obj)) {
        fn = META_CREATEFONTINDIRECT;
        const LOGFONT& lf = f->lf;
        // Byte-sized fields are paired into words with the first field in the low byte. The
        // 32-byte face name follows as 16 words.
        p = {w16(lf.lfHeight), w16(lf.lfWidth), w16(lf.lfEscapement), w16(lf.lfOrientation), w16(lf.lfWeight),
             uint16_t(lf.lfItalic | (lf.lfUnderline << 8)), uint16_t(lf.lfStrikeOut | (lf.lfCharSet << 8)),
             uint16_t(lf.lfOutPrecision | (lf.lfClipPrecision << 8)),
             uint16_t(lf.lfQuality | (lf.lfPitchAndFamily << 8))};
        for (int i = 0; i < 32; i += 2)
            p.push_back(uint16_t(uint8_t(lf.lfFaceName[i]) | (uint8_t(lf.lfFaceName[i + 1]) << 8)));
    } else if (PaletteObj* pal = palette(obj)) {
        fn = META_CREATEPALETTE;
        // The fixed word 0x300 and the entry count come first, then two words per entry:
        // red|green, blue|flags.
        p = {0x300, uint16_t(pal->entries.size())};
        for (const auto& e : pal->entries) {
            p.push_back(uint16_t(e.peRed | (e.peGreen << 8)));
            p.push_back(uint16_t(e.peBlue | (e.peFlags << 8)));
        }
    } else {
        return -1;
    }
    rec(fn, p);
    for (size_t i = 0; i < slots.size(); ++i)
        if (!slots[i]) {
            slots[i] = obj;
            return int(i);
        }
    slots.push_back(obj);
    return int(slots.size() - 1);
}

// Freeing the slot lets a later object reuse its number; the delete record keeps playback's table
// in step.
void MetaRecorder::forget(HGDIOBJ obj) {
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i] == obj) {
            rec(META_DELETEOBJECT, {uint16_t(i)});
            slots[i] = 0;
        }
}

MetaRecorder* meta_of(HDC h) {
    DcObj* d = dc(h);
    return d ? d->meta.get() : nullptr;
}

// Contexts that never gave the object a slot record nothing.
void meta_object_deleted(HGDIOBJ obj) {
    for (HDC h : recording())
        if (MetaRecorder* m = meta_of(h)) m->forget(obj);
}

// Writes a 40-byte little-endian header, with planes forced to 1 and compression to BI_RGB and the
// image size taken as row bytes times |height|. Then comes the colour table (16-bit palette
// indexes or RGBQUADs with a zero reserved byte), then the bits. The bytes are padded to an even
// length and packed into words, low byte first.
std::vector<uint16_t> dib_words(const DibInfo& info, const void* bits, int usage) {
    std::vector<uint8_t> b;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    auto put16 = [&](uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    const BITMAPINFOHEADER& h = info.header;
    put32(40);
    put32(uint32_t(h.biWidth));
    put32(uint32_t(h.biHeight));
    put16(1);
    put16(h.biBitCount);
    put32(BI_RGB);
    uint32_t size = dib_row_bytes(h.biWidth, h.biBitCount) * uint32_t(std::abs(h.biHeight));
    put32(size);
    put32(uint32_t(h.biXPelsPerMeter));
    put32(uint32_t(h.biYPelsPerMeter));
    size_t n = usage == DIB_PAL_COLORS ? info.pal_indexes.size() : info.colors.size();
    put32(uint32_t(n));
    put32(0);
    if (usage == DIB_PAL_COLORS) {
        for (uint16_t i : info.pal_indexes) put16(i);
    } else {
        for (const RGBQUAD& q : info.colors) {
            b.push_back(q.rgbBlue);
            b.push_back(q.rgbGreen);
            b.push_back(q.rgbRed);
            b.push_back(0);
        }
    }
    const uint8_t* src = static_cast<const uint8_t*>(bits);
    // Exactly size bytes are read from bits.
    b.insert(b.end(), src, src + size);
    if (b.size() % 2) b.push_back(0);
    std::vector<uint16_t> w(b.size() / 2);
    for (size_t i = 0; i < w.size(); ++i) w[i] = uint16_t(b[i * 2] | (b[i * 2 + 1] << 8));
    return w;
}

}  // namespace qxplat::gdi

namespace qxplat {

using namespace gdi;

HDC CreateMetaFile(const char* file) {
    // Passing a file name gives a null handle.
    if (file) return 0;  // only memory metafiles
    DcObj d;
    d.kind = DcKind::Metafile;
    // The context starts with the same stock objects EnumMetaFile falls back to.
    d.st.pen = stock(BLACK_PEN);
    d.st.brush = stock(WHITE_BRUSH);
    d.st.font = stock(SYSTEM_FONT);
    d.st.palette = stock(DEFAULT_PALETTE);
    d.meta = std::make_unique<MetaRecorder>();
    HDC h = add_dc(std::move(d), false);
    recording().insert(h);
    return h;
}

HMETAFILE CloseMetaFile(HDC h) {
    DcObj* d = gdi::dc(h);
    if (!d || !d->meta) return 0;
    MetaRecorder& m = *d->meta;
    // The closing record: function 0 and no parameters, 3 words.
    m.rec(0, {});
    // Nine header words: type 1 and header size 9 (the values well_formed accepts), 0x300, the
    // total size in words, the slot count, the largest record, and a zero word. One 5-word record
    // plus the closing record gives a total of 9 + 8 = 17. Slots never shrink, so the count is the
    // peak number of objects held.
    std::vector<uint16_t> all = {1, 9, 0x300};
    uint32_t total = uint32_t(9 + m.words.size());
    all.push_back(uint16_t(total));
    all.push_back(uint16_t(total >> 16));
    all.push_back(uint16_t(m.slots.size()));
    all.push_back(uint16_t(m.max_record));
    all.push_back(uint16_t(m.max_record >> 16));
    all.push_back(0);
    all.insert(all.end(), m.words.begin(), m.words.end());
    MetafileData data;
    // The words are stored as little-endian bytes.
    for (uint16_t w : all) {
        data.bytes.push_back(uint8_t(w));
        data.bytes.push_back(uint8_t(w >> 8));
    }
    // Once removed, the context handle is no longer valid and gets no further deletion records.
    recording().erase(h);
    remove_object(h);
    HMETAFILE mf = next_metafile();
    metafiles().emplace(mf, std::move(data));
    return mf;
}

// Returns true only for a handle that was still known.
bool DeleteMetaFile(HMETAFILE mf) { return metafiles().erase(mf) > 0; }

// Always returns the byte count. The bytes are copied only when out is given and size is large
// enough, so a call with null gives the size.
uint32_t GetMetaFileBits(HMETAFILE mf, uint32_t size, void* out) {
    auto it = metafiles().find(mf);
    if (it == metafiles().end()) return 0;
    uint32_t n = uint32_t(it->second.bytes.size());
    if (out && size >= n) std::memcpy(out, it->second.bytes.data(), n);
    return n;
}

namespace {

// Reads little-endian values; the reads need no alignment.
uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t rd32(const uint8_t* p) { return uint32_t(rd16(p)) | (uint32_t(rd16(p + 2)) << 16); }

// Checks a metafile's header and that its records fit the bytes and end
// with the closing record.
bool well_formed(const uint8_t* b, size_t len) {
    // 18 bytes is the nine-word header.
    if (len < 18) return false;
    uint16_t type = rd16(b), header = rd16(b + 2);
    if ((type != 1 && type != 2) || header != 9) return false;
    size_t at = 18;
    while (at + 6 <= len) {
        uint32_t words = rd32(b + at);
        uint16_t fn = rd16(b + at + 4);
        // A record shorter than its own 3-word header, or one that runs past the end, rejects the
        // data. Bytes after the closing record are not examined, and running out before it also
        // fails.
        if (words < 3 || words > (len - at) / 2) return false;
        at += size_t(words) * 2;
        if (fn == 0) return true;
    }
    return false;
}

}  // namespace

// The bytes are copied, so the caller keeps ownership of data.
HMETAFILE SetMetaFileBits(uint32_t size, const void* data) {
    const auto* b = static_cast<const uint8_t*>(data);
    if (!b || !well_formed(b, size)) return 0;
    MetafileData d;
    d.bytes.assign(b, b + size);
    HMETAFILE mf = next_metafile();
    metafiles().emplace(mf, std::move(d));
    return mf;
}

bool parse_placeable_header(const uint8_t* b, size_t len, PLACEABLEHEADER* out) {
    // The header is 22 bytes. Its last word must equal the XOR of the ten words before it.
    // Coordinates are read as signed 16-bit values.
    if (!b || len < 22 || rd32(b) != PLACEABLE_KEY) return false;
    uint16_t x = 0;
    for (int i = 0; i < 10; ++i) x ^= rd16(b + i * 2);
    if (x != rd16(b + 20)) return false;
    if (out) {
        out->key = rd32(b);
        out->hmf = rd16(b + 4);
        out->left = int16_t(rd16(b + 6));
        out->top = int16_t(rd16(b + 8));
        out->right = int16_t(rd16(b + 10));
        out->bottom = int16_t(rd16(b + 12));
        out->inch = rd16(b + 14);
        out->reserved = rd32(b + 16);
        out->checksum = rd16(b + 20);
    }
    return true;
}

bool EnumMetaFile(HDC h, HMETAFILE mf, MFENUMPROC proc, void* data) {
    auto it = metafiles().find(mf);
    if (it == metafiles().end() || !gdi::dc(h)) return false;
    const std::vector<uint8_t> bytes = it->second.bytes;  // a copy: the callback may delete the metafile
    // Header word 5 (byte 10) is the object count CloseMetaFile wrote. The table has at least one
    // entry so that its data pointer is never empty.
    unsigned objects = rd16(bytes.data() + 10);
    std::vector<HGDIOBJ> table(std::max(1u, objects), 0);
    auto* ht = reinterpret_cast<HANDLETABLE*>(table.data());
    // Records are handed over aligned, with their words in host order.
    std::vector<uint16_t> rec;
    size_t at = 18;
    bool ok = true;
    // A malformed record or the closing record ends the walk without turning the result false;
    // only a callback that returns 0 does that.
    while (at + 6 <= bytes.size()) {
        uint32_t words = rd32(bytes.data() + at);
        if (words < 3 || words > (bytes.size() - at) / 2) break;
        uint16_t fn = rd16(bytes.data() + at + 4);
        if (fn == 0) break;
        // The copy holds one zero word beyond the record.
        rec.assign(words + 1, 0);
        std::memcpy(rec.data(), bytes.data() + at, size_t(words) * 2);
        auto* r = reinterpret_cast<METARECORD*>(rec.data());
        if (proc) {
            if (!proc(h, ht, r, int(objects), data)) {
                ok = false;
                break;
            }
        } else {
            PlayMetaFileRecord(h, ht, r, objects);
        }
        at += size_t(words) * 2;
    }
    // Objects the metafile created and did not delete are freed; the
    // context never keeps one selected.
    DcObj* d = gdi::dc(h);
    // Entries still set are objects the records created and never deleted. Each one is swapped for
    // its stock object if the DC has it selected, and only then deleted.
    for (HGDIOBJ o : table) {
        if (!o) continue;
        if (d && d->st.pen == o) d->st.pen = stock(BLACK_PEN);
        if (d && d->st.brush == o) d->st.brush = stock(WHITE_BRUSH);
        if (d && d->st.font == o) d->st.font = stock(SYSTEM_FONT);
        if (d && d->st.palette == o) d->st.palette = stock(DEFAULT_PALETTE);
        DeleteObject(o);
    }
    return ok;
}

bool PlayMetaFile(HDC h, HMETAFILE mf) {
    // Restoring the saved state undoes whatever the records selected or set on the DC.
    int saved = SaveDC(h);
    bool ok = EnumMetaFile(h, mf, nullptr, nullptr);
    RestoreDC(h, saved);
    return ok;
}

}  // namespace qxplat

namespace qxplat {

// A file name gives null. The bytes are copied and then re-checked by SetMetaFileBits, so the copy
// has its own handle and storage.
HMETAFILE CopyMetaFile(HMETAFILE mf, const char* file) {
    if (file) return nullptr;
    uint32_t n = GetMetaFileBits(mf, 0, nullptr);
    if (!n) return nullptr;
    std::vector<uint8_t> bytes(n);
    if (GetMetaFileBits(mf, n, bytes.data()) != n) return nullptr;
    return SetMetaFileBits(n, bytes.data());
}

}  // namespace qxplat
