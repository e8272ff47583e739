// The picture of an image object. A file name is kept with the object; the
// picture itself is read by the image library.
#include <algorithm>
#include <cstring>

#include "form_internal.h"

namespace qxform {

void image_empty(IMAGEOBJECT* img) {
    img->image = nullptr;
    img->pic_width = img->pic_height = 1;
    img->bits = 1;
    img->is_bitmap = 1;
}

uint16_t image_load(const FORMCONTEXT*, IMAGEOBJECT* img, const char* file, uint16_t options) {
    image_release(img);
    image_empty(img);
    img->image_options = options;
    // Directory and name without directory, as the object keeps them.
    const char* base = file;
    for (const char* p = file; *p; ++p)
        if (*p == '\\' || *p == ':' || *p == '/') base = p + 1;
    std::memset(img->directory, 0, sizeof img->directory);
    size_t dir_len = size_t(base - file);
    std::memcpy(img->directory, file, std::min(dir_len, sizeof img->directory - 1));
    copy_field(img->file, base);
    return 0;
}

void image_release(IMAGEOBJECT* img) { img->image = nullptr; }

}  // namespace qxform

#include "stream.h"

namespace qxform {

// The image library writes and reads pictures in form files; until an image
// holds a picture of the image library there is nothing to write.
uint16_t image_write(FormStream*, IMAGEOBJECT*) { return kInternal; }

// The picture after an image record: a 26-byte image record, then the
// colour table and rows of a bitmap or the bytes of a metafile. The bytes
// are passed over and the object keeps an empty picture (its file name
// stays, so the picture can be read again from its file).
uint16_t image_read(FormStream* s, IMAGEOBJECT* img) {
    Record r(26);
    if (uint16_t e = get(s, r.b.data(), 26)) return e;
    uint16_t kind = r.r16(4), bits = r.r16(8), w = r.r16(10), h = r.r16(12);
    uint64_t n = 0;
    if (kind == 0) {
        n = (uint64_t(w) << 16) | h;
    } else if (kind == 1 || kind == 2) {
        if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return kWrongFormat;
        uint64_t stride = ((uint64_t(bits) * w + 7) / 8 + 3) / 4 * 4;
        n = (bits <= 8 ? 4ull << bits : 0) + stride * h;
    } else if (kind != 3) {
        return kWrongFormat;
    }
    if (uint16_t e = skip(s, size_t(n))) return e;
    image_empty(img);
    return 0;
}

}  // namespace qxform
