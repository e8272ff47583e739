// The form clipboard: selected objects travel in the private format
// "qxform30", a global block whose first four bytes count the bytes used
// (these four included), followed by a "CLIP" stream. Text from other
// programs is pasted as a label, a bitmap or metafile picture as an image.
//
// A copy builds its block completely before it opens the clipboard, so a
// copy that fails leaves what the clipboard held.
#include <algorithm>
#include <cstring>
#include <string>

#include "qx/export.h"
#include "qx/image.h"
#include "qxplat/charset.h"
#include "qxplat/globalmem.h"
#include "qxplat/user.h"
#include "stream.h"

namespace qxform {
namespace {

// Registered on first use. A failed registration leaves 0, and registration is tried again on the
// next call.
qxplat::UINT private_format() {
    static qxplat::UINT format = 0;
    if (!format) format = qxplat::RegisterClipboardFormat("qxform30");
    return format;
}

// Copies clipboard text up to a line end (when asked), the NUL or the
// limit; a tab becomes 8 blanks as far as room remains.
std::string take_text(const char* src, size_t src_size, size_t limit, bool first_line) {
    std::string out;
    // Stops at src_size, the first NUL or `limit` characters; in first-line mode a CR ends the
    // text. A tab near the limit is cut short: with 3 characters of room left it adds 3 blanks.
    for (size_t i = 0; i < src_size && src[i] && out.size() < limit; ++i) {
        if (first_line && src[i] == '\r') break;
        if (src[i] == '\t') {
            for (int k = 0; k < 8 && out.size() < limit; ++k) out += ' ';
        } else {
            out += src[i];
        }
    }
    return out;
}

uint16_t paste_text(const FORMCONTEXT* ctx, PAGERECORD* page, qxplat::HANDLE data, bool oem) {
    auto h = static_cast<qxplat::HGLOBAL>(data);
    auto* src = static_cast<const char*>(qxplat::GlobalLock(h));
    if (!src) return kNoMemory;
    // Takes the whole text, not just its first line, up to kMaxLabelText characters.
    std::string text = take_text(src, qxplat::GlobalSize(h), kMaxLabelText, false);
    qxplat::GlobalUnlock(h);
    // ANSI text is converted in place to OEM, keeping its length.
    if (!oem && !text.empty()) qxplat::AnsiToOemBuff(text.data(), text.data(), text.size());
    ADDOBJPARAMS p{text.c_str(), 0, 0, nullptr};
    // The label is added at 0,0 with no size, then measured to fit its text and selected.
    uint16_t e = ADDOBJECT(const_cast<FORMCONTEXT*>(ctx), page, FT_LABEL, 0, 0, 0, 0, &p, nullptr);
    if (e) return e;
    auto* l = static_cast<LABELOBJECT*>(p.object);
    fit_label_measure(ctx, l);
    l->flags1 |= FH1_SELECTED;
    mark_dirty(l);
    return 0;
}

// A picture from the clipboard as a new image object "PASTED" at the page's
// top-left, selected; the pixels' extent is taken in the context's units.
uint16_t paste_image(const FORMCONTEXT* ctx, PAGERECORD* page, uintptr_t data, bool bitmap, uint16_t w, uint16_t h,
                     uint16_t size_hi, uint16_t size_lo, uint8_t depth) {
    // On failure the pasted data is freed according to its kind: a global block for a bitmap, a
    // metafile handle otherwise.
    auto free_data = [&] {
        if (bitmap) qxplat::GlobalFree(qxplat::handle_from_id<qxplat::HGLOBAL>(data));
        else qxplat::DeleteMetaFile(qxplat::handle_from_id<qxplat::HMETAFILE>(data));
    };
    // Clamps a size to 1..limit, so a picture 5000 wide on a page 2100 units wide is added 2100
    // wide.
    auto fit = [](uint16_t v, uint16_t limit) { return uint16_t(std::max<int>(1, std::min<int>(v, limit))); };
    ADDOBJPARAMS p{nullptr, 0, 0, nullptr};
    uint16_t e = ADDOBJECT(const_cast<FORMCONTEXT*>(ctx), page, FT_IMAGE, 0, 0,
                           int16_t(fit(w, uint16_t(out_x(ctx, page->width) + 1))),
                           int16_t(fit(h, uint16_t(out_y(ctx, page->height) + 1))), &p, nullptr);
    if (e) {
        free_data();
        return e;
    }
    auto* img = static_cast<IMAGEOBJECT*>(p.object);
    uint16_t handle = 0;
    // On failure the new object is dropped again. A result of -2 from MAKEIMAGE is reported as
    // kNoMemory, anything else as kWrongFormat.
    if (int16_t r = MAKEIMAGE(&handle, data, screen_ppi_x(), screen_ppi_y(), bitmap ? 1 : 0)) {
        free_data();
        DROPOBJECT(const_cast<FORMCONTEXT*>(ctx), img);
        return r == -2 ? kNoMemory : kWrongFormat;
    }
    img->image = handle;
    // For bitmaps these hold the width and height; for metafiles, the high and low words of the
    // byte count.
    img->pic_width = size_hi;
    img->pic_height = size_lo;
    img->is_bitmap = bitmap ? 1 : 0;
    img->bits = depth;
    copy_field(img->file, "PASTED");
    img->dmode = 0;
    img->flags1 |= FH1_SELECTED;
    mark_dirty(img);
    return 0;
}

uint16_t paste_bitmap(const FORMCONTEXT* ctx, PAGERECORD* page, qxplat::HANDLE data) {
    // Builds a packed DIB by hand in one global block: a 40-byte header, a palette, then the rows.
    auto bm = static_cast<qxplat::HBITMAP>(data);
    qxplat::BITMAP info{};
    if (!bm || !qxplat::GetObject(bm, sizeof info, &info)) return kNoMemory;
    int depth = info.bmPlanes * info.bmBitsPixel;
    // Depths 2 to 4 become 4, 5 to 8 become 8, and anything above 8 becomes 24; depth 1 stays.
    // Depths up to 8 have 2^depth palette entries of 4 bytes each, so depth 8 gives 256 entries
    // and 1024 bytes.
    if (depth > 1) depth = depth <= 4 ? 4 : depth <= 8 ? 8 : 24;
    uint32_t colours = depth <= 8 ? 1u << depth : 0;
    uint32_t stride = qxplat::dib_row_bytes(info.bmWidth, depth);
    size_t size = 40 + 4 * size_t(colours) + size_t(stride) * size_t(info.bmHeight);
    qxplat::HGLOBAL block = qxplat::GlobalAlloc(qxplat::GHND, size);
    auto* p = block ? static_cast<uint8_t*>(qxplat::GlobalLock(block)) : nullptr;
    if (!p) {
        if (block) qxplat::GlobalFree(block);
        return kNoMemory;
    }
    qxplat::DibInfo dib;
    dib.header.biSize = 40;
    dib.header.biWidth = info.bmWidth;
    dib.header.biHeight = info.bmHeight;
    dib.header.biPlanes = 1;
    dib.header.biBitCount = uint16_t(depth);
    qxplat::HDC screen = qxplat::GetDC(nullptr);
    // The pixels go after the header and palette. GetDIBits fills `dib` rather than the block, so
    // the header and palette are written below by hand, little-endian.
    int rows = qxplat::GetDIBits(screen, bm, 0, unsigned(info.bmHeight), p + 40 + 4 * colours, &dib, 0);
    qxplat::ReleaseDC(nullptr, screen);
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) p[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put(0, 40, 4);
    put(4, uint32_t(info.bmWidth), 4);
    put(8, uint32_t(info.bmHeight), 4);
    put(12, 1, 2);
    put(14, uint32_t(depth), 2);
    for (uint32_t i = 0; i < colours && i < dib.colors.size(); ++i) {
        const qxplat::RGBQUAD& q = dib.colors[i];
        // Each entry is stored blue, green, red, with the fourth byte left as GHND zeroed it.
        put(40 + 4 * i, uint32_t(q.rgbBlue) | uint32_t(q.rgbGreen) << 8 | uint32_t(q.rgbRed) << 16, 4);
    }
    qxplat::GlobalUnlock(block);
    // If no rows were read, the block is freed and the paste fails.
    if (rows <= 0) {
        qxplat::GlobalFree(block);
        return kNoMemory;
    }
    return paste_image(ctx, page, qxplat::handle_id(block), true, uint16_t(info.bmWidth), uint16_t(info.bmHeight),
                       uint16_t(info.bmWidth), uint16_t(info.bmHeight), uint8_t(depth));
}

uint16_t paste_metafile(const FORMCONTEXT* ctx, PAGERECORD* page, qxplat::HANDLE data) {
    auto h = static_cast<qxplat::HGLOBAL>(data);
    auto* pict = static_cast<const qxplat::METAFILEPICT*>(qxplat::GlobalLock(h));
    if (!pict) return kNoMemory;
    // The metafile is copied while the clipboard data is locked, so the image gets a handle of its
    // own.
    qxplat::HMETAFILE copy = qxplat::CopyMetaFile(pict->hMF, nullptr);
    int32_t mm = pict->mm, xe = pict->xExt, ye = pict->yExt;
    qxplat::GlobalUnlock(h);
    if (!copy) return kNoMemory;
    uint32_t bytes = qxplat::GetMetaFileBits(copy, 0, nullptr);
    uint16_t w = 2000, ht = 2000;
    // With mode 1 the extents themselves are the size, clamped to 1..32000. Otherwise the size is
    // what out_x and out_y give for 1999, plus 1.
    if (mm == 1) {
        w = uint16_t(std::clamp<int32_t>(xe, 1, 32000));
        ht = uint16_t(std::clamp<int32_t>(ye, 1, 32000));
    } else {
        w = out_x(ctx, 1999) + 1;
        ht = out_y(ctx, 1999) + 1;
    }
    // The byte count from GetMetaFileBits is passed split into its high and low words.
    return paste_image(ctx, page, qxplat::handle_id(copy), false, w, ht, uint16_t(bytes >> 16), uint16_t(bytes), 0);
}

uint16_t paste_private(const FORMCONTEXT* ctx, PAGERECORD* page, FormStream* s) {
    if (uint16_t e = read_header(s)) return e;
    // After the header comes a 10-byte record: a type word that must be 13, followed by left, top,
    // right and bottom.
    Record c(10);
    if (uint16_t e = get(s, c.b.data(), 10)) return e;
    if (c.r16(0) != 13) return kWrongFormat;
    uint16_t l = c.r16(2), t = c.r16(4), r = c.r16(6), b = c.r16(8);
    // The copied area must not be inverted and must fit within the page's size, or kOffPage is
    // returned.
    if (r < l || b < t || page->width < r - l || page->height < b - t) return kOffPage;
    // The offset is the area's left and top, scaled by the stream's ppi over 1000 and negated:
    // ppi_x 96 with left 500 gives -48.
    clip_paste_offset(-int(uint32_t(s->ppi_x) * l / 1000), -int(uint32_t(s->ppi_y) * t / 1000));
    // The record loop is bracketed by MULTIUNDO calls. Files, bars and the modification mark are
    // updated, and the offset is reset, even when the loop fails.
    MULTIUNDO(page, 4);
    uint16_t e = record_loop(s, 7, nullptr, true, true);
    MULTIUNDO(page, 0);
    FORMRECORD* f = page->form;
    reduce_files(f);
    rebuild_bars(page);
    mark_modified(f);
    clip_paste_offset(0, 0);
    (void)ctx;
    return e;
}

}  // namespace

// The first line of the clipboard's text (OEM text preferred) into a buffer
// of `length` bytes, its NUL included.
uint16_t clip_text_in(qxplat::HWND owner, char* buffer, uint16_t length) {
    if (!buffer || !length) return kBadParam;
    if (!qxplat::OpenClipboard(owner)) return kClipboard;
    // OEM text is preferred. Only the first line is taken, at most length - 1 bytes, so the NUL
    // fits.
    bool oem = qxplat::IsClipboardFormatAvailable(qxplat::CF_OEMTEXT);
    auto h = static_cast<qxplat::HGLOBAL>(qxplat::GetClipboardData(oem ? qxplat::CF_OEMTEXT : qxplat::CF_TEXT));
    std::string text;
    // When there is no data in that format, the text stays empty and 0 is still returned.
    if (h) {
        auto* src = static_cast<const char*>(qxplat::GlobalLock(h));
        if (!src) {
            qxplat::CloseClipboard();
            return kNoMemory;
        }
        text = take_text(src, qxplat::GlobalSize(h), length - 1u, true);
        qxplat::GlobalUnlock(h);
    }
    qxplat::CloseClipboard();
    // The conversion runs after the clipboard is closed, on the copy.
    if (!oem && !text.empty()) qxplat::AnsiToOemBuff(text.data(), text.data(), text.size());
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    return 0;
}

// A text (OEM) onto the clipboard as ANSI text; length 0: up to its NUL.
uint16_t clip_text_out(qxplat::HWND owner, const char* buffer, uint16_t length) {
    // A nonzero length caps the text, which may end earlier at its NUL.
    size_t n = length ? strnlen(buffer, length) : std::strlen(buffer);
    qxplat::HGLOBAL h = qxplat::GlobalAlloc(qxplat::GMEM_MOVEABLE, n + 1);
    if (!h) return kNoMemory;
    auto* p = static_cast<char*>(qxplat::GlobalLock(h));
    std::memcpy(p, buffer, n);
    p[n] = 0;
    // The conversion runs on the copy, so the caller's buffer stays OEM.
    qxplat::OemToAnsiBuff(p, p, n);
    qxplat::GlobalUnlock(h);
    // The block is freed on each failure path after allocation; once it is handed to
    // SetClipboardData, it is not freed here.
    if (!qxplat::OpenClipboard(owner)) {
        qxplat::GlobalFree(h);
        return kClipboard;
    }
    if (!qxplat::EmptyClipboard()) {
        qxplat::CloseClipboard();
        qxplat::GlobalFree(h);
        return kNoMemory;
    }
    qxplat::SetClipboardData(qxplat::CF_TEXT, h);
    qxplat::CloseClipboard();
    return 0;
}

}  // namespace qxform

using namespace qxform;

QX_EXPORT uint16_t FORMCOPY(FORMCONTEXT* ctx, PAGERECORD* page, qxplat::HWND owner) {
    if (!page) return kBadParam;
    if (page->type != FT_PAGE) return kBadType;
    qxplat::UINT format = private_format();
    if (!format) return kNoMemory;
    // A nonzero result from clip_open returns 1 at once; an empty selection gives kNoMemory.
    if (clip_open()) return 1;
    recompute_selection(page);
    if (is_empty(page->selection)) return kNoMemory;
    FORMRECORD* f = page->form;
    blocks_ready(f);
    if (uint16_t e = clip_begin_write()) return e;
    FormStream s;
    stream_setup(&s, ctx, f, page, 0);
    uint16_t e = write_header(&s, 13);
    // Selected objects are written in page order, stopping at the first error, followed by the end
    // mark.
    for (FORMOBJECT* o = first_obj(page); o && !e; o = next_obj(o))
        if (o->flags1 & FH1_SELECTED) e = write_object(&s, o);
    if (!e) e = put_word(&s, uint16_t(kMarkEnd));
    // clip_end is told whether writing succeeded; on error the clipboard is never opened.
    qxplat::HGLOBAL block = clip_end(!e);
    if (e) return e;
    if (!qxplat::OpenClipboard(owner)) {
        qxplat::GlobalFree(block);
        return kClipboard;
    }
    if (!qxplat::EmptyClipboard()) {
        qxplat::CloseClipboard();
        qxplat::GlobalFree(block);
        return kNoMemory;
    }
    qxplat::SetClipboardData(format, block);
    qxplat::CloseClipboard();
    return 0;
}

QX_EXPORT uint16_t FORMCUT(FORMCONTEXT* ctx, PAGERECORD* page, qxplat::HWND owner) {
    if (uint16_t e = FORMCOPY(ctx, page, owner)) return e;
    // Objects are removed only after a successful copy.
    return REMOVEOBJECT(ctx, page);
}

QX_EXPORT uint16_t FORMPASTE(FORMCONTEXT* ctx, PAGERECORD* page, qxplat::HWND owner) {
    if (!ctx || !page || !owner) return kBadParam;
    if (page->type != FT_PAGE) return kBadType;
    qxplat::UINT format = private_format();
    if (!format) return kNoMemory;
    if (clip_open()) return 1;
    if (!qxplat::OpenClipboard(owner)) return kClipboard;
    FORMRECORD* f = page->form;
    coverage_clear(page);
    uint16_t e;
    // The formats are tried in order: private, bitmap, metafile picture, OEM text, then ANSI text.
    if (qxplat::IsClipboardFormatAvailable(format)) {
        e = clip_begin_read(qxplat::GetClipboardData(format));
        if (!e) {
            FormStream s;
            stream_setup(&s, ctx, f, page, 0);
            e = paste_private(ctx, page, &s);
            clip_end(false);
        }
    } else if (qxplat::IsClipboardFormatAvailable(qxplat::CF_BITMAP)) {
        e = paste_bitmap(ctx, page, qxplat::GetClipboardData(qxplat::CF_BITMAP));
    } else if (qxplat::IsClipboardFormatAvailable(qxplat::CF_METAFILEPICT)) {
        e = paste_metafile(ctx, page, qxplat::GetClipboardData(qxplat::CF_METAFILEPICT));
    } else if (qxplat::IsClipboardFormatAvailable(qxplat::CF_OEMTEXT)) {
        e = paste_text(ctx, page, qxplat::GetClipboardData(qxplat::CF_OEMTEXT), true);
    } else if (qxplat::IsClipboardFormatAvailable(qxplat::CF_TEXT)) {
        e = paste_text(ctx, page, qxplat::GetClipboardData(qxplat::CF_TEXT), false);
    } else {
        e = kBadType;
    }
    // The form is marked only on success, but the clean-up below runs either way.
    if (!e) mark_modified(f);
    qxplat::CloseClipboard();
    cleanup_empty_blocks(ctx, f);
    place_bars(page);
    recompute_selection(page);
    return e;
}

QX_EXPORT uint16_t CANFORMPASTE(qxplat::HWND owner) {
    qxplat::UINT format = private_format();
    if (!format) return kNoMemory;
    if (!qxplat::OpenClipboard(owner)) return kClipboard;
    static const qxplat::UINT others[] = {qxplat::CF_BITMAP, qxplat::CF_METAFILEPICT, qxplat::CF_TEXT,
                                          qxplat::CF_OEMTEXT};
    // Returns 0 when any of the five formats is on the clipboard, and kNone otherwise.
    bool any = qxplat::IsClipboardFormatAvailable(format);
    for (qxplat::UINT f : others) any = any || qxplat::IsClipboardFormatAvailable(f);
    qxplat::CloseClipboard();
    return any ? 0 : kNone;
}
