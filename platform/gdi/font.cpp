// Fonts: the system's face names matched to free faces through fontconfig
// and drawn with FreeType in one bit per pixel; the built-in bitmap face for
// the system and terminal fonts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "font_internal.h"
#include "fontconfigapi.h"
#include "freetypeapi.h"
#include "qxplat/charset.h"

namespace qxplat::gdi {

namespace {

#include "system_font.inc"

std::string lower(const char* s) {
    std::string r;
    for (; s && *s; ++s) r += char(std::tolower(static_cast<unsigned char>(*s)));
    return r;
}

// The faces the system names, and the free faces that stand in for them
// with the same metrics. An empty family is the built-in bitmap face.
struct Alias {
    const char* name;
    const char* family;
};
const Alias kAliases[] = {
    {"system", ""},
    {"fixedsys", ""},
    {"terminal", ""},
    {"ms sans serif", "Liberation Sans"},
    {"ms shell dlg", "Liberation Sans"},
    {"helv", "Liberation Sans"},
    {"helvetica", "Liberation Sans"},
    {"arial", "Liberation Sans"},
    {"small fonts", "Liberation Sans"},
    {"times new roman", "Liberation Serif"},
    {"tms rmn", "Liberation Serif"},
    {"times", "Liberation Serif"},
    {"ms serif", "Liberation Serif"},
    {"courier new", "Liberation Mono"},
    {"courier", "Liberation Mono"},
};

// Null when FreeType cannot be loaded or started: every face is then the
// built-in one.
FT_Library ft() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (bind_freetype() && FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return lib;
}

// The stand-in faces from the Liberation folders of the system's font tree,
// the 2.x package first; reading fontconfig's configuration costs far more
// than the few names looked at here.
std::string liberation_file(const std::string& family, bool bold, bool italic) {
    static const char* const kFolders[] = {"/usr/share/fonts/truetype/liberation2",
                                           "/usr/share/fonts/truetype/liberation", "/usr/share/fonts/liberation"};
    if (family.compare(0, 11, "Liberation ") != 0) return "";
    std::string name = "Liberation" + family.substr(11) + "-";
    name += bold && italic ? "BoldItalic" : bold ? "Bold" : italic ? "Italic" : "Regular";
    name += ".ttf";
    for (const char* folder : kFolders) {
        std::string path = std::string(folder) + "/" + name;
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
    }
    return "";
}

// The file of a family, weight and slant: a Liberation face where its
// folder has it, else through fontconfig.
std::string find_file(const std::string& family, bool bold, bool italic, int* index) {
    static std::map<std::string, std::pair<std::string, int>> cache;
    std::string key = family + (bold ? "|b" : "|") + (italic ? "i" : "");
    auto it = cache.find(key);
    if (it != cache.end()) {
        *index = it->second.second;
        return it->second.first;
    }
    std::string file;
    int idx = 0;
    if (std::string known = liberation_file(family, bold, italic); !known.empty()) {
        cache[key] = {known, 0};
        *index = 0;
        return known;
    }
    if (bind_fontconfig() && FcInit()) {
        FcPattern* pat = FcPatternCreate();
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
        FcConfigSubstitute(nullptr, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult res;
        if (FcPattern* m = FcFontMatch(nullptr, pat, &res)) {
            FcChar8* f = nullptr;
            if (FcPatternGetString(m, FC_FILE, 0, &f) == FcResultMatch && f) file = reinterpret_cast<char*>(f);
            FcPatternGetInteger(m, FC_INDEX, 0, &idx);
            FcPatternDestroy(m);
        }
        FcPatternDestroy(pat);
    }
    cache[key] = {file, idx};
    *index = idx;
    return file;
}

long scaled(long v, long num, long den) { return den ? (v * num + (v >= 0 ? den / 2 : -den / 2)) / den : 0; }

// What the metrics take from a face: the numbers FreeType gives for it,
// read here from the file's own tables so that a font only measured needs
// no face opened.
struct FaceNumbers {
    long upem = 0, ascender = 0, descender = 0, height = 0, x_min = 0, x_max = 0;
    bool has_os2 = false;
    long win_ascent = 0, win_descent = 0, avg_width = 0;
    bool bold = false, fixed = false;
};

uint32_t be32(const unsigned char* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t be16(const unsigned char* p) { return uint16_t(p[0] << 8 | p[1]); }
int16_t bes16(const unsigned char* p) { return int16_t(be16(p)); }

// Reads the numbers from a TrueType or OpenType file (a face of a
// collection by its index); false for anything else, or anything not as
// expected, which leaves the face to FreeType.
bool read_face_numbers(const std::string& file, int index, FaceNumbers* out) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The file's first block, read once: the header, the table directory and
    // the small tables at the front are answered from it.
    unsigned char front[4096];
    size_t front_size = 0;
    auto read_span = [&](long at, unsigned char* to, size_t n) {
        size_t done = 0;
        while (done < n) {
            const ssize_t r = ::pread(fd, to + done, n - done, off_t(at) + off_t(done));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            done += size_t(r);
        }
        return true;
    };
    {
        ssize_t r;
        do r = ::pread(fd, front, sizeof front, 0);
        while (r < 0 && errno == EINTR);
        front_size = r > 0 ? size_t(r) : 0;
    }
    auto read_at = [&](long at, size_t n, std::vector<unsigned char>* buf) {
        buf->resize(n);
        if (at < 0) return false;
        if (size_t(at) <= front_size && n <= front_size - size_t(at)) {
            std::memcpy(buf->data(), front + at, n);
            return true;
        }
        return read_span(at, buf->data(), n);
    };
    bool ok = false;
    do {
        std::vector<unsigned char> b;
        long dir = 0;
        if (!read_at(0, 12, &b)) break;
        if (be32(b.data()) == 0x74746366u) {  // "ttcf"
            const uint32_t count = be32(b.data() + 8);
            if (index < 0 || uint32_t(index) >= count || !read_at(12 + 4L * index, 4, &b)) break;
            dir = long(be32(b.data()));
            if (!read_at(dir, 12, &b)) break;
        } else if (index != 0) {
            break;
        }
        const uint32_t version = be32(b.data());
        if (version != 0x00010000u && version != 0x4F54544Fu && version != 0x74727565u) break;  // 1.0, "OTTO", "true"
        const uint16_t tables = be16(b.data() + 4);
        if (tables == 0 || tables > 256 || !read_at(dir + 12, size_t(tables) * 16, &b)) break;
        struct Table {
            uint32_t at = 0, size = 0;
            bool found = false;
        } head, hhea, os2, post, maxp, cmap, glyf, loca, cff;
        for (uint16_t t = 0; t < tables; ++t) {
            const unsigned char* r = b.data() + size_t(t) * 16;
            Table* which = nullptr;
            switch (be32(r)) {
                case 0x68656164u: which = &head; break;  // "head"
                case 0x68686561u: which = &hhea; break;  // "hhea"
                case 0x4F532F32u: which = &os2; break;   // "OS/2"
                case 0x706F7374u: which = &post; break;  // "post"
                case 0x6D617870u: which = &maxp; break;  // "maxp"
                case 0x636D6170u: which = &cmap; break;  // "cmap"
                case 0x676C7966u: which = &glyf; break;  // "glyf"
                case 0x6C6F6361u: which = &loca; break;  // "loca"
                case 0x43464620u: which = &cff; break;   // "CFF "
                default: break;
            }
            if (which && !which->found) *which = Table{be32(r + 8), be32(r + 12), true};
        }
        // A face FreeType opens has these; one without them is left to it.
        if (!head.found || !hhea.found || !post.found || !maxp.found || !cmap.found) break;
        if (!(glyf.found && loca.found) && !cff.found) break;
        if (head.size < 54 || hhea.size < 36 || post.size < 32) break;
        FaceNumbers n;
        if (!read_at(long(head.at), 54, &b) || be32(b.data() + 12) != 0x5F0F3CF5u) break;  // the magic number
        n.upem = be16(b.data() + 18);
        n.x_min = bes16(b.data() + 36);
        n.x_max = bes16(b.data() + 40);
        const uint16_t mac_style = be16(b.data() + 44);
        if (n.upem < 16 || n.upem > 16384) break;
        if (!read_at(long(hhea.at), 36, &b)) break;
        n.ascender = bes16(b.data() + 4);
        n.descender = bes16(b.data() + 6);
        n.height = n.ascender - n.descender + bes16(b.data() + 8);
        if (!read_at(long(post.at), 32, &b)) break;
        n.fixed = be32(b.data() + 12) != 0;
        uint16_t selection = 0;
        if (os2.found) {
            // Versions 0 and later hold at least 78 bytes; a shorter table is
            // left to FreeType.
            if (os2.size < 78 || !read_at(long(os2.at), 78, &b) || be16(b.data()) == 0xFFFF) break;
            n.has_os2 = true;
            n.avg_width = bes16(b.data() + 2);
            selection = be16(b.data() + 62);
            n.win_ascent = be16(b.data() + 74);
            n.win_descent = be16(b.data() + 76);
        }
        // Only the plain case is taken here: a face with an OS/2 table, its
        // own line metrics and one answer to "bold". Any other is left to
        // FreeType.
        if (!n.has_os2 || (!n.ascender && !n.descender)) break;
        if (((selection & 0x20) != 0) != ((mac_style & 1) != 0)) break;
        n.bold = (selection & 0x20) != 0;
        *out = n;
        ok = true;
    } while (false);
    ::close(fd);
    return ok;
}

// Sets the metrics of an outline face from its numbers at a size.
void measure(RealFont* f, const FaceNumbers& n, int em_hint_px, int cell_px, bool bold, const char* family) {
    const long upem = n.upem;
    const long win_asc = n.has_os2 ? n.win_ascent : n.ascender;
    const long win_desc = n.has_os2 ? n.win_descent : -n.descender;
    long em = em_hint_px;
    if (em <= 0) em = std::max<long>(1, scaled(cell_px, upem, win_asc + win_desc));
    f->em = int(em);
    f->ascent = int(scaled(win_asc, em, upem));
    f->descent = int(scaled(win_desc, em, upem));
    const long gap = n.height - (n.ascender - n.descender);
    const long ext = (n.ascender - n.descender + gap) - (win_asc + win_desc);
    f->external_leading = int(std::max<long>(0, scaled(ext, em, upem)));
    f->ave_width = int(scaled(n.has_os2 ? n.avg_width : upem / 2, em, upem));
    f->max_width = int(scaled(n.x_max - n.x_min, em, upem));
    f->fixed = n.fixed;
    f->synth_bold = bold && !n.bold ? 1 : 0;
    f->underline_pos = f->ascent + std::max(1, f->em / 10);
    f->line_width = std::max(1, f->em / 14);
    f->face_name = f->lf.lfFaceName[0] ? f->lf.lfFaceName : family;
    f->widths.fill(-1);
}

}  // namespace

namespace {

bool g_shared_faces = true;

// The faces opened so far, by file, index in it and pixel size.
std::vector<std::unique_ptr<SizedFace>>& face_table() {
    static std::vector<std::unique_ptr<SizedFace>> table;
    return table;
}

char32_t unicode_of(uint8_t c, bool oem) {
    const char32_t u = oem ? oem_to_unicode(c) : ansi_to_unicode(c);
    return u ? u : U'?';
}

}  // namespace

void set_shared_faces(bool on) {
    g_shared_faces = on;
}

bool shared_faces() {
    return g_shared_faces;
}

SizedFace* sized_face(const std::string& file, int index, int em) {
    auto& table = face_table();
    for (const auto& f : table)
        if (f->em == em && f->index == index && f->file == file) return f->face ? f.get() : nullptr;
    auto made = std::make_unique<SizedFace>();
    made->file = file;
    made->index = index;
    made->em = em;
    for (auto& w : made->widths) w.fill(-1);
    FT_Library lib = ft();
    if (!lib || FT_New_Face(lib, file.c_str(), index, &made->face) != 0) made->face = nullptr;
    if (made->face && em > 0) FT_Set_Pixel_Sizes(made->face, 0, FT_UInt(em));
    table.push_back(std::move(made));
    return table.back()->face ? table.back().get() : nullptr;
}

int SizedFace::advance(uint8_t c, bool oem) {
    int& w = widths[oem][c];
    if (w < 0) {
        w = 0;
        if (FT_Load_Char(face, unicode_of(c, oem), FT_LOAD_TARGET_MONO) == 0)
            w = int((face->glyph->advance.x + 32) >> 6);
    }
    return w;
}

const SizedFace::Glyph& SizedFace::glyph(uint8_t c, bool oem) {
    Glyph& g = glyphs[oem][c];
    if (g.made) return g;
    g.made = true;
    if (FT_Load_Char(face, unicode_of(c, oem), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME)) return g;
    const FT_GlyphSlot slot = face->glyph;
    g.drawn = true;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = slot->bitmap.width;
    g.rows = slot->bitmap.rows;
    g.pitch = (g.width + 7) / 8;
    g.bits.assign(size_t(g.pitch) * g.rows, 0);
    const int pitch = slot->bitmap.pitch;
    for (unsigned row = 0; row < g.rows; ++row) {
        const uint8_t* from = slot->bitmap.buffer + (pitch >= 0 ? long(row) * pitch : long(g.rows - 1 - row) * -pitch);
        std::memcpy(g.bits.data() + size_t(row) * g.pitch, from, g.pitch);
    }
    return g;
}

RealFont::~RealFont() {
    if (face) FT_Done_Face(face);
}

FT_Face RealFont::ft_face() {
    if (!face_due) return shared ? shared->face : face;
    face_due = false;
    if (shared_faces()) {
        shared = sized_face(file, file_index, em);
        return shared ? shared->face : nullptr;
    }
    FT_Library lib = ft();
    if (!lib || FT_New_Face(lib, file.c_str(), file_index, &face) != 0) {
        face = nullptr;
        return nullptr;
    }
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(em));
    return face;
}

const uint8_t* RealFont::bitmap_glyph(uint8_t c) const { return oem ? kSystemFontOem[c] : kSystemFontAnsi[c]; }

int RealFont::advance(uint8_t c) {
    if (!outline) return 8;
    if (widths[c] < 0) {
        int w = 0;
        FT_Face fc = ft_face();
        if (shared) {
            w = shared->advance(c, oem);
        } else if (fc && FT_Load_Char(fc, unicode_of(c, oem), FT_LOAD_TARGET_MONO) == 0) {
            w = int((fc->glyph->advance.x + 32) >> 6);
        }
        widths[c] = w + synth_bold;
    }
    return widths[c];
}

std::shared_ptr<RealFont> realize(const LOGFONT& lf, int em_hint_px, int cell_px) {
    auto f = std::make_shared<RealFont>();
    f->lf = lf;
    std::string name = lower(lf.lfFaceName);
    const char* family = nullptr;
    for (const Alias& a : kAliases)
        if (name == a.name) family = a.family;
    if (!family) {
        if (lf.lfCharSet == OEM_CHARSET) family = "";
        else if ((lf.lfPitchAndFamily & 3) == FIXED_PITCH || (lf.lfPitchAndFamily & 0xF0) == FF_MODERN)
            family = "Liberation Mono";
        else if ((lf.lfPitchAndFamily & 0xF0) == FF_ROMAN)
            family = "Liberation Serif";
        else
            family = "Liberation Sans";
    }
    f->oem = lf.lfCharSet == OEM_CHARSET || name == "terminal";
    bool bold = lf.lfWeight >= FW_SEMIBOLD;
    bool italic = lf.lfItalic != 0;
    if (*family) {
        int index = 0;
        std::string file = find_file(family, bold, italic, &index);
        // A proportional face is measured from its file's tables and opened
        // when a glyph is first wanted; a fixed one measures a digit at once.
        FaceNumbers numbers;
        if (!file.empty() && read_face_numbers(file, index, &numbers) && !numbers.fixed) {
            f->outline = true;
            f->face_due = true;
            f->file = file;
            f->file_index = index;
            measure(f.get(), numbers, em_hint_px, cell_px, bold, family);
            return f;
        }
        // Any other face is measured by FreeType: the shared unsized face, or
        // the font's own.
        FT_Face mf = nullptr;
        if (!file.empty() && shared_faces()) {
            if (SizedFace* m = sized_face(file, index, 0)) mf = m->face;
        } else if (FT_Library lib = file.empty() ? nullptr : ft(); lib && FT_New_Face(lib, file.c_str(), index, &f->face) == 0) {
            mf = f->face;
        }
        if (mf) {
            f->outline = true;
            f->file = file;
            f->file_index = index;
            TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(mf, FT_SFNT_OS2));
            long upem = mf->units_per_EM;
            long win_asc = os2 ? os2->usWinAscent : mf->ascender;
            long win_desc = os2 ? os2->usWinDescent : -mf->descender;
            long em = em_hint_px;
            if (em <= 0) em = std::max<long>(1, scaled(cell_px, upem, win_asc + win_desc));
            if (f->face) FT_Set_Pixel_Sizes(f->face, 0, FT_UInt(em));
            else f->shared = sized_face(file, index, int(em));
            f->em = int(em);
            f->ascent = int(scaled(win_asc, em, upem));
            f->descent = int(scaled(win_desc, em, upem));
            long gap = mf->height - (mf->ascender - mf->descender);
            long ext = (mf->ascender - mf->descender + gap) - (win_asc + win_desc);
            f->external_leading = int(std::max<long>(0, scaled(ext, em, upem)));
            f->ave_width = int(scaled(os2 ? os2->xAvgCharWidth : upem / 2, em, upem));
            f->max_width = int(scaled(mf->bbox.xMax - mf->bbox.xMin, em, upem));
            f->fixed = FT_IS_FIXED_WIDTH(mf);
            bool face_bold = (mf->style_flags & FT_STYLE_FLAG_BOLD) != 0;
            f->synth_bold = bold && !face_bold ? 1 : 0;
            f->underline_pos = f->ascent + std::max(1, f->em / 10);
            f->line_width = std::max(1, f->em / 14);
            f->face_name = lf.lfFaceName[0] ? lf.lfFaceName : family;
            f->widths.fill(-1);
            if (f->fixed) f->ave_width = f->advance('0');
            return f;
        }
        f->face = nullptr;
    }
    // The built-in face: 8 x 16 cells, 12 pixels above the baseline.
    f->em = 13;
    f->ascent = 12;
    f->descent = 4;
    f->external_leading = 0;
    f->ave_width = f->max_width = 8;
    f->fixed = true;
    f->synth_bold = bold ? 1 : 0;
    f->underline_pos = 13;
    f->line_width = 1;
    f->face_name = f->oem ? "Terminal" : "System";
    f->widths.fill(8 + f->synth_bold);
    return f;
}

}  // namespace qxplat::gdi

namespace qxplat {

void set_shared_font_faces(bool on) {
    gdi::set_shared_faces(on);
}

}  // namespace qxplat
