// The utility statements DEBUG, BREAK, PANEL, RENAME, COPY and DELETE, and
// the least wildcard file operation while the shell has none of its own.
#include <cstring>
#include <string>

#include "interp/crunched.h"
#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/interp.h"
#include "interp/services.h"
#include "interp/setstmt.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"
#include "qxplat/dos.h"

namespace qx::interp {

namespace {

// The debugger's settings kept for its window.
struct DebugState {
    uint16_t speed = 1;
    uint16_t delay = 100;
    uint16_t level = 0;
    bool tracing = false;
};
DebugState g_debug;

bool has_wildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// A name made from a pattern: literal characters are taken, '?' takes the
// name's character at that position, '*' the rest of the name up to its
// '.', '.' steps past the name's '.'; a '.' left at the end is dropped.
std::string apply_pattern(const std::string& pattern, const std::string& name) {
    std::string out;
    size_t at = 0;
    const size_t dot = name.find('.');
    for (const char c : pattern) {
        if (c == '?') {
            if (at < name.size() && name[at] != '.') out.push_back(name[at++]);
        } else if (c == '*') {
            while (at < name.size() && name[at] != '.') out.push_back(name[at++]);
        } else if (c == '.') {
            out.push_back('.');
            at = dot == std::string::npos ? name.size() : dot + 1;
        } else {
            out.push_back(c);
            if (at < name.size()) ++at;
        }
    }
    if (!out.empty() && out.back() == '.') out.pop_back();
    return out;
}

std::string full_path(const std::string& path) {
    char buffer[qx::dos::kPathMax + 16] = {};
    if (path.size() > qx::dos::kPathMax) return path;
    std::strcpy(buffer, path.c_str());
    if (PATHMAKEFULL(buffer, 1)) return path;
    return buffer;
}

bool is_directory(const std::string& path) {
    uint16_t attributes = 0;
    return qxplat::dos_get_attributes(path.c_str(), &attributes) == 0 && (attributes & qxplat::DOS_ATTR_DIRECTORY);
}

// Copies a file through DOS handles: 0 or the DOS error.
uint16_t copy_file(const std::string& from, const std::string& to) {
    uint16_t in = 0;
    uint16_t out = 0;
    if (uint16_t err = DOSOPENFILE(from.c_str(), 0x20, &in)) return err;
    if (uint16_t err = DOSCREATEFILE(to.c_str(), 0, &out)) {
        DOSCLOSEFILE(in);
        return err;
    }
    char buffer[8192];
    uint16_t err = 0;
    for (;;) {
        uint16_t done = 0;
        if ((err = DOSREADFILE(in, buffer, sizeof buffer, &done)) != 0 || done == 0) break;
        uint16_t written = 0;
        if ((err = DOSWRITEFILE(out, buffer, done, &written)) != 0) break;
        if (written != done) {
            err = 39;
            break;
        }
    }
    DOSCLOSEFILE(in);
    const uint16_t closed = DOSCLOSEFILE(out);
    return err ? err : closed;
}

uint16_t least_file_operation(const char* source, const char* target, uint16_t operation) {
    char dir[qx::dos::kPathMax + 2] = {};
    char name[qx::dos::kNameMax + 2] = {};
    char base[16] = {};
    char ext[8] = {};
    if (PATHSPLIT(source, dir, name, base, ext)) RAISEERRORTEXT(source, 14);
    const bool wild = has_wildcards(name);
    std::string target_dir;
    std::string target_pattern = "*.*";
    if (operation != FILEOP_ERASE) {
        std::string t = target ? target : "";
        const bool dir_named = !t.empty() && (t.back() == ':' || t.back() == '\\' || is_directory(t));
        if (dir_named && t.back() != ':' && t.back() != '\\') t += '\\';
        char tdir[qx::dos::kPathMax + 2] = {};
        char tname[qx::dos::kNameMax + 2] = {};
        if (PATHSPLIT(t.c_str(), tdir, tname, base, ext)) RAISEERRORTEXT(t.c_str(), 14);
        if (has_wildcards(tdir)) RAISEERRORTEXT(t.c_str(), 41);
        target_dir = tdir;
        if (tname[0]) target_pattern = tname;
        if (wild && !dir_named && !has_wildcards(target_pattern)) RAISEERRORTEXT(t.c_str(), 41);
    }
    uint16_t count = 0;
    qxplat::DosFindData found{};
    std::string file;
    if (wild) {
        if (uint16_t err = qxplat::dos_find_first(source, 0, &found)) {
            set_last_dos_error(err);
            return 0;
        }
        file = found.name;
    } else {
        file = name;
        STRUPPER(file.data());
    }
    struct FindEnd {
        qxplat::DosFindData* data;
        ~FindEnd() { qxplat::dos_find_close(data); }
    } find_end{&found};
    for (;;) {
        const std::string from = std::string(dir) + file;
        const std::string to = target_dir + apply_pattern(target_pattern, file);
        switch (operation) {
            case FILEOP_ERASE:
                if (DOSDELETEFILE(from.c_str())) RAISEERRORTEXT(from.c_str(), 53);
                break;
            case FILEOP_COPY:
                if (full_path(from) == full_path(to)) RAISEERRORTEXT(from.c_str(), 43);
                if (uint16_t err = copy_file(from, to)) {
                    set_last_dos_error(err);
                    RAISEERRORTEXT(from.c_str(), err == 2 ? 15 : 65);
                }
                break;
            default:
                if (DOSTESTFILE(from.c_str())) RAISEERRORTEXT(from.c_str(), 15);
                if (uint16_t err = DOSRENAMEFILE(from.c_str(), to.c_str())) {
                    set_last_dos_error(err);
                    RAISEERRORTEXT(from.c_str(), 91);
                }
                break;
        }
        ++count;
        if (!wild || qxplat::dos_find_next(&found)) break;
        file = found.name;
    }
    return count;
}

std::string name_argument(uint16_t max) {
    const uint16_t n = EVALSTRARG(max);
    if (n == 0) RAISEERROR(40);
    return std::string(g_text_buffer, n);
}

// "old [,] [TO] new"
void two_names(std::string& from, std::string& to) {
    from = name_argument(255);
    TESTCOMMA();
    TESTKEYWORD(TK_TO);
    to = name_argument(255);
}

template <typename F>
F need(F hook) {
    if (!hook) RAISEERROR(17);
    return hook;
}

}  // namespace

uint16_t file_operation(const char* source, const char* target, uint16_t operation) {
    if (g_set_hooks.file_operation) return g_set_hooks.file_operation(source, target, operation);
    return least_file_operation(source, target, operation);
}

}  // namespace qx::interp

using namespace qx::interp;

void STMTDEBUG(void) {
    SetHooks& h = g_set_hooks;
    DebugState& d = g_debug;
    if (TESTKEYWORD(TK_FILE)) {
        const std::string name = name_argument(255);
        need(h.test_file)(name.c_str());
        return;
    }
    if (TESTKEYWORD(TK_DIALOG)) {
        need(h.debug_dialog)(static_cast<uint16_t>(EVALNUMARG(32767)));
        return;
    }
    if (TESTKEYWORD(TK_SQL)) {
        need(h.debug_sql)();
        return;
    }
    if (TESTKEYWORD(TK_ON)) {
        d.speed = TESTCOMMA() ? static_cast<uint16_t>(EVALNUMARG(255)) : 1;
        d.delay = 0;
        d.tracing = true;
        if (h.debug_trace) h.debug_trace(true, d.speed);
    } else if (TESTKEYWORD(TK_OFF)) {
        d.tracing = false;
        if (h.debug_trace) h.debug_trace(false, 0);
    } else if (TESTKEYWORD(TK_DEBUG)) {
        d.level = static_cast<uint16_t>(EVALNUMARG(255));
        if (h.debug_level) h.debug_level(d.level);
    } else {
        TESTKEYWORD(TK_ASK);
        need(h.debug_window)(d.speed, d.delay);
    }
    // COUNT ON and COUNT OFF belong to an outside profiler: nothing to do.
    if (TESTKEYWORD(TK_COUNT)) {
        if (!TESTKEYWORD(TK_ON) && !TESTKEYWORD(TK_OFF)) RAISEERROR(17);
    }
}

void STMTBREAK(void) {
    RunState& r = g_run;
    uint16_t bits = 9;
    if (TESTKEYWORD(TK_ALL)) bits = 16;
    else if (TESTKEYWORD(TK_QUIT)) bits = 4;
    else if (TESTKEYWORD(TK_ENTER)) bits = 2;
    if (TESTKEYWORD(TK_ON)) r.break_mask |= bits;
    else if (TESTKEYWORD(TK_OFF)) r.break_mask &= static_cast<uint16_t>(~bits);
    else return;
    if (g_set_hooks.update_stop_button) g_set_hooks.update_stop_button();
}

void STMTPANEL(void) {
    SetHooks& h = g_set_hooks;
    bool on = true;
    if (TESTKEYWORD(TK_OFF)) on = false;
    else TESTKEYWORD(TK_ON);
    if (ATSTMTEND()) {
        if (!h.show_panel || (!h.show_panel(on) && on)) RAISEERROR(146);
        return;
    }
    do {
        const int16_t n = EVALREQINT(14);
        if (n < 1) RAISEERROR(27);
        const uint16_t bit = static_cast<uint16_t>(1u << n);
        const uint16_t before = g_settings.panel_disabled;
        if (on) g_settings.panel_disabled &= static_cast<uint16_t>(~bit);
        else g_settings.panel_disabled |= bit;
        if (before != g_settings.panel_disabled && h.panel_button) h.panel_button(static_cast<uint16_t>(n), on);
    } while (TESTCOMMA());
}

void STMTRENAME(void) {
    std::string from;
    std::string to;
    two_names(from, to);
    if (file_operation(from.c_str(), to.c_str(), FILEOP_RENAME) == 0) RAISEERRORTEXT(from.c_str(), 15);
}

void STMTCOPY(void) {
    // COPY QBE QUERY, COPY QUERY, COPY FROM, SELECT and TO belong to the
    // query host and the records-as-text part.
    const uint16_t next = token_at(g_run.pointer);
    if (next == TK_QBE || next == TK_QUERY || next == TK_FROM || next == TK_SELECT || next == TK_TO) RAISEERROR(17);
    std::string from;
    std::string to;
    two_names(from, to);
    if (file_operation(from.c_str(), to.c_str(), FILEOP_COPY) == 0) RAISEERRORTEXT(from.c_str(), 15);
}

void STMTDELETE(void) {
    if (TESTKEYWORD(TK_FORM)) {
        WINDOWCONTEXT* w = current_window();
        if (!w || !(w->view & WCV_FORM)) RAISEERROR(114);
        return;
    }
    const std::string name = name_argument(78);
    if (file_operation(name.c_str(), nullptr, FILEOP_ERASE) == 0) RAISEERRORTEXT(name.c_str(), 53);
}

namespace {

const StatementRegistration g_statements[] = {
    {TK_DEBUG, STMTDEBUG},   {TK_BREAK, STMTBREAK}, {TK_PANEL, STMTPANEL},
    {TK_RENAME, STMTRENAME}, {TK_COPY, STMTCOPY},   {TK_DELETE, STMTDELETE},
};

}  // namespace
