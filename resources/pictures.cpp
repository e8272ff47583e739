// Pictures: the list in pictures/pictures.txt and PNG decoding.
#include "pictures.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <cerrno>
#include <climits>
#include <string>

#include "qxplat/pngapi.h"
#include "ressrc.h"

namespace qxdata {

// Serves the pictures named in pictures/pictures.txt. The list is parsed once into Listed rows. A
// request by kind and id collects the listed rows whose PNG source exists, then picks one by
// reading only the PNG headers. find_picture reports the picked picture's size and hot spot
// without decoding it, and returns a token that picture_pixels later decodes. load_picture decodes
// the picked picture directly and falls back to decoding every candidate.
QX_HOSTLIB_POINTERS(QX_PNG_FUNCTIONS)

namespace {
// Both sides must be 1 to 1024 pixels, checked before the buffer is allocated, so the buffer never
// exceeds 1024 × 1024 × 4 bytes.
bool decode(std::string_view png, Picture* out) {
    if (!QX_PNG_BIND()) return false;
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, png.data(), png.size())) return false;
    if (img.width == 0 || img.height == 0 || img.width > 1024 || img.height > 1024) {
        png_image_free(&img);
        return false;
    }
    // The format must be set before PNG_IMAGE_SIZE sizes the buffer; a stride of 0 in finish_read
    // means tightly packed rows.
    img.format = PNG_FORMAT_BGRA;
    std::vector<uint8_t> buf(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) {
        png_image_free(&img);
        return false;
    }
    out->width = int(img.width);
    out->height = int(img.height);
    out->argb.resize(size_t(img.width) * img.height);
    // Packs each pixel's B, G, R, A bytes from low to high into 0xAARRGGBB; bytes 0x0A, 0x14,
    // 0x1E, 0xFF become 0xFF1E140A.
    for (size_t i = 0; i < out->argb.size(); ++i)
        out->argb[i] = uint32_t(buf[i * 4]) | (uint32_t(buf[i * 4 + 1]) << 8) | (uint32_t(buf[i * 4 + 2]) << 16) |
                       (uint32_t(buf[i * 4 + 3]) << 24);
    return true;
}
}  // namespace

namespace {

// One line of the list: <kind> <id> <file> [<hot spot x> <hot spot y>].
struct Listed {
    std::string kind, file;
    long id = -1;
    int hot_x = 0, hot_y = 0;
};

// The list, read once.
const std::vector<Listed>& listed() {
    // Built on the first call only. A missing list leaves the vector empty for good, and tokens
    // point into this vector, so they stay valid.
    static const std::vector<Listed> all = [] {
        std::vector<Listed> v;
        std::string_view list;
        if (!find_source("pictures/pictures.txt", &list)) return v;
        // The first words of a line (up to five), parted by blanks; n counts
        // them up to five.
        struct Words {
            std::string_view w[5];
            size_t n = 0;
        };
        auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
        auto words_of = [&](std::string_view line) {
            Words w;
            size_t i = 0;
            // Words after the fifth are never read, so any extra text on a line is ignored.
            while (i < line.size() && w.n < 5) {
                while (i < line.size() && blank(line[i])) ++i;
                size_t j = i;
                while (j < line.size() && !blank(line[j])) ++j;
                if (j > i) w.w[w.n++] = line.substr(i, j - i);
                i = j;
            }
            return w;
        };
        // A whole word that is a number.
        auto number = [](std::string_view word, long* out) {
            // At most nine digits cannot overflow a long, so these are summed directly. Other
            // words, such as "-3", go through strtol.
            if (!word.empty() && word.size() <= 9 &&
                std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                long n = 0;
                for (char c : word) n = n * 10 + (c - '0');
                *out = n;
                return true;
            }
            char small[32];
            std::string large;
            const char* text = small;
            if (word.empty()) return false;
            // strtol needs a NUL-terminated string, which a string_view does not give.
            if (word.size() < sizeof small) {
                std::memcpy(small, word.data(), word.size());
                small[word.size()] = 0;
            } else {
                large.assign(word);
                text = large.c_str();
            }
            char* end = nullptr;
            errno = 0;
            const long n = std::strtol(text, &end, 10);
            // Refuses trailing characters, overflow, and leading space, which strtol would
            // otherwise skip.
            if (*end || errno || std::isspace(static_cast<unsigned char>(text[0]))) return false;
            *out = n;
            return true;
        };
        size_t at = 0;
        while (at < list.size()) {
            size_t end = list.find('\n', at);
            if (end == std::string_view::npos) end = list.size();
            const Words w = words_of(list.substr(at, end - at));
            at = end + 1;
            Listed e;
            // Skips lines with fewer than three words, lines whose first word starts with '#', and
            // lines whose id is not a number. For "CURSOR 1 arrow.png 3 4" the hot spot is (3, 4).
            if (w.n < 3 || w.w[0][0] == '#' || !number(w.w[1], &e.id)) continue;
            e.kind = std::string(w.w[0]);
            e.file = std::string(w.w[2]);
            long x = 0, y = 0;
            // A y value is read only after a valid x; a bad x leaves both at 0.
            if (w.n > 3 && number(w.w[3], &x) && x >= INT32_MIN && x <= INT32_MAX) {
                e.hot_x = int(x);
                if (w.n > 4 && number(w.w[4], &y) && y >= INT32_MIN && y <= INT32_MAX) e.hot_y = int(y);
            }
            v.push_back(std::move(e));
        }
        return v;
    }();
    return all;
}

// The size a PNG file gives in its header, without decoding it.
bool png_size(std::string_view png, uint32_t* width, uint32_t* height) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // A PNG file starts with its 8-byte signature, then the first chunk's 4-byte length and 4-byte
    // type. In the IHDR chunk, the width is at offset 16 and the height at offset 20, both
    // big-endian, so at least 24 bytes are needed.
    if (png.size() < 24 || std::memcmp(png.data(), kSignature, 8) != 0 || png.substr(12, 4) != "IHDR") return false;
    auto be32 = [&](size_t at) {
        const auto* b = reinterpret_cast<const unsigned char*>(png.data() + at);
        return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    };
    *width = be32(16);
    *height = be32(20);
    return true;
}

using Candidates = std::vector<std::pair<const Listed*, std::string_view>>;

Candidates candidates(const char* kind, long id) {
    Candidates found;
    for (const Listed& e : listed()) {
        std::string_view png;
        // Rows whose PNG file is missing are skipped without notice.
        if (e.id == id && e.kind == kind && find_source("pictures/" + e.file, &png)) found.push_back({&e, png});
    }
    return found;
}

// The first one, or the last 32 x 32 one, told by the headers; false when
// a header cannot be read.
bool pick_by_header(const Candidates& found, size_t* pick, uint32_t* width, uint32_t* height) {
    if (found.empty()) return false;
    *pick = 0;
    for (size_t i = 0; i < found.size(); ++i) {
        uint32_t w = 0, h = 0;
        if (!png_size(found[i].second, &w, &h)) return false;
        // A later 32 × 32 picture replaces an earlier pick, so the last one wins. A single
        // unreadable header fails the whole pick.
        if (w == 32 && h == 32) *pick = i;
    }
    return png_size(found[*pick].second, width, height);
}

}  // namespace

bool find_picture(const char* kind, long id, PictureInfo* out) {
    const Candidates found = candidates(kind, id);
    size_t pick = 0;
    uint32_t w = 0, h = 0;
    // Uses the same limit as decode, so a picture found here is never refused later for its size
    // alone.
    if (!pick_by_header(found, &pick, &w, &h) || w > 1024 || h > 1024) return false;
    out->width = int(w);
    out->height = int(h);
    out->hot_x = found[pick].first->hot_x;
    out->hot_y = found[pick].first->hot_y;
    out->token = found[pick].first;
    return true;
}

bool picture_pixels(const void* token, uint32_t* argb) {
    const auto* e = static_cast<const Listed*>(token);
    std::string_view png;
    uint32_t w = 0, h = 0;
    Picture p;
    // The decoded size must match the header size, because the caller's argb buffer holds width ×
    // height values taken from find_picture.
    if (!e || !find_source("pictures/" + e->file, &png) || !png_size(png, &w, &h) || !decode(png, &p) ||
        uint32_t(p.width) != w || uint32_t(p.height) != h)
        return false;
    std::copy(p.argb.begin(), p.argb.end(), argb);
    return true;
}

bool load_picture(const char* kind, long id, Picture* out) {
    const Candidates found = candidates(kind, id);
    // Only the one picked by the headers is decoded (all of them when it
    // does not decode).
    size_t pick = 0;
    uint32_t w = 0, h = 0;
    if (pick_by_header(found, &pick, &w, &h)) {
        Picture p;
        if (decode(found[pick].second, &p) && uint32_t(p.width) == w && uint32_t(p.height) == h) {
            p.hot_x = found[pick].first->hot_x;
            p.hot_y = found[pick].first->hot_y;
            *out = std::move(p);
            return true;
        }
    }
    // Used when a header is unreadable or the picked picture does not decode to its header's size.
    // The first picture that decodes is kept, and each later 32 × 32 one replaces it. For example,
    // a 16 × 16 picture followed by a 32 × 32 one that fails to decode gives the 16 × 16 one.
    bool any = false;
    for (const auto& [e, png] : found) {
        Picture p;
        if (!decode(png, &p)) continue;
        p.hot_x = e->hot_x;
        p.hot_y = e->hot_y;
        if (!any || (p.width == 32 && p.height == 32)) {
            *out = std::move(p);
            any = true;
        }
    }
    return any;
}

}  // namespace qxdata
