// Token names of the command catalogue and the name index over them.
#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "catalogue_internal.h"
#include "natchar.h"
#include "qx/catalogue.h"

namespace qx::uwin {
namespace {

// Indexed directly by token id. Entry 0 has an empty name, so id 0 can mean "no token" and each id
// from the table macro lands at its own position.
constexpr DMLTOKENENTRY kTokens[] = {
    {0, ""},
#define QX_TOKEN_ENTRY(id, ident, name) {id, name},
    QX_TOKEN_TABLE(QX_TOKEN_ENTRY)
#undef QX_TOKEN_ENTRY
};
// Together with ids_in_order, this makes kTokens[id].id equal id for every id up to kLastToken.
// dml_token and GETDMLCOMMAND rely on that when they index without searching.
static_assert(sizeof(kTokens) / sizeof(kTokens[0]) == kLastToken + 1u);

constexpr bool ids_in_order() {
    for (uint16_t i = 0; i <= kLastToken; ++i)
        if (kTokens[i].id != i) return false;
    return true;
}
static_assert(ids_in_order(), "token table must hold every id once, in order");

// Fixed room of the name index. make_name_index throws during constant evaluation when more
// distinct names appear, so too many names stop the build instead of being dropped.
constexpr size_t kNameIndexRoom = 290;

// The names are plain ASCII, where the national tables never change: there
// a case-insensitive comparison folds capitals to small letters, so the
// order of the names is known when the library is built.
constexpr bool names_are_ascii() {
    // Checks each byte of every name, including the empty entry 0.
    for (uint16_t i = 0; i <= kLastToken; ++i)
        for (const char* c = kTokens[i].name; *c; ++c)
            if (static_cast<unsigned char>(*c) >= 0x80) return false;
    return true;
}
static_assert(names_are_ascii(), "the name index is sorted as plain ASCII");

// Only A to Z are folded. Any other byte compares as its unsigned value, so 'Q' and 'q' both give
// 0x71.
constexpr int fold(char c) { return c >= 'A' && c <= 'Z' ? c + 0x20 : static_cast<unsigned char>(c); }

// Returns the difference of the first folded characters that differ, or 0 at a shared terminator.
// For example, "AB" against "abc" ends at a's NUL and gives 0 - 'c', which is below 0.
constexpr int ascii_compare_i(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (*a && fold(*a) == fold(*b)) continue;
        return fold(*a) - fold(*b);
    }
}

// Token ids ordered by name (national, case-insensitive); a name occurs once,
// with its lowest id.
struct NameIndex {
    std::array<uint16_t, kNameIndexRoom> ids{};
    size_t count = 0;
};

// Insertion sort with a binary search. For each id from 1 upward it finds the first entry whose
// name is not smaller. It skips the id when that name is equal, or else shifts the tail right one
// place and inserts. Because ids ascend, a repeated name keeps the id seen first.
constexpr NameIndex make_name_index() {
    NameIndex x;
    for (uint16_t id = 1; id <= kLastToken; ++id) {
        const char* name = kTokens[id].name;
        size_t lo = 0, hi = x.count;
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (ascii_compare_i(kTokens[x.ids[mid]].name, name) < 0) lo = mid + 1;
            else hi = mid;
        }
        if (lo < x.count && ascii_compare_i(kTokens[x.ids[lo]].name, name) == 0) continue;  // duplicate
        if (x.count >= kNameIndexRoom) throw "more names than the index has room for";
        for (size_t k = x.count; k > lo; --k) x.ids[k] = x.ids[k - 1];
        x.ids[lo] = id;
        ++x.count;
    }
    return x;
}

// Built when the library is compiled, so lookups need no initialisation or lock.
constexpr NameIndex kNameIndex = make_name_index();

std::mutex& catalogue_mutex() {
    static std::mutex m;
    return m;
}

// Number of DMLINITIALISE calls not yet matched by DMLTERMINATE. It is read and changed only under
// catalogue_mutex.
uint16_t use_count = 0;

}  // namespace

uint16_t lookup_token_name(const char* text, size_t len) {
    char key[32];
    // The name is copied into a NUL-terminated key because the comparison reads up to a
    // terminator. An empty name, or one of 32 characters or more, gives 0.
    if (len == 0 || len >= sizeof key) return 0;
    std::memcpy(key, text, len);
    key[len] = 0;
    const auto end = kNameIndex.ids.begin() + long(kNameIndex.count);
    // lower_bound over the ids, comparing their names with the key. It relies on the index being
    // sorted by the same case-insensitive order, which holds for the ASCII names.
    auto pos = std::lower_bound(kNameIndex.ids.begin(), end, key, [](uint16_t e, const char* k) {
        return nat_compare_i(kTokens[e].name, k) < 0;
    });
    if (pos != end && nat_compare_i(kTokens[*pos].name, key) == 0) return *pos;
    return 0;
}

uint16_t parse_token(const char* text, uint16_t* length) {
    const auto* s = reinterpret_cast<const uint8_t*>(text);
    if (!s) return 0;
    // A letter run is first tried with a trailing '$' when one follows and no word character comes
    // after it. For example, "LEFT$(" looks up "LEFT$" with length 5 before falling back to
    // "LEFT".
    if (is_letter(s[0])) {
        size_t run = 0;
        while (is_letter(s[run])) ++run;
        if (s[run] == '$' && !is_word_char(s[run + 1])) {
            char key[32];
            if (run + 1 < sizeof key) {
                std::memcpy(key, text, run);
                key[run] = '$';
                if (uint16_t id = lookup_token_name(key, run + 1)) {
                    *length = static_cast<uint16_t>(run + 1);
                    return id;
                }
            }
        }
        // A run followed by underscore, or by a character is_number_char accepts, is not a
        // keyword, so 0 comes back and *length is untouched.
        if (is_number_char(s[run]) || s[run] == '_') return 0;
        uint16_t id = lookup_token_name(text, run);
        if (id) *length = static_cast<uint16_t>(run);
        return id;
    }
    *length = 1;
    switch (s[0]) {
    case '*': return TK_TIMES;
    case '+': return TK_PLUS;
    case '-': return TK_MINUS;
    case '/': return TK_DIVIDE;
    case '=': return TK_EQ;
    case '?': return TK_QUERYMARK;
    case '^': return TK_POWER;
    case '<':
        // Two-character operators are tried first: "<>" gives TK_NE and "<=" gives TK_LE, both
        // with length 2; a lone '<' gives TK_LT with length 1.
        if (s[1] == '>') { *length = 2; return TK_NE; }
        if (s[1] == '=') { *length = 2; return TK_LE; }
        return TK_LT;
    case '>':
        if (s[1] == '=') { *length = 2; return TK_GE; }
        return TK_GT;
    default: return 0;
    }
}

}  // namespace qx::uwin

using namespace qx::uwin;
using qx::kLastToken;

// Null past the table. Id 0 yields the entry with the empty name.
const DMLTOKENENTRY* qx::dml_token(uint16_t id) { return id <= kLastToken ? &kTokens[id] : nullptr; }

// Keeps ids, in id order, whose names start with a capital A to Z and that are not TK_DESCENDING2.
// Each must also satisfy DMLBOTH, or be other than TK_FN with DMLFUNCTIONINFO giving zero.
std::vector<uint16_t> qx::dml_command_list_ids() {
    std::vector<uint16_t> ids;
    for (uint16_t id = 1; id <= kLastToken; ++id) {
        const char c = kTokens[id].name[0];
        if (c < 'A' || c > 'Z' || id == TK_DESCENDING2) continue;
        if (DMLBOTH(id) || (id != TK_FN && !DMLFUNCTIONINFO(id, nullptr))) ids.push_back(id);
    }
    return ids;
}

QX_EXPORT uint16_t DMLINITIALISE(void) {
    {
        std::lock_guard<std::mutex> lock(catalogue_mutex());
        // Only the first user builds the menu procedures. When that fails the count stays 0 and 0
        // is returned, so a later call tries again. The lock keeps concurrent first calls from
        // building twice.
        if (use_count == 0 && !build_menu_procs()) return 0;
        ++use_count;
    }
    return 1;
}

QX_EXPORT void DMLTERMINATE(void) {
    std::lock_guard<std::mutex> lock(catalogue_mutex());
    // Extra terminate calls leave the count at 0 rather than wrapping round.
    if (use_count) --use_count;
}

// out must hold the longest name plus its NUL. An id past the table gives an empty string and 0,
// and id 0 does the same through its empty entry.
QX_EXPORT uint16_t GETDMLCOMMAND(char* out, uint16_t id) {
    if (!out) return 0;
    if (id > kLastToken) {
        out[0] = 0;
        return 0;
    }
    const size_t n = std::strlen(kTokens[id].name);
    std::memcpy(out, kTokens[id].name, n + 1);
    return static_cast<uint16_t>(n);
}

QX_EXPORT uint16_t PARSEDMLCOMMAND(const char* text, uint16_t* length, uint16_t* id) {
    uint16_t len = 0;
    const uint16_t found = parse_token(text, &len);
    // No token gives 5, leaving *length and *id as they were. Either pointer may be null.
    if (!found) return 5;
    if (length) *length = len;
    if (id) *id = found;
    return 0;
}
