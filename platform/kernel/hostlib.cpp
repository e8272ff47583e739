#include "qxplat/hostlib.h"

#include <dlfcn.h>

#include <cstring>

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

// FreeType and libpng (self-contained, bound at load) bind their own names
// and their dependencies' first: resolving each through the whole program's
// list first is most of what loading them costs. A sanitizer runtime refuses
// that binding.
#if defined(QX_SANITIZED) || defined(__SANITIZE_ADDRESS__)
constexpr int kOwnScopeFirst = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
constexpr int kOwnScopeFirst = 0;
#else
constexpr int kOwnScopeFirst = RTLD_DEEPBIND;
#endif
#else
constexpr int kOwnScopeFirst = RTLD_DEEPBIND;
#endif

void* open(const char* soname) {
    if (!soname || !*soname) return nullptr;
    const bool own_first = std::strcmp(soname, QX_SONAME_FREETYPE) == 0 || std::strcmp(soname, QX_SONAME_PNG) == 0;
    // A library already loaded under that name is found without a search.
    return ::dlopen(soname, RTLD_LAZY | RTLD_LOCAL | (own_first ? kOwnScopeFirst : 0));
}

void* symbol(void* library, const char* name) {
    return library ? ::dlsym(library, name) : nullptr;
}

}  // namespace qxplat::hostlib
