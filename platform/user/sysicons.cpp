// The system's icons of message boxes, drawn here at 32 x 32: stop (a red
// disc with a white cross), question (a white disc with a blue question
// mark), exclamation (a yellow triangle with a black exclamation mark) and
// information (a white disc with a blue "i").
#include <array>
#include <cmath>
#include <map>

#include "user_impl.h"

namespace qxplat::usr {

namespace {

constexpr int N = 32;
using Picture = std::array<uint32_t, N * N>;  // 0xAARRGGBB, 0: clear

constexpr uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu, kRed = 0xFFE00000u, kBlue = 0xFF0000C0u,
                   kYellow = 0xFFFFE000u;

void disc(Picture& p, double r, uint32_t c) {
    const double m = (N - 1) / 2.0;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x)
            if (std::hypot(x - m, y - m) <= r) p[size_t(y * N + x)] = c;
}

// A glyph of '#' cells, each cell 2 x 2 pixels, with its top-left corner at x, y.
template <size_t Rows>
void glyph(Picture& p, int x, int y, const std::array<const char*, Rows>& rows, uint32_t c) {
    for (size_t j = 0; j < Rows; ++j)
        for (int i = 0; rows[j][i]; ++i)
            if (rows[j][i] == '#')
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) p[size_t((y + int(j) * 2 + dy) * N + x + i * 2 + dx)] = c;
}

Picture stop() {
    Picture p{};
    disc(p, 15.5, kBlack);
    disc(p, 14.5, kRed);
    for (int y = 9; y <= 22; ++y)
        for (int x = 9; x <= 22; ++x)
            if (std::abs(x - y) <= 1 || std::abs(x + y - (N - 1)) <= 1) p[size_t(y * N + x)] = kWhite;
    return p;
}

Picture question() {
    Picture p{};
    disc(p, 15.5, kBlack);
    disc(p, 14.5, kWhite);
    glyph<9>(p, 10, 7,
             {".####.", "##..##", "....##", "...##.", "..##..", "..##..", "......", "..##..", "..##.."},
             kBlue);
    return p;
}

Picture exclamation() {
    Picture p{};
    // Apex at the top middle, base along the bottom.
    for (int y = 1; y < N - 1; ++y) {
        const double half = (y - 1) * 15.0 / (N - 3);
        for (int x = 0; x < N; ++x) {
            const double d = std::abs(x - (N - 1) / 2.0);
            if (d <= half + 0.5) p[size_t(y * N + x)] = (d >= half - 1.0 || y >= N - 3) ? kBlack : kYellow;
        }
    }
    glyph<9>(p, 14, 9, {"##", "##", "##", "##", "##", "##", "..", "##", "##"}, kBlack);
    return p;
}

Picture information() {
    Picture p{};
    disc(p, 15.5, kBlack);
    disc(p, 14.5, kWhite);
    glyph<10>(p, 12, 6, {".##.", ".##.", "....", "###.", ".##.", ".##.", ".##.", ".##.", ".##.", "####"},
              kBlue);
    return p;
}

}  // namespace

HICON system_icon(uintptr_t id) {
    static std::map<uintptr_t, HICON> made;
    if (auto it = made.find(id); it != made.end()) return it->second;
    Picture p;
    switch (id) {
        case IDI_HAND:
            p = stop();
            break;
        case IDI_QUESTION:
            p = question();
            break;
        case IDI_EXCLAMATION:
            p = exclamation();
            break;
        case IDI_ASTERISK:
            p = information();
            break;
        default:
            return handle_from_id<HICON>(id);
    }
    HICON icon = reinterpret_cast<HICON>(CreateCursorFromPixels(0, 0, N, N, p.data()));
    made[id] = icon;
    return icon;
}

}  // namespace qxplat::usr
