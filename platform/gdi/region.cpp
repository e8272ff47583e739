/*
 * Sets of pixels stored as bands: each band covers rows [y0, y1) with one list of spans [x0, x1)
 * shared by all its rows, bands run top to bottom, and row() finds a row's band by binary search
 * on y1. ellipse, eroded and combine build their result downwards through append, which stretches
 * the last band when new rows continue it with equal spans; add_span may touch any row and rejoins
 * neighbours with join_around. Every set operation comes down to combine_row on two span lists,
 * called once for each stretch of rows where neither input's band changes. The handle functions at
 * the end apply these to the region behind an HRGN.
 */
#include <algorithm>
#include <cmath>

#include "gdi_internal.h"

namespace qxplat::gdi {

namespace {

const std::vector<Span> kNoSpans;

bool member_of(int mode, bool ia, bool ib) {
    switch (mode) {
        case RGN_AND: return ia && ib;
        case RGN_OR: return ia || ib;
        case RGN_XOR: return ia != ib;
        case RGN_DIFF: return ia && !ib;
        default: return ia;
    }
}

bool same_row(const std::vector<Span>& a, const std::vector<Span>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x0 != b[i].x0 || a[i].x1 != b[i].x1) return false;
    return true;
}

// Example, XOR of {[0,4)} and {[2,6)}: edges come at 0, 2, 4 and 6; membership turns on at 0, off
// at 2, on at 4 and off at 6, giving {[0,2), [4,6)}.
std::vector<Span> combine_row(const std::vector<Span>& a, const std::vector<Span>& b, int mode) {
    // Rows hold sorted spans that neither overlap nor touch.
    if (b.empty()) return mode == RGN_AND ? std::vector<Span>{} : a;
    if (a.empty()) return (mode == RGN_OR || mode == RGN_XOR) ? b : std::vector<Span>{};
    if (same_row(a, b)) return (mode == RGN_AND || mode == RGN_OR) ? a : std::vector<Span>{};
    // Walk the edges of both rows in order; each edge toggles membership in its set.
    auto edge = [](const std::vector<Span>& r, size_t k) { return k % 2 ? r[k / 2].x1 : r[k / 2].x0; };
    size_t na = a.size() * 2, nb = b.size() * 2, i = 0, j = 0;
    std::vector<Span> out;
    bool in_a = false, in_b = false;
    while (i < na || j < nb) {
        // Every edge at x in both rows is taken before membership is read again, so [0,2) OR [2,4)
        // yields [0,4) and no output spans touch.
        int x = i < na ? edge(a, i) : edge(b, j);
        if (j < nb) x = std::min(x, edge(b, j));
        bool before = member_of(mode, in_a, in_b);
        while (i < na && edge(a, i) == x) {
            in_a = !in_a;
            ++i;
        }
        while (j < nb && edge(b, j) == x) {
            in_b = !in_b;
            ++j;
        }
        bool after = member_of(mode, in_a, in_b);
        if (!before && after) out.push_back({x, x});
        if (before && !after) out.back().x1 = x;
    }
    return out;
}

}  // namespace

Region Region::rect(int l, int t, int r, int b) {
    Region g;
    // No swapping here: an inverted or zero-sized rectangle gives an empty region.
    if (l >= r || t >= b) return g;
    g.bands_.push_back(Band{t, b, {{l, r}}});
    return g;
}

Region Region::ellipse(int l, int t, int r, int b) {
    Region g;
    if (r < l) std::swap(l, r);
    if (b < t) std::swap(t, b);
    int w = r - l, h = b - t;
    if (w <= 0 || h <= 0) return g;
    // The ellipse inscribed in the pixels [l, r) x [t, b): a pixel belongs
    // when its centre lies inside the ellipse through the box's pixel edges.
    double cx = l + w / 2.0, cy = t + h / 2.0, a = w / 2.0, bb = h / 2.0;
    // Example, box 0..4 by 0..4: row 0 has dx ≈ 1.32 and keeps [1,3); row 1 has dx ≈ 1.94 and
    // keeps [0,4).
    for (int y = t; y < b; ++y) {
        double dy = (y + 0.5 - cy) / bb;
        double q = 1.0 - dy * dy;
        if (q < 0) continue;
        double dx = a * std::sqrt(q);
        // Pixel x is inside when its centre x + 0.5 lies within cx ± dx, which gives these bounds.
        int x0 = int(std::ceil(cx - dx - 0.5));
        int x1 = int(std::floor(cx + dx - 0.5)) + 1;
        x0 = std::max(x0, l);
        x1 = std::min(x1, r);
        if (x1 <= x0) {  // keep the outline closed at the poles
            x0 = int(std::floor(cx - 0.5));
            x1 = x0 + 1 + ((w % 2 == 0) ? 1 : 0);
            x0 = std::max(x0, l);
            x1 = std::min(x1, r);
        }
        if (x1 > x0) g.append(y, y + 1, {{x0, x1}});
    }
    return g;
}

bool Region::contains(int x, int y) const {
    for (const Span& s : row(y))
        if (x >= s.x0 && x < s.x1) return true;
    return false;
}

// upper_bound gives the first band whose y1 exceeds y; if that band's y0 is past y, y lies in a
// gap.
const std::vector<Span>& Region::row(int y) const {
    auto it = std::upper_bound(bands_.begin(), bands_.end(), y, [](int v, const Band& b) { return v < b.y1; });
    if (it == bands_.end() || it->y0 > y) return kNoSpans;
    return it->spans;
}

// Every band holds at least one span, since empty rows are never stored, so front and back always
// exist.
RECT Region::box() const {
    if (bands_.empty()) return {0, 0, 0, 0};
    int l = INT32_MAX, r = INT32_MIN;
    for (const Band& b : bands_) {
        l = std::min(l, b.spans.front().x0);
        r = std::max(r, b.spans.back().x1);
    }
    return {l, top(), r, bottom()};
}

int Region::complexity() const {
    if (bands_.empty()) return NULLREGION;
    return bands_.size() == 1 && bands_[0].spans.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

void Region::offset(int dx, int dy) {
    for (Band& b : bands_) {
        b.y0 += dy;
        b.y1 += dy;
        for (Span& s : b.spans) {
            s.x0 += dx;
            s.x1 += dx;
        }
    }
}

// Example: a 5×5 square at 0..5 loses its outer ring and becomes [1,4) on rows 1 to 3; spans two
// pixels wide or less vanish.
Region Region::eroded() const {
    Region g;
    for (int y = top(); y < bottom(); ++y) {
        // A pixel stays when it and its left and right neighbours are in the
        // row, and the rows above and below hold it too.
        std::vector<Span> shrunk;
        for (const Span& s : row(y))
            if (s.x1 - s.x0 > 2) shrunk.push_back({s.x0 + 1, s.x1 - 1});
        auto r = combine_row(shrunk, row(y - 1), RGN_AND);
        g.append(y, y + 1, combine_row(r, row(y + 1), RGN_AND));
    }
    return g;
}

// Empty rows are dropped, so no band is empty; callers pass rows at or below the last band, which
// keeps bands sorted.
void Region::append(int y0, int y1, std::vector<Span> spans) {
    if (spans.empty() || y1 <= y0) return;
    if (!bands_.empty() && bands_.back().y1 == y0 && same_row(bands_.back().spans, spans)) {
        bands_.back().y1 = y1;
        return;
    }
    bands_.push_back(Band{y0, y1, std::move(spans)});
}

// The following band is checked first, so index i still names the same band for the check against
// the one before.
void Region::join_around(size_t i) {
    if (i + 1 < bands_.size() && bands_[i].y1 == bands_[i + 1].y0 && same_row(bands_[i].spans, bands_[i + 1].spans)) {
        bands_[i].y1 = bands_[i + 1].y1;
        bands_.erase(bands_.begin() + long(i) + 1);
    }
    if (i > 0 && bands_[i - 1].y1 == bands_[i].y0 && same_row(bands_[i - 1].spans, bands_[i].spans)) {
        bands_[i - 1].y1 = bands_[i].y1;
        bands_.erase(bands_.begin() + long(i));
    }
}

// Example: band rows 10–20 with {[0,5)} and add_span(15, 8, 10) become rows 10–15 {[0,5)}, row 15
// {[0,5), [8,10)} and rows 16–20 {[0,5)}.
void Region::add_span(int y, int x0, int x1) {
    if (x1 <= x0) return;
    if (bands_.empty() || y >= bands_.back().y1) {  // the common case: rows added downwards
        append(y, y + 1, {{x0, x1}});
        return;
    }
    auto it = std::upper_bound(bands_.begin(), bands_.end(), y, [](int v, const Band& b) { return v < b.y1; });
    size_t i = size_t(it - bands_.begin());
    if (bands_[i].y0 > y) {  // in a gap above band i
        bands_.insert(bands_.begin() + long(i), Band{y, y + 1, {{x0, x1}}});
        join_around(i);
        return;
    }
    std::vector<Span> spans = combine_row(bands_[i].spans, {{x0, x1}}, RGN_OR);
    if (same_row(spans, bands_[i].spans)) return;
    // Split the band into the rows above y, row y and the rows below.
    Band below{y + 1, bands_[i].y1, bands_[i].spans};
    bands_[i].y1 = y;
    size_t at = i;
    // When y is the band's first row the part above is empty, so the band itself is reused for row
    // y.
    if (bands_[i].y0 == y) {
        bands_[i] = Band{y, y + 1, std::move(spans)};
    } else {
        bands_.insert(bands_.begin() + long(i) + 1, Band{y, y + 1, std::move(spans)});
        at = i + 1;
    }
    if (below.y0 < below.y1) bands_.insert(bands_.begin() + long(at) + 1, std::move(below));
    join_around(at);
}

// Rows examined: the union of both inputs for OR and XOR, a's rows for DIFF, and their overlap for
// AND.
Region Region::combine(const Region& a, const Region& b, int mode) {
    if (mode == RGN_COPY) return a;
    Region g;
    if (a.empty() && b.empty()) return g;
    int top = a.empty() ? b.top() : (b.empty() ? a.top() : std::min(a.top(), b.top()));
    int bot = a.empty() ? b.bottom() : (b.empty() ? a.bottom() : std::max(a.bottom(), b.bottom()));
    if (mode == RGN_AND || mode == RGN_DIFF) {  // nothing outside a's rows
        if (a.empty()) return g;
        top = a.top();
        bot = a.bottom();
    }
    if (mode == RGN_AND) {  // nor outside b's
        if (b.empty()) return g;
        top = std::max(top, b.top());
        bot = std::min(bot, b.bottom());
        if (top >= bot) return g;
    }
    // Walk both band lists together; each stretch of rows where neither
    // changes is combined once.
    size_t ia = 0, ib = 0;
    // Bands ending at or before y are skipped; a band not yet begun gives no spans but ends the
    // stretch at its y0.
    for (int y = top; y < bot;) {
        while (ia < a.bands_.size() && a.bands_[ia].y1 <= y) ++ia;
        while (ib < b.bands_.size() && b.bands_[ib].y1 <= y) ++ib;
        int next = bot;
        const std::vector<Span>* ra = &kNoSpans;
        const std::vector<Span>* rb = &kNoSpans;
        if (ia < a.bands_.size()) {
            const Band& band = a.bands_[ia];
            if (band.y0 <= y) {
                ra = &band.spans;
                next = std::min(next, band.y1);
            } else {
                next = std::min(next, band.y0);
            }
        }
        if (ib < b.bands_.size()) {
            const Band& band = b.bands_[ib];
            if (band.y0 <= y) {
                rb = &band.spans;
                next = std::min(next, band.y1);
            } else {
                next = std::min(next, band.y0);
            }
        }
        // append merges stretches with equal results and drops empty ones, so the result stays in
        // merged form.
        g.append(y, next, combine_row(*ra, *rb, mode));
        y = next;
    }
    return g;
}

// Compares band lists exactly, so it depends on equal neighbouring bands having been merged.
bool Region::operator==(const Region& o) const {
    if (bands_.size() != o.bands_.size()) return false;
    for (size_t i = 0; i < bands_.size(); ++i)
        if (bands_[i].y0 != o.bands_[i].y0 || bands_[i].y1 != o.bands_[i].y1 ||
            !same_row(bands_[i].spans, o.bands_[i].spans))
            return false;
    return true;
}

}  // namespace qxplat::gdi

// --- Region objects ----------------------------------------------------------

namespace qxplat {

using gdi::Region;

HRGN CreateRectRgnIndirect(const RECT* r) { return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : 0; }

HRGN CreateEllipticRgnIndirect(const RECT* r) {
    return r ? CreateEllipticRgn(r->left, r->top, r->right, r->bottom) : 0;
}

// The result is built in a new Region before assignment, so dest may also be a or b; RGN_COPY
// never looks up b. Returns the result's complexity.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
    auto* d = gdi::region(dest);
    auto* ra = gdi::region(a);
    if (!d || !ra || mode < RGN_AND || mode > RGN_COPY) return ERROR;
    if (mode == RGN_COPY) {
        d->rgn = ra->rgn;
    } else {
        auto* rb = gdi::region(b);
        if (!rb) return ERROR;
        d->rgn = Region::combine(ra->rgn, rb->rgn, mode);
    }
    return d->rgn.complexity();
}

bool PtInRegion(HRGN rgn, int x, int y) {
    auto* r = gdi::region(rgn);
    return r && r->rgn.contains(x, y);
}

int GetRgnBox(HRGN rgn, RECT* out) {
    auto* r = gdi::region(rgn);
    if (!r || !out) return ERROR;
    *out = r->rgn.box();
    return r->rgn.complexity();
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
    auto* r = gdi::region(rgn);
    if (!r) return ERROR;
    r->rgn.offset(dx, dy);
    return r->rgn.complexity();
}

void SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
    if (auto* r = gdi::region(rgn)) r->rgn = Region::rect(left, top, right, bottom);
}

bool EqualRgn(HRGN a, HRGN b) {
    auto* ra = gdi::region(a);
    auto* rb = gdi::region(b);
    return ra && rb && ra->rgn == rb->rgn;
}

}  // namespace qxplat
