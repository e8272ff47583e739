// The form file reader: the header check and the record loop that serve
// LOADFORM, LOADPAGE, LOADFORMFLAGS and pasting from the form clipboard.
//
// Each record is read into an image of the current layout of its type (the
// stream's record size from its own header; a field the record does not
// reach keeps its default, bytes beyond the current layout are skipped) and
// taken from there field by field. Everything read is checked before it is
// used: header counts and sizes, record sizes against their heads, name
// lengths (30), label texts (4000), list extensions (98 bytes, 1 to 99
// columns), string-list entries (at most 256 bytes with their NUL), item
// counts, font indexes against the fonts read, and the detail blocks that
// data objects and blocks name. A bad stream gives 67 ("File data in wrong
// format") or the message the format gives, never a crash.
#include <algorithm>
#include <cstring>
#include <set>

#include "qx/export.h"
#include "qx/util_string.h"
#include "qxplat/user.h"
#include "stream.h"

namespace qxform {
namespace {

// Reads a form stream into the form held by a FormStream. read_header checks the tag, version,
// head sizes and the table of record sizes by type, and stores them in the stream. record_loop
// then reads one type word at a time and hands each record to its reader; all readers share one
// Reader. Page records set the stream's current page, and objects and blocks are placed on it. A
// detail block also takes the host data and link records that follow it, and hands back the next
// type word. After the loop, finish_blocks renumbers and checks the blocks, and the host's trailer
// procedure runs last.
constexpr uint16_t kOldDataHead = 60;
// Cap on the entries of one string list; read_strings counts afresh for each list.
constexpr uint16_t kMaxItems = 65535;

// State of one record_loop run, shared by every record reader it calls.
struct Reader {
    // f is the caller's permission bits: 0x0001 allows non-report forms, 0x0002 report forms, and
    // 0x0004 restricted ones. re gives data objects new numbers, and c marks a paste from the
    // clipboard.
    Reader(FormStream* stream, uint16_t f, bool re, bool c) : s(stream), flags(f), renumber(re), clip(c) {}
    FormStream* s;
    uint16_t flags;
    bool renumber, clip;
    // The record that a following host-data record belongs to; while it is null, host data is
    // refused with kBadFormFile.
    FORMHEAD* last = nullptr;
    // Stream font index to form font index, one entry per font record in stream order, so fonts
    // must come before the objects that use them.
    std::vector<uint8_t> font_map;
    // Pairs of block number in the stream and number given in the form, added only for blocks read
    // in full.
    std::vector<std::pair<uint16_t, uint16_t>> block_map;
    std::vector<DETAILBLOCK*> blocks;  // read now
    std::set<FILELINK*> links;         // read now, at the form level
    // Next data number when renumbering; record_loop starts it one above the form's highest data
    // number.
    uint32_t next_number = 0;

    FORMRECORD* form() const { return s->form; }
    uint16_t version() const { return s->version; }
};

// The sizes in the table count the type word the caller has already read, so readers take size - 2
// more bytes. A type at or past the header's count, or a size under minimum, is wrong format.
uint16_t size_of_type(Reader& r, uint16_t type, uint16_t minimum, uint16_t* size) {
    if (type >= r.s->count) return kWrongFormat;
    *size = r.s->sizes[type];
    return *size < minimum ? kWrongFormat : 0;
}

// Reads n bytes of the stream to a place of an image; what does not fit is
// passed over.
uint16_t read_into(FormStream* s, Record& img, size_t at, size_t n) {
    // Example: an image of 100 bytes, at 90 and n 20, stores 10 bytes and skips the other 10; an
    // at past the image stores nothing and skips all n.
    size_t room = at < img.b.size() ? img.b.size() - at : 0;
    size_t take = std::min(n, room);
    if (take)
        if (uint16_t e = get(s, img.b.data() + at, take)) return e;
    return skip(s, n - take);
}

// A name just one byte too long gets its own error, kTooLong; anything longer is taken as a broken
// stream.
uint16_t check_name_length(size_t n) {
    if (n == kMaxName + 1) return kTooLong;
    return n > kMaxName ? kWrongFormat : 0;
}

// Name reader: a record without a name length keeps a name it has.
uint16_t read_name(Reader& r, FORMHEAD* h, size_t len) {
    // Older records have no name length, so they pass 0 here; name_len is then brought in line
    // with any name the record already has.
    if (!len) {
        h->name_len = uint16_t(h->name ? std::strlen(h->name) : 0);
        return 0;
    }
    if (uint16_t e = check_name_length(len)) return e;
    // The buffer is zeroed and len is at most kMaxName, so strnlen stops at the first NUL, and a
    // name with a NUL inside is cut there.
    char buf[40] = {};
    if (uint16_t e = get(r.s, buf, len)) return e;
    return set_name(h, buf, strnlen(buf, len));
}

uint16_t announce(Reader& r, FORMHEAD* h) { return announce_read(r.s, h); }

// kNoFont passes through unchanged; any other index must be one of the fonts read so far in this
// stream.
uint16_t map_font(Reader& r, uint8_t* index) {
    if (*index == kNoFont) return 0;
    if (*index >= r.font_map.size()) return kWrongFormat;
    *index = r.font_map[*index];
    return 0;
}

uint16_t read_host_data(Reader& r) {
    // Host data belongs to the last record read; with none, the stream is refused.
    if (!r.last) return kBadFormFile;
    const FORMCONTEXT* ctx = r.s->ctx;
    // If the host has a reader, it consumes the data itself and its result is the error. Otherwise
    // the data is a length word and that many bytes, which are skipped.
    if (ctx && ctx->host_data) return uint16_t(ctx->host_data(&FREAD, r.s, r.last, 2, r.s->user));
    uint16_t n;
    if (uint16_t e = get_word(r.s, &n)) return e;
    return skip(r.s, n);
}

uint16_t read_link(Reader& r, LISTHEAD* list, FILELINK** out) {
    uint16_t size;
    if (uint16_t e = size_of_type(r, FT_LINK, 2, &size)) return e;
    // The image is at least 136 bytes, so both layouts below can be read even from a short record;
    // offset 0 gets the type word, which is not read again.
    Record img(std::max<size_t>(size, 136));
    img.w16(0, FT_LINK);
    if (uint16_t e = get(r.s, img.b.data() + 2, size - 2u)) return e;
    FILELINK l{};
    l.type = FT_LINK;
    // From version 103 the field and file names are 32 bytes each; before that they are 16 and 10,
    // which moves every later field.
    if (r.version() >= 103) {
        copy_field(l.field1, img.str(2, 32).c_str());
        copy_field(l.file1, img.str(34, 32).c_str());
        l.block1 = img.r16(66);
        copy_field(l.field2, img.str(68, 32).c_str());
        copy_field(l.file2, img.str(100, 32).c_str());
        l.block2 = img.r16(132);
        l.flags = img.r16(134);
    } else {
        copy_field(l.field1, img.str(2, 16).c_str());
        copy_field(l.file1, img.str(18, 10).c_str());
        l.block1 = img.r16(28);
        copy_field(l.field2, img.str(30, 16).c_str());
        copy_field(l.file2, img.str(46, 10).c_str());
        l.block2 = img.r16(56);
        l.flags = img.r16(58);
    }
    // From version 105 the top two flag bits are dropped. Earlier streams keep none of their
    // flags: a link gets 0 in a report and 0x0001 otherwise.
    if (r.version() >= 105)
        l.flags &= 0x3FFF;
    else
        l.flags = (r.form()->flags & FF_REPORT) ? 0 : 0x0001;
    // Bit 0x0001 rules out bit 0x0002.
    if (l.flags & 0x0001) l.flags &= uint16_t(~0x0002);
    LISTNODE* n = nullptr;
    if (LISTADDNODE(list, nullptr, list->last, &n) != LIST_OK) return kNoMemory;
    // Only the part of FILELINK after the list node header is copied, so the new node keeps its
    // own list links.
    std::memcpy(reinterpret_cast<char*>(n) + sizeof(LISTNODE), reinterpret_cast<const char*>(&l) + sizeof(LISTNODE),
                sizeof(FILELINK) - sizeof(LISTNODE));
    if (out) *out = node_as<FILELINK>(n);
    return 0;
}

uint16_t read_font(Reader& r) {
    uint16_t size;
    if (uint16_t e = size_of_type(r, FT_FONT, 2, &size)) return e;
    // The face name is 32 bytes at offset 2, followed by bytes 36 and 37; byte 38 exists only in
    // records longer than 38 bytes and is taken as 1 otherwise.
    Record img(std::max<size_t>(size, 40));
    if (uint16_t e = get(r.s, img.b.data() + 2, size - 2u)) return e;
    uint8_t flag = size > 38 ? img.r8(38) : 1;
    std::string face = img.str(2, 32);
    // font_index gives the form's index for this font; kNoFont from it is reported as out of
    // memory.
    uint8_t index = font_index(r.form(), face.c_str(), img.r8(36), img.r8(37), flag);
    if (index == kNoFont) return kNoMemory;
    r.font_map.push_back(index);
    return 0;
}

uint16_t read_file(Reader& r) {
    uint16_t size;
    if (uint16_t e = size_of_type(r, FT_FILE, 2, &size)) return e;
    Record img(std::max<size_t>(size, 104));
    if (uint16_t e = get(r.s, img.b.data() + 2, size - 2u)) return e;
    // The file name is 32 bytes at offset 70. A file already in the form's list under the same
    // name, compared without case, is passed over without error.
    std::string name = img.str(70, 32);
    for (LISTNODE* n = r.form()->files.first; n; n = n->next)
        if (STRCOMPAREI(node_as<FORMFILEENTRY>(n)->name, name.c_str()) == 0) return 0;
    LISTNODE* n = nullptr;
    if (LISTADDNODE(&r.form()->files, nullptr, r.form()->files.last, &n) != LIST_OK) return kNoMemory;
    auto* fe = node_as<FORMFILEENTRY>(n);
    fe->type = FT_FILE;
    copy_field(fe->directory, img.str(2, 68).c_str(), 66);
    copy_field(fe->name, name.c_str(), kMaxName);
    fe->file_flags = img.r16(102);
    return 0;
}

uint16_t read_form(Reader& r) {
    FORMRECORD* f = r.form();
    uint16_t size;
    // From version 103 a name-length word comes before the flags word, so the record needs 6 bytes
    // instead of 4.
    uint16_t fixed = r.version() >= 103 ? 6 : 4;
    if (uint16_t e = size_of_type(r, FT_FORM, fixed, &size)) return e;
    Record img(std::max<size_t>(size, 6));
    if (uint16_t e = get(r.s, img.b.data() + 2, size - 2u)) return e;
    size_t name_len = r.version() >= 103 ? img.r16(2) : 0;
    uint16_t flags = r.version() >= 103 ? img.r16(4) : img.r16(2);
    f->type = FT_FORM;
    f->flags = flags;
    // The caller's flags must allow the kind of form read: bit 0x0002 for reports and bit 0x0001
    // for other forms.
    if ((flags & FF_REPORT) && !(r.flags & 0x0002)) return kWrongFormType;
    if (!(flags & FF_REPORT) && !(r.flags & 0x0001)) return kWrongFormType;
    // A restricted form without permission bit 0x0004 has the flag cleared on the form before
    // kNoAccess is returned.
    if ((flags & FF_RESTRICTED) && !(r.flags & 0x0004)) {
        f->flags &= uint16_t(~FF_RESTRICTED);
        return kNoAccess;
    }
    if (uint16_t e = read_name(r, f, name_len)) return e;
    const FORMCONTEXT* ctx = r.s->ctx;
    // Only 343 from operation 16 is acted on here, by dropping the name; the answer to operation 4
    // is then returned as the error.
    if (name_len && ctx && ctx->notify && f->name) {
        if (ctx->notify(f, f->name, 16, FT_FORM) == 343) set_name(f, nullptr, 0);
        if (uint16_t e = ctx->notify(f, f->name, 4, FT_FORM)) return e;
    }
    r.last = f;
    return 0;
}

uint16_t read_page(Reader& r) {
    FORMRECORD* f = r.form();
    uint16_t size;
    uint16_t fixed = r.version() >= 103 ? 4 : 2;
    if (uint16_t e = size_of_type(r, FT_PAGE, fixed, &size)) return e;
    // Pages are read into an image of the current page layout. Older pages have no name-length
    // word, so their data is placed from offset 4, where the current layout has it.
    Record img(kRecordSizes[FT_PAGE]);
    size_t at = r.version() >= 103 ? 2 : 4;  // older pages have no name length
    if (uint16_t e = read_into(r.s, img, at, size - 2u)) return e;
    uint16_t width = img.r16(1028), height = img.r16(1030);
    // Width and height are words at 1028 and 1030 and must be from 1 to kMaxCoord.
    if (width > kMaxCoord || height > kMaxCoord || !width || !height) return kWrongFormat;
    size_t name_len = r.version() >= 103 ? img.r16(2) : 0;
    if (uint16_t e = check_name_length(name_len)) return e;
    // With a current page in the stream (LOADPAGE, or a page read before), a new page is made and
    // later put after it. Otherwise the form's first page is filled in place, and a missing one is
    // kBadParam.
    bool fresh = r.s->page != nullptr;
    PAGERECORD* p;
    if (fresh) {
        if (!(p = new_read_page(f))) return kNoMemory;
    } else {
        p = first_page(f);
        if (!p) return kBadParam;
    }
    // 256 palette entries of four bytes each from offset 4, which ends at 1028, where the size
    // words start.
    for (int i = 0; i < 256; ++i)
        p->palette[i] = {img.r8(4 + 4 * i), img.r8(5 + 4 * i), img.r8(6 + 4 * i), img.r8(7 + 4 * i)};
    p->width = width;
    p->height = height;
    copy_field(p->page_name, img.str(1032, 16).c_str());
    p->background = img.r16(1048) ? 1 : 0;
    p->bg_colour = img.r8(1050);
    p->refresh = img.r8(1051) ? 1 : 0;
    if (r.version() < 107) p->refresh = 1;
    bool report = f->flags & FF_REPORT;
    // Report pages before version 102 get "00" before a last digit of their name; for example,
    // "Page1" becomes "Page001".
    if (r.version() < 102 && report) {
        std::string n = p->page_name;
        if (!n.empty() && n.back() >= '0' && n.back() <= '9') {
            n.insert(n.size() - 1, "00");
            copy_field(p->page_name, n.c_str());
        }
    }
    // The new page goes into the page list before it is named and announced, so every failure
    // below must unlink it again.
    if (fresh) LISTINSERTAFTER(&f->pages, node(p), node(r.s->page));
    uint16_t e = 0;
    // Before version 106, a report page's object name comes from its page name, up to 15
    // characters; read_name then keeps it when the record gives no name length.
    if (r.version() < 106 && report) e = set_name(p, p->page_name, strnlen(p->page_name, 15));
    if (!e) e = read_name(r, p, name_len);
    if (!e) {
        if (fresh) {
            e = announce(r, p);
        } else if (p->name && r.s->ctx && r.s->ctx->notify) {
            e = r.s->ctx->notify(p, p->name, 4, FT_PAGE);
        }
    }
    // A new page is unlinked and freed on failure; a page filled in place keeps whatever was
    // written to it.
    if (e) {
        if (fresh) {
            LISTUNLINK(&f->pages, node(p));
            release(p->name);
            release(p);
        }
        return e;
    }
    // The page just read becomes the current page, so later objects go on it and a later page goes
    // after it; the form's page pointer is reset to the first page.
    r.s->page = p;
    r.last = p;
    f->page = first_page(f);
    return 0;
}

// The string lists after a list's column words: entries of a word n and n
// bytes (the text and its NUL), a word 0 closing each list.
uint16_t read_strings(Reader& r, LISTHEAD** out, uint32_t* count) {
    *out = nullptr;
    *count = 0;
    // Each call reads exactly one list, up to its closing 0 word; an empty list leaves *out null.
    for (;;) {
        uint16_t n;
        if (uint16_t e = get_word(r.s, &n)) return e;
        if (!n) return 0;
        // n counts the NUL, so the longest text is 255 characters, and the last byte read must be
        // that NUL.
        if (n > 256) return kWrongFormat;
        char buf[256];
        if (uint16_t e = get(r.s, buf, n)) return e;
        if (buf[n - 1] != 0) return kWrongFormat;
        if (++*count > kMaxItems) return kWrongFormat;
        // The list is made only for its first entry, with nodes of LISTNODE plus 256 bytes.
        if (!*out && LISTCREATE(out, sizeof(LISTNODE) + 256, LIST_KEYED, r.form()->heap) != LIST_OK) {
            *out = nullptr;
            return kNoMemory;
        }
        LISTNODE* node = nullptr;
        if (LISTADDNODE(*out, buf, (*out)->last, &node) != LIST_OK) return kNoMemory;
    }
}

uint16_t read_list_data(Reader& r, DATAOBJECT* d) {
    // state is reset; combo style 0x0001 sets state bit 0x08 even when there is no list extension.
    d->state = 0;
    if (d->type == FT_COMBO && d->combo_style == 0x0001) d->state |= 0x08;
    LISTEXT* x = d->listext;
    if (!x) return 0;
    // Combos always lose extension flag 0x0002.
    if (d->type == FT_COMBO) x->flags &= uint16_t(~0x0002);
    // One column word per column (read_object checked 1 to 99 columns), then three string lists in
    // a fixed order: headings, source fields and items. The item counts are read but not kept.
    x->col_words = static_cast<uint16_t*>(alloc(r.form(), sizeof(uint16_t) * x->columns));
    if (!x->col_words) return kNoMemory;
    for (uint16_t i = 0; i < x->columns; ++i)
        if (uint16_t e = get_word(r.s, &x->col_words[i])) return e;
    uint32_t n;
    if (uint16_t e = read_strings(r, &x->headings, &n)) return e;
    if (uint16_t e = read_strings(r, &x->src_fields, &n)) return e;
    if (uint16_t e = read_strings(r, &x->items, &n)) return e;
    list_rebuild_index(r.form(), x);
    return 0;
}

// A block of text of len bytes and a NUL from the stream.
uint16_t read_text(Reader& r, size_t len, char** out) {
    *out = nullptr;
    // A length of 0 reads nothing and leaves *out null.
    if (!len) return 0;
    char* block = static_cast<char*>(alloc(r.form(), len + 1));
    if (!block) return kNoMemory;
    *out = block;
    return get(r.s, block, len);
}

// Field and file name: each read with its NUL into one block.
uint16_t read_names(Reader& r, DATAOBJECT* d, uint32_t fl, uint32_t il) {
    // Each length is at most kMaxName; with both 0, nothing is read and both names stay null.
    if (fl > kMaxName || il > kMaxName) return kWrongFormat;
    if (!fl && !il) return 0;
    // Layout: field name, NUL, file name, NUL. For example, fl 5 and il 3 give a 10-byte block
    // with the file name at 6, and bytes 5 and 9 must be zero.
    char* block = static_cast<char*>(alloc(r.form(), fl + il + 2));
    if (!block) return kNoMemory;
    // The pointers are set before reading, so a failed read leaves the block on the object for
    // removal.
    d->field_name = block;
    d->file_name = block + fl + 1;
    if (uint16_t e = get(r.s, block, fl + 1)) return e;
    if (uint16_t e = get(r.s, block + fl + 1, il + 1)) return e;
    if (block[fl] || block[fl + il + 1]) return kWrongFormat;
    return 0;
}

// Every object image has its rectangle as four words at 4 to 10 and its draw mode at 12.
void take_head(FORMOBJECT* o, const Record& img) {
    o->rect = {img.r16(4), img.r16(6), img.r16(8), img.r16(10)};
    o->dmode = img.r16(12);
}

// Reads the record of an object into an image of the current layout.
uint16_t object_image(Reader& r, uint16_t type, uint16_t size, Record& img) {
    bool data = is_data_type(type);
    // The head sizes come from the stream header; the current sizes belong to this layout.
    uint16_t head = data ? r.s->head_data : r.s->head_object;
    uint16_t current = data ? kDataHead : kObjectHead;
    if (head < 2 || size < head) return kWrongFormat;
    img.w16(0, type);
    // A stream head equal to the current head, from version 103, maps byte for byte.
    if (head == current && r.version() >= 103) return read_into(r.s, img, 2, size - 2u);
    // Otherwise the head is read to its place: offset 2, or 4 before version 103 (no name-length
    // word). The rest of the record then goes to the current head size. For example, a 41-byte
    // data head fills 2 to 40, the part after the head starts at kDataHead, and any gap keeps the
    // image's defaults.
    if (uint16_t e = read_into(r.s, img, r.version() >= 103 ? 2 : 4, head - 2u)) return e;
    return read_into(r.s, img, current, size - head);
}

// Data objects older than version 103 (a head of their own, names inline).
uint16_t old_data_image(Reader& r, uint16_t type, uint16_t size, Record& img, std::string* field,
                        std::string* file) {
    // The old record is read whole, into at least kOldDataHead bytes, and each field is copied to
    // its place in the current layout.
    Record old(std::max<size_t>(size, kOldDataHead));
    if (uint16_t e = get(r.s, old.b.data() + 2, size - 2u)) return e;
    img.w16(0, type);
    img.w16(4, old.r16(2));
    img.w16(6, old.r16(4));
    img.w16(8, old.r16(6));
    img.w16(10, old.r16(8));
    img.w16(12, old.r16(10));
    for (int i = 0; i < 4; ++i) img.w8(14 + i, old.r8(12 + i));
    img.w16(18, old.r16(16));
    img.w16(20, old.r16(18));
    img.w16(22, old.r16(20));
    img.w8(24, old.r8(22));
    img.w8(25, old.r8(23));
    img.w16(26, old.r16(24));
    img.w16(28, old.r16(26));
    img.w8(40, old.r8(53));
    img.w32(41, old.r32(54));
    // The element word is set to 0xFFFF when the stream's data head is shorter than kOldDataHead
    // and so holds no element.
    img.w16(38, r.s->head_data < kOldDataHead ? 0xFFFF : old.r16(58));
    *field = old.str(28, 16);
    *file = old.str(44, 9);
    return 0;
}

uint16_t place_read_object(Reader& r, FORMOBJECT* o);

uint16_t read_object(Reader& r, uint16_t type) {
    FORMRECORD* f = r.form();
    PAGERECORD* page = r.s->page;
    // An object is only valid after a page record, since it goes on the current page.
    if (!page) return kWrongFormat;
    uint16_t size;
    if (uint16_t e = size_of_type(r, type, 2, &size)) return e;
    bool data = is_data_type(type);
    bool list = type == FT_LIST || type == FT_COMBO;
    Record img(kRecordSizes[type]);
    std::string old_field, old_file;
    bool old = data && r.version() < 103;
    // List and combo objects have no layout before version 103.
    if (old && list) return kWrongFormat;
    uint16_t e = old ? old_data_image(r, type, size, img, &old_field, &old_file) : object_image(r, type, size, img);
    if (e) return e;
    size_t name_len = r.version() >= 103 ? img.r16(2) : 0;
    if ((e = check_name_length(name_len))) return e;
    // The extension length is a double word at 53 in list images; it is 0 or exactly
    // kExtensionSize, and its bytes follow this record.
    uint32_t ext_len = list ? img.r32(53) : 0;
    if (ext_len != 0 && ext_len != kExtensionSize) return kWrongFormat;
    // Pasting into a report refuses command objects and data objects that are block members.
    if (r.clip && (f->flags & FF_REPORT) && (type == FT_COMMAND || (data && (img.r16(22) & DF_MEMBER))))
        return kBadType;

    // Data objects get room for the host's extra bytes after their record.
    uint16_t extra = data && r.s->ctx ? r.s->ctx->field_extra : 0;
    auto* o = static_cast<FORMOBJECT*>(alloc(f, record_size(type) + extra));
    if (!o) return kNoMemory;
    o->type = type;
    o->flags2 = data ? FH2_DATA : 0;
    o->page = page;
    o->serial = new_serial(f);
    // The object is linked to the end of the page before its fields are filled, so fail takes it
    // out again with remove_raw. FH1_NONOTIFY stays set until everything is read.
    o->flags1 |= FH1_NONOTIFY;  // until announced
    take_head(o, img);
    link_last(page, o);
    auto fail = [&](uint16_t err) {
        remove_raw(r.s->ctx, o, false);
        return err;
    };
    switch (type) {
        case FT_RECTANGLE:
        case FT_ELLIPSE: {
            auto* x = static_cast<SHAPEOBJECT*>(o);
            x->pen = img.r8(14);
            x->paper = img.r8(15);
            x->outline = img.r8(16);
            x->line_style = img.r8(17);
            x->pattern = img.r8(18);
            x->step = img.r8(19);
            if (type == FT_RECTANGLE) {
                x->section1 = img.r16(20);
                x->section2 = img.r16(22);
            }
            break;
        }
        case FT_LINE: {
            auto* x = static_cast<LINEOBJECT*>(o);
            x->pen = img.r8(14);
            x->paper = img.r8(15);
            x->width = img.r8(16);
            break;
        }
        case FT_IMAGE: {
            auto* x = static_cast<IMAGEOBJECT*>(o);
            x->pic_width = img.r16(16);
            x->pic_height = img.r16(18);
            copy_field(x->file, img.str(20, 13).c_str());
            // A file of "PASTED" swaps the meaning of bytes 33 and 34.
            bool pasted = std::strcmp(x->file, "PASTED") == 0;
            x->bits = pasted ? img.r8(34) : img.r8(33);
            x->is_bitmap = pasted ? img.r8(33) : img.r8(34);
            x->image_options = img.r16(36);
            copy_field(x->directory, img.str(38, 67).c_str());
            break;
        }
        case FT_LABEL: {
            auto* x = static_cast<LABELOBJECT*>(o);
            x->pen = img.r8(14);
            x->paper = img.r8(15);
            x->font = img.r8(16);
            x->ref_offset = img.r8(17);
            x->point_size = img.r16(18);
            x->text_len = img.r16(20);
            x->attr = img.r8(22);
            x->alignment = img.r8(23);
            // Label text over kMaxLabelText is refused, with text_len set to 0 since no text block
            // exists yet.
            if (x->text_len > kMaxLabelText) {
                x->text_len = 0;
                return fail(kWrongFormat);
            }
            break;
        }
        default: {
            auto* d = static_cast<DATAOBJECT*>(o);
            d->extra_bytes = extra;
            if (extra) d->flags1 |= FH1_HOSTEXTRA;
            d->pen = img.r8(14);
            d->paper = img.r8(15);
            d->outline = img.r8(16);
            d->alignment = img.r8(17);
            d->data_number = img.r16(18);
            d->block_number = img.r16(20);
            d->data_flags = img.r16(22);
            d->font = img.r8(24);
            d->attr = img.r8(25);
            d->point_size = img.r16(26);
            d->formula_len = img.r16(28);
            d->element = int16_t(img.r16(38));
            d->str_len = img.r8(40);
            d->value = img.r32(41);
            if (type == FT_COMBO) d->combo_style = img.r16(61);
            // The extension record comes right after the object record, before the name.
            if (ext_len) {
                Record x(kExtensionSize);
                if ((e = get(r.s, x.b.data(), kExtensionSize))) return fail(e);
                auto* le = static_cast<LISTEXT*>(alloc(f, sizeof(LISTEXT)));
                if (!le) return fail(kNoMemory);
                d->listext = le;
                le->flags = x.r16(0);
                le->columns = x.r16(2);
                le->value_column = x.r16(4);
                copy_field(le->src_file, x.str(18, 31).c_str());
                copy_field(le->src_order, x.str(50, 31).c_str());
                le->visible_rows = x.r16(86);
                le->row_height = x.r16(88);
                // Columns must be 1 to 99, and the value column must be one of them.
                if (le->columns < 1 || le->columns > 99 || le->value_column < 1 || le->value_column > le->columns)
                    return fail(kWrongFormat);
            }
            if (type == FT_COMBO && (e = combo_edit_make(f, d))) return fail(e);
        }
    }
    // After the record and any extension comes the name, then what the type carries: image data,
    // label text, or the names, formula, string and list data of a data object.
    if ((e = read_name(r, o, name_len))) return fail(e);
    switch (type) {
        case FT_IMAGE:
            // Image data follows only when the word at 14 is nonzero.
            if (img.r16(14) && (e = image_read(r.s, static_cast<IMAGEOBJECT*>(o)))) return fail(e);
            break;
        case FT_LABEL: {
            auto* x = static_cast<LABELOBJECT*>(o);
            char* text = static_cast<char*>(alloc(f, x->text_len + 1u));
            if (!text) return fail(kNoMemory);
            x->data = text;
            // text_len bytes and one more are read; that last byte is then forced to NUL.
            if ((e = get(r.s, text, x->text_len + 1u))) return fail(e);
            text[x->text_len] = 0;
            if ((e = map_font(r, &x->font))) return fail(e);
            break;
        }
        default:
            if (DATAOBJECT* d = as_data(o)) {
                if (old) {
                    // Old data objects take their names from the strings held inline in their
                    // record, in the same one-block layout as read_names.
                    size_t fl = old_field.size(), il = old_file.size();
                    if (fl || il) {
                        char* block = static_cast<char*>(alloc(f, fl + il + 2));
                        if (!block) return fail(kNoMemory);
                        std::memcpy(block, old_field.data(), fl);
                        std::memcpy(block + fl + 1, old_file.data(), il);
                        d->field_name = block;
                        d->file_name = block + fl + 1;
                    }
                } else if ((e = read_names(r, d, img.r32(30), img.r32(34)))) {
                    return fail(e);
                }
                // Before version 101 there is no element, so it is -1.
                if (r.version() < 101) d->element = -1;
                if ((e = map_font(r, &d->font))) return fail(e);
                char* t = nullptr;
                // The formula block is stored on the object even when its read fails, so removing
                // the object frees it.
                if ((e = read_text(r, d->formula_len, &t))) {
                    d->data = t;
                    return fail(e);
                }
                d->data = t;
                if ((e = read_text(r, d->str_len, &t))) {
                    d->string = t;
                    return fail(e);
                }
                d->string = t;
                if ((d->type == FT_LIST || d->type == FT_COMBO) && (e = read_list_data(r, d))) return fail(e);
            }
    }
    // FH1_NONOTIFY is cleared just before the object is announced; if announcing fails, the object
    // is removed.
    o->flags1 &= uint8_t(~FH1_NONOTIFY);
    if ((e = announce(r, o))) return fail(e);
    r.last = o;
    return place_read_object(r, o);
}

// After an object: its number, its block, and its place on the page.
uint16_t place_read_object(Reader& r, FORMOBJECT* o) {
    PAGERECORD* page = o->page;
    if (DATAOBJECT* d = as_data(o)) {
        // Renumbering gives data numbers in the order the objects are read, from next_number up.
        if (r.renumber) d->data_number = uint16_t(r.next_number++);
        // A block member must name a block read earlier in this stream; its number is changed to
        // the block's number in the form.
        if (d->data_flags & DF_MEMBER) {
            auto it = std::find_if(r.block_map.begin(), r.block_map.end(),
                                   [&](const auto& m) { return m.first == d->block_number; });
            if (it == r.block_map.end()) {
                // last is cleared so host data after a refused object is not attached to it.
                r.last = nullptr;
                remove_raw(r.s->ctx, o, false);
                return kDbMissing;
            }
            d->block_number = it->second;
        }
    }
    // Pasted objects are moved by the clipboard offset in pixels: each edge goes to pixels at the
    // stream's resolution, gets the offset added, and comes back. They are then selected, marked
    // dirty and recorded for undo, but not clipped to the page.
    if (r.clip) {
        int dx, dy;
        clip_get_offset(&dx, &dy);
        uint16_t ppx = r.s->ppi_x, ppy = r.s->ppi_y;
        int l = to_px(ppx, o->rect.left), t = to_px(ppy, o->rect.top);
        int rr = to_px(ppx, o->rect.right), b = to_px(ppy, o->rect.bottom);
        if (o->type == FT_LINE) {
            // Each line axis is clamped at 0. The lower end is set with px_start and the higher
            // with px_end, so a line drawn right to left keeps its direction; equal ends both use
            // px_start.
            auto axis = [](uint16_t ppi, int a, int c, uint16_t* oa, uint16_t* oc) {
                a = std::max(a, 0);
                c = std::max(c, 0);
                if (a == c) {
                    *oa = *oc = px_start(ppi, a);
                } else if (a < c) {
                    *oa = px_start(ppi, a);
                    *oc = px_end(ppi, c);
                } else {
                    *oa = px_end(ppi, a);
                    *oc = px_start(ppi, c);
                }
            };
            axis(ppx, l + dx, rr + dx, &o->rect.left, &o->rect.right);
            axis(ppy, t + dy, b + dy, &o->rect.top, &o->rect.bottom);
        } else {
            o->rect = {px_start(ppx, l + dx), px_start(ppy, t + dy), px_end(ppx, rr + dx), px_end(ppy, b + dy)};
        }
        o->flags1 |= FH1_SELECTED;
        mark_dirty(o);
        undo_open(page, 4);
        return 0;
    }
    // Lines are clipped to the page one coordinate at a time and are never removed.
    if (o->type == FT_LINE) {
        o->rect.left = std::min(o->rect.left, page->width);
        o->rect.right = std::min(o->rect.right, page->width);
        o->rect.top = std::min(o->rect.top, page->height);
        o->rect.bottom = std::min(o->rect.bottom, page->height);
        return 0;
    }
    // Other objects starting past the right or bottom edge are removed, and remove_raw's result is
    // returned. Otherwise only right and bottom are clipped; for example, on a 600-wide page, left
    // 100 and right 700 become 100 and 600.
    if (o->rect.left > page->width || o->rect.top > page->height) {
        r.last = nullptr;
        return remove_raw(r.s->ctx, o, true);
    }
    o->rect.right = std::min(o->rect.right, page->width);
    o->rect.bottom = std::min(o->rect.bottom, page->height);
    return 0;
}

// A detail block, then its host data and links; returns the type word of
// the record after them in *next.
uint16_t read_block(Reader& r, uint16_t* next) {
    FORMRECORD* f = r.form();
    uint16_t size;
    if (uint16_t e = size_of_type(r, FT_DETAIL, 2, &size)) return e;
    // A block, like an object, needs a current page.
    if (!r.s->page) return kWrongFormat;
    DETAILBLOCK fields{};
    std::string name;
    size_t name_len = 0;
    // From version 104 the block is read into an 88-byte image of the current layout, with its
    // name after it; older blocks hold a 16-byte name inline and keep their flags in separate
    // bytes.
    if (r.version() >= 104) {
        Record img(88);
        if (uint16_t e = read_into(r.s, img, 2, size - 2u)) return e;
        name_len = img.r16(2);
        fields.number = img.r16(4);
        fields.parent = img.r16(6);
        fields.per_copy = img.r16(8);
        fields.rows = img.r16(10);
        fields.columns = img.r16(12);
        fields.row_offset = img.r16(14);
        fields.col_offset = img.r16(16);
        fields.flags = img.r16(18) & 0x7FFF;
        fields.sbar_offset = img.r16(20);
        copy_field(fields.sort, img.str(26, 62).c_str());
    } else {
        Record img(std::max<size_t>(size, 102));
        if (uint16_t e = get(r.s, img.b.data() + 2, size - 2u)) return e;
        name = img.str(2, 16);
        fields.number = img.r16(18);
        fields.parent = img.r16(20);
        fields.per_copy = img.r16(22);
        fields.rows = img.r16(24);
        fields.columns = img.r16(26);
        fields.row_offset = img.r16(28);
        fields.col_offset = img.r16(30);
        if (img.r16(32)) fields.flags |= DB_ACROSS;
        // Byte 35 chooses the scroll bar side, with 0x80 (left) winning over 0x40. The offset is
        // the word at 34 with its top two bits masked off, since those are the same bits.
        uint8_t scroll = img.r8(35);
        if (scroll & 0x80)
            fields.flags |= DB_BARLEFT;
        else if (scroll & 0x40)
            fields.flags |= DB_BARRIGHT;
        if (fields.flags & (DB_BARLEFT | DB_BARRIGHT)) fields.sbar_offset = img.r16(34) & 0x3FFF;
        if (img.r8(36)) fields.flags |= 0x0008;
        if (img.r8(37)) fields.flags |= DB_DESCENDING;
        copy_field(fields.sort, img.str(38, 62).c_str());
        // The nesting byte is at 100 in version 103 and a word at 64 before that; 0x02 wins over
        // 0x01.
        uint16_t nest = r.version() == 103 ? img.r8(100) : img.r16(64);
        if (nest & 0x02)
            fields.flags |= 0x0020;
        else if (nest & 0x01)
            fields.flags |= 0x0040;
    }
    if (uint16_t e = check_name_length(name_len)) return e;
    auto* b = static_cast<DETAILBLOCK*>(alloc(f, sizeof(DETAILBLOCK)));
    if (!b) return kNoMemory;
    // The stream's number is kept only for block_map. The block gets the lowest number from 1 that
    // is free in the form; for example, with blocks 1 and 2 present, it gets 3.
    uint16_t old_number = fields.number;
    b->parent = fields.parent;
    b->per_copy = fields.per_copy;
    b->rows = fields.rows;
    b->columns = fields.columns;
    b->row_offset = fields.row_offset;
    b->col_offset = fields.col_offset;
    b->flags = fields.flags;
    b->sbar_offset = fields.sbar_offset;
    std::memcpy(b->sort, fields.sort, sizeof b->sort);
    b->type = FT_DETAIL;
    b->page = r.s->page;
    b->serial = new_serial(f);
    b->links = nullptr;
    b->number = 1;
    while (find_block(f, b->number)) ++b->number;
    b->flags1 |= FH1_NONOTIFY;
    // The block is appended to the form's block list before its name is checked; fail unlinks it
    // and frees its links and name.
    LISTINSERTAFTER(&f->blocks, node(b), f->blocks.last);
    auto fail = [&](uint16_t err) {
        if (b->links) LISTFREE(b->links);
        release(b->name);
        LISTUNLINK(&f->blocks, node(b));
        release(b);
        return err;
    };
    uint16_t e = r.version() >= 104 ? read_name(r, b, name_len) : set_name(b, name.c_str(), name.size());
    if (e) return fail(e);
    // A block name already used by another block in the form is refused.
    if (b->name)
        for (DETAILBLOCK* x = first_block(f); x; x = next_block(x))
            if (x != b && x->name && std::strcmp(x->name, b->name) == 0) return fail(kBlockNameExists);
    r.last = b;
    // Host data and link records after the block belong to it. The end of the stream counts as the
    // end marker, and any other word goes back to record_loop in *next without being read again.
    for (;;) {
        uint16_t word;
        if ((e = get_word(r.s, &word))) {
            if (!at_end(r.s)) return fail(e);
            word = uint16_t(kMarkEnd);
        }
        if (word == uint16_t(kMarkHost)) {
            if ((e = read_host_data(r))) return fail(e);
        } else if (word == FT_LINK) {
            // The block's link list is made for its first link, with zero-filled nodes.
            if (!b->links && LISTCREATE(&b->links, sizeof(FILELINK), LIST_ZEROFILL, f->heap) != LIST_OK) {
                b->links = nullptr;
                return fail(kNoMemory);
            }
            if ((e = read_link(r, b->links, nullptr))) return fail(e);
        } else {
            *next = word;
            break;
        }
    }
    b->flags1 &= uint8_t(~FH1_NONOTIFY);
    if ((e = announce(r, b))) return fail(e);
    b->flags |= DB_VISITED;
    // The mapping is recorded only once the block is announced, so members of a refused block fail
    // with kDbMissing.
    r.block_map.emplace_back(old_number, b->number);
    r.blocks.push_back(b);
    return 0;
}

uint16_t map_block(const Reader& r, uint16_t n) {
    // 0 means no block; numbers not read in this stream pass through, so they can name blocks
    // already in the form.
    if (!n) return 0;
    for (const auto& m : r.block_map)
        if (m.first == n) return m.second;
    return n;
}

// After the loop: parents and links renumbered; parents must exist and not
// form a circle; members must name blocks that have masters.
uint16_t finish_blocks(Reader& r) {
    FORMRECORD* f = r.form();
    // Parents and block links of the new blocks, and form-level links read in this stream, are
    // moved to the numbers the blocks got; this has to wait until all blocks are read.
    for (DETAILBLOCK* b : r.blocks) {
        b->parent = map_block(r, b->parent);
        if (b->links)
            for (LISTNODE* n = b->links->first; n; n = n->next) {
                auto* l = node_as<FILELINK>(n);
                l->block1 = map_block(r, l->block1);
                l->block2 = map_block(r, l->block2);
            }
    }
    for (FILELINK* l : r.links) {
        l->block1 = map_block(r, l->block1);
        l->block2 = map_block(r, l->block2);
    }
    blocks_ready(f);
    for (DETAILBLOCK* b : r.blocks) {
        uint32_t guard = f->blocks.count;
        // Every parent in the chain must exist and must not lead back to b. The walk is also
        // bounded by the block count, so a loop that does not pass through b still ends in
        // kWrongFormat.
        for (DETAILBLOCK* a = b; a->parent; a = find_block(f, a->parent)) {
            if (!find_block(f, a->parent) || find_block(f, a->parent) == b || guard-- == 0) return kWrongFormat;
        }
        // The count of objects per copy follows the masters read; members
        // without masters, or more copies than data numbers, are refused.
        std::vector<DATAOBJECT*> v = block_objects(b);
        uint32_t masters = 0;
        for (DATAOBJECT* d : v)
            if (d->data_flags & DF_MASTER) ++masters;
        if (!masters && !v.empty()) return kWrongFormat;
        b->per_copy = uint16_t(masters);
        // For example, 300 masters in a block with 300 copies need 90000 data numbers, which is
        // more than 0xFFFF, so the block is refused.
        if (uint64_t(masters) * total_copies(b) > 0xFFFF) return kWrongFormat;
    }
    return 0;
}

}  // namespace

// Operation 16 asks whether a name may be used; 343 takes the name away.
uint16_t announce_read(FormStream* s, FORMHEAD* h) {
    // Without a notify procedure, nothing is announced and the read goes on.
    const FORMCONTEXT* ctx = s->ctx;
    if (!ctx || !ctx->notify) return 0;
    if (h->name) {
        uint16_t q = ctx->notify(h, h->name, 16, h->type);
        if (q == 343)
            set_name(h, nullptr, 0);
        else if (q)
            return q;
    }
    // After a failed creation notice, the record is marked FH1_NONOTIFY.
    uint16_t e = ctx->notify(h, h->name, kOpCreated, h->type);
    if (e) h->flags1 |= FH1_NONOTIFY;
    return e;
}

// The page is made from the form's heap, with its own page pointer set to itself and its object,
// bar and coverage lists empty. It is not linked into the form; read_page does that.
PAGERECORD* new_read_page(FORMRECORD* f) {
    auto* p = static_cast<PAGERECORD*>(alloc(f, sizeof(PAGERECORD)));
    if (!p) return nullptr;
    p->type = FT_PAGE;
    p->page = p;
    p->form = f;
    p->serial = new_serial(f);
    LISTINIT(&p->objects, 0, 0, f->heap);
    LISTINIT(&p->sbars, 0, 0, f->heap);
    LISTINIT(&p->coverage, 0, 0, f->heap);
    p->redraw = empty_rect();
    p->selection = empty_rect();
    return p;
}

uint16_t read_header(FormStream* s) {
    char magic[4];
    if (uint16_t e = get(s, magic, 4)) return e;
    // Three tags mark the current format; three older ones go to read_older through kNone, but are
    // refused while the clipboard is open.
    bool current = !std::memcmp(magic, "FDFO", 4) || !std::memcmp(magic, "FDPA", 4) || !std::memcmp(magic, "CLIP", 4);
    if (!current) {
        bool older = !std::memcmp(magic, "FEDF", 4) || !std::memcmp(magic, "FEDP", 4) || !std::memcmp(magic, "FFNT", 4);
        return older && !clip_open() ? kNone : kWrongFormat;
    }
    Record h(8);
    if (uint16_t e = get(s, h.b.data(), 8)) return e;
    // Header words: type, which must be 0; header size; version; and the count of record sizes.
    uint16_t type = h.r16(0), size = h.r16(2), version = h.r16(4), count = h.r16(6);
    if (type != 0) return kWrongFormat;
    if (version > kFormatVersion) return kLaterVersion;
    // The size is 8, plus 2 per record size, plus 0 or 4 bytes of head sizes. For example, a count
    // of 20 gives 48 or 52.
    if (count > kSizeCount || size < 8 + 2u * count) return kWrongFormat;
    uint16_t heads = uint16_t(size - 8 - 2 * count);
    if (heads != 0 && heads != 4) return kWrongFormat;
    s->version = version;
    s->count = count;
    // Streams without head sizes, or with a first word of 0, use heads of 14 (objects) and 41
    // (data objects).
    s->head_object = 14;
    s->head_data = 41;
    if (heads) {
        uint16_t a, b;
        if (uint16_t e = get_word(s, &a)) return e;
        if (uint16_t e = get_word(s, &b)) return e;
        if (a) {
            s->head_object = a;
            s->head_data = b;
        }
    }
    // Heads longer than the current object head, or longer than the old data head, are refused.
    if (s->head_object > kObjectHead || s->head_data > kOldDataHead) return kWrongFormat;
    // Types the stream lists no size for stay at 0.
    std::fill(std::begin(s->sizes), std::end(s->sizes), uint16_t(0));
    for (uint16_t i = 0; i < count; ++i)
        if (uint16_t e = get_word(s, &s->sizes[i])) return e;
    return 0;
}

uint16_t record_loop(FormStream* s, uint16_t flags, FORMFILEHOSTPROC proc, bool renumber, bool clip) {
    if (!s->form) return kBadParam;
    Reader r(s, flags, renumber, clip);
    FORMRECORD* f = s->form;
    // Pasted or loaded objects are numbered after every data number already in the form.
    if (renumber) r.next_number = highest_data_number(f) + 1u;
    blocks_ready(f);
    uint16_t e = 0;
    bool have_word = false;
    uint16_t word = 0;
    while (!e) {
        if (!have_word) {
            // Reaching the end of the stream between records is a normal end.
            if ((e = get_word(s, &word))) {
                if (at_end(s)) e = 0;
                break;
            }
        }
        have_word = false;
        // A block returns the type word after its host data and links, and that word is handled
        // next without another read. last is cleared so nothing later attaches to the block.
        if (word == FT_DETAIL) {
            e = read_block(r, &word);
            if (!e) {
                have_word = true;
                r.last = nullptr;
            }
            continue;
        }
        if (word == uint16_t(kMarkEnd)) break;
        switch (word) {
            case FT_FORM: e = read_form(r); break;
            case FT_PAGE: e = read_page(r); break;
            case FT_LINK: {
                FILELINK* l = nullptr;
                e = read_link(r, &f->links, &l);
                if (l) r.links.insert(l);
                break;
            }
            case FT_FONT: e = read_font(r); break;
            case FT_FILE: e = read_file(r); break;
            case uint16_t(kMarkHost): e = read_host_data(r); break;
            default:
                if (is_object_type(word))
                    e = read_object(r, word);
                else
                    e = kWrongFormat;
        }
        // The loop also ends at the end of the stream right after a record, without needing an end
        // marker.
        if (!e && at_end(s)) break;
    }
    if (!e) e = finish_blocks(r);
    if (!e && proc) {
        uint16_t w;
        // The host's trailer procedure runs only when the next word is the trailer marker; a
        // missing or different word is not an error.
        if (!get_word(s, &w) && w == uint16_t(kMarkTrailer)) e = proc(s->file, s->user);
    }
    return e;
}

}  // namespace qxform

using namespace qxform;

namespace {

// After a load, every scroll bar is rebuilt and each page's redraw rectangle is emptied.
void after_load(FORMRECORD* f) {
    rebuild_all_bars(f);
    for (PAGERECORD* p = first_page(f); p; p = next_page(p)) p->redraw = empty_rect();
}

}  // namespace

QX_EXPORT uint16_t LOADFORM(FORMCONTEXT* ctx, FORMRECORD* form, const char* file, uint16_t flags,
                            FORMFILEHOSTPROC proc, uint32_t user_data) {
    if (!ctx || !form || !file) return kBadParam;
    if (form->type != FT_FORM) return kBadType;
    // The form is cleared before the read and again after any failure, so a failed load leaves it
    // empty.
    CLEARFORM(ctx, form);
    FormStream s;
    stream_setup(&s, ctx, form, nullptr, user_data);
    uint16_t e = open_read(&s, file, form->heap, 16384);
    if (e) return e;
    e = read_header(&s);
    // The caller's flags decide which kinds of form may load. Nothing is renumbered or moved,
    // since this is neither a page insert nor a paste.
    if (e == kNone) e = read_older(&s, flags);
    else if (!e) e = record_loop(&s, flags, proc, false, false);
    close_read(&s);
    if (e) {
        CLEARFORM(ctx, form);
        return e;
    }
    after_load(form);
    // A freshly loaded form does not count as modified.
    form->flags &= uint16_t(~FF_MODIFIED);
    return 0;
}

QX_EXPORT uint16_t LOADPAGE(FORMCONTEXT* ctx, PAGERECORD* page, const char* file, FORMFILEHOSTPROC proc,
                            uint32_t user_data) {
    if (!ctx || !page || !file) return kBadParam;
    if (page->type != FT_PAGE) return kBadType;
    FORMRECORD* form = page->form;
    FormStream s;
    // Pages read go after the given page, and their data objects are renumbered past the form's.
    // Flags 7 allow report, non-report and restricted forms.
    stream_setup(&s, ctx, form, page, user_data);
    uint16_t e = open_read(&s, file, form->heap, 16384);
    if (e) return e;
    e = read_header(&s);
    if (e == kNone) e = read_older(&s, 7);
    else if (!e) e = record_loop(&s, 7, proc, true, false);
    close_read(&s);
    // Bars are rebuilt, files reduced and the form marked modified even when the read fails, since
    // pages read before the failure stay in the form. The page after the given one has its redraw
    // rectangle emptied only on success.
    rebuild_all_bars(form);
    if (!e)
        if (PAGERECORD* next = next_page(page)) next->redraw = empty_rect();
    reduce_files(form);
    mark_modified(form);
    return e;
}

QX_EXPORT uint16_t LOADFORMFLAGS(const char* file, SUBHEAP heap, uint16_t* flags) {
    if (!file || !file[0] || !flags) return kBadParam;
    FormStream s;
    // Only the start of the file is needed, so the read buffer is small. Every exit closes the
    // stream through result.
    if (uint16_t e = open_read(&s, file, heap, 512)) return e;
    auto result = [&](uint16_t e) {
        close_read(&s);
        return e;
    };
    char magic[4];
    if (get(&s, magic, 4)) return result(kReadFailed);
    // The older tag has a length word of at most 10 and then that many bytes; the flags are the
    // low bit of the word at bytes 6 and 7, or 0 when fewer than 8 bytes are given.
    if (!std::memcmp(magic, "FEDF", 4)) {
        uint16_t n;
        if (get_word(&s, &n)) return result(kReadFailed);
        if (n > 10) return result(kWrongFormat);
        uint8_t b[10] = {};
        if (get(&s, b, n)) return result(kReadFailed);
        *flags = (n >= 8 ? uint16_t(b[6] | (b[7] << 8)) : 0) & 0x0001;
        return result(0);
    }
    // Of the current tags, only a form file is accepted here.
    if (std::memcmp(magic, "FDFO", 4)) return result(kWrongFormat);
    Record h(8);
    if (get(&s, h.b.data(), 8)) return result(kReadFailed);
    uint16_t size = h.r16(2), version = h.r16(4), count = h.r16(6);
    // Unlike read_header, the header size is also capped at kHeaderSize, and failed reads give
    // kReadFailed instead of a format error.
    if (h.r16(0) || size > kHeaderSize || count > kSizeCount || size < 8 + 2u * count) return result(kWrongFormat);
    if (version > kFormatVersion) return result(kLaterVersion);
    if (skip(&s, size - 8 - 2u * count)) return result(kReadFailed);
    uint16_t sizes[kSizeCount] = {};
    for (uint16_t i = 0; i < count; ++i)
        if (get_word(&s, &sizes[i])) return result(kReadFailed);
    // Records are skipped by their table size until the form record. From version 103 its
    // name-length word is passed over, and the next word is stored straight into *flags.
    for (;;) {
        uint16_t type;
        if (get_word(&s, &type)) return result(kReadFailed);
        if (type == FT_FORM) {
            if (version >= 103 && skip(&s, 2)) return result(kReadFailed);
            if (get_word(&s, flags)) return result(kReadFailed);
            return result(0);
        }
        if (type >= count || sizes[type] < 2) return result(kWrongFormat);
        if (skip(&s, sizes[type] - 2u)) return result(kReadFailed);
    }
}
