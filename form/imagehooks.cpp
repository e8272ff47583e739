// Image objects: reading a picture file through the image library, drawing
// it within the object, the option letters, and the picture's bytes in form
// files (the image library's own stream).
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "qx/export.h"
#include "qx/image.h"
#include "qx/util_dos.h"
#include "qxplat/user.h"
#include "render.h"
#include "stream.h"

using namespace qxplat;

namespace qxform {
namespace {

// Each constant is a form error code that read_result returns for one of the image library's
// negative read results.
constexpr uint16_t kFileNotFound = 79;
constexpr uint16_t kBadLibrary = 169;
constexpr uint16_t kCantOpenLibrary = 165;
constexpr uint16_t kReadProblem = 64;

uint16_t read_result(int16_t r) {
    switch (r) {
        case -6: return kFileNotFound;
        case -5: return kBadLibrary;
        case -4: return kCantOpenLibrary;
        case -3: return kReadProblem;
        case -2: return kNoMemory;
        case -1: return kWrongFormat;
        default: return 0;
    }
}

// A picture marked FH2_SHARED is only detached and is not freed. The handle is cleared in every
// case, so a second call does nothing.
void free_picture(IMAGEOBJECT* img) {
    if (img->image && !(img->flags2 & FH2_SHARED)) FREEIMAGE(img->image);
    img->image = 0;
}

// Stream adapters between the image library and the form stream; the
// stream's own error is kept.
struct ImageIo {
    FormStream* s;
    uint16_t error = 0;
};

// Called by the image library for each piece it writes. The form stream's error is kept in the
// ImageIo so the caller can return it in place of the -3 given to the library.
int16_t write_piece(uintptr_t context, const void* data, uint16_t count) {
    auto* io = reinterpret_cast<ImageIo*>(context);
    io->error = put(io->s, data, count);
    return io->error ? -3 : 0;
}

// Called by the image library for each piece it reads; the form stream's error is kept exactly as
// write_piece keeps it.
int16_t read_piece(uintptr_t context, void* data, uint16_t count) {
    auto* io = reinterpret_cast<ImageIo*>(context);
    io->error = get(io->s, data, count);
    return io->error ? -3 : 0;
}

}  // namespace

// Clears the handle without freeing it, so callers release the picture first, as image_load does.
// The empty picture counts as a 1 by 1 one-bit bitmap.
void image_empty(IMAGEOBJECT* img) {
    img->image = 0;
    img->pic_width = img->pic_height = 1;
    img->bits = 1;
    img->is_bitmap = 1;
}

void image_release(IMAGEOBJECT* img) { free_picture(img); }

uint16_t image_load(const FORMCONTEXT* ctx, IMAGEOBJECT* img, const char* text, uint16_t options) {
    if (!img || !ctx) return kBadParam;
    if (img->type != FT_IMAGE) return kBadType;
    // Empty or null text unloads the picture and forgets its file, directory and options.
    if (!text || !text[0]) {
        free_picture(img);
        image_empty(img);
        img->file[0] = 0;
        std::memset(img->directory, 0, sizeof img->directory);
        img->image_options = 0;
        img->flags2 &= uint8_t(~FH2_SHARED);
        return 0;
    }
    // At most 78 characters are kept. The part before the first comma is the file name, while the
    // whole text, options included, goes to RDIMAGE.
    std::string all(text, std::min<size_t>(std::strlen(text), 78));
    std::string file = all.substr(0, all.find(','));
    size_t dot = file.find_last_of('.');
    size_t sep = file.find_last_of("\\:/");
    // An extension counts only when its dot lies after the last separator. "PICS.D\FOO" has none
    // and is refused; "a\b.bmp,x" gives ".BMP".
    std::string ext = dot != std::string::npos && (sep == std::string::npos || dot > sep) ? file.substr(dot) : "";
    for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
    char ext_buf[8] = {};
    copy_field(ext_buf, ext.c_str());
    uint16_t reader_flags = 0;
    // With no extension, or no reader for it, the result is kWrongFormat before any file is
    // opened.
    int16_t reader = ext.empty() ? 0 : CANREAD(ext_buf, 0, &reader_flags);
    if (reader <= 0) return kWrongFormat;
    uint16_t handle = 0;
    bool opened = false;
    // Bit 0 of the reader flags makes this code open the file and pass its handle; otherwise
    // RDIMAGE gets handle 0.
    if (reader_flags & 1) {
        if (DOSOPENFILE(file.c_str(), 0x20, &handle)) return kCantOpenIn;
        opened = true;
    }
    // The object's rectangle in screen pixels. Its inclusive width and height (right - left + 1)
    // are the size RDIMAGE is given.
    const RECT px{to_px(screen_ppi_x(), img->rect.left), to_px(screen_ppi_y(), img->rect.top),
                  to_px(screen_ppi_x(), img->rect.right), to_px(screen_ppi_y(), img->rect.bottom)};
    const uint16_t res[2] = {screen_ppi_x(), screen_ppi_y()};
    uint16_t image = 0;
    // Bit 0x8000 is kept from the reader. Here it chooses the context palette for DIBINFO and
    // resets the page palette.
    int16_t kind = RDIMAGE(handle, all.c_str(), &image, uint16_t(reader), uint16_t(px.right - px.left + 1),
                           uint16_t(px.bottom - px.top + 1), res, uint16_t(options & 0x7FFF));
    if (opened) DOSCLOSEFILE(handle);
    if (kind < 0) return read_result(kind);
    IMAGERECORD info{};
    // From here on a failure frees only the new picture, so the object keeps its old one.
    if (IMAGEINFO(image, &info)) {
        FREEIMAGE(image);
        return kNoMemory;
    }
    if (info.kind != IMAGE_METAFILE) {
        HPALETTE pal = (options & 0x8000) ? ctx->palette : nullptr;
        uint8_t header[40];
        if (DIBINFO(handle_from_id<HGLOBAL>(info.data), header, pal, 0)) {
            FREEIMAGE(image);
            return kNoMemory;
        }
        // After the page takes the context palette, the whole page is queued for redraw, but only
        // when that palette exists.
        if ((options & 0x8000) && img->page) {
            SETPAGEPAL(img->page, ctx->palette);
            if (ctx->palette) add_dirty(img->page, {0, 0, img->page->width, img->page->height});
        }
        img->pic_width = info.width;
        img->pic_height = info.height;
        img->bits = uint8_t(info.bits);
        img->is_bitmap = 1;
    } else {
        img->bits = 0;
        img->is_bitmap = 0;
    }
    // The base name is cut to 12 characters. The directory, with its trailing separator, is stored
    // only when it fits in 66 bytes. A longer directory leaves the stored one as it was, and a
    // bare name clears it.
    size_t cut = file.find_last_of("\\:/");
    std::string base = cut == std::string::npos ? file : file.substr(cut + 1);
    copy_field(img->file, base.c_str(), 12);
    if (cut != std::string::npos && cut + 1 <= 66) {
        std::memset(img->directory, 0, sizeof img->directory);
        std::memcpy(img->directory, file.data(), cut + 1);
    } else if (cut == std::string::npos) {
        std::memset(img->directory, 0, sizeof img->directory);
    }
    // The old picture is released only after every step has succeeded.
    free_picture(img);
    img->image = image;
    img->flags2 &= uint8_t(~FH2_SHARED);
    img->image_options = options;
    return 0;
}

uint16_t draw_picture(RenderState& s, FORMOBJECT* owner, uint16_t image, RECT r, int options, bool pieces) {
    // With no picture, the inclusive rectangle is filled white (+1 because FillRect excludes right
    // and bottom). The cover pieces are still skipped so the cursor moves past this object.
    if (!image) {
        RECT f{r.left, r.top, r.right + 1, r.bottom + 1};
        FillRect(s.dc, &f, HBRUSH(GetStockObject(WHITE_BRUSH)));
        if (pieces) skip_pieces(s, owner);
        return 0;
    }
    IMAGERECORD info{};
    if (int16_t e = IMAGEINFO(image, &info)) {
        if (pieces) skip_pieces(s, owner);
        // read_result gives 0 for codes it doesn't list, hence the kNoMemory fallback.
        return read_result(e) ? read_result(e) : kNoMemory;
    }
    int flags;
    // Only printing honours explicit options; the screen always chooses automatically.
    if (!s.printing()) options = -1;
    if (options == -1) {
        int m = 0;
        // In automatic mode, metafiles and one-bit pictures use mode 0. On a printer,
        // image_print_mode is used when it is 0 or more; otherwise the vertical resolution decides
        // (150 gives 1, 300 gives 4), unless the printer stretches DIBs, which gives 0. On screen
        // the mode is 0 with stretching, else 1.
        if (info.kind != IMAGE_METAFILE && info.bits >= 2) {
            int mode = image_print_mode();
            if (s.printing()) {
                m = mode >= 0 ? mode : (GetDeviceCaps(s.dc, LOGPIXELSY) < 200 ? 1 : 4);
                if (mode < 0 && (GetDeviceCaps(s.dc, RASTERCAPS) & RC_STRETCHDIB)) m = 0;
            } else {
                m = (GetDeviceCaps(s.dc, RASTERCAPS) & RC_STRETCHDIB) ? 0 : 1;
            }
        }
        flags = m;
    } else {
        flags = options & 0x001F;
    }
    // 0x0010 drops 0x0008 and gives a one-bit picture 0x0001 when none of the low three bits is
    // set. Without 0x0010, DM_KIND adds 0x0008. Bit 0x0020 always follows DM_CLEAR.
    if (flags & 0x0010) {
        flags &= ~0x0008;
        if (info.bits == 1 && !(flags & 0x0007)) flags |= 0x0001;
    } else if (owner && (owner->dmode & DM_KIND)) {
        flags |= 0x0008;
    }
    if (owner && (owner->dmode & DM_CLEAR)) flags |= 0x0020;
    else flags &= ~0x0020;
    RECT clip{};
    const RECT* clip_ptr = nullptr;
    // s.cursor() is a reference, so this loop consumes all of this object's pieces, including
    // those outside the clip. The union of the visible ones, cut to s.clip in pixels, limits the
    // drawing; if none is visible, nothing is drawn.
    if (pieces && s.page->refresh == 1 && s.cursor()) {
        bool any = false;
        COVERPIECE*& c = s.cursor();
        for (; c && c->owner == owner; c = node_as<COVERPIECE>(c->link.next)) {
            if (c->right < s.clip.left || c->left > s.clip.right || c->bottom < s.clip.top || c->top > s.clip.bottom)
                continue;
            RECT p{px_x(s, c->left), px_y(s, c->top), px_x(s, c->right), px_y(s, c->bottom)};
            clip = any ? RECT{std::min(clip.left, p.left), std::min(clip.top, p.top), std::max(clip.right, p.right),
                              std::max(clip.bottom, p.bottom)}
                       : p;
            any = true;
        }
        if (!any) return 0;
        RECT lim = px_rect(s, s.clip);
        clip = {std::max(clip.left, lim.left), std::max(clip.top, lim.top), std::min(clip.right, lim.right),
                std::min(clip.bottom, lim.bottom)};
        if (clip.right < clip.left || clip.bottom < clip.top) return 0;
        clip_ptr = &clip;
    } else if (pieces) {
        skip_pieces(s, owner);
    }
    const uint16_t res[2] = {s.ppix, s.ppiy};
    DRAWIMAGE(s.dc, image, &r, res, uint16_t(flags), clip_ptr);
    return 0;
}

// The picture after an image record in a form file.
uint16_t image_write(FormStream* s, IMAGEOBJECT* img) {
    // A stream error takes precedence over the library's result. Library result -2 gives kNoMemory
    // and any other failure gives kInternal.
    ImageIo io{s};
    int16_t r = SAVEIMAGE(img->image, &write_piece, reinterpret_cast<uintptr_t>(&io));
    if (io.error) return io.error;
    return r ? (r == -2 ? kNoMemory : kInternal) : 0;
}

// On success the object owns the loaded picture (FH2_SHARED is cleared). On failure img->image is
// untouched. Library result -2 gives kNoMemory and other failures give kWrongFormat.
uint16_t image_read(FormStream* s, IMAGEOBJECT* img) {
    ImageIo io{s};
    uint16_t handle = 0;
    int16_t r = LOADIMAGE(&handle, &read_piece, reinterpret_cast<uintptr_t>(&io));
    if (io.error) return io.error;
    if (r) return r == -2 ? kNoMemory : kWrongFormat;
    img->image = handle;
    img->flags2 &= uint8_t(~FH2_SHARED);
    return 0;
}

// The letters of image options as a form program writes them.
void image_letters(uint16_t options, char* buffer) {
    // The buffer needs room for eight letters and a NUL. 'f' is written when bit 0 is clear, and
    // 0x0040 writes 'a' and suppresses the 's' of 0x0020. For example, 0x8003 gives "cg", 0 gives
    // "f" and 0x0060 gives "fa".
    char* p = buffer;
    if (options & 0x8000) *p++ = 'c';
    if (!(options & 0x0001)) *p++ = 'f';
    if (options & 0x0002) *p++ = 'g';
    if (options & 0x0004) *p++ = 'm';
    if (options & 0x0008) *p++ = 'e';
    if (options & 0x0010) *p++ = 'h';
    if ((options & 0x0020) && !(options & 0x0040)) *p++ = 's';
    if (options & 0x0040) *p++ = 'a';
    *p = 0;
}

}  // namespace qxform
