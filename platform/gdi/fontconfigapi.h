// fontconfig, bound when a face is first looked for outside the known
// folders, or a document prints text.
#pragma once
#include <fontconfig/fontconfig.h>

#include "qxplat/hostlib.h"

#define QX_FONTCONFIG_FUNCTIONS(X) \
    X(FcConfigSubstitute) \
    X(FcDefaultSubstitute) \
    X(FcFontMatch) \
    X(FcInit) \
    X(FcPatternAddBool) \
    X(FcPatternAddInteger) \
    X(FcPatternAddString) \
    X(FcPatternCreate) \
    X(FcPatternDestroy) \
    X(FcPatternGetInteger) \
    X(FcPatternGetString)

namespace qxplat::gdi {
QX_HOSTLIB_POINTERS(QX_FONTCONFIG_FUNCTIONS)
// True once every function is bound.
inline bool bind_fontconfig() {
    return QX_HOSTLIB_BIND(::qxplat::hostlib::soname(::qxplat::hostlib::Library::fontconfig),
                           QX_FONTCONFIG_FUNCTIONS);
}
}  // namespace qxplat::gdi
