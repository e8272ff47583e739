// The file engine's SQL bridge and query hooks: tables of SQL data sources
// through the outside ODBC link QXODBC30, loaded by name from the program's
// directory and reached by ordinal.
//
// "Far values" the engine hands to the link without reading them are
// uintptr_t; what they mean is shared by the caller and the link
// (qx/sqllink.h).
#pragma once
#include <cstdint>

#include "qx/export.h"
#include "qx/fileengine.h"

extern "C" {

// Entry points of the link, by ordinal.
typedef uint16_t (*SQLSOURCESPROC)(void* buffer, uint16_t size);                          // 20
typedef uint16_t (*SQLLISTPROC)(uint8_t* state, const char* source, void* buffer, char* error,
                                uint16_t error_size);                                     // 21
typedef uint16_t (*SQLCONNECTPROC)(uintptr_t window, uint8_t* state, uintptr_t v1, uintptr_t v2,
                                   uintptr_t v3, uintptr_t v4, uintptr_t v5, char* error,
                                   uint16_t error_size, uint16_t flag, uintptr_t v6,
                                   uintptr_t v7);                                         // 22
typedef uint16_t (*SQLDISCONNECTPROC)(uint8_t* state, const char* name, char* error,
                                      uint16_t error_size);                               // 23
typedef uint16_t (*SQLSETCONNPROC)(uint8_t* state, uintptr_t value, uint16_t value16);    // 24
typedef uint16_t (*SQLQRYPREPAREPROC)(void* files, const void* condition, void** statement);  // 200
typedef uint16_t (*SQLQRYPLANPROC)(void* statement, void* sort_list, uint16_t* delivered);     // 201
typedef uint16_t (*SQLQRYSTMTPROC)(void* statement);           // 202 reset, 203 begin, 205 free
typedef uint16_t (*SQLQRYFETCHPROC)(void* statement, uint16_t mode);                          // 204

// The twelve entry points 3 to 14 handed to the main program's SQL layer.
inline constexpr int kSqlInfoEntries = 12;

// Bridge (ordinals in brackets).
QX_EXPORT uint16_t FILESQLSOURCES(FILESESSION* session, void* buffer, uint16_t size);  // 400
QX_EXPORT uint16_t FILESQLLIST(FILESESSION* session, const char* source, void* buffer);  // 401
QX_EXPORT uint16_t FILESQLCONNECT(uintptr_t window, FILESESSION* session, uintptr_t v1, uintptr_t v2,
                                  uintptr_t v3, uintptr_t v4, uintptr_t v5, uint16_t flag,
                                  uintptr_t v6, uintptr_t v7);  // 402
QX_EXPORT uint16_t FILESQLDISCONNECT(FILESESSION* session, const char* name);  // 403
// out: kSqlInfoEntries entry points; kind must be 12.
QX_EXPORT uint16_t FILESQLINFO(QXFARPROC* out, uint16_t kind);  // 404
QX_EXPORT uint16_t FILESQLSETCONN(FILESESSION* session, uintptr_t value, uint16_t value16);  // 405

// Query hooks: each passes its arguments to the link's entry point 200 to 205.
// files points at the pointer to the first file object of the group.
QX_EXPORT uint16_t FILESQLQRYPREPARE(void* files, const void* condition, void** statement);  // 500
QX_EXPORT uint16_t FILESQLQRYPLAN(void* statement, void* sort_list, uint16_t* delivered);    // 501
QX_EXPORT uint16_t FILESQLQRYRESET(void* statement);                                         // 502
QX_EXPORT uint16_t FILESQLQRYBEGIN(void* statement);                                         // 503
QX_EXPORT uint16_t FILESQLQRYFETCH(void* statement, uint16_t mode);                          // 504
QX_EXPORT uint16_t FILESQLQRYFREE(void* statement);                                          // 505

}  // extern "C"

namespace qx::fe {
// True while the link is loaded with at least one connection counted.
QXFE_API bool sql_connected();
// Engine-wide count of open SQL connections.
QXFE_API uint32_t sql_connection_count();
// Tests: load the link from this host folder instead of the program's
// directory (null: the program's directory again).
QXFE_API void sql_link_folder(const char* host_folder);
}  // namespace qx::fe
