// Rendering tests: a form host that answers the value call (slot 1) and the
// host's own drawing (slot 2) from a table and logs every call, and a white
// canvas to render pages into.
#pragma once
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "../platform/gdi_canvas.h"
#include "form_host.h"
#include "qxplat/gdi.h"
#include "testsupport.h"

namespace formtest {

struct Answer {
    void* value = nullptr;
    uint16_t word = 0;
    uint16_t flags = 0;
    uint16_t result = 0;
};

struct DrawHost {
    std::map<const void*, Answer> answers;
    std::vector<const void*> asked;          // objects, in call order
    std::vector<FORMRECT> owner_drawn;        // rectangles handed to slot 2
    Answer fallback{nullptr, 0, 0x0001, 0};  // a text box's empty text

    static DrawHost*& current() {
        static DrawHost* h = nullptr;
        return h;
    }
    static uint16_t get_data(void* object, void*, uint16_t, uint16_t, void** value, uint16_t* word, uint16_t* flags,
                             uint32_t) {
        DrawHost* h = current();
        h->asked.push_back(object);
        auto it = h->answers.find(object);
        const Answer& a = it == h->answers.end() ? h->fallback : it->second;
        *value = a.value;
        if (a.word) *word = a.word;
        *flags = a.flags;
        return a.result;
    }
    static uint16_t owner_draw(qxplat::HDC, const FORMRECT* r, void*, uint16_t, uint32_t) {
        current()->owner_drawn.push_back(*r);
        return 0;
    }
    int times_asked(const void* o) const {
        int n = 0;
        for (const void* x : asked) n += x == o;
        return n;
    }
};

// Compares pixels with a golden picture of tests/data/form
// (QX_UPDATE_GOLDEN=1 writes it anew; checked by eye once).
inline void golden_picture(const qxplat::Surface& got, const std::string& name) {
    std::string path = (qxtest::data_dir() / "form" / name).string();
    if (std::getenv("QX_UPDATE_GOLDEN")) {
        ASSERT_TRUE(qxplat::save_png(got, path));
    }
    qxplat::Surface want;
    ASSERT_TRUE(qxplat::load_png(path, &want)) << path;
    ASSERT_EQ(want.width, got.width);
    ASSERT_EQ(want.height, got.height);
    size_t diff = 0;
    for (size_t i = 0; i < want.px.size(); ++i) diff += want.px[i] != got.px[i];
    EXPECT_EQ(diff, 0u) << name;
}

class RenderTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        DrawHost::current() = &draw;
        ASSERT_EQ(QXFORMINIT(), 0);
        SETFORMCALLBACK(ctx, reinterpret_cast<FORMPROC>(&DrawHost::get_data), 1);
        SETFORMCALLBACK(ctx, reinterpret_cast<FORMPROC>(&DrawHost::owner_draw), 2);
        ASSERT_EQ(SETPAGESIZE(ctx, page, 6000, 4000), 0);
    }
    void TearDown() override {
        QXFORMCLEAR();
        DrawHost::current() = nullptr;
        FormTest::TearDown();
    }
    // Renders the page into a fresh canvas of the page's size plus a margin.
    uint16_t render(qxtest::Canvas& c, uint16_t flags = 0x87FF) {
        return RENDERPAGE(ctx, c.dc, page, nullptr, flags, 0);
    }
    void golden(const qxtest::Canvas& c, const std::string& name) { golden_picture(c.px(), name); }
    DATAOBJECT* data(uint16_t type, int16_t x, int16_t y, int16_t w, int16_t h) {
        return static_cast<DATAOBJECT*>(add(type, x, y, w, h, nullptr));
    }

    DrawHost draw;
};

}  // namespace formtest
