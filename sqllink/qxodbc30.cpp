// QXODBC30, the ODBC link the file engine loads: data sources and their
// tables, connections by source name within an engine session, and the
// twelve driver entries the main program reaches through FILESQLINFO.
//
// Results of the bridge entries (20 to 24) are message numbers: 167 a login
// is needed ("?" form only), 182 the driver failed, 183 the link refused the
// connect text or a word, 185 no such connection, 154 the source is already
// connected in this session, 122 a table of the source is open as a file,
// 88 no memory, 41 a bad argument; the driver's
// text goes into the session's error text.
#include <algorithm>
#include <cstring>

#include "core.h"
#include "qx/fe_recordops.h"
#include "qx/fe_storage.h"
#include "table.h"
#include "qx/export.h"

using namespace qx::sqllink;

namespace {

uint32_t session_count(const uint8_t* state) {
    const uint8_t* p = state + QXSQL_STATE_COUNT;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void set_session_count(uint8_t* state, uint32_t n) {
    for (int i = 0; i < 4; ++i) state[QXSQL_STATE_COUNT + i] = uint8_t(n >> (8 * i));
}

void put_error(char* error, uint16_t size, const std::string& text) {
    if (!error || !size) return;
    size_t n = std::min<size_t>(text.size(), size - 1u);
    std::memcpy(error, text.data(), n);
    error[n] = 0;
}

Connection* find(const uint8_t* state, const char* source) {
    if (!state || !source) return nullptr;
    return sessions().find_if([&](const Connection& c) { return c.session == state && c.source == source; });
}

uint16_t message_of(uint16_t code) {
    switch (code) {
        case QXSQL_BAD_CONNECT:
            return 183;
        case QXSQL_NO_MEMORY:
            return 88;
        default:
            return 182;
    }
}

// 20: the data sources. The entries take the types the engine calls them
// through (qx/fe_sql.h).
uint16_t sources(void* buffer, uint16_t size) {
    auto* list = static_cast<SQLNAMELIST*>(buffer);
    if (!list || size != sizeof(SQLNAMELIST)) return 41;
    return list_sources(list);
}

// 21: the tables of a connected source.
uint16_t tables(uint8_t* state, const char* source, void* buffer, char* error, uint16_t size) {
    auto* list = static_cast<SQLNAMELIST*>(buffer);
    if (!list) return 41;
    Connection* c = find(state, source);
    if (!c) {
        put_error(error, size, source ? source : "");
        return 185;
    }
    if (uint16_t e = c->list_tables(list)) {
        put_error(error, size, c->error_text());
        return message_of(e);
    }
    return 0;
}

// 22: connect a source.
uint16_t connect(uintptr_t, uint8_t* state, uintptr_t v1, uintptr_t v2, uintptr_t v3, uintptr_t v4, uintptr_t,
                 char* error, uint16_t size, uint16_t prompt, uintptr_t v6, uintptr_t v7) {
    const char* source = reinterpret_cast<const char*>(v1);
    const char* user = reinterpret_cast<const char*>(v3);
    const char* secret = reinterpret_cast<const char*>(v4);
    char* completed = reinterpret_cast<char*>(v6);
    auto* handle_out = reinterpret_cast<uint16_t*>(v7);
    if (!state || !source) return 41;
    if (handle_out) *handle_out = 0;
    if (completed) completed[0] = 0;
    if (find(state, source)) {
        put_error(error, size, std::string(source) + " is already connected");
        return 154;
    }
    auto c = std::make_unique<Connection>(int(v2));
    c->session = state;
    c->source = source;
    const bool by_text = user && std::strcmp(user, "?") == 0;
    bool refused = false;
    std::string done;
    uint16_t e = by_text ? c->connect_text(source, secret ? secret : "", &done, &refused)
                         : c->connect_words(source, "", user ? user : "", secret ? secret : "");
    if (e) {
        last_connect_failure() = {e, c->error_text()};
        put_error(error, size, c->error_text());
        c.reset();
        release_environment_if_idle();
        return refused && prompt ? 167 : message_of(e);
    }
    if (!by_text) done = "DSN=" + std::string(source) + (user && *user ? ";UID=" + std::string(user) : "");
    uint16_t h = sessions().add(std::move(c));
    if (!h) {
        put_error(error, size, "Too many connections");
        return 88;
    }
    if (completed) {
        size_t n = std::min<size_t>(done.size(), QXSQL_COMPLETED_SIZE - 1);
        std::memcpy(completed, done.data(), n);
        completed[n] = 0;
    }
    if (handle_out) *handle_out = h;
    set_session_count(state, session_count(state) + 1);
    return 0;
}

// 23: disconnect a source.
uint16_t disconnect(uint8_t* state, const char* source, char* error, uint16_t size) {
    Connection* c = find(state, source);
    if (!c) {
        put_error(error, size, "");
        return 185;
    }
    // A table of the source still open as a file keeps its connection.
    if (const char* open = table_open_on(c->handle)) {
        put_error(error, size, open);
        return 122;
    }
    sessions().remove(c->handle);
    uint32_t n = session_count(state);
    if (n) set_session_count(state, n - 1);
    release_environment_if_idle();
    return 0;
}

// 24: the character set of a connection.
uint16_t set_connection(uint8_t* state, uintptr_t value, uint16_t charset) {
    Connection* c = find(state, reinterpret_cast<const char*>(value));
    if (!c) return 185;
    if (charset != QXSQL_ANSI && charset != QXSQL_OEM) return 41;
    c->charset = charset;
    return 0;
}

}  // namespace

extern "C" {

// Connections of this link end through entry 23; END ends the statement.
uint16_t SQLDRVEND(uint16_t handle, uint16_t) {
    Connection* c = sessions().find(handle);
    if (!c) return QXSQL_NOT_CONNECTED;
    c->clear_error();
    c->cancel();
    return 0;
}

}  // extern "C"

#define ORD(n, f) \
    { n, reinterpret_cast<void*>(&f) }

extern "C" {
uint16_t sqlqry_prepare(void* files, const void* condition, void** statement);
uint16_t sqlqry_plan(void* statement, void* sort_list, uint16_t* delivered);
uint16_t sqlqry_reset(void* statement);
uint16_t sqlqry_begin(void* statement);
uint16_t sqlqry_fetch(void* statement, uint16_t mode);
uint16_t sqlqry_free(void* statement);
uint16_t sqlidx_open(void*, INDEXREC* ix, uint16_t, uint16_t, void*, void** handle);
uint16_t sqlidx_set_name(void* handle, const char*);
uint16_t sqlidx_close(void* handle);
uint16_t sqlidx_flush(void* handle);
uint16_t sqlidx_release(void* handle, uint16_t* count);
uint16_t sqlidx_release_all(void*, uint16_t* count);
uint16_t sqlidx_refresh(void* handle);
uint16_t sqlidx_insert(void*, const KEYIMAGE*, uint32_t);
uint16_t sqlidx_find(void* handle, const KEYIMAGE* key, uint32_t, uint16_t position);
uint16_t sqlidx_range(void*, const KEYIMAGE*, const KEYIMAGE*, uint32_t* count, uint32_t** list);
uint16_t sqlidx_delete(void*, const KEYIMAGE*, uint32_t);
uint16_t sqlidx_move(void* handle, uint16_t flags);
uint16_t sqlidx_position(void* handle, const KEYIMAGE* key, uint32_t id);
uint16_t sqlidx_key_of_field(FIELDREC* field, KEYIMAGE* out);
uint16_t sqlidx_key_of_index(INDEXREC* index, KEYIMAGE* out);
uint16_t sqlidx_key_of_value(INDEXREC* index, const DMLVALUE* value, KEYIMAGE* out);
uint16_t sqlidx_save_pos(INDEXREC* index, uint8_t* out);
uint16_t sqlidx_restore_pos(INDEXREC* index, const uint8_t* saved);
uint16_t sqlidx_compile_filter(FILEOBJECT* f, const char* text);
uint16_t sqlidx_build(LISTHEAD* key_fields, const char* name, uint16_t unique, BUILDPROGRESSPROC, uint16_t,
                      INDEXREC** out);
uint16_t sqlidx_erase(INDEXREC* ix);
}

// Ordinal 3 (connect) is absent: the engine's FILESQLCONNECT connects. The
// storage slots of SQL tables opened as files are 31 to 120; 200 to 205 the
// query hooks. An SQL table has no write slot: it is a read-only file.
QX_EXPORT const QXORDINAL QXODBC30_ORDINALS[] = {
    ORD(4, SQLDRVSEND),    ORD(5, SQLDRVEXECUTE), ORD(6, SQLDRVDESCRIBE), ORD(7, SQLDRVFETCH),
    ORD(8, SQLDRVGETDATA), ORD(9, SQLDRVTABLE),   ORD(10, SQLDRVOPTION),  ORD(11, SQLDRVERROR),
    ORD(12, SQLDRVDEBUG),  ORD(13, SQLDRVEND),    ORD(14, SQLDRVCOUNT),   ORD(20, sources),
    ORD(21, tables),       ORD(22, connect),      ORD(23, disconnect),    ORD(24, set_connection),
    ORD(31, sqltab_readdef), ORD(32, sqltab_freedef), ORD(41, sqltab_attach), ORD(42, sqltab_commit),
    ORD(43, sqltab_detach), ORD(45, sqltab_passarea), ORD(46, sqltab_before_layout), ORD(51, sqltab_scan),
    ORD(52, sqltab_read), ORD(61, sqltab_begin_update), ORD(62, sqltab_end_update), ORD(71, sqltab_data_open),
    ORD(72, sqltab_data_create), ORD(73, sqltab_open_data), ORD(74, sqltab_flush), ORD(75, sqltab_close),
    ORD(83, sqlidx_save_pos), ORD(84, sqlidx_restore_pos), ORD(85, sqlidx_key_of_field),
    ORD(86, sqlidx_key_of_index), ORD(87, sqlidx_key_of_value), ORD(90, sqlidx_open), ORD(91, sqlidx_set_name),
    ORD(92, sqlidx_close), ORD(93, sqlidx_flush), ORD(94, sqlidx_release), ORD(95, sqlidx_release_all),
    ORD(96, sqlidx_refresh), ORD(97, sqlidx_insert), ORD(98, sqlidx_find), ORD(99, sqlidx_range),
    ORD(100, sqlidx_delete), ORD(101, sqlidx_move), ORD(102, sqlidx_position), ORD(130, sqlidx_compile_filter),
    ORD(140, sqlidx_build), ORD(141, sqlidx_erase),
    ORD(81, sqltab_save_pos), ORD(82, sqltab_restore_pos), ORD(110, sqltab_lock_entry),
    ORD(111, sqltab_unlock_entry), ORD(112, sqltab_lock_file), ORD(113, sqltab_unlock_file),
    ORD(120, sqltab_set_store_pos), ORD(200, sqlqry_prepare), ORD(201, sqlqry_plan), ORD(202, sqlqry_reset),
    ORD(203, sqlqry_begin), ORD(204, sqlqry_fetch), ORD(205, sqlqry_free),
    {0, nullptr},
};
