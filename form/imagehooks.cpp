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
