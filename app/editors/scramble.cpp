// Scrambling of the lines of protected program files ("QXPP"). This is
// obfuscation, not encryption: it keeps a protected program from being read
// or changed in a text editor, nothing more.
//
// The walk along a line keeps the token marker 0xFF (and a second 0xFF after
// it) and the escapes 0x1B (indentation code) and 0x16, and steps the byte
// that follows them (a token id, an indentation count, a literal byte) by
// kStep; every other byte is combined with kMask by exclusive or and then
// stepped. A step that gives 0x00 or 0xFF steps again, so that a scrambled
// line holds no 0x00 and no 0xFF but its token markers. With these constants
// every byte 0x20 to 0xFE scrambles to a byte 0x20 to 0xFE (no control byte
// the line reader would drop or refuse), and the bytes below 0x20 of a
// scrambled line all follow an escape, which the line reader takes as they
// are. Unscrambling walks the scrambled line the same way and undoes both.
#include "editors/programfile.h"

namespace {

constexpr uint8_t kMask = 0xFF;
constexpr uint8_t kStep = 0x1F;

uint8_t step_up(uint8_t b) {
    do b = static_cast<uint8_t>(b + kStep);
    while (b == 0x00 || b == 0xFF);
    return b;
}

uint8_t step_down(uint8_t b) {
    do b = static_cast<uint8_t>(b - kStep);
    while (b == 0x00 || b == 0xFF);
    return b;
}

bool is_escape(uint8_t c) { return c == 0x1B || c == 0x16; }

}  // namespace

void PRGSCRAMBLELINE(uint16_t mode, char* line) {
    auto* p = reinterpret_cast<uint8_t*>(line);
    auto step = [mode](uint8_t b) { return mode ? step_up(b) : step_down(b); };
    while (*p) {
        const uint8_t c = *p;
        if (c == 0xFF || is_escape(c)) {
            ++p;
            if (c == 0xFF && *p == 0xFF) ++p;
            // After an escape a token marker is a marker of its own.
            if (!*p || (*p == 0xFF && c != 0xFF)) continue;
            *p = step(*p);
            ++p;
            continue;
        }
        *p = mode ? step_up(static_cast<uint8_t>(c ^ kMask)) : static_cast<uint8_t>(step_down(c) ^ kMask);
        ++p;
    }
}
