// SQL bridge: the ODBC link QXODBC30 is loaded from the program's directory
// when a caller first asks for data sources or connects, and freed when its
// last connection closes.
#include <cstring>
#include <string>

#include "fecommon.h"
#include "qx/fe_sql.h"
#include "qx/fe_storage.h"
#include "qxplat/module.h"

namespace qx::fe {
namespace {

constexpr uint16_t kErrorSize = 256;

// One Link, g_link, serves every session. It holds the loaded module, the entry points taken from
// it by ordinal, and the count of open connections across all sessions that keeps it loaded.
struct Link {
    qxplat::HINSTANCE module = 0;
    uint32_t connections = 0;
    SQLSOURCESPROC sources = nullptr;
    SQLLISTPROC list = nullptr;
    SQLCONNECTPROC connect = nullptr;
    SQLDISCONNECTPROC disconnect = nullptr;
    SQLSETCONNPROC set_conn = nullptr;
    QXFARPROC query[6] = {};
    QXFARPROC info[kSqlInfoEntries] = {};
    std::string folder;  // tests only

    ~Link() {
        // Library exit: connections still counted free the link.
        if (module && connections) unload();
    }

    template <class T>
    T entry(uint16_t ordinal) {
        return reinterpret_cast<T>(qxplat::GetProcOrdinal(module, ordinal));
    }

    uint16_t load(FILESESSION* s) {
        // Loading does nothing while the module is in. When the test folder is set, it replaces
        // the program's directory.
        if (module) return 0;
        std::string name;
        if (!folder.empty()) {
            name = folder + "/QXODBC30.DLL";
        } else {
            std::string dir;
            if (program_dir(dir)) {
                set_error(s, "QXODBC30.DLL");
                return 14;
            }
            name = dir + "QXODBC30.DLL";
        }
        qxplat::HINSTANCE h = qxplat::LoadLibrary(name.c_str());
        // A handle below 32 counts as a failed load, and the path tried becomes the session's
        // error text.
        if (h < 32) {
            set_error(s, name.c_str());
            return 165;
        }
        module = h;
        // Entries are fetched by ordinal, not by name. Any the module lacks stay null, and the
        // callers below answer 167 for a missing one.
        sources = entry<SQLSOURCESPROC>(20);
        list = entry<SQLLISTPROC>(21);
        connect = entry<SQLCONNECTPROC>(22);
        disconnect = entry<SQLDISCONNECTPROC>(23);
        set_conn = entry<SQLSETCONNPROC>(24);
        for (int i = 0; i < 6; ++i) query[i] = entry<QXFARPROC>(uint16_t(200 + i));
        for (int i = 0; i < kSqlInfoEntries; ++i) info[i] = entry<QXFARPROC>(uint16_t(3 + i));
        sql_fill(h);
        return 0;
    }

    // Clearing every pointer and the count makes linked() false, so the next load fetches
    // everything afresh.
    void unload() {
        if (!module) return;
        qxplat::FreeLibrary(module);
        module = 0;
        connections = 0;
        sources = nullptr;
        list = nullptr;
        connect = nullptr;
        disconnect = nullptr;
        set_conn = nullptr;
        for (auto& p : query) p = nullptr;
        for (auto& p : info) p = nullptr;
        sql_clear();
    }

    // Frees the link when no connection needs it.
    void release_if_idle() {
        if (connections == 0) unload();
    }
};

Link g_link;

// A loaded module alone is not enough: calls that need a link answer 185 until a connect has
// succeeded.
bool linked() { return g_link.module && g_link.connections; }

// The session's own connection count: bytes 10 to 13 of its link state.
uint32_t session_connections(const FILESESSION* s) {
    const uint8_t* p = s->sql_state + 10;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

bool sql_connected() { return linked(); }
uint32_t sql_connection_count() { return g_link.connections; }
// A null or empty folder restores the lookup through the program's directory.
void sql_link_folder(const char* host_folder) { g_link.folder = host_folder ? host_folder : ""; }

// Query hooks reach the link through these.
QXFARPROC sql_query_entry(int n) { return g_link.module ? g_link.query[n] : nullptr; }

}  // namespace qx::fe

using namespace qx::fe;

// Loads the link if needed and lists the data sources. It then frees the link again at once when
// no connection holds it.
QX_EXPORT uint16_t FILESQLSOURCES(FILESESSION* session, void* buffer, uint16_t size) {
    if (!session) return 41;
    if (uint16_t e = g_link.load(session)) return e;
    uint16_t r = g_link.sources ? g_link.sources(buffer, size) : 167;
    g_link.release_if_idle();
    return r;
}

QX_EXPORT uint16_t FILESQLLIST(FILESESSION* session, const char* source, void* buffer) {
    if (!session) return 41;
    if (!linked()) return 185;
    if (!g_link.list) return 167;
    return g_link.list(session->sql_state, source, buffer, session->error_text, kErrorSize);
}

QX_EXPORT uint16_t FILESQLCONNECT(uintptr_t window, FILESESSION* session, uintptr_t v1, uintptr_t v2,
                                  uintptr_t v3, uintptr_t v4, uintptr_t v5, uint16_t flag,
                                  uintptr_t v6, uintptr_t v7) {
    if (!session) return 41;
    if (uint16_t e = g_link.load(session)) return e;
    uint16_t r = 167;
    if (g_link.connect)
        r = g_link.connect(window, session->sql_state, v1, v2, v3, v4, v5, session->error_text,
                           kErrorSize, flag ? 1 : 0, v6, v7);
    // Only a successful connect adds to the global count. A failed one frees a link that was
    // loaded for nothing.
    if (r == 0)
        ++g_link.connections;
    else
        g_link.release_if_idle();
    return r;
}

QX_EXPORT uint16_t FILESQLDISCONNECT(FILESESSION* session, const char* name) {
    if (!session) return 41;
    if (!linked()) return 185;
    if (!g_link.disconnect) return 167;
    uint32_t before = session_connections(session);
    uint16_t r = g_link.disconnect(session->sql_state, name, session->error_text, kErrorSize);
    uint32_t after = session_connections(session);
    // The link keeps the session's count; a count that rose is no disconnection.
    uint32_t fell = after < before ? before - after : 0;
    // For example, if the session's count goes from 2 to 1, fell is 1 and a global count of 3
    // becomes 2. A fall larger than the global count clamps it to 0, which unloads the link.
    g_link.connections = fell < g_link.connections ? g_link.connections - fell : 0;
    g_link.release_if_idle();
    // The link's error buffer is filled first; set_error adds the name only when that buffer is
    // still empty.
    if (r && name) set_error(session, name);
    return r;
}

QX_EXPORT uint16_t FILESQLINFO(QXFARPROC* out, uint16_t kind) {
    if (!linked()) return 185;
    // Only kind 12 is answered. out must hold kSqlInfoEntries pointers, copied as loaded and null
    // wherever the module lacks an entry.
    if (kind != 12 || !out) return 41;
    std::memcpy(out, g_link.info, sizeof g_link.info);
    return 0;
}

QX_EXPORT uint16_t FILESQLSETCONN(FILESESSION* session, uintptr_t value, uint16_t value16) {
    if (!session) return 41;
    if (!linked()) return 185;
    if (!g_link.set_conn) return 167;
    return g_link.set_conn(session->sql_state, value, value16);
}
