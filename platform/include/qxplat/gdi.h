// The drawing half of the platform layer: device contexts drawing into a
// 32-bit raster with the integer rules the system relies on (exclusive right
// and bottom edges, ROP2/ROP3 by their boolean definitions), GDI objects,
// regions, bitmaps, DIBs and palettes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "qxplat/wintypes.h"


namespace qxplat {

// Handles: HDC, HBRUSH and HBITMAP are the window system's; every GDI object
// converts to HGDIOBJ.
using HGDIOBJ = void*;
#define QXPLAT_GDI_HANDLE(name) \
    struct name##__;            \
    using name = name##__*
QXPLAT_GDI_HANDLE(HPEN);
QXPLAT_GDI_HANDLE(HRGN);
QXPLAT_GDI_HANDLE(HPALETTE);
QXPLAT_GDI_HANDLE(HFONT);
QXPLAT_GDI_HANDLE(HMETAFILE);
#undef QXPLAT_GDI_HANDLE

// 0x01 in a colour's top byte: a palette index; 0x02: a palette RGB.
constexpr COLORREF PALETTERGB(uint8_t r, uint8_t g, uint8_t b) { return 0x02000000u | RGB(r, g, b); }
constexpr COLORREF PALETTEINDEX(uint16_t i) { return 0x01000000u | i; }

// Object kinds (GetObjectType).
inline constexpr int OBJ_PEN = 1;
inline constexpr int OBJ_BRUSH = 2;
inline constexpr int OBJ_DC = 3;
inline constexpr int OBJ_PAL = 5;
inline constexpr int OBJ_FONT = 6;
inline constexpr int OBJ_BITMAP = 7;
inline constexpr int OBJ_REGION = 8;
inline constexpr int OBJ_MEMDC = 10;

// Pen styles.
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_DASHDOT = 3;
inline constexpr int PS_DASHDOTDOT = 4;
inline constexpr int PS_NULL = 5;
inline constexpr int PS_INSIDEFRAME = 6;
// Brush styles and hatches.
inline constexpr int BS_SOLID = 0;
inline constexpr int BS_NULL = 1;
inline constexpr int BS_HOLLOW = 1;
inline constexpr int BS_HATCHED = 2;
inline constexpr int BS_PATTERN = 3;
inline constexpr int HS_HORIZONTAL = 0;
inline constexpr int HS_VERTICAL = 1;
inline constexpr int HS_FDIAGONAL = 2;
inline constexpr int HS_BDIAGONAL = 3;
inline constexpr int HS_CROSS = 4;
inline constexpr int HS_DIAGCROSS = 5;
// Stock objects.
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = 5;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int OEM_FIXED_FONT = 10;
inline constexpr int ANSI_FIXED_FONT = 11;
inline constexpr int ANSI_VAR_FONT = 12;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEVICE_DEFAULT_FONT = 14;
inline constexpr int DEFAULT_PALETTE = 15;
inline constexpr int SYSTEM_FIXED_FONT = 16;
// Background modes.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
// Binary raster operations.
inline constexpr int R2_BLACK = 1;
inline constexpr int R2_NOTMERGEPEN = 2;
inline constexpr int R2_MASKNOTPEN = 3;
inline constexpr int R2_NOTCOPYPEN = 4;
inline constexpr int R2_MASKPENNOT = 5;
inline constexpr int R2_NOT = 6;
inline constexpr int R2_XORPEN = 7;
inline constexpr int R2_NOTMASKPEN = 8;
inline constexpr int R2_MASKPEN = 9;
inline constexpr int R2_NOTXORPEN = 10;
inline constexpr int R2_NOP = 11;
inline constexpr int R2_MERGENOTPEN = 12;
inline constexpr int R2_COPYPEN = 13;
inline constexpr int R2_MERGEPENNOT = 14;
inline constexpr int R2_MERGEPEN = 15;
inline constexpr int R2_WHITE = 16;
// Ternary raster operations in common use (any of the 256 codes may be given).
inline constexpr uint32_t SRCCOPY = 0x00CC0020;
inline constexpr uint32_t SRCPAINT = 0x00EE0086;
inline constexpr uint32_t SRCAND = 0x008800C6;
inline constexpr uint32_t SRCINVERT = 0x00660046;
inline constexpr uint32_t SRCERASE = 0x00440328;
inline constexpr uint32_t NOTSRCCOPY = 0x00330008;
inline constexpr uint32_t NOTSRCERASE = 0x001100A6;
inline constexpr uint32_t MERGECOPY = 0x00C000CA;
inline constexpr uint32_t MERGEPAINT = 0x00BB0226;
inline constexpr uint32_t PATCOPY = 0x00F00021;
inline constexpr uint32_t PATPAINT = 0x00FB0A09;
inline constexpr uint32_t PATINVERT = 0x005A0049;
inline constexpr uint32_t DSTINVERT = 0x00550009;
inline constexpr uint32_t BLACKNESS = 0x00000042;
inline constexpr uint32_t WHITENESS = 0x00FF0062;
// Stretch modes.
inline constexpr int BLACKONWHITE = 1;
inline constexpr int WHITEONBLACK = 2;
inline constexpr int COLORONCOLOR = 3;
// Mapping modes.
inline constexpr int MM_TEXT = 1;
inline constexpr int MM_LOMETRIC = 2;
inline constexpr int MM_HIMETRIC = 3;
inline constexpr int MM_LOENGLISH = 4;
inline constexpr int MM_HIENGLISH = 5;
inline constexpr int MM_TWIPS = 6;
inline constexpr int MM_ISOTROPIC = 7;
inline constexpr int MM_ANISOTROPIC = 8;
// Region results and combine modes.
inline constexpr int ERROR = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;
inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_XOR = 3;
inline constexpr int RGN_DIFF = 4;
inline constexpr int RGN_COPY = 5;
// GetDeviceCaps indices.
inline constexpr int DRIVERVERSION = 0;
inline constexpr int TECHNOLOGY = 2;
inline constexpr int HORZSIZE = 4;
inline constexpr int VERTSIZE = 6;
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int NUMBRUSHES = 16;
inline constexpr int NUMPENS = 18;
inline constexpr int NUMFONTS = 22;
inline constexpr int NUMCOLORS = 24;
inline constexpr int ASPECTX = 40;
inline constexpr int ASPECTY = 42;
inline constexpr int ASPECTXY = 44;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
inline constexpr int SIZEPALETTE = 104;
inline constexpr int NUMRESERVED = 106;
inline constexpr int COLORRES = 108;
inline constexpr int RASTERCAPS = 38;
inline constexpr int DT_RASDISPLAY = 1;
inline constexpr int DT_RASPRINTER = 2;
inline constexpr int RC_BITBLT = 0x0001;
inline constexpr int RC_BANDING = 0x0002;
inline constexpr int RC_SCALING = 0x0004;
inline constexpr int RC_BITMAP64 = 0x0008;
inline constexpr int RC_DI_BITMAP = 0x0080;
inline constexpr int RC_PALETTE = 0x0100;
inline constexpr int RC_DIBTODEV = 0x0200;
inline constexpr int RC_BIGFONT = 0x0400;
inline constexpr int RC_STRETCHBLT = 0x0800;
inline constexpr int RC_FLOODFILL = 0x1000;
inline constexpr int RC_STRETCHDIB = 0x2000;
// DIB colour use and compression.
inline constexpr int DIB_RGB_COLORS = 0;
inline constexpr int DIB_PAL_COLORS = 1;
inline constexpr uint32_t BI_RGB = 0;
inline constexpr uint32_t BI_RLE8 = 1;
inline constexpr uint32_t BI_RLE4 = 2;
inline constexpr uint32_t CBM_INIT = 4;

struct LOGPEN {
    int32_t lopnStyle;
    POINT lopnWidth;
    COLORREF lopnColor;
};
struct LOGBRUSH {
    int32_t lbStyle;
    COLORREF lbColor;
    intptr_t lbHatch;  // hatch style, or the pattern bitmap for BS_PATTERN
};
struct BITMAP {
    int32_t bmType;
    int32_t bmWidth;
    int32_t bmHeight;
    int32_t bmWidthBytes;
    uint8_t bmPlanes;
    uint8_t bmBitsPixel;
};
struct PALETTEENTRY {
    uint8_t peRed, peGreen, peBlue, peFlags;
};
struct RGBQUAD {
    uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

// The header of a device-independent bitmap as it lies in memory and in
// files (40 bytes, little-endian); parse_dib_header checks one.
struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};

// A DIB held as data: header, colour table (or palette indexes) and bits.
struct DibInfo {
    BITMAPINFOHEADER header{};
    std::vector<RGBQUAD> colors;       // DIB_RGB_COLORS
    std::vector<uint16_t> pal_indexes;  // DIB_PAL_COLORS
};

// Reads a BITMAPINFO (header and colour table) from bytes; false when the
// header is not one this layer draws (bad size, bit count, compression or
// colour count beyond the bytes given).
QXPLAT_API bool parse_dib_info(const uint8_t* data, size_t len, int usage, DibInfo* out, size_t* consumed);
// Bytes of one row of a DIB (rounded to 4) and of its whole image.
QXPLAT_API uint32_t dib_row_bytes(int32_t width, int bits);

// --- Objects -------------------------------------------------------------
QXPLAT_API HGDIOBJ GetStockObject(int index);
QXPLAT_API HPEN CreatePen(int style, int width, COLORREF color);
QXPLAT_API HPEN CreatePenIndirect(const LOGPEN* lp);
QXPLAT_API HBRUSH CreateSolidBrush(COLORREF color);
QXPLAT_API HBRUSH CreateHatchBrush(int hatch, COLORREF color);
QXPLAT_API HBRUSH CreatePatternBrush(HBITMAP bitmap);
QXPLAT_API HBRUSH CreateBrushIndirect(const LOGBRUSH* lb);
QXPLAT_API bool DeleteObject(HGDIOBJ obj);
QXPLAT_API int GetObjectType(HGDIOBJ obj);
// Fills the object's description (LOGPEN, LOGBRUSH, BITMAP, or a 16-bit
// entry count for a palette); returns the bytes written, 0 on failure.
QXPLAT_API int GetObject(HGDIOBJ obj, int size, void* out);
// Number of GDI objects alive (for leak checks in tests).
QXPLAT_API size_t gdi_object_count();

// --- Bitmaps -------------------------------------------------------------
QXPLAT_API HBITMAP CreateBitmap(int width, int height, unsigned planes, unsigned bits_per_pixel, const void* bits);
QXPLAT_API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
QXPLAT_API HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, uint32_t init, const void* bits,
                                  const DibInfo* info, int usage);
QXPLAT_API long GetBitmapBits(HBITMAP bitmap, long size, void* out);
QXPLAT_API long SetBitmapBits(HBITMAP bitmap, long size, const void* bits);

// --- Palettes ------------------------------------------------------------
QXPLAT_API HPALETTE CreatePalette(uint16_t count, const PALETTEENTRY* entries);
QXPLAT_API unsigned GetPaletteEntries(HPALETTE pal, unsigned start, unsigned count, PALETTEENTRY* out);
QXPLAT_API unsigned SetPaletteEntries(HPALETTE pal, unsigned start, unsigned count, const PALETTEENTRY* in);
QXPLAT_API unsigned GetNearestPaletteIndex(HPALETTE pal, COLORREF color);
QXPLAT_API HPALETTE SelectPalette(HDC dc, HPALETTE pal, bool background);
QXPLAT_API unsigned RealizePalette(HDC dc);
QXPLAT_API COLORREF GetNearestColor(HDC dc, COLORREF color);

// --- Regions -------------------------------------------------------------
QXPLAT_API HRGN CreateRectRgn(int left, int top, int right, int bottom);
QXPLAT_API HRGN CreateRectRgnIndirect(const RECT* r);
QXPLAT_API HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
QXPLAT_API HRGN CreateEllipticRgnIndirect(const RECT* r);
QXPLAT_API int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
QXPLAT_API bool PtInRegion(HRGN rgn, int x, int y);
QXPLAT_API int GetRgnBox(HRGN rgn, RECT* out);
QXPLAT_API int OffsetRgn(HRGN rgn, int dx, int dy);
QXPLAT_API void SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
QXPLAT_API bool EqualRgn(HRGN a, HRGN b);

// --- Device contexts -----------------------------------------------------
// The display: an information context answers its capabilities; memory
// contexts draw into the bitmap selected into them.
QXPLAT_API HDC CreateIC(const char* driver, const char* device, const char* output, const void* init);
QXPLAT_API HDC CreateDC(const char* driver, const char* device, const char* output, const void* init);
QXPLAT_API HDC CreateCompatibleDC(HDC dc);
QXPLAT_API bool DeleteDC(HDC dc);
QXPLAT_API int GetDeviceCaps(HDC dc, int index);
QXPLAT_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj);
QXPLAT_API int SelectClipRgn(HDC dc, HRGN rgn);
QXPLAT_API int SaveDC(HDC dc);
QXPLAT_API bool RestoreDC(HDC dc, int saved);

QXPLAT_API COLORREF SetTextColor(HDC dc, COLORREF c);
QXPLAT_API COLORREF GetTextColor(HDC dc);
QXPLAT_API COLORREF SetBkColor(HDC dc, COLORREF c);
QXPLAT_API COLORREF GetBkColor(HDC dc);
QXPLAT_API int SetBkMode(HDC dc, int mode);
QXPLAT_API int GetBkMode(HDC dc);
QXPLAT_API int SetROP2(HDC dc, int rop2);
QXPLAT_API int GetROP2(HDC dc);
QXPLAT_API int SetStretchBltMode(HDC dc, int mode);
QXPLAT_API int GetStretchBltMode(HDC dc);
QXPLAT_API uint32_t SetBrushOrg(HDC dc, int x, int y);
QXPLAT_API unsigned SetTextAlign(HDC dc, unsigned align);
QXPLAT_API unsigned GetTextAlign(HDC dc);

// Coordinates.
QXPLAT_API int SetMapMode(HDC dc, int mode);
QXPLAT_API int GetMapMode(HDC dc);
QXPLAT_API uint32_t SetWindowOrg(HDC dc, int x, int y);
QXPLAT_API uint32_t SetWindowExt(HDC dc, int x, int y);
QXPLAT_API uint32_t SetViewportOrg(HDC dc, int x, int y);
QXPLAT_API uint32_t SetViewportExt(HDC dc, int x, int y);
QXPLAT_API POINT GetWindowOrg(HDC dc);
QXPLAT_API SIZE GetWindowExt(HDC dc);
QXPLAT_API POINT GetViewportOrg(HDC dc);
QXPLAT_API SIZE GetViewportExt(HDC dc);
QXPLAT_API bool DPtoLP(HDC dc, POINT* pts, int count);
QXPLAT_API bool LPtoDP(HDC dc, POINT* pts, int count);

// Clipping (logical coordinates in, device regions inside).
QXPLAT_API int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
QXPLAT_API int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
QXPLAT_API int GetClipBox(HDC dc, RECT* out);
QXPLAT_API bool PtVisible(HDC dc, int x, int y);

// Drawing.
QXPLAT_API COLORREF SetPixel(HDC dc, int x, int y, COLORREF c);
QXPLAT_API COLORREF GetPixel(HDC dc, int x, int y);
QXPLAT_API uint32_t MoveTo(HDC dc, int x, int y);
QXPLAT_API POINT GetCurrentPosition(HDC dc);
QXPLAT_API bool LineTo(HDC dc, int x, int y);
QXPLAT_API bool Polyline(HDC dc, const POINT* pts, int count);
QXPLAT_API bool Polygon(HDC dc, const POINT* pts, int count);
QXPLAT_API bool Rectangle(HDC dc, int left, int top, int right, int bottom);
QXPLAT_API bool RoundRect(HDC dc, int left, int top, int right, int bottom, int ew, int eh);
QXPLAT_API bool Ellipse(HDC dc, int left, int top, int right, int bottom);
QXPLAT_API bool Arc(HDC dc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye);
QXPLAT_API bool Pie(HDC dc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye);
QXPLAT_API bool Chord(HDC dc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye);
QXPLAT_API int FillRect(HDC dc, const RECT* r, HBRUSH brush);
QXPLAT_API int FrameRect(HDC dc, const RECT* r, HBRUSH brush);
QXPLAT_API void InvertRect(HDC dc, const RECT* r);
QXPLAT_API void DrawFocusRect(HDC dc, const RECT* r);
QXPLAT_API bool FillRgn(HDC dc, HRGN rgn, HBRUSH brush);
QXPLAT_API bool PaintRgn(HDC dc, HRGN rgn);
QXPLAT_API bool PatBlt(HDC dc, int x, int y, int w, int h, uint32_t rop);
QXPLAT_API bool BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, uint32_t rop);
QXPLAT_API bool StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                           uint32_t rop);
QXPLAT_API bool ScrollDC(HDC dc, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                         RECT* update_rect);

// DIBs.
QXPLAT_API int SetDIBitsToDevice(HDC dc, int x, int y, int w, int h, int sx, int sy, unsigned start_scan,
                                 unsigned scans, const void* bits, const DibInfo* info, int usage);
QXPLAT_API int StretchDIBits(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                             const void* bits, const DibInfo* info, int usage, uint32_t rop);
// Reads scan lines of a bitmap as a DIB of the bit count in info->header
// (1, 4, 8 or 24); with bits null fills only the header and colour table.
QXPLAT_API int GetDIBits(HDC dc, HBITMAP bitmap, unsigned start_scan, unsigned scans, void* bits, DibInfo* info,
                         int usage);

// --- Fonts and text ---------------------------------------------------------
inline constexpr int FW_DONTCARE = 0;
inline constexpr int FW_THIN = 100;
inline constexpr int FW_LIGHT = 300;
inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_MEDIUM = 500;
inline constexpr int FW_SEMIBOLD = 600;
inline constexpr int FW_BOLD = 700;
inline constexpr int FW_HEAVY = 900;
inline constexpr int ANSI_CHARSET = 0;
inline constexpr int DEFAULT_CHARSET = 1;
inline constexpr int SYMBOL_CHARSET = 2;
inline constexpr int OEM_CHARSET = 255;
inline constexpr int DEFAULT_PITCH = 0;
inline constexpr int FIXED_PITCH = 1;
inline constexpr int VARIABLE_PITCH = 2;
inline constexpr int FF_DONTCARE = 0x00;
inline constexpr int FF_ROMAN = 0x10;
inline constexpr int FF_SWISS = 0x20;
inline constexpr int FF_MODERN = 0x30;
inline constexpr int FF_SCRIPT = 0x40;
inline constexpr int FF_DECORATIVE = 0x50;
// Text alignment.
inline constexpr unsigned TA_NOUPDATECP = 0;
inline constexpr unsigned TA_UPDATECP = 1;
inline constexpr unsigned TA_LEFT = 0;
inline constexpr unsigned TA_RIGHT = 2;
inline constexpr unsigned TA_CENTER = 6;
inline constexpr unsigned TA_TOP = 0;
inline constexpr unsigned TA_BOTTOM = 8;
inline constexpr unsigned TA_BASELINE = 24;
// ExtTextOut options.
inline constexpr unsigned ETO_OPAQUE = 0x0002;
inline constexpr unsigned ETO_CLIPPED = 0x0004;
// DrawText formats.
inline constexpr unsigned DT_TOP = 0x0000;
inline constexpr unsigned DT_LEFT = 0x0000;
inline constexpr unsigned DT_CENTER = 0x0001;
inline constexpr unsigned DT_RIGHT = 0x0002;
inline constexpr unsigned DT_VCENTER = 0x0004;
inline constexpr unsigned DT_BOTTOM = 0x0008;
inline constexpr unsigned DT_WORDBREAK = 0x0010;
inline constexpr unsigned DT_SINGLELINE = 0x0020;
inline constexpr unsigned DT_EXPANDTABS = 0x0040;
inline constexpr unsigned DT_TABSTOP = 0x0080;
inline constexpr unsigned DT_NOCLIP = 0x0100;
inline constexpr unsigned DT_EXTERNALLEADING = 0x0200;
inline constexpr unsigned DT_CALCRECT = 0x0400;
inline constexpr unsigned DT_NOPREFIX = 0x0800;
inline constexpr unsigned DT_INTERNAL = 0x1000;

struct LOGFONT {
    int32_t lfHeight;  // logical units; negative: the character height, positive: the cell height
    int32_t lfWidth;
    int32_t lfEscapement;
    int32_t lfOrientation;
    int32_t lfWeight;
    uint8_t lfItalic;
    uint8_t lfUnderline;
    uint8_t lfStrikeOut;
    uint8_t lfCharSet;
    uint8_t lfOutPrecision;
    uint8_t lfClipPrecision;
    uint8_t lfQuality;
    uint8_t lfPitchAndFamily;
    char lfFaceName[32];
};

struct TEXTMETRIC {
    int32_t tmHeight, tmAscent, tmDescent, tmInternalLeading, tmExternalLeading;
    int32_t tmAveCharWidth, tmMaxCharWidth, tmWeight;
    uint8_t tmItalic, tmUnderlined, tmStruckOut;
    uint8_t tmFirstChar, tmLastChar, tmDefaultChar, tmBreakChar;
    uint8_t tmPitchAndFamily;  // bit 0 set: variable pitch
    uint8_t tmCharSet;
    int32_t tmOverhang, tmDigitizedAspectX, tmDigitizedAspectY;
};

QXPLAT_API HFONT CreateFontIndirect(const LOGFONT* lf);
// Every face of a file at a pixel size is opened once and kept for the
// program's life, with its advance widths and rendered glyphs, shared by the
// fonts realized on it (on by default). Off, each font opens its own face
// and renders each glyph as it is drawn; the pixels and widths are the same.
QXPLAT_API void set_shared_font_faces(bool on);
QXPLAT_API HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, uint8_t italic,
                            uint8_t underline, uint8_t strikeout, uint8_t charset, uint8_t out_precision,
                            uint8_t clip_precision, uint8_t quality, uint8_t pitch_family, const char* face);
QXPLAT_API bool GetTextMetrics(HDC dc, TEXTMETRIC* out);
QXPLAT_API int GetTextFace(HDC dc, int size, char* out);
// Width and height of a text in the selected font, in logical units.
QXPLAT_API SIZE GetTextExtent(HDC dc, const char* text, int len);
QXPLAT_API SIZE GetTabbedTextExtent(HDC dc, const char* text, int len, int tabs, const int* tab_stops);
QXPLAT_API bool GetCharWidth(HDC dc, unsigned first, unsigned last, int* widths);
// Calls back for each face this layer offers (its name and metrics); stops
// when the callback answers 0.
typedef int (*FONTENUMPROC)(const LOGFONT* lf, const TEXTMETRIC* tm, int type, void* data);
QXPLAT_API int EnumFonts(HDC dc, const char* face, FONTENUMPROC proc, void* data);
// Font mapping preferences: kept for callers, with no effect on this layer's
// faces (the previous value comes back).
QXPLAT_API uint32_t SetMapperFlags(HDC dc, uint32_t flags);

// Text is ANSI (Windows-1252) bytes, or OEM (code page 437) for a font of
// the OEM character set.
QXPLAT_API bool TextOut(HDC dc, int x, int y, const char* text, int len);
QXPLAT_API bool ExtTextOut(HDC dc, int x, int y, unsigned options, const RECT* rect, const char* text, int len,
                           const int* dx);
QXPLAT_API long TabbedTextOut(HDC dc, int x, int y, const char* text, int len, int tabs, const int* tab_stops,
                              int tab_origin);
QXPLAT_API int DrawText(HDC dc, const char* text, int len, RECT* rect, unsigned format);
typedef bool (*GRAYSTRINGPROC)(HDC dc, intptr_t data, int len);
QXPLAT_API bool GrayString(HDC dc, HBRUSH brush, GRAYSTRINGPROC proc, intptr_t data, int len, int x, int y, int w,
                           int h);

// --- Metafiles ---------------------------------------------------------------
// A metafile is the system's record of drawing calls in the 16-bit metafile
// format: an 18-byte header, then records of a 32-bit size in words, a 16-bit
// function number and 16-bit parameters, ending with a record of function 0.
inline constexpr int OBJ_METAFILE = 9;

struct HANDLETABLE {
    HGDIOBJ objectHandle[1];  // as many as the header's object count
};
struct METARECORD {
    uint32_t rdSize;  // in 16-bit words, including these three fields
    uint16_t rdFunction;
    uint16_t rdParm[1];
};
// The placeable header that picture files put before the metafile (22 bytes).
struct PLACEABLEHEADER {
    uint32_t key;  // 0x9AC6CDD7
    uint16_t hmf;
    int16_t left, top, right, bottom;
    uint16_t inch;  // metafile units per inch
    uint32_t reserved;
    uint16_t checksum;  // exclusive or of the first ten words
};
inline constexpr uint32_t PLACEABLE_KEY = 0x9AC6CDD7u;

// A memory metafile (the file name must be null): drawing calls on the
// returned context are recorded until CloseMetaFile.
QXPLAT_API HDC CreateMetaFile(const char* file);
QXPLAT_API HMETAFILE CloseMetaFile(HDC dc);
QXPLAT_API bool DeleteMetaFile(HMETAFILE mf);
QXPLAT_API bool PlayMetaFile(HDC dc, HMETAFILE mf);
typedef int (*MFENUMPROC)(HDC dc, HANDLETABLE* table, METARECORD* record, int objects, void* data);
QXPLAT_API bool EnumMetaFile(HDC dc, HMETAFILE mf, MFENUMPROC proc, void* data);
QXPLAT_API void PlayMetaFileRecord(HDC dc, HANDLETABLE* table, const METARECORD* record, unsigned objects);
// The metafile's bytes: their size, copied into out when it is large enough.
QXPLAT_API uint32_t GetMetaFileBits(HMETAFILE mf, uint32_t size, void* out);
// A metafile from bytes; 0 when they are not a well-formed metafile.
QXPLAT_API HMETAFILE SetMetaFileBits(uint32_t size, const void* data);
// A copy of a metafile in memory (file must be null); 0 on failure.
QXPLAT_API HMETAFILE CopyMetaFile(HMETAFILE mf, const char* file);
// The clipboard's CF_METAFILEPICT data: mapping mode, extent and metafile.
struct METAFILEPICT {
    int32_t mm;
    int32_t xExt, yExt;
    HMETAFILE hMF;
};
// Reads a placeable header; false when the bytes do not start with a valid one.
QXPLAT_API bool parse_placeable_header(const uint8_t* data, size_t len, PLACEABLEHEADER* out);

// --- Printing ----------------------------------------------------------------
// The printer this layer offers: a driver named "QXPDF" whose pages are
// drawn by the same raster at 300 pixels per inch and written to a PDF file
// (text in scalable faces goes into the file as text). WIN.INI
// [windows] device= names it ("Quaxel PDF,QXPDF,FILE:" by default); the
// folder for its files is the key "Folder" of its WIN.INI section
// "Quaxel PDF" (default: the Windows directory's "print" folder).
inline constexpr const char* kPdfDevice = "Quaxel PDF";
inline constexpr const char* kPdfDriver = "QXPDF";

// The device settings record of the printer-driver interface.
struct DEVMODE {
    char dmDeviceName[32];
    uint16_t dmSpecVersion;
    uint16_t dmDriverVersion;
    uint16_t dmSize;
    uint16_t dmDriverExtra;
    uint32_t dmFields;
    int16_t dmOrientation;
    int16_t dmPaperSize;
    int16_t dmPaperLength;  // tenths of a millimetre
    int16_t dmPaperWidth;
    int16_t dmScale;
    int16_t dmCopies;
    int16_t dmDefaultSource;
    int16_t dmPrintQuality;
    int16_t dmColor;
    int16_t dmDuplex;
};
inline constexpr uint32_t DM_ORIENTATION = 0x0001, DM_PAPERSIZE = 0x0002, DM_PAPERLENGTH = 0x0004,
                          DM_PAPERWIDTH = 0x0008, DM_SCALE = 0x0010, DM_COPIES = 0x0100,
                          DM_DEFAULTSOURCE = 0x0200, DM_PRINTQUALITY = 0x0400, DM_COLOR = 0x0800,
                          DM_DUPLEX = 0x1000;
inline constexpr int DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2;
inline constexpr int DMPAPER_LETTER = 1, DMPAPER_LEGAL = 5, DMPAPER_EXECUTIVE = 7, DMPAPER_A3 = 8, DMPAPER_A4 = 9,
                     DMPAPER_A5 = 11, DMPAPER_B5 = 13;
inline constexpr int DMCOLOR_MONOCHROME = 1, DMCOLOR_COLOR = 2;
inline constexpr int DMDUP_SIMPLEX = 1;
// ExtDeviceMode modes.
inline constexpr int DM_UPDATE = 1, DM_COPY = 2, DM_PROMPT = 4, DM_MODIFY = 8;
inline constexpr int IDOK_DEVMODE = 1;

// The printer driver's settings entry: with mode 0 the size of its record;
// DM_MODIFY merges the fields of `in` that its dmFields name, DM_COPY
// fills `out`, DM_UPDATE keeps the result as the printer's settings.
// Returns IDOK_DEVMODE, or -1 for a driver or device this layer lacks.
QXPLAT_API int ExtDeviceMode(intptr_t window, const char* driver, DEVMODE* out, const char* device,
                             const char* port, const DEVMODE* in, const char* profile, int mode);

// Printer escapes.
inline constexpr int NEWFRAME = 1, ABORTDOC = 2, NEXTBAND = 3, QUERYESCSUPPORT = 8, SETABORTPROC = 9,
                     STARTDOC = 10, ENDDOC = 11, GETPHYSPAGESIZE = 12, GETPRINTINGOFFSET = 13;
inline constexpr int SP_ERROR = -1, SP_APPABORT = -2, SP_USERABORT = -3, SP_OUTOFDISK = -4;
typedef bool (*ABORTPROC)(HDC dc, int code);
struct DOCINFO {
    int cbSize;
    const char* lpszDocName;
    const char* lpszOutput;  // a host file for the document, or null
};
QXPLAT_API int Escape(HDC dc, int escape, int in_size, const void* in, void* out);
QXPLAT_API int StartDoc(HDC dc, const DOCINFO* info);
QXPLAT_API int StartPage(HDC dc);
QXPLAT_API int EndPage(HDC dc);
QXPLAT_API int EndDoc(HDC dc);
QXPLAT_API int AbortDoc(HDC dc);
QXPLAT_API int SetAbortProc(HDC dc, ABORTPROC proc);
// The file the last document of a printer context went to.
QXPLAT_API std::string printer_output_file(HDC dc);

// --- Surfaces for the window system and for tests -------------------------
// A raster of 0x00BBGGRR pixels.
struct Surface {
    int32_t width = 0, height = 0;
    int bits = 32;  // 1 for a monochrome bitmap (pixels are black or white)
    std::vector<uint32_t> px;
    uint32_t at(int x, int y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
};
// A device context that draws into a surface the caller owns (a window's
// client area, the screen), with its origin and a clip rectangle in the
// surface's coordinates.
QXPLAT_API HDC create_surface_dc(Surface* surface, int origin_x, int origin_y, const RECT* clip);
// Limits a surface context to a union of rectangles in the surface's
// coordinates (the part of a window that shows); none: nothing is drawn.
QXPLAT_API void set_visible_rects(HDC dc, const std::vector<RECT>& rects);
// The display's surface: the screen that windows are drawn on.
QXPLAT_API Surface& screen_surface();
// The same surface for its size and for contexts on it, without making its
// pixels: on a screen nobody sees they are made when first drawn or read.
QXPLAT_API Surface& screen_shape();
// The surface of a bitmap, for tests and screenshots (null for a bad handle).
QXPLAT_API const Surface* bitmap_surface(HBITMAP bitmap);
// The surface a device context draws into (null for an information context).
QXPLAT_API const Surface* dc_surface(HDC dc);
// Writes a surface as a PNG file; false on failure.
QXPLAT_API bool save_png(const Surface& s, const std::string& path);
// Reads a PNG file into a surface; false on failure.
QXPLAT_API bool load_png(const std::string& path, Surface* out);

}  // namespace qxplat
