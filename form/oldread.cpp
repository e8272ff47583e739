// Form files of the earlier generation: a sequence of tagged chunks whose
// coordinates are screen pixels. Every chunk is converted into the current
// model as it is read: pixels into thousandths of an inch at each page's
// own resolution, old font numbers into the form's font table, old field
// records into data objects, and repeated areas into detail blocks "#n".
//
// Chunk bodies are read into records of their known size: a declared size
// beyond it is skipped, a shorter one leaves the rest 0. Texts, counts and
// resolutions are checked before they are used.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qx/util_string.h"
#include "stream.h"

namespace qxform {
namespace {

// These are the bytes of each object record that this reader uses; larger declared sizes are
// skipped past.
constexpr size_t kAreaSize = 15, kLineSize = 14, kTextSize = 16, kFieldSize = 55, kImageSize = 34;
// Largest form-data and page-data bodies accepted.
constexpr uint16_t kMaxFormData = 10, kMaxPageData = 1060;
constexpr uint16_t kNewestPage = 106;

// Declared sizes of a page chunk, in this order.
enum { SZ_AREA, SZ_BOX, SZ_LINE, SZ_IMAGE, SZ_TEXT, SZ_FIELD };

// Reader state shared by the chunk readers. A page chunk sets the resolution, size, declared
// record sizes and palette used by the object chunks after it. fonts grows with each font record,
// so old font number n maps to fonts[n]. pending is the number of the repeated area whose members
// are being read.
struct Old {
    Old(FormStream* stream, uint16_t f) : s(stream), flags(f) {}
    FormStream* s;
    uint16_t flags;
    uint16_t ppi_x = 0, ppi_y = 0;
    int page_w = 0, page_h = 0;  // the current page in pixels
    PAGERECORD* page = nullptr;
    std::vector<uint8_t> fonts;  // old font number -> font table index
    uint16_t sizes[6] = {};
    uint16_t version = 0;
    std::vector<uint8_t> palette;  // the palette block of the last page chunk
    uint16_t pending = 0;          // detail block to build, 0 none

    FORMRECORD* form() const { return s->form; }
};

// Reads min(declared, record size) bytes and skips the rest. With a 15-byte record, declaring 20
// reads 15 and skips 5. Declaring 10 reads 10 and leaves bytes 10 to 14 untouched.
uint16_t read_record(Old& o, Record& r, size_t declared) {
    size_t take = std::min(declared, r.b.size());
    if (take)
        if (uint16_t e = get(o.s, r.b.data(), take)) return e;
    return skip(o.s, declared - take);
}

uint16_t add_font(Old& o, const char* face, uint8_t pitch_family, uint8_t charset) {
    // An empty face is stored as 'Unknown font', and entries are appended so that their order
    // matches the old font numbers.
    uint8_t index = font_index(o.form(), face[0] ? face : "Unknown font", pitch_family, charset, 0);
    if (index == kNoFont) return kWrongFormat;
    o.fonts.push_back(index);
    return 0;
}

// A font record: a 33-byte face field, then `extra` bytes of which the first
// two are the pitch and family and the character set.
uint16_t read_font_record(Old& o, size_t extra) {
    // At most 31 face characters and the first two extra bytes are kept; if extra is below 2 the
    // missing bytes stay 0.
    Record r(33 + 2);
    if (uint16_t e = read_record(o, r, 33 + extra)) return e;
    std::string face = r.str(0, 31);
    return add_font(o, face.c_str(), r.r8(33), r.r8(34));
}

uint8_t map_font(const Old& o, uint8_t n) {
    // Numbers beyond the table, and entries that hold kNoFont, both fall back to table index 0.
    uint8_t f = n < o.fonts.size() ? o.fonts[n] : 0;
    return f == kNoFont ? 0 : f;
}

// A 9-byte file name; a last character of value 1 is dropped.
std::string file_name(const Record& r, size_t at) {
    std::string n = r.str(at, 9);
    if (!n.empty() && n.back() == 1) n.pop_back();
    return n;
}

// The body holds file, link and font counts, flags, and in a full 10-byte body the extra size of
// font records (otherwise 2). Then come fonts-1 font records (number 0 is the System font added by
// read_older), the file entries and the link records.
uint16_t read_form_data(Old& o) {
    uint16_t n;
    if (uint16_t e = get_word(o.s, &n)) return e;
    if (n > kMaxFormData) return kWrongFormat;
    Record d(kMaxFormData);
    if (uint16_t e = get(o.s, d.b.data(), n)) return e;
    uint16_t files = d.r16(0), links = d.r16(2), fonts = d.r16(4), flags = d.r16(6);
    uint16_t extra = n < kMaxFormData ? 2 : d.r16(8);
    // Old reports are refused as wrong format. Forms are refused with kWrongFormType unless the
    // caller set flag bit 0.
    if (flags & 0x0001) return kWrongFormat;  // an old report
    if (!(o.flags & 0x0001)) return kWrongFormType;
    for (uint16_t i = 1; i < fonts; ++i)
        if (uint16_t e = read_font_record(o, extra)) return e;
    FORMRECORD* f = o.form();
    // Each file entry is a 9-byte name followed by a directory of 67 bytes when flag 0x0002 is
    // set, or 41 bytes otherwise.
    size_t dir = (flags & 0x0002) ? 67 : 41;
    for (uint16_t i = 0; i < files; ++i) {
        Record r(9 + 67);
        if (uint16_t e = get(o.s, r.b.data(), 9 + dir)) return e;
        LISTNODE* node = nullptr;
        if (LISTADDNODE(&f->files, nullptr, f->files.last, &node) != LIST_OK) return kNoMemory;
        auto* fe = node_as<FORMFILEENTRY>(node);
        fe->type = FT_FILE;
        copy_field(fe->name, file_name(r, 0).c_str(), kMaxName);
        copy_field(fe->directory, r.str(9, dir).c_str(), 66);
        fe->file_flags = 0;
    }
    for (uint16_t i = 0; i < links; ++i) {
        Record r(50);
        if (uint16_t e = get(o.s, r.b.data(), 50)) return e;
        // Each 50-byte link record holds two 25-byte halves, each a 16-byte field and a 9-byte
        // file. The first link reads them in stored order and every later link reads them swapped.
        size_t first = i ? 25 : 0, second = i ? 0 : 25;
        LISTNODE* node = nullptr;
        if (LISTADDNODE(&f->links, nullptr, f->links.last, &node) != LIST_OK) return kNoMemory;
        auto* l = node_as<FILELINK>(node);
        l->type = FT_LINK;
        copy_field(l->field1, r.str(first, 16).c_str());
        copy_field(l->file1, file_name(r, first + 16).c_str());
        copy_field(l->field2, r.str(second, 16).c_str());
        copy_field(l->file2, file_name(r, second + 16).c_str());
    }
    return 0;
}

// --- Detail blocks of repeated areas -----------------------------------------------

uint16_t free_block_number(FORMRECORD* f, uint16_t pending) {
    // Returns the smallest number from 1 that no existing block uses and that differs from
    // pending.
    uint16_t n = 1;
    while (find_block(f, n) || n == pending) ++n;
    return n;
}

bool uses(LISTHEAD* files, const char* name) {
    LISTNODE* n = nullptr;
    // An empty name never matches, and neither does a null file list.
    return files && name[0] && LISTFINDKEY(files, name, &n) == LIST_OK;
}

// Gives a new block its share of the form's links. Only the first form link whose second file the
// block uses is duplicated, right after itself, with block2 set to the block. If the block uses
// more than one file, each link between two of its files with no block2 is also copied into the
// block's own list with both block numbers cleared.
uint16_t share_links(FORMRECORD* f, DETAILBLOCK* b) {
    LISTHEAD* files = nullptr;
    if (uint16_t e = GETDBFILELIST(f, b, &files, 0)) return e;
    uint16_t e = 0;
    for (LISTNODE* n = f->links.first; n; n = n->next) {
        auto* l = node_as<FILELINK>(n);
        if (!uses(files, l->file2)) continue;
        LISTNODE* c = nullptr;
        if (LISTADDNODE(&f->links, nullptr, n, &c) != LIST_OK) {
            e = kNoMemory;
        } else {
            // Only the bytes after the list node header are copied, so the new node keeps its own
            // list links.
            std::memcpy(reinterpret_cast<char*>(c) + sizeof(LISTNODE), reinterpret_cast<char*>(l) + sizeof(LISTNODE),
                        sizeof(FILELINK) - sizeof(LISTNODE));
            node_as<FILELINK>(c)->block2 = b->number;
        }
        break;
    }
    if (!e && files && files->count > 1) {
        for (LISTNODE* n = f->links.first; n && !e; n = n->next) {
            auto* l = node_as<FILELINK>(n);
            if (l->block2 || !uses(files, l->file1) || !uses(files, l->file2)) continue;
            if (!b->links && LISTCREATE(&b->links, sizeof(FILELINK), LIST_ZEROFILL, f->heap) != LIST_OK) {
                b->links = nullptr;
                e = kNoMemory;
                break;
            }
            LISTNODE* c = nullptr;
            if (LISTADDNODE(b->links, nullptr, b->links->last, &c) != LIST_OK) {
                e = kNoMemory;
                break;
            }
            auto* x = node_as<FILELINK>(c);
            std::memcpy(reinterpret_cast<char*>(x) + sizeof(LISTNODE), reinterpret_cast<char*>(l) + sizeof(LISTNODE),
                        sizeof(FILELINK) - sizeof(LISTNODE));
            x->block1 = x->block2 = 0;
        }
    }
    if (files) LISTFREE(files);
    return e;
}

// Members of a block that will not be made become plain objects, so the form
// can still be cleared after a failed read.
void drop_pending(Old& o) {
    // Members keep their place on the page; all three block flags and the block number are
    // cleared.
    if (!o.pending) return;
    for (DATAOBJECT* d : data_objects(o.form()))
        if ((d->data_flags & DF_MEMBER) && d->block_number == o.pending) {
            d->data_flags &= uint16_t(~(DF_MEMBER | DF_MASTER | DF_INSTANCE));
            d->block_number = 0;
        }
    o.pending = 0;
}

// Turns the pending repeated area into a detail block. It finds the first master, names the block
// '#n' with the lowest n not taken (compared without case), and counts per-copy objects. It then
// derives columns, rows and offsets from where each copy's first member sits, announces the block
// and shares links.
uint16_t build_block(Old& o) {
    uint16_t k = o.pending;
    if (!k) return 0;
    FORMRECORD* f = o.form();
    DATAOBJECT* first = nullptr;
    for (DATAOBJECT* d : data_objects(f))
        if ((d->data_flags & DF_MASTER) && d->block_number == k) {
            first = d;
            break;
        }
    if (!first) {
        drop_pending(o);
        // Without a master the members become plain objects and the read fails with kDbMissing.
        return kDbMissing;
    }
    o.pending = 0;
    std::string name;
    for (uint16_t n = 1; n < 32000 && name.empty(); ++n) {
        std::string t = "#" + std::to_string(n);
        bool taken = false;
        for (DETAILBLOCK* b = first_block(f); b && !taken; b = next_block(b))
            taken = b->name && STRCOMPAREI(b->name, t.c_str()) == 0;
        if (!taken) name = t;
    }
    auto* b = static_cast<DETAILBLOCK*>(alloc(f, sizeof(DETAILBLOCK)));
    if (!b) return kNoMemory;
    b->type = FT_DETAIL;
    b->page = first->page;
    b->serial = new_serial(f);
    b->number = k;
    b->flags = 0x28;
    b->rows = b->columns = 1;
    // per_copy counts the master and every master data object that follows it without a break in
    // page order.
    for (FORMOBJECT* x = first; x && is_data(x) && (static_cast<DATAOBJECT*>(x)->data_flags & DF_MASTER);
         x = next_obj(x))
        ++b->per_copy;
    if (uint16_t e = set_name(b, name.c_str(), name.size())) {
        release(b);
        return e;
    }
    LISTINSERTAFTER(&f->blocks, node(b), f->blocks.last);
    // The groups of members, one copy's worth at a time.
    std::vector<DATAOBJECT*> members;
    for (FORMOBJECT* x = first_obj(first->page); x; x = next_obj(x))
        if (DATAOBJECT* d = as_data(x))
            if ((d->data_flags & DF_MEMBER) && d->block_number == k) members.push_back(d);
    int left = first->rect.left, top = first->rect.top;
    bool col_set = false, row_set = false;
    // Goes copy by copy. A copy starting right of the furthest start so far adds a column, and one
    // lower than the lowest so far adds a row. Each offset comes from the first such step: a
    // master at left 100 and a copy at left 349 give (349-100+1)/10*10 = 250.
    for (size_t g = 0; g < members.size(); g += b->per_copy) {
        DATAOBJECT* d = members[g];
        if (g && d->rect.left > left) {
            left = d->rect.left;
            if (b->columns < 0xFFFF) ++b->columns;
            if (!col_set) b->col_offset = uint16_t((d->rect.left - first->rect.left + 1) / 10 * 10);
            col_set = true;
        }
        if (d->rect.top > top) {
            top = d->rect.top;
            if (b->rows < 0xFFFF) ++b->rows;
            if (!row_set) b->row_offset = uint16_t((d->rect.top - first->rect.top + 1) / 10 * 10);
            row_set = true;
        }
    }
    FORMOBJECT* after = first;
    for (uint16_t i = 0; i < b->per_copy && after; ++i) after = next_obj(after);
    // If the object after the first copy is a member of this block at a different left edge,
    // copies run across.
    if (DATAOBJECT* d = as_data(after))
        if ((d->data_flags & DF_MEMBER) && d->block_number == k && d->rect.left != first->rect.left)
            b->flags |= DB_ACROSS;
    // The block's total object count must fit in 16 bits.
    if (uint64_t(b->per_copy) * b->rows * b->columns > 0xFFFF) return kWrongFormat;
    if (uint16_t e = announce_read(o.s, b)) return e;
    return share_links(f, b);
}

// --- Pages -------------------------------------------------------------------------

uint16_t read_page_chunk(Old& o) {
    // Reads the page body and its optional palette block, builds any block left pending from
    // earlier chunks, then derives the page extent and resolution.
    uint16_t n;
    if (uint16_t e = get_word(o.s, &n)) return e;
    if (n > kMaxPageData) return kWrongFormat;
    Record d(kMaxPageData);
    if (uint16_t e = get(o.s, d.b.data(), n)) return e;
    o.palette.clear();
    // Byte 69 is the palette entry count less one; 15 reads 64 bytes of 4-byte entries.
    if (uint8_t size = d.r8(69)) {
        o.palette.resize((size_t(size) + 1) * 4);
        if (uint16_t e = get(o.s, o.palette.data(), o.palette.size())) return e;
    }
    if (uint16_t e = build_block(o)) return e;
    uint16_t version = d.r16(84);
    if (version > kNewestPage) return kLaterVersion;
    uint32_t wpx = d.r16(86), hpx = d.r16(88), wmm = d.r16(90), hmm = d.r16(92);
    // A zero pixel size falls back to a stored count times 240 (62 for height), with millimetres
    // derived at 96 pixels to the inch.
    if (!wpx) {
        wpx = uint32_t(d.r16(64)) * 240u;
        wmm = wpx * 254u / 960u;
    }
    if (!hpx) {
        hpx = uint32_t(d.r16(66)) * 62u;
        hmm = hpx * 254u / 960u;
    }
    // Millimetres become thousandths of an inch: 210 mm gives 210*10000/254 = 8267.
    uint32_t wu = wmm * 10000u / 254u, hu = hmm * 10000u / 254u;
    if (!wu || !hu || wu > kMaxCoord || hu > kMaxCoord) return kWrongFormat;
    // Pixels per thousand units, rounded, is the pixels per inch: 794 pixels over 8267 gives
    // (794000+4133)/8267 = 96.
    uint32_t ppx = (wpx * 1000u + wu / 2) / wu, ppy = (hpx * 1000u + hu / 2) / hu;
    if (!ppx || !ppy || ppx > 0xFFFF || ppy > 0xFFFF) return kWrongFormat;
    FORMRECORD* f = o.form();
    PAGERECORD* p;
    // When the stream already has a current page, a new page is inserted after it and announced;
    // otherwise the form's first page is reused.
    bool fresh = o.s->page != nullptr;
    if (fresh) {
        if (!(p = new_read_page(f))) return kNoMemory;
        p->refresh = 1;
        LISTINSERTAFTER(&f->pages, node(p), node(o.s->page));
        if (uint16_t e = announce_read(o.s, p)) {
            LISTUNLINK(&f->pages, node(p));
            release(p);
            return e;
        }
    } else {
        if (!(p = first_page(f))) return kBadParam;
    }
    // Bytes 1054 to 1059 give the class ranking when the body is full-length and either of the
    // first two bytes is non-zero. Otherwise the ranking is 0 to 5 in order.
    if (n >= 1060 && (d.r8(1054) || d.r8(1055)))
        std::memcpy(p->ranking, d.b.data() + 1054, 6);
    else
        for (uint8_t i = 0; i < 6; ++i) p->ranking[i] = i;
    p->flags2 |= FH2_RANKING;
    // Entries 0 to 15 come from bytes 0 to 63 and entries 16 to 255 from byte 94 onward. This
    // needs version 2 or later and a body reaching byte 1054.
    if (version < 2 || n < 94 + 960) {
        default_palette(p->palette);
    } else {
        for (int i = 0; i < 256; ++i) {
            size_t at = i < 16 ? size_t(4 * i) : size_t(94 + 4 * (i - 16));
            p->palette[i] = {d.r8(at), d.r8(at + 1), d.r8(at + 2), d.r8(at + 3)};
        }
    }
    p->width = uint16_t(wu - 1);  // last coordinates
    p->height = uint16_t(hu - 1);
    for (int i = 0; i < 6; ++i) o.sizes[i] = d.r16(70 + 2 * i);
    o.version = version;
    o.ppi_x = uint16_t(ppx);
    o.ppi_y = uint16_t(ppy);
    o.page_w = int(wpx);
    o.page_h = int(hpx);
    o.page = p;
    // The stream's page is moved to the new page here, and read_older restores the caller's page
    // and resolution on success.
    o.s->page = p;
    f->page = first_page(f);
    return 0;
}

// --- Objects -----------------------------------------------------------------------

// A pixel to thousandths (rounded up), and the right or bottom edge of an
// object (a one-pixel object keeps an extent); both at most 32000.
uint16_t units(int p, uint16_t ppi) {
    if (p < 0) p = 0;
    return uint16_t(std::min<uint32_t>((uint32_t(p) * 1000u + ppi - 1) / ppi, kMaxCoord));
}
// This is the units of the next pixel, less one. A one-pixel object at pixel 4 and 96 ppi spans
// units(4) = 42 to edge(4) = 53-1 = 52.
uint16_t edge(int p, uint16_t ppi) {
    if (p < 0) return 0;
    uint32_t v = ((uint32_t(p) + 1) * 1000u + ppi - 1) / ppi;
    return uint16_t(std::min<uint32_t>(v ? v - 1 : 0, kMaxCoord));
}

void place(Old& o, FORMOBJECT* x, int l, int t, int r, int b) {
    x->rect = {units(l, o.ppi_x), units(t, o.ppi_y), edge(r, o.ppi_x), edge(b, o.ppi_y)};
}

// Old styles 0 to 3 become 1 to 4, and 4 and above drop by one, so old 3 and old 5 both give 4.
uint8_t line_style(uint8_t s) { return s < 4 ? uint8_t(s + 1) : uint8_t(s - 1); }

// Allocates record_size(type)+extra and links the object last on the current page. It is flagged
// FH1_NONOTIFY until finish_object announces it, and the caller must fill the rest.
template <class T>
T* new_object(Old& o, uint16_t type, size_t extra = 0) {
    FORMRECORD* f = o.form();
    auto* x = static_cast<T*>(alloc(f, record_size(type) + extra));
    if (!x) return nullptr;
    x->type = type;
    x->page = o.page;
    x->serial = new_serial(f);
    x->flags1 = FH1_NONOTIFY;  // until announced
    link_last(o.page, x);
    return x;
}

// If the announce fails the object is removed with remove_raw, so callers need no further cleanup.
uint16_t finish_object(Old& o, FORMOBJECT* x) {
    x->flags1 &= uint8_t(~FH1_NONOTIFY);
    if (uint16_t e = announce_read(o.s, x)) {
        remove_raw(o.s->ctx, x, false);
        return e;
    }
    return 0;
}

uint16_t read_shape(Old& o, bool area) {
    Record r(kAreaSize);
    if (uint16_t e = read_record(o, r, o.sizes[area ? SZ_AREA : SZ_BOX])) return e;
    auto* x = new_object<SHAPEOBJECT>(o, FT_RECTANGLE);
    if (!x) return kNoMemory;
    // Left and top are read signed and clamp to 0 in units, while right and bottom are read
    // unsigned.
    place(o, x, int16_t(r.r16(0)), int16_t(r.r16(2)), r.r16(4), r.r16(6));
    uint8_t flags = r.r8(8);
    // Areas take pen, paper, outline and pattern from bytes 9, 10, 14 and 12. Boxes take outline
    // from byte 9 and pen from byte 10.
    if (area) {
        x->pen = r.r8(9);
        x->paper = r.r8(10);
        x->outline = r.r8(14);
        x->pattern = r.r8(12);
        x->dmode = uint16_t(((flags & 1) ? 3 : 1) | ((flags & 2) ? 4 : 0) | ((flags & 4) ? 0x10 : 0));
    } else {
        x->outline = r.r8(9);
        x->pen = r.r8(10);
        x->dmode = (flags & 4) ? 20 : 4;
    }
    if (r.r8(13) & 0x08) x->dmode |= 0x100;
    x->line_style = line_style(r.r8(11));
    return finish_object(o, x);
}

uint16_t read_line(Old& o) {
    Record r(kLineSize);
    if (uint16_t e = read_record(o, r, o.sizes[SZ_LINE])) return e;
    auto* x = new_object<LINEOBJECT>(o, FT_LINE);
    if (!x) return kNoMemory;
    int x1 = std::max<int>(int16_t(r.r16(0)), 0), y1 = std::max<int>(int16_t(r.r16(2)), 0);
    int x2 = r.r16(4), y2 = r.r16(6);
    uint8_t style = line_style(r.r8(11));
    // Styles 2 to 4 shift a horizontal or vertical line across its direction by 1 or 2 pixels and
    // trim its ends. With style 4, a vertical line from y 10 to 50 moves right by 2 and spans 12
    // to 48. The end is trimmed only when the length exceeds the trim.
    int offset = style == 2 || style == 3 ? 1 : style == 4 ? 2 : 0;
    if (offset) {
        int grow = style == 4 ? 2 : 1, shrink = style == 2 ? 1 : 2;
        auto adjust = [&](int& a1, int& a2, int& b1, int& b2) {
            a1 += offset;
            a2 += offset;
            b1 += grow;
            if (uint32_t(b2 - b1) > uint32_t(shrink)) b2 -= shrink;
        };
        if (x1 == x2)
            adjust(x1, x2, y1, y2);
        else if (y1 == y2)
            adjust(y1, y2, x1, x2);
    }
    // Each end is held inside the page, at most width-1 (height-1), or 0 for a zero-size page.
    auto limit = [](uint16_t v, uint16_t size) { return std::min<uint16_t>(v, size ? uint16_t(size - 1) : 0); };
    x->rect = {limit(units(x1, o.ppi_x), o.page->width), limit(units(y1, o.ppi_y), o.page->height),
               limit(units(x2, o.ppi_x), o.page->width), limit(units(y2, o.ppi_y), o.page->height)};
    x->pen = r.r8(9);
    x->paper = r.r8(10);
    x->width = style;
    x->dmode = uint16_t(1 | ((r.r8(13) & 0x08) ? 0x100 : 0));
    return finish_object(o, x);
}

// Old attribute bits 0, 2 and 3 become bits 0, 1 and 2; every other old bit is dropped.
uint8_t old_attr(uint8_t a) { return uint8_t(((a & 1) ? 0x01 : 0) | ((a & 4) ? 0x02 : 0) | ((a & 8) ? 0x04 : 0)); }

uint16_t read_text_chunk(Old& o) {
    uint8_t prefix[4];
    if (uint16_t e = get(o.s, prefix, 4)) return e;
    // The first word of the prefix is the total body size, and the text is whatever exceeds the
    // declared record size: total 40 with 16 declared gives 24 text bytes.
    uint16_t total = uint16_t(prefix[0] | (prefix[1] << 8)), declared = o.sizes[SZ_TEXT];
    if (total < declared) return kWrongFormat;
    size_t count = size_t(total - declared);
    if (count > kMaxLabelText + 1u) return kWrongFormat;
    Record r(kTextSize);
    if (uint16_t e = read_record(o, r, declared)) return e;
    std::string text(count, '\0');
    if (count)
        if (uint16_t e = get(o.s, text.data(), count)) return e;
    // The text ends at the first zero within count-1 bytes, so the last byte never counts.
    text.resize(count ? strnlen(text.data(), count - 1) : 0);
    auto* x = new_object<LABELOBJECT>(o, FT_LABEL);
    if (!x) return kNoMemory;
    char* block = copy_text(o.form(), text.data(), text.size());
    if (!block) {
        remove_raw(o.s->ctx, x, false);
        return kNoMemory;
    }
    x->data = block;
    x->text_len = uint16_t(text.size());
    x->pen = r.r8(1);
    x->paper = r.r8(2);
    int left = r.r16(4), base = r.r16(6), width = r.r16(8), height = r.r8(10), ascent = r.r8(11);
    x->ref_offset = uint8_t(ascent);
    x->dmode = uint16_t(1 | ((r.r8(0) & 1) ? 2 : 0) | ((r.r8(12) & 0x08) ? 0x100 : 0));
    x->font = map_font(o, r.r8(13));
    x->point_size = r.r8(14);
    x->attr = old_attr(r.r8(15));
    x->alignment = 1;
    int right = left + width - 1;
    // Labels at point sizes 2, 5, 8 and so on are measured. If the measured width is wider than
    // stored, the label grows right. If it then passes the page's last pixel, it is pulled back
    // left, never below 0.
    if (uint16_t(x->point_size - 2) % 3 == 0) {
        TextSize m;
        if (measure_text(o.form(), x->font, x->point_size, x->attr, o.ppi_y, text.data(), text.size(), &m) &&
            width < m.width) {
            right = left + m.width - 1;
            if (right > o.page_w - 1) {
                right = o.page_w - 1;
                left = std::max(right - m.width + 1, 0);
            }
        }
    }
    // The top is the baseline less the ascent, clamped to 0; the bottom uses the unclamped value
    // plus the height.
    int top = std::max(base - ascent, 0);
    place(o, x, left, top, right, base - ascent + height - 1);
    return finish_object(o, x);
}

// The name block of a data object (field, then file).
uint16_t set_names(FORMRECORD* f, DATAOBJECT* d, const std::string& field, const std::string& file) {
    // Both names share one block: the field name, a byte, then the file name. 'Qty' and 'Stock'
    // take 10 bytes, with file_name at offset 4. Two empty names get no block.
    if (field.empty() && file.empty()) return 0;
    char* block = static_cast<char*>(alloc(f, field.size() + file.size() + 2));
    if (!block) return kNoMemory;
    std::memcpy(block, field.data(), field.size());
    std::memcpy(block + field.size() + 1, file.data(), file.size());
    d->field_name = block;
    d->file_name = block + field.size() + 1;
    return 0;
}

uint16_t read_field(Old& o) {
    Record r(kFieldSize);
    if (uint16_t e = read_record(o, r, o.sizes[SZ_FIELD])) return e;
    // Byte 21 gives the formula length, and the formula bytes follow the record in the stream.
    std::string formula(r.r8(21), '\0');
    if (!formula.empty())
        if (uint16_t e = get(o.s, formula.data(), formula.size())) return e;
    formula.resize(formula.empty() ? 0 : strnlen(formula.data(), formula.size() - 1));
    uint8_t kind = r.r8(8), f2 = r.r8(15), f3 = r.r8(17);
    bool command = f2 & 0x90;
    // Byte 15 with any of bits 0x90 makes a command. Otherwise byte 8 bit 0x10 makes an option,
    // bit 0x08 a check, and neither a text box.
    uint16_t type = command ? FT_COMMAND : (kind & 0x10) ? FT_OPTION : (kind & 0x08) ? FT_CHECK : FT_TEXTBOX;
    FORMRECORD* f = o.form();
    uint16_t extra = o.s->ctx ? o.s->ctx->field_extra : 0;
    auto* d = new_object<DATAOBJECT>(o, type, extra);
    if (!d) return kNoMemory;
    d->flags2 = FH2_DATA;
    d->extra_bytes = extra;
    if (extra) d->flags1 |= FH1_HOSTEXTRA;
    auto fail = [&](uint16_t e) {
        remove_raw(o.s->ctx, d, false);
        return e;
    };
    place(o, d, int16_t(r.r16(0)), int16_t(r.r16(2)), r.r16(4), r.r16(6));
    d->pen = r.r8(9);
    // Paper is kept only for commands or when kind bit 0 is set; versions before 101 reuse the pen
    // as the outline.
    d->paper = (command || (kind & 0x01)) ? r.r8(10) : 0;
    d->outline = o.version < 101 ? d->pen : r.r8(54);
    d->attr = old_attr(r.r8(11));
    uint8_t align = r.r8(20);
    // Old alignment 1 maps to 2, 2 maps to 4, and anything else maps to 1. A zero point size
    // becomes 8.
    d->alignment = align == 1 ? 2 : align == 2 ? 4 : 1;
    d->data_number = r.r16(18);
    d->font = map_font(o, r.r8(52));
    d->point_size = r.r8(53) ? r.r8(53) : 8;
    d->element = -1;
    uint16_t dm = 0;
    if (kind & 0x80) dm |= 0x08;
    if (f2 & 0x01) dm |= 0x04;
    if (r.r8(16) & 0x08) dm |= 0x100;
    if (!command || (kind & 0x01) || o.version < 104) dm |= 0x02;
    d->dmode = dm;
    uint16_t df = 0;
    if (type == FT_TEXTBOX && r.r8(14) == 1) df |= 0x0008;
    if (f2 & 0x04) df |= 0x0001;
    if (f2 & 0x20) df |= 0x0002;
    if (command && !(f2 & 0x80)) df |= 0x0004;
    // f3 bit 0x08 marks a member of a repeated area and bit 0x10 its master. Every member read
    // before the next page chunk shares the pending block number.
    if (f3 & 0x08) df |= DF_MEMBER;
    if (f3 & 0x10) df |= DF_MEMBER | DF_MASTER | DF_INSTANCE;
    d->data_flags = df;
    if (df & DF_MEMBER) {
        if (!o.pending) o.pending = free_block_number(f, 0);
        d->block_number = o.pending;
    }
    bool variable = f3 & 0x02;
    std::string field = r.str(26, command ? 9 : 16);
    // Commands and variables get no file name; other files are cut to kMaxName.
    std::string file = command || variable ? std::string() : r.str(42, 10).substr(0, kMaxName);
    std::string string;
    if (command) {
        string = r.str(35, 17);
    } else if (type == FT_TEXTBOX && variable && (f2 & 0x08) && (field.empty() || field.back() != '$')) {
        // Numeric variable text boxes whose name does not end in '$' get a string of nines. The
        // count is byte 13 less 5, clamped to 0 to 11, followed by '9.00'; byte 13 of 8 gives
        // '9999.00'.
        int nines = std::max(0, std::min(int(r.r8(13)) - 5, 11));
        string = std::string(size_t(nines), '9') + "9.00";
    }
    // Copies of a block have no names of their own.
    if (!(df & DF_MEMBER) || (df & DF_MASTER))
        if (uint16_t e = set_names(f, d, field.substr(0, kMaxName), file)) return fail(e);
    if (!formula.empty()) {
        if (!(d->data = copy_text(f, formula.data(), formula.size()))) return fail(kNoMemory);
        d->formula_len = uint16_t(formula.size());
    }
    if (!string.empty()) {
        if (!(d->string = copy_text(f, string.data(), string.size()))) return fail(kNoMemory);
        // These strings are at most 17 characters, so the length fits in a byte.
        d->str_len = uint8_t(string.size());
    }
    return finish_object(o, d);
}

uint16_t read_image_chunk(Old& o) {
    Record r(kImageSize);
    if (uint16_t e = read_record(o, r, o.sizes[SZ_IMAGE])) return e;
    auto* x = new_object<IMAGEOBJECT>(o, FT_IMAGE);
    if (!x) return kNoMemory;
    place(o, x, int16_t(r.r16(0)), int16_t(r.r16(2)), r.r16(4), r.r16(6));
    x->dmode = uint16_t(((r.r8(33) & 0x80) ? 0x08 : 0) | ((r.r8(9) & 0x08) ? 0x100 : 0));
    copy_field(x->file, r.str(14, 14).c_str());
    x->pic_width = r.r16(28);
    x->pic_height = r.r16(30);
    x->is_bitmap = r.r8(8);
    x->bits = r.r8(32);
    // The version picks the bitmap layout. Version 106 and later is read as stored, 104 and 105 as
    // top-down rows with the palette, and older versions as planes with default colours.
    uint16_t mode = o.version >= 106 ? 0 : o.version >= 104 ? 1 : 2;
    if (uint16_t e = old_image_read(o.s, x, mode, o.palette, o.ppi_x, o.ppi_y)) {
        remove_raw(o.s->ctx, x, false);
        return e;
    }
    return finish_object(o, x);
}

// Tags are four bytes with no terminator. An unknown tag, or an object chunk before any page
// chunk, is kWrongFormat.
uint16_t read_chunk(Old& o, const char* tag) {
    if (!std::memcmp(tag, "FEDF", 4)) return read_form_data(o);
    if (!std::memcmp(tag, "FEDP", 4)) return read_page_chunk(o);
    if (!std::memcmp(tag, "FFNT", 4)) {
        uint16_t n;
        if (uint16_t e = get_word(o.s, &n)) return e;
        // For a font chunk, the word before the record gives the size of the bytes after the face.
        return read_font_record(o, n);
    }
    static const char* const kObjects[] = {"FARA", "FBOX", "FLIN", "FTXT", "FFLD", "FWIM"};
    int kind = -1;
    for (int i = 0; i < 6; ++i)
        if (!std::memcmp(tag, kObjects[i], 4)) kind = i;
    if (kind < 0) return kWrongFormat;
    if (!o.page) return kWrongFormat;  // objects follow a page chunk
    switch (kind) {
        case 0: return read_shape(o, true);
        case 1: return read_shape(o, false);
        case 2: return read_line(o);
        case 3: return read_text_chunk(o);
        case 4: return read_field(o);
        default: return read_image_chunk(o);
    }
}

}  // namespace

// Reads the stream from the start, chunk by chunk, until reading a tag fails at its end; any other
// failure returns that error. The font map starts with a System font as old number 0. On success
// the last pending block is built and the stream's page and resolution are restored. On failure,
// members of an unbuilt block are made plain.
uint16_t read_older(FormStream* s, uint16_t flags) {
    if (!s->form) return kBadParam;
    if (uint16_t e = rewind_stream(s)) return e;
    Old o(s, flags);
    PAGERECORD* page = s->page;
    uint16_t ppx = s->ppi_x, ppy = s->ppi_y;
    blocks_ready(s->form);
    uint16_t e = add_font(o, "System", 1, 0);
    // Any failure to add the first font is reported as kNoMemory.
    if (e) e = kNoMemory;
    while (!e) {
        char tag[4];
        if ((e = get(s, tag, 4))) {
            // Running out of stream while reading a tag ends the file normally; a failed tag read
            // anywhere else keeps its error.
            if (at_end(s)) e = 0;
            break;
        }
        e = read_chunk(o, tag);
    }
    if (!e) e = build_block(o);
    if (e) drop_pending(o);
    if (!e) {
        s->page = page;
        s->ppi_x = ppx;
        s->ppi_y = ppy;
    }
    return e;
}

}  // namespace qxform
