// The handle table, the library's ODBC environment and the driver entries
// that both link libraries share.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "convert.h"
#include "core.h"

namespace qx::sqllink {
namespace {

// Owns the library's single ODBC environment handle; release() nulls it, so a later environment()
// call allocates a fresh one.
struct Environment {
    SQLHENV env = nullptr;
    ~Environment() { release(); }
    void release() {
        if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
        env = nullptr;
    }
};

// Sessions go before the environment they were made in.
Environment g_env;
Sessions g_sessions;
ConnectFailure g_connect_failure;
uint16_t g_debug = 0;

// Copies at most QXSQL_ERROR_SIZE - 1 bytes and always ends the buffer with a zero, so the
// caller's buffer must hold QXSQL_ERROR_SIZE bytes; longer texts are cut off.
void copy_error(char* buffer, const std::string& text) {
    size_t n = std::min(text.size(), size_t(QXSQL_ERROR_SIZE - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

}  // namespace

// Reuses the lowest free slot before growing, keeping handles small: with slots [A, empty, C] the
// next session gets handle 2. The handle is stored in the connection before it moves into its
// slot.
uint16_t Sessions::add(std::unique_ptr<Connection> c) {
    for (size_t i = 0; i < slots_.size(); ++i)
        if (!slots_[i]) {
            c->handle = uint16_t(i + 1);
            slots_[i] = std::move(c);
            ++live_;
            return uint16_t(i + 1);
        }
    // When the table is full, the unique_ptr parameter still owns the connection, so it is
    // destroyed on return.
    if (slots_.size() >= QXSQL_MAX_HANDLE) return 0;
    slots_.push_back(std::move(c));
    slots_.back()->handle = uint16_t(slots_.size());
    ++live_;
    return uint16_t(slots_.size());
}

Connection* Sessions::find(uint16_t handle) const {
    if (handle < 1 || handle > slots_.size()) return nullptr;
    return slots_[handle - 1].get();
}

// Unknown or already removed handles are ignored. Trailing empty slots are then dropped, so the
// table's size follows the highest live handle: from [A, empty, C], removing 3 leaves [A].
void Sessions::remove(uint16_t handle) {
    if (!find(handle)) return;
    slots_[handle - 1].reset();
    --live_;
    while (!slots_.empty() && !slots_.back()) slots_.pop_back();
}

// Releases every session without touching the environment; release_environment_if_idle afterwards
// frees it.
void Sessions::clear() {
    slots_.clear();
    live_ = 0;
}

Sessions& sessions() {
    return g_sessions;
}

// Allocated on first use and set to ODBC 3 behaviour; a failed allocation answers null and leaves
// nothing behind, and the result of setting the version is not checked.
SQLHENV environment() {
    if (!g_env.env) {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &g_env.env))) {
            g_env.env = nullptr;
            return nullptr;
        }
        SQLSetEnvAttr(g_env.env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_OV_ODBC3)),
                      0);
    }
    return g_env.env;
}

// Called after work that may have made the environment with no session open, such as listing
// sources.
void release_environment_if_idle() {
    if (g_sessions.empty()) g_env.release();
}

ConnectFailure& last_connect_failure() {
    return g_connect_failure;
}
uint16_t& default_debug_level() {
    return g_debug;
}

void trace_line(uint16_t handle, const std::string& line) {
    std::fprintf(stderr, "qxsql %u: %s\n", unsigned(handle), line.c_str());
}

// Answers 182 when the environment cannot be made or the driver manager fails mid-listing. total
// counts every accepted name, capped at 0xFFFF, even when it does not fit the caller's entries.
uint16_t list_sources(SQLNAMELIST* list) {
    list->count = list->total = 0;
    SQLHENV env = environment();
    if (!env) return 182;
    uint16_t result = 0;
    SQLUSMALLINT dir = SQL_FETCH_FIRST;
    for (;;) {
        // Four bytes per character leave room for any UTF-8 name of the longest data source name,
        // plus its zero.
        SQLCHAR name[SQL_MAX_DSN_LENGTH * 4 + 1] = {};
        SQLCHAR desc[512] = {};
        SQLSMALLINT nl = 0, dl = 0;
        SQLRETURN r = SQLDataSources(env, dir, name, sizeof name, &nl, desc, sizeof desc, &dl);
        // Only the first call asks for the first source; every later call takes the next.
        dir = SQL_FETCH_NEXT;
        if (r == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(r)) {
            result = 182;
            break;
        }
        std::string n = from_utf8(reinterpret_cast<char*>(name), QXSQL_OEM);
        // Names that convert to nothing, or are too long for an entry with its zero, are neither
        // counted nor listed.
        if (n.empty() || n.size() >= QXSQL_NAME_SIZE) continue;
        if (list->total < 0xFFFF) ++list->total;
        if (list->count < list->capacity && list->entries) {
            SQLNAMEENTRY& e = list->entries[list->count++];
            std::memset(e.name, 0, sizeof e.name);
            std::memcpy(e.name, n.data(), n.size());
            e.system = 0;
        }
    }
    release_environment_if_idle();
    return result;
}

}  // namespace qx::sqllink

using namespace qx::sqllink;

namespace {

// Clearing the error here makes SQLDRVERROR report only the latest call; SQLDRVERROR and
// SQLDRVDEBUG use find directly, so they leave it in place.
Connection* session_of(uint16_t handle) {
    Connection* c = sessions().find(handle);
    if (c) c->clear_error();
    return c;
}

}  // namespace

extern "C" {

uint16_t SQLDRVSEND(uint16_t handle, const char* text, uint16_t length, uint16_t kind) {
    Connection* c = session_of(handle);
    if (!c) return QXSQL_NOT_CONNECTED;
    // A null text is sent as an empty one, whatever length says.
    return c->send(text ? std::string_view(text, length) : std::string_view(), kind);
}

uint16_t SQLDRVEXECUTE(uint16_t handle, uint16_t* columns) {
    Connection* c = session_of(handle);
    if (!c) return QXSQL_NOT_CONNECTED;
    return c->execute(columns);
}

uint16_t SQLDRVDESCRIBE(uint16_t handle, SQLCOLUMN* first, uint16_t count) {
    Connection* c = session_of(handle);
    if (!c) return QXSQL_NOT_CONNECTED;
    return c->describe(first, count);
}

uint16_t SQLDRVFETCH(uint16_t handle, int16_t direction, int32_t start) {
    Connection* c = session_of(handle);
    if (!c) return QXSQL_NOT_CONNECTED;
    return c->fetch(direction, start);
}

uint16_t SQLDRVGETDATA(uint16_t handle, uint16_t column, SQLCOLUMN* record) {
    Connection* c = session_of(handle);
    if (!c) return QXSQL_NOT_CONNECTED;
    return c->getdata(column, record);
}

uint16_t SQLDRVTABLE(uint16_t handle, const char* table, SQLCOLUMN* first, uint16_t operation) {
    Connection* c = session_of(handle);
    if (!c) return QXSQL_NOT_CONNECTED;
    return c->table(table ? table : "", first, operation);
}

uint16_t SQLDRVOPTION(uint16_t handle, const char* option) {
    Connection* c = session_of(handle);
    if (!c) return QXSQL_NOT_CONNECTED;
    return c->option(option ? option : "");
}

// Handle 0 reports the last failed connect; a handle with no session answers QXSQL_NOT_CONNECTED
// with a fixed text. The buffer may be null when only the code is wanted.
uint16_t SQLDRVERROR(uint16_t handle, char* buffer) {
    uint16_t code;
    std::string text;
    if (handle == 0) {
        code = last_connect_failure().code;
        text = last_connect_failure().text;
    } else if (Connection* c = sessions().find(handle)) {
        code = c->error_code();
        text = c->error_text();
    } else {
        code = QXSQL_NOT_CONNECTED;
        text = "Not connected";
    }
    if (buffer) copy_error(buffer, text);
    return code;
}

// The level is capped at 255. Handle 0 sets the level for later connections; an unknown handle is
// ignored, and the answer is always 0.
uint16_t SQLDRVDEBUG(uint16_t handle, uint16_t level) {
    if (level > 255) level = 255;
    if (handle == 0)
        default_debug_level() = level;
    else if (Connection* c = sessions().find(handle))
        c->debug = level;
    return 0;
}

uint16_t SQLDRVCOUNT(uint16_t handle, int32_t* count) {
    Connection* c = session_of(handle);
    if (!c) return QXSQL_NOT_CONNECTED;
    return c->count(count);
}

}  // extern "C"
