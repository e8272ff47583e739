// Checking a typed text: crunch, bind against the host's current file, check
// each expression, and give the text back normalised.
#include <algorithm>
#include <cstring>
#include <vector>

#include "qr_internal.h"
#include "qx/catalogue.h"
#include "qx/cruncher.h"
#include "qx/exprcrunch.h"
#include "qx/query.h"

namespace qx::query {
namespace {

// A work block of the host's heap, freed on every way out.
class WorkBlock {
public:
    explicit WorkBlock(SUBHEAP heap, size_t size) {
        if (size <= 0xFFFFFFFFu && SUBHEAPALLOC(heap, static_cast<uint32_t>(size), &block_)) block_ = nullptr;
    }
    ~WorkBlock() {
        if (block_) SUBHEAPFREE(block_);
    }
    WorkBlock(const WorkBlock&) = delete;
    WorkBlock& operator=(const WorkBlock&) = delete;
    char* get() const { return static_cast<char*>(block_); }

private:
    void* block_ = nullptr;
};

// Holds the host's procedure depth at 0, so that only global variables bind.
class GlobalsOnly {
public:
    explicit GlobalsOnly(REPORTHOST* host) : depth_(host->procedure_depth) {
        if (depth_) {
            saved_ = *depth_;
            *depth_ = 0;
        }
    }
    ~GlobalsOnly() {
        if (depth_) *depth_ = saved_;
    }
    GlobalsOnly(const GlobalsOnly&) = delete;
    GlobalsOnly& operator=(const GlobalsOnly&) = delete;

private:
    uint8_t* depth_;
    uint8_t saved_ = 0;
};

bool is_token(const char* p, uint16_t id) { return token_at(reinterpret_cast<const uint8_t*>(p)) == id; }

// Passes over POST, BEFORE or AFTER (with AND and a second one, then a
// field or variable and a colon) and LET at the start of a text.
const char* skip_prefix(const char* p) {
    if (static_cast<uint8_t>(p[0]) != kTokenLead || is_reference_kind(static_cast<uint8_t>(p[1]))) return p;
    if (is_token(p, TK_POST)) p += 2;
    if (is_token(p, TK_BEFORE) || is_token(p, TK_AFTER)) {
        p += 2;
        if (is_token(p, TK_AND) && (is_token(p + 2, TK_BEFORE) || is_token(p + 2, TK_AFTER))) p += 4;
        const uint8_t kind = static_cast<uint8_t>(p[1]);
        if (static_cast<uint8_t>(p[0]) == kTokenLead && (kind == kRefField || kind == kRefQualField || kind == kRefVariable))
            p += element_size(reinterpret_cast<const uint8_t*>(p));
        if (*p == ':') ++p;
    }
    if (is_token(p, TK_LET)) p += 2;
    return p;
}

bool is_anything(uint16_t kind) { return (kind & DMLK_ANY) == DMLK_ANY; }
bool is_truth(uint16_t kind) { return (kind & DMLK_TRUTH) || is_anything(kind); }

// Checks the expressions of bound text by the flags.
uint16_t check_text(const char* p, uint16_t flags) {
    while (*p) {
        uint8_t marks = 0;
        uint16_t kind = 0;
        if (uint16_t e = EXPRCHECK(&p, &marks, 0, nullptr, &kind)) return e;
        if ((marks & EXM_OUTER_JOIN) && !(flags & (EXC_ALL_FILES | EXC_CONDITION))) return msg::kOuterJoin;
        bool done = false;
        if (is_token(p, TK_QUERYMARK)) {
            p += 2;
            if (uint16_t e = EXPRCHECK(&p, &marks, 0, nullptr, &kind)) return e;
            if (*p != ':') return msg::kIncomplete;
            ++p;
        } else if (*p == ':' && (flags & EXC_SEVERAL)) {
            ++p;
        } else if (is_token(p, TK_ELSE) && (flags & EXC_CONDITION) && is_truth(kind)) {
            p += 2;
            if (is_token(p, TK_REQUEST)) {
                done = true;
            } else {
                uint16_t message = 0;
                if (uint16_t e = EXPRCHECK(&p, &marks, 0, nullptr, &message)) return e;
                if (!(message & DMLK_TEXT)) return msg::kInvalidText;
                if (*p) return msg::kNotTruth;
            }
        } else if (*p) {
            return msg::kIncomplete;
        }
        if ((flags & EXC_CONDITION) && !is_truth(kind)) return msg::kNotTruth;
        if ((flags & EXC_NUMBER) && !(kind & DMLK_NUMBER)) return msg::kNeedsNumber;
        if ((flags & EXC_TEXT) && !(kind & DMLK_TEXT)) return msg::kNeedsText;
        if (done) break;
    }
    return 0;
}

}  // namespace
}  // namespace qx::query

using namespace qx::query;

QX_EXPORT uint16_t EXPRCHKEVAL(REPORTHOST* host, char* text, char* destination, uint16_t flags,
                               uint16_t* length) {
    if (!host || !text || !destination || !length) return msg::kNoMemory;
    const size_t capacity = *length ? *length : 32767;
    const size_t n = std::strlen(text);
    const size_t a = std::min<size_t>(std::max<size_t>(4000, n + 256), 0xFFFD);
    // The line cruncher needs twice the text and two bytes; the binder a + 2.
    const size_t crunch_room = std::max(a + 2, 2 * n + 2);
    WorkBlock work(host->heap, crunch_room + a + 2);
    if (!work.get()) return msg::kNoMemory;
    char* crunched = work.get();
    char* bound = crunched + crunch_room;
    CBCRUNCH(text, crunched, 0);

    uint16_t bound_length = 0;
    {
        GlobalsOnly globals_only(host);
        const WINDOWCONTEXT* cur = current_window(host);
        if (uint16_t e = EXVCRUNCH(host, crunched, bound, &bound_length, flags & EXC_ALL_FILES,
                                   cur ? cur->current_file : nullptr, static_cast<uint16_t>(a + 2)))
            return e;
    }
    if (bound_length >= capacity) return msg::kStringTooLong;
    std::vector<char> source(capacity > 0xFFFF ? 0xFFFF : capacity);
    uint16_t source_length = static_cast<uint16_t>(source.size());
    if (EXUNCRUN(bound, source.data(), &source_length)) return msg::kStringTooLong;

    if (bound_length) {
        const char* p = bound;
        if (flags & EXC_NORMALISE) p = skip_prefix(p);
        if (!(flags & (EXC_BIND_ONLY | EXC_NO_CHECK))) {
            // An order clause is checked by the query record's order parser.
            const uint16_t e =
                (flags & EXC_ORDER) ? SETORDER(p, nullptr, nullptr, host->heap) : check_text(p, flags);
            if (e) return e;
        }
    }
    if (flags & EXC_NORMALISE) std::memcpy(text, source.data(), source_length + 1u);
    std::memcpy(destination, bound, bound_length + 1u);
    *length = static_cast<uint16_t>(bound_length + 1u);
    return 0;
}
