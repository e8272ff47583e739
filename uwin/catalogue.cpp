// Token names of the command catalogue and the name index over them.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "catalogue_internal.h"
#include "natchar.h"
#include "qx/catalogue.h"

namespace qx::uwin {
namespace {

constexpr DMLTOKENENTRY kTokens[] = {
    {0, ""},
#define QX_TOKEN_ENTRY(id, ident, name) {id, name},
    QX_TOKEN_TABLE(QX_TOKEN_ENTRY)
#undef QX_TOKEN_ENTRY
};
static_assert(sizeof(kTokens) / sizeof(kTokens[0]) == kLastToken + 1u);

constexpr bool ids_in_order() {
    for (uint16_t i = 0; i <= kLastToken; ++i)
        if (kTokens[i].id != i) return false;
    return true;
}
static_assert(ids_in_order(), "token table must hold every id once, in order");

constexpr size_t kNameIndexRoom = 290;

// Token ids ordered by name (national, case-insensitive); a name occurs once,
// with its lowest id.
struct NameIndex {
    std::vector<uint16_t> ids;
    bool built = false;
};

NameIndex& name_index() {
    static NameIndex index;
    return index;
}

std::mutex& catalogue_mutex() {
    static std::mutex m;
    return m;
}

uint16_t use_count = 0;

bool build_name_index(NameIndex& index) {
    index.ids.clear();
    for (uint16_t id = 1; id <= kLastToken; ++id) {
        const char* name = kTokens[id].name;
        auto pos = std::lower_bound(index.ids.begin(), index.ids.end(), name, [](uint16_t e, const char* k) {
            return nat_compare_i(kTokens[e].name, k) < 0;
        });
        if (pos != index.ids.end() && nat_compare_i(kTokens[*pos].name, name) == 0) continue;  // duplicate
        if (index.ids.size() >= kNameIndexRoom) return false;
        index.ids.insert(pos, id);
    }
    index.built = true;
    return true;
}

const NameIndex& ready_name_index() {
    NameIndex& index = name_index();
    if (!index.built) {
        std::lock_guard<std::mutex> lock(catalogue_mutex());
        if (!index.built) build_name_index(index);
    }
    return index;
}

}  // namespace

uint16_t lookup_token_name(const char* text, size_t len) {
    char key[32];
    if (len == 0 || len >= sizeof key) return 0;
    std::memcpy(key, text, len);
    key[len] = 0;
    const NameIndex& index = ready_name_index();
    auto pos = std::lower_bound(index.ids.begin(), index.ids.end(), key, [](uint16_t e, const char* k) {
        return nat_compare_i(kTokens[e].name, k) < 0;
    });
    if (pos != index.ids.end() && nat_compare_i(kTokens[*pos].name, key) == 0) return *pos;
    return 0;
}

uint16_t parse_token(const char* text, uint16_t* length) {
    const auto* s = reinterpret_cast<const uint8_t*>(text);
    if (!s) return 0;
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

const DMLTOKENENTRY* qx::dml_token(uint16_t id) { return id <= kLastToken ? &kTokens[id] : nullptr; }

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
        if (use_count == 0) {
            NameIndex& index = name_index();
            if (!index.built && !build_name_index(index)) return 0;
            if (!build_menu_procs()) return 0;
        }
        ++use_count;
    }
    return 1;
}

QX_EXPORT void DMLTERMINATE(void) {
    std::lock_guard<std::mutex> lock(catalogue_mutex());
    if (use_count) --use_count;
}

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
    if (!found) return 5;
    if (length) *length = len;
    if (id) *id = found;
    return 0;
}
