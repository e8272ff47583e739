// qxrc: compiles the string sources of the resource library into C++ tables.
//
//   qxrc OUTPUT.cpp SOURCE...
//
// Each source is plain text: blank lines and lines starting with '#' are
// skipped; every other line is "<id><TAB><text>". The text runs to the end
// of the line and holds OEM bytes; escapes: \\ \t \n \r and \xNN (any byte).
// Raw bytes above 0x7E, control characters and trailing blanks are refused
// so that every byte of a text is visible in the source.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace {

struct Origin {
    std::string file;
    int line;
};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool unescape(const std::string& in, std::string& out, std::string& why) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        if (c < 0x20 || c > 0x7E) {
            why = "raw byte outside printable ASCII (write it as \\xNN)";
            return false;
        }
        if (c != '\\') {
            out.push_back(static_cast<char>(c));
            continue;
        }
        if (++i == in.size()) {
            why = "lone backslash at end of line";
            return false;
        }
        switch (in[i]) {
            case '\\':
                out.push_back('\\');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 'x': {
                int hi = i + 1 < in.size() ? hex_digit(in[i + 1]) : -1;
                int lo = i + 2 < in.size() ? hex_digit(in[i + 2]) : -1;
                if (hi < 0 || lo < 0) {
                    why = "\\x needs two hex digits";
                    return false;
                }
                int v = hi * 16 + lo;
                if (v == 0) {
                    why = "a text cannot hold NUL";
                    return false;
                }
                out.push_back(static_cast<char>(v));
                i += 2;
                break;
            }
            default:
                why = std::string("unknown escape \\") + in[i];
                return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: qxrc OUTPUT.cpp SOURCE...\n";
        return 2;
    }
    std::map<unsigned, std::string> texts;
    std::map<unsigned, Origin> where;
    int errors = 0;
    for (int a = 2; a < argc; ++a) {
        std::ifstream in(argv[a], std::ios::binary);
        if (!in) {
            std::cerr << argv[a] << ": cannot open\n";
            return 1;
        }
        std::string line;
        int lineno = 0;
        while (std::getline(in, line)) {
            ++lineno;
            auto fail = [&](const std::string& why) {
                std::cerr << argv[a] << ":" << lineno << ": " << why << "\n";
                ++errors;
            };
            if (!line.empty() && line.back() == '\r') {
                fail("CR at end of line");
                continue;
            }
            if (line.empty() || line[0] == '#') continue;
            size_t tab = line.find('\t');
            if (tab == std::string::npos || tab == 0 || tab > 5) {
                fail("expected <id><TAB><text>");
                continue;
            }
            unsigned id = 0;
            bool digits = true;
            for (size_t i = 0; i < tab; ++i) {
                if (line[i] < '0' || line[i] > '9')
                    digits = false;
                else
                    id = id * 10 + static_cast<unsigned>(line[i] - '0');
            }
            if (!digits || id > 65535) {
                fail("id must be a number from 0 to 65535");
                continue;
            }
            std::string raw = line.substr(tab + 1);
            if (raw.empty()) {
                fail("empty text (leave the id out instead)");
                continue;
            }
            if (raw.back() == ' ') {
                fail("trailing blank (write it as \\x20)");
                continue;
            }
            std::string text, why;
            if (!unescape(raw, text, why)) {
                fail(why);
                continue;
            }
            if (text.size() > 4095) {
                fail("text longer than 4095 bytes");
                continue;
            }
            auto it = where.find(id);
            if (it != where.end()) {
                fail("id " + std::to_string(id) + " already given at " + it->second.file + ":" +
                     std::to_string(it->second.line));
                continue;
            }
            texts[id] = text;
            where[id] = Origin{argv[a], lineno};
        }
    }
    if (errors) return 1;

    std::ostringstream os;
    os << "// Generated by qxrc from the string sources; do not edit.\n"
          "#include \"strtable.h\"\n\nnamespace qxdata {\n\n"
          "const char kStringBytes[] =\n";
    uint32_t offset = 0;
    std::ostringstream entries;
    for (const auto& [id, text] : texts) {
        os << "    \"";
        for (unsigned char c : text) {
            if (c == '"' || c == '\\')
                os << '\\' << c;
            else if (c >= 0x20 && c < 0x7F && c != '?')
                os << c;
            else {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\%03o", c);
                os << buf;
            }
        }
        os << "\\0\"  // " << id << "\n";
        entries << "    {" << id << ", " << text.size() << ", " << offset << "},\n";
        offset += static_cast<uint32_t>(text.size()) + 1;
    }
    if (texts.empty()) os << "    \"\"";
    os << ";\n\nconst StringEntry kStrings[] = {\n" << entries.str();
    if (texts.empty()) os << "    {0, 0, 0},\n";
    os << "};\n\nconst std::size_t kStringCount = " << texts.size() << ";\n\n}  // namespace qxdata\n";

    std::string content = os.str();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) {
        std::cerr << argv[1] << ": cannot write\n";
        return 1;
    }
    return 0;
}
