// Internal declarations of the delimited-text filter: the value reader, the
// number test and the error maps shared by import and export.
#pragma once
#include <cstddef>
#include <cstdint>

#include "qx/iefilter.h"
#include "qx/util_buffile.h"

namespace qx::csv {

// Message numbers of the filter.
enum : uint16_t {
    kEndOfFile = 10,
    kBreak = 11,
    kNotFound = 15,
    kNoField = 37,
    kExists = 43,
    kReadProblem = 64,
    kWriteProblem = 65,
    kWrongFormat = 67,
    kCantOpenInput = 68,
    kCantOpenOutput = 69,
    kNoMemory = 88,
    kInternal = 89,
    kSharing = 138,
    kDiskFull = 153,
    kWrongLibrary = 169,
};

inline constexpr uint16_t kFileBuffer = 4000;   // bytes of the text file's buffer
inline constexpr uint16_t kValueMax = 3999;     // characters of one value read
inline constexpr uint16_t kTextMax = 4000;      // characters of one value written
inline constexpr uint16_t kOpenRead = 0x20;     // read, deny write
inline constexpr uint16_t kOpenCreate = 0x102;  // create or truncate, read and write

// Message number of a DOS error met opening the file read by an import or
// the file written by an export (-1 is a full disk).
uint16_t read_error(uint16_t dos);
uint16_t write_error(uint16_t dos);

// Whether a value can belong to a number column: not at all, as a plain
// number, or as a number with an exponent.
enum class NumberKind { none, plain, exponent };
NumberKind number_kind(const char* text, size_t length, char decimal);

// The separator texts of a job (up to 7 characters each, ended early by a NUL).
struct JobTexts {
    char field[IE_SEP_SIZE];
    char record[IE_SEP_SIZE];
    char delimiter[IE_SEP_SIZE];
    uint8_t field_len, record_len, delimiter_len;
    explicit JobTexts(const IEJOB* job);
};

// How a value read ended.
enum class End : uint8_t { field, record, file };

// Reads delimited values from a buffered text file into a buffer of its own
// (kValueMax characters and a NUL).
class ValueReader {
public:
    void start(BUFFILE* file, char* buffer, const IEJOB* job);

    // Reads the next value: 0, 10 at the end of the file, or 67 for a value
    // longer than kValueMax. *end tells how the value ended.
    uint16_t read(End* end);

    const char* text() const { return buf_; }
    uint16_t length() const { return len_; }
    // The value just read took nothing from the file but the end of the file
    // (or a lone DOS end-of-file mark): a line that begins so is no line.
    bool nothing() const { return nothing_; }

private:
    int next();
    bool match_rest(const char* text, uint8_t len);
    bool put(uint8_t c);
    void unread(uint8_t c);
    bool take_run();

    BUFFILE* file_ = nullptr;
    char* buf_ = nullptr;
    uint16_t len_ = 0;
    uint32_t taken_ = 0;  // characters the current value took from the file
    bool nothing_ = false;
    bool ansi_ = false;
    uint8_t back_len_ = 0;
    uint8_t back_[16];  // characters read ahead and given back, last one first
    JobTexts texts_{nullptr};
    bool special_[256];  // first characters of the separators and the delimiter
};

}  // namespace qx::csv
