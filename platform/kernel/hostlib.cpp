#include "kernel/hostlib.h"

#include <dlfcn.h>

namespace qxplat::hostlib {

void* open(const char* soname) {
    void* lib = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    return lib ? lib : ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

void* symbol(void* library, const char* name) {
    return library ? ::dlsym(library, name) : nullptr;
}

}  // namespace qxplat::hostlib
