// The resource sources' words and quoted texts, read alike by the loader and
// by the build tool that compiles the menus.
#pragma once

#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace qxdata::source_tokens {

struct Tok {
    std::string s;
    bool quoted;
};
// Words and quoted texts with the escapes of the string sources and \".
inline bool tokens(std::string_view line, std::vector<Tok>* out, std::string* err) {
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
            out->push_back({std::string(line.substr(i, j - i)), false});
            i = j;
            continue;
        }
        std::string s;
        ++i;
        bool closed = false;
        while (i < n) {
            // The plain run up to the next quote or escape, in one piece.
            size_t run = i;
            while (run < n && line[run] != '"' && line[run] != '\\') ++run;
            s.append(line.data() + i, run - i);
            i = run;
            if (i >= n) break;
            char d = line[i++];
            if (d == '"') {
                closed = true;
                break;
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

inline bool number(const Tok& t, long* v) {
    if (t.quoted || t.s.empty() || !std::isdigit(uint8_t(t.s[0]))) return false;
    char* end = nullptr;
    *v = std::strtol(t.s.c_str(), &end, 10);
    return !*end && *v >= 0 && *v <= 65535;
}

}  // namespace qxdata::source_tokens
