// LZW decoding as GIF and TIFF use it: codes of up to 12 bits, a clear code,
// an end code, a string table of 4,096 prefix codes and suffix bytes, and a
// stack for the string being output. A string cut off at the end of a row
// goes on at the start of the next. GIF widens the codes when the next free
// code reaches the width's limit, TIFF one code earlier.
#pragma once
#include <cstdint>
#include <vector>

#include "image_internal.h"

namespace qx::image {

// Reads codes of a given width; -1 when the data has ended.
class CodeSource {
public:
    virtual ~CodeSource() = default;
    virtual int code(unsigned width) = 0;
};

class Lzw {
public:
    static constexpr unsigned kMaxBits = 12;
    static constexpr unsigned kTable = 1u << kMaxBits;

    Lzw() : prefix_(kTable), suffix_(kTable), stack_(kTable + 1) {}

    // root_bits 1 to 11; early: TIFF's code widening.
    void start(unsigned root_bits, bool early) {
        root_ = root_bits;
        early_ = early;
        clear_ = 1u << root_bits;
        end_ = clear_ + 1;
        for (unsigned i = 0; i < clear_; ++i) {
            prefix_[i] = 0;
            suffix_[i] = uint8_t(i);
        }
        clear();
        sp_ = 0;
    }

    // Fills n bytes; 0, -1 for a code that breaks the rules, -3 when the
    // codes end first.
    int fill(uint8_t* out, size_t n, CodeSource& src) {
        size_t at = 0;
        while (at < n) {
            if (sp_) {
                out[at++] = stack_[--sp_];
                continue;
            }
            int c = src.code(width_);
            if (c < 0) return kDataEnded;
            unsigned code = unsigned(c);
            if (code == clear_) {
                clear();
                continue;
            }
            if (code == end_) return kDataEnded;
            if (old_ < 0) {
                if (code > end_) return kRefused;
                stack_[sp_++] = suffix_[code];
                old_ = int(code);
                first_ = suffix_[code];
                continue;
            }
            unsigned in = code;
            if (code > next_) return kRefused;
            if (code == next_) {
                if (next_ >= kTable) return kRefused;
                stack_[sp_++] = first_;
                code = unsigned(old_);
            }
            while (code > end_) {
                stack_[sp_++] = suffix_[code];
                code = prefix_[code];
            }
            first_ = suffix_[code];
            stack_[sp_++] = first_;
            if (next_ < kTable) {
                prefix_[next_] = uint16_t(old_);
                suffix_[next_] = first_;
                ++next_;
                unsigned limit = (1u << width_) - (early_ ? 1 : 0);
                if (next_ >= limit && width_ < kMaxBits) ++width_;
            }
            old_ = int(in);
        }
        return 0;
    }

private:
    void clear() {
        next_ = end_ + 1;
        width_ = root_ + 1;
        old_ = -1;
    }

    std::vector<uint16_t> prefix_;
    std::vector<uint8_t> suffix_, stack_;
    unsigned root_ = 8, clear_ = 256, end_ = 257, next_ = 258, width_ = 9;
    bool early_ = false;
    int old_ = -1;
    uint8_t first_ = 0;
    size_t sp_ = 0;
};

}  // namespace qx::image
