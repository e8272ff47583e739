// qxmenuc: compiles the menu sources of the resource library into tables of
// rows, so that loading a built-in menu makes its items without parsing.
//
//   qxmenuc OUTPUT.cpp SOURCE.menu...
//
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
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Tok {
    std::string s;
    bool quoted = false;
};

bool tokens(const std::string& line, std::vector<Tok>* out, std::string* err) {
    size_t i = 0, n = line.size();
    while (i < n) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c != '"') {
            size_t j = i;
            while (j < n && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
            out->push_back({line.substr(i, j - i), false});
            i = j;
            continue;
        }
        std::string s;
        ++i;
        bool closed = false;
        while (i < n) {
            char d = line[i++];
            if (d == '"') {
                closed = true;
                break;
            }
            if (d != '\\') {
                s.push_back(d);
                continue;
            }
            if (i >= n) break;
            char e = line[i++];
            if (e == '\\' || e == '"') s.push_back(e);
            else if (e == 'n') s.push_back('\n');
            else if (e == 't') s.push_back('\t');
            else if (e == 'r') s.push_back('\r');
            else if (e == 'x' && i + 2 <= n && std::isxdigit(uint8_t(line[i])) && std::isxdigit(uint8_t(line[i + 1]))) {
                const char hex[3] = {line[i], line[i + 1], 0};
                int v = int(std::strtol(hex, nullptr, 16));
                if (!v) {
                    *err = "\\x00 is not allowed";
                    return false;
                }
                s.push_back(char(v));
                i += 2;
            } else {
                *err = "unknown escape";
                return false;
            }
        }
        if (!closed) {
            *err = "unterminated text";
            return false;
        }
        out->push_back({std::move(s), true});
    }
    return true;
}

bool number(const Tok& t, long* v) {
    if (t.quoted || t.s.empty() || !std::isdigit(uint8_t(t.s[0]))) return false;
    char* end = nullptr;
    *v = std::strtol(t.s.c_str(), &end, 10);
    return !*end && *v >= 0 && *v <= 65535;
}

// One row: 0 item, 1 separator, 2 pop-up (its items follow), 3 end of one.
struct Row {
    int op = 0;
    int flags = 0;  // 1 grayed, 2 checked
    long id = 0;
    std::string text;
};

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
        std::fprintf(stderr, "usage: qxmenuc OUTPUT.cpp SOURCE.menu...\n");
        return 2;
    }
    std::string out = "// Generated by qxmenuc from the menu sources: do not edit.\n#include \"menutable.h\"\n\n"
                      "namespace qxdata {\nnamespace {\n\n";
    std::string table;
    int count = 0;
    for (int a = 2; a < argc; ++a) {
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
    return o ? 0 : 1;
}
