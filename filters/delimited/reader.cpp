// Delimited text as this filter reads and writes it.
//
// A file is a run of records, each ended by the job's record separator
// (default CR LF); the values of a record are parted by the field separator
// (default ","). Both are texts of 1 to 7 characters matched whole; a
// character that begins both begins a field separator. When a match fails,
// the characters read for it are read again as ordinary text.
//
// With a field delimiter set, a value that begins with the delimiter text is
// a delimited value. It ends at the first separator that directly follows the
// delimiter's first character (the closing delimiter); separators and line
// ends before that are text, and inside it that character doubled stands for
// one. A closing delimiter followed by anything else is text and the value
// runs on. Elsewhere the delimiter is an ordinary character.
//
// A value holds at most 3999 characters; a longer one is "File data in wrong
// format". The last record needs no record separator; a lone DOS end-of-file
// mark (0x1A) after the last record is no record. With the Windows character
// set option values are converted to OEM as they are read (and texts back to
// ANSI as they are written). Blanks are kept; nothing else is interpreted.
#include <cstring>

#include "delimited.h"
#include "qx/util_string.h"
#include "qxplat/charset.h"

namespace qx::csv {

namespace {
constexpr uint8_t kDosEof = 0x1A;
}

uint16_t read_error(uint16_t dos) {
    switch (dos) {
        case 2:
        case 3:
            return kNotFound;
        case 4:
        case 18:
            return kCantOpenInput;
        case 5:
        case 32:
        case 33:
            return kSharing;
        case 8:
            return kNoMemory;
        case 80:
            return kExists;
        case 0xFFFF:
            return kDiskFull;
        default:
            return kReadProblem;
    }
}

uint16_t write_error(uint16_t dos) {
    switch (dos) {
        case 2:
            return kNotFound;
        case 8:
            return kNoMemory;
        case 18:
            return kCantOpenOutput;
        case 33:
            return kSharing;
        case 80:
            return kExists;
        case 0xFFFF:
            return kDiskFull;
        default:
            return kWriteProblem;
    }
}

NumberKind number_kind(const char* text, size_t length, char decimal) {
    auto digit = [](char c) { return (NATCLASSTABLE[uint8_t(c)] & CHARCLASS_DIGIT) != 0; };
    size_t i = 0;
    while (i < length && text[i] == ' ') ++i;
    if (i == length) return NumberKind::plain;
    if (text[i] == '+' || text[i] == '-') ++i;
    bool digits = false, point = false;
    for (; i < length; ++i) {
        if (digit(text[i])) {
            digits = true;
        } else if (decimal && text[i] == decimal && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return NumberKind::none;
    if (i == length) return NumberKind::plain;
    if (text[i] != 'e' && text[i] != 'E') return NumberKind::none;
    if (++i < length && (text[i] == '+' || text[i] == '-')) ++i;
    if (i == length) return NumberKind::none;
    for (; i < length; ++i)
        if (!digit(text[i])) return NumberKind::none;
    return NumberKind::exponent;
}

JobTexts::JobTexts(const IEJOB* job) {
    auto take = [](char* dst, const char* src, uint8_t* len) {
        size_t n = src ? strnlen(src, IE_SEP_SIZE - 1) : 0;
        std::memcpy(dst, src ? src : "", n);
        std::memset(dst + n, 0, IE_SEP_SIZE - n);
        *len = uint8_t(n);
    };
    take(field, job ? job->field_separator : nullptr, &field_len);
    take(record, job ? job->record_separator : nullptr, &record_len);
    take(delimiter, job ? job->field_delimiter : nullptr, &delimiter_len);
}

void ValueReader::start(BUFFILE* file, char* buffer, const IEJOB* job) {
    file_ = file;
    buf_ = buffer;
    buf_[0] = 0;
    len_ = 0;
    back_len_ = 0;
    texts_ = JobTexts(job);
    ansi_ = job && (job->options & IE_ANSI);
    std::memset(special_, 0, sizeof special_);
    if (texts_.field_len) special_[uint8_t(texts_.field[0])] = true;
    if (texts_.record_len) special_[uint8_t(texts_.record[0])] = true;
    if (texts_.delimiter_len) special_[uint8_t(texts_.delimiter[0])] = true;
}

inline int ValueReader::next() {
    if (back_len_) return back_[--back_len_];
    return qx::buf::get_byte(file_);
}

inline void ValueReader::unread(uint8_t c) {
    back_[back_len_++] = c;
}

// The first character of text matched; reads the rest. On a mismatch every
// character read is given back.
bool ValueReader::match_rest(const char* text, uint8_t len) {
    uint8_t got[IE_SEP_SIZE];
    for (uint8_t i = 0; i < len; ++i) {
        int c = next();
        if (c == uint8_t(text[i])) {
            got[i] = uint8_t(c);
            continue;
        }
        if (c >= 0) unread(uint8_t(c));
        while (i) unread(got[--i]);
        return false;
    }
    taken_ += len;
    return true;
}

inline bool ValueReader::put(uint8_t c) {
    if (len_ >= kValueMax) return false;
    buf_[len_++] = char(c);
    return true;
}

// Takes a run of characters that begin nothing straight from the file's
// buffer. False when the value outgrew its room.
bool ValueReader::take_run() {
    const uint8_t* p = file_->position;
    uint16_t n = 0;
    const uint16_t avail = file_->unread;
    while (n < avail && !special_[p[n]]) ++n;
    if (!n) return true;
    const uint16_t room = uint16_t(kValueMax - len_);
    const bool fits = n <= room;
    if (!fits) n = uint16_t(room + 1);  // the character that does not fit is read too
    std::memcpy(buf_ + len_, p, fits ? n : room);
    len_ = uint16_t(len_ + (fits ? n : room));
    file_->position += n;
    file_->unread = uint16_t(file_->unread - n);
    taken_ += n;
    return fits;
}

uint16_t ValueReader::read(End* end) {
    len_ = 0;
    taken_ = 0;
    nothing_ = false;
    bool delimited = false;
    bool closing = false;  // a closing delimiter was read; what follows decides
    const uint8_t quote = uint8_t(texts_.delimiter[0]);
    for (;;) {
        if (!back_len_ && !closing && !take_run()) return kWrongFormat;
        int c = next();
        if (c < 0) {
            *end = End::file;
            break;
        }
        ++taken_;
        if (!len_ && !delimited && texts_.delimiter_len && c == quote &&
            match_rest(texts_.delimiter + 1, uint8_t(texts_.delimiter_len - 1))) {
            delimited = true;
            continue;
        }
        const char* sep = nullptr;
        uint8_t sep_len = 0;
        if (texts_.field_len && c == uint8_t(texts_.field[0]) &&
            match_rest(texts_.field + 1, uint8_t(texts_.field_len - 1))) {
            *end = End::field;
            sep = texts_.field;
            sep_len = texts_.field_len;
        } else if (texts_.record_len && c == uint8_t(texts_.record[0]) &&
                   match_rest(texts_.record + 1, uint8_t(texts_.record_len - 1))) {
            *end = End::record;
            sep = texts_.record;
            sep_len = texts_.record_len;
        }
        if (sep && (!delimited || closing)) break;
        if (delimited && closing) {
            // Not a separator after the closing delimiter: a doubled one stands
            // for one, anything else runs on with the delimiter as text.
            closing = false;
            if (!put(quote)) return kWrongFormat;
            if (c == quote) continue;
        } else if (delimited && c == quote && !sep) {
            closing = true;
            continue;
        }
        if (sep) {
            for (uint8_t i = 0; i < sep_len; ++i)
                if (!put(uint8_t(sep[i]))) return kWrongFormat;
        } else if (!put(uint8_t(c))) {
            return kWrongFormat;
        }
    }
    if (*end == End::file && len_ == 1 && uint8_t(buf_[0]) == kDosEof) {
        len_ = 0;
        nothing_ = taken_ == 1;
    } else if (*end == End::file) {
        nothing_ = taken_ == 0;
    }
    buf_[len_] = 0;
    if (len_ && ansi_) qxplat::AnsiToOemBuff(buf_, buf_, len_);
    return *end == End::file ? kEndOfFile : 0;
}

}  // namespace qx::csv
