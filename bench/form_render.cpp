// Rendering a page of 1,000 overlapping objects into a memory bitmap, with
// the page coverage list (screen) and without it (the printing path, which
// draws every object whole).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qx/form.h"
#include "qx/util_heap.h"

using namespace qxplat;

namespace {

uint16_t no_value(void*, void*, uint16_t, uint16_t, void** value, uint16_t*, uint16_t* flags, uint32_t) {
    static char text[] = "Value";
    *value = text;
    *flags = 0x0001;
    return 0;
}

uint16_t poll_nothing(FORMRECORD*, FORMHEAD*, uint16_t, const char*, LISTHEAD*, uint16_t query) {
    return query == 5 ? 1 : 0;
}

struct Page {
    SUBHEAP heap = 0;
    FORMCONTEXT* ctx = nullptr;
    FORMRECORD* form = nullptr;
    PAGERECORD* page = nullptr;
    HDC dc = nullptr;
    HBITMAP bm = nullptr;

    Page() {
        QXFORMINIT();
        SUBHEAPCREATE(&heap, 4096, SUBHEAP_ZEROFILL);
        ctx = GETFORMCONTEXT(nullptr, heap);
        SETFORMASPECT(ctx, 96, 96);
        SETFORMCALLBACK(ctx, reinterpret_cast<FORMPROC>(&no_value), 1);
        FONTLISTENTRY font{};
        std::strcpy(font.face, "Arial");
        SETFORMFONT(ctx, nullptr, &font, 10);
        if (!ctx || CREATEFORM(ctx, 8000, 10000, &poll_nothing, 0, &form, "Bench") || !form) {
            std::fprintf(stderr, "no form\n");
            std::exit(1);
        }
        page = static_cast<PAGERECORD*>(form->page);
        // Overlapping rows of filled rectangles, labels and text boxes.
        for (int i = 0; i < 1000; ++i) {
            int16_t x = int16_t((i * 137) % 7000), y = int16_t((i * 71) % 9000);
            uint16_t type = i % 3 == 0 ? FT_RECTANGLE : i % 3 == 1 ? FT_LABEL : FT_TEXTBOX;
            ADDOBJPARAMS p{type == FT_LABEL ? "Label text" : nullptr, 0, 0, nullptr};
            ADDOBJECT(ctx, page, type, x, y, 900, 600, &p, nullptr);
        }
        HDC screen = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
        dc = CreateCompatibleDC(screen);
        bm = CreateCompatibleBitmap(screen, 800, 1000);
        DeleteDC(screen);
        SelectObject(dc, bm);
    }
    ~Page() {
        DeleteDC(dc);
        DeleteObject(bm);
        DROPFORM(ctx, form);
        RELEASEFORMCONTEXT(ctx);
        SUBHEAPDESTROY(heap);
        QXFORMCLEAR();
    }
};

// One page for every run (made once: adding 1,000 objects is not timed).
Page& shared_page() {
    static Page p;
    return p;
}

// Refresh method 1 fills every uncovered piece; method 0 the page at once.
void BM_RenderWithCoverage(benchmark::State& state) {
    Page& p = shared_page();
    SETREFRESHMETHOD(p.page, uint16_t(state.range(0)));
    RENDERPAGE(p.ctx, p.dc, p.page, nullptr, 0x87FF, 0);  // builds the list once
    for (auto _ : state) benchmark::DoNotOptimize(RENDERPAGE(p.ctx, p.dc, p.page, nullptr, 0x87FF, 0));
}
BENCHMARK(BM_RenderWithCoverage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RenderWithoutCoverage(benchmark::State& state) {
    Page& p = shared_page();
    for (auto _ : state) benchmark::DoNotOptimize(RENDERPAGE(p.ctx, p.dc, p.page, nullptr, 0xA7FF, 0));
}
BENCHMARK(BM_RenderWithoutCoverage)->Unit(benchmark::kMillisecond);

// Building the list anew each time (a change of style empties it).
void BM_BuildCoverage(benchmark::State& state) {
    Page& p = shared_page();
    FORMOBJECT* first = nullptr;
    GETFORMOBJECT(p.page, 1, nullptr, &first);
    for (auto _ : state) {
        SETOBJDMODE(first, (first->dmode & 0x0004) ? 0x20u : 0x10u);
        benchmark::DoNotOptimize(RENDERPAGE(p.ctx, p.dc, p.page, nullptr, 0x8000, 0));
    }
}
BENCHMARK(BM_BuildCoverage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
