// Walking bound text element by element: its length and the ends of its
// statements, and the look-ups the cruncher and the checker share.
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "qr_internal.h"
#include "qx/exprcrunch.h"
#include "qx/reftable.h"

namespace qx::query {

// A short token gives p[1], and a long token gives 256 + p[2] after a doubled lead, so lead, lead,
// 5 gives 261. References, a lone lead and a lead before the terminator give 0.
uint16_t token_at(const uint8_t* p) {
    if (p[0] != kTokenLead || p[1] == 0 || is_reference_kind(p[1])) return 0;
    if (p[1] == kTokenLead) return p[2] ? static_cast<uint16_t>(256 + p[2]) : 0;
    return p[1];
}

// Bytes one element spans; 0 only at the terminator, which ends every walk.
size_t element_size(const uint8_t* p) {
    switch (p[0]) {
    case 0:
        return 0;
    case kTokenLead: {
        const uint8_t kind = p[1];
        if (kind == 0) return 1;
        if (kind == kRefLateBound) {
            // A late-bound element spans its length byte, at least kLateHead; a zero length spans
            // just the lead and kind.
            if (p[2] == 0) return 2;
            return p[2] < kLateHead ? kLateHead : p[2];
        }
        if (is_reference_kind(kind)) {
            // A reference slot ends early at its first zero byte, so a terminator inside it is
            // never skipped.
            for (size_t i = 2; i < kRefSize; ++i)
                if (!p[i]) return i;
            return kRefSize;
        }
        if (kind == kTokenLead) return p[2] ? 3 : 2;
        return 2;
    }
    case kIndentCode:
        return p[1] ? 2 : 1;
    case '"': {
        // A string runs through its closing quote: quote, A, B, quote gives 4; without one it runs
        // to the terminator.
        size_t i = 1;
        while (p[i] && p[i] != '"') ++i;
        return p[i] ? i + 1 : i;
    }
    default:
        return 1;
    }
}

// The slot's id is resolved through the reference table for the kind wanted.
FIELDREC* field_of(const uint8_t* slot) {
    return static_cast<FIELDREC*>(qx_ref_resolve(ref_get(slot), QXREF_FIELD));
}

VARRECORD* variable_of(const uint8_t* slot) {
    return static_cast<VARRECORD*>(qx_ref_resolve(ref_get(slot), QXREF_VARIABLE));
}

WINDOWCONTEXT* current_window(const REPORTHOST* host) {
    // A null host or current_window pointer gives null.
    return host && host->current_window ? *host->current_window : nullptr;
}

LISTHEAD* window_list(const REPORTHOST* host) { return host ? host->window_list : nullptr; }

FIELDREC* find_field(FILEOBJECT* file, const char* name) {
    if (!file || !name || !*name) return nullptr;
    LISTNODE* node = nullptr;
    // Any nonzero LISTFINDKEY result counts as not found.
    if (LISTFINDKEY(&file->fields, name, &node) || !node) return nullptr;
    return reinterpret_cast<FIELDREC*>(node);
}

FILEOBJECT* find_file(LISTHEAD* files, const char* name) {
    if (!files || !name || !*name) return nullptr;
    LISTNODE* node = nullptr;
    if (LISTFINDKEY(files, name, &node) || !node) return nullptr;
    return reinterpret_cast<FILEOBJECT*>(node);
}

namespace {
// Guards the id-to-name table in both remember_type_name and type_name.
std::mutex g_type_mutex;
std::unordered_map<uint32_t, std::string>& type_names() {
    static std::unordered_map<uint32_t, std::string> names;
    return names;
}
}  // namespace

void remember_type_name(uint32_t id, const char* name) {
    std::lock_guard<std::mutex> lock(g_type_mutex);
    // try_emplace keeps the first name given for an id; later ones are ignored.
    type_names().try_emplace(id, name);
}

size_t type_name(uint32_t id, char* out, size_t room) {
    std::lock_guard<std::mutex> lock(g_type_mutex);
    const auto it = type_names().find(id);
    size_t n = it == type_names().end() ? 0 : it->second.size();
    // Names are cut to room - 1: "Customer" into room 5 gives "Cust" and returns 4.
    if (room == 0) return 0;
    if (n > room - 1) n = room - 1;
    if (n) std::memcpy(out, it->second.data(), n);
    out[n] = 0;
    return n;
}

}  // namespace qx::query

using namespace qx::query;
using qx::kTokenLead;

QX_EXPORT uint32_t VCRSTRLEN(const char* text) {
    if (!text) return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    // The count stops before the terminator; a null text counts 0.
    size_t n = 0;
    while (const size_t step = element_size(p + n)) n += step;
    return static_cast<uint32_t>(n);
}

// Returns where the statement starting at text ends, by the stop rules chosen in flags; a comment,
// REM or SQL ends it at the terminator.
QX_EXPORT const char* CBNDSTAT(const char* text, uint16_t flags, FILEOBJECT* file) {
    if (!text) return text;
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    auto at = [](const uint8_t* q) { return reinterpret_cast<const char*>(q); };
    // Counts the IFs opened under CBS_NESTED_IF, so an inner IF's ELSE does not stop the walk.
    int nesting = 0;
    for (;;) {
        const uint8_t c = *p;
        if (c == 0) return at(p);
        if (c == ':' && !(flags & CBS_PAST_COLON)) return at(p);
        if (c == '$' && (flags & CBS_CLAUSES)) return at(p);
        if (c == '\'') return at(p + std::strlen(at(p)));  // a comment runs to the end
        if (c == kTokenLead) {
            const uint8_t kind = p[1];
            if ((kind == qx::kRefField || kind == qx::kRefQualField) && (flags & CBS_MARK_FIELDS)) {
                // Only a slot whose four bytes are all nonzero is resolved to mark its file.
                if (p[2] && p[3] && p[4] && p[5])
                    if (FIELDREC* f = field_of(p + 2); f && f->file) f->file->host.query |= FHQ_USED;
            }
            switch (kind) {  // short tokens only: a long token never stops the walk
            case TK_ELSE:
                if (nesting == 0) return at(p);
                --nesting;
                break;
            case TK_IF:
                if (flags & CBS_NESTED_IF) ++nesting;
                break;
            case TK_ON:
                if (flags & CBS_STOP_ON) return at(p);
                break;
            case TK_APPEND: case TK_TO: case TK_ASK: case TK_END: case TK_ORDER: case TK_WHERE:
                if (flags & CBS_CLAUSES) return at(p);
                break;
            case TK_REPORT:
                if ((flags & CBS_CLAUSES) && !(flags & CBS_PAST_REPORT)) return at(p);
                break;
            case TK_ALL:
                if ((flags & CBS_MARK_ALL) && file) file->host.query |= FHQ_USED;
                break;
            case TK_REM: case TK_SQL:
                return at(p + std::strlen(at(p)));  // the verbatim rest of the line
            default:
                break;
            }
        }
        p += element_size(p);
    }
}
