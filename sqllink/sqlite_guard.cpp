// SQLite sources never load a library that a statement names.
//
// The SQLite ODBC driver turns on SQLite's extension loading for each
// connection it opens, so `SELECT load_extension('/some/lib.so')` would load
// any library into the process (its constructors run before SQLite looks for
// an entry point). The link reaches SQLite where the driver does: in the
// process's one copy of libsqlite3.so.0, which drivers share by that name.
// Before the first connect it loads that copy (kept loaded) and registers
// an automatic extension, which runs for every SQLite connection the process
// opens: extension loading is turned off there and the SQL function
// load_extension is replaced by one that refuses. The replacement holds
// whatever the driver turns on after opening (a function of the connection
// comes before SQLite's own of that name). A library that the data source's
// own settings name (the driver's LoadExt key) is still loaded by the driver
// through SQLite's C call, which a statement cannot reach.
#include <dlfcn.h>

#include <mutex>

#include "core.h"

namespace qx::sqllink {
namespace {

// SQLite's calls, as its library exports them.
struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;
using ScalarFunction = void (*)(sqlite3_context*, int, sqlite3_value**);
using AutoExtensionCall = int (*)(void (*)(void));
using CreateFunctionCall = int (*)(sqlite3*, const char*, int, int, void*, ScalarFunction, ScalarFunction,
                                   void (*)(sqlite3_context*));
using ResultErrorCall = void (*)(sqlite3_context*, const char*, int);
using EnableLoadExtensionCall = int (*)(sqlite3*, int);

constexpr int kSqliteUtf8 = 1;

struct Sqlite {
    AutoExtensionCall auto_extension = nullptr;
    AutoExtensionCall cancel_auto_extension = nullptr;
    CreateFunctionCall create_function = nullptr;
    ResultErrorCall result_error = nullptr;
    EnableLoadExtensionCall enable_load_extension = nullptr;
    bool registered = false;
};
Sqlite g_sqlite;

void refuse_load_extension(sqlite3_context* context, int, sqlite3_value**) {
    g_sqlite.result_error(context, "load_extension is not allowed", -1);
}

int on_connection_open(sqlite3* db, char**, const void*) {
    g_sqlite.enable_load_extension(db, 0);
    for (int args : {1, 2})
        g_sqlite.create_function(db, "load_extension", args, kSqliteUtf8, nullptr, refuse_load_extension, nullptr,
                                 nullptr);
    return 0;
}

void (*entry_point())(void) { return reinterpret_cast<void (*)(void)>(on_connection_open); }

// This library may be unloaded while SQLite stays: its entry point goes
// with it.
struct Unregister {
    ~Unregister() {
        if (g_sqlite.registered) g_sqlite.cancel_auto_extension(entry_point());
    }
} g_unregister;

}  // namespace

void keep_sqlite_extensions_off() {
    static std::once_flag once;
    std::call_once(once, [] {
        void* lib = ::dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return;  // no SQLite here: no driver of this process uses it
        Sqlite s;
        s.auto_extension = reinterpret_cast<AutoExtensionCall>(::dlsym(lib, "sqlite3_auto_extension"));
        s.cancel_auto_extension = reinterpret_cast<AutoExtensionCall>(::dlsym(lib, "sqlite3_cancel_auto_extension"));
        s.create_function = reinterpret_cast<CreateFunctionCall>(::dlsym(lib, "sqlite3_create_function"));
        s.result_error = reinterpret_cast<ResultErrorCall>(::dlsym(lib, "sqlite3_result_error"));
        s.enable_load_extension =
            reinterpret_cast<EnableLoadExtensionCall>(::dlsym(lib, "sqlite3_enable_load_extension"));
        if (!s.auto_extension || !s.cancel_auto_extension || !s.create_function || !s.result_error ||
            !s.enable_load_extension)
            return;
        g_sqlite = s;
        g_sqlite.registered = g_sqlite.auto_extension(entry_point()) == 0;
    });
}

}  // namespace qx::sqllink
