// Filters and the selection of records by condition: the filter a WHERE
// clause sets, the key range scanned from its top-level AND conjuncts, and
// reading the next record that satisfies it.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "records/records.h"
#include "interp/convert.h"
#include "interp/crunched.h"
#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/interp.h"
#include "interp/filestmts.h"
#include "interp/services.h"
#include "interp/shellport.h"
#include "qx/exprcrunch.h"
#include "qx/fe_expr.h"
#include "qx/fe_recordops.h"
#include "qx/hostcallbacks.h"
#include "qx/msgnum.h"
#include "qx/query.h"
#include "qx/reftable.h"
#include "qx/util_string.h"
#include "qx/appstate.h"

using namespace qx::interp;

namespace qx::interp {

// Called by TESTFILECONDITION, when set, just before each evaluation of a file's filter.
void (*g_selection_test_hook)(FILEOBJECT* file) = nullptr;

namespace {

// Filters by file. A file's filter counts only while its condition byte is
// set: a new file object starts with it clear, so an entry left by a closed
// file whose address is reused is never read.
std::unordered_map<FILEOBJECT*, std::string>& filters() {
    static std::unordered_map<FILEOBJECT*, std::string> map;
    return map;
}

// Read flags of a navigation code: the lock bits, and the discard of a new
// record left behind.
uint32_t read_flags(uint16_t mode) {
    // Only the RD_LOCK bits of mode pass through; the navigation code is added by the caller.
    uint32_t flags = 0x10000u | (mode & RD_LOCK);
    if (mode & 0x0200) flags |= RR_NO_COUNT;
    return flags;
}

// The range bits that give a lower bound (=, >, >=, LIKE) and an upper bound (<, <=, LIKE), as
// record_comparison sets them.
constexpr uint16_t kLowerBits = 1 | 16 | 32 | 256;
constexpr uint16_t kUpperBits = 64 | 128 | 256;

}  // namespace

std::string file_filter(FILEOBJECT* file) {
    if (!file || !file->host.condition) return {};
    auto it = filters().find(file);
    return it == filters().end() ? std::string() : it->second;
}

void set_file_filter(FILEOBJECT* file, const std::string& crunched) {
    if (!file) return;
    // The range is zeroed for every new filter and for removal, so SCANCONDFIELDS rebuilds it from
    // nothing and no bound of an older filter survives.
    std::memset(&file->host.range, 0, sizeof file->host.range);
    if (crunched.empty()) {
        filters().erase(file);
        file->host.condition = 0;
        return;
    }
    std::string& text = filters()[file];
    text = crunched;
    file->host.condition = 1;
    // The scan gets a copy because eval_compare_value writes a temporary terminator into the text
    // it reads; flags 0 and no link list fill host.range only.
    std::string scanned = text;
    SCANCONDFIELDS(scanned.data(), 0, nullptr);
}

}  // namespace qx::interp

namespace {

bool upper_letter(uint8_t c) { return NATCLASSTABLE[c] & CHARCLASS_UPPER; }
bool lower_letter(uint8_t c) { return NATCLASSTABLE[c] & CHARCLASS_LOWER; }

// Stores a key text (at most 31 characters) into a key buffer.
void put_key(char* key, uint8_t* length, const std::string& text) {
    const size_t n = text.size() < 31 ? text.size() : 31;
    std::memcpy(key, text.data(), n);
    key[n] = 0;
    *length = static_cast<uint8_t>(n);
}

void bump_last(char* key, uint8_t length) {
    // Raises the last byte by one, so "AB" becomes "AC", a limit just above every key beginning
    // with "AB"; an empty key or a last byte of 0xFF is left unchanged.
    if (length && static_cast<uint8_t>(key[length - 1]) != 0xFF) ++key[length - 1];
}

// A key image of a number or date value of the key field into key.
bool number_key(FIELDREC* field, const DMLVALUE& value, char* key, uint8_t* length) {
    uint8_t bytes[KEYIMAGE_MAX];
    KEYIMAGE image{0, bytes};
    // The stored length is one less than the image's; bound_image appends a 0 byte and adds the
    // one back, so an image of 5 bytes is kept as 4 and rebuilt as 5.
    if (!field->index || FILEKEYFROMVALUE(field->index, &value, &image) || image.length < 2 || image.length > 31)
        return false;
    std::memcpy(key, bytes, image.length);
    *length = static_cast<uint8_t>(image.length - 1);
    return true;
}

// Evaluates the value side of a comparison from *p to the end of its
// conjunct into value; false when it cannot be used.
bool eval_compare_value(char** p, DMLVALUE* value, std::string* text) {
    char* q = *p;
    int depth = 0;
    // The scan stops at an AND or OR outside brackets; quoted texts are skipped whole, and any
    // field, variable or late-bound reference makes the value unusable, since it must be a
    // constant.
    while (*q) {
        if (*q == '"') {
            ++q;
            while (*q && *q != '"') ++q;
            if (*q) ++q;
            continue;
        }
        if (*q == '(') ++depth;
        if (*q == ')') --depth;
        const auto* b = reinterpret_cast<const uint8_t*>(q);
        if (b[0] == kTokenLead && b[1] != 0) {
            if (b[1] == kRefField || b[1] == kRefQualField || b[1] == kRefVariable || b[1] == kRefLateBound)
                return false;
            const uint16_t t = token_at(q);
            if (depth <= 0 && (t == TK_AND || t == TK_OR)) break;
        }
        q = const_cast<char*>(next_element(q));
    }
    // A temporary terminator limits the evaluation to this value; the byte is put back before the
    // error is checked, so the text is restored on both paths.
    const char saved = *q;
    *q = 0;
    const uint16_t error = TRYEVALEXPR(const_cast<const char**>(p));
    *q = saved;
    if (error) return false;
    // A value followed by OR is one of several alternatives, so it cannot bound the range.
    if (token_at(q) == TK_OR) return false;
    *value = *g_eval.sp;
    if (value->type == DML_TEXT) {
        // The text is copied into the caller's string, so the value does not point into the
        // evaluator's stack.
        text->assign(value->v.str.text, value->v.str.len);
        value->v.str.text = text->data();
    }
    *p = q;
    return true;
}

// Merges a comparison of the key field with a value into the range.
void record_comparison(SELRANGE& r, FIELDREC* field, uint16_t op, DMLVALUE value) {
    // A range holds one key field; comparisons of other fields are ignored.
    if (r.key_field && r.key_field != field) return;
    uint16_t bit = 0;
    switch (op) {
    case TK_EQ: bit = 1; break;
    case TK_GT: bit = 16; break;
    case TK_GE: bit = 32; break;
    case TK_LT: bit = 64; break;
    case TK_LE: bit = 128; break;
    case TK_LIKE: bit = 256; break;
    default: return;
    }
    // Once a key field is set, a second = or LIKE is ignored, and a bound on one side is taken
    // only when the range already has one on the other: for "A > 5 AND A < 9" both count, for "A >
    // 5 AND A > 7" the second is dropped.
    if (r.key_field) {
        if (bit == 1 || bit == 256) return;
        if ((bit & (16 | 32)) && !(r.bits & (64 | 128))) return;
        if ((bit & (64 | 128)) && !(r.bits & (16 | 32))) return;
    }
    char converted[256];
    // A value that cannot be converted to the field's type leaves the range unchanged.
    if (FILECONVERTVALUE(&value, field, converted)) return;
    const bool is_text = (field->attr & FA_TYPEMASK) == FA_TEXT;
    std::string text = is_text ? std::string(value.v.str.text ? value.v.str.text : "", value.v.str.len) : "";
    // Built in a copy and stored only at the end, so every early return leaves r as it was.
    SELRANGE next = r;
    if (bit == 1) {
        if (is_text) {
            put_key(next.lower_key, &next.lower_key_length, text);
            std::memcpy(next.upper_key, next.lower_key, sizeof next.upper_key);
            next.upper_key_length = next.lower_key_length;
            // put_key keeps at most 31 characters, so a longer text turns the equality into a
            // prefix range: the bit becomes LIKE and the upper key is bumped.
            if (text.size() >= 32) {
                bit = 256;
                bump_last(next.upper_key, next.upper_key_length);
            }
        } else if (!number_key(field, value, next.lower_key, &next.lower_key_length)) {
            return;
        } else {
            std::memcpy(next.upper_key, next.lower_key, sizeof next.upper_key);
            next.upper_key_length = next.lower_key_length;
        }
        next.lower = next.upper = value;
    } else if (bit & (16 | 32)) {
        if (is_text) {
            // A lower text bound beginning with an uppercase letter is not used, and uppercase
            // letters inside the key are replaced by '`'.
            if (!text.empty() && upper_letter(static_cast<uint8_t>(text[0]))) return;
            std::string key = text.substr(0, 31);
            for (char& c : key)
                if (upper_letter(static_cast<uint8_t>(c))) c = '`';
            put_key(next.lower_key, &next.lower_key_length, key);
        } else if (!number_key(field, value, next.lower_key, &next.lower_key_length)) {
            return;
        }
        next.lower = value;
        // The earlier > or >= bit is cleared, so only the new lower bound's bit remains.
        next.bits = static_cast<uint16_t>(next.bits & ~(16 | 32));
    } else if (bit & (64 | 128)) {
        if (is_text) {
            // An upper text bound beginning with a lowercase letter is not used; lowercase letters
            // become '{', others go through the case-swap table.
            if (!text.empty() && lower_letter(static_cast<uint8_t>(text[0]))) return;
            std::string key = text.substr(0, 31);
            for (char& c : key) {
                const auto u = static_cast<uint8_t>(c);
                c = lower_letter(u) ? '{' : static_cast<char>(NATCASESWAPTABLE[u]);
            }
            put_key(next.upper_key, &next.upper_key_length, key);
            // For <=, or a key cut at 31 characters, the last byte is bumped so that keys equal to
            // the value, or longer ones beginning with it, still fall below the limit.
            if (bit == 128 || text.size() >= 31) bump_last(next.upper_key, next.upper_key_length);
        } else {
            if (!number_key(field, value, next.upper_key, &next.upper_key_length)) return;
            // For <= on a number, a 0x01 byte is appended so a key equal to the value sorts below
            // the limit.
            if (bit == 128 && next.upper_key_length < 31) {
                next.upper_key[next.upper_key_length++] = 0x01;
                next.upper_key[next.upper_key_length] = 0;
            }
        }
        next.upper = value;
        next.bits = static_cast<uint16_t>(next.bits & ~(64 | 128));
    } else {
        // LIKE: the pattern's beginning up to its first wildcard bounds
        // both sides (keys that begin with it).
        if (!is_text || (field->file->share & (SH_DBASE | SH_SQL))) return;
        std::string head = text;
        // A leading '|' leaves only the character after it; the head is then cut at the first
        // wildcard and at 31 characters, so "AB*C" gives lower "AB" and upper "AC".
        if (!head.empty() && head[0] == '|') head = head.substr(1, 1);
        head = head.substr(0, std::min<size_t>(head.find_first_of("*?[#|"), 31));
        // A pattern that begins with a wildcard gives no bound.
        if (head.empty()) return;
        put_key(next.lower_key, &next.lower_key_length, head);
        put_key(next.upper_key, &next.upper_key_length, head);
        bump_last(next.upper_key, next.upper_key_length);
        next.lower = next.upper = value;
    }
    next.key_field = field;
    next.bits = static_cast<uint16_t>(next.bits | bit);
    // Text bounds point at their key texts.
    if (is_text) {
        next.lower.type = next.upper.type = DML_TEXT;
        next.lower.v.str.text = nullptr;
        next.upper.v.str.text = nullptr;
        next.lower.v.str.len = next.lower_key_length;
        next.upper.v.str.len = next.upper_key_length;
    }
    r = next;
    if (is_text) {
        r.lower.v.str.text = r.lower_key;
        r.upper.v.str.text = r.upper_key;
    }
}

bool key_field_is_current(FILEOBJECT* file, const SELRANGE& r) {
    // The range is used only when the file's current index is keyed on the range's field and the
    // file is neither dBASE nor SQL.
    return r.key_field && file->current_index && file->current_index->key_field == r.key_field &&
           !(file->share & (SH_DBASE | SH_SQL));
}

// Key image of a bound: texts through the engine, numbers as kept.
const KEYIMAGE* bound_image(FILEOBJECT* file, const SELRANGE& r, bool upper, KEYIMAGE* image) {
    const char* key = upper ? r.upper_key : r.lower_key;
    const uint8_t length = upper ? r.upper_key_length : r.lower_key_length;
    // A text bound is turned into a key by the engine from its key text; a number bound is already
    // an image without its last byte, so a 0 byte is appended.
    if ((r.key_field->attr & FA_TYPEMASK) == FA_TEXT) {
        DMLVALUE v{};
        v.type = DML_TEXT;
        v.v.str.text = const_cast<char*>(key);
        v.v.str.len = length;
        return FILEKEYFROMVALUE(file->current_index, &v, image) ? nullptr : image;
    }
    std::memcpy(image->bytes, key, length);
    image->bytes[length] = 0;
    image->length = static_cast<uint16_t>(length + 1);
    return image;
}

// Adds a file to the list of linked files once.
void add_linked(LISTHEAD* links, FILEOBJECT* file) {
    if (!links) return;
    // The list is searched first, so each file appears at most once.
    for (LISTNODE* n = links->first; n; n = n->next)
        if (reinterpret_cast<QFILENODE*>(n)->file == file) return;
    LISTNODE* node = nullptr;
    if (LISTADDNODE(links, nullptr, links->last, &node) || !node) RAISEERROR(qx::msg::kInsufficientMemory);
    reinterpret_cast<QFILENODE*>(node)->file = file;
}

// field = other: the file whose index serves its side records the link.
void link_files(FIELDREC* field, FIELDREC* other, LISTHEAD* links) {
    add_linked(links, field->file);
    add_linked(links, other->file);
    // On each side, the field's index becomes the file's link only when the field has an index and
    // the file has no link index yet; the first link found is kept.
    for (auto [mine, theirs] : {std::pair{field, other}, std::pair{other, field}}) {
        SELLINK& link = mine->file->host.link;
        if (!mine->index || link.index) continue;
        link.index = mine->index;
        link.field = mine;
        link.other_field = theirs;
    }
}

// The change decision of a field for MARKCHANGEDINDEXES: a calculated field
// is changed when a field its calculation reads is changed.
constexpr uint8_t kMarkChanged = 0x02;
constexpr uint8_t kMarkSeen = 0x04;

bool field_changed(FIELDREC* field);

bool tree_reads_changed(const EXPRNODE* node) {
    // Walks a node's siblings and descends into the first child of field elements, indexed
    // variables, functions and operators; a field element's own field is checked too.
    for (; node; node = node->next) {
        if (node->kind == EXPR_FIELD && field_changed(node->u.field)) return true;
        if (node->kind == EXPR_FIELD_ELEMENT && field_changed(node->u.op.field)) return true;
        if ((node->kind == EXPR_FIELD_ELEMENT || node->kind == EXPR_VARIABLE_INDEXED || node->kind == EXPR_FUNCTION ||
             node->kind == EXPR_OPERATOR) &&
            tree_reads_changed(node->u.op.first))
            return true;
    }
    return false;
}

bool field_changed(FIELDREC* field) {
    if (!field) return false;
    // A field already marked keeps its answer and is not parsed again.
    if (field->flags & (kMarkChanged | kMarkSeen)) return field->flags & kMarkChanged;
    FILESESSION* s = field->file ? field->file->session : nullptr;
    if (!(field->attr & FA_CALCULATED) || !field->texts[0] || !s || !s->parse) {
        field->flags |= kMarkSeen;
        return false;
    }
    field->flags |= kMarkSeen;
    PARSETREE tree{};
    bool changed = false;
    // The tree is examined only when parse returns 0, and freed only when the session offers
    // parse_free.
    if (s->parse(field->texts[0], &tree) == 0) {
        changed = tree_reads_changed(tree.root);
        if (s->parse_free) s->parse_free(&tree);
    }
    if (changed) field->flags = static_cast<uint8_t>((field->flags & ~kMarkSeen) | kMarkChanged);
    return changed;
}

template <typename F>
void for_each_file(LISTHEAD* files, F&& f) {
    for (LISTNODE* n = files ? files->first : nullptr; n; n = n->next)
        if (FILEOBJECT* file = reinterpret_cast<QFILENODE*>(n)->file) f(file);
}

}  // namespace

extern "C" {

void CLEARCHANGEMARKS(LISTHEAD* files) {
    for_each_file(files, [](FILEOBJECT* file) {
        for (LISTNODE* n = file->fields.first; n; n = n->next) {
            auto* field = reinterpret_cast<FIELDREC*>(n);
            // Both marks are cleared, so the next MARKCHANGEDINDEXES decides every field afresh.
            field->flags = static_cast<uint8_t>(field->flags & ~(kMarkChanged | kMarkSeen));
        }
    });
}

void MARKCHANGEDINDEXES(LISTHEAD* files) {
    for_each_file(files, [](FILEOBJECT* file) {
        for (LISTNODE* n = file->indexes.first; n; n = n->next) {
            auto* index = reinterpret_cast<INDEXREC*>(n);
            // Ends with 0x20 set on exactly the indexes whose key field is changed.
            index->flags |= 0x20;
            if (!field_changed(index->key_field)) index->flags = static_cast<uint16_t>(index->flags & ~0x20);
        }
    });
}

void SCANCONDFIELDS(char* condition, uint16_t flags, LISTHEAD* links) {
    if (!condition) return;
    char* p = condition;
    bool conjunct_start = true;
    // With flags set, comparisons fill join_range and field = field of two files links them; with
    // flags 0 only host.range is filled.
    while (*p) {
        if (*p == '"') {
            ++p;
            while (*p && *p != '"') ++p;
            if (*p) ++p;
            conjunct_start = false;
            continue;
        }
        // The scan stops at the first bracket, so comparisons inside or after one add nothing.
        if (*p == '(') return;
        const auto* b = reinterpret_cast<const uint8_t*>(p);
        if (b[0] != kTokenLead || b[1] == 0) {
            ++p;
            continue;
        }
        if (b[1] == kRefVariable) {
            p += kRefSize;
            continue;
        }
        if (b[1] == kRefField || b[1] == kRefQualField) {
            auto* field = static_cast<FIELDREC*>(reference_at(p, QXREF_FIELD));
            p += kRefSize;
            // An unknown field or a dBASE file ends the scan.
            if (!field || !field->file) return;
            if (field->file->share & SH_DBASE) return;
            int size = 0;
            const uint16_t op = token_at(p, &size);
            // Only a comparison at the start of a conjunct counts: in "A = 1 AND B > 2" both do,
            // in "X + A = 1" none does.
            if (conjunct_start && op && (op == TK_EQ || op == TK_GE || op == TK_GT || op == TK_LE || op == TK_LT ||
                                         op == TK_LIKE)) {
                p += size;
                const uint16_t next = token_at(p);
                FIELDREC* other = (flags && op == TK_EQ && (next == kRefField || next == kRefQualField))
                                      ? static_cast<FIELDREC*>(reference_at(p, QXREF_FIELD))
                                      : nullptr;
                if (other && other->file && other->file != field->file) {
                    p += kRefSize;
                    link_files(field, other, links);
                } else if (field->index) {
                    DMLVALUE value{};
                    std::string text;
                    if (eval_compare_value(&p, &value, &text)) {
                        FILEOBJECT* owner = field->file;
                        SELRANGE& r = flags ? owner->host.join_range : owner->host.range;
                        const uint16_t before = r.bits;
                        const FIELDREC* before_field = r.key_field;
                        record_comparison(r, field, op, value);
                        // When the comparison changed the range, the link's other field is
                        // dropped.
                        if (r.bits != before || r.key_field != before_field) owner->host.link.other_field = nullptr;
                    }
                }
            }
            conjunct_start = false;
            continue;
        }
        int size = 0;
        const uint16_t t = token_at(p, &size);
        // AND starts a new conjunct and the token classes listed continue the current one; any
        // other token below 80 ends the scan, and higher ones are stepped over unchanged.
        if (t == TK_AND) {
            conjunct_start = true;
        } else if (t <= 11 || (t >= 14 && t <= 75)) {
            conjunct_start = false;
        } else if (t < 80) {
            return;
        }
        p = const_cast<char*>(next_element(p));
    }
}

int16_t COMPAREWITHBOUND(uint16_t pattern, const DMLVALUE* bound, FILEOBJECT* file) {
    FIELDREC* field = file->host.range.key_field;
    if (!field || !bound) return 0;
    DMLVALUE value{};
    if (FIELDTOVALUE(&value, field, 0)) return 0;
    if ((field->attr & FA_TYPEMASK) == FA_TEXT) {
        std::string key(value.v.str.text ? value.v.str.text : "", value.v.str.len);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        const std::string b(bound->v.str.text ? bound->v.str.text : "", bound->v.str.len);
        if (key.empty() && b == "\x01") return 0;
        // For LIKE the whole texts are compared ignoring case; otherwise the key is padded with
        // zero bytes and compared over the bound's length only, so key "ABCD" with bound "AB"
        // answers 0.
        if (pattern) return STRCOMPAREI(key.c_str(), b.c_str());
        key.resize(b.size() > key.size() ? b.size() : key.size(), 0);
        return COMPARENOCASE(key.c_str(), b.c_str(), static_cast<uint16_t>(b.size()));
    }
    auto number = [](const DMLVALUE& v) -> double {
        switch (v.type) {
        case DML_INTEGER: return v.v.i16;
        case DML_LONG:
        case DML_DATE:
        case DML_TIME: return v.v.i32;
        case DML_FLOAT: return v.v.real;
        default: return 0;
        }
    };
    // Numbers, dates and times are compared as doubles; any other type counts as 0.
    const double k = number(value), b = number(*bound);
    return k > b ? 1 : k < b ? -1 : 0;
}

uint16_t READINRANGE(uint16_t mode, uint16_t option, const KEYIMAGE* key, FILEOBJECT* file) {
    (void)option;
    INDEXREC* index = file->current_index;
    const uint32_t flags = read_flags(mode);
    const uint16_t code = mode & 0x7F;
    const SELRANGE& r = file->host.range;
    // A read with an explicit key, a file without a filter, or a range not served by the current
    // index is passed to READRECORD unchanged.
    if (key || !file->host.condition || !key_field_is_current(file, r)) return READRECORD(file, index, key, flags | code);
    const uint16_t like = r.bits & 256;
    uint8_t bytes[KEYIMAGE_MAX];
    KEYIMAGE image{0, bytes};
    switch (code) {
    case RD_FIRST:
        if (r.bits & kLowerBits) {
            const KEYIMAGE* low = bound_image(file, r, false, &image);
            if (!low) break;
            // When the seek reports no match, the record it lands on is accepted if it exists and
            // is at or above the lower bound.
            if (READRECORD(file, index, low, flags)) return 1;
            return file->current_record > 0 && COMPAREWITHBOUND(like, &r.lower, file) >= 0 ? 1 : 0;
        }
        break;
    case RD_LAST:
        if (r.bits & kUpperBits) {
            const KEYIMAGE* high = bound_image(file, r, true, &image);
            if (!high) break;
            // After the seek: no record falls back to the last one, a record above the bound steps
            // back one, otherwise the record stays.
            READRECORD(file, index, high, flags);
            if (file->current_record <= 0) return READRECORD(file, index, nullptr, flags | RD_LAST);
            if (COMPAREWITHBOUND(like, &r.upper, file) > 0) return READRECORD(file, index, nullptr, flags | RD_PREV);
            return 1;
        }
        break;
    case RD_NEXT: {
        if (!READRECORD(file, index, nullptr, flags | RD_NEXT)) return 0;
        // With =, the next record must still equal the bound; with an upper bound, a key above it
        // ends the read, and one equal to it ends it for < but not for <=.
        if (r.bits & 1) return COMPAREWITHBOUND(like, &r.lower, file) == 0 ? 1 : 0;
        if (r.bits & kUpperBits) {
            const int16_t c = COMPAREWITHBOUND(like, &r.upper, file);
            if (c > 0 || (c == 0 && (r.bits & 64) && !(r.bits & 128))) return 0;
        }
        return 1;
    }
    case RD_PREV: {
        if (!READRECORD(file, index, nullptr, flags | RD_PREV)) return 0;
        // The lower bound is checked symmetrically: below it ends, equal to it ends for > but not
        // for >=.
        if (r.bits & (16 | 32 | 256)) {
            const int16_t c = COMPAREWITHBOUND(like, &r.lower, file);
            if (c < 0 || (c == 0 && (r.bits & 16) && !(r.bits & 32))) return 0;
        }
        return 1;
    }
    default: break;
    }
    // A code with no bound on its side is read plainly.
    return READRECORD(file, index, nullptr, flags | code);
}

uint16_t TESTFILECONDITION(FILEOBJECT* file) {
    if (!file->host.condition) return 1;
    const std::string text = file_filter(file);
    if (text.empty()) return 1;
    if (g_selection_test_hook) g_selection_test_hook(file);
    return CONDITIONTRUE(text.c_str()) ? 1 : 0;
}

uint16_t READRECORDRETRY(FILEOBJECT* file, const KEYIMAGE* key, uint16_t mode, uint16_t option) {
    uint16_t rejected = 0;
    uint16_t found = 0;
    for (;;) {
        const uint16_t got = READINRANGE(mode, option, key, file);
        // The key is used only by the first read; later reads step from where it left.
        key = nullptr;
        if (!file->host.condition || (got && TESTFILECONDITION(file))) {
            found = got;
            break;
        }
        // With no record left, the current record is replaced by a blank one and 0 is returned.
        if (!got) {
            if (uint16_t e = FILENEWREC(file, NR_BLANK | NR_RELEASE)) qx::records::raise_file_error(file, e);
            break;
        }
        const uint16_t code = mode & 0x7F;
        // After a rejected record, FIRST and HERE go on as NEXT and LAST as PREV, so the search
        // keeps its direction.
        if (code == RD_FIRST || code == RD_HERE) mode = static_cast<uint16_t>((mode & ~0x7F) | RD_NEXT);
        else if (code == RD_LAST) mode = static_cast<uint16_t>((mode & ~0x7F) | RD_PREV);
        // Every 30 rejections the user break is polled, unless mode has bit 0x4000; a break leaves
        // a blank record and raises.
        if (!(mode & 0x4000) && ++rejected == 30) {
            // The break may arrive as the poll's answer or raised from within it.
            uint16_t answer = 0;
            const uint16_t raised = catch_errors(TRAP_CALLBACK, [&] { answer = CHECKUSERBREAK(0x0200 + 30); });
            if (answer || raised) {
                FILENEWREC(file, NR_BLANK | NR_RELEASE);
                RAISEERROR(raised ? raised : qx::msg::kBreak);
            }
            rejected = 0;
        }
    }
    // Rejections since the last poll are reported once more when the search ends.
    if (rejected) CHECKUSERBREAK(static_cast<uint16_t>(0x0200 + rejected));
    return found;
}

void SETFILTERFROMSTMT(FILEOBJECT* file, uint16_t keyword) {
    RunState& r = g_run;
    // A statement with no expression removes the filter.
    if (ATSTMTEND()) {
        set_file_filter(file, std::string());
        return;
    }
    if (TESTKEYWORD(TK_ASK)) {
        // The Display Group Filter dialog sets the condition.
        if (shell().ask_condition(file, 20400) != 1) RAISEERROR(qx::msg::kBreak);
        return;
    }
    const char* start = r.pointer;
    const char* end = EVALEXPR(start);
    const auto* e = reinterpret_cast<const uint8_t*>(end);
    // The expression must end the statement, or stand before ELSE or the caller's keyword.
    const bool ends = e[0] == 0 || e[0] == ':' || e[0] == '\'' || token_at(end) == TK_ELSE ||
                      (keyword && token_at(end) == keyword);
    if (!ends) RAISEERROR(qx::msg::kIncompleteStatement84);
    const uint16_t kind = VALUECLASS();
    if (kind != 0 && kind != 1) RAISEERROR(qx::msg::kStatementDoesntGiveTrueOrFalse);
    std::string text(start, static_cast<size_t>(end - start));
    // The marks are cleared before and after binding; exactly one open file of the current window
    // may hold the fields used, and the filter is set on that file.
    CLRQFILE(&WINDOWLIST);
    CBNDSTAT(text.c_str(), CBS_MARK_FIELDS | CBS_PAST_COLON, nullptr);
    WINDOWCONTEXT* w = qx::records::current_window();
    FILEOBJECT* marked = nullptr;
    uint16_t count = 0;
    for (LISTNODE* n = w ? w->open_files.first : nullptr; n; n = n->next) {
        auto* f = reinterpret_cast<FILEOBJECT*>(n);
        if (f->host.query & FHQ_USED) {
            marked = f;
            ++count;
        }
    }
    CLRQFILE(&WINDOWLIST);
    if (count != 1) RAISEERROR(qx::msg::kFieldsUsedInThisFilterMustBeIn);
    (void)file;
    r.pointer = end;
    set_file_filter(marked, text);
}

void PARSEOPTWHERE(FILEOBJECT* file) {
    if (TESTKEYWORD(TK_WHERE)) {
        SETFILTERFROMSTMT(file, 0);
        return;
    }
    // Without WHERE, any filter on the file is removed.
    set_file_filter(file, std::string());
}

}  // extern "C"
