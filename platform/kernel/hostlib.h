// Host libraries bound on first use: the desktop window's and the printer's
// libraries (and everything they pull in) are mapped only by a run that
// opens the window or prints, so a headless run starts without them.
//
// A table lists the library's functions by their own names; the pointers
// are declared in the caller's namespace, where they hide the library's
// declarations, so calls read as plain calls:
//
//   #define MY_FUNCTIONS(X) X(lib_open) X(lib_close)
//   QX_HOSTLIB_POINTERS(MY_FUNCTIONS)
//   bool ready() { return QX_HOSTLIB_BIND("libmy.so.1", MY_FUNCTIONS); }
#pragma once

namespace qxplat::hostlib {

// The library opened once (later calls give the same handle); null when it
// cannot be loaded.
void* open(const char* soname);
// A symbol of an open library, or null.
void* symbol(void* library, const char* name);

}  // namespace qxplat::hostlib

#define QX_HOSTLIB_POINTER(name) inline decltype(&::name) name = nullptr;
#define QX_HOSTLIB_POINTERS(list) list(QX_HOSTLIB_POINTER)
#define QX_HOSTLIB_SET(name) \
    ok = ok && (name = reinterpret_cast<decltype(name)>(::qxplat::hostlib::symbol(lib, #name))) != nullptr;
// Binds every function of the list once: true when all were found (a
// missing library or function leaves the result false for good).
#define QX_HOSTLIB_BIND(soname, list)                                 \
    ([]() -> bool {                                                  \
        static const bool bound = []() -> bool {                     \
            void* lib = ::qxplat::hostlib::open(soname);             \
            bool ok = lib != nullptr;                                \
            list(QX_HOSTLIB_SET) return ok;                          \
        }();                                                         \
        return bound;                                                \
    }())
