// QXLOADBITMAP: bitmaps of the drawing layer from the library's pictures.
#include <cstdlib>
#include <cstring>

#include "pictures.h"
#include "qx/export.h"
#include "qxplat/gdi.h"

QX_EXPORT uintptr_t QXLOADBITMAP(uintptr_t name) {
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
    // Device-dependent bitmap bits are 32-bit pixels 0x00RRGGBB.
    std::vector<uint32_t> px(p.argb.size());
    for (size_t i = 0; i < px.size(); ++i) px[i] = p.argb[i] & 0x00FFFFFFu;
    return reinterpret_cast<uintptr_t>(qxplat::CreateBitmap(p.width, p.height, 1, 32, px.data()));
}
