// Fax-coded rows (TIFF compressions 2, 3 and 4) decoded into run lengths,
// and the bit reader they share with TIFF's LZW codes.
#pragma once
#include <cstdint>
#include <vector>

#include "image_internal.h"

namespace qx::image {

// Bits of the input, highest first (lowest first when reversed).
class BitReader {
public:
    BitReader(Input& in, bool reversed) : in_(in), reversed_(reversed) {}
    void reset() {
        acc_ = 0;
        count_ = 0;
    }
    // The next k bits (k <= 32) without taking them; zeros past the end.
    uint32_t peek(unsigned k) {
        if (count_ < k) fill();
        return uint32_t(acc_ >> (64 - k));
    }
    bool has(unsigned k) {
        if (count_ < k) fill();
        return count_ >= k;
    }
    void drop(unsigned k) {
        acc_ <<= k;
        count_ -= k;
    }
    int bit() {
        if (!has(1)) return -1;
        int v = int(acc_ >> 63);
        drop(1);
        return v;
    }
    // Drops the rest of the byte being read.
    void align() { drop(count_ % 8); }

private:
    void fill();

    Input& in_;
    bool reversed_;
    uint64_t acc_ = 0;
    unsigned count_ = 0;
};

class FaxDecoder {
public:
    // compression 2 (rows byte-aligned, one-dimensional), 3 (end-of-line
    // codes, two-dimensional rows when two_d) or 4 (two-dimensional).
    FaxDecoder(Input& in, uint32_t width, unsigned compression, bool two_d, bool reversed);
    // A new strip: the reference row is white.
    void start();
    // The next row's run lengths, white first; 0, -1 for a broken code or
    // runs that do not add up to the width, -3 when the data ends.
    int row(std::vector<uint32_t>& runs);

private:
    int run(unsigned colour);
    int one_d();
    int two_d();

    BitReader bits_;
    uint32_t width_;
    unsigned compression_;
    bool two_d_;
    std::vector<uint32_t> ref_, cur_;  // changing positions of the reference and current rows
};

}  // namespace qx::image
