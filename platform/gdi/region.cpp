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
    if (l >= r || t >= b) return g;
    g.top_ = t;
    g.rows_.assign(size_t(b - t), std::vector<Span>{{l, r}});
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
    g.top_ = t;
    g.rows_.resize(size_t(h));
    for (int y = t; y < b; ++y) {
        double dy = (y + 0.5 - cy) / bb;
        double q = 1.0 - dy * dy;
        if (q < 0) continue;
        double dx = a * std::sqrt(q);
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
        g.rows_[size_t(y - t)].push_back({x0, x1});
    }
    g.trim();
    return g;
}

bool Region::contains(int x, int y) const {
    for (const Span& s : row(y))
        if (x >= s.x0 && x < s.x1) return true;
    return false;
}

const std::vector<Span>& Region::row(int y) const {
    if (y < top_ || y >= bottom()) return kNoSpans;
    return rows_[size_t(y - top_)];
}

RECT Region::box() const {
    if (rows_.empty()) return {0, 0, 0, 0};
    int l = INT32_MAX, r = INT32_MIN;
    for (const auto& rw : rows_)
        if (!rw.empty()) {
            l = std::min(l, rw.front().x0);
            r = std::max(r, rw.back().x1);
        }
    return {l, top_, r, bottom()};
}

int Region::complexity() const {
    if (rows_.empty()) return NULLREGION;
    const auto& first = rows_.front();
    if (first.size() != 1) return COMPLEXREGION;
    for (const auto& rw : rows_)
        if (rw.size() != 1 || rw[0].x0 != first[0].x0 || rw[0].x1 != first[0].x1) return COMPLEXREGION;
    return SIMPLEREGION;
}

void Region::offset(int dx, int dy) {
    top_ += dy;
    for (auto& rw : rows_)
        for (Span& s : rw) {
            s.x0 += dx;
            s.x1 += dx;
        }
}

Region Region::eroded() const {
    Region g;
    g.top_ = top_;
    g.rows_.resize(rows_.size());
    for (int y = top_; y < bottom(); ++y) {
        // A pixel stays when it and its left and right neighbours are in the
        // row, and the rows above and below hold it too.
        std::vector<Span> shrunk;
        for (const Span& s : row(y))
            if (s.x1 - s.x0 > 2) shrunk.push_back({s.x0 + 1, s.x1 - 1});
        auto r = combine_row(shrunk, row(y - 1), RGN_AND);
        r = combine_row(r, row(y + 1), RGN_AND);
        g.rows_[size_t(y - top_)] = std::move(r);
    }
    g.trim();
    return g;
}

void Region::add_span(int y, int x0, int x1) {
    if (x1 <= x0) return;
    if (rows_.empty()) {
        top_ = y;
        rows_.resize(1);
    } else if (y < top_) {
        rows_.insert(rows_.begin(), size_t(top_ - y), {});
        top_ = y;
    } else if (y >= bottom()) {
        rows_.resize(size_t(y - top_ + 1));
    }
    auto& rw = rows_[size_t(y - top_)];
    rw = combine_row(rw, {{x0, x1}}, RGN_OR);
}

Region Region::combine(const Region& a, const Region& b, int mode) {
    if (mode == RGN_COPY) return a;
    Region g;
    if (a.empty() && b.empty()) return g;
    int top = a.empty() ? b.top_ : (b.empty() ? a.top_ : std::min(a.top_, b.top_));
    int bot = a.empty() ? b.bottom() : (b.empty() ? a.bottom() : std::max(a.bottom(), b.bottom()));
    if (mode == RGN_AND || mode == RGN_DIFF) {  // nothing outside a's rows
        if (a.empty()) return g;
        top = a.top_;
        bot = a.bottom();
    }
    if (mode == RGN_AND) {  // nor outside b's
        if (b.empty()) return g;
        top = std::max(top, b.top_);
        bot = std::min(bot, b.bottom());
        if (top >= bot) return g;
    }
    g.top_ = top;
    g.rows_.resize(size_t(bot - top));
    for (int y = top; y < bot; ++y) g.rows_[size_t(y - top)] = combine_row(a.row(y), b.row(y), mode);
    g.trim();
    return g;
}

bool Region::operator==(const Region& o) const {
    if (rows_.size() != o.rows_.size()) return false;
    if (rows_.empty()) return true;
    if (top_ != o.top_) return false;
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].size() != o.rows_[i].size()) return false;
        for (size_t j = 0; j < rows_[i].size(); ++j)
            if (rows_[i][j].x0 != o.rows_[i][j].x0 || rows_[i][j].x1 != o.rows_[i][j].x1) return false;
    }
    return true;
}

void Region::trim() {
    size_t first = 0;
    while (first < rows_.size() && rows_[first].empty()) ++first;
    size_t last = rows_.size();
    while (last > first && rows_[last - 1].empty()) --last;
    if (first == last) {
        rows_.clear();
        top_ = 0;
        return;
    }
    rows_.erase(rows_.begin() + long(last), rows_.end());
    rows_.erase(rows_.begin(), rows_.begin() + long(first));
    top_ += int(first);
}

}  // namespace qxplat::gdi

// --- Region objects ----------------------------------------------------------

namespace qxplat {

using gdi::Region;

HRGN CreateRectRgnIndirect(const RECT* r) { return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : 0; }

HRGN CreateEllipticRgnIndirect(const RECT* r) {
    return r ? CreateEllipticRgn(r->left, r->top, r->right, r->bottom) : 0;
}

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
