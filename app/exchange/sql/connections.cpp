// SQL connections: the numbered list, the two roads of a connect (a server
// link library loaded by name from the program's folder, or an ODBC source
// through the file engine's link), disconnects, error texts and the debug
// level.
//
// Only a name of at most 8 letters, digits and "_" is tried as a link
// library: any other name (a path among them) is a data source. Passwords
// pass straight to the link and are wiped from every buffer here afterwards;
// none is recorded, shown or logged.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "exchange/exchange.h"
#include "exchange/sql/sql.h"
#include "ports/evaluation.h"
#include "ports/output.h"
#include "ports/recorder.h"
#include "qx/appstate.h"
#include "qx/fe_sql.h"
#include "qx/msgnum.h"
#include "qx/resources.h"
#include "qx/tokens.h"
#include "qxplat/charset.h"
#include "qxplat/profile.h"

namespace qx::exchange::sql {

namespace {

// Owns every open SQL connection as a record in this list, with a current pointer that statements
// act on, the last source name, the debug level, the status and the kept error text, all shared by
// the functions below. A connect splits its text into words, then does one of three things: it
// makes an existing number current, takes the link road through a loaded library's numbered
// entries, or takes the ODBC road through the file engine. A new record becomes current only after
// the driver hands back a handle. A disconnect frees the columns first, runs the kind's own end,
// and drops the record only when that succeeds. Statement-level connects and disconnects are also
// written to the macro recorder, never with a password.
std::vector<std::unique_ptr<SQLCONN>> g_list;
// The connection statements act on; null when none is current, for example after its record is
// removed or all are closed.
SQLCONN* g_current = nullptr;
// Source of the latest ODBC connect, cut to 80 characters; cleared when a successful disconnect
// names the same source.
std::string g_source_name;
// Handed to each link library as it connects, and to the current driver when the level changes.
uint16_t g_debug = 0;
// Driver code of the last error that mapped to no specific message; set back to 0 when one did.
int32_t g_status = 0;
// The text of the last error of an SQL system, for ERR$(0): kept when it is
// raised, since the statement ends and the driver forgets it.
std::string g_error_text;

// Keeps at most QXSQL_ERROR_SIZE - 1 bytes, as much as the driver's error buffer holds; a null
// text keeps an empty one.
void sql_error_kept(const char* text) {
    g_error_text.assign(text ? text : "", text ? strnlen(text, QXSQL_ERROR_SIZE - 1) : 0);
}

// Longest kept length of each connect word handed to a driver, except the connect text after a "?"
// user.
constexpr uint16_t kMaxWord = 30;

// One word of a connect text: up to a blank or comma, then the blanks and
// one comma after it.
std::string next_word(const char*& p, size_t maximum) {
    while (*p == ' ') ++p;
    std::string w;
    while (*p && *p != ' ' && *p != ',') {
        // Characters past maximum are dropped but still passed over, so the pointer ends after the
        // whole word.
        if (w.size() < maximum) w.push_back(*p);
        ++p;
    }
    while (*p == ' ') ++p;
    // Only one comma is eaten, so "a,,b" yields "a", then an empty word, then "b".
    if (*p == ',') ++p;
    return w;
}

void wipe(std::string& s) {
    // Zeroes the characters before clearing, since clear alone would leave the old bytes in the
    // buffer.
    if (!s.empty()) explicit_bzero(s.data(), s.size());
    s.clear();
}

// ---- The macro recorder's statements (nothing is recorded while a program runs) ----

enum : uint16_t {
    // Statement numbers handed to the recorder, one per recorded kind.
    kRecBuildFile = 164,
    kRecBuildTable = 169,
    kRecConnect = 170,
    kRecDisconnect = 171,
    kRecConnectOdbc = 226
};

// ODBC attributes that carry a secret; their values are left out of a
// recorded connect text.
bool secret_key(const std::string& key) {
    // The comparison ignores case, so "pwd" and "Password" are both left out.
    return strcasecmp(key.c_str(), "PWD") == 0 || strcasecmp(key.c_str(), "PASSWORD") == 0;
}

// The connect text without its password attributes ("KEY=value;" pairs, a
// value maybe in braces).
std::string without_passwords(const std::string& text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t end = i;
        const size_t eq = text.find('=', i);
        const size_t semi = text.find(';', i);
        // A value opening with a brace runs to its closing brace, so a ";" inside braces does not
        // end the pair: "UID=a;PWD={x;y};DSN=b" gives "UID=a;DSN=b".
        if (eq != std::string::npos && (semi == std::string::npos || eq < semi) && eq + 1 < text.size() &&
            text[eq + 1] == '{') {
            const size_t close = text.find('}', eq + 1);
            end = close == std::string::npos ? text.size() : text.find(';', close);
        } else {
            end = semi;
        }
        if (end == std::string::npos) end = text.size();
        // A pair with no "=" has an empty key, which is not secret, so it is kept as written.
        std::string key = eq != std::string::npos && eq < end ? text.substr(i, eq - i) : std::string();
        while (!key.empty() && key.front() == ' ') key.erase(0, 1);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        if (!secret_key(key)) out += text.substr(i, end - i) + (end < text.size() ? ";" : "");
        // Steps past the ";" that ended the pair; after the last pair this passes the size and
        // ends the loop.
        i = end + 1;
    }
    while (!out.empty() && out.back() == ';') out.pop_back();
    return out;
}

// A text put into a recorded SQL statement: its colons doubled, since one
// colon there begins a reference.
std::string colons_doubled(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        // For example, "a:b" gives "a::b".
        if (c == ':') out += ':';
    }
    return out;
}

bool recording() {
    return qx::host::g_recorder.macro_recording && qx::host::macro_recording();
}

// SQL CONNECT: the character-set word, the number and the words, whose
// password never goes in (the link road keeps name, server, database and
// user; the ODBC road the user, or "?" and the connect text without its
// passwords).
void record_connect(uint16_t charset, uint16_t number, const std::vector<std::string>& words, bool link) {
    if (!recording()) return;
    auto word = [&words](size_t i) { return i < words.size() ? words[i] : std::string(); };
    // Starts with the number and the name: 2 and "lib" give "2 lib".
    std::string text = std::to_string(number) + " " + word(0);
    if (link) {
        // Only words 1 to 3 are written, so word 4, the password, never is; trailing empty words
        // are dropped, so "lib", "srv" and "db" with no user give "2 lib,srv,db".
        size_t used = 3;
        while (used > 0 && word(used).empty()) --used;
        for (size_t i = 1; i <= used; ++i) text += "," + word(i);
    } else {
        // The user is cut to 30 characters, and only the "?" form adds the connect text with its
        // password pairs removed; a plain password in word 2 is never written.
        const std::string user = word(1).substr(0, kMaxWord);
        if (!user.empty()) text += "," + user;
        if (user == "?") text += "," + without_passwords(word(2));
    }
    // The character-set word fills slot 0 and the connect text slot 1 before the statement number
    // is written.
    SQLRECORDCHARSET(charset);
    qx::host::record_text(colons_doubled(text).c_str(), 1);
    qx::host::record_statement(kRecConnect);
}

void record_disconnect(uint16_t number) {
    if (!recording()) return;
    qx::host::record_number(number, 0);
    qx::host::record_statement(kRecDisconnect);
}

bool link_name(const std::string& name) {
    // For example, "SRV_1" qualifies, but "my.dll" or "C:\x" do not, because of the dot, colon or
    // backslash.
    if (name.empty() || name.size() > 8) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

SQLCONN* find_number(uint16_t number) {
    for (auto& c : g_list)
        if (c->number == number) return c.get();
    // Null for an unknown number; callers turn that into an error or a new record.
    return nullptr;
}

void remove_node(SQLCONN* conn) {
    // The current pointer is cleared first, since erasing destroys the record it points to.
    if (g_current == conn) g_current = nullptr;
    g_list.erase(std::remove_if(g_list.begin(), g_list.end(), [conn](const auto& c) { return c.get() == conn; }),
                 g_list.end());
}

// The kind's own disconnect: 0 or the error.
uint16_t run_disconnect(SQLCONN* conn) {
    if (conn->kind == KIND_LINK) {
        // Ends the session only when the library gave an end entry and a session handle was
        // obtained.
        if (conn->driver.end && conn->handle) conn->driver.end(conn->handle, QXSQL_END_SESSION);
        // Uses the same >= 32 test as the load, so a record holding no loaded library frees
        // nothing.
        if (conn->library >= 32) qxplat::FreeLibrary(conn->library);
        conn->library = 0;
        // A link disconnect always answers success.
        return 0;
    }
    // Clears the engine's text, so a text read after a failure belongs to this disconnect.
    if (MAINSESSION) MAINSESSION->error_text[0] = 0;
    const uint16_t e = FILESQLDISCONNECT(MAINSESSION, conn->source.c_str());
    // The last source name is forgotten only on success and only when it names this source.
    if (!e && g_source_name == conn->source) g_source_name.clear();
    return e;
}

void fill_from_library(SQLCONN* conn) {
    void** slots = reinterpret_cast<void**>(&conn->driver);
    // Treats the driver table as twelve consecutive function pointers filled from library ordinals
    // 3 to 14, so its member order must follow those ordinals.
    for (int k = 0; k < 12; ++k) slots[k] = qxplat::GetProcOrdinal(conn->library, uint16_t(k + 3));
}

uint16_t odbc_connect(const std::string& source, uint16_t charset, const char* user, const char* secret,
                      bool prompt, char* completed, uint16_t* handle) {
    if (MAINSESSION) MAINSESSION->error_text[0] = 0;
    char count[16] = {};
    // The buffer count comes from the profile and defaults to "0"; text that is not a number also
    // gives 0.
    qxplat::GetPrivateProfileString("Quaxel", "ODBCBufferCount", "0", count, sizeof count, "QX30.INI");
    const uint32_t buffers = uint32_t(std::strtoul(count, nullptr, 10));
    // Every argument travels as a pointer-width integer, the pointers included, and prompt as 1 or
    // 0.
    return FILESQLCONNECT(uintptr_t(HWNDFRAME), MAINSESSION, uintptr_t(source.c_str()), uintptr_t(charset),
                          uintptr_t(user), uintptr_t(secret), uintptr_t(buffers), prompt ? 1 : 0,
                          uintptr_t(completed), uintptr_t(handle));
}

// The record of a connected ODBC source, appended and made current.
SQLCONN* make_odbc_record(uint16_t number, uint16_t charset, const std::string& source, uint16_t handle) {
    auto conn = std::make_unique<SQLCONN>();
    conn->number = number;
    conn->kind = KIND_ODBC;
    conn->charset = charset;
    conn->handle = handle;
    conn->source = source;
    // An ODBC record always takes parameters, while a link's library version decides it.
    conn->parameters = true;
    QXFARPROC entries[kSqlInfoEntries] = {};
    FILESQLINFO(entries, 12);
    void** slots = reinterpret_cast<void**>(&conn->driver);
    // The engine's entry list is copied slot by slot, so the driver table's member order must
    // match the engine's.
    for (int k = 0; k < kSqlInfoEntries; ++k) slots[k] = reinterpret_cast<void*>(entries[k]);
    // A charset of 0 leaves the engine's setting for the source unchanged.
    if (charset) FILESQLSETCONN(MAINSESSION, uintptr_t(source.c_str()), charset);
    g_source_name = source.substr(0, 80);
    // Appended and made current only after every field is set.
    g_list.push_back(std::move(conn));
    g_current = g_list.back().get();
    return g_current;
}

// A word of a connect, cut to its longest.
std::string word_at(const std::vector<std::string>& words, size_t i, size_t maximum) {
    // A missing word is empty, for example index 4 of a three-word connect.
    return i < words.size() ? words[i].substr(0, maximum) : std::string();
}

void link_road(uint16_t number, uint16_t charset, const std::string& name, qxplat::HINSTANCE library,
               const std::vector<std::string>& given) {
    auto version = reinterpret_cast<QXSQLVERSIONPROC>(qxplat::GetProcAddress(library, "qxsql_version"));
    // A library without the version export is freed before the error is raised, so no load is left
    // behind.
    if (!version) {
        qxplat::FreeLibrary(library);
        qx::host::raise_error_text(name.c_str(), msg::kInvalidQuaxelLibrary);
    }
    // A newer library is told apart before its low byte is read: 0x8100
    // asks for a newer main program, not a different kind of library.
    const uint16_t v = version();
    if (v >= 0x8100) {
        qxplat::FreeLibrary(library);
        qx::host::raise_error_text("QX30.EXE", msg::kIncompatibleSoftwareVersion);
    }
    // A low byte below 12 is refused: 0x000B fails here and 0x000C passes.
    if ((v & 0xFF) < 12) {
        qxplat::FreeLibrary(library);
        qx::host::raise_error_text(name.c_str(), msg::kInvalidQuaxelLibrary);
    }
    SQLCONN* conn = find_number(number);
    // Reusing a number disconnects what it held first; if that fails, the new library is freed and
    // the old record stays, with its columns already freed.
    if (conn) {
        SQLFREECOLUMNS(conn);
        if (uint16_t e = run_disconnect(conn)) {
            qxplat::FreeLibrary(library);
            qx::host::raise_error(e);
        }
        conn->handle = 0;
        if (g_current == conn) g_current = nullptr;
        const uint16_t keep = conn->number;
        *conn = SQLCONN{};
        conn->number = keep;
    } else {
        g_list.push_back(std::make_unique<SQLCONN>());
        conn = g_list.back().get();
        conn->number = number;
    }
    conn->library = library;
    fill_from_library(conn);
    std::snprintf(conn->library_name, sizeof conn->library_name, "%s", name.c_str());
    conn->kind = KIND_LINK;
    conn->charset = charset;
    // Parameters are used only from low byte QXSQL_VERSION_PARAMETERS on.
    conn->parameters = (v & 0xFF) >= QXSQL_VERSION_PARAMETERS;
    // Handle 0 is passed because no session exists yet, so the level reaches the library before it
    // connects.
    if (conn->driver.debug) conn->driver.debug(0, g_debug);
    std::string words[4];
    // Given words 1 to 4, each cut to 30 characters; the fourth, the password, is wiped right
    // after the connect call.
    for (size_t i = 0; i < 4; ++i) words[i] = word_at(given, i + 1, kMaxWord);
    // Stays as the failure code when the library has no connect entry.
    uint16_t h = QXSQL_FAILED;
    if (conn->driver.connect)
        h = conn->driver.connect(uintptr_t(HWNDFRAME), 0, 0, words[0].c_str(), words[1].c_str(), words[2].c_str(),
                                 words[3].c_str());
    wipe(words[3]);
    // Results from QXSQL_FAILED through QXSQL_BAD_OPTION are errors; any other value is the
    // session handle.
    if (h >= QXSQL_FAILED && h <= QXSQL_BAD_OPTION) {
        conn->handle = 0;
        SQLCONN* saved = g_current;
        // Makes this connection current for a moment so the error is read from its driver, then
        // puts the previous current back.
        g_current = conn;
        char text[QXSQL_ERROR_SIZE] = {};
        uint16_t e = conn->driver.error ? SQLERRORTEXT(text) : msg::kErrorFromSqlSystem;
        g_current = saved;
        // The half-made record is dropped and the library freed before raising, so a reused number
        // ends up with no connection at all.
        remove_node(conn);
        qxplat::FreeLibrary(library);
        // An error reader that answers 0 still gives the generic SQL-system error.
        if (!e) e = msg::kErrorFromSqlSystem;
        qx::host::raise_error_text(text[0] ? text : nullptr, e);
    }
    conn->handle = h;
    g_current = conn;
}

// The ODBC road. A program's connect asks for no login: a refused one is
// the driver's error with its text, in the "?" form too.
void odbc_road(uint16_t number, uint16_t charset, const std::string& name, const std::vector<std::string>& given) {
    // Unlike the link road, an ODBC connect never replaces a number already in use.
    if (find_number(number)) qx::host::raise_error(msg::kChannelAlreadyInUse);
    std::string user = word_at(given, 1, kMaxWord);
    const bool by_text = user == "?";
    // After a "?" user this word is the whole connect text, so up to 4003 characters are kept
    // instead of 30.
    std::string secret = word_at(given, 2, by_text ? 4003 : kMaxWord);
    uint16_t handle = 0;
    const uint16_t e = odbc_connect(name, charset, user.c_str(), secret.c_str(), false, nullptr, &handle);
    // The password or connect text is wiped as soon as the engine has it, before any error is
    // raised.
    wipe(secret);
    if (e) {
        const std::string text = MAINSESSION ? MAINSESSION->error_text : "";
        // The engine's text is kept for ERR$(0) before it is raised.
        sql_error_kept(text.c_str());
        qx::host::raise_error_text(text.empty() ? nullptr : text.c_str(), e);
    }
    make_odbc_record(number, charset, name, handle);
}

}  // namespace

const std::string& kept_error_text() { return g_error_text; }
// These return references, so other SQL code reads and changes this state in place.
std::vector<std::unique_ptr<SQLCONN>>& connection_list() { return g_list; }
SQLCONN* current_connection() { return g_current; }
std::string& current_source_name() { return g_source_name; }
uint16_t& debug_level() { return g_debug; }
int32_t& status_value() { return g_status; }

void to_ansi(SQLCONN* conn, char* text, size_t length) {
    // Converts in place only for ANSI connections; OEM and null connections leave the text as it
    // is.
    if (conn && conn->charset == QXSQL_ANSI && text && length) qxplat::OemToAnsiBuff(text, text, length);
}
void to_oem(SQLCONN* conn, char* text, size_t length) {
    if (conn && conn->charset == QXSQL_ANSI && text && length) qxplat::AnsiToOemBuff(text, text, length);
}

// Appends without checking the number, fills in no driver, and makes the new record current.
SQLCONN* add_test_connection(uint16_t number, uint16_t kind, const char* source) {
    g_list.push_back(std::make_unique<SQLCONN>());
    SQLCONN* c = g_list.back().get();
    c->number = number;
    c->kind = kind;
    if (source) c->source = source;
    g_current = c;
    return c;
}

SQLCOLUMN* append_column(SQLCONN* conn) {
    try {
        auto col = std::make_unique<SQLCOLUMN>();
        std::memset(col.get(), 0, sizeof(SQLCOLUMN));
        SQLCOLUMN* c = col.get();
        // Keeps a doubly linked chain in list order alongside the owning vector, so each column
        // can reach its neighbours.
        if (!conn->columns.empty()) {
            SQLCOLUMN* last = conn->columns.back().get();
            last->next = c;
            c->prev = last;
        }
        conn->columns.push_back(std::move(col));
        return c;
    } catch (const std::bad_alloc&) {
        // When memory runs out, the current statement is cancelled and its columns freed before
        // the error is raised.
        SQLCLOSEALL(QXSQL_CANCEL);
        qx::host::raise_error(msg::kInsufficientMemory);
    }
}

void SQLCONNECTLIB(uint16_t number, uint16_t charset, const char* text) {
    const char* p = text ? text : "";
    while (*p && !std::isalpha(static_cast<unsigned char>(*p))) ++p;
    std::vector<std::string> words;
    // The name keeps at most 255 characters, and up to four more words keep up to 4003 each.
    if (*p) words.push_back(next_word(p, 255));
    while (*p && words.size() < 5) words.push_back(next_word(p, 4003));
    SQLCONNECTWORDS(number, charset, words);
}

void SQLCONNECTWORDS(uint16_t number, uint16_t charset, std::vector<std::string>& words) {
    // Wipes every word whenever this scope is left, unwinding included, since a word may hold a
    // password.
    struct Wiped {
        std::vector<std::string>& words;
        ~Wiped() {
            for (std::string& w : words) wipe(w);
        }
    } wiped{words};
    // With no name, an existing number is just made current and its character set maybe changed;
    // nothing is recorded.
    if (words.empty() || words[0].empty()) {
        SQLCONN* conn = find_number(number);
        if (!conn) qx::host::raise_error(msg::kChannelNotInitialized);
        g_current = conn;
        if (charset) {
            conn->charset = charset;
            if (conn->kind == KIND_ODBC) FILESQLSETCONN(MAINSESSION, uintptr_t(conn->source.c_str()), charset);
        }
        return;
    }
    const std::string name = words[0].substr(0, 255);
    // A name that qualifies but does not load falls through to the ODBC road as a source name.
    if (link_name(name)) {
        const qxplat::HINSTANCE library = qxplat::LoadLibrary(name.c_str());
        if (library >= 32) {
            link_road(number, charset, name, library, words);
            // Recorded only after link_road has returned with a connection.
            record_connect(charset, number, words, true);
            return;
        }
    }
    odbc_road(number, charset, name, words);
    record_connect(charset, number, words, false);
}

void SQLRECORDCHARSET(uint16_t charset) {
    // Any other charset, 0 among them, records an empty word.
    qx::host::record_text(charset == QXSQL_ANSI ? "ANSI" : charset == QXSQL_OEM ? "OEM" : "", 0);
}

void record_build_file(const char* file_name, const std::string& select) {
    if (!recording()) return;
    qx::host::record_text(file_name, 0);
    qx::host::record_text(colons_doubled(select).c_str(), 1);
    qx::host::record_statement(kRecBuildFile);
}

void record_build_table(const char* table) {
    if (!recording()) return;
    qx::host::record_text(table, 0);
    qx::host::record_statement(kRecBuildTable);
}

uint16_t SQLCONNECTODBC(const char* source, uint16_t charset) {
    uint16_t number = 0;
    // The new number is one above the highest in use: 1 for an empty list, 4 when 1 and 3 are
    // open.
    for (auto& c : g_list) number = std::max(number, c->number);
    ++number;
    const std::string name = source ? source : "";
    char completed[QXSQL_COMPLETED_SIZE] = {};
    uint16_t handle = 0;
    // The first try passes the user "?" and an empty secret, with prompting on and a buffer for
    // the completed text.
    uint16_t e = odbc_connect(name, charset, "?", "", true, completed, &handle);
    char user[31] = {};
    const bool login = e == msg::kCantFindFunction;
    if (login) {  // 167: a login is needed
        char password[31] = {};
        // A cancelled login answers kBreak after wiping whatever was typed.
        if (!login_dialog(user, password)) {
            explicit_bzero(password, sizeof password);
            return msg::kBreak;
        }
        // The retry uses the typed user and password with prompting off.
        e = odbc_connect(name, charset, user, password, false, nullptr, &handle);
        explicit_bzero(password, sizeof password);
    }
    if (e) {
        explicit_bzero(completed, sizeof completed);
        return e;
    }
    make_odbc_record(number, charset, name, handle);
    // Recorded as "?" with the completed text (its passwords left out), or
    // with the user typed at the login: never a password.
    if (recording()) {
        SQLRECORDCHARSET(charset);
        qx::host::record_number(number, 1);
        qx::host::record_text(name.c_str(), 2);
        qx::host::record_text(login ? user : "?", 3);
        // The login form records an empty connect text, so nothing typed at the login but the user
        // is written.
        qx::host::record_text(login ? "" : colons_doubled(without_passwords(completed)).c_str(), 4);
        qx::host::record_statement(kRecConnectOdbc);
    }
    explicit_bzero(completed, sizeof completed);
    return 0;
}

uint16_t SQLFINDODBC(const char* source) {
    for (auto& c : g_list)
        if (c->kind == KIND_ODBC && source && c->source == source) return 1;
    return 0;
}

uint16_t SQLDISCONNECTONE(SQLCONN* conn) {
    SQLFREECOLUMNS(conn);
    // On failure the record stays in the list, with only its columns freed.
    if (uint16_t e = run_disconnect(conn)) return e;
    const bool was_current = g_current == conn;
    remove_node(conn);
    // Only when the removed record was current does the first remaining one take its place.
    if (was_current) g_current = g_list.empty() ? nullptr : g_list.front().get();
    return 0;
}

void SQLDISCONNECT(uint16_t number) {
    // Number 0 closes every connection and records a disconnect of 0.
    if (number == 0) {
        SQLCLOSEALL(0);
        record_disconnect(0);
        return;
    }
    SQLCONN* conn = find_number(number);
    if (!conn) qx::host::raise_error(msg::kChannelNotInitialized);
    if (uint16_t e = SQLDISCONNECTONE(conn)) {
        // Passes the engine's text along when it has one.
        const char* text = MAINSESSION && MAINSESSION->error_text[0] ? MAINSESSION->error_text : nullptr;
        qx::host::raise_error_text(text, e);
    }
    record_disconnect(number);
}

uint16_t SQLDISCONNECTODBC(const char* source) {
    for (auto& c : g_list)
        if (c->kind == KIND_ODBC && source && c->source == source) {
            const uint16_t number = c->number;
            const uint16_t e = SQLDISCONNECTONE(c.get());
            if (!e) record_disconnect(number);
            return e;
        }
    return msg::kInvalidSqlConnectCommand;
}

void SQLCLOSEALL(uint16_t code) {
    // Cancel touches only the current connection: it frees the columns, ends the statement at the
    // driver only if one was sent, and clears the flags, but keeps the connection open.
    if (code == QXSQL_CANCEL) {
        SQLCONN* c = g_current;
        if (!c) return;
        SQLFREECOLUMNS(c);
        if ((c->flags & SQLF_SENT) && c->driver.end) c->driver.end(c->handle, QXSQL_CANCEL);
        c->flags = 0;
        return;
    }
    uint16_t last = 0;
    // Each record is erased even when its disconnect fails; only the last failure is kept, and it
    // is raised once the list is empty.
    while (!g_list.empty()) {
        SQLCONN* c = g_list.front().get();
        SQLFREECOLUMNS(c);
        if (uint16_t e = run_disconnect(c)) last = e;
        if (c->kind == KIND_ODBC && g_source_name == c->source) g_source_name.clear();
        g_list.erase(g_list.begin());
    }
    g_current = nullptr;
    if (last) qx::host::raise_error(last);
}

uint16_t SQLERRORTEXT(char* buffer) {
    buffer[0] = 0;
    SQLCONN* c = g_current;
    // With no current connection or no error entry, the buffer stays empty and 0 is returned.
    if (!c || !c->driver.error) return 0;
    const uint16_t code = c->driver.error(c->handle, buffer);
    // Terminates the buffer in case the driver filled it to the end.
    buffer[QXSQL_ERROR_SIZE - 1] = 0;
    sql_error_kept(buffer);
    g_status = code;
    // Reading the error cancels the current statement, so its columns and sent flag are cleared.
    SQLCLOSEALL(QXSQL_CANCEL);
    uint16_t number = msg::kErrorFromSqlSystem;
    // Codes with a specific message set STATUS back to 0; any other code keeps the driver's value,
    // so an unknown 57 leaves STATUS at 57 and gives the generic message.
    switch (code) {
    case QXSQL_BAD_CONNECT: number = msg::kInvalidSqlConnectCommand; break;
    case QXSQL_NOT_CONNECTED: number = msg::kNotConnectedToSqlSystem; break;
    case QXSQL_TOO_LONG: number = msg::kSqlCommandTooLong; break;
    case QXSQL_NO_MEMORY: number = msg::kInsufficientMemory; break;
    case QXSQL_BAD_OPTION: number = msg::kInvalidSqlOption; break;
    default: return number;
    }
    g_status = 0;
    return number;
}

void raise_driver_error() {
    // Static, so the text pointer handed to the raise stays valid after this function is left.
    static char text[QXSQL_ERROR_SIZE];
    uint16_t e = SQLERRORTEXT(text);
    if (!e) e = msg::kErrorFromSqlSystem;
    qx::host::raise_error_text(text[0] ? text : nullptr, e);
}

void SQLFREECOLUMNS(SQLCONN* conn) {
    if (conn) conn->columns.clear();
    // The shared binding state is cleared even for a null connection.
    clear_bind_state();
}

void SQLSETDEBUG() {
    // The clause is the raw text after the keyword SQL.
    const char* p = qx::host::program_pointer();
    while (*p == ' ') ++p;
    // A bare clause or ON gives 255, OFF gives 0, and ", n" gives n from 0 to 255.
    uint16_t level = 255;
    if (*p == ',') {
        ++p;
        while (*p == ' ') ++p;
        char* end = nullptr;
        const long n = std::strtol(p, &end, 10);
        // A missing number or one outside 0 to 255, such as ", 300", skips the rest of the line
        // before the error is raised.
        if (end == p || n < 0 || n > 255) {
            qx::host::resume_at(p + std::strlen(p));
            qx::host::raise_error(msg::kInvalidNumericParameter);
        }
        level = uint16_t(n);
        p = end;
    } else if (strncasecmp(p, "OFF", 3) == 0 && !std::isalnum(uint8_t(p[3]))) {
        level = 0;
        p += 3;
    } else if (strncasecmp(p, "ON", 2) == 0 && !std::isalnum(uint8_t(p[2]))) {
        p += 2;
    }
    // Whatever follows the clause is skipped by consuming the rest of the line.
    qx::host::resume_at(p + std::strlen(p));
    set_debug_level(level);
}

void set_debug_level(uint16_t level) {
    g_debug = level;
    // Only the current driver hears the change; other open connections keep their old level.
    if (g_current && g_current->driver.debug) g_current->driver.debug(g_current->handle, level);
}

void SQLLISTCONNECTIONS() {
    if (g_list.empty()) return;
    qx::host::emit_new_lines(2);
    for (auto& c : g_list) {
        std::string line = qx::load_oem_string(20127) + std::to_string(c->number) + ": ";
        if (c->kind == KIND_LINK) {
            char description[128] = {};
            // The description comes from the profile's SQL Library section and falls back to the
            // library name.
            qxplat::GetPrivateProfileString("SQL Library", c->library_name, c->library_name, description,
                                            sizeof description, "QX30.INI");
            line += description;
        } else {
            line += c->charset == QXSQL_ANSI ? "ANSI" : "OEM";
            line += "  " + c->source;
        }
        qx::host::emit_line(line.c_str());
    }
}

}  // namespace qx::exchange::sql

namespace qx::exchange {

uint16_t sql_connect(const char* source) {
    // An already connected source answers 0 without connecting again; a new one connects as OEM.
    if (sql::SQLFINDODBC(source)) return 0;
    return sql::SQLCONNECTODBC(source, QXSQL_OEM);
}

uint16_t pick_sql_table(char* out, uint16_t* new_window) { return sql::SQLPICKTABLE(out, new_window); }

uint16_t sql_error(char* buffer) {
    // The text kept when the error was raised: asking the driver again
    // would find the statement ended and no error (and reset STATUS).
    const std::string& text = sql::kept_error_text();
    // The callers' buffers hold 256 bytes.
    std::snprintf(buffer, 256, "%s", text.c_str());
    // Non-zero only when some error text was kept.
    return text.empty() ? 0 : msg::kErrorFromSqlSystem;
}

const char* sql_error_text() { return sql::kept_error_text().c_str(); }

void list_sql_connections() { sql::SQLLISTCONNECTIONS(); }
void debug_sql() { sql::SQLSETDEBUG(); }
uint16_t sql_debug_level() { return sql::debug_level(); }
void set_sql_debug_level(uint16_t level) { sql::set_debug_level(level); }
void STMTSQL() { sql::SQLSTATEMENT(); }

void close_sql_connections() {
    qx::host::catch_errors(TRAP_CALLBACK, [] { sql::SQLCLOSEALL(0); });
}
void cancel_sql_statement() { sql::SQLCLOSEALL(QXSQL_CANCEL); }
int32_t sql_status() { return sql::status_value(); }

}  // namespace qx::exchange
