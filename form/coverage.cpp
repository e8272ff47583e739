// The page coverage list: the pieces of the page and of every object that
// no later opaque object hides, in drawing order, walked by a cursor while a
// page is drawn on screen.
#include <algorithm>

#include "render.h"

namespace qxform {
namespace {

// Transparent pieces hide nothing under them; Opaque hides the whole rectangle; OpaqueEllipse
// hides only a rectangle inside the ellipse.
enum class Cut { Transparent, Opaque, OpaqueEllipse };

inline COVERPIECE* piece(LISTNODE* n) { return node_as<COVERPIECE>(n); }

// The node is added after after_node and, when `before` is set, moved in front of `at`; null when
// the list cannot allocate.
COVERPIECE* new_piece(LISTHEAD* l, LISTNODE* after_node, bool before, LISTNODE* at) {
    LISTNODE* n = nullptr;
    if (LISTADDNODE(l, nullptr, after_node, &n) != LIST_OK) return nullptr;
    if (before) LISTMOVEBEFORE(l, n, at);
    return piece(n);
}

// Appends a piece for r owned by `owner`, then cuts away the parts of earlier pieces lying under
// the hidden rectangle w. Coordinates include both ends.
uint16_t cut(LISTHEAD* l, const FORMRECT& r, const void* owner, Cut kind) {
    COVERPIECE* np = new_piece(l, l->last, false, nullptr);
    if (!np) return kNoMemory;
    np->owner = owner;
    np->left = r.left, np->top = r.top, np->right = r.right, np->bottom = r.bottom;
    np->transparent = kind == Cut::Transparent ? 1 : 0;
    if (kind == Cut::Transparent) return 0;
    FORMRECT w = r;
    if (kind == Cut::OpaqueEllipse) {
        // The ellipse hides a rectangle inset by 3/20 of each side, rounded up: a width of 100
        // gives an inset of 15 on the left and on the right.
        uint16_t dx = uint16_t((3u * uint32_t(w.right - w.left) + 19u) / 20u);
        uint16_t dy = uint16_t((3u * uint32_t(w.bottom - w.top) + 19u) / 20u);
        w.left = uint16_t(w.left + dx), w.right = uint16_t(w.right - dx);
        w.top = uint16_t(w.top + dy), w.bottom = uint16_t(w.bottom - dy);
        // An ellipse too small for the inset hides nothing.
        if (r.right - r.left < 2 * dx || r.bottom - r.top < 2 * dy) return 0;
    }
    if (w.right <= w.left || w.bottom <= w.top) return 0;
    FORMRECT k = w;
    // k is the part of w not yet known to lie under an opaque piece met on this backward walk;
    // pieces further back were already cut away from under that piece when it was added, so once k
    // is empty the walk stops.
    LISTNODE* n = np->link.prev;
    while (n && k.left < k.right && k.top < k.bottom) {
        COVERPIECE* p = piece(n);
        LISTNODE* before = n->prev;
        // Pieces that do not touch w stay whole.
        if (p->right < w.left || p->left > w.right || p->bottom < w.top || p->top > w.bottom) {
            n = before;
            continue;
        }
        bool opaque = !(p->transparent & 1);
        bool need[4] = {false, false, false, false};  // top, left, right, bottom
        // need marks each side where p sticks out past w; an opaque p spanning k along one edge
        // narrows k from that side.
        if (p->top <= w.top) {
            if (opaque && p->left <= k.left && p->right >= k.right && p->bottom > k.top) k.top = p->bottom;
            need[0] = p->top < w.top;
        }
        if (p->left <= w.left) {
            if (opaque && p->top <= k.top && p->bottom >= k.bottom && p->right > k.left) k.left = p->right;
            need[1] = p->left < w.left;
        }
        if (p->right >= w.right) {
            if (opaque && p->top <= k.top && p->bottom >= k.bottom && p->left < k.right) k.right = p->left;
            need[2] = p->right > w.right;
        }
        if (p->bottom >= w.bottom) {
            if (opaque && p->left <= k.left && p->right >= k.right && p->top < k.bottom) k.bottom = p->top;
            need[3] = p->bottom > w.bottom;
        }
        int last = -1;
        for (int i = 0; i < 4; ++i)
            if (need[i]) last = i;
        // A piece lying wholly inside w is hidden and removed.
        if (last < 0) {
            LISTDELETE(l, n);
            n = before;
            continue;
        }
        // Otherwise p is split into strips outside w: a copy inserted right before p for each
        // needed side but the last, which reuses p, each strip trimming p so the next does not
        // overlap it. With p from 0 to 100 both ways and w at left 20, right 40, top 30, bottom
        // 50, this leaves rows 0 to 29, columns 0 to 19 and 41 to 100 of rows 30 to 100, and
        // columns 20 to 40 of rows 51 to 100.
        for (int i = 0; i <= last; ++i) {
            if (!need[i]) continue;
            COVERPIECE* q = p;
            if (i != last) {
                q = new_piece(l, l->last, true, n);
                if (!q) return kNoMemory;
                q->owner = p->owner;
                q->transparent = p->transparent;
                q->left = p->left, q->top = p->top, q->right = p->right, q->bottom = p->bottom;
            }
            switch (i) {
                case 0:
                    q->bottom = uint16_t(w.top - 1);
                    if (i != last) p->top = w.top;
                    break;
                case 1:
                    q->right = uint16_t(w.left - 1);
                    if (i != last) p->left = w.left;
                    break;
                case 2:
                    q->left = uint16_t(w.right + 1);
                    if (i != last) p->right = w.right;
                    break;
                default:
                    q->top = uint16_t(w.bottom + 1);
                    break;
            }
        }
        n = before;
    }
    return 0;
}

// Lines hide nothing and use their span; framed command buttons and text boxes use a grown
// rectangle. A type not listed repeats the previous object's kind.
Cut kind_of(const FORMOBJECT* o, Cut previous, FORMRECT* r) {
    uint16_t d = o->dmode;
    bool filled = d & (DM_FILL | DM_PAPER);
    switch (o->type) {
        case FT_RECTANGLE: return !filled || (d & DM_ROUND) ? Cut::Transparent : Cut::Opaque;
        case FT_ELLIPSE: return filled ? Cut::OpaqueEllipse : Cut::Transparent;
        case FT_LINE: *r = span(o); return Cut::Transparent;
        case FT_IMAGE: return (d & DM_CLEAR) ? Cut::Transparent : Cut::Opaque;
        case FT_LABEL: return (d & DM_PAPER) ? Cut::Opaque : Cut::Transparent;
        case FT_OPTION:
        case FT_CHECK:
        case FT_LIST:
        case FT_COMBO: return Cut::Transparent;
        case FT_COMMAND:
            if (d & (DM_OUTLINE | DM_SYSTEM)) {
                *r = grow_rect(*r);
                return Cut::Transparent;
            }
            return (d & DM_PAPER) ? Cut::Opaque : Cut::Transparent;
        case FT_TEXTBOX:
            if (d & (DM_OUTLINE | DM_RAISED | DM_SUNKEN)) *r = grow_rect(*r);
            return Cut::Opaque;
        default: return previous;
    }
}

}  // namespace

// Widens a rectangle by g screen pixels each way, 2 per 100 ppi rounded, so 2 at 96 ppi. Pixels go
// back to units as v times 1000 over the ppi, rounded up; left and top stay at 0 or above, and
// right and bottom end on the last unit of their pixel, no higher than kMaxCoord.
FORMRECT grow_rect(const FORMRECT& r) {
    uint16_t px = screen_ppi_x(), py = screen_ppi_y();
    int g = (2 * px + 50) / 100;
    auto up = [](int v, uint16_t ppi) {
        return uint16_t(std::min<uint32_t>((uint32_t(std::max(v, 0)) * 1000u + ppi - 1) / ppi, kMaxCoord + 1));
    };
    FORMRECT o;
    o.left = up(to_px(px, r.left) - g, px);
    o.top = up(to_px(py, r.top) - g, py);
    o.right = uint16_t(std::min<int>(up(to_px(px, r.right) + g + 1, px) - 1, kMaxCoord));
    o.bottom = uint16_t(std::min<int>(up(to_px(py, r.bottom) + g + 1, py) - 1, kMaxCoord));
    return o;
}

uint16_t build_coverage(RenderState& s) {
    PAGERECORD* p = s.page;
    // A list built under a different RF_DESIGN flag is thrown away and built again.
    if ((p->coverage_flags ^ s.flags) & RF_DESIGN) coverage_clear(p);
    // An existing list is reused, with the cursor put back on its first piece.
    if (p->coverage.first) {
        s.cursor() = piece(p->coverage.first);
        return 0;
    }
    LISTINIT(&p->coverage, sizeof(COVERPIECE), 0, p->form->heap);
    p->coverage_flags = s.flags;
    s.cursor() = nullptr;
    // The page itself is the first, opaque piece; then each object in list order cuts its own.
    uint16_t r = cut(&p->coverage, {0, 0, p->width, p->height}, p, Cut::Opaque);
    Cut previous = Cut::Transparent;
    for (FORMOBJECT* o = first_obj(p); o && !r; o = next_obj(o)) {
        if ((o->dmode & DM_HIDDEN) && !s.design()) continue;
        FORMRECT rc = o->rect;
        previous = kind_of(o, previous, &rc);
        r = cut(&p->coverage, rc, o, previous);
    }
    // On failure the partial list is cleared and the error returned.
    if (r) coverage_clear(p);
    s.cursor() = piece(p->coverage.first);
    return r;
}

// cut inserts each strip next to the piece it came from, so one owner's pieces stay together and
// this steps past all of them.
void skip_pieces(RenderState& s, const void* owner) {
    COVERPIECE*& c = s.cursor();
    while (c && c->owner == owner) c = piece(c->link.next);
}

namespace {

// The rectangle a drawing of an object or bar may reach, in units.
FORMRECT reach_units(const FORMHEAD* h) {
    // Scroll bars reach just their rectangle. Lines add 5 times their width plus 34, so 44 units
    // each way at width 2; frames add at least 25 and count only on command buttons and text
    // boxes; a shadow adds its offset on the right and bottom alone.
    if (h->type == FT_SBAR) return static_cast<const SBARRECORD*>(h)->rect;
    const auto* o = static_cast<const FORMOBJECT*>(h);
    uint16_t d = o->dmode;
    FORMRECT r = o->type == FT_LINE ? span(const_cast<FORMOBJECT*>(o)) : o->rect;
    if (o->type != FT_COMMAND && o->type != FT_TEXTBOX) d &= uint16_t(~(DM_OUTLINE | DM_RAISED | DM_SUNKEN));
    uint32_t m = o->type == FT_LINE ? 5u * static_cast<const LINEOBJECT*>(o)->width + 34u : 0u;
    if (d & (DM_OUTLINE | DM_RAISED | DM_SUNKEN)) m = std::max<uint32_t>(m, 25);
    r.left = uint16_t(r.left > m ? r.left - m : 0);
    r.top = uint16_t(r.top > m ? r.top - m : 0);
    if (d & DM_SHADOW) m += shadow_offset();
    r.right = uint16_t(std::min<uint32_t>(r.right + m, kMaxCoord));
    r.bottom = uint16_t(std::min<uint32_t>(r.bottom + m, kMaxCoord));
    return r;
}

}  // namespace

qxplat::RECT reach_px(const RenderState& s, FORMHEAD* h) {
    const FORMRECT r = reach_units(h);
    // A pixel more each way: drawings round to pixels.
    return {px_x(s, r.left) - 1, px_y(s, r.top) - 1, px_x(s, r.right) + 2, px_y(s, r.bottom) + 2};
}

bool reaches_drawn(const RenderState& s, FORMHEAD* h) {
    // Only during a changed-only drawing, and only once something has been noted.
    if (!(s.flags & RF_CHANGED) || s.drawn.empty()) return false;
    const qxplat::RECT r = reach_px(s, h);
    for (const qxplat::RECT& d : s.drawn)
        if (r.left < d.right && d.left < r.right && r.top < d.bottom && d.top < r.bottom) return true;
    return false;
}

void note_drawn(RenderState& s, FORMHEAD* h) {
    if (s.flags & RF_CHANGED) s.drawn.push_back(reach_px(s, h));
}

bool object_visible(RenderState& s, FORMHEAD* h) {
    bool visible = true;
    const FORMRECT r = reach_units(h);
    // An object is not visible when hidden outside design mode, when its reach misses the clip
    // rectangle, or when the cursor sits on another owner's piece, so that it has no uncovered
    // piece at this point of the walk. Its pieces, if any, are then skipped so the cursor reaches
    // the next owner.
    if (h->type != FT_SBAR && (static_cast<FORMOBJECT*>(h)->dmode & DM_HIDDEN) && !s.design()) visible = false;
    if (visible)
        visible = !(r.right < s.clip.left || r.left > s.clip.right || r.bottom < s.clip.top || r.top > s.clip.bottom);
    if (visible && h->type != FT_SBAR && s.cursor() && s.cursor()->owner != h) visible = false;
    if (!visible) skip_pieces(s, h);
    return visible;
}

}  // namespace qxform
