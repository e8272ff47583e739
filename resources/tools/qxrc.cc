// qxrc: compiles the string sources of the resource library into C++ tables.
//
//   qxrc OUTPUT.cpp [--messages HEADER.h] SOURCE...
//
// With --messages it also writes a header naming the message numbers (ids 1
// to 999): one constant per text, its name made from the text (see
// message_name), the text in a comment. The header is rewritten only when
// its content changes.
//
// Each source is plain text: blank lines and lines starting with '#' are
// skipped; every other line is "<id><TAB><text>". The text runs to the end
// of the line and holds OEM bytes; escapes: \\ \t \n \r and \xNN (any byte).
// Raw bytes above 0x7E, control characters and trailing blanks are refused
// so that every byte of a text is visible in the source.
#include <cctype>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../strtable.h"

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

// The constant's name of a message text: "k" and the words of its first
// sentence (up to a line break or a full stop followed by a blank), at most
// eight, each begun with a capital; a word written all in capitals keeps only
// its first (SQL -> Sql). Letters and digits make words, an apostrophe is
// dropped (Can't -> Cant), printf conversions (%s, %-8ld) are skipped, every
// other character separates words.
std::string message_name(const std::string& text) {
    std::string sentence;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') break;
        if (c == '.' && (i + 1 == text.size() || text[i + 1] == ' ' || text[i + 1] == '\t')) break;
        if (c == '%') {
            size_t j = i + 1;
            while (j < text.size() && std::strchr("-+ #0123456789.lh", text[j])) ++j;
            if (j < text.size() && std::isalpha(static_cast<unsigned char>(text[j]))) {
                i = j;
                sentence.push_back(' ');
                continue;
            }
        }
        sentence.push_back(c);
    }
    std::vector<std::string> words(1);
    for (char c : sentence) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\'') continue;
        if (u < 0x80 && std::isalnum(u))
            words.back().push_back(c);
        else if (!words.back().empty())
            words.emplace_back();
    }
    if (words.back().empty()) words.pop_back();
    std::string name = "k";
    for (size_t w = 0; w < words.size() && w < 8; ++w) {
        std::string word = words[w];
        bool capitals = word.size() > 1;
        for (char c : word)
            if (std::islower(static_cast<unsigned char>(c))) capitals = false;
        for (size_t i = 1; capitals && i < word.size(); ++i)
            word[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
        word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        name += word;
    }
    return name == "k" ? "kMessage" : name;
}

// The header of message numbers 1 to 999. A name already given to a lower
// number gets the number appended; a clash left after that is refused
// (empty result, the name in `clash`).
std::string messages_header(const std::map<unsigned, std::string>& texts,
                            const std::map<unsigned, std::string>& sources, std::string& clash) {
    std::ostringstream os;
    os << "// Generated by qxrc from the string sources; do not edit.\n"
          "// Message numbers: each is the id of its text in the string table.\n"
          "#pragma once\n#include <cstdint>\n\nnamespace qx::msg {\n";
    std::set<std::string> used;
    for (const auto& [id, text] : texts) {
        if (id < 1 || id > 999) continue;
        std::string name = message_name(text);
        if (used.count(name)) name += std::to_string(id);
        if (!used.insert(name).second) {
            clash = name;
            return {};
        }
        os << "inline constexpr uint16_t " << name << " = " << id << ";  // \"" << sources.at(id) << "\"\n";
    }
    os << "}  // namespace qx::msg\n";
    return os.str();
}

bool write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) std::cerr << path << ": cannot write\n";
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    std::string header_path;
    int first = 2;
    if (argc >= 4 && std::string(argv[2]) == "--messages") {
        header_path = argv[3];
        first = 4;
    }
    if (argc <= first) {
        std::cerr << "usage: qxrc OUTPUT.cpp [--messages HEADER.h] SOURCE...\n";
        return 2;
    }
    std::map<unsigned, std::string> texts;
    std::map<unsigned, std::string> sources;
    std::map<unsigned, Origin> where;
    int errors = 0;
    for (int a = first; a < argc; ++a) {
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
            sources[id] = raw;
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
    os << "};\n\nconst std::size_t kStringCount = " << texts.size() << ";\n\n";
    // Where each block of ids begins among the entries, so a look-up needs
    // no table built at run time.
    os << "const uint32_t kStringBlocks[kStringBlockCount] = {";
    {
        auto it = texts.begin();
        uint32_t e = 0;
        for (size_t b = 0; b < qxdata::kStringBlockCount; ++b) {
            while (it != texts.end() && (size_t(it->first) >> qxdata::kStringBlockShift) < b) {
                ++it;
                ++e;
            }
            os << (b % 16 ? " " : "\n    ") << e << ",";
        }
    }
    os << "\n};\n\n}  // namespace qxdata\n";

    if (!write_file(argv[1], os.str())) return 1;

    if (!header_path.empty()) {
        std::string clash;
        const std::string header = messages_header(texts, sources, clash);
        if (header.empty()) {
            std::cerr << header_path << ": two messages are named " << clash << "\n";
            return 1;
        }
        std::ifstream old(header_path, std::ios::binary);
        std::stringstream present;
        present << old.rdbuf();
        if (!old || present.str() != header)
            if (!write_file(header_path, header)) return 1;
    }
    return 0;
}
