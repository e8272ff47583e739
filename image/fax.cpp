// Fax codes of ITU-T T.4 and T.6: the white and black run-length codes
// (terminating codes 0 to 63, make-up codes from 64, the extended make-up
// codes shared by both colours from 1792) and the two-dimensional mode codes
// (pass, horizontal, vertical 0 and 1 to 3 to either side). A row ends when
// its runs reach the width; a run beyond it, or a code not in the tables,
// breaks the row (-1).
#include "fax.h"

#include <algorithm>

namespace qx::image {

namespace {

// A code as the characters '0' and '1' in the order its bits arrive, with the run length or mode
// it stands for.
struct Code {
    const char* bits;
    int16_t value;
};

constexpr Code kWhite[] = {
    {"00110101", 0},     {"000111", 1},      {"0111", 2},        {"1000", 3},        {"1011", 4},
    {"1100", 5},         {"1110", 6},        {"1111", 7},        {"10011", 8},       {"10100", 9},
    {"00111", 10},       {"01000", 11},      {"001000", 12},     {"000011", 13},     {"110100", 14},
    {"110101", 15},      {"101010", 16},     {"101011", 17},     {"0100111", 18},    {"0001100", 19},
    {"0001000", 20},     {"0010111", 21},    {"0000011", 22},    {"0000100", 23},    {"0101000", 24},
    {"0101011", 25},     {"0010011", 26},    {"0100100", 27},    {"0011000", 28},    {"00000010", 29},
    {"00000011", 30},    {"00011010", 31},   {"00011011", 32},   {"00010010", 33},   {"00010011", 34},
    {"00010100", 35},    {"00010101", 36},   {"00010110", 37},   {"00010111", 38},   {"00101000", 39},
    {"00101001", 40},    {"00101010", 41},   {"00101011", 42},   {"00101100", 43},   {"00101101", 44},
    {"00000100", 45},    {"00000101", 46},   {"00001010", 47},   {"00001011", 48},   {"01010010", 49},
    {"01010011", 50},    {"01010100", 51},   {"01010101", 52},   {"00100100", 53},   {"00100101", 54},
    {"01011000", 55},    {"01011001", 56},   {"01011010", 57},   {"01011011", 58},   {"01001010", 59},
    {"01001011", 60},    {"00110010", 61},   {"00110011", 62},   {"00110100", 63},   {"11011", 64},
    {"10010", 128},      {"010111", 192},    {"0110111", 256},   {"00110110", 320},  {"00110111", 384},
    {"01100100", 448},   {"01100101", 512},  {"01101000", 576},  {"01100111", 640},  {"011001100", 704},
    {"011001101", 768},  {"011010010", 832}, {"011010011", 896}, {"011010100", 960}, {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280}, {"011011010", 1344},
    {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536}, {"010011010", 1600}, {"011000", 1664},
    {"010011011", 1728},
};

constexpr Code kBlack[] = {
    {"0000110111", 0},      {"010", 1},             {"11", 2},              {"10", 3},
    {"011", 4},             {"0011", 5},            {"0010", 6},            {"00011", 7},
    {"000101", 8},          {"000100", 9},          {"0000100", 10},        {"0000101", 11},
    {"0000111", 12},        {"00000100", 13},       {"00000111", 14},       {"000011000", 15},
    {"0000010111", 16},     {"0000011000", 17},     {"0000001000", 18},     {"00001100111", 19},
    {"00001101000", 20},    {"00001101100", 21},    {"00000110111", 22},    {"00000101000", 23},
    {"00000010111", 24},    {"00000011000", 25},    {"000011001010", 26},   {"000011001011", 27},
    {"000011001100", 28},   {"000011001101", 29},   {"000001101000", 30},   {"000001101001", 31},
    {"000001101010", 32},   {"000001101011", 33},   {"000011010010", 34},   {"000011010011", 35},
    {"000011010100", 36},   {"000011010101", 37},   {"000011010110", 38},   {"000011010111", 39},
    {"000001101100", 40},   {"000001101101", 41},   {"000011011010", 42},   {"000011011011", 43},
    {"000001010100", 44},   {"000001010101", 45},   {"000001010110", 46},   {"000001010111", 47},
    {"000001100100", 48},   {"000001100101", 49},   {"000001010010", 50},   {"000001010011", 51},
    {"000000100100", 52},   {"000000110111", 53},   {"000000111000", 54},   {"000000100111", 55},
    {"000000101000", 56},   {"000001011000", 57},   {"000001011001", 58},   {"000000101011", 59},
    {"000000101100", 60},   {"000001011010", 61},   {"000001100110", 62},   {"000001100111", 63},
    {"0000001111", 64},     {"000011001000", 128},  {"000011001001", 192},  {"000001011011", 256},
    {"000000110011", 320},  {"000000110100", 384},  {"000000110101", 448},  {"0000001101100", 512},
    {"0000001101101", 576}, {"0000001001010", 640}, {"0000001001011", 704}, {"0000001001100", 768},
    {"0000001001101", 832}, {"0000001110010", 896}, {"0000001110011", 960}, {"0000001110100", 1024},
    {"0000001110101", 1088}, {"0000001110110", 1152}, {"0000001110111", 1216}, {"0000001010010", 1280},
    {"0000001010011", 1344}, {"0000001010100", 1408}, {"0000001010101", 1472}, {"0000001011010", 1536},
    {"0000001011011", 1600}, {"0000001100100", 1664}, {"0000001100101", 1728},
};

// Make-up codes of both colours.
constexpr Code kExtended[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

// The order kShift in two_d is indexed by: vertical modes move a1 from b1 by 0, then 1 to 3 right,
// then 1 to 3 left.
enum Mode : int16_t { kPass, kHorizontal, kV0, kVR1, kVR2, kVR3, kVL1, kVL2, kVL3 };
constexpr Code kModes[] = {
    {"0001", kPass}, {"001", kHorizontal}, {"1", kV0},          {"011", kVR1},      {"000011", kVR2},
    {"0000011", kVR3}, {"010", kVL1},      {"000010", kVL2},    {"0000010", kVL3},
};

// The longest code in the tables is 13 bits, so each table has 8192 entries and one peek finds any
// code.
constexpr unsigned kLookBits = 13;
constexpr uint32_t kEol = 1;  // 000000000001, 12 bits

// A code looked up by its next 13 bits: its value and length (0: no code).
struct Entry {
    int16_t value = 0;
    uint8_t length = 0;
};
using Table = std::vector<Entry>;

// Fills every table index whose leading bits equal the code. White "0111" (4 bits, value 7) fills
// 7 << 9 = 3584 up to, but not including, 8 << 9 = 4096: 512 entries. Indexes no code reaches keep
// length 0.
void add(Table& t, const Code* codes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        unsigned len = 0;
        uint32_t v = 0;
        for (const char* p = codes[i].bits; *p; ++p, ++len) v = v << 1 | uint32_t(*p == '1');
        uint32_t from = v << (kLookBits - len), to = (v + 1) << (kLookBits - len);
        for (uint32_t k = from; k < to; ++k) t[k] = {codes[i].value, uint8_t(len)};
    }
}

struct Tables {
    Table white, black, modes;
    // Each colour's table also takes the extended make-up codes.
    Tables() : white(1u << kLookBits), black(1u << kLookBits), modes(1u << kLookBits) {
        add(white, kWhite, std::size(kWhite));
        add(white, kExtended, std::size(kExtended));
        add(black, kBlack, std::size(kBlack));
        add(black, kExtended, std::size(kExtended));
        add(modes, kModes, std::size(kModes));
    }
};

// Built once, on the first call, and shared by every decoder.
const Tables& tables() {
    static const Tables t;
    return t;
}

// Reads one code of a table: its value, -1 when none fits, -3 at the end.
int lookup(BitReader& bits, const Table& t) {
    // Peeking past the end gives zeros, so an unmatched pattern with fewer than 13 bits left
    // counts as the end of the data, not a bad code. So does a matched code longer than the bits
    // left.
    const Entry& e = t[bits.peek(kLookBits)];
    if (!e.length) return bits.has(kLookBits) ? kRefused : kDataEnded;
    if (!bits.has(e.length)) return kDataEnded;
    bits.drop(e.length);
    return e.value;
}

// Swaps nibbles, then bit pairs, then single bits, which reverses the byte: 0x01 becomes 0x80.
uint8_t reversed(uint8_t b) {
    b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

}  // namespace

// Adds whole bytes while at least 8 of the accumulator's 64 bits are free, each just below the
// bits held, so the next bit is always the top one. At the end of the input it stops quietly, and
// has() reports the shortage.
void BitReader::fill() {
    while (count_ <= 56) {
        int b = in_.byte();
        if (b < 0) return;
        acc_ |= uint64_t(reversed_ ? reversed(uint8_t(b)) : uint8_t(b)) << (56 - count_);
        count_ += 8;
    }
}

FaxDecoder::FaxDecoder(Input& in, uint32_t width, unsigned compression, bool two_d, bool reversed)
    : bits_(in, reversed), width_(width), compression_(compression), two_d_(two_d) {
    // Builds the shared tables before the first row.
    tables();
    start();
}

void FaxDecoder::start() {
    bits_.reset();
    // An all-white reference row has no change before the width. The width appears twice so b1 and
    // b2 can always be read.
    ref_.assign({width_, width_});
}

// One run of a colour: make-up codes, then a terminating code.
int FaxDecoder::run(unsigned colour) {
    // Adds make-up codes, extended ones included, until a terminating code below 64: a white run
    // of 66 is 64 then 2. A total past the width is refused, and lookup errors are passed on.
    const Table& t = colour ? tables().black : tables().white;
    uint32_t total = 0;
    for (;;) {
        int v = lookup(bits_, t);
        if (v < 0) return v;
        total += uint32_t(v);
        if (total > width_) return kRefused;
        if (v < 64) return int(total);
    }
}

int FaxDecoder::one_d() {
    cur_.clear();
    uint32_t at = 0;
    // Runs alternate from white, so a row starting black begins with a white run of 0. Each change
    // is the running total, and the row ends when it reaches the width.
    for (unsigned colour = 0; at < width_; colour ^= 1) {
        int r = run(colour);
        if (r < 0) return r;
        at += uint32_t(r);
        if (at > width_) return kRefused;
        cur_.push_back(at);
    }
    return 0;
}

int FaxDecoder::two_d() {
    cur_.clear();
    // a0 starts before the row, at -1, so the first b1 may be 0 and the first run is measured from
    // 0.
    int64_t a0 = -1;
    unsigned colour = 0;
    size_t i = 0;  // search start in the reference row
    // A row may record at most twice the width plus 4 changes; beyond that it is refused.
    const size_t limit = size_t(width_) * 2 + 4;
    while (a0 < int64_t(width_)) {
        // b1: the first change of the reference row right of a0 to the other colour.
        while (i > 0 && int64_t(ref_[i - 1]) > a0) --i;
        // Reference changes alternate: even indexes are changes to black and odd ones to white, so
        // the wanted change has the current colour's parity. The search steps back first because a
        // vertical-left mode can leave a0 left of the last b1. It stops before the two trailing
        // width entries.
        while (int64_t(ref_[i]) <= a0 || (i & 1) != colour) {
            if (i + 2 >= ref_.size()) break;
            ++i;
        }
        uint32_t b1 = ref_[i], b2 = ref_[std::min(i + 1, ref_.size() - 1)];
        int mode = lookup(bits_, tables().modes);
        if (mode < 0) return mode;
        uint32_t start = a0 < 0 ? 0 : uint32_t(a0);
        if (mode == kPass) {
            // Pass mode records no change and keeps the colour.
            a0 = b2;
        } else if (mode == kHorizontal) {
            int r1 = run(colour);
            if (r1 < 0) return r1;
            int r2 = run(colour ^ 1);
            if (r2 < 0) return r2;
            // From a0 = 10, a run of 3 in the current colour then 5 in the other records changes
            // at 13 and 18. Two changes leave the colour as it was.
            uint32_t a1 = start + uint32_t(r1), a2 = a1 + uint32_t(r2);
            if (a2 > width_) return kRefused;
            cur_.push_back(a1);
            cur_.push_back(a2);
            a0 = a2;
        } else {
            static constexpr int kShift[] = {0, 0, 0, 1, 2, 3, -1, -2, -3};
            // b1 = 20 with VL2 gives a1 = 18; the colour then flips. A change left of a0's
            // position or past the width is refused.
            int64_t a1 = int64_t(b1) + kShift[mode];
            if (a1 < int64_t(start) || a1 > int64_t(width_)) return kRefused;
            cur_.push_back(uint32_t(a1));
            a0 = a1;
            colour ^= 1;
        }
        if (cur_.size() > limit) return kRefused;
    }
    return 0;
}

int FaxDecoder::row(std::vector<uint32_t>& runs) {
    // Compression 2 starts each row at a byte boundary. With compression 3, a tag bit of 1 marks a
    // one-dimensional row when two_d_ is set, and every row is one-dimensional when it is not. Any
    // other value decodes two-dimensional rows only.
    bool one = true;
    if (compression_ == 2) {
        bits_.align();
    } else if (compression_ == 3) {
        // Fill bits and an end-of-line code, then the tag of a two-dimensional row.
        while (bits_.has(1) && bits_.peek(12) == 0) bits_.drop(1);
        if (bits_.has(12) && bits_.peek(12) == kEol) bits_.drop(12);
        if (two_d_) {
            int tag = bits_.bit();
            if (tag < 0) return kDataEnded;
            one = tag == 1;
        }
    } else {
        one = false;
    }
    int r = one ? one_d() : two_d();
    if (r < 0) return r;
    runs.clear();
    uint32_t prev = 0;
    // Runs are the gaps between changes, clamped to the width, white first, with a last run up to
    // the width: changes 0, 5 and 8 in a row of 10 give runs 0, 5, 3 and 2.
    for (uint32_t c : cur_) {
        c = std::min(c, width_);
        runs.push_back(c - prev);
        prev = c;
    }
    if (prev < width_) runs.push_back(width_ - prev);
    // The row is the reference of the next one.
    ref_.clear();
    // Changes at the width are left out; the width is then added twice as the end markers the
    // search in two_d relies on.
    for (uint32_t c : cur_)
        if (c < width_) ref_.push_back(c);
    ref_.push_back(width_);
    ref_.push_back(width_);
    return 0;
}

}  // namespace qx::image
