// The image library driven by one input: the input becomes a picture file in
// a private folder, read by every built-in reader as a caller of RDIMAGE
// reads it, in a few of the reading modes; it is also read as an image
// stream. What is read is drawn into a small memory context and saved.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "entries.h"
#include "qx/image.h"
#include "qx/util_dos.h"
#include "qxplat/gdi.h"

namespace qxfuzz {
namespace {

struct Folder {
    std::string host, dos;
    Folder() {
        host = private_folder("qxpict") + "/";
        dos = "Z:" + host;
        for (char& c : dos)
            if (c == '/') c = '\\';
        if (REGISTERIMAGETYPES()) std::abort();
    }
    ~Folder() {
        std::remove((host + "FUZZ.PIC").c_str());
        std::remove(host.c_str());
    }
};

int16_t sink(uintptr_t, const void*, uint16_t) { return 0; }

struct Source {
    const uint8_t* data;
    size_t size, at = 0;
};
int16_t source(uintptr_t ctx, void* out, uint16_t n) {
    auto* s = reinterpret_cast<Source*>(ctx);
    if (s->size - s->at < n) return 3;
    std::memcpy(out, s->data + s->at, n);
    s->at += n;
    return 0;
}

// Draws and saves an image, then frees it.
void use(uint16_t image, uint16_t flags) {
    static qxplat::HDC dc = [] {
        qxplat::HDC d = qxplat::CreateCompatibleDC(0);
        qxplat::SelectObject(d, qxplat::CreateBitmap(48, 40, 1, 32, nullptr));
        return d;
    }();
    qxplat::RECT rect{2, 3, 41, 35};
    DRAWIMAGE(dc, image, &rect, nullptr, flags, nullptr);
    if (SAVEIMAGE(image, &sink, 0) > 0) std::abort();
    FREEIMAGE(image);
}

}  // namespace

int picture_file(const uint8_t* data, size_t size) {
    static Folder f;
    FILE* out = std::fopen((f.host + "FUZZ.PIC").c_str(), "wb");
    if (!out) std::abort();
    if (size) std::fwrite(data, 1, size, out);
    std::fclose(out);
    std::string name = f.dos + "FUZZ.PIC";
    // Outputs stay small whatever the header claims: fitted or cropped. The
    // monochrome modes work on every source row they average, so they crop.
    static const struct {
        uint16_t flags, w, h;
    } kModes[] = {
        {RDI_FIT | RDI_REDUCE, 48, 32},          {RDI_FIT | RDI_GREY, 64, 8},
        {RDI_CROP_TL | RDI_ORDERED, 40, 40},     {RDI_CROP_CENTRE | RDI_DIFFUSE, 33, 17},
        {RDI_CROP_BR | RDI_HALFTONE, 31, 29},    {RDI_CROP_CENTRE, 40, 40},
        {RDI_CROP_BR | RDI_SOURCE_SIZE, 24, 64}, {RDI_FIT | RDI_ASPECT, 50, 50},
    };
    const auto& extra = kModes[size % std::size(kModes)];
    for (uint16_t reader = 1; reader <= 8; ++reader) {
        for (const auto& m : {kModes[0], extra}) {
            uint16_t fh = 0, image = 0;
            if (DOSOPENFILE(name.c_str(), 0, &fh)) std::abort();
            int16_t r = RDIMAGE(fh, name.c_str(), &image, reader, m.w, m.h, nullptr, m.flags);
            DOSCLOSEFILE(fh);
            if (r >= 0) use(image, uint16_t(size % 64));
            if (r < -3) std::abort();
        }
    }
    Source src{data, size};
    uint16_t image = 0;
    if (LOADIMAGE(&image, &source, reinterpret_cast<uintptr_t>(&src)) == 0) use(image, uint16_t(size % 64));
    return 0;
}

}  // namespace qxfuzz
