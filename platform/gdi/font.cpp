// Fonts: the system's face names matched to free faces through fontconfig
// and drawn with FreeType in one bit per pixel; the built-in bitmap face for
// the system and terminal fonts.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>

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

}  // namespace

RealFont::~RealFont() {
    if (face) FT_Done_Face(face);
}

const uint8_t* RealFont::bitmap_glyph(uint8_t c) const { return oem ? kSystemFontOem[c] : kSystemFontAnsi[c]; }

int RealFont::advance(uint8_t c) {
    if (!face) return 8;
    if (widths[c] < 0) {
        char32_t u = oem ? oem_to_unicode(c) : ansi_to_unicode(c);
        int w = 0;
        if (FT_Load_Char(face, u ? u : U'?', FT_LOAD_TARGET_MONO) == 0) w = int((face->glyph->advance.x + 32) >> 6);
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
        FT_Library lib = file.empty() ? nullptr : ft();
        if (lib && FT_New_Face(lib, file.c_str(), index, &f->face) == 0) {
            f->file = file;
            f->file_index = index;
            TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f->face, FT_SFNT_OS2));
            long upem = f->face->units_per_EM;
            long win_asc = os2 ? os2->usWinAscent : f->face->ascender;
            long win_desc = os2 ? os2->usWinDescent : -f->face->descender;
            long em = em_hint_px;
            if (em <= 0) em = std::max<long>(1, scaled(cell_px, upem, win_asc + win_desc));
            FT_Set_Pixel_Sizes(f->face, 0, FT_UInt(em));
            f->em = int(em);
            f->ascent = int(scaled(win_asc, em, upem));
            f->descent = int(scaled(win_desc, em, upem));
            long gap = f->face->height - (f->face->ascender - f->face->descender);
            long ext = (f->face->ascender - f->face->descender + gap) - (win_asc + win_desc);
            f->external_leading = int(std::max<long>(0, scaled(ext, em, upem)));
            f->ave_width = int(scaled(os2 ? os2->xAvgCharWidth : upem / 2, em, upem));
            f->max_width = int(scaled(f->face->bbox.xMax - f->face->bbox.xMin, em, upem));
            f->fixed = FT_IS_FIXED_WIDTH(f->face);
            bool face_bold = (f->face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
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
