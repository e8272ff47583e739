// Reading a large 24-bit picture (a 2,000 x 1,500 BMP) into a bitmap with
// each reduction mode: as read, 3-3-2, grey, the three monochrome renderings,
// and fitted to a quarter of its size. Counter: source pixels per second.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qx/image.h"
#include "qx/util_dos.h"
#include "qxplat/dos.h"

namespace {

constexpr int32_t kWidth = 2000, kHeight = 1500;

void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char(v >> (8 * i)));
}

// A scratch folder on drive D: holding the picture: smooth ramps and stripes.
struct Scratch {
    std::filesystem::path dir;
    Scratch() {
        char tmpl[] = "/tmp/qxbenchXXXXXX";
        dir = mkdtemp(tmpl);
        qxplat::dos_map_drive(3, dir.c_str());
        // Each row is padded up to a multiple of 4 bytes; for 2,000 pixels of 3 bytes that is
        // 6,000 bytes, already aligned, so no padding is added.
        uint32_t stride = (kWidth * 3 + 3) & ~3u;
        std::string b = "BM";
        // The file size: a 54-byte header plus the pixel rows, 54 + 6,000 × 1,500 = 9,000,054
        // bytes.
        put32(b, 54 + stride * kHeight);
        put32(b, 0);
        put32(b, 54);
        put32(b, 40);
        put32(b, kWidth);
        put32(b, kHeight);
        b += std::string("\x01\x00\x18\x00", 4);
        b += std::string(24, '\0');
        std::string row(stride, '\0');
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                // The first byte of a pixel ramps from 0 to 254 across the width, the second from
                // 0 to 254 down the height, and the third switches between 200 and 40 in cells 7
                // pixels wide and 5 tall.
                row[3 * x] = char(x * 255 / kWidth);
                row[3 * x + 1] = char(y * 255 / kHeight);
                row[3 * x + 2] = char((x / 7 + y / 5) % 2 ? 200 : 40);
            }
            b += row;
        }
        std::ofstream(dir / "BIG.BMP", std::ios::binary) << b;
        // Runs once, after the picture exists and before any read below.
        REGISTERIMAGETYPES();
    }
    ~Scratch() { std::filesystem::remove_all(dir); }
};

void read_picture(benchmark::State& state, uint16_t flags, uint16_t w, uint16_t h) {
    // Static, so the picture is built once for all the captures and removed at exit by the
    // destructor.
    static Scratch scratch;
    for (auto _ : state) {
        uint16_t fh = 0, image = 0;
        DOSOPENFILE("D:\\BIG.BMP", 0, &fh);
        int16_t r = RDIMAGE(fh, "D:\\BIG.BMP", &image, READER_BMP, w, h, nullptr, flags);
        DOSCLOSEFILE(fh);
        // A result below 1 counts as a failed read; the image handle is still freed.
        if (r < 1) state.SkipWithError("read failed");
        FREEIMAGE(image);
    }
    // Counts source pixels even when fitting, so the fitted rates compare directly with the full
    // reads.
    state.counters["pixels/s"] =
        benchmark::Counter(double(kWidth) * kHeight * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(read_picture, as_read, 0, 0, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_picture, reduce_332, RDI_REDUCE, 0, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_picture, grey, RDI_GREY, 0, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_picture, ordered, RDI_ORDERED, 0, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_picture, diffusion, RDI_DIFFUSE, 0, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_picture, halftone, RDI_HALFTONE, 0, 0)->Unit(benchmark::kMillisecond);
// Half the width and half the height, 1,000 × 750: a quarter of the pixels.
BENCHMARK_CAPTURE(read_picture, fit_quarter, RDI_FIT, kWidth / 2, kHeight / 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_picture, fit_quarter_ordered, RDI_FIT | RDI_ORDERED, kWidth / 2, kHeight / 2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
