#include "qxplat/hostlib.h"

#include <dlfcn.h>

// The file names come from the build, which reads them from the libraries
// it found; these are the usual ones.
#ifndef QX_SONAME_PNG
#define QX_SONAME_PNG "libpng16.so.16"
#endif
#ifndef QX_SONAME_FREETYPE
#define QX_SONAME_FREETYPE "libfreetype.so.6"
#endif
#ifndef QX_SONAME_FONTCONFIG
#define QX_SONAME_FONTCONFIG "libfontconfig.so.1"
#endif
#ifndef QX_SONAME_SODIUM
#define QX_SONAME_SODIUM "libsodium.so.23"
#endif
#ifndef QX_SONAME_FFI
#define QX_SONAME_FFI "libffi.so.8"
#endif

namespace qxplat::hostlib {

const char* soname(Library library) {
    switch (library) {
        case Library::png: return QX_SONAME_PNG;
        case Library::freetype: return QX_SONAME_FREETYPE;
        case Library::fontconfig: return QX_SONAME_FONTCONFIG;
        case Library::sodium: return QX_SONAME_SODIUM;
        case Library::ffi: return QX_SONAME_FFI;
    }
    return "";
}

void* open(const char* soname) {
    if (!soname || !*soname) return nullptr;
    void* lib = ::dlopen(soname, RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    return lib ? lib : ::dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
}

void* symbol(void* library, const char* name) {
    return library ? ::dlsym(library, name) : nullptr;
}

}  // namespace qxplat::hostlib
