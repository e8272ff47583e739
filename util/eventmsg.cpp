// The event message block and its exchange with another program's window.
#include "qx/util_event.h"

#include <cstring>

#include "qxplat/globalmem.h"
#include "qxplat/user.h"

using namespace qxplat;

namespace {

enum : uint16_t { kTypeMismatch = 20, kStringTooLong = 33, kNoMemory = 88 };
enum : uint16_t { kText = 1, kDouble = 2, kShort = 4, kLong = 8, kDate = 16, kTime = 32 };
// Block layout, low byte first: four 16-bit header words at 0, four 10-byte number records from 8
// (type word, then 8 value bytes), two 10-byte text records from 48 (type, 32-bit offset, 16-bit
// length, zero word), and text bytes from 68.
constexpr size_t kNumbersAt = 8, kTextsAt = 48, kTextBytesAt = 68, kRecord = 10;

// Reads n bytes low byte first; put writes them back the same way.
uint32_t get(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}
void put(uint8_t* p, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Stores the double's bit pattern low byte first, the form a kDouble value takes in the block.
void put_double(uint8_t* p, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(bits >> (8 * i));
}

// A number of the answer as a double; false for another type.
bool decode(const EVENTBLOCK& b, int i, double* out) {
    const uint8_t* v = b.numbers[i].bytes;
    // Shorts are sign-extended from 16 bits, and longs, dates and times from 32; text and any
    // other type give false.
    switch (b.numbers[i].type) {
        case kDouble: {
            uint64_t bits = 0;
            for (int k = 0; k < 8; ++k) bits |= uint64_t(v[k]) << (8 * k);
            std::memcpy(out, &bits, 8);
            return true;
        }
        case kShort:
            *out = double(int16_t(get(v, 2)));
            return true;
        case kLong:
        case kDate:
        case kTime:
            *out = double(int32_t(get(v, 4)));
            return true;
        default:
            return false;
    }
}

}  // namespace

// The 8 value bytes of each number are copied raw; decode reads them by type later.
QX_EXPORT void EVENTBLOCKREAD(const uint8_t* p, EVENTBLOCK* b) {
    b->one = uint16_t(get(p, 2));
    b->mode = uint16_t(get(p + 2, 2));
    b->result = uint16_t(get(p + 4, 2));
    b->value = uint16_t(get(p + 6, 2));
    for (int i = 0; i < 4; ++i) {
        const uint8_t* r = p + kNumbersAt + kRecord * size_t(i);
        b->numbers[i].type = uint16_t(get(r, 2));
        std::memcpy(b->numbers[i].bytes, r + 2, 8);
    }
    for (int i = 0; i < 2; ++i) {
        const uint8_t* r = p + kTextsAt + kRecord * size_t(i);
        b->texts[i].type = uint16_t(get(r, 2));
        b->texts[i].offset = get(r + 2, 4);
        b->texts[i].length = uint16_t(get(r + 6, 2));
    }
}

QX_EXPORT void EVENTBLOCKWRITE(const EVENTBLOCK* b, uint8_t* p) {
    put(p, b->one, 2);
    put(p + 2, b->mode, 2);
    put(p + 4, b->result, 2);
    put(p + 6, b->value, 2);
    for (int i = 0; i < 4; ++i) {
        uint8_t* r = p + kNumbersAt + kRecord * size_t(i);
        put(r, b->numbers[i].type, 2);
        std::memcpy(r + 2, b->numbers[i].bytes, 8);
    }
    for (int i = 0; i < 2; ++i) {
        uint8_t* r = p + kTextsAt + kRecord * size_t(i);
        put(r, b->texts[i].type, 2);
        put(r + 2, b->texts[i].offset, 4);
        put(r + 6, b->texts[i].length, 2);
        put(r + 8, 0, 2);
    }
}

QX_EXPORT uint16_t EVENTMESSAGE(HWND window, int16_t send, uint16_t value, double* number1, double* number2,
                                double* number3, double* number4, char* text1, char* text2) {
    double* numbers[4] = {number1, number2, number3, number4};
    char* texts[2] = {text1, text2};
    size_t len[2];
    for (int i = 0; i < 2; ++i) {
        // strnlen stops at QX_EVENTTEXT_MAX + 1, which is enough to detect an overlong text; a
        // null text counts as empty.
        len[i] = texts[i] ? strnlen(texts[i], QX_EVENTTEXT_MAX + 1) : 0;
        if (len[i] > QX_EVENTTEXT_MAX) return kStringTooLong;
    }
    // The block is zero-filled, so unused bytes start clear.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, QX_EVENTBLOCK_SIZE);
    if (!h) return kNoMemory;
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    if (!p) {
        GlobalFree(h);
        return kNoMemory;
    }
    EVENTBLOCK b{};
    b.one = 1;
    b.mode = send ? QXEVENT_SENT : QXEVENT_POSTED;
    b.value = value;
    for (int i = 0; i < 4; ++i) {
        // Every number goes out as a double, 0.0 for a null pointer.
        b.numbers[i].type = kDouble;
        put_double(b.numbers[i].bytes, numbers[i] ? *numbers[i] : 0.0);
    }
    uint32_t at = kTextBytesAt;
    // Texts follow one another from 68, each with a terminator: lengths 5 and 3 put text1 at 68
    // and text2 at 74, ending at 77.
    for (int i = 0; i < 2; ++i) {
        b.texts[i] = {kText, at, uint16_t(len[i])};
        if (len[i]) std::memcpy(p + at, texts[i], len[i]);
        p[at + len[i]] = 0;
        at += uint32_t(len[i] + 1);
    }
    EVENTBLOCKWRITE(&b, p);
    GlobalUnlock(h);

    if (!send) {
        // The receiver owns the block now.
        if (PostMessage(window, QXEVENT_MESSAGE, reinterpret_cast<WPARAM>(h), 0)) return 0;
        // If posting fails the block is freed here, and 0 is still returned.
        GlobalFree(h);
        return 0;
    }
    SendMessage(window, QXEVENT_MESSAGE, reinterpret_cast<WPARAM>(h), 0);
    // SendMessage returns once the receiver has handled the block, which now holds its answer.
    p = static_cast<uint8_t*>(GlobalLock(h));
    if (!p) {
        GlobalFree(h);
        return kNoMemory;
    }
    EVENTBLOCKREAD(p, &b);
    uint16_t result = b.result;
    // Numbers are copied back only when the receiver reported 0 and all four decode; if any fails,
    // none of the caller's numbers change.
    if (result == 0) {
        double got[4];
        int ok = 0;
        while (ok < 4 && decode(b, ok, &got[ok])) ++ok;
        if (ok < 4)
            result = kTypeMismatch;
        else
            for (int i = 0; i < 4; ++i)
                if (numbers[i]) *numbers[i] = got[i];
    }
    // The text check runs whatever the receiver's result was, and a failure replaces that result.
    if (b.texts[0].type != kText || b.texts[1].type != kText) {
        result = kTypeMismatch;
    } else {
        // The answer's texts must lie inside the block.
        bool inside = true;
        for (const auto& t : b.texts)
            inside = inside && t.length <= QX_EVENTTEXT_MAX && t.offset <= QX_EVENTBLOCK_SIZE &&
                     t.length <= QX_EVENTBLOCK_SIZE - t.offset;
        if (!inside) {
            result = kStringTooLong;
        } else {
            // Up to QX_EVENTTEXT_MAX bytes plus a terminator are written, so each text buffer
            // given needs QX_EVENTTEXT_MAX + 1 bytes; null texts get nothing.
            for (int i = 0; i < 2; ++i)
                if (texts[i]) {
                    std::memcpy(texts[i], p + b.texts[i].offset, b.texts[i].length);
                    texts[i][b.texts[i].length] = 0;
                }
        }
    }
    GlobalUnlock(h);
    // After a send the block stays with the sender and is freed here.
    GlobalFree(h);
    return result;
}
