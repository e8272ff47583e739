// The image library QXIMAG30: image records, the reader registry and the
// reading of pictures.
//
// An image is a packed DIB in one global block or a memory metafile, named by
// an image handle: a 16-bit id of the library's own table, never 0. The record
// keeps the platform's handle pointer-wide; the 26-byte form of the record
// exists only in the saved image stream.
//
// A reader is a packed 129-byte record (below). Its five procedure slots hold
// 32-bit ids of the library's entry table, never addresses; callers hand them
// over as 0, and the library fills them for its own readers and for the
// entries it finds in a reader library.
//
// Reading results are shared by all readers: 2 bitmap converted while reading,
// 1 bitmap as read, 0 metafile (or success), -1 no such reader / not a form the
// reader accepts / a handle that cannot be locked, -2 not enough memory, -3
// the data ended early or cannot be read, -4 the reader's library cannot be
// loaded, -5 it has no read entry, -6 the picture file does not exist.
#pragma once
#include <cstdint>
#include <cstring>

#include "qx/export.h"
#include "qxplat/gdi.h"

extern "C" {

// One image, in memory.
struct IMAGERECORD {
    uint16_t handle;          // word 0: the image handle
    uint16_t reader;          // word 1: reader id
    uint16_t kind;            // word 2: IMAGE_METAFILE .. IMAGE_EMPTY
    uintptr_t data;           // word 3: HGLOBAL of a packed DIB (kinds 1, 2) or HMETAFILE (kind 0)
    uint16_t bits;            // word 4: 1, 4, 8 or 24 (1 for a metafile)
    uint16_t width;           // word 5: pixels (1 for a metafile)
    uint16_t height;          // word 6
    uint16_t printed_width;   // word 7: thousandths of an inch, 0 when unknown
    uint16_t printed_height;  // word 8
    uint16_t reserved[4];     // words 9 to 12, zero
};

enum : uint16_t {
    IMAGE_METAFILE = 0,
    IMAGE_BITMAP = 1,     // as read
    IMAGE_CONVERTED = 2,  // scaled, cropped or colour-reduced on reading
    IMAGE_EMPTY = 3,      // record without picture data (saved images only)
};

// Drawing flags (DRAWIMAGE, ZR_DRAWIMAGE).
enum : uint16_t {
    DRI_ORDERED = 0x0001,      // black and white by ordered dither
    DRI_DIFFUSE = 0x0002,      // black and white by error diffusion
    DRI_HALFTONE = 0x0004,     // black and white by halftone at half resolution
    DRI_STRETCH = 0x0008,      // stretch to the whole rectangle
    DRI_TRANSPARENT = 0x0020,  // white leaves what is under it; nothing is filled
};

// Reading flags (RDIMAGE, ZR_RDIMAGE).
enum : uint16_t {
    RDI_REDUCE = 0x0001,     // 24 bits to 8 with the 3-3-2 palette and error diffusion
    RDI_GREY = 0x0002,       // grey scale
    RDI_ORDERED = 0x0004,    // monochrome by ordered dither
    RDI_DIFFUSE = 0x0008,    // monochrome by error diffusion
    RDI_HALFTONE = 0x0010,   // monochrome by clustered-dot halftone
    RDI_FIT = 0x0020,        // fit to the given size
    RDI_ASPECT = 0x0040,     // with RDI_FIT: keep the aspect ratio
    RDI_CROP_TL = 0x0080,    // crop, keeping the top-left part
    RDI_CROP_CENTRE = 0x0100,
    RDI_CROP_BR = 0x0200,
    RDI_SOURCE_SIZE = 0x0400,  // one output pixel per source pixel
    RDI_NO_LARGER = 0x0800,    // never larger than the source area
};

// Built-in reader ids.
enum : uint16_t {
    READER_BMP = 1,
    READER_PCX = 2,
    READER_TGA = 3,
    READER_GIF = 4,
    READER_IMG = 5,
    READER_WMF = 6,
    READER_TIF = 7,
    READER_EPS = 8,
};

// The packed reader record: byte offsets of its fields.
enum : uint16_t {
    IR_EXTENSION = 0,    // 5 chars, ".BMP"
    IR_LIBRARY = 5,      // 80 chars
    IR_PREFIX = 85,      // 18 chars, at most 13 usable
    IR_ID = 103,         // 16-bit, assigned by the registry
    IR_FLAGS = 105,      // 16-bit: 1 the caller opens the file, 2 a raster type
    IR_INIT = 107,       // 32-bit entry ids
    IR_READ = 111,
    IR_DRAW = 115,
    IR_FREE = 119,
    IR_READEXT = 123,
    IR_NOTLOADED = 127,  // 16-bit
    IMAGEREADER_SIZE = 129,
    IR_EXTENSION_SIZE = 5,
    IR_LIBRARY_SIZE = 80,
    IR_PREFIX_SIZE = 18,
};
struct IMAGEREADER {
    uint8_t bytes[IMAGEREADER_SIZE];
};

// Reading entry of a reader: (DOS file handle, file name, image record,
// width, height, resolution pair (x, y pixels per inch), flags).
typedef int16_t (*IMAGEREADPROC)(uint16_t file, const char* name, IMAGERECORD* image, uint16_t width,
                                 uint16_t height, const uint16_t* resolution, uint16_t flags);
// Drawing entry: (device context, image record, rectangle with inclusive
// right and bottom, resolution pair, flags).
typedef int16_t (*IMAGEDRAWPROC)(qxplat::HDC dc, IMAGERECORD* image, const qxplat::RECT* rect,
                                 const uint16_t* resolution, uint16_t flags);
typedef int16_t (*IMAGEFREEPROC)(IMAGERECORD* image);

// What an outside reader's extended read entry receives. Pointers are plain
// pointers, so the block is laid out as this structure; its size field gives
// its size.
struct READEXTBLOCK {
    uint16_t size;     // sizeof(READEXTBLOCK)
    uint16_t version;  // 1
    uint16_t file;     // DOS file handle given to RDIMAGE
    const char* name;  // the file name, the part before the comma
    const char* options;  // the text after the comma, or null
    uint16_t width, height;
    const uint16_t* resolution;  // x, y pixels per inch (the display's when the caller gave none)
    uint16_t flags;              // as RDIMAGE normalised them
};
// Entries of an outside reader library, found as prefix + "_INIT", "_READ",
// "_READEXT", "_DRAW" and "_FREE".
typedef int16_t (*IMAGEINITPROC)(IMAGEREADER* reader, uint16_t id);
typedef int16_t (*IMAGEREADEXTPROC)(IMAGERECORD* image, READEXTBLOCK* block, uint16_t zero);

// Stream procedures of SAVEIMAGE and LOADIMAGE: the caller's context is
// passed through unchanged; 0 is success.
typedef int16_t (*IMAGEWRITEPROC)(uintptr_t context, const void* data, uint16_t count);
typedef int16_t (*IMAGELOADPROC)(uintptr_t context, void* buffer, uint16_t count);

QX_EXPORT int16_t REGISTERIMAGETYPES();
QX_EXPORT int16_t REGISTERREADER(const IMAGEREADER* reader);
QX_EXPORT int16_t REGISTERREADERLIST(const IMAGEREADER* readers, int16_t count);
// id != 0: copies that reader's extension and flags out, returns the id (0
// when none); id 0 and a null buffer: the number of readers; id 0 and an
// extension: its reader's id and flags, 0 when none.
QX_EXPORT int16_t CANREAD(char* extension, uint16_t id, uint16_t* flags);
QX_EXPORT int16_t RDIMAGE(uint16_t file, const char* name, uint16_t* image, uint16_t reader, uint16_t width,
                          uint16_t height, const uint16_t* resolution, uint16_t flags);
// rect: device units, right and bottom inclusive; clip: the same, or null.
QX_EXPORT int16_t DRAWIMAGE(qxplat::HDC dc, uint16_t image, const qxplat::RECT* rect, const uint16_t* resolution,
                            uint16_t flags, const qxplat::RECT* clip);
QX_EXPORT int16_t FREEIMAGE(uint16_t image);
QX_EXPORT int16_t IMAGEINFO(uint16_t image, IMAGERECORD* out);
QX_EXPORT int16_t VERIMAGE();
QX_EXPORT int16_t SAVEIMAGE(uint16_t image, IMAGEWRITEPROC write, uintptr_t context);
QX_EXPORT int16_t LOADIMAGE(uint16_t* image, IMAGELOADPROC read, uintptr_t context);
// data: the global handle of a packed DIB (bitmap 1) or a metafile handle
// (bitmap 0); the image owns it from then on.
QX_EXPORT int16_t MAKEIMAGE(uint16_t* image, uintptr_t data, uint16_t x_resolution, uint16_t y_resolution,
                            uint16_t bitmap);
// header: 40 bytes or null; palette: entries set from the DIB's colours.
QX_EXPORT int16_t DIBINFO(qxplat::HGLOBAL dib, uint8_t* header, qxplat::HPALETTE palette, uint16_t flag);

// The built-in reader's entries.
QX_EXPORT int16_t ZR_RDIMAGE(uint16_t file, const char* name, IMAGERECORD* image, uint16_t width,
                             uint16_t height, const uint16_t* resolution, uint16_t flags);
QX_EXPORT int16_t ZR_DRAWIMAGE(qxplat::HDC dc, IMAGERECORD* image, const qxplat::RECT* rect,
                               const uint16_t* resolution, uint16_t flags);
QX_EXPORT int16_t ZR_FREEIMAGE(IMAGERECORD* image);
// Plays one metafile record unless it sets the mapping (an EnumMetaFile procedure).
QX_EXPORT int PLAYMETAREC(qxplat::HDC dc, qxplat::HANDLETABLE* table, qxplat::METARECORD* record, int objects,
                          void* data);

}  // extern "C"

namespace qx::image {

inline uint16_t reader_word(const IMAGEREADER& r, unsigned at) {
    return uint16_t(r.bytes[at] | r.bytes[at + 1] << 8);
}
inline void set_reader_word(IMAGEREADER& r, unsigned at, uint16_t v) {
    r.bytes[at] = uint8_t(v);
    r.bytes[at + 1] = uint8_t(v >> 8);
}
inline uint32_t reader_dword(const IMAGEREADER& r, unsigned at) {
    return uint32_t(reader_word(r, at)) | uint32_t(reader_word(r, at + 2)) << 16;
}
inline void set_reader_dword(IMAGEREADER& r, unsigned at, uint32_t v) {
    set_reader_word(r, at, uint16_t(v));
    set_reader_word(r, at + 2, uint16_t(v >> 16));
}
// Copies a text into a field of the record, cut to the field and padded with NULs.
inline void set_reader_text(IMAGEREADER& r, unsigned at, unsigned size, const char* text) {
    std::memset(r.bytes + at, 0, size);
    for (unsigned i = 0; text && text[i] && i + 1 < size; ++i) r.bytes[at + i] = uint8_t(text[i]);
}
// A reader record with its extension, library, prefix and flags; no entries.
inline IMAGEREADER make_reader(const char* extension, const char* library, const char* prefix,
                               uint16_t flags) {
    IMAGEREADER r{};
    set_reader_text(r, IR_EXTENSION, IR_EXTENSION_SIZE, extension);
    set_reader_text(r, IR_LIBRARY, IR_LIBRARY_SIZE, library);
    set_reader_text(r, IR_PREFIX, IR_PREFIX_SIZE, prefix);
    set_reader_word(r, IR_FLAGS, flags);
    return r;
}

}  // namespace qx::image
