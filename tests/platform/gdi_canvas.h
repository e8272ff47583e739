// A memory DC holding a colour bitmap filled white, for the drawing tests.
#pragma once
#include <string>

#include "qxplat/gdi.h"

namespace qxtest {

struct Canvas {
    qxplat::HDC dc;
    qxplat::HBITMAP bm, old;
    int w, h;
    Canvas(int width, int height) : w(width), h(height) {
        using namespace qxplat;
        HDC screen = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
        dc = CreateCompatibleDC(screen);
        bm = CreateCompatibleBitmap(screen, width, height);
        DeleteDC(screen);
        old = static_cast<HBITMAP>(SelectObject(dc, bm));
        PatBlt(dc, 0, 0, width, height, WHITENESS);
    }
    ~Canvas() {
        qxplat::SelectObject(dc, old);
        qxplat::DeleteDC(dc);
        qxplat::DeleteObject(bm);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    const qxplat::Surface& px() const { return *qxplat::bitmap_surface(bm); }
    // Pixels other than white in a rectangle.
    int ink(int l, int t, int r, int b) const {
        int n = 0;
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x) n += px().at(x, y) != qxplat::RGB(255, 255, 255);
        return n;
    }
    // One character per pixel: '#' black, '.' white, '?' other.
    std::string dump() const {
        std::string s;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                qxplat::COLORREF c = px().at(x, y);
                s += c == qxplat::RGB(0, 0, 0) ? '#' : c == qxplat::RGB(255, 255, 255) ? '.' : '?';
            }
            s += '\n';
        }
        return s;
    }
};

}  // namespace qxtest
