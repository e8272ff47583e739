// The reader registry, the image table and the image exports.
//
// The registry is one table of packed 129-byte reader records in id order
// (id = position + 1). It grows ten records at a time, never shrinks and never
// drops a record, so a reader id stays valid for the life of the library.
// Records are read and written field by field (IR_* offsets); their procedure
// slots hold ids of the library's entry table.
//
// Images live in the library's own table under 16-bit ids (never 0); an id
// is given out again only after every other one has been used.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "image_internal.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"

namespace qx::image {

// Computed once, on the first call, and cached in a static. If the display context cannot be
// created, the default-constructed Resolution is kept. Otherwise each axis is clamped to at least
// 1.
const Resolution& display_resolution() {
    static const Resolution r = [] {
        Resolution d;
        if (qxplat::HDC ic = qxplat::CreateIC("DISPLAY", nullptr, nullptr, nullptr)) {
            d.x = uint16_t(std::max(1, qxplat::GetDeviceCaps(ic, qxplat::LOGPIXELSX)));
            d.y = uint16_t(std::max(1, qxplat::GetDeviceCaps(ic, qxplat::LOGPIXELSY)));
            qxplat::DeleteDC(ic);
        }
        return d;
    }();
    return r;
}

namespace {

// Ids 1, 2 and 3 are the three built-in procedures, in this order. bind_entry only appends, so an
// id, once given, keeps naming the same procedure.
std::vector<void*>& entries() {
    static std::vector<void*> e = {reinterpret_cast<void*>(&ZR_RDIMAGE), reinterpret_cast<void*>(&ZR_DRAWIMAGE),
                                   reinterpret_cast<void*>(&ZR_FREEIMAGE)};
    return e;
}

std::vector<IMAGEREADER>& registry() {
    static std::vector<IMAGEREADER> r;
    return r;
}

// last is the id given most recently, so new_image starts its search for a free id just after it.
struct Images {
    std::map<uint16_t, std::unique_ptr<IMAGERECORD>> records;
    uint16_t last = 0;
};
Images& images() {
    static Images t;
    return t;
}

// The registry's record of an id, or null.
IMAGEREADER* reader_of(uint16_t id) {
    auto& r = registry();
    // Id 0 and ids past the end give null; id 3 maps to r[2].
    return id >= 1 && id <= r.size() ? &r[id - 1] : nullptr;
}

// A text field of a record, NUL-terminated.
void field_text(const IMAGEREADER& r, unsigned at, unsigned size, char* out) {
    // out must hold size + 1 bytes. The field itself need not end in a NUL, so one is always
    // added.
    std::memcpy(out, r.bytes + at, size);
    out[size] = 0;
}

}  // namespace

IMAGERECORD* image_of(uint16_t handle) {
    auto& t = images().records;
    auto it = t.find(handle);
    return it == t.end() ? nullptr : it->second.get();
}

IMAGERECORD* new_image() {
    Images& t = images();
    // When all 65,535 ids are in use this returns null; without the check the search loop below
    // would never end.
    if (t.records.size() >= 0xFFFF) return nullptr;
    uint16_t id = t.last;
    do {
        // Wraps from 0xFFFF to 1, so 0 is never given out. With last = 0xFFFF and ids 1 and 2
        // taken, the loop tries 1, then 2, and gives 3.
        id = uint16_t(id == 0xFFFF ? 1 : id + 1);
    } while (t.records.count(id));
    auto rec = std::make_unique<IMAGERECORD>();
    // The whole record is zeroed first, so every field other than handle starts at 0.
    std::memset(rec.get(), 0, sizeof *rec);
    rec->handle = id;
    IMAGERECORD* p = rec.get();
    t.records.emplace(id, std::move(rec));
    t.last = id;
    return p;
}

// Destroys the record, so any pointer obtained from image_of for it is no longer usable. An
// unknown handle is ignored.
void drop_image(uint16_t handle) { images().records.erase(handle); }

// A null procedure gives 0. An address already in the table returns its existing id, so binding
// the same procedure twice does not grow the table. A fourth new address gets id 4.
uint32_t bind_entry(void* proc) {
    if (!proc) return 0;
    auto& e = entries();
    auto it = std::find(e.begin(), e.end(), proc);
    if (it != e.end()) return uint32_t(it - e.begin()) + 1;
    e.push_back(proc);
    return uint32_t(e.size());
}

void* entry_of(uint32_t id) {
    auto& e = entries();
    return id >= 1 && id <= e.size() ? e[id - 1] : nullptr;
}

}  // namespace qx::image

using namespace qx::image;

// The extension is matched without regard to case. A match keeps its id and its procedure slots
// but takes the extension, library, prefix and flags of in. Otherwise the record is appended, and
// its id becomes its new position + 1.
int16_t REGISTERREADER(const IMAGEREADER* in) {
    if (!in) return kRefused;
    char ext[IR_EXTENSION_SIZE + 1], have[IR_EXTENSION_SIZE + 1];
    field_text(*in, IR_EXTENSION, IR_EXTENSION_SIZE, ext);
    auto& reg = registry();
    // Judged on the incoming record. When it has no read procedure, IR_NOTLOADED is set to 1,
    // whether an existing record is updated or a new one is added.
    bool no_read = !reader_dword(*in, IR_READ);
    for (IMAGEREADER& r : reg) {
        field_text(r, IR_EXTENSION, IR_EXTENSION_SIZE, have);
        if (STRCOMPAREI(have, ext)) continue;
        std::memcpy(r.bytes + IR_EXTENSION, in->bytes + IR_EXTENSION, IR_EXTENSION_SIZE);
        std::memcpy(r.bytes + IR_LIBRARY, in->bytes + IR_LIBRARY, IR_LIBRARY_SIZE);
        std::memcpy(r.bytes + IR_PREFIX, in->bytes + IR_PREFIX, IR_PREFIX_SIZE);
        set_reader_word(r, IR_FLAGS, reader_word(*in, IR_FLAGS));
        if (no_read) set_reader_word(r, IR_NOTLOADED, 1);
        return kOk;
    }
    try {
        // Capacity grows ten records at a time: at sizes 0, 10, 20 it becomes 10, 20, 30. A failed
        // allocation returns kNoMemory and leaves the table as it was.
        if (reg.size() % 10 == 0) reg.reserve(reg.size() + 10);
        reg.push_back(*in);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    IMAGEREADER& r = reg.back();
    // The id equals the size after the push, so the third record gets id 3.
    set_reader_word(r, IR_ID, uint16_t(reg.size()));
    if (no_read) set_reader_word(r, IR_NOTLOADED, 1);
    return kOk;
}

// Stops at the first non-zero result; readers registered before it stay registered. A null list or
// a count of 0 or less gives kOk.
int16_t REGISTERREADERLIST(const IMAGEREADER* readers, int16_t count) {
    for (int16_t i = 0; readers && i < count; ++i)
        if (int16_t r = REGISTERREADER(readers + i)) return r;
    return kOk;
}

// Each built-in reader has an empty library and prefix, and its read, draw and free slots point at
// the built-in entry ids. Calling this again updates the same records, since their extensions
// match.
int16_t REGISTERIMAGETYPES() {
    static constexpr struct {
        const char* extension;
        uint16_t flags;
    } kBuiltIn[] = {{".BMP", 3}, {".PCX", 3}, {".TGA", 3}, {".GIF", 3},
                    {".IMG", 3}, {".WMF", 1}, {".TIF", 3}, {".EPS", 3}};
    for (const auto& b : kBuiltIn) {
        IMAGEREADER r = make_reader(b.extension, "", "", b.flags);
        set_reader_dword(r, IR_READ, kEntryRead);
        set_reader_dword(r, IR_DRAW, kEntryDraw);
        set_reader_dword(r, IR_FREE, kEntryFree);
        if (int16_t res = REGISTERREADER(&r)) return res;
    }
    return kOk;
}

// Three modes. A non-zero id copies out that reader's extension (one character short of the field,
// plus a NUL) and flags, and returns the id, or 0 if unknown. Id 0 with no extension returns the
// reader count. Otherwise the readers are searched by extension, returning the stored id or 0.
int16_t CANREAD(char* extension, uint16_t id, uint16_t* flags) {
    auto& reg = registry();
    if (id) {
        IMAGEREADER* r = reader_of(id);
        if (!r) return 0;
        if (extension) field_text(*r, IR_EXTENSION, IR_EXTENSION_SIZE - 1, extension);
        if (flags) *flags = reader_word(*r, IR_FLAGS);
        return int16_t(id);
    }
    if (!extension) return int16_t(reg.size());
    char have[IR_EXTENSION_SIZE + 1];
    for (IMAGEREADER& r : reg) {
        field_text(r, IR_EXTENSION, IR_EXTENSION_SIZE, have);
        if (STRCOMPAREI(have, extension)) continue;
        if (flags) *flags = reader_word(r, IR_FLAGS);
        return int16_t(reader_word(r, IR_ID));
    }
    return 0;
}

int16_t RDIMAGE(uint16_t file, const char* name, uint16_t* image, uint16_t reader, uint16_t width, uint16_t height,
                const uint16_t* resolution, uint16_t flags) {
    // The file part, before the first comma, at most 79 characters.
    char path[80] = {};
    // "pic.bmp,opt" gives path "pic.bmp" and options "opt". A comma with nothing after it gives
    // null options.
    const char* comma = name ? std::strchr(name, ',') : nullptr;
    size_t len = name ? (comma ? size_t(comma - name) : std::strlen(name)) : 0;
    std::memcpy(path, name ? name : "", std::min<size_t>(len, sizeof path - 1));
    if (DOSTESTFILE(path)) return kNoFile;
    IMAGEREADER* r = reader_of(reader);
    if (!r) return kRefused;
    // A non-zero result is returned as it is; only after this are the procedure slots read.
    if (int16_t res = prepare_reader(*r, reader)) return res;
    auto read = reinterpret_cast<IMAGEREADPROC>(entry_of(reader_dword(*r, IR_READ)));
    auto read_ext = reinterpret_cast<IMAGEREADEXTPROC>(entry_of(reader_dword(*r, IR_READEXT)));

    // Aspect implies fit, and fit clears all three crop flags, so ASPECT | CROP_CENTRE becomes
    // ASPECT | FIT.
    if (flags & RDI_ASPECT) flags |= RDI_FIT;
    if (flags & RDI_FIT) flags &= uint16_t(~(RDI_CROP_TL | RDI_CROP_CENTRE | RDI_CROP_BR));
    width = width ? width : 1;
    height = height ? height : 1;
    const Resolution& disp = display_resolution();
    const uint16_t display[2] = {disp.x, disp.y};

    // The record exists before the reader runs, holding the reader id and 1-bit, 1 by 1 defaults.
    // The extended procedure is preferred; with neither procedure, res keeps kNoReadEntry.
    IMAGERECORD* rec = nullptr;
    try {
        rec = new_image();
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    if (!rec) return kNoMemory;
    rec->reader = reader;
    rec->bits = rec->width = rec->height = 1;
    uint16_t handle = rec->handle;
    int16_t res = kNoReadEntry;
    if (read_ext) {
        const char* options = comma && comma[1] ? comma + 1 : nullptr;
        READEXTBLOCK block{uint16_t(sizeof(READEXTBLOCK)), 1, file, path, options, width, height,
                           resolution ? resolution : display, flags};
        res = read_ext(rec, &block, 0);
    } else if (read) {
        res = read(file, path, rec, width, height, resolution ? resolution : display, flags);
    }
    // Only a negative result discards the record. Zero or a positive result keeps it, reports the
    // handle and passes the value on.
    if (res < 0) {
        drop_image(handle);
        return res;
    }
    if (image) *image = handle;
    return res;
}

int16_t DRAWIMAGE(qxplat::HDC dc, uint16_t image, const qxplat::RECT* rect, const uint16_t* resolution,
                  uint16_t flags, const qxplat::RECT* clip) {
    // Only one dither flag survives, in the order halftone, ordered, diffuse.
    if (flags & DRI_HALFTONE) flags &= uint16_t(~(DRI_ORDERED | DRI_DIFFUSE));
    else if (flags & DRI_ORDERED) flags &= uint16_t(~DRI_DIFFUSE);
    IMAGERECORD* rec = image_of(image);
    IMAGEREADER* r = rec ? reader_of(rec->reader) : nullptr;
    if (!r) return kRefused;
    auto draw = reinterpret_cast<IMAGEDRAWPROC>(entry_of(reader_dword(*r, IR_DRAW)));
    int saved = 0;
    if (clip) {
        saved = qxplat::SaveDC(dc);
        // The clip's right and bottom are treated as inclusive, hence the + 1. SaveDC and
        // RestoreDC give the caller's clipping back afterwards.
        qxplat::IntersectClipRect(dc, clip->left, clip->top, clip->right + 1, clip->bottom + 1);
    }
    // A reader without a draw slot gets the built-in drawing.
    int16_t res = (draw ? draw : &ZR_DRAWIMAGE)(dc, rec, rect, resolution, flags);
    if (clip) qxplat::RestoreDC(dc, saved);
    return res;
}

// Once the image is found, its record is dropped whatever the result. With no reader, the built-in
// free still runs, but the result stays kRefused.
int16_t FREEIMAGE(uint16_t image) {
    IMAGERECORD* rec = image_of(image);
    if (!rec) return kRefused;
    IMAGEREADER* r = reader_of(rec->reader);
    int16_t res = kRefused;
    auto free_entry = r ? reinterpret_cast<IMAGEFREEPROC>(entry_of(reader_dword(*r, IR_FREE))) : nullptr;
    if (free_entry) res = free_entry(rec);
    else if (r) res = ZR_FREEIMAGE(rec);
    else ZR_FREEIMAGE(rec);  // no reader: the picture is still the built-in kind
    drop_image(image);
    return res;
}

// The caller gets a full copy of the record, handle included.
int16_t IMAGEINFO(uint16_t image, IMAGERECORD* out) {
    IMAGERECORD* rec = image_of(image);
    if (!rec || !out) return kRefused;
    *out = *rec;
    return kOk;
}

int16_t VERIMAGE() { return 107; }
