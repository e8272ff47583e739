// Query hooks: parts of a query over SQL tables handed to the ODBC link.
#include "fecommon.h"
#include "qx/fe_sql.h"
#include "qx/fe_storage.h"

namespace qx::fe {
QXFARPROC sql_query_entry(int n);
}

using qx::fe::sql_query_entry;

namespace {
// Fetches entry n of the SQL query table and casts it to the caller's procedure type.
template <class T>
T hook(int n) {
    return reinterpret_cast<T>(sql_query_entry(n));
}
}  // namespace

// Only the first file of files is checked. The call returns 44 when there is none, 41 when that
// file is not on the SQL driver, and 167 when hook 0 is absent.
QX_EXPORT uint16_t FILESQLQRYPREPARE(void* files, const void* condition, void** statement) {
    FILEOBJECT* file = files ? *static_cast<FILEOBJECT**>(files) : nullptr;
    if (!file) return 44;
    if (file->driver != qx::fe::sql_driver()) return 41;
    auto p = hook<SQLQRYPREPAREPROC>(0);
    return p ? p(files, condition, statement) : 167;
}

QX_EXPORT uint16_t FILESQLQRYPLAN(void* statement, void* sort_list, uint16_t* delivered) {
    // Like the calls below, this returns 167 when its hook, here number 1, is not there.
    auto p = hook<SQLQRYPLANPROC>(1);
    return p ? p(statement, sort_list, delivered) : 167;
}

QX_EXPORT uint16_t FILESQLQRYRESET(void* statement) {
    auto p = hook<SQLQRYSTMTPROC>(2);
    return p ? p(statement) : 167;
}

QX_EXPORT uint16_t FILESQLQRYBEGIN(void* statement) {
    auto p = hook<SQLQRYSTMTPROC>(3);
    return p ? p(statement) : 167;
}

QX_EXPORT uint16_t FILESQLQRYFETCH(void* statement, uint16_t mode) {
    auto p = hook<SQLQRYFETCHPROC>(4);
    return p ? p(statement, mode) : 167;
}

QX_EXPORT uint16_t FILESQLQRYFREE(void* statement) {
    auto p = hook<SQLQRYSTMTPROC>(5);
    return p ? p(statement) : 167;
}
