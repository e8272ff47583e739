#include "qxplat/module.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "qxplat/dos.h"
#include "qxplat/exec.h"

namespace qxplat {

namespace {

struct Loaded {
    std::string libname;  // upper-case base name: the ordinal table's prefix
    std::string host;     // the file loaded
    int uses = 0;
};

// One entry of a module's ordinal table (ordinal, entry point); ordinal 0 ends it.
struct OrdinalEntry {
    uint16_t ordinal;
    void* proc;
};

// A fuzzing build keeps every module it loads until the process ends: the
// fuzzer reads the coverage counters of each instrumented library it has
// met, also after the program let the library go.
#ifdef QX_MODULES_STAY_LOADED
constexpr int kStay = RTLD_NODELETE;
#else
constexpr int kStay = 0;
#endif

std::mutex g_mutex;
std::map<HINSTANCE, Loaded> g_modules;
std::string g_last_error;

// A symbol found through a module: the module's own, not one of a library
// it depends on (the dynamic linker searches those too).
void* own_symbol(HINSTANCE module, const char* name) {
    void* handle = reinterpret_cast<void*>(module);
    void* sym = ::dlsym(handle, name);
    if (!sym) return nullptr;
    struct link_map* mine = nullptr;
    struct link_map* where = nullptr;
    Dl_info info{};
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &mine) != 0 || !mine ||
        !::dladdr1(sym, &info, reinterpret_cast<void**>(&where), RTLD_DL_LINKMAP) || where != mine)
        return nullptr;
    return sym;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

std::string upper_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// Base name without its extension.
std::string base_of(const std::string& file) {
    size_t dot = file.rfind('.');
    return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

// Host file of a module name, or a failure code (2 or 3). missing: the DOS
// layer found no such file (a kept folder's names answered).
HINSTANCE host_file(const char* name, std::string* path, std::string* libname, bool* missing) {
    *missing = false;
    std::string n = name;
    size_t cut = n.find_last_of("\\/:");
    std::string file = cut == std::string::npos ? n : n.substr(cut + 1);
    if (file.empty()) return 2;
    *libname = upper_ascii(base_of(file));
    std::string so = lower(base_of(file)) + ".so";
    if (cut == std::string::npos) {
        *path = program_dir() + "/" + so;
        return 0;
    }
    if (n[0] == '/') {
        std::string dir = n.substr(0, cut);
        if (file.size() > 3 && lower(file.substr(file.size() - 3)) == ".so") {
            *path = n;
            return 0;
        }
        *path = (dir.empty() ? "" : dir) + "/" + so;
        return 0;
    }
    // A DOS path must be absolute: a drive and a root backslash.
    if (n.size() < 3 || n[1] != ':' || (n[2] != '\\' && n[2] != '/')) return 3;
    std::string host;
    std::string dos = n.substr(0, cut + 1) + so;
    bool found = true;
    if (dos_to_host_in(dos.c_str(), program_dir(), &host, &found) != 0) return 3;
    *missing = !found;
    *path = host;
    return 0;
}

}  // namespace

HINSTANCE LoadLibrary(const char* name) {
    if (!name || !*name) return 2;
    std::string path, libname;
    bool missing = false;
    if (HINSTANCE e = host_file(name, &path, &libname, &missing)) {
        std::lock_guard<std::mutex> lk(g_mutex);
        g_last_error = std::string("cannot resolve ") + name;
        return e;
    }
    struct stat st;
    if (missing) errno = ENOENT;
    if (missing || ::stat(path.c_str(), &st) != 0) {
        std::lock_guard<std::mutex> lk(g_mutex);
        g_last_error = path + ": not found";
        return errno == ENOTDIR ? 3 : 2;
    }
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | kStay);
    std::lock_guard<std::mutex> lk(g_mutex);
    if (!h) {
        const char* err = ::dlerror();
        g_last_error = err ? err : path;
        return 11;
    }
    auto key = reinterpret_cast<HINSTANCE>(h);
    Loaded& l = g_modules[key];
    l.libname = libname;
    l.host = path;
    ++l.uses;
    return key;
}

int FreeLibrary(HINSTANCE module) {
    std::lock_guard<std::mutex> lk(g_mutex);
    auto it = g_modules.find(module);
    if (it == g_modules.end()) return 6;
    if (--it->second.uses == 0) g_modules.erase(it);
    ::dlclose(reinterpret_cast<void*>(module));
    return 0;
}

FARPROC GetProcAddress(HINSTANCE module, const char* name) {
    if (!name) return nullptr;
    {
        std::lock_guard<std::mutex> lk(g_mutex);
        if (!g_modules.count(module)) return nullptr;
    }
    return own_symbol(module, name);
}

FARPROC GetProcOrdinal(HINSTANCE module, uint16_t ordinal) {
    if (ordinal == 0) return nullptr;
    std::string table;
    {
        std::lock_guard<std::mutex> lk(g_mutex);
        auto it = g_modules.find(module);
        if (it == g_modules.end()) return nullptr;
        table = it->second.libname + "_ORDINALS";
    }
    auto* t = static_cast<const OrdinalEntry*>(own_symbol(module, table.c_str()));
    if (!t) return nullptr;
    // The table ends with ordinal 0; a bound keeps a table without its end safe.
    for (size_t i = 0; i < 65536 && t[i].ordinal != 0; ++i)
        if (t[i].ordinal == ordinal) return t[i].proc;
    return nullptr;
}

std::string module_last_error() {
    std::lock_guard<std::mutex> lk(g_mutex);
    return g_last_error;
}

uint32_t GetModuleFileName(HINSTANCE module, char* buf, uint32_t size) {
    if (!buf || size == 0) return 0;
    // A loaded library: <its folder>\<NAME>.DLL; otherwise the program.
    std::string host, ext = ".EXE";
    {
        std::lock_guard<std::mutex> lk(g_mutex);
        auto it = g_modules.find(module);
        if (it != g_modules.end()) {
            host = it->second.host;
            ext = ".DLL";
        }
    }
    if (host.empty()) {
        host = program_file();
        if (host.empty()) return 0;
    }
    const size_t slash = host.rfind('/');
    const std::string file = slash == std::string::npos ? host : host.substr(slash + 1);
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
    std::string dos;
    if (dos_from_host(dir.c_str(), &dos) != 0) return 0;
    if (dos.back() != '\\') dos += '\\';
    dos += upper_ascii(base_of(file)) + ext;
    if (dos.size() + 1 > size) return 0;
    std::memcpy(buf, dos.c_str(), dos.size() + 1);
    return static_cast<uint32_t>(dos.size());
}

}  // namespace qxplat
