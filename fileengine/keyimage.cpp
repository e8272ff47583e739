// Key images: byte strings whose unsigned order is the order of the values,
// and the conversion of a typed value to a field's type.
#include <cmath>
#include <cstring>

#include "fecommon.h"
#include "qx/fe_storage.h"
#include "qx/util_string.h"

namespace qx::fe {

namespace {

// Packs the low seven bits into bits 1 to 7 and sets bit 0, so the byte is never zero and keeps
// the order of its seven bits: 0 gives 0x01 and 0x7F gives 0xFF.
inline uint8_t nz7(uint32_t bits7) {
    return uint8_t(((bits7 & 0x7F) << 1) | 1);
}

// Builds a four-byte image: the high byte with its sign bit flipped so negatives sort first, then
// bits 2 to 8, then bits 0 and 1 under a set top bit, then a zero terminator. Bit 8 is forced to 1
// in the first byte and carried in the second, so -1 gives 7F FF 83 00 and 0 gives 81 01 80 00,
// putting -1 below 0.
uint16_t image_int16(int16_t v, uint8_t* b) {
    uint16_t u = uint16_t(v);
    uint8_t b0 = uint8_t(((u >> 8) | 0x01) ^ 0x80);
    // A high byte of 0x7E or 0x7F makes 0xFF. Both become 0xFE, which still orders correctly
    // because bit 8 follows in the next byte, and no image starts with 0xFF.
    b[0] = b0 == 0xFF ? 0xFE : b0;
    b[1] = nz7(u >> 2);
    b[2] = uint8_t(0x80 | (u & 3));
    b[3] = 0;
    return 4;
}

// Uses the same scheme over 32 bits: a sign-flipped top byte with bit 24 forced, seven-bit groups
// for bits 18–24, 11–17 and 4–10, and the low nibble in the high half of a byte with bit 0 set. A
// zero terminator ends it, six bytes in all.
uint16_t image_int32(int32_t v, uint8_t* b) {
    uint32_t u = uint32_t(v);
    uint8_t b0 = uint8_t(((u >> 24) | 0x01) ^ 0x80);
    b[0] = b0 == 0xFF ? 0xFE : b0;
    b[1] = nz7(u >> 18);
    b[2] = nz7(u >> 11);
    b[3] = nz7(u >> 4);
    b[4] = uint8_t(((u & 0xF) << 4) | 1);
    b[5] = 0;
    return 6;
}

// Negative bit patterns are complemented and the others get the sign bit set, so the unsigned
// order of q follows numeric order and -0.0 sorts just below +0.0. Bit 63 becomes a first byte of
// 0x03 or 0x01, then bits 62 to 0 follow in nine seven-bit groups and a terminator, eleven bytes;
// 0.0 gives 03 and nine 01 bytes.
uint16_t image_real(double d, uint8_t* b) {
    uint64_t q;
    std::memcpy(&q, &d, 8);
    if (q >> 63)
        q = ~q;
    else
        q |= uint64_t(1) << 63;
    b[0] = uint8_t(0x01 | ((q >> 63) << 1));
    for (int i = 0; i < 9; ++i) b[1 + i] = nz7(uint32_t(q >> (56 - 7 * i)));
    b[10] = 0;
    return 11;
}

// Weighs at most max characters, and never more than 100, through NATSORTTABLE, stopping at a NUL,
// so the buffer takes up to 101 bytes. A weight of 0 becomes 1 so no byte inside the image equals
// the terminator.
uint16_t image_text(const char* t, size_t max, uint8_t* b) {
    size_t n = 0;
    if (t) {
        while (n < max && n < 100 && t[n]) {
            uint8_t c = uint8_t(t[n]);
            // A first character 0xFF is keyed as a blank, as a stored text
            // would be, so no key meets the end-of-level sentinel.
            if (n == 0 && c == 0xFF) c = ' ';
            uint8_t k = NATSORTTABLE[c];
            if (k == 0) k = 1;
            // A first weight of 0xFF takes the blank's weight instead, or 1 if that is zero, so an
            // image never starts with 0xFF.
            if (n == 0 && k == 0xFF) k = NATSORTTABLE[uint8_t(' ')] ? NATSORTTABLE[uint8_t(' ')] : 1;
            b[n++] = k;
        }
    }
    // A null or empty text keys exactly like an absent value, 01 00.
    if (n == 0) {
        b[0] = 0x01;
        b[1] = 0;
        return 2;
    }
    b[n] = 0;
    return uint16_t(n + 1);
}

// Every image starts with a nonzero byte, so no image sorts below 01 00.
uint16_t image_none(uint8_t* b) {
    b[0] = 0x01;
    b[1] = 0;
    return 2;
}

}  // namespace

// Chooses the encoding from the low six type bits. A null value, or a type without an encoding,
// gets the absent-value image. The value is read with memcpy, so it need not be aligned.
void key_image(uint16_t type, uint16_t key_format, const void* value, KEYIMAGE* out) {
    uint8_t* b = out->bytes;
    if (!value) {
        out->length = image_none(b);
        return;
    }
    switch (type & 0x3F) {
        case FA_TEXT:
            out->length = image_text(static_cast<const char*>(value), 100, b);
            return;
        case FA_REAL: {
            double d;
            std::memcpy(&d, value, 8);
            out->length = image_real(d, b);
            return;
        }
        case FA_INT16: {
            int16_t v;
            std::memcpy(&v, value, 2);
            out->length = image_int16(v, b);
            return;
        }
        case FA_INT32: {
            int32_t v;
            std::memcpy(&v, value, 4);
            out->length = image_int32(v, b);
            return;
        }
        case FA_DATE:
        case FA_TIME: {
            int32_t v;
            std::memcpy(&v, value, 4);
            // The oldest files key dates and times as reals.
            out->length = key_format == 0 ? image_real(double(v), b) : image_int32(v, b);
            return;
        }
        default:
            out->length = image_none(b);
            return;
    }
}

namespace {

// Reads a decimal number: leading blanks and signs, thousands separators
// dropped, the given decimal separator. Text without a number gives 0.
void read_number(const char* t, uint16_t len, char dec, char thou, bool real, double* rv, int32_t* iv) {
    uint16_t i = 0;
    bool neg = false;
    // Each '-' among the leading blanks and signs flips the sign, so "--5" reads as 5.
    while (i < len && (t[i] == ' ' || t[i] == '-' || t[i] == '+')) {
        if (t[i] == '-') neg = !neg;
        ++i;
    }
    char buf[64];
    size_t n = 0;
    // Copies at most 63 characters. A thousands separator equal to the decimal separator is kept,
    // so it serves as the decimal point.
    for (; i < len && t[i] && n + 1 < sizeof buf; ++i) {
        if (t[i] == thou && thou != dec) continue;
        buf[n++] = t[i];
    }
    buf[n] = 0;
    // Reads digits, then a fraction after the decimal separator, then an optional exponent. The
    // first other character ends the number, so "12.5kg" gives 12.5 and "abc" gives 0; with ',' as
    // decimal and '.' as thousands, "-1.234,5" gives -1234.5.
    if (real) {
        double v = 0;
        size_t k = 0;
        while (k < n && buf[k] >= '0' && buf[k] <= '9') v = v * 10 + (buf[k++] - '0');
        if (k < n && buf[k] == dec) {
            ++k;
            double scale = 0.1;
            while (k < n && buf[k] >= '0' && buf[k] <= '9') {
                v += (buf[k++] - '0') * scale;
                scale /= 10;
            }
        }
        if (k < n && (buf[k] == 'e' || buf[k] == 'E')) {
            size_t e = k + 1;
            bool eneg = false;
            if (e < n && (buf[e] == '-' || buf[e] == '+')) eneg = buf[e++] == '-';
            if (e < n && buf[e] >= '0' && buf[e] <= '9') {
                // Stops collecting exponent digits once the exponent reaches 10000, so ex cannot
                // overflow an int.
                int ex = 0;
                while (e < n && buf[e] >= '0' && buf[e] <= '9' && ex < 10000) ex = ex * 10 + (buf[e++] - '0');
                v *= std::pow(10.0, eneg ? -ex : ex);
            }
        }
        *rv = neg ? -v : v;
    } else {
        // Gathers integers in unsigned arithmetic, which wraps instead of overflowing, and negates
        // the same way. No fraction is read, so "12.9" gives 12.
        uint32_t v = 0;
        for (size_t k = 0; k < n && buf[k] >= '0' && buf[k] <= '9'; ++k) v = v * 10 + uint32_t(buf[k] - '0');
        int32_t s = int32_t(v);
        *iv = neg ? int32_t(0u - uint32_t(s)) : s;
    }
}

// Types are tested against these masks with &, as the conversion below does.
constexpr uint16_t kNumbers = FA_REAL | FA_INT16 | FA_INT32;
constexpr uint16_t kDates = FA_DATE | FA_TIME;

// Copies at most 31 characters plus a NUL, so dst must hold 32 bytes, as FILEKEYFROMVALUE's text
// buffer does.
void copy_cut(char* dst, const char* src) {
    size_t n = std::strlen(src);
    if (n > 31) n = 31;
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

}  // namespace

}  // namespace qx::fe

using namespace qx::fe;

// Converts value in place to the field's type. It returns 41 for a null argument, 20 for a pair of
// types without a conversion, 38 for an out-of-range number, or a parse or format error. Types
// that share a bit are left as they are. Text made here goes into text, which must hold 32 bytes,
// and the value then points at it.
QX_EXPORT uint16_t FILECONVERTVALUE(DMLVALUE* value, FIELDREC* field, char* text) {
    if (!value || !field) return 41;
    const uint16_t v = value->type & 0x3F;
    const uint16_t f = field->attr & 0x3F;
    if (v & f) return 0;
    FILESESSION* s = field->file ? field->file->session : nullptr;
    // Uses the session's separators, or the defaults when the field has no file.
    const NUMSEPS& seps = s ? s->seps : default_seps();
    if (v == FA_TEXT) {
        const char* t = value->v.str.text;
        uint16_t len = t ? value->v.str.len : 0;
        if (f & kNumbers) {
            // A session without a decimal separator reads '.'.
            char dec = seps.decimal ? seps.decimal : '.';
            double r = 0;
            int32_t i = 0;
            // Only a real target reads a fraction and an exponent.
            read_number(t ? t : "", len, dec, seps.thousands, f == FA_REAL, &r, &i);
            if (f == FA_REAL)
                value->v.real = r;
            else if (f == FA_INT16)
                value->v.i16 = int16_t(i);
            else
                value->v.i32 = i;
        } else if (f & kDates) {
            int32_t out = 0;
            // Empty text gives 0 without parsing. Other text is cut to 255 characters first.
            if (len != 0) {
                char buf[256];
                uint16_t n = len < sizeof buf - 1 ? len : uint16_t(sizeof buf - 1);
                std::memcpy(buf, t, n);
                buf[n] = 0;
                DATEFORMAT df = field->format.date;
                // A time field parses with the field's date format plus DF_TIME.
                if (f == FA_TIME) df.tflags |= DF_TIME;
                uint16_t e = FILEPARSETIME(buf, &df, s ? &s->date_names : &default_date_names(), &out,
                                           f == FA_TIME ? 1 : 0);
                if (e) return e;
            }
            value->v.i32 = out;
        } else {
            return 20;
        }
        value->type = f;
        return 0;
    }
    if (f == FA_TEXT) {
        if (!text) return 41;
        char buf[512];
        if (v & kNumbers) {
            // Every number is formatted as a double with the session's number format, or a zeroed
            // one.
            double d = v == FA_REAL    ? value->v.real
                       : v == FA_INT16 ? double(value->v.i16)
                                       : double(value->v.i32);
            NUMFORMAT nf{};
            if (s && s->num_format) nf = *s->num_format;
            uint16_t e = FILEFORMATNUMBER(d, &nf, &seps, buf);
            if (e) return e;
        } else if (v & kDates) {
            // Dates use the session's date format or the default. Times always use the default
            // time format.
            DATEFORMAT df;
            if (v == FA_DATE)
                df = (s && s->date_format) ? *s->date_format : default_date_format();
            else
                df = default_time_format();
            uint16_t e =
                FILEFORMATDATE(value->v.i32, &df, s ? &s->date_names : &default_date_names(), &seps, buf);
            if (e) return e;
        } else {
            return 20;
        }
        // The formatted text is cut to 31 characters.
        copy_cut(text, buf);
        value->v.str.text = text;
        value->v.str.len = uint16_t(std::strlen(text));
        value->type = f;
        return 0;
    }
    // Neither side is text from here on, and only numbers, dates and times convert among
    // themselves.
    if (v == 0 || !(v & (kNumbers | kDates))) return 20;
    if (f == FA_REAL) {
        // v cannot be REAL here because a shared bit returned early, so it is INT16 or a 32-bit
        // INT32, date or time.
        value->v.real = v == FA_INT16 ? double(value->v.i16) : double(value->v.i32);
        value->type = f;
        return 0;
    }
    if (!(f & (FA_INT16 | FA_INT32 | kDates))) return 20;
    int32_t r;
    if (v == FA_REAL) {
        double d = value->v.real;
        // The negated test also rejects NaN. The value is truncated toward zero, so 3.9 gives 3
        // and -3.9 gives -3.
        if (!(d >= -2147483648.0 && d <= 2147483647.0)) return 38;
        r = int32_t(std::trunc(d));
    } else if (v == FA_INT16) {
        r = value->v.i16;
    } else {
        r = value->v.i32;
    }
    if (f == FA_INT16) {
        // A value such as 40000 bound for an INT16 field gives 38.
        if (r < -32768 || r > 32767) return 38;
        value->v.i16 = int16_t(r);
    } else {
        // Dates and times take the 32-bit value as it stands.
        value->v.i32 = r;
    }
    value->type = f;
    return 0;
}

namespace {

// The file's version is the key format. A field without a file uses 5, which keys dates and times
// as integers.
uint16_t key_format_of(const FIELDREC* field) {
    return field && field->file ? field->file->version : 5;
}

}  // namespace

// An absent field or value gives an empty image of length 0, which sorts below every encoded
// image. A field flagged FA_NOVALUE gets the absent-value image 01 00.
QX_EXPORT uint16_t FILEKEYFROMFIELD(FIELDREC* field, KEYIMAGE* out) {
    if (!out) return 41;
    field_ready(field);
    if (!field || !field->value) {
        out->length = 0;
        return 0;
    }
    const uint16_t type = field->attr & 0x7F;
    if (field->attr & FA_NOVALUE) {
        key_image(0, 0, nullptr, out);
        return 0;
    }
    key_image(type & 0x3F, key_format_of(field), field->value, out);
    return 0;
}

// An index without a key field also gives length 0.
QX_EXPORT uint16_t FILEKEYFROMINDEX(INDEXREC* index, KEYIMAGE* out) {
    if (!out) return 41;
    if (!index || !index->key_field) {
        out->length = 0;
        return 0;
    }
    return FILEKEYFROMFIELD(index->key_field, out);
}

// Keys value as the index's key field would store it. A differing type is converted on a copy, so
// the caller's value stays untouched.
QX_EXPORT uint16_t FILEKEYFROMVALUE(INDEXREC* index, const DMLVALUE* value, KEYIMAGE* out) {
    if (!out || !value) return 41;
    FIELDREC* field = index ? index->key_field : nullptr;
    if (!field) {
        out->length = 0;
        return 0;
    }
    const uint16_t ftype = field->attr & 0x3F;
    const uint16_t kf = key_format_of(field);
    // Type bit 0x40, or any bit above the low six, gives the absent-value image.
    if ((value->type & 0x40) || (value->type & ~0x3F)) {
        key_image(0, 0, nullptr, out);
        return 0;
    }
    DMLVALUE copy = *value;
    char textbuf[32];
    if (!(copy.type & ftype)) {
        // textbuf receives the at most 31 characters of a number or date converted to text.
        uint16_t e = FILECONVERTVALUE(&copy, field, textbuf);
        if (e) return e;
    }
    switch (ftype) {
        case FA_TEXT: {
            if (!copy.v.str.text) {
                out->length = 0;
                return 0;
            }
            // The text need not end at its length: only its length is keyed.
            key_image(FA_TEXT, kf, "", out);
            // The image was written first, so a zero-length text keys as 01 00.
            if (copy.v.str.len == 0) return 0;
            char tmp[101];
            // Copies only the first 100 characters, fewer at an inner NUL, into a terminated
            // buffer for key_image.
            uint16_t n = copy.v.str.len < 100 ? copy.v.str.len : 100;
            size_t k = 0;
            while (k < n && copy.v.str.text[k]) {
                tmp[k] = copy.v.str.text[k];
                ++k;
            }
            tmp[k] = 0;
            key_image(FA_TEXT, kf, tmp, out);
            return 0;
        }
        case FA_REAL:
            key_image(ftype, kf, &copy.v.real, out);
            return 0;
        case FA_INT16:
            key_image(ftype, kf, &copy.v.i16, out);
            return 0;
        case FA_INT32:
        case FA_DATE:
        case FA_TIME:
            key_image(ftype, kf, &copy.v.i32, out);
            return 0;
        default:
            key_image(0, 0, nullptr, out);
            return 0;
    }
}

// Compares bytes unsigned, counting a missing byte as 0 and a null image as length 0. When every
// byte agrees the length difference decides, so an empty image sorts below 01 00.
QX_EXPORT int16_t FILEKEYCOMPARE(const KEYIMAGE* a, const KEYIMAGE* b) {
    uint16_t la = a ? a->length : 0, lb = b ? b->length : 0;
    uint16_t n = la > lb ? la : lb;
    for (uint16_t i = 0; i < n; ++i) {
        uint8_t x = i < la ? a->bytes[i] : 0;
        uint8_t y = i < lb ? b->bytes[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return int16_t(int(la) - int(lb));
}
