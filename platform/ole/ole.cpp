// Objects as data: reading and writing an object's stream, drawing its
// picture, copies, conversion to a static picture and objects made from
// clipboard data. Nothing here starts a program.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qxplat/globalmem.h"
#include "qxplat/ole.h"

namespace qxplat {

struct OLEOBJECTDATA {
    // valid() accepts a pointer only when this field holds the value; release zeroes it.
    uint32_t magic = 0x4F4C4531;  // "OLE1"
    int32_t type = OT_EMBEDDED;
    // The class, document and item names; network is read and written only for links.
    std::string cls, topic, item, network;
    int16_t update = OLEUPDATE_ALWAYS;
    // The data of an embedded object, kept as bytes and never interpreted here.
    std::vector<uint8_t> native;
    std::string pic_format;  // empty: no picture
    // Presentation size in units of which 2540 make an inch, as picture_from_clipboard computes
    // it.
    int32_t width = 0, height = 0;
    std::vector<uint8_t> picture;
    std::string name;
    OLECLIENT* client = nullptr;
    // Stored at creation and replaced by clone; nothing here reads them.
    LHCLIENTDOC doc = 0;
    // The bytes the object was read from, written back until it changes.
    std::vector<uint8_t> raw;
    // True for objects made here, so they are serialized. load_from_stream sets it to false, and
    // edits set it back to true.
    bool changed = true;
};

namespace {

// Expected at the start of the object part and again at the start of the presentation part.
constexpr uint32_t kVersion = 0x0501;
constexpr uint32_t kPresentation = 5;
// A string length above this fails the whole read.
constexpr uint32_t kMaxName = 1024;
// Bytes of one piece read at a time: a length in the stream never makes the
// reader take more memory than the stream actually gave.
constexpr uint32_t kChunk = 65536;

bool valid(LPOLEOBJECT o) { return o && o->magic == 0x4F4C4531; }

// ---- Reading ----

struct Reader {
    // raw receives every byte read successfully, so an unchanged object is written back exactly as
    // it came in.
    OLESTREAM* stream;
    std::vector<uint8_t>* raw;
    bool ok = true;
    bool bytes(void* out, uint32_t n) {
        if (!ok) return false;
        // After the first short read ok stays false, and every later call does nothing. A
        // zero-length read never calls Get.
        if (n && stream->lpstbl->Get(stream, out, n) != n) return ok = false;
        const auto* p = static_cast<const uint8_t*>(out);
        raw->insert(raw->end(), p, p + n);
        return true;
    }
    uint32_t u32() {
        uint8_t b[4] = {};
        bytes(b, 4);
        // Little-endian; after a failed read the bytes stay zero, so the value is 0.
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    std::string str() {
        const uint32_t n = u32();
        if (!ok) return {};
        if (n > kMaxName) {
            ok = false;
            return {};
        }
        std::string s(n, '\0');
        // Cuts at the first NUL, so a stored length counts the terminator: length 4 with "abc\0"
        // gives "abc".
        if (n && bytes(s.data(), n)) s.resize(std::strlen(s.c_str()));
        return s;
    }
    void blob(std::vector<uint8_t>* out, uint32_t n) {
        out->clear();
        while (ok && n) {
            // A stated size of 1,000,000 from a stream holding 100 bytes grows the buffer by one
            // 65536-byte piece, then fails. The partly filled vector is left in out.
            const uint32_t take = std::min(n, kChunk);
            const size_t at = out->size();
            out->resize(at + take);
            if (!bytes(out->data() + at, take)) return;
            n -= take;
        }
    }
};

bool read_presentation_body(Reader& r, LPOLEOBJECT o) {
    o->pic_format = r.str();
    o->width = int32_t(r.u32());
    o->height = int32_t(r.u32());
    const uint32_t size = r.u32();
    if (!r.ok) return false;
    r.blob(&o->picture, size);
    // Negative extents are kept as their absolute values.
    if (o->width < 0) o->width = -o->width;
    if (o->height < 0) o->height = -o->height;
    // The body is read fully before the format is checked, so an unknown format fails only after
    // its bytes are consumed.
    return r.ok && (o->pic_format == "METAFILEPICT" || o->pic_format == "DIB" || o->pic_format == "BITMAP");
}

bool read_object(Reader& r, LPOLEOBJECT o) {
    if (r.u32() != kVersion || !r.ok) return false;
    const uint32_t kind = r.u32();
    if (!r.ok) return false;
    // A static object carries only the presentation body, with no names and no second version
    // word.
    if (kind == uint32_t(OT_STATIC)) {
        o->type = OT_STATIC;
        return read_presentation_body(r, o);
    }
    if (kind != uint32_t(OT_LINK) && kind != uint32_t(OT_EMBEDDED)) return false;
    o->type = int32_t(kind);
    o->cls = r.str();
    o->topic = r.str();
    o->item = r.str();
    if (!r.ok || o->cls.empty()) return false;
    if (kind == uint32_t(OT_LINK)) {
        o->network = r.str();
        // One word is skipped here; serialize writes 0 in its place.
        r.u32();
        const uint32_t option = r.u32();
        // Only update options 0 and 2 are accepted.
        if (!r.ok || (option != 0 && option != 2)) return false;
        o->update = int16_t(option);
    } else {
        const uint32_t size = r.u32();
        if (!r.ok) return false;
        r.blob(&o->native, size);
    }
    if (r.u32() != kVersion || !r.ok) return false;
    const uint32_t pres = r.u32();
    if (!r.ok) return false;
    // A presentation id of 0 means the object has no picture.
    if (pres == 0) return true;
    if (pres != kPresentation) return false;
    return read_presentation_body(r, o);
}

// ---- Writing ----

void put32(std::vector<uint8_t>& b, uint32_t v) {
    // Writes little-endian, the order Reader::u32 reads.
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void put_str(std::vector<uint8_t>& b, const std::string& s) {
    // An empty string is written as length 0 with no bytes, which Reader::str reads back as empty.
    // "abc" is written as length 4, then the three characters and a NUL.
    if (s.empty()) {
        put32(b, 0);
        return;
    }
    put32(b, uint32_t(s.size() + 1));
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}
void put_presentation_body(std::vector<uint8_t>& b, LPOLEOBJECT o) {
    put_str(b, o->pic_format);
    put32(b, uint32_t(o->width));
    put32(b, uint32_t(o->height));
    put32(b, uint32_t(o->picture.size()));
    b.insert(b.end(), o->picture.begin(), o->picture.end());
}

// Produces the layout read_object accepts, with the presentation part written only when there is a
// picture.
std::vector<uint8_t> serialize(LPOLEOBJECT o) {
    std::vector<uint8_t> b;
    put32(b, kVersion);
    put32(b, uint32_t(o->type));
    if (o->type == OT_STATIC) {
        put_presentation_body(b, o);
        return b;
    }
    put_str(b, o->cls);
    put_str(b, o->topic);
    put_str(b, o->item);
    if (o->type == OT_LINK) {
        put_str(b, o->network);
        put32(b, 0);
        put32(b, uint32_t(uint16_t(o->update)));
    } else {
        put32(b, uint32_t(o->native.size()));
        b.insert(b.end(), o->native.begin(), o->native.end());
    }
    put32(b, kVersion);
    if (o->pic_format.empty()) {
        put32(b, 0);
    } else {
        put32(b, kPresentation);
        put_presentation_body(b, o);
    }
    return b;
}

// ---- Drawing ----

uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

OLESTATUS draw_picture(LPOLEOBJECT o, HDC dc, const RECT* r) {
    const int w = r->right - r->left, h = r->bottom - r->top;
    const std::vector<uint8_t>& p = o->picture;
    if (o->pic_format == "METAFILEPICT") {
        if (p.size() < 8) return OLE_ERROR_BLANK;
        // The picture starts with four 16-bit values (mapping mode, x extent, y extent, 0) as
        // picture_from_clipboard writes them, followed by the metafile bits.
        HMETAFILE mf = SetMetaFileBits(uint32_t(p.size() - 8), p.data() + 8);
        if (!mf) return OLE_ERROR_BLANK;
        // Mapping changes are undone by RestoreDC, so the caller's DC comes back unchanged.
        const int saved = SaveDC(dc);
        SetMapMode(dc, MM_ANISOTROPIC);
        int xe = int16_t(rd16(p.data() + 2)), ye = int16_t(rd16(p.data() + 4));
        SetWindowOrg(dc, 0, 0);
        // A non-positive extent falls back to the rectangle's size, which maps the metafile one
        // unit to one pixel. An x extent of 2540 drawn into 200 pixels scales 2540 units onto 200.
        SetWindowExt(dc, xe > 0 ? xe : std::max(w, 1), ye > 0 ? ye : std::max(h, 1));
        SetViewportOrg(dc, r->left, r->top);
        SetViewportExt(dc, std::max(w, 1), std::max(h, 1));
        const bool ok = PlayMetaFile(dc, mf);
        RestoreDC(dc, saved);
        DeleteMetaFile(mf);
        return ok ? OLE_OK : OLE_ERROR_BLANK;
    }
    DibInfo info;
    std::vector<uint8_t> bits;
    if (o->pic_format == "DIB") {
        size_t used = 0;
        if (!parse_dib_info(p.data(), p.size(), DIB_RGB_COLORS, &info, &used)) return OLE_ERROR_BLANK;
        const uint64_t need = uint64_t(dib_row_bytes(info.header.biWidth, info.header.biBitCount)) *
                              uint64_t(std::abs(info.header.biHeight));
        // Pixel data shorter than row bytes times the absolute height is treated as blank, not
        // drawn.
        if (p.size() - used < need) return OLE_ERROR_BLANK;
        bits.assign(p.begin() + ptrdiff_t(used), p.begin() + ptrdiff_t(used + need));
    } else if (o->pic_format == "BITMAP") {
        // A 10-byte header gives the width at byte 2, the height at 4, the row bytes at 6 and the
        // bits per pixel at byte 9. Only 1 and 24 bits per pixel are drawn.
        if (p.size() < 10) return OLE_ERROR_BLANK;
        const int bw = int16_t(rd16(p.data() + 2)), bh = int16_t(rd16(p.data() + 4));
        const int row = rd16(p.data() + 6), bpp = p[9];
        if (bw <= 0 || bh <= 0 || (bpp != 1 && bpp != 24) || row < (bw * bpp + 7) / 8 ||
            p.size() - 10 < size_t(row) * size_t(bh))
            return OLE_ERROR_BLANK;
        info.header = {40, bw, bh, 1, uint16_t(bpp), 0, 0, 0, 0, 0, 0};
        // 1-bit rows are drawn with 0 as black and 1 as white.
        if (bpp == 1) info.colors = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
        const uint32_t out_row = dib_row_bytes(bw, bpp);
        bits.assign(size_t(out_row) * size_t(bh), 0);
        // Source rows run top-down, but a positive-height DIB runs bottom-up, so rows are flipped.
        // Each copy is the smaller of the two row widths, and any padding stays zero.
        for (int y = 0; y < bh; ++y)
            std::memcpy(&bits[size_t(bh - 1 - y) * out_row], &p[10 + size_t(y) * size_t(row)],
                        std::min<size_t>(size_t(row), out_row));
    } else {
        return OLE_ERROR_BLANK;
    }
    SetStretchBltMode(dc, COLORONCOLOR);
    const int sw = info.header.biWidth, sh = std::abs(info.header.biHeight);
    return StretchDIBits(dc, r->left, r->top, w, h, 0, 0, sw, sh, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY)
               ? OLE_OK
               : OLE_ERROR_BLANK;
}

// ---- Clipboard ----

std::vector<uint8_t> global_bytes(HGLOBAL h) {
    std::vector<uint8_t> out;
    const size_t n = GlobalSize(h);
    // A zero-sized handle, or one that fails to lock, yields an empty vector.
    if (const void* p = n ? GlobalLock(h) : nullptr) {
        out.assign(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
        GlobalUnlock(h);
    }
    return out;
}

// Class, document and item of "OwnerLink" or "ObjectLink" data.
bool link_texts(const std::vector<uint8_t>& b, std::string* cls, std::string* topic, std::string* item) {
    std::string parts[3];
    size_t at = 0;
    for (auto& part : parts) {
        // Each of the three texts must end in a NUL, and anything after the third is ignored.
        // "C\0D\0I\0\0" gives "C", "D" and "I".
        const auto end = std::find(b.begin() + ptrdiff_t(at), b.end(), uint8_t(0));
        if (end == b.end()) return false;
        part.assign(b.begin() + ptrdiff_t(at), end);
        at = size_t(end - b.begin()) + 1;
    }
    *cls = parts[0];
    *topic = parts[1];
    *item = parts[2];
    // The texts are still stored when the class is empty, but the result is false.
    return !cls->empty();
}

// The clipboard's picture as the object's presentation.
bool picture_from_clipboard(LPOLEOBJECT o) {
    // A metafile is preferred over a DIB when the clipboard has both.
    if (HGLOBAL h = HGLOBAL(GetClipboardData(CF_METAFILEPICT))) {
        const std::vector<uint8_t> b = global_bytes(h);
        if (b.size() >= sizeof(METAFILEPICT)) {
            METAFILEPICT mp;
            std::memcpy(&mp, b.data(), sizeof mp);
            const uint32_t n = GetMetaFileBits(mp.hMF, 0, nullptr);
            if (n) {
                o->picture.assign(8 + size_t(n), 0);
                // The header is written low byte first, matching rd16 in draw_picture.
                const int16_t head[4] = {int16_t(mp.mm), int16_t(mp.xExt), int16_t(mp.yExt), 0};
                for (int i = 0; i < 4; ++i) {
                    o->picture[size_t(i) * 2] = uint8_t(head[i]);
                    o->picture[size_t(i) * 2 + 1] = uint8_t(uint16_t(head[i]) >> 8);
                }
                GetMetaFileBits(mp.hMF, n, o->picture.data() + 8);
                o->pic_format = "METAFILEPICT";
                // A non-positive extent becomes 2540, one inch.
                o->width = mp.xExt > 0 ? mp.xExt : 2540;
                o->height = mp.yExt > 0 ? mp.yExt : 2540;
                return true;
            }
        }
    }
    if (HGLOBAL h = HGLOBAL(GetClipboardData(CF_DIB))) {
        std::vector<uint8_t> b = global_bytes(h);
        DibInfo info;
        size_t used = 0;
        if (parse_dib_info(b.data(), b.size(), DIB_RGB_COLORS, &info, &used)) {
            o->picture = std::move(b);
            o->pic_format = "DIB";
            // At 96 pixels an inch.
            o->width = info.header.biWidth * 2540 / 96;
            o->height = std::abs(info.header.biHeight) * 2540 / 96;
            return true;
        }
    }
    return false;
}

LPOLEOBJECT new_object(OLECLIENT* client, LHCLIENTDOC doc, const char* name) {
    // nothrow lets callers turn a failed allocation into OLE_ERROR_MEMORY.
    auto* o = new (std::nothrow) OLEOBJECTDATA;
    if (!o) return nullptr;
    o->client = client;
    o->doc = doc;
    o->name = name ? name : "";
    return o;
}

// ---- The operations ----

OLESTATUS register_doc(const char*, const char*, uint32_t, LHCLIENTDOC* out) {
    static LHCLIENTDOC next = 1;
    *out = next++;
    return OLE_OK;
}
OLESTATUS doc_ok(LHCLIENTDOC) { return OLE_OK; }

OLESTATUS load_from_stream(OLESTREAM* stream, const char* protocol, OLECLIENT* client, LHCLIENTDOC doc,
                           const char* name, LPOLEOBJECT* out) {
    *out = nullptr;
    if (!stream || !stream->lpstbl || !protocol) return OLE_ERROR_STREAM;
    LPOLEOBJECT o = new_object(client, doc, name);
    if (!o) return OLE_ERROR_MEMORY;
    Reader r{stream, &o->raw};
    if (!read_object(r, o)) {
        delete o;
        return OLE_ERROR_STREAM;
    }
    // Under "Static" no registry check is made. Under any other protocol a non-static object's
    // class needs a StdFileEditing key under HKEY_CLASSES_ROOT.
    const bool as_static = std::strcmp(protocol, "Static") == 0;
    if (!as_static && o->type != OT_STATIC) {
        HKEY key = 0;
        const std::string path = o->cls + "\\protocol\\StdFileEditing";
        if (RegOpenKey(HKEY_CLASSES_ROOT, path.c_str(), &key) != ERROR_SUCCESS) {
            delete o;
            return OLE_ERROR_PROTOCOL;
        }
        RegCloseKey(key);
    }
    // Showing a non-static object as static needs a picture to show.
    if (as_static && o->type != OT_STATIC) {
        if (o->pic_format.empty()) {
            delete o;
            return OLE_ERROR_BLANK;
        }
        // Shown as its picture; saved as read until it changes.
        o->type = OT_STATIC;
    }
    // Every object loaded here starts out unchanged, so saving writes raw until an edit.
    o->changed = false;
    *out = o;
    return OLE_OK;
}

OLESTATUS save_to_stream(LPOLEOBJECT o, OLESTREAM* stream) {
    if (!valid(o) || !stream || !stream->lpstbl) return OLE_ERROR_OBJECT;
    const std::vector<uint8_t> bytes = o->changed ? serialize(o) : o->raw;
    // Pieces as a library writes them, so a stream sees several calls.
    size_t at = 0;
    while (at < bytes.size()) {
        // 10000 bytes go out as 4096, 4096 and 1808, and any short Put stops with an error.
        const uint32_t n = uint32_t(std::min<size_t>(bytes.size() - at, 4096));
        if (stream->lpstbl->Put(stream, bytes.data() + at, n) != n) return OLE_ERROR_STREAM;
        at += n;
    }
    return OLE_OK;
}

// The clip rectangle and target DC are ignored.
OLESTATUS draw(LPOLEOBJECT o, HDC dc, const RECT* bounds, const RECT*, HDC) {
    if (!valid(o) || !bounds) return OLE_ERROR_OBJECT;
    if (o->pic_format.empty()) return OLE_ERROR_BLANK;
    return draw_picture(o, dc, bounds);
}

OLESTATUS query_bounds(LPOLEOBJECT o, RECT* out) {
    if (!valid(o)) return OLE_ERROR_OBJECT;
    if (o->pic_format.empty()) return OLE_ERROR_BLANK;
    *out = RECT{0, 0, o->width, o->height};
    return OLE_OK;
}
OLESTATUS set_bounds(LPOLEOBJECT o, const RECT*) { return valid(o) ? OLE_OK : OLE_ERROR_OBJECT; }
OLESTATUS query_type(LPOLEOBJECT o, int32_t* type) {
    if (!valid(o)) return OLE_ERROR_OBJECT;
    *type = o->type;
    return OLE_OK;
}
OLESTATUS query_name(LPOLEOBJECT o, char* buffer, uint16_t* size) {
    if (!valid(o) || !buffer || !size || !*size) return OLE_ERROR_OBJECT;
    // Truncates to fit the terminator: "Sheet1" with *size 4 gives "She", and *size becomes 3.
    const size_t n = std::min<size_t>(o->name.size(), *size - 1u);
    std::memcpy(buffer, o->name.data(), n);
    buffer[n] = 0;
    *size = uint16_t(n);
    return OLE_OK;
}
OLESTATUS rename(LPOLEOBJECT o, const char* name) {
    if (!valid(o)) return OLE_ERROR_OBJECT;
    o->name = name ? name : "";
    return OLE_OK;
}
OLESTATUS set_host_names(LPOLEOBJECT o, const char*, const char*) { return valid(o) ? OLE_OK : OLE_ERROR_OBJECT; }
OLESTATUS get_update(LPOLEOBJECT o, int16_t* option) {
    if (!valid(o)) return OLE_ERROR_OBJECT;
    if (o->type != OT_LINK) return OLE_ERROR_NOT_LINK;
    *option = o->update;
    return OLE_OK;
}
OLESTATUS set_update(LPOLEOBJECT o, int16_t option) {
    if (!valid(o)) return OLE_ERROR_OBJECT;
    if (o->type != OT_LINK) return OLE_ERROR_NOT_LINK;
    if (option != OLEUPDATE_ALWAYS && option != OLEUPDATE_ONCALL) return OLE_ERROR_GENERIC;
    // Only a real change marks the object, so setting the same option keeps the original bytes.
    if (o->update != option) o->changed = true;
    o->update = option;
    return OLE_OK;
}

HGLOBAL global_of(const void* data, size_t n) {
    // At least one byte is allocated, so empty data still yields a handle.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, std::max<size_t>(n, 1));
    if (void* p = h ? GlobalLock(h) : nullptr) {
        if (n) std::memcpy(p, data, n);
        GlobalUnlock(h);
    }
    return h;
}

OLESTATUS get_data(LPOLEOBJECT o, UINT format, HGLOBAL* out) {
    *out = nullptr;
    if (!valid(o)) return OLE_ERROR_OBJECT;
    if (format == ole_format_objectlink() || format == ole_format_ownerlink()) {
        if (o->type == OT_STATIC) return OLE_ERROR_STATIC;
        if (format == ole_format_objectlink() && o->type != OT_LINK) return OLE_ERROR_FORMAT;
        if (format == ole_format_ownerlink() && o->type != OT_EMBEDDED) return OLE_ERROR_FORMAT;
        // Link data is class, document and item, each NUL-ended, then one more NUL.
        std::string s = o->cls + '\0' + o->topic + '\0' + o->item + '\0' + '\0';
        *out = global_of(s.data(), s.size());
    } else if (format == ole_format_native()) {
        if (o->type != OT_EMBEDDED) return OLE_ERROR_FORMAT;
        *out = global_of(o->native.data(), o->native.size());
    } else {
        return OLE_ERROR_FORMAT;
    }
    // Each call hands out a new handle, and success is reported as OLE_WARN_DELETE_DATA.
    return *out ? OLE_WARN_DELETE_DATA : OLE_ERROR_MEMORY;
}

OLESTATUS set_data(LPOLEOBJECT o, UINT format, HGLOBAL data) {
    if (!valid(o)) return OLE_ERROR_OBJECT;
    if (format != ole_format_objectlink()) return OLE_ERROR_FORMAT;
    if (o->type != OT_LINK) return OLE_ERROR_NOT_LINK;
    std::string cls, topic, item;
    // The texts are parsed into temporaries, so bad data leaves the names and the changed flag as
    // they were.
    if (!link_texts(global_bytes(data), &cls, &topic, &item)) return OLE_ERROR_GENERIC;
    o->cls = cls;
    o->topic = topic;
    o->item = item;
    o->changed = true;
    return OLE_OK;
}

OLESTATUS clone(LPOLEOBJECT o, OLECLIENT* client, LHCLIENTDOC doc, const char* name, LPOLEOBJECT* out) {
    *out = nullptr;
    if (!valid(o)) return OLE_ERROR_OBJECT;
    // Copies everything, including raw and changed, so an unchanged copy saves the same bytes as
    // its source.
    auto* c = new (std::nothrow) OLEOBJECTDATA(*o);
    if (!c) return OLE_ERROR_MEMORY;
    c->client = client;
    c->doc = doc;
    c->name = name ? name : "";
    *out = c;
    return OLE_OK;
}

OLESTATUS release(LPOLEOBJECT o) {
    if (!valid(o)) return OLE_ERROR_OBJECT;
    o->magic = 0;
    delete o;
    return OLE_OK;
}
// No object is ever open here.
OLESTATUS query_open(LPOLEOBJECT o) { return valid(o) ? OLE_ERROR_NOT_OPEN : OLE_ERROR_OBJECT; }
OLESTATUS close(LPOLEOBJECT o) { return valid(o) ? OLE_OK : OLE_ERROR_OBJECT; }
// Whatever needs the object's server.
OLESTATUS needs_server(LPOLEOBJECT o) {
    if (!valid(o)) return OLE_ERROR_OBJECT;
    return o->type == OT_STATIC ? OLE_ERROR_STATIC : OLE_ERROR_LAUNCH;
}
OLESTATUS activate(LPOLEOBJECT o, uint16_t, BOOL, BOOL, HWND, const RECT*) { return needs_server(o); }
// Nothing can be created without a server, so out stays null.
OLESTATUS create(const char*, OLECLIENT*, const char*, LHCLIENTDOC, const char*, LPOLEOBJECT* out, int, UINT) {
    *out = nullptr;
    return OLE_ERROR_LAUNCH;
}
OLESTATUS create_from_file(const char*, OLECLIENT*, const char*, const char*, LHCLIENTDOC, const char*,
                           LPOLEOBJECT* out, int, UINT) {
    *out = nullptr;
    return OLE_ERROR_LAUNCH;
}

OLESTATUS query_create_from_clip(const char* protocol, int, UINT) {
    // Under "Static" either picture format is enough; otherwise both Native and OwnerLink must be
    // present.
    if (protocol && std::strcmp(protocol, "Static") == 0)
        return IsClipboardFormatAvailable(CF_METAFILEPICT) || IsClipboardFormatAvailable(CF_DIB) ? OLE_OK
                                                                                                  : OLE_ERROR_CLIP;
    return IsClipboardFormatAvailable(ole_format_native()) && IsClipboardFormatAvailable(ole_format_ownerlink())
               ? OLE_OK
               : OLE_ERROR_CLIP;
}
OLESTATUS query_link_from_clip(const char*, int, UINT) {
    return IsClipboardFormatAvailable(ole_format_objectlink()) ? OLE_OK : OLE_ERROR_CLIP;
}

OLESTATUS create_from_clip(const char* protocol, OLECLIENT* client, LHCLIENTDOC doc, const char* name,
                           LPOLEOBJECT* out, int, UINT) {
    *out = nullptr;
    LPOLEOBJECT o = new_object(client, doc, name);
    if (!o) return OLE_ERROR_MEMORY;
    const bool as_static = protocol && std::strcmp(protocol, "Static") == 0;
    // The picture is fetched first. For an embedded object ok is then replaced, so the picture is
    // optional; for a static object it is required.
    bool ok = picture_from_clipboard(o);
    if (as_static) {
        o->type = OT_STATIC;
    } else {
        HGLOBAL owner = HGLOBAL(GetClipboardData(ole_format_ownerlink()));
        HGLOBAL native = HGLOBAL(GetClipboardData(ole_format_native()));
        ok = owner && native && link_texts(global_bytes(owner), &o->cls, &o->topic, &o->item);
        if (ok) o->native = global_bytes(native);
        o->type = OT_EMBEDDED;
    }
    if (!ok || (as_static && o->pic_format.empty())) {
        delete o;
        return OLE_ERROR_CLIP;
    }
    *out = o;
    return OLE_OK;
}

OLESTATUS create_link_from_clip(const char*, OLECLIENT* client, LHCLIENTDOC doc, const char* name, LPOLEOBJECT* out,
                                int, UINT) {
    *out = nullptr;
    HGLOBAL link = HGLOBAL(GetClipboardData(ole_format_objectlink()));
    LPOLEOBJECT o = new_object(client, doc, name);
    if (!o) return OLE_ERROR_MEMORY;
    o->type = OT_LINK;
    if (!link || !link_texts(global_bytes(link), &o->cls, &o->topic, &o->item)) {
        delete o;
        return OLE_ERROR_CLIP;
    }
    // The picture is optional here and its result is ignored.
    picture_from_clipboard(o);
    *out = o;
    return OLE_OK;
}

OLESTATUS copy_from_link(LPOLEOBJECT o, const char*, OLECLIENT*, LHCLIENTDOC, const char*, LPOLEOBJECT* out) {
    *out = nullptr;
    if (!valid(o)) return OLE_ERROR_OBJECT;
    // Copying a link needs a server, so it never yields an object.
    return o->type == OT_LINK ? OLE_ERROR_LAUNCH : OLE_ERROR_NOT_LINK;
}

OLESTATUS object_convert(LPOLEOBJECT o, const char* protocol, OLECLIENT* client, LHCLIENTDOC doc, const char* name,
                         LPOLEOBJECT* out) {
    *out = nullptr;
    if (!valid(o)) return OLE_ERROR_OBJECT;
    if (!protocol || std::strcmp(protocol, "Static") != 0) return OLE_ERROR_PROTOCOL;
    // Only the picture moves to the new static object, which starts changed and so is serialized
    // on save; the source is left as it was.
    if (o->pic_format.empty()) return OLE_ERROR_BLANK;
    LPOLEOBJECT c = new_object(client, doc, name);
    if (!c) return OLE_ERROR_MEMORY;
    c->type = OT_STATIC;
    c->pic_format = o->pic_format;
    c->width = o->width;
    c->height = o->height;
    c->picture = o->picture;
    *out = c;
    return OLE_OK;
}

OLESTATUS release_status(LPOLEOBJECT o) { return valid(o) ? OLE_OK : OLE_ERROR_OBJECT; }
uint16_t release_method(LPOLEOBJECT) { return 0; }
OLESTATUS set_target(LPOLEOBJECT o, HGLOBAL) { return valid(o) ? OLE_OK : OLE_ERROR_OBJECT; }

// Entries match OleLibrary's members by position, and several functions fill more than one entry.
const OleLibrary kLibrary = {
    register_doc,          doc_ok,          doc_ok,
    load_from_stream,      save_to_stream,  draw,
    query_bounds,          set_bounds,      query_type,
    query_name,            rename,          set_host_names,
    get_update,            set_update,      get_data,
    set_data,              clone,           release,
    release,               query_open,      close,
    needs_server,          needs_server,    activate,
    create,                create_from_file, create_from_clip,
    create_link_from_clip, query_create_from_clip, query_link_from_clip,
    copy_from_link,        object_convert,  release_status,
    release_status,        release_method,  set_target,
};

}  // namespace

const OleLibrary* ole_library() { return &kLibrary; }

UINT ole_format_native() {
    // Registered on the first call and cached for later calls.
    static const UINT f = RegisterClipboardFormat("Native");
    return f;
}
UINT ole_format_ownerlink() {
    static const UINT f = RegisterClipboardFormat("OwnerLink");
    return f;
}
UINT ole_format_objectlink() {
    static const UINT f = RegisterClipboardFormat("ObjectLink");
    return f;
}

}  // namespace qxplat
