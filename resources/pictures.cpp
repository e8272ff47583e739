// Pictures: the list in pictures/pictures.txt and PNG decoding.
#include "pictures.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "qxplat/pngapi.h"
#include "ressrc.h"

namespace qxdata {

QX_HOSTLIB_POINTERS(QX_PNG_FUNCTIONS)

namespace {
bool decode(std::string_view png, Picture* out) {
    if (!QX_PNG_BIND()) return false;
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, png.data(), png.size())) return false;
    if (img.width == 0 || img.height == 0 || img.width > 1024 || img.height > 1024) {
        png_image_free(&img);
        return false;
    }
    img.format = PNG_FORMAT_BGRA;
    std::vector<uint8_t> buf(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) {
        png_image_free(&img);
        return false;
    }
    out->width = int(img.width);
    out->height = int(img.height);
    out->argb.resize(size_t(img.width) * img.height);
    for (size_t i = 0; i < out->argb.size(); ++i)
        out->argb[i] = uint32_t(buf[i * 4]) | (uint32_t(buf[i * 4 + 1]) << 8) | (uint32_t(buf[i * 4 + 2]) << 16) |
                       (uint32_t(buf[i * 4 + 3]) << 24);
    return true;
}
}  // namespace

bool load_picture(const char* kind, long id, Picture* out) {
    std::string_view list;
    if (!find_source("pictures/pictures.txt", &list)) return false;
    std::istringstream in{std::string(list)};
    std::string line, best_file;
    int best_hx = 0, best_hy = 0;
    bool found = false;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string k, file;
        long i = -1;
        int hx = 0, hy = 0;
        if (!(ls >> k) || k[0] == '#' || k != kind || !(ls >> i >> file) || i != id) continue;
        ls >> hx >> hy;
        std::string_view png;
        if (!find_source("pictures/" + file, &png)) continue;
        Picture p;
        if (!decode(png, &p)) continue;
        p.hot_x = hx;
        p.hot_y = hy;
        if (!found || (p.width == 32 && p.height == 32)) {
            *out = std::move(p);
            found = true;
        }
    }
    (void)best_hx, (void)best_hy;
    return found;
}

}  // namespace qxdata
