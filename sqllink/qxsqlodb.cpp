// QXSQLODB, a server link the main program loads by name: a session per
// connect, the server being an ODBC data source. Connect answers a handle or
// 32000 (the driver refused; SQLDRVERROR with handle 0 gives its text) or
// 32001 (the link refused a word).
#include <cstring>

#include "core.h"
#include "qx/export.h"

using namespace qx::sqllink;

extern "C" {

QX_EXPORT uint16_t qxsql_version(void) {
    return QXSQL_VERSION;
}

// Sessions of a server link use the OEM page: the caller tells no set.
uint16_t SQLDRVCONNECT(uintptr_t, uintptr_t, uint16_t, const char* server, const char* database,
                       const char* user, const char* password) {
    auto c = std::make_unique<Connection>(QXSQL_OEM);
    uint16_t e = c->connect_words(server ? server : "", database ? database : "", user ? user : "",
                                  password ? password : "");
    if (e) {
        last_connect_failure() = {e, c->error_text()};
        c.reset();
        release_environment_if_idle();
        return e;
    }
    uint16_t h = sessions().add(std::move(c));
    if (!h) {
        last_connect_failure() = {QXSQL_NO_MEMORY, "Too many connections"};
        return QXSQL_NO_MEMORY;
    }
    last_connect_failure() = {};
    return h;
}

uint16_t SQLDRVEND(uint16_t handle, uint16_t code) {
    Connection* c = sessions().find(handle);
    if (!c) return QXSQL_NOT_CONNECTED;
    if (code == QXSQL_CANCEL) {
        c->clear_error();
        c->cancel();
        return 0;
    }
    sessions().remove(handle);
    release_environment_if_idle();
    return 0;
}

}  // extern "C"

#define ORD(n, f) \
    { n, reinterpret_cast<void*>(&f) }

QX_EXPORT const QXORDINAL QXSQLODB_ORDINALS[] = {
    ORD(3, SQLDRVCONNECT), ORD(4, SQLDRVSEND),    ORD(5, SQLDRVEXECUTE), ORD(6, SQLDRVDESCRIBE),
    ORD(7, SQLDRVFETCH),   ORD(8, SQLDRVGETDATA), ORD(9, SQLDRVTABLE),   ORD(10, SQLDRVOPTION),
    ORD(11, SQLDRVERROR),  ORD(12, SQLDRVDEBUG),  ORD(13, SQLDRVEND),    ORD(14, SQLDRVCOUNT),
    {0, nullptr},
};
