// FreeType, bound when the first scalable face is made.
#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include "qxplat/hostlib.h"

#define QX_FREETYPE_FUNCTIONS(X) \
    X(FT_Done_Face) \
    X(FT_Get_Sfnt_Table) \
    X(FT_Init_FreeType) \
    X(FT_Load_Char) \
    X(FT_New_Face) \
    X(FT_Set_Pixel_Sizes)

namespace qxplat::gdi {
QX_HOSTLIB_POINTERS(QX_FREETYPE_FUNCTIONS)
// True once every function is bound.
inline bool bind_freetype() {
    return QX_HOSTLIB_BIND(::qxplat::hostlib::soname(::qxplat::hostlib::Library::freetype), QX_FREETYPE_FUNCTIONS);
}
}  // namespace qxplat::gdi
