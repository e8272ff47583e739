// QXLOADBITMAP: bitmaps of the drawing layer from the library's pictures.
#include <cstdlib>
#include <cstring>

#include "pictures.h"
#include "qx/export.h"
#include "qxplat/gdi.h"

extern "C" QX_EXPORT uintptr_t QXLOADBITMAP(uintptr_t name) {
    long id = -1;
    if (name < 65536) {
        id = long(name);
    } else {
        const char* s = reinterpret_cast<const char*>(name);
        if (s[0] == '#') {
            char* end = nullptr;
            id = std::strtol(s + 1, &end, 10);
            if (*end || id > 65535) id = -1;
        }
    }
    qxdata::Picture p;
    if (id < 0 || !qxdata::load_picture("BITMAP", id, &p)) return 0;
    // The drawing layer's pixels are 0x00BBGGRR.
    std::vector<uint32_t> px(p.argb.size());
    for (size_t i = 0; i < px.size(); ++i) {
        uint32_t c = p.argb[i];
        px[i] = ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16);
    }
    return qxplat::CreateBitmap(p.width, p.height, 1, 32, px.data());
}
