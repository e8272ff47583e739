// The decoders' input: one buffer refilled from the DOS file, bounded by the
// section being read.
#include <algorithm>
#include <cstring>
#include <new>

#include "image_internal.h"
#include "qx/util_dos.h"

namespace qx::image {

// The buffer of 8,176 bytes is allocated here and stays empty until the first refill; offsets
// count from file start until set_section is called.
Input::Input(uint16_t file) : file_(file), buf_(new uint8_t[kBufferSize]) {}

// Seeks the file to the section start and empties the buffer, so the next refill reads from there;
// limit_ is capped at 2^32-1. An offset above 0x7FFFFFFF, a failed seek or one landing elsewhere
// marks the input ended.
void Input::set_section(uint32_t offset, uint32_t length) {
    base_ = offset;
    limit_ = std::min<uint64_t>(uint64_t(offset) + length, 0xFFFFFFFFu);
    at_ = len_ = 0;
    buf_pos_ = base_;
    uint32_t pos = 0;
    ended_ = offset > 0x7FFFFFFF || DOSSEEKFILE(file_, int32_t(offset), 0, &pos) || pos != offset;
}

// Seeks to the file's end to learn its size, then back to where the buffer ends so later refills
// continue in place. The result is the lower of file end and limit, less the base: base 100, limit
// 600, file of 400 bytes gives 300.
uint32_t Input::size() {
    uint32_t end = 0, back = 0;
    if (DOSSEEKFILE(file_, 0, 2, &end)) return 0;
    // The next refill reads where the buffer ends.
    uint64_t resume = buf_pos_ + len_;
    if (resume > 0x7FFFFFFF || DOSSEEKFILE(file_, int32_t(resume), 0, &back)) ended_ = true;
    uint64_t top = std::min<uint64_t>(end, limit_);
    return top > base_ ? uint32_t(top - base_) : 0;
}

bool Input::seek(uint32_t offset) {
    uint64_t target = base_ + uint64_t(offset);
    if (target > limit_) {
        ended_ = true;
        at_ = len_;
        return false;
    }
    ended_ = false;
    // A target inside the loaded buffer, its end included, only moves at_ and needs no file seek.
    if (target >= buf_pos_ && target <= buf_pos_ + len_) {
        at_ = size_t(target - buf_pos_);
        return true;
    }
    uint32_t pos = 0;
    if (target > 0x7FFFFFFF || DOSSEEKFILE(file_, int32_t(target), 0, &pos) || pos != target) {
        ended_ = true;
        at_ = len_ = 0;
        return false;
    }
    buf_pos_ = target;
    at_ = len_ = 0;
    return true;
}

bool Input::refill() {
    if (ended_) return false;
    uint64_t next = buf_pos_ + len_;
    // Never reads past limit_; at the limit want is 0, which ends the input just as a failed or
    // empty read does.
    uint64_t room = limit_ > next ? limit_ - next : 0;
    uint16_t want = uint16_t(std::min<uint64_t>(room, kBufferSize));
    uint16_t done = 0;
    if (!want || DOSREADFILE(file_, buf_.get(), want, &done) || !done) {
        ended_ = true;
        at_ = len_;
        return false;
    }
    buf_pos_ = next;
    at_ = 0;
    len_ = done;
    return true;
}

bool Input::bytes(uint8_t* out, size_t n) {
    while (n) {
        if (at_ == len_ && !refill()) return false;
        size_t k = std::min(n, len_ - at_);
        std::memcpy(out, buf_.get() + at_, k);
        at_ += k;
        out += k;
        n -= k;
    }
    return true;
}

bool Input::skip(uint32_t n) {
    // Stays within the buffer when it can; otherwise seek gets the section offset, capped at
    // 2^32-1 so an overflow lands beyond the limit and fails.
    uint64_t target = buf_pos_ + at_ + n;
    if (target <= buf_pos_ + len_) {
        at_ += n;
        return true;
    }
    return seek(uint32_t(std::min<uint64_t>(target - base_, 0xFFFFFFFFu)));
}

bool Input::le16(uint16_t& v) {
    uint8_t b[2];
    if (!bytes(b, 2)) return false;
    v = qx::image::le16(b);
    return true;
}

bool Input::le32(uint32_t& v) {
    uint8_t b[4];
    if (!bytes(b, 4)) return false;
    v = qx::image::le32(b);
    return true;
}

bool Input::be16(uint16_t& v) {
    uint8_t b[2];
    if (!bytes(b, 2)) return false;
    v = qx::image::be16(b);
    return true;
}

}  // namespace qx::image
