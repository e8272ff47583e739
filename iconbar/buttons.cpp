// Button faces and the bitmaps they are drawn from.
//
// A strip holds one row of cells per image index, (face height - 1) apart;
// each row has three cells (face width - 1) apart: at x = 0 the picture's
// colours (its "mask"), then the picture's shape (black on white), then the
// shape for the disabled state. A face becomes
// (face AND shape) OR (colours AND NOT shape).
// Stock strips and bitmaps made from texts (picture files, a library's
// bitmaps) are cached until DELETEQXBITMAPS; other bitmaps are deleted after
// drawing.
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "qx/buttonface.h"
#include "qx/catalogue.h"
#include "qx/image.h"
#include "qx/resloaders.h"
#include "qx/stockobj.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"
#include "qxplat/globalmem.h"
#include "qxplat/module.h"

namespace {

using namespace qxplat;

// Each entry is the base id of a stock strip. find_bitmap clears the low four bits of an id and
// looks for the result here, so one strip holds up to 16 images. For example, 15459 has base 15456
// and index 3.
constexpr uint16_t kStrips[] = {15296, 15328, 15360, 15376, 15408, 15440, 15456, 15472, 15504};

// Procedure pictures: command id, bitmap id; the names are those of the
// procedures whose ids the catalogue does not give.
struct ProcPicture {
    uint16_t command;
    uint16_t bitmap;
    const char* name;
};
// WIDBMPFROMSTR searches this table twice: first by the command id the catalogue gives for a name,
// then by the name column. Rows with a null name are found only the first way. Each bitmap id
// falls inside one of the strips above, so it is later split into a strip and an index.
constexpr ProcPicture kPictures[] = {
    {5061, 15296, nullptr},  {5062, 15297, nullptr},  {5063, 15298, nullptr},  {5064, 15299, nullptr},
    {5074, 15300, nullptr},  {5079, 15301, nullptr},  {5081, 15302, nullptr},  {5089, 15303, nullptr},
    {5090, 15304, nullptr},  {5098, 15305, nullptr},  {5134, 15306, nullptr},  {5009, 15456, nullptr},
    {5010, 15457, nullptr},  {5018, 15458, nullptr},  {5016, 15459, nullptr},  {5017, 15460, nullptr},
    {5024, 15461, nullptr},  {5025, 15462, nullptr},  {5027, 15463, nullptr},  {5028, 15464, nullptr},
    {5030, 15465, nullptr},  {5080, 15466, nullptr},  {5082, 15467, nullptr},  {5091, 15468, nullptr},
    {5084, 15469, nullptr},  {5086, 15470, nullptr},  {5096, 15471, nullptr},  {5133, 15472, nullptr},
    {5099, 15473, nullptr},  {5100, 15474, nullptr},  {5135, 15475, nullptr},  {5136, 15476, nullptr},
    {5131, 15477, nullptr},  {5155, 15478, nullptr},  {5158, 15479, nullptr},  {5164, 15328, nullptr},
    {5165, 15329, nullptr},  {5166, 15330, nullptr},  {5167, 15331, nullptr},  {5168, 15332, nullptr},
    {5169, 15333, nullptr},  {5170, 15334, nullptr},  {5171, 15335, nullptr},  {5172, 15336, nullptr},
    {5173, 15337, nullptr},  {5174, 15338, nullptr},  {5175, 15339, nullptr},  {5177, 15340, nullptr},
    {5176, 15341, nullptr},  {22201, 15342, "SelectPrevPage"}, {22202, 15343, "SelectNextPage"},
    {22203, 15360, "QBEAdd"}, {22204, 15361, "QBEClose"}, {22205, 15362, "QBEExpression"},
    {22206, 15363, "QBEExample"}, {22207, 15364, "QBEInclude"}, {22208, 15365, "QBEOrderAsc"},
    {22209, 15366, "QBEOrderDesc"}, {22210, 15367, "QBEGroup"}, {22211, 15368, "QBEHide"},
    {22212, 15369, "QBEArrange"}, {22213, 15370, "QBERun"}, {22214, 15376, "SelectTool"},
    {22215, 15377, "TextTool"}, {22216, 15378, "RectangleTool"}, {22217, 15379, "OvalTool"},
    {22218, 15380, "LineTool"}, {22219, 15381, "ImageTool"}, {22220, 15382, "OptionTool"},
    {22221, 15383, "CheckboxTool"}, {22222, 15384, "ButtonTool"}, {22223, 15385, "FieldTool"},
    {22224, 15408, "SetPen"}, {22225, 15409, "SetPaper"}, {22226, 15410, "SetOutline"},
    {22227, 15411, "SetBold"}, {22228, 15412, "SetItalic"}, {22229, 15413, "SetUnderline"},
    {22230, 15414, "LeftJustify"}, {22231, 15415, "CenterJustify"}, {22232, 15416, "RightJustify"},
    {22233, 15440, "AlignLeft"}, {22234, 15441, "AlignTop"}, {22235, 15442, "AlignRight"},
    {22236, 15443, "AlignBottom"}, {22237, 15444, "VCenter"}, {22238, 15445, "HCenter"},
    {22239, 15446, "VSpace"}, {22240, 15447, "HSpace"}, {22241, 15448, "AdjustSize"},
    {22243, 15504, "PivotRowCol"}, {22244, 15505, "PivotColPage"}, {22245, 15506, "PivotRowPage"},
    {22246, 15507, "RestoreCrosstab"}, {22247, 15508, "XtabNumberFormat"}, {22248, 15509, "XtabOutput"},
    {22249, 15510, "XtabProperties"},
};
// The count is fixed, so adding or dropping a row without updating this number stops the build.
static_assert(std::size(kPictures) == 97);

// The caches live for the process and are emptied only by DELETEQXBITMAPS. A failed load is never
// stored, so it is retried on the next request.
struct Caches {
    std::map<uint16_t, HBITMAP> strips;
    std::map<std::string, HBITMAP> texts;  // by the text in capitals
    // While this holds a name, a request for that same library returns null without loading it
    // again. It is cleared only when some library loads successfully.
    std::string failed_library;            // the library that failed to load last
};
Caches& caches() {
    static Caches c;
    return c;
}

bool is_strip(uint16_t id) {
    for (uint16_t s : kStrips)
        if (s == id) return true;
    return false;
}

// Cache keys are in capitals, so "pics\\a.bmp" and "PICS\\A.BMP" share one cached bitmap.
std::string capitals(const char* text) {
    std::string s(text);
    STRUPPER(s.data());
    return s;
}

// A library named with a folder is loaded only from the program's own
// folder: the bare file name, or empty when the folder is another one.
std::string own_library(const std::string& library) {
    // A name with no backslash, slash or colon is passed on unchanged, to be found the way
    // LoadLibrary finds bare names.
    const size_t cut = library.find_last_of("\\/:");
    if (cut == std::string::npos) return library;
    char program[260] = {};
    if (!GetModuleFileName(0, program, sizeof program)) return {};
    std::string own(program);
    // This keeps the program path up to and including its last backslash. With "C:\\APP\\PROG.EXE"
    // that is "C:\\APP\\".
    own.erase(own.find_last_of('\\') + 1);
    std::string folder = library.substr(0, cut + 1);
    for (char& ch : folder)
        if (ch == '/') ch = '\\';
    // The comparison ignores case and is made after slashes become backslashes. So
    // "c:/app/MYLIB.DLL" against "C:\\APP\\" yields "MYLIB.DLL", and any other folder yields an
    // empty name and no load.
    if (STRCOMPAREI(folder.c_str(), own.c_str())) return {};
    return library.substr(cut + 1);
}

// A library's bitmap: "MYLIB.DLL 101" or "MYLIB.DLL NAME", through the
// library's own QXLOADBITMAP; only libraries of the program's folder.
HBITMAP library_bitmap(const std::string& text) {
    // This is only called for texts with a blank. The library is what comes before the first blank
    // and the name is everything after it.
    size_t blank = text.find(' ');
    std::string library = own_library(text.substr(0, blank)), name = text.substr(blank + 1);
    if (library.empty()) return nullptr;
    Caches& c = caches();
    if (!c.failed_library.empty() && !STRCOMPAREI(c.failed_library.c_str(), library.c_str())) return nullptr;
    HINSTANCE module = LoadLibrary(library.c_str());
    // LoadLibrary results below 32 count as failure. The library's name is remembered so that
    // repeated requests for it are refused at once.
    if (module < 32) {
        c.failed_library = library;
        return nullptr;
    }
    c.failed_library.clear();
    HBITMAP bm = nullptr;
    if (auto load = reinterpret_cast<uintptr_t (*)(uintptr_t)>(GetProcAddress(module, "QXLOADBITMAP"))) {
        char* end = nullptr;
        // The name counts as a number only if it is non-empty, all digits and below 65536. "101"
        // is passed as the value 101; "NAME" stops strtoul at once and is passed as a pointer to
        // the text.
        unsigned long id = std::strtoul(name.c_str(), &end, 10);
        bool number = !name.empty() && !*end && id < 65536;
        bm = reinterpret_cast<HBITMAP>(load(number ? uintptr_t(id) : reinterpret_cast<uintptr_t>(name.c_str())));
    }
    // The library is freed right after the call, so the bitmap it returned must not depend on the
    // library staying loaded.
    FreeLibrary(module);
    return bm;
}

// A picture file read through the image library, as a device bitmap.
HBITMAP picture_bitmap(HDC dc, const char* path) {
    char dir[80], name[16], base[16], ext[8] = {};
    // A non-zero result from PATHSPLIT ends the attempt. The extension it yields selects the image
    // reader through CANREAD.
    if (PATHSPLIT(path, dir, name, base, ext)) return nullptr;
    uint16_t flags = 0;
    int16_t reader = CANREAD(ext, 0, &flags);
    if (reader <= 0) return nullptr;
    uint16_t file = 0;
    // When bit 0 of the reader's flags is set, the file is opened here and its handle goes to
    // RDIMAGE. Otherwise the handle stays 0 and only the path is used.
    bool opened = (flags & 1) && !DOSOPENFILE(path, 0x40, &file);
    if ((flags & 1) && !opened) return nullptr;
    uint16_t image = 0;
    HBITMAP bm = nullptr;
    int16_t r = RDIMAGE(file, path, &image, uint16_t(reader), 0, 0, nullptr, 0);
    if (r > 0) {
        IMAGERECORD rec{};
        IMAGEINFO(image, &rec);
        // The image's data block is parsed as a device-independent bitmap: a header and colour
        // table, followed at offset used by the bits that CreateDIBitmap copies.
        auto h = handle_from_id<HGLOBAL>(rec.data);
        auto* p = static_cast<const uint8_t*>(GlobalLock(h));
        DibInfo info;
        size_t used = 0;
        if (p && parse_dib_info(p, GlobalSize(h), DIB_RGB_COLORS, &info, &used))
            bm = CreateDIBitmap(dc, &info.header, CBM_INIT, p + used, &info, DIB_RGB_COLORS);
        if (p) GlobalUnlock(h);
    }
    // A result of zero or more means an image handle exists and must be freed, even when nothing
    // usable was read.
    if (r >= 0) FREEIMAGE(image);
    if (opened) DOSCLOSEFILE(file);
    return bm;
}

// The bitmap of a bitmap value, and whether it is deleted after drawing.
HBITMAP find_bitmap(HDC dc, uintptr_t value, uint16_t& index, bool& temporary) {
    temporary = false;
    // Values of 65536 and above are read as text pointers. Smaller values are bitmap or strip ids.
    if (value >= 65536) {
        const char* text = reinterpret_cast<const char*>(value);
        // A text without a dot is a procedure name. It is turned into a bitmap id by WIDBMPFROMSTR
        // and then handled below like any id.
        if (!std::strchr(text, '.')) {
            value = WIDBMPFROMSTR(text);
            if (!value) return nullptr;
        } else {
            std::string key = capitals(text);
            auto& cache = caches().texts;
            auto it = cache.find(key);
            if (it != cache.end()) return it->second;
            // A text with a dot and a blank names a library bitmap, for example "MYLIB.DLL 101". A
            // text with a dot and no blank names a picture file. Only the library and file cases
            // go through the text cache.
            HBITMAP bm = std::strchr(text, ' ') ? library_bitmap(text) : picture_bitmap(dc, text);
            if (bm) cache.emplace(key, bm);
            return bm;
        }
    }
    uint16_t id = uint16_t(value);
    // For a strip id the caller's index is replaced by the low four bits. Other values keep the
    // index passed in.
    if (is_strip(uint16_t(id & ~15u))) {
        index = id & 15;
        return QXLOADSTOCKBITMAP(0, uint16_t(id & ~15u));
    }
    // Single bitmaps loaded by id are not cached, so the caller deletes them after drawing.
    temporary = true;
    return reinterpret_cast<HBITMAP>(QXLOADBITMAP(id));
}

HBRUSH brush(uint16_t index) { return static_cast<HBRUSH>(GETQXSTOCKOBJECT(index)); }

void fill(HDC dc, int left, int top, int right, int bottom, uint16_t which) {
    RECT r{left, top, right, bottom};
    // Empty or inverted rectangles are skipped. The shadow fills of very small faces can produce
    // such rectangles.
    if (r.left < r.right && r.top < r.bottom) FillRect(dc, &r, brush(which));
}

constexpr uint32_t kPatOrDest = 0x00FA0089;    // pattern OR destination
constexpr uint32_t kDestAndNotSrc = 0x00220326;  // destination AND NOT source

// Draws the face into a work bitmap of 3W x H and copies it out.
void draw_face(HDC dc, HDC strip, int left, int top, int right, int bottom, uint16_t index, int w, int h,
               uint16_t stretch, uint16_t state) {
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP work = CreateCompatibleBitmap(dc, 3 * w, h);
    HGDIOBJ old_bm = SelectObject(mem, work);
    HGDIOBJ old_pen = SelectObject(mem, GETQXSTOCKOBJECT(QXSO_FRAMEPEN));
    HGDIOBJ old_brush = SelectObject(mem, brush(QXSO_FACEBRUSH));
    // The frame pen and face brush draw the outline and the face colour over the whole first cell
    // at once.
    Rectangle(mem, 0, 0, w, h);
    int o = 0;
    // A normal or disabled face is raised: a two-pixel shadow at the bottom and right, and a
    // one-pixel highlight at the top and left. Other states are drawn sunken, with the picture
    // shifted down and right by o.
    if (state == BUTTON_NORMAL || state == BUTTON_DISABLED) {
        fill(mem, 1, h - 3, w - 1, h - 1, QXSO_SHADOWBRUSH);
        fill(mem, w - 3, 1, w - 1, h - 1, QXSO_SHADOWBRUSH);
        fill(mem, 1, 1, 2, h - 2, QXSO_HIGHLIGHTBRUSH);
        fill(mem, 1, 1, w - 2, 2, QXSO_HIGHLIGHTBRUSH);
    } else {
        if (state == BUTTON_LATCHED) {
            SelectObject(mem, brush(QXSO_GREYBRUSH));
            // A latched face ORs a grey pattern into the inside and shifts the picture by one
            // pixel. Any other state that is not normal or disabled uses no pattern and shifts it
            // by two.
            PatBlt(mem, 1, 1, w - 2, h - 2, kPatOrDest);
            o = 1;
        } else {
            o = 2;
        }
        fill(mem, 1, 1, o + 1, h - 1, QXSO_SHADOWBRUSH);
        fill(mem, 1, 1, w - 1, o + 1, QXSO_SHADOWBRUSH);
    }
    // Cells are one pixel smaller than the face. For example, with w = 24, h = 22 and index 3,
    // each cell is 23 by 21, the row starts at y = 63, and the colours, shape and disabled shape
    // sit at x = 0, 23 and 46.
    const int cw = w - 1, ch = h - 1, y = index * ch;
    if (state != BUTTON_DISABLED) {
        // The face is ANDed with the shape. Next, the second cell gets the colours AND NOT shape.
        // That result is ORed onto the face, giving the formula in the file header.
        BitBlt(mem, o, o, cw, ch, strip, cw, y, SRCAND);
        BitBlt(mem, w, 0, cw, ch, strip, cw, y, SRCCOPY);
        BitBlt(mem, w, 0, cw, ch, strip, 0, y, SRCERASE);
        BitBlt(mem, o, o, cw, ch, mem, w, 0, SRCPAINT);
    } else {
        // The disabled shape is cut into the face twice, once offset by one pixel. The third cell
        // keeps the highlight where only the offset copy is dark. The second cell gets shadow
        // where the shape is dark. Both are ORed onto the face, giving a shadow-coloured picture
        // with a highlight edge one pixel down and right.
        BitBlt(mem, o + 1, o + 1, cw, ch, strip, 2 * cw, y, SRCAND);
        BitBlt(mem, o, o, cw, ch, strip, 2 * cw, y, SRCAND);
        PatBlt(mem, 2 * w, 0, w, h, BLACKNESS);
        fill(mem, 2 * w + 1, 1, 3 * w, h, QXSO_HIGHLIGHTBRUSH);
        BitBlt(mem, 2 * w + 1, 1, cw, ch, strip, 2 * cw, y, kDestAndNotSrc);
        BitBlt(mem, 2 * w, 0, cw, ch, strip, 2 * cw, y, SRCAND);
        fill(mem, w, 0, 2 * w, h, QXSO_SHADOWBRUSH);
        BitBlt(mem, w, 0, cw, ch, strip, 2 * cw, y, kDestAndNotSrc);
        BitBlt(mem, w, 0, cw, ch, mem, 2 * w, 0, SRCPAINT);
        BitBlt(mem, o, o, cw, ch, mem, w, 0, SRCPAINT);
    }
    // If either of the two low stretch bits is set, the face is stretched to the inclusive
    // rectangle from left,top to right,bottom. Otherwise it is copied at its natural size and
    // right and bottom are ignored.
    if (stretch & 3)
        StretchBlt(dc, left, top, right - left + 1, bottom - top + 1, mem, 0, 0, w, h, SRCCOPY);
    else
        BitBlt(dc, left, top, w, h, mem, 0, 0, SRCCOPY);
    // The DC's original objects are selected back before the work bitmap and DC are deleted,
    // because a bitmap still selected into a DC is not freed.
    SelectObject(mem, old_brush);
    SelectObject(mem, old_pen);
    SelectObject(mem, old_bm);
    DeleteObject(work);
    DeleteDC(mem);
}

}  // namespace

// A null or empty name returns 0. The catalogue id is tried before the table's own names, so a
// name the catalogue knows is always matched by its command id.
uint16_t WIDBMPFROMSTR(const char* name) {
    if (!name || !*name) return 0;
    if (uint16_t id = PL_IDOFPROCITEM(name))
        for (const ProcPicture& p : kPictures)
            if (p.command == id) return p.bitmap;
    // Names the catalogue gives no id of its own, or another's.
    for (const ProcPicture& p : kPictures)
        if (p.name && !STRCOMPAREI(p.name, name)) return p.bitmap;
    return 0;
}

// The instance argument is ignored. Only strip base ids are loaded, once each, and the same handle
// is returned until DELETEQXBITMAPS.
HBITMAP QXLOADSTOCKBITMAP(HINSTANCE, uint16_t id) {
    if (!is_strip(id)) return nullptr;
    auto& strips = caches().strips;
    auto it = strips.find(id);
    if (it != strips.end()) return it->second;
    auto bm = reinterpret_cast<HBITMAP>(QXLOADBITMAP(id));
    if (bm) strips.emplace(id, bm);
    return bm;
}

// After this call, any strip or text bitmap handed out earlier is invalid. The next draw loads it
// again. The result is always 0.
uint16_t DELETEQXBITMAPS(void) {
    Caches& c = caches();
    for (auto& [id, bm] : c.strips) DeleteObject(bm);
    for (auto& [text, bm] : c.texts) DeleteObject(bm);
    c.strips.clear();
    c.texts.clear();
    return 0;
}

int16_t FDRAWBUTTON(HDC dc, int left, int top, int right, int bottom, uintptr_t bitmap, uint16_t index,
                    uint16_t face_w, uint16_t face_h, uint16_t stretch, uint16_t state) {
    // The shared brushes and pens: the library keeps one user of them from
    // its start.
    if (!dc || face_w < 2 || face_h < 2 || !GETQXSTOCKOBJECT(QXSO_FACEBRUSH)) return 0;
    // find_bitmap may replace index, and it tells whether bm must be deleted after this one draw.
    bool temporary = false;
    HBITMAP bm = find_bitmap(dc, bitmap, index, temporary);
    if (!bm) return 0;
    HDC strip = CreateCompatibleDC(dc);
    // The old bitmap is selected back before the DC is deleted, and before a temporary bitmap is
    // deleted, because a bitmap must not be deleted while it is selected into a DC.
    HGDIOBJ old = SelectObject(strip, bm);
    draw_face(dc, strip, left, top, right, bottom, index, face_w, face_h, stretch, state);
    SelectObject(strip, old);
    DeleteDC(strip);
    if (temporary) DeleteObject(bm);
    return 1;
}

// The face fills width by height at the DC's origin with image index 0 and no stretching. A strip
// id in bitmap still selects its own index.
int16_t OWNERDRAWBUTTON(HDC dc, uintptr_t bitmap, uint16_t width, uint16_t height, uint16_t state) {
    return FDRAWBUTTON(dc, 0, 0, width, height, bitmap, 0, width, height, 0, state);
}
