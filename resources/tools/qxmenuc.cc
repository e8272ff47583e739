// qxmenuc: compiles the menu sources of the resource library into tables of
// rows, so that loading a built-in menu makes its items without parsing.
//
//   qxmenuc OUTPUT.cpp [--commands HEADER.h [--namespace ID=NAME]...] SOURCE.menu...
//
// With --commands it also writes a header naming the command ids: one
// constant per item, its name made from the texts of its pop-ups and its own
// (see command_name); the items of menu ID go into namespace qx::cmd::NAME,
// those of a menu without --namespace into qx::cmd. The header is rewritten
// only when it changes.
// A source named <id>.menu is the menu of that id (as the loader finds it).
// The grammar is the loader's: "MENU <id>" first, then POPUP "<text>" ...
// END, ITEM <command id> "<text>" [GRAYED] [CHECKED] and SEPARATOR; blank
// lines and lines whose first word starts with '#' are skipped; texts take
// the escapes \\ \" \n \t \r and \xNN (not \x00). A source the loader would
// refuse stops the build with its line and reason.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../restokens.h"

namespace {

using qxdata::source_tokens::Tok;
using qxdata::source_tokens::number;
using qxdata::source_tokens::tokens;

// One row: 0 item, 1 separator, 2 pop-up (its items follow), 3 end of one.
struct Row {
    int op = 0;
    int flags = 0;  // 1 grayed, 2 checked
    long id = 0;
    std::string text;
};

// The words of a menu text, each begun with a capital: the text before its
// shortcut (a tab), '&' dropped, an apostrophe dropped, letters and digits
// making words; a word all in capitals keeps only its first ("S&QL Table..."
// -> Sql Table).
std::string text_words(const std::string& text) {
    std::string out, word;
    auto flush = [&] {
        if (word.empty()) return;
        bool capitals = word.size() > 1;
        for (char c : word)
            if (std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)))
                capitals = false;
        for (size_t i = 1; capitals && i < word.size(); ++i)
            word[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
        word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        out += word;
        word.clear();
    };
    for (char c : text.substr(0, text.find('\t'))) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '&' || c == '\'') continue;
        if (u < 0x80 && std::isalnum(u))
            word.push_back(c);
        else
            flush();
    }
    flush();
    return out;
}

// The constant's name of an item: "k" and the words of the pop-ups it lies
// in and of its own text ("&File" > "&Open" > "&File...\tCtrl+O" ->
// kFileOpenFile); empty for an item whose text has no word.
std::string command_name(const std::vector<std::string>& popups, const std::string& text) {
    const std::string own = text_words(text);
    if (own.empty()) return {};
    std::string name = "k";
    for (const std::string& p : popups) name += p;
    return name + own;
}

// The header's lines of one menu: a constant per named item. A name already
// given in the same namespace gets the id appended; a clash left after that
// is refused (false, the name in `clash`).
bool command_lines(const std::vector<Row>& rows, std::set<std::string>* used, std::string* lines,
                   std::string* clash) {
    std::vector<std::string> popups;
    std::string path;
    for (const Row& r : rows) {
        if (r.op == 2) popups.push_back(text_words(r.text));
        if (r.op == 3) popups.pop_back();
        if (r.op != 0) continue;
        std::string name = command_name(popups, r.text);
        if (name.empty()) continue;
        if (used->count(name)) name += std::to_string(r.id);
        if (!used->insert(name).second) {
            *clash = name;
            return false;
        }
        *lines += "inline constexpr uint16_t " + name + " = " + std::to_string(r.id) + ";\n";
    }
    return true;
}

bool compile(const std::string& text, std::vector<Row>* rows, std::string* error) {
    std::vector<std::pair<int, std::vector<Tok>>> lines;
    std::string line, err;
    int no = 0;
    // Lines end at '\n' only, as the loader splits them.
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        ++no;
        std::vector<Tok> tk;
        if (!tokens(line, &tk, &err)) {
            *error = "line " + std::to_string(no) + ": " + err;
            return false;
        }
        if (tk.empty() || (!tk[0].quoted && tk[0].s[0] == '#')) continue;
        lines.emplace_back(no, std::move(tk));
    }
    auto fail = [&](int at, const std::string& what) {
        *error = "line " + std::to_string(at) + ": " + what;
        return false;
    };
    if (lines.empty()) return fail(1, "MENU expected");
    long v = 0;
    if (lines[0].second.size() != 2 || lines[0].second[0].s != "MENU" || !number(lines[0].second[1], &v))
        return fail(lines[0].first, "MENU <id> expected");
    int depth = 0;
    for (size_t k = 1; k < lines.size(); ++k) {
        const int at = lines[k].first;
        const auto& tk = lines[k].second;
        const std::string& kw = tk[0].s;
        Row r;
        if (kw == "POPUP") {
            if (tk.size() != 2 || !tk[1].quoted) return fail(at, "POPUP \"<text>\" expected");
            if (depth >= 8) return fail(at, "menus nest too deep");
            r.op = 2;
            r.text = tk[1].s;
            ++depth;
        } else if (kw == "ITEM") {
            if (tk.size() < 3 || !number(tk[1], &v) || !tk[2].quoted)
                return fail(at, "ITEM <command id> \"<text>\" expected");
            r.op = 0;
            r.id = v;
            r.text = tk[2].s;
            for (size_t j = 3; j < tk.size(); ++j) {
                if (tk[j].s == "GRAYED" && !tk[j].quoted) r.flags |= 1;
                else if (tk[j].s == "CHECKED" && !tk[j].quoted) r.flags |= 2;
                else return fail(at, "GRAYED or CHECKED expected");
            }
        } else if (kw == "SEPARATOR") {
            if (tk.size() != 1) return fail(at, "SEPARATOR stands alone");
            r.op = 1;
        } else if (kw == "END") {
            if (tk.size() != 1 || depth == 0) return fail(at, "END without POPUP");
            r.op = 3;
            --depth;
        } else {
            return fail(at, "unknown keyword " + kw);
        }
        rows->push_back(std::move(r));
    }
    if (depth) return fail(lines.back().first, "END expected");
    return true;
}

// A C++ string literal of the bytes (octal escapes for all but plain ones).
std::string literal(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c >= 0x20 && c < 0x7F && c != '?') {
            out += char(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(
            stderr,
            "usage: qxmenuc OUTPUT.cpp [--commands HEADER.h [--namespace ID=NAME]...] SOURCE.menu...\n");
        return 2;
    }
    std::string header_path;
    std::map<std::string, std::string> spaces;  // menu id -> namespace
    int first = 2;
    if (argc >= 4 && std::string(argv[2]) == "--commands") {
        header_path = argv[3];
        first = 4;
        while (first + 1 < argc && std::string(argv[first]) == "--namespace") {
            const std::string arg = argv[first + 1];
            const size_t eq = arg.find('=');
            if (eq == std::string::npos || eq == 0 || eq + 1 == arg.size()) {
                std::fprintf(stderr, "qxmenuc: --namespace ID=NAME expected, not %s\n", arg.c_str());
                return 2;
            }
            spaces[arg.substr(0, eq)] = arg.substr(eq + 1);
            first += 2;
        }
    }
    std::map<std::string, std::string> names;  // namespace -> its lines
    std::map<std::string, std::set<std::string>> used;
    std::string out = "// Generated by qxmenuc from the menu sources: do not edit.\n#include \"menutable.h\"\n\n"
                      "namespace qxdata {\nnamespace {\n\n";
    std::string table;
    int count = 0;
    for (int a = first; a < argc; ++a) {
        const std::string path = argv[a];
        const size_t slash = path.find_last_of('/');
        std::string stem = path.substr(slash == std::string::npos ? 0 : slash + 1);
        const size_t dot = stem.rfind(".menu");
        if (dot == std::string::npos || dot + 5 != stem.size()) continue;
        stem.resize(dot);
        // Only a name the loader finds by its id: the id in decimal.
        if (stem.empty() || stem.size() > 5 || stem.find_first_not_of("0123456789") != std::string::npos ||
            (stem.size() > 1 && stem[0] == '0') || std::atol(stem.c_str()) > 65535)
            continue;
        std::ifstream f(path, std::ios::binary);
        if (!f) {
            std::fprintf(stderr, "qxmenuc: cannot read %s\n", path.c_str());
            return 1;
        }
        std::ostringstream text;
        text << f.rdbuf();
        std::vector<Row> rows;
        std::string error;
        if (!compile(text.str(), &rows, &error)) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
            return 1;
        }
        const auto space = spaces.find(stem);
        const std::string ns = space == spaces.end() ? std::string() : space->second;
        std::string clash;
        if (!command_lines(rows, &used[ns], &names[ns], &clash)) {
            std::fprintf(stderr, "%s: two items are named %s\n", path.c_str(), clash.c_str());
            return 1;
        }
        out += "const MenuRow kRows" + stem + "[] = {\n";
        for (const Row& r : rows)
            out += "    {" + std::to_string(r.op) + ", " + std::to_string(r.flags) + ", " + std::to_string(r.id) + ", " +
                   (r.op == 1 || r.op == 3 ? std::string("nullptr") : literal(r.text)) + "},\n";
        if (rows.empty()) out += "    {3, 0, 0, nullptr},\n";
        out += "};\n\n";
        table += "    {" + stem + ", kRows" + stem + ", " + std::to_string(rows.size()) + "},\n";
        ++count;
    }
    out += "}  // namespace\n\nconst CompiledMenu kCompiledMenus[] = {\n" + table;
    if (!count) out += "    {0, nullptr, 0},\n";
    out += "};\nconst std::size_t kCompiledMenuCount = " + std::to_string(count) + ";\n\n}  // namespace qxdata\n";
    std::ofstream o(argv[1], std::ios::binary);
    o << out;
    if (!o) return 1;
    if (header_path.empty()) return 0;
    std::string header =
        "// Generated by qxmenuc from the menu sources; do not edit.\n"
        "// Menu command ids: each is the id of its item in resources/menus.\n"
        "#pragma once\n#include <cstdint>\n\nnamespace qx::cmd {\n";
    for (const auto& [ns, lines] : names) {
        if (ns.empty())
            header += lines;
        else
            header += "\nnamespace " + ns + " {\n" + lines + "}  // namespace " + ns + "\n";
    }
    header += "}  // namespace qx::cmd\n";
    std::ifstream old(header_path, std::ios::binary);
    std::ostringstream present;
    present << old.rdbuf();
    if (old && present.str() == header) return 0;
    std::ofstream h(header_path, std::ios::binary | std::ios::trunc);
    h << header;
    return h ? 0 : 1;
}
