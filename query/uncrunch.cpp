// Bound text back to source text: the references named, the spacing of the
// line uncruncher, and the colour classes of the program editor.
#include <cstring>
#include <string>
#include <vector>

#include "qr_internal.h"
#include "qx/catalogue.h"
#include "qx/cruncher.h"
#include "qx/exprcrunch.h"
#include "qx/reftable.h"

namespace qx::query {
namespace {

// Copies name cut to limit and to room - 1, always terminated; a null name gives an empty string.
// Example: "ABCDEFGH" with limit 5 and room 4 gives n = 8, then 5, then 3, so out holds "ABC".
// room must be at least 1.
size_t copy_name(char* out, size_t room, const char* name, size_t limit) {
    size_t n = name ? std::strlen(name) : 0;
    if (n > limit) n = limit;
    if (n > room - 1) n = room - 1;
    if (n) std::memcpy(out, name, n);
    out[n] = 0;
    return n;
}

// Names the reference whose 0xFF is at ref, for the line uncruncher.
int name_reference(void*, const uint8_t* ref, char* out, int room) {
    // With no room nothing is written, not even a terminator.
    if (room <= 0) return 0;
    const size_t size = static_cast<size_t>(room);
    out[0] = 0;
    // ref[1] is the reference kind; the reference slot starts at ref + 2.
    switch (ref[1]) {
    case kRefField:
    case kRefQualField: {
        const FIELDREC* f = field_of(ref + 2);
        if (!f) return 0;
        size_t n = copy_name(out, size, f->name, kMaxFieldName);
        // The file's FNAMEQ text is appended only when the name and it fit together with the
        // terminator. Example: n = 5, q = 8 and size = 14 give 13 < 14, so it fits.
        if (ref[1] == kRefQualField && f->file) {
            char quoted[40];
            const size_t q = static_cast<size_t>(FNAMEQ(quoted, f->file->name) - quoted);
            if (n + q < size) {
                std::memcpy(out + n, quoted, q + 1);
                n += q;
            }
        }
        return static_cast<int>(n);
    }
    case kRefVariable: {
        const VARRECORD* v = variable_of(ref + 2);
        return v ? static_cast<int>(copy_name(out, size, v->name, kMaxVariableName)) : 0;
    }
    case kRefObjectType:
        // An id never passed to remember_type_name gives an empty name.
        return static_cast<int>(type_name(ref_get(ref + 2), out, size));
    case kRefLateBound: {
        // ref[2] is the whole element's length, as element_size also reads it; the bytes after the
        // kLateHead-byte head are token text.
        const size_t length = ref[2];
        size_t n = 0;
        std::string text;
        if (length > kLateHead) text.assign(reinterpret_cast<const char*>(ref + kLateHead), length - kLateHead);
        // A variable resolved from ref + 3 leads the text; without one, a leading '.' is dropped
        // from the text.
        if (const VARRECORD* v = variable_of(ref + 3)) {
            n = copy_name(out, size, v->name, kMaxVariableName);
        } else if (!text.empty() && text[0] == '.') {
            text.erase(0, 1);
        }
        // The text is token text: its tokens are named too.
        uint16_t room_left = static_cast<uint16_t>(size - n > 0xFFFF ? 0xFFFF : size - n);
        if (room_left < 2) return static_cast<int>(n);
        // Recurses with this same function as namer, so references inside the late-bound text are
        // named alike; the length comes from the written terminator.
        qx_uncrunch(text.c_str(), out + n, &room_left, name_reference, nullptr);
        return static_cast<int>(n + std::strlen(out + n));
    }
    default:
        return 0;
    }
}

// Class of each character of source text: walks the token text beside the
// uncruncher's output, so that the blanks the spacing rules add come out as
// plain characters.
class ClassWalk {
public:
    // classes must hold one byte per output character, n bytes in all.
    ClassWalk(const char* out, size_t n, uint8_t* classes) : out_(out), n_(n), cls_(classes) {}

    // Rebuilds each element's output text and matches it at the output position; output left over
    // once s ends is classed plain.
    void run(const uint8_t* s) {
        while (*s && o_ < n_) {
            const uint8_t c = *s;
            if (c == kIndentCode) {
                if (!s[1]) break;
                // s[1] is the blank count.
                piece(std::string(s[1], ' '), EXCLASS_PLAIN);
                s += 2;
            } else if (c == kTokenLead && is_reference_kind(s[1])) {
                char name[4096];
                const int len = name_reference(nullptr, s, name, sizeof name);
                piece(std::string(name, len > 0 ? static_cast<size_t>(len) : 0), EXCLASS_NAME);
                s += element_size(s);
            } else if (const uint16_t id = token_at(s)) {
                char name[32];
                piece(std::string(name, GETDMLCOMMAND(name, id)), EXCLASS_KEYWORD);
                s += element_size(s);
                // The verbatim rest of the line is one piece and ends the walk.
                if (id == TK_REM || id == TK_SQL) {
                    piece(reinterpret_cast<const char*>(s), id == TK_REM ? EXCLASS_COMMENT : EXCLASS_KEYWORD);
                    break;
                }
            } else if (c == '\'') {
                piece("'", EXCLASS_KEYWORD);
                piece(reinterpret_cast<const char*>(s + 1), EXCLASS_COMMENT);
                break;
            } else if (c == '"') {
                const size_t n = element_size(s);
                piece(std::string(reinterpret_cast<const char*>(s), n), EXCLASS_PLAIN);
                s += n;
            } else if (c == '&' || c == '(' || c == ')' || c == '@' || c == ':') {
                piece(std::string(1, char(c)), EXCLASS_KEYWORD);
                ++s;
            } else if (is_letter(c) || c == '_') {
                // A name takes word characters and blanks, then a suffix that may be doubled:
                // "TOTAL#%" is 7 characters, "S$$" is 3.
                size_t n = 0;
                while (is_word_char(s[n]) || s[n] == ' ') ++n;
                if (s[n] == '%' || s[n] == '#' || s[n] == '!' || s[n] == '&' || s[n] == '$') {
                    const uint8_t suffix = s[n++];
                    if (s[n] == '%' || (suffix == '$' && s[n] == '$')) ++n;
                }
                piece(std::string(reinterpret_cast<const char*>(s), n), EXCLASS_NAME);
                s += n;
            } else {
                piece(std::string(1, char(c)), EXCLASS_PLAIN);
                ++s;
            }
        }
        while (o_ < n_) cls_[o_++] = EXCLASS_PLAIN;
    }

private:
    const char* out_;
    size_t n_;
    uint8_t* cls_;
    // Next output position to class; it only moves forward.
    size_t o_ = 0;

    // Finds the piece at the output position, past blanks the spacing added.
    void piece(const std::string& text, uint8_t cls) {
        // Blanks in the output before the piece's first character are classed plain; for example,
        // output " IF" for the piece "IF" classes one blank plain, then two characters with the
        // piece's class.
        if (text.empty()) return;
        while (o_ < n_ && out_[o_] != text[0] && out_[o_] == ' ') cls_[o_++] = EXCLASS_PLAIN;
        for (size_t k = 0; k < text.size() && o_ < n_; ++k) {
            if (out_[o_] != text[k]) {
                cls_[o_++] = EXCLASS_PLAIN;  // out of step: the rest of the piece is given up
                return;
            }
            cls_[o_++] = cls;
        }
    }
};

}  // namespace
}  // namespace qx::query

using namespace qx::query;

QX_EXPORT uint16_t EXUNCRUN(const char* source, char* destination, uint16_t* length) {
    return qx_uncrunch(source, destination, length, name_reference, nullptr);
}

QX_EXPORT uint16_t EXUNCRUNBUFF(const char* source, char* text, uint8_t* classes, uint16_t* length) {
    if (!text || !length) return msg::kStringTooLong;
    uint16_t n = *length;
    const uint16_t r = qx_uncrunch(source, text, &n, name_reference, nullptr);
    // On failure the count is taken from the buffer's terminator.
    const size_t written = r ? std::strlen(text) : n;
    if (classes) {
        ClassWalk walk(text, written, classes);
        // A null source is walked as empty, so every character is classed plain.
        walk.run(reinterpret_cast<const uint8_t*>(source ? source : ""));
    }
    // The caller's length changes only on success.
    if (!r) *length = n;
    return r;
}

QX_EXPORT uint16_t EXUNVCRUN(const char* source, char* destination) {
    if (!destination) return 0;
    // The source text is at most 65534 characters: room from the bound length
    // upwards until it fits.
    const uint32_t bound = VCRSTRLEN(source);
    // Room starts at four times the bound length plus 64 and doubles on each failure, capped at
    // 0xFFFF: bound 100 tries 464, 928, 1856 and so on.
    uint32_t room = bound * 4 + 64;
    std::vector<char> text;
    for (;;) {
        if (room > 0xFFFF) room = 0xFFFF;
        text.assign(room, 0);
        uint16_t n = static_cast<uint16_t>(room);
        if (qx_uncrunch(source, text.data(), &n, name_reference, nullptr) == 0) break;
        if (room == 0xFFFF) {
            text.assign(1, 0);  // no source text so long can be written
            break;
        }
        room *= 2;
    }
    // CBCRUNCH writes destination from the text; the result is DMLSTRLEN of what it wrote.
    CBCRUNCH(text.data(), destination, 0);
    return static_cast<uint16_t>(DMLSTRLEN(destination));
}
