// The command history (typed command lines kept as the lines of a program
// record outside the open-program list, saved in the settings file), the
// macro recorder's program names and closing a program by its file name.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "interp/crunched.h"
#include "interp/flow.h"
#include "interp/programs.h"
#include "interp/services.h"
#include "qx/cruncher.h"
#include "qx/exprcrunch.h"
#include "qx/resources.h"
#include "qx/settings.h"
#include "qx/util_string.h"
#include "editors/editors.h"
#include "interp/seams.h"

namespace qx::interp {

namespace {

PROGRAMRECORD g_history{};
PROGRAMLINE* g_browse = nullptr;
uint16_t g_limit = 20;
SUBHEAP g_history_heap = 0;

constexpr uint16_t kHistoryText = 256;

bool ready() {
    if (g_history.lines.node_size) return true;
    if (!g_history_heap && SUBHEAPCREATE(&g_history_heap, 4000, 0)) return false;
    if (LISTINIT(&g_history.lines, static_cast<uint16_t>(sizeof(LISTNODE)), 0, g_history_heap)) return false;
    return insert_program_line(&g_history, nullptr, "", 0) != nullptr;
}

PROGRAMLINE* newest() {
    auto* last = reinterpret_cast<PROGRAMLINE*>(g_history.lines.last);
    return last && &last->link != g_history.lines.first ? last : nullptr;
}

// SQL CONNECT with a user after the number and the name: the words that
// follow may be a password or a connect text holding one.
bool connect_with_login(const char* p) {
    while (*p == ' ') ++p;
    if (strncasecmp(p, "CONNECT", 7) != 0 || std::isalnum(static_cast<uint8_t>(p[7]))) return false;
    int words = 0;
    for (p += 7; *p && *p != ':';) {
        while (*p == ' ' || *p == ',') ++p;
        if (!*p || *p == ':') break;
        ++words;
        while (*p && *p != ' ' && *p != ',' && *p != ':') ++p;
    }
    return words > 2;
}

// A line that names a password (a PASSWORD statement, a file name with a
// password part after ';' in an OPEN statement, an SQL CONNECT with a
// login) is kept for recall only: never written to the settings file.
bool holds_secret(const char* text) {
    bool open = false, quoted = false;
    for (const char* p = text; *p;) {
        if (*p == '"') {
            quoted = !quoted;
            ++p;
            continue;
        }
        if (quoted) {
            if (*p == ';' && open) return true;
            ++p;
            continue;
        }
        const uint16_t token = token_at(p);
        if (token == TK_PASSWORD) return true;
        if (token == TK_SQL && connect_with_login(next_element(p))) return true;
        if (token == TK_OPEN) open = true;
        if (*p == ';' && open) return true;
        p = next_element(p);
    }
    return false;
}

uint16_t line_text(const PROGRAMLINE* line, char* out, uint16_t size) {
    uint16_t length = size;
    if (EXUNCRUN(line->text, out, &length)) out[0] = 0;
    return length;
}

}  // namespace

PROGRAMRECORD* command_history() {
    ready();
    return &g_history;
}

uint16_t command_history_limit() { return g_limit; }

void set_command_history_limit(uint16_t n) {
    if (!ready()) return;
    g_limit = n ? n : 1;
    while (g_history.lines.count - 1 > g_limit) {
        LISTNODE* oldest = g_history.lines.first->next;
        if (g_browse && &g_browse->link == oldest) g_browse = nullptr;
        LISTDELETE(&g_history.lines, oldest);
    }
    char value[8];
    std::snprintf(value, sizeof value, "%u", static_cast<unsigned>(g_limit));
    WRITEPROFSN(QXSEC_COMMANDHISTORY, "Count", value);
}

void delete_command_history_line(PROGRAMLINE* line) {
    if (!ready() || !line || &line->link == g_history.lines.first) return;
    if (g_browse == line) {
        LISTNODE* before = line->link.prev;
        if (before == g_history.lines.first) before = line->link.next;
        g_browse = before ? reinterpret_cast<PROGRAMLINE*>(before) : nullptr;
    }
    LISTDELETE(&g_history.lines, &line->link);
}

void reset_command_history() {
    if (g_history.lines.node_size) clear_program_lines(&g_history);
    g_browse = nullptr;
    g_limit = 20;
}

}  // namespace qx::interp

using namespace qx::interp;

uint16_t ADDCOMMANDLINE(const char* text, PROGRAMLINE** line, uint16_t crunch) {
    if (!ready()) return qx::msg::kInsufficientMemory;
    char crunched[2 * kHistoryText + 2];
    const char* stored = text;
    if (crunch) {
        char source[kHistoryText + 1];
        std::strncpy(source, text, kHistoryText);
        source[kHistoryText] = 0;
        CBCRUNCH(source, crunched, 0);
        stored = crunched;
    }
    PROGRAMLINE* last = newest();
    if (!last || std::strcmp(last->text, stored) != 0) {
        last = insert_program_line(&g_history, nullptr, stored, -1);
        if (!last) return qx::msg::kInsufficientMemory;
        while (g_history.lines.count - 1 > g_limit) {
            LISTNODE* oldest = g_history.lines.first->next;
            if (g_browse && &g_browse->link == oldest) g_browse = nullptr;
            LISTDELETE(&g_history.lines, oldest);
        }
    }
    if (line) *line = last;
    return 0;
}

uint16_t GETLINETEXT(char* out, uint16_t how) {
    if (!ready()) return 0;
    PROGRAMLINE* line = g_browse;
    if ((how & 1) || !line) line = newest();
    else if (how & 4) line = reinterpret_cast<PROGRAMLINE*>(line->link.prev);
    else if (how & 2) line = reinterpret_cast<PROGRAMLINE*>(line->link.next);
    if (line && &line->link == g_history.lines.first) line = nullptr;
    if (how & 8) {
        if (!line) {
            if (out) out[0] = 0;
            return 0;
        }
        if (out) line_text(line, out, kHistoryText + 1);
        g_browse = line;
    }
    return line ? 1 : 0;
}

uint16_t LOADCOMMANDHISTORY(void) {
    if (!ready()) return qx::msg::kInsufficientMemory;
    char value[kHistoryText + 1];
    GETPROFSN(QXSEC_COMMANDHISTORY, "Count", "", value, sizeof value);
    long count = value[0] ? std::strtol(value, nullptr, 10) : 20;
    if (count < 1) count = 1;
    if (count > 0xFFFF) count = 0xFFFF;
    g_limit = static_cast<uint16_t>(count);
    for (unsigned n = 1;; ++n) {
        char key[16];
        std::snprintf(key, sizeof key, "Command%u", n);
        if (GETPROFSN(QXSEC_COMMANDHISTORY, key, "", value, sizeof value) == 0 || !value[0]) break;
        if (uint16_t err = ADDCOMMANDLINE(value, nullptr, 1)) return err;
    }
    g_browse = nullptr;
    return 0;
}

uint16_t SAVECOMMANDHISTORY(void) {
    if (!ready()) return qx::msg::kInsufficientMemory;
    char value[2 * kHistoryText + 2];
    std::snprintf(value, sizeof value, "%u", static_cast<unsigned>(g_limit));
    WRITEPROFSN(QXSEC_COMMANDHISTORY, "Count", value);
    unsigned n = 0;
    for (PROGRAMLINE* line = first_program_line(&g_history); line;
         line = reinterpret_cast<PROGRAMLINE*>(line->link.next)) {
        if (holds_secret(line->text)) continue;
        line_text(line, value, sizeof value);
        if (!value[0]) continue;
        char key[16];
        std::snprintf(key, sizeof key, "Command%u", ++n);
        WRITEPROFSN(QXSEC_COMMANDHISTORY, key, value);
    }
    for (;;) {
        char key[16];
        std::snprintf(key, sizeof key, "Command%u", ++n);
        char old[8];
        if (GETPROFSN(QXSEC_COMMANDHISTORY, key, "", old, sizeof old) == 0 || !old[0]) break;
        WRITEPROFSN(QXSEC_COMMANDHISTORY, key, "");
    }
    return 0;
}

uint16_t MAKEPROGRAMNAME(char* out) {
    std::string base = qx::load_oem_string(20914);
    if (base.empty()) base = "MACRO";
    if (base.size() > 8) base.resize(8);
    for (unsigned n = 1;; ++n) {
        const std::string name = base + std::to_string(n);
        bool taken = false;
        for (LISTNODE* node = program_list()->first; node && !taken; node = node->next) {
            const char* path = reinterpret_cast<PROGRAMRECORD*>(node)->file.path;
            const char* file = path;
            for (const char* p = path; *p; ++p)
                if (*p == '\\' || *p == '/' || *p == ':') file = p + 1;
            size_t i = 0;
            while (i < name.size() && file[i] && std::toupper(static_cast<uint8_t>(file[i])) ==
                                                     std::toupper(static_cast<uint8_t>(name[i])))
                ++i;
            taken = i == name.size();
        }
        if (!taken) {
            std::strcpy(out, name.c_str());
            return name.size() <= 8 ? 1 : 0;
        }
    }
}

uint16_t CLOSEPROGRAMBYNAME(const char* name) {
    RunState& r = g_run;
    PROGRAMRECORD* program = FINDOPENPROGRAM(name);
    if (!program) return 1;
    if ((program == r.program && (r.program_running || r.debugger_active)) || program_in_frames(program)) return 2;
    const bool was_current = program == r.program;
    CLOSEPROGRAM(program);
    debug_notify(3);
    if (was_current) qx::editors::show_in_editor(r.program);
    return 0;
}
