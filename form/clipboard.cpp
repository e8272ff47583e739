// The form clipboard: selected objects travel in the private format
// "qxform30", a global block whose first four bytes count the bytes used
// (these four included), followed by a "CLIP" stream. Text from other
// programs is pasted as a label.
//
// A copy builds its block completely before it opens the clipboard, so a
// copy that fails leaves what the clipboard held.
#include <cstring>
#include <string>

#include "qx/export.h"
#include "qxplat/charset.h"
#include "qxplat/globalmem.h"
#include "qxplat/user.h"
#include "stream.h"

namespace qxform {
namespace {

qxplat::UINT private_format() {
    static qxplat::UINT format = 0;
    if (!format) format = qxplat::RegisterClipboardFormat("qxform30");
    return format;
}

// Copies clipboard text up to a line end (when asked), the NUL or the
// limit; a tab becomes 8 blanks as far as room remains.
std::string take_text(const char* src, size_t src_size, size_t limit, bool first_line) {
    std::string out;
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
    std::string text = take_text(src, qxplat::GlobalSize(h), kMaxLabelText, false);
    qxplat::GlobalUnlock(h);
    if (!oem && !text.empty()) qxplat::AnsiToOemBuff(text.data(), text.data(), text.size());
    ADDOBJPARAMS p{text.c_str(), 0, 0, nullptr};
    uint16_t e = ADDOBJECT(const_cast<FORMCONTEXT*>(ctx), page, FT_LABEL, 0, 0, 0, 0, &p, nullptr);
    if (e) return e;
    auto* l = static_cast<LABELOBJECT*>(p.object);
    fit_label_measure(ctx, l);
    l->flags1 |= FH1_SELECTED;
    mark_dirty(l);
    return 0;
}

uint16_t paste_private(const FORMCONTEXT* ctx, PAGERECORD* page, FormStream* s) {
    if (uint16_t e = read_header(s)) return e;
    Record c(10);
    if (uint16_t e = get(s, c.b.data(), 10)) return e;
    if (c.r16(0) != 13) return kWrongFormat;
    uint16_t l = c.r16(2), t = c.r16(4), r = c.r16(6), b = c.r16(8);
    if (r < l || b < t || page->width < r - l || page->height < b - t) return kOffPage;
    clip_paste_offset(-int(uint32_t(s->ppi_x) * l / 1000), -int(uint32_t(s->ppi_y) * t / 1000));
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
    bool oem = qxplat::IsClipboardFormatAvailable(qxplat::CF_OEMTEXT);
    auto h = static_cast<qxplat::HGLOBAL>(qxplat::GetClipboardData(oem ? qxplat::CF_OEMTEXT : qxplat::CF_TEXT));
    std::string text;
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
    if (!oem && !text.empty()) qxplat::AnsiToOemBuff(text.data(), text.data(), text.size());
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    return 0;
}

// A text (OEM) onto the clipboard as ANSI text; length 0: up to its NUL.
uint16_t clip_text_out(qxplat::HWND owner, const char* buffer, uint16_t length) {
    size_t n = length ? strnlen(buffer, length) : std::strlen(buffer);
    qxplat::HGLOBAL h = qxplat::GlobalAlloc(qxplat::GMEM_MOVEABLE, n + 1);
    if (!h) return kNoMemory;
    auto* p = static_cast<char*>(qxplat::GlobalLock(h));
    std::memcpy(p, buffer, n);
    p[n] = 0;
    qxplat::OemToAnsiBuff(p, p, n);
    qxplat::GlobalUnlock(h);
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
    if (clip_open()) return 1;
    recompute_selection(page);
    if (is_empty(page->selection)) return kNoMemory;
    FORMRECORD* f = page->form;
    blocks_ready(f);
    if (uint16_t e = clip_begin_write()) return e;
    FormStream s;
    stream_setup(&s, ctx, f, page, 0);
    uint16_t e = write_header(&s, 13);
    for (FORMOBJECT* o = first_obj(page); o && !e; o = next_obj(o))
        if (o->flags1 & FH1_SELECTED) e = write_object(&s, o);
    if (!e) e = put_word(&s, uint16_t(kMarkEnd));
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
    if (qxplat::IsClipboardFormatAvailable(format)) {
        e = clip_begin_read(qxplat::GetClipboardData(format));
        if (!e) {
            FormStream s;
            stream_setup(&s, ctx, f, page, 0);
            e = paste_private(ctx, page, &s);
            clip_end(false);
        }
    } else if (qxplat::IsClipboardFormatAvailable(qxplat::CF_OEMTEXT)) {
        e = paste_text(ctx, page, qxplat::GetClipboardData(qxplat::CF_OEMTEXT), true);
    } else if (qxplat::IsClipboardFormatAvailable(qxplat::CF_TEXT)) {
        e = paste_text(ctx, page, qxplat::GetClipboardData(qxplat::CF_TEXT), false);
    } else {
        // Pictures become image objects once the image library reads them.
        e = kBadType;
    }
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
    bool any = qxplat::IsClipboardFormatAvailable(format);
    for (qxplat::UINT f : others) any = any || qxplat::IsClipboardFormatAvailable(f);
    qxplat::CloseClipboard();
    return any ? 0 : kNone;
}
