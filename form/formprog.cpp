// A form written as a program of the command language: statements that
// open its files and build the same form again. The wording is fixed, as
// the interpreter reads it back.
//
// Every text from the form goes into the program as a literal in double
// quotes (a double quote inside becomes "~", control characters are joined
// with CHR$), and a name that stands bare in a statement must be a name of
// the language; otherwise nothing is written. The program replaces the
// file only when all of it was written.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qx/cruncher.h"
#include "qx/export.h"
#include "qx/fileengine.h"
#include "qx/util_string.h"
#include "stream.h"

namespace qxform {
namespace {

// A pending line is ended before a piece that would take it past this length. A single piece
// longer than the limit still goes out whole on its own line.
constexpr size_t kLineLimit = 200;
// Set by refuse. It is kept only when no earlier error is held, and once set it stops everything
// later from reaching the stream.
constexpr uint16_t kBadName = 46;  // "Invalid field name"

// Callers cast signed values first; an element is written only after it is checked to be zero or
// more.
std::string num(uint32_t v) { return std::to_string(v); }

// A literal: double quotes replaced by "~", control characters joined in
// with CHR$.
std::string literal(const std::string& t) {
    // Bytes of 128 and above are copied unchanged. For example, a"b followed by LF becomes "a~b" +
    // CHR$(10) + "". The empty literal at the end is left in place.
    std::string out = "\"";
    for (unsigned char c : t) {
        if (c == '"')
            out += '~';
        else if (c < 32)
            out += "\" + CHR$(" + num(c) + ") + \"";
        else
            out += char(c);
    }
    return out + "\"";
}

// Decides whether a text can stand as one literal or must be built in a text variable first.
bool has_control(const std::string& t) {
    return std::any_of(t.begin(), t.end(), [](unsigned char c) { return c < 32; });
}

// A name that stands bare: a field name, or a variable with its "$" or "%".
bool bare_ok(const std::string& name, bool variable) {
    // For variables, one trailing "$" or "%" is dropped before the check. Empty names and names
    // over 30 characters fail at once; the rest are accepted only when FILECHECKFIELDNAME returns
    // 0.
    std::string n = name;
    if (variable && !n.empty() && (n.back() == '$' || n.back() == '%')) n.pop_back();
    if (n.empty() || n.size() > 30) return false;
    char buf[32];
    copy_field(buf, n.c_str());
    return FILECHECKFIELDNAME(nullptr, buf, 30, 0) == 0;
}

// A file name as FNAMEQ writes it after a field name (quoted when needed,
// cut at a file name's length).
bool fnameq_ok(const std::string& name) {
    // A file name fails when it is over 30 characters or holds a double quote or a control
    // character, since FNAMEQ's text is not passed through literal.
    return name.size() <= kMaxName &&
           std::none_of(name.begin(), name.end(), [](unsigned char c) { return c == '"' || c < 32; });
}
// Returns whatever FNAMEQ leaves in the 40-byte buffer, read up to its NUL.
std::string fnameq(const std::string& name) {
    char buf[40];
    FNAMEQ(buf, name.c_str());
    return buf;
}

// What the reader holds after the statements written so far, so that attribute_lines writes only
// clauses that change it.
struct Attrs {
    FORMCONTEXT ctx;
    uint16_t data_flags = 0;
    uint32_t field = 1;
};

// State of one program write. Statements are built in `line` and sent through `s`. `cur` is
// refilled for each object, and `written` keeps each block to a single REPLICATE. The 96 pixels
// per inch are replaced with the screen's values before writing.
struct Prog {
    FormStream s;
    FORMRECORD* f = nullptr;
    bool report = false;
    std::string line;
    uint16_t err = 0;
    FORMCONTEXT* cur = nullptr;
    Attrs last;
    std::vector<uint16_t> written;  // blocks written
    uint16_t ppx = 96, ppy = 96;
};

// After an error the line is still cleared but no longer written, so the build carries on without
// touching the stream.
void end_line(Prog& p) {
    p.line += "\r\n";
    if (!p.err) p.err = put(&p.s, p.line.data(), p.line.size());
    p.line.clear();
}

// For example, with 190 characters pending, a 15-character piece first sends the 190 out and then
// starts a new line.
void piece(Prog& p, const std::string& t) {
    if (!p.line.empty() && p.line.size() + t.size() > kLineLimit) end_line(p);
    p.line += t;
}

// An empty text still ends the line, which is how blank lines are written.
void line(Prog& p, const std::string& t) {
    piece(p, t);
    end_line(p);
}

// The earliest error wins. Building goes on, but nothing more is put to the stream.
void refuse(Prog& p) {
    if (!p.err) p.err = kBadName;
}

std::string base_name(const char* path) {
    std::string s = path ? path : "";
    size_t slash = s.find_last_of("\\/:");
    if (slash != std::string::npos) s = s.substr(slash + 1);
    size_t dot = s.find('.');
    if (dot != std::string::npos) s.resize(dot);
    return s;
}

// The assignment lines that fill a text variable.
void text_lines(Prog& p, const std::string& t, const std::string& var) {
    // The first line assigns and each later line appends with `var = var + "`. For example, AB,
    // CR, LF, C with ftext$ gives ftext$ = "AB" + CHR$(13) + CHR$(10) + "C".
    std::string l = var + " = \"";
    if (t.empty()) {
        line(p, l + "\"");
        return;
    }
    auto join = [&](const char* codes) { l += std::string("\" + ") + codes + " + \""; };
    for (size_t i = 0; i < t.size();) {
        // The count covers statement text after the opening quote, CHR$ joins included. Items are
        // added while it is at most 79, so the last item can carry a chunk past 80.
        size_t start = l.size();  // the chunk holds up to 80 characters
        while (l.size() - start <= 79 && i < t.size()) {
            unsigned char c = uint8_t(t[i]);
            // The CR CR LF soft break of a wrapped label is kept as one three-character join.
            if (c == '\r' && i + 2 < t.size() && t[i + 1] == '\r' && t[i + 2] == '\n') {
                join("CHR$(13) + CHR$(13) + CHR$(10)");
                i += 3;
            } else if (c == '\r' && i + 1 < t.size() && (t[i + 1] == '\n' || t[i + 1] == '\r')) {
                join("CHR$(13) + CHR$(10)");
                i += 2;
            } else if (c == '"') {
                l += '~';
                ++i;
            } else if (c < 32) {
                join(("CHR$(" + num(c) + ")").c_str());
                ++i;
            } else {
                l += char(c);
                ++i;
            }
        }
        line(p, l + "\"");
        // Every chunk after the first adds to what the variable already holds.
        l = var + " = " + var + " + \"";
    }
}

// A text in place: a literal, or the text variable filled before the line.
std::string text_arg(Prog& p, const std::string& t, const char* var, bool in_place) {
    // The variable lines go out at once, while the caller's statement is still pending in a local
    // string, so they come before the statement that names the variable.
    if (in_place && !has_control(t)) return literal(t);
    text_lines(p, t, var);
    return var;
}

// Builds field2 file2, an optional "*", " = ", an optional "*", then field1 file1. Bit 0x0002 puts
// the star after the second side and bit 0x0001 before the first. The text is still built when a
// name is refused.
std::string link_text(Prog& p, const FILELINK* l) {
    // The link stands inside a literal: every name must be a bare one.
    for (const char* n : {l->field1, l->file1, l->field2, l->file2})
        if (!bare_ok(n, false)) refuse(p);
    std::string t = std::string(l->field2) + fnameq(l->file2);
    if (l->flags & 0x0002) t += "*";
    t += " = ";
    if (l->flags & 0x0001) t += "*";
    return t + l->field1 + fnameq(l->file1);
}

// The "flinks$" lines for the links without an owning block, from `from`
// on; true when any was written.
bool link_lines(Prog& p, LISTNODE* from) {
    // Links whose block2 is set are skipped, as they are written with their block. Once a line
    // passes 80 characters it is closed, and the next link starts `flinks$ = flinks$ + " AND `.
    // Three short links A, B and C make flinks$ = "A AND B AND C".
    std::string l;
    bool any = false, open = false;
    for (LISTNODE* n = from; n; n = n->next) {
        auto* k = node_as<FILELINK>(n);
        if (k->block2) continue;
        if (!any)
            l = "flinks$ = \"" + link_text(p, k);
        else if (!open)
            l = "flinks$ = flinks$ + \" AND " + link_text(p, k);
        else
            l += " AND " + link_text(p, k);
        any = open = true;
        if (l.size() > 80) {
            line(p, l + "\"");
            open = false;
        }
    }
    if (open) line(p, l + "\"");
    return any;
}

// --- Attributes ----------------------------------------------------------------

uint16_t first_number(const FORMCONTEXT& c) {
    // Packs dmode bits and the alignment into the reader's first ATTR number. Bits 5 to 7 of dmode
    // count in 128s, and bit 0 is inverted. For example, dmode 0x09 with alignment 2 gives 64 + 32
    // = 96.
    uint16_t d = c.dmode;
    return uint16_t(((d & 0x08) ? 64 : 0) + ((d >> 5) & 7) * 128 + (c.alignment == 4 ? 16 : 0) +
                    (c.alignment == 2 ? 32 : 0) + ((d & 0x02) ? 1 : 0) + ((d & 0x10) ? 2 : 0) + ((d & 0x04) ? 4 : 0) +
                    ((d & 0x01) ? 0 : 8));
}

// dmode bits 8 and 9 give 8 and 32, and data-flag bits 0 and 1 give 2 and 4. Flag bit 2 is
// inverted, so all-zero input gives 16.
uint16_t second_number(const FORMCONTEXT& c, uint16_t flags) {
    uint16_t d = c.dmode;
    return uint16_t(((d & 0x100) ? 8 : 0) + ((d & 0x200) ? 32 : 0) + ((flags & 1) ? 2 : 0) + ((flags & 2) ? 4 : 0) +
                    ((flags & 4) ? 0 : 16));
}

// Decides whether a TEXT clause is needed. device is compared by value though it is written as 0
// or 1.
bool same_font(const FORMCONTEXT& a, const FORMCONTEXT& b) {
    return a.font.device == b.font.device && a.point_size == b.point_size &&
           a.font.pitch_family == b.font.pitch_family && a.font.charset == b.font.charset &&
           std::strcmp(a.font.face, b.font.face) == 0;
}

// With no object, every clause is written from `cur` as it stands, to set the baseline. With an
// object, `cur` is filled from it and only clauses that differ from `last` are written. `last`
// then becomes `cur`.
void attribute_lines(Prog& p, FORMHEAD* object) {
    FORMCONTEXT& c = *p.cur;
    const FORMCONTEXT& l = p.last.ctx;
    bool all = !object;
    uint16_t d = 0;
    // Non-data objects keep the last field, so they never cause a FIELD clause of their own.
    uint32_t field = p.last.field;
    if (object) {
        SETFORMCONTEXT(p.cur, p.f, object);
        if (DATAOBJECT* x = as_data(object)) {
            d = x->data_flags;
            // FIELD comes from the value with bit 15 cleared: the low 4 bits, bits 8 to 9, and the
            // high 16 bits.
            if (p.report) field = x->value & ~0x8000u;
        }
    }
    const char* set = p.report ? "SET REPORT" : "SET FORM";
    std::string a = set;
    // FG writes the pen, and adds the outline only when the outline changed or everything is
    // written.
    if (all || c.pen != l.pen || c.outline != l.outline) {
        a += " FG " + num(c.pen);
        if (all || c.outline != l.outline) a += "," + num(c.outline);
    }
    if (all || c.paper != l.paper) a += " BG " + num(c.paper);
    uint16_t n1 = first_number(c), n2 = second_number(c, d);
    // -1 means no ATTR clause. Each later test raises `upto`, so ATTR lists every number up to the
    // highest one that changed. A change only in pattern, for example, writes four numbers.
    int upto = all ? 5 : -1;
    if (first_number(l) != n1) upto = 0;
    if (second_number(l, p.last.data_flags) != n2) upto = 1;
    if (l.line_style != c.line_style) upto = 2;
    if (l.pattern != c.pattern) upto = 3;
    if (l.step != c.step) upto = 4;
    if (l.section1 != c.section1 || l.section2 != c.section2) upto = 5;
    if (upto >= 0) {
        const uint32_t v[6] = {n1, n2, c.line_style, c.pattern, c.step, c.section1};
        a += " ATTR ";
        for (int i = 0; i <= upto; ++i) a += (i ? "," : "") + num(v[i]);
        if (upto == 5) a += "," + num(c.section2);
    }
    if (all || field != p.last.field)
        a += " FIELD " + num(field & 15) + "," + num((field >> 8) & 3) + "," + num(field >> 16);
    // A line is written only when some clause followed the SET word.
    if (a.size() > std::strlen(set)) line(p, a);
    std::string b = set;
    // A font with an empty face gets no TEXT clause.
    if ((all || !same_font(c, l)) && c.font.face[0])
        b += " TEXT " + literal(std::string(c.font.face) + "," + num(c.point_size) + "," + num(c.font.device ? 1 : 0) +
                                "," + num(c.font.pitch_family) + "," + num(c.font.charset));
    static const struct {
        uint8_t bit;
        const char* clause;
    } kStyles[] = {{0x04, " UL "}, {0x01, " BF "}, {0x02, " IT "}};
    // Each changed style bit gets its own ON or OFF clause; with everything written, all three
    // appear.
    for (const auto& s : kStyles)
        if (all || ((c.text_attr ^ l.text_attr) & s.bit)) b += std::string(s.clause) + ((c.text_attr & s.bit) ? "ON" : "OFF");
    if (b.size() > std::strlen(set)) line(p, b);
    p.last.ctx = c;
    p.last.data_flags = d;
    p.last.field = field;
}

// --- Objects -------------------------------------------------------------------

std::string extent(uint16_t ppi, uint16_t from, uint16_t to) {
    // Converts the unit span to an inclusive pixel count, then back to units rounded up. With 96
    // ppi, from 0 to 999 gives pixels 0 to 95, a count of 96, and (96000 + 95) / 96 = 1000. A
    // reversed span gives 0.
    int a = to_px(ppi, from), b = to_px(ppi, to);
    return num(uint32_t((uint32_t(std::max(b - a + 1, 0)) * 1000u + ppi - 1) / ppi));
}

std::string coords(Prog& p, const FORMOBJECT* o) {
    return "," + num(o->rect.left) + "," + num(o->rect.top) + "," + extent(p.ppx, o->rect.left, o->rect.right) + "," +
           extent(p.ppy, o->rect.top, o->rect.bottom);
}

// Kind 10 is an option, 9 a check box and 8 a command. Text boxes, lists and combos are 7, or 6
// with a file name. Any other type sets kBadType when no error is held and writes nothing.
void data_line(Prog& p, DATAOBJECT* d) {
    uint16_t k;
    bool file = d->file_name && *d->file_name;
    switch (d->type) {
        case FT_OPTION: k = 10; break;
        case FT_CHECK: k = 9; break;
        case FT_COMMAND: k = 8; break;
        case FT_TEXTBOX:
        case FT_LIST:
        case FT_COMBO: k = file ? 6 : 7; break;
        default:
            if (!p.err) p.err = kBadType;
            return;
    }
    std::string field = d->field_name ? d->field_name : "";
    // Without a file name the field is a variable and may end in "$" or "%". With one it must be a
    // plain field name.
    if (!field.empty() && !bare_ok(field, !file)) refuse(p);
    if (file && !fnameq_ok(d->file_name)) refuse(p);
    std::string s = "ADD FORM " + num(k) + coords(p, d) + "," + field;
    // A subscript is written only for variables outside blocks.
    if (!file && d->element >= 0 && !(d->data_flags & DF_MEMBER)) s += "(" + num(uint32_t(d->element)) + ")";
    if (file) s += fnameq(d->file_name);
    s += "," + num(d->data_number);
    std::string caption = d->data && d->formula_len ? std::string(static_cast<const char*>(d->data), d->formula_len) : "";
    // Both caption and string are cut at their first NUL.
    caption.resize(strnlen(caption.c_str(), caption.size()));
    if (!caption.empty()) {
        s += ",";
        if (d->type == FT_CHECK) {
            // A check box caption splits at its first "~" into two texts. Without a "~", both
            // texts are the whole caption.
            size_t tilde = caption.find('~');
            std::string a = tilde == std::string::npos ? caption : caption.substr(0, tilde);
            std::string b = tilde == std::string::npos ? caption : caption.substr(tilde + 1);
            bool in_place = caption.size() < 81 && !has_control(caption);
            s += text_arg(p, a, "ftext$", in_place) + "," + text_arg(p, b, "ftext1$", in_place);
        } else {
            s += text_arg(p, caption, "ftext$", caption.size() < 81);
        }
    }
    std::string str = d->string && d->str_len ? std::string(d->string, strnlen(d->string, d->str_len)) : "";
    if (k != 6 && !str.empty()) {
        // With no caption, empty literals hold its places so the string still lands in its own
        // position: two for a check box, one otherwise.
        if (caption.empty()) s += d->type == FT_CHECK ? ",\"\",\"\"" : ",\"\"";
        s += ",";
        // The string stands in place when the statement plus the string stays under 81 characters,
        // or when the string is under 10 characters.
        s += text_arg(p, str, "ftext2$", s.size() + str.size() < 81 || str.size() < 11);
    }
    line(p, s);
}

void object_line(Prog& p, FORMOBJECT* o) {
    attribute_lines(p, o);
    std::string s = "ADD FORM ";
    switch (o->type) {
        case FT_RECTANGLE: s += "1" + coords(p, o); break;
        case FT_ELLIPSE: s += "0" + coords(p, o); break;
        case FT_LINE:
            s += "3," + num(o->rect.left) + "," + num(o->rect.top) + "," + num(o->rect.right) + "," +
                 num(o->rect.bottom) + ",2";
            break;
        case FT_IMAGE: {
            auto* img = static_cast<IMAGEOBJECT*>(o);
            char letters[10] = {};
            image_letters(img->image_options, letters);
            std::string t = std::string(img->directory) + img->file;
            // The image's option letters follow its path after a comma inside the same literal.
            if (letters[0]) t += std::string(",") + letters;
            s += "4" + coords(p, o) + "," + literal(t);
            break;
        }
        case FT_LABEL: {
            auto* l = static_cast<LABELOBJECT*>(o);
            std::string t = l->data ? std::string(static_cast<const char*>(l->data), l->text_len) : "";
            t.resize(strnlen(t.c_str(), t.size()));
            // A label with a CR, or over 80 characters, goes through ftext$ lines.
            s += "5" + coords(p, o) + "," + text_arg(p, t, "ftext$", t.size() <= 80 && t.find('\r') == std::string::npos);
            break;
        }
        default:
            // Types that are neither shapes nor data leave only their attribute lines.
            if (DATAOBJECT* d = as_data(o)) return data_line(p, d);
            return;
    }
    line(p, s);
}

bool is_written(const Prog& p, uint16_t n) { return std::find(p.written.begin(), p.written.end(), n) != p.written.end(); }

// Used to reach a parent block through one of its objects; null when the page holds no member of
// the block.
DATAOBJECT* first_member(DETAILBLOCK* b) {
    for (FORMOBJECT* o = first_obj(b->page); o; o = next_obj(o))
        if (DATAOBJECT* d = as_data(o))
            if (d->block_number == b->number && (d->data_flags & DF_MEMBER)) return d;
    return nullptr;
}

void block_lines(Prog& p, DETAILBLOCK* b, DATAOBJECT* from) {
    // The block is recorded before anything else, so replicate passes over its other objects.
    p.written.push_back(b->number);
    // This changes the block record itself: with bit 0x0020 set, bit 0x0040 is cleared, so the
    // last argument is written 0.
    if (b->flags & 0x0020) b->flags &= uint16_t(~0x0040);
    // The scroll-bar argument is 2 for right, 1 for left and 0 for neither; right wins when both
    // flags are set.
    std::string s = "ADD FORM REPLICATE " + literal(b->name ? b->name : "") + "," + num(b->rows) + "," +
                    num(b->columns) + "," + num(b->row_offset) + "," + num(b->col_offset) + "," +
                    num((b->flags & DB_BARRIGHT) ? 2 : (b->flags & DB_BARLEFT) ? 1 : 0) + "," + num(b->sbar_offset) +
                    "," + num((b->flags & DB_ACROSS) ? 1 : 0) + "," + num((b->flags & 0x0020) ? 1 : 0) + "," +
                    num((b->flags & 0x0040) ? 1 : 0);
    DETAILBLOCK* parent = b->parent ? find_block(p.f, b->parent) : nullptr;
    LISTNODE* own = b->links ? b->links->first : nullptr;
    // With a parent and links of its own, the first of those links follows TO and USING and the
    // rest go to flinks$. Otherwise the first form link naming this block as block2 is used.
    if (parent && own) {
        s += " TO " + literal(parent->name ? parent->name : "") + " USING " + link_text(p, node_as<FILELINK>(own));
        own = own->next;
    } else {
        for (LISTNODE* n = p.f->links.first; n; n = n->next)
            if (node_as<FILELINK>(n)->block2 == b->number) {
                s += " USING " + link_text(p, node_as<FILELINK>(n));
                break;
            }
    }
    if (link_lines(p, own)) s += " WHERE $flinks$";
    if (b->sort[0]) {
        // The sort text is split at its first dot into field and file.
        std::string sort = b->sort;
        size_t dot = sort.find('.');
        std::string field = sort.substr(0, dot);
        if (!bare_ok(field, false)) refuse(p);
        s += " ORDER " + field;
        if (dot != std::string::npos) {
            std::string file = sort.substr(dot + 1);
            if (!fnameq_ok(file)) refuse(p);
            s += fnameq(file);
        }
        if (b->flags & DB_DESCENDING) s += " DESCENDING";
    }
    line(p, s);
    // Masters are written from the given object onward in page order, each with its attributes,
    // before END REPLICATE.
    for (FORMOBJECT* o = from; o; o = next_obj(o))
        if (DATAOBJECT* d = as_data(o))
            if (d->block_number == b->number && (d->data_flags & DF_MASTER)) {
                attribute_lines(p, d);
                data_line(p, d);
            }
    line(p, "END REPLICATE");
}

// A data object of a block: its block, parents first; objects of blocks
// already written are passed over.
void replicate(Prog& p, DATAOBJECT* d) {
    // Climbs from the object's block to the highest ancestor not yet written, writes it, then
    // returns to the starting object in `met` and climbs again. With block C under an unwritten A:
    // one pass reaches A's member, the next writes A and returns, and the third writes C. Passes
    // are bounded by the block count plus two.
    DATAOBJECT* met = nullptr;
    DATAOBJECT* at = d;
    for (uint32_t guard = 0; guard <= p.f->blocks.count + 1 && !p.err; ++guard) {
        DETAILBLOCK* b = nullptr;
        // A block that can't be found stops the whole write with FINDDB's error.
        if (uint16_t e = FINDDB(p.f, at->block_number, nullptr, &b)) {
            p.err = e;
            return;
        }
        if (is_written(p, b->number)) return;
        if (b->parent && !is_written(p, b->parent)) {
            DETAILBLOCK* parent = find_block(p.f, b->parent);
            DATAOBJECT* m = parent ? first_member(parent) : nullptr;
            // A parent that is missing or has no members ends the write with kBadType.
            if (!m) {
                p.err = kBadType;
                return;
            }
            if (!met) met = at;
            at = m;
            continue;
        }
        block_lines(p, b, at);
        if (!met) return;
        at = met;
        met = nullptr;
    }
}

void page_lines(Prog& p, PAGERECORD* page) {
    // Objects go in list order. Block objects go through replicate, which writes their block the
    // first time and passes over the rest. The loop stops at the first error.
    for (FORMOBJECT* o = first_obj(page); o && !p.err; o = next_obj(o)) {
        DATAOBJECT* d = as_data(o);
        if (d && d->block_number)
            replicate(p, d);
        else
            object_line(p, o);
    }
}

void variable_lines(Prog& p) {
    // Only variables are collected: objects with a field name, no file name, and that are not
    // block copies. Names compare without case, and each keeps the largest dimension. A, element
    // 3, and a, element 5, give ERASE "A" and GLOBAL A(5). Element 0 counts as 1; members and
    // negative elements count as 0.
    std::vector<std::pair<std::string, uint32_t>> names;
    for (DATAOBJECT* d : data_objects(p.f)) {
        if ((d->file_name && *d->file_name) || !d->field_name || !*d->field_name) continue;
        if ((d->data_flags & DF_MEMBER) && !(d->data_flags & DF_MASTER)) continue;
        if (!bare_ok(d->field_name, true)) refuse(p);
        uint32_t dim = (d->element < 0 || (d->data_flags & DF_MEMBER)) ? 0 : d->element == 0 ? 1 : uint32_t(d->element);
        auto it = std::find_if(names.begin(), names.end(),
                               [&](const auto& n) { return STRCOMPAREI(n.first.c_str(), d->field_name) == 0; });
        if (it == names.end())
            names.emplace_back(d->field_name, dim);
        else
            it->second = std::max(it->second, dim);
    }
    if (names.empty()) return;
    // ERASE lines name the variables as literals, and GLOBAL lines name them bare. Dimensions are
    // added only for forms. A line is sent once an item takes it past 80 characters.
    for (int kind = 0; kind < 2; ++kind) {
        const std::string head = kind ? "GLOBAL " : "ERASE ";
        std::string l = head;
        for (const auto& [name, dim] : names) {
            std::string item = kind ? name : literal(name);
            if (kind && dim && !p.report) item += "(" + num(dim) + ")";
            l += (l.size() > head.size() ? "," : "") + item;
            if (l.size() > 80) {
                line(p, l);
                l = head;
            }
        }
        if (l.size() > head.size()) line(p, l);
    }
}

void program(Prog& p, const char* file) {
    // A SUB main calls a SUB named after the program file's base name, which opens the files,
    // creates the form, sets variables and baseline attributes, and writes each page's objects.
    FORMRECORD* f = p.f;
    std::string n = base_name(file);
    line(p, "SUB main()");
    line(p, "    CALL " + n + "()");
    line(p, "    END SUB");
    line(p, "");
    line(p, "SUB " + n + "()");
    for (LISTNODE* x = f->files.first; x; x = x->next) {
        auto* fe = node_as<FORMFILEENTRY>(x);
        std::string s = "OPEN FILE ";
        // SHARE is added only when file bit 0x0001 is clear; bits 0x0004 and 0x0008 add 4 and 2.
        // Bit 0x0020 appends ".DBF".
        if (!(fe->file_flags & 0x0001))
            s += "SHARE," + num(((fe->file_flags & 0x0004) ? 4 : 0) + ((fe->file_flags & 0x0008) ? 2 : 0)) + " ";
        line(p, s + literal(std::string(fe->directory) + fe->name + ((fe->file_flags & 0x0020) ? ".DBF" : "")));
    }
    if (f->files.first) {
        if (f->links.first) line(p, "FILE " + literal(node_as<FILELINK>(f->links.first)->file1));
        line(p, "");
    }
    line(p, p.report ? "SET REPORT USING 3" : "SET FORM USING 3");
    PAGERECORD* first = first_page(f);
    std::string name = base_name(f->form_name);
    // The size is one more than the first page's stored width and height. An empty name becomes
    // UNTITLED.
    std::string s = std::string(p.report ? "CREATE REPORT " : "CREATE FORM ") + literal(name.empty() ? "UNTITLED" : name) +
                    "," + num(first ? first->width + 1u : 0) + "," + num(first ? first->height + 1u : 0);
    if (first && first->page_name[0]) s += "," + literal(first->page_name);
    // Form-level links are written only for forms, not reports.
    if (!p.report && f->links.first && link_lines(p, f->links.first)) s += " WHERE $flinks$";
    line(p, s);
    variable_lines(p);
    attribute_lines(p, nullptr);
    line(p, "");
    if (first) page_lines(p, first);
    // Later pages are skipped once an error is held.
    for (PAGERECORD* pg = first ? next_page(first) : nullptr; pg && !p.err; pg = next_page(pg)) {
        line(p, "");
        std::string c = "CREATE PAGE ";
        if (pg->page_name[0]) c += literal(pg->page_name) + ",";
        line(p, c + num(pg->width + 1u) + "," + num(pg->height + 1u));
        line(p, "");
        page_lines(p, pg);
    }
    line(p, "");
    // Forms end by showing form 1, after SELECT FORM FIRST when files were opened.
    if (!p.report) line(p, std::string(f->files.first ? "SELECT FORM FIRST :" : "") + "FORM 1");
    line(p, "END SUB");
}

}  // namespace
}  // namespace qxform

using namespace qxform;

QX_EXPORT uint16_t SAVEFPROC(FORMCONTEXT* ctx, FORMRECORD* form, const char* file) {
    if (!form || !file || !file[0]) return kBadParam;
    if (form->type != FT_FORM) return kBadType;
    // A host notification handler takes the save over: its answer is returned and nothing is
    // written here.
    if (ctx && ctx->notify) return ctx->notify(form, file, 32, 0);
    Prog p;
    p.f = form;
    p.report = form->flags & FF_REPORT;
    p.ppx = screen_ppi_x();
    p.ppy = screen_ppi_y();
    // One context is refilled for each object. The second only seeds `last` with default
    // attributes and is released at once; on a failed allocation, whichever one was obtained is
    // released.
    p.cur = GETFORMCONTEXT(nullptr, form->heap);
    FORMCONTEXT* defaults = GETFORMCONTEXT(nullptr, form->heap);
    if (!p.cur || !defaults) {
        if (p.cur) RELEASEFORMCONTEXT(p.cur);
        if (defaults) RELEASEFORMCONTEXT(defaults);
        return kNoMemory;
    }
    p.last.ctx = *defaults;
    RELEASEFORMCONTEXT(defaults);
    // blocks_ready runs before any statement is built.
    blocks_ready(form);
    stream_setup(&p.s, ctx, form, nullptr, 0);
    uint16_t e = open_write(&p.s, file);
    if (!e) {
        program(p, file);
        // close_write receives the held error, so a refused name or failed put leaves the file as
        // it was.
        e = close_write(&p.s, p.err);
    }
    // `cur` is released on every path past the allocation, including a failed open.
    RELEASEFORMCONTEXT(p.cur);
    return e;
}
