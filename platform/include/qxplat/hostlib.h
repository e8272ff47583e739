// Host libraries bound on first use: a library (and everything it pulls in)
// is mapped only by a run that needs it, so a headless run that draws,
// prints, decodes and hashes nothing starts without any of them.
//
// A table lists the library's functions (or data) by their own names; the
// pointers are declared in the caller's namespace, where they hide the
// library's declarations, so calls read as plain calls:
//
//   #define MY_FUNCTIONS(X) X(lib_open) X(lib_close)
//   QX_HOSTLIB_POINTERS(MY_FUNCTIONS)
//   bool ready() { return QX_HOSTLIB_BIND("libmy.so.1", MY_FUNCTIONS); }
//
// A data object's pointer is its address (`&lib_object` becomes `lib_object`).
#pragma once

#ifndef QXPLAT_API
#define QXPLAT_API __attribute__((visibility("default")))
#endif

namespace qxplat::hostlib {

// The libraries the layer knows by the name the build found them under.
enum class Library { png, freetype, fontconfig, sodium, ffi };

// The library's file name for the loader ("libpng16.so.16").
QXPLAT_API const char* soname(Library library);
// The library opened once (later calls give the same handle); null when it
// cannot be loaded.
QXPLAT_API void* open(const char* soname);
// A symbol of an open library, or null.
QXPLAT_API void* symbol(void* library, const char* name);

}  // namespace qxplat::hostlib

#define QX_HOSTLIB_POINTER(name) inline decltype(&::name) name = nullptr;
#define QX_HOSTLIB_POINTERS(list) list(QX_HOSTLIB_POINTER)
#define QX_HOSTLIB_SET(name) \
    ok = ok && (name = reinterpret_cast<decltype(name)>(::qxplat::hostlib::symbol(lib, #name))) != nullptr;
// Binds every entry of the list once: true when all were found (a missing
// library or entry leaves the result false for good).
#define QX_HOSTLIB_BIND(soname, list)                                 \
    ([]() -> bool {                                                  \
        static const bool bound = []() -> bool {                     \
            void* lib = ::qxplat::hostlib::open(soname);             \
            bool ok = lib != nullptr;                                \
            list(QX_HOSTLIB_SET) return ok;                          \
        }();                                                         \
        return bound;                                                \
    }())
