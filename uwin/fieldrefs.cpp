// Field references of command lines: collecting the files and fields that a
// line names, and renaming a field or file in it.
#include <cstring>
#include <string>

#include "natchar.h"
#include "qx/cruncher.h"
#include "qx/util_string.h"
#include "uwin_msg.h"

namespace qx::uwin {
namespace {

// A field name may have 15 characters. The scan takes up to 16 so that a 16th character shows the
// name is too long. File names may have 30 characters.
constexpr size_t kFieldMax = 15, kFieldTaken = 16, kFileMax = 30;

// One reference of the form field.file, with its byte positions in the crunched line.
struct Ref {
    std::string field, file;
    size_t start = 0;       // first byte of the field name
    size_t file_start = 0;  // the file part, quotes included
    size_t end = 0;         // after the file part
};

// Visits each reference with a file part. The visitor returns 0 and the
// position where the walk goes on, or an error.
template <class Visit>
uint16_t walk(std::string& s, Visit visit) {
    // Reading past the end yields 0, so the end of the string stops every scan just as a
    // terminator does.
    auto at = [&](size_t i) -> uint8_t { return i < s.size() ? static_cast<uint8_t>(s[i]) : 0; };
    // A token is a lead byte followed by its id. A second lead byte marks an extended id, 256 plus
    // the next byte, so tokens take 2 or 3 bytes.
    auto token_at = [&](size_t i, size_t* len) -> uint16_t {
        if (at(i + 1) == kTokenLead) {
            *len = 3;
            return static_cast<uint16_t>(256 + at(i + 2));
        }
        *len = 2;
        return at(i + 1);
    };
    bool quoted = false;
    size_t i = 0;
    while (at(i)) {
        const uint8_t c = at(i);
        // Double quotes switch string mode on and off. Nothing inside a string is taken as a name.
        if (c == '"') {
            quoted = !quoted;
            ++i;
            continue;
        }
        if (quoted) {
            ++i;
            continue;
        }
        // An apostrophe ends the walk, and the rest of the line is not examined.
        if (c == '\'') return 0;
        if (c == kTokenLead) {
            size_t len = 0;
            const uint16_t id = token_at(i, &len);
            i += len;
            switch (id) {
            case TK_REM: case TK_SQL:
                return 0;
            // The procedure name after these tokens is skipped so that it is not taken for a
            // field.
            case TK_CALL: case TK_SUB: case TK_FUNCTION:
                while (at(i) == ' ') ++i;
                while (is_word_char(at(i)) || at(i) == '.') ++i;
                break;
            // The target is skipped up to a colon, an apostrophe or an ELSE token. Tokens inside
            // it are stepped over whole.
            case TK_GOSUB: case TK_GOTO: case TK_RESTORE: case TK_RESUME:
                while (at(i) && at(i) != ':' && at(i) != '\'' && !(at(i) == kTokenLead && at(i + 1) == TK_ELSE)) {
                    if (at(i) == kTokenLead) {
                        size_t l = 0;
                        token_at(i, &l);
                        i += l;
                    } else {
                        ++i;
                    }
                }
                break;
            case TK_FIELDREF: case TK_QFIELDREF: case TK_VARREF:
                // These tokens are followed by 4 bytes that are skipped, not scanned.
                i += 4;
                break;
            // After FN, the function name up to "(" is skipped.
            case TK_FN:
                while (at(i) && at(i) != '(') ++i;
                break;
            default:
                break;
            }
            continue;
        }
        if (c == ' ' || c == ':') {
            ++i;
            continue;
        }
        // A number is skipped, including an exponent with a signed token such as 1.5e-3.
        if (is_digit(c) || c == '.') {
            while (is_digit(at(i)) || at(i) == '.') ++i;
            if (at(i) == 'e') {
                ++i;
                if (at(i) == kTokenLead && (at(i + 1) == TK_PLUS || at(i + 1) == TK_MINUS)) i += 2;
                while (is_digit(at(i))) ++i;
            }
            continue;
        }
        if (!(is_letter(c) || c == '_')) {
            ++i;
            continue;
        }
        Ref ref;
        ref.start = i;
        size_t j = i;
        while (j - i < kFieldTaken && (is_word_char(at(j)) || at(j) == ' ')) ++j;
        size_t name_end = j;
        while (name_end > i && at(name_end - 1) == ' ') --name_end;
        if (name_end - i > kFieldMax) return msg::kNameTooLong;
        ref.field.assign(s, i, name_end - i);
        size_t k = name_end;
        // A name ending in $ or % is a variable. It is skipped and not reported.
        if (at(k) == '$' || at(k) == '%') {
            i = k + 1;
            continue;
        }
        if ((at(k) == '!' || at(k) == '#' || at(k) == '&') && at(k + 1) == '%') {
            i = k + 2;
            continue;
        }
        // Scanning continues after the taken name whether or not a file part follows.
        i = j;
        if (at(k) != '.') continue;
        ref.file_start = k + 1;
        size_t f = k + 1;
        // A quoted file part is the text between the quotes. The closing quote, if present,
        // belongs to the reference, so X."MY FILE" has file "MY FILE" and ends after the second
        // quote.
        if (at(f) == '"') {
            ++f;
            while (at(f) && at(f) != '"') ++f;
            ref.file.assign(s, k + 2, f - (k + 2));
            if (at(f)) ++f;
        } else {
            while (is_word_char(at(f))) ++f;
            ref.file.assign(s, k + 1, f - (k + 1));
            // An unquoted file part followed by $ is not taken as a file, so the reference is not
            // visited.
            if (at(f) == '$') ref.file.clear();
        }
        if (ref.file.size() > kFileMax) return msg::kNameTooLong;
        ref.end = f;
        i = f;
        if (ref.file.empty()) continue;
        size_t next = i;
        // The visitor may move next, for example past replaced text, so that inserted text is not
        // scanned again.
        if (uint16_t err = visit(ref, &next)) return err;
        i = next;
    }
    return 0;
}

// Reads up to 32 bytes, stopping at the first NUL, so an unterminated name is still bounded.
std::string field_of(const char (&name)[32]) { return std::string(name, strnlen(name, sizeof name)); }

bool same_name(const std::string& a, const std::string& b) { return nat_compare_i(a.c_str(), b.c_str()) == 0; }

// The file part of a reference as FNAMEQ writes it, without the point.
std::string quoted_file(const std::string& file) {
    char buf[40];
    FNAMEQ(buf, file.c_str());
    // The first character of FNAMEQ's result is dropped.
    return std::string(buf + 1);
}

uint16_t add_file(LISTHEAD* list, const std::string& file) {
    // File names already in the list, compared without case, are not added again.
    for (LISTNODE* n = list->first; n; n = n->next)
        if (STRCOMPAREI(list_node_key(n), file.c_str()) == 0) return 0;
    LISTNODE* node = nullptr;
    return LISTADDNODE(list, file.c_str(), list->last, &node) ? msg::kInsufficientMemory : 0;
}

}  // namespace
}  // namespace qx::uwin

using namespace qx::uwin;

QX_EXPORT uint16_t ADDTOFL(LISTHEAD* list, const char* field, const char* file) {
    // An empty or missing file adds nothing and is not an error.
    if (!file || !*file) return 0;
    // Each node must be able to hold a GCOMPAIR after the node header.
    if (!list || list->node_size < sizeof(LISTNODE) + sizeof(GCOMPAIR)) return msg::kInsufficientMemory;
    if (!field) field = "";
    for (LISTNODE* n = list->first; n; n = n->next) {
        const auto* pair = static_cast<const GCOMPAIR*>(list_node_data(n));
        // A pair counts as a duplicate when the field matches exactly and the file matches without
        // case.
        if (std::strncmp(pair->field, field, sizeof pair->field) == 0 &&
            STRCOMPAREI(pair->file, file) == 0)
            return 0;
    }
    LISTNODE* node = nullptr;
    // Only keyed lists get the field as the node key.
    const char* key = (list->flags & LIST_KEYED) ? field : nullptr;
    if (LISTADDNODE(list, key, list->last, &node) || !node) return msg::kInsufficientMemory;
    auto* pair = static_cast<GCOMPAIR*>(list_node_data(node));
    // The zeroed pair, with copies limited to size minus 1, keeps both names terminated even when
    // they are cut short.
    std::memset(pair, 0, sizeof *pair);
    std::strncpy(pair->field, field, sizeof pair->field - 1);
    std::strncpy(pair->file, file, sizeof pair->file - 1);
    return 0;
}

QX_EXPORT uint16_t GCOMFILES(const char* text, LISTHEAD* list, GCOMREQUEST* request, char* output) {
    // Works on the crunched form of the line. Without a request it lists the distinct files,
    // GCOM_PAIRS lists field and file pairs, and GCOM_RENAME rewrites references into output.
    if (!text || (!list && !(request && output))) return 0;
    std::string crunched;
    qx::crunch_line(text, false, &crunched);

    if (!request) {
        return walk(crunched, [&](const Ref& r, size_t*) { return add_file(list, r.file); });
    }
    if (request->mode == GCOM_PAIRS) {
        if (!list) return 0;
        return walk(crunched, [&](const Ref& r, size_t*) { return ADDTOFL(list, r.field.c_str(), r.file.c_str()); });
    }
    if (request->mode != GCOM_RENAME || !output) return 0;

    output[0] = 0;
    // The new file name is forced to end within its array and is upper-cased before it is used.
    request->new_file[sizeof request->new_file - 1] = 0;
    STRUPPER(request->new_file);
    const std::string old_field = field_of(request->old_field), old_file = field_of(request->old_file);
    const std::string new_field = field_of(request->new_field), new_file = field_of(request->new_file);
    bool changed = false;
    const uint16_t err = walk(crunched, [&](const Ref& r, size_t* next) -> uint16_t {
        if (!same_name(r.file, old_file)) return 0;
        std::string replacement;
        size_t from;
        // When the field matches too, the whole field.file is replaced; otherwise only the file
        // part is. For example, renaming AMOUNT.ORDERS to TOTAL.SALES rewrites "AMOUNT.ORDERS" to
        // "TOTAL." plus the FNAMEQ form of SALES, while "PRICE.ORDERS" keeps PRICE and changes
        // only the file.
        if (same_name(r.field, old_field)) {
            from = r.start;
            replacement = new_field + "." + quoted_file(new_file);
        } else {
            from = r.file_start;
            replacement = quoted_file(new_file);
        }
        crunched.replace(from, r.end - from, replacement);
        *next = from + replacement.size();
        changed = true;
        return 0;
    });
    if (err) return err;
    if (changed) {
        // Output is written only when something changed; otherwise it stays the empty string set
        // above. A result too long for the output returns kNameTooLong and leaves output empty.
        if (crunched.size() + 1 > GCOM_OUTPUT_SIZE) return msg::kNameTooLong;
        std::memcpy(output, crunched.c_str(), crunched.size() + 1);
    }
    return 0;
}
