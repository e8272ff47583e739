// Screenshots: surfaces to and from PNG files.
#include <cstdio>
#include <memory>

#include "gdi_internal.h"
#include "qxplat/pngapi.h"

namespace qxplat {

// Both functions below bind these with QX_PNG_BIND before their first libpng call and return false
// when binding fails.
QX_HOSTLIB_POINTERS(QX_PNG_FUNCTIONS)

namespace {
// Deleter for the output FILE, so the file is closed on every return, including the one after a
// libpng error jump.
struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
}  // namespace

bool save_png(const Surface& s, const std::string& path) {
    // A pixel vector whose length differs from width times height is refused, so the row loop
    // below never indexes past px.
    if (s.width <= 0 || s.height <= 0 || s.px.size() != size_t(s.width) * size_t(s.height)) return false;
    if (!QX_PNG_BIND()) return false;
    std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // libpng reports write errors by longjmp back to this setjmp; the structs are freed here and f
    // closes the file.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, f.get());
    png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(size_t(s.width) * 3);
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            // Each pixel is split into its three colour bytes, so a surface 2 pixels wide gives
            // rows of 6 bytes.
            uint32_t c = s.at(x, y);
            row[size_t(x) * 3] = GetRValue(c);
            row[size_t(x) * 3 + 1] = GetGValue(c);
            row[size_t(x) * 3 + 2] = GetBValue(c);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool load_png(const std::string& path, Surface* out) {
    if (!out || !QX_PNG_BIND()) return false;
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    // Set after the header is read, so finish_read converts whatever the file stores to packed
    // 3-byte RGB; row stride 0 below means rows without padding.
    img.format = PNG_FORMAT_RGB;
    if (img.width == 0 || img.height == 0 || img.width > 32767 || img.height > 32767) {
        png_image_free(&img);
        return false;
    }
    std::vector<png_byte> buf(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) return false;
    out->width = int32_t(img.width);
    out->height = int32_t(img.height);
    out->bits = 32;
    out->px.resize(size_t(img.width) * img.height);
    for (size_t i = 0; i < out->px.size(); ++i) out->px[i] = RGB(buf[i * 3], buf[i * 3 + 1], buf[i * 3 + 2]);
    return true;
}

}  // namespace qxplat
