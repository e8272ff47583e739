/*
 * Reads, writes and screens connect texts. parse_connect_text walks a text pair by pair and uses
 * value_end to find where a value stops: at the next ";" for a plain value, or one past the first
 * "}" that is not doubled for a braced one. connect_value and join_connect_text build texts,
 * bracing only the values that need it. The refuse_ functions return a reason, empty for accepted
 * input, and scrub reuses value_end to cut password pairs even out of texts that do not parse.
 */
#include "connect_text.h"

#include <cctype>

namespace qx::sqllink {
namespace {

// Compares byte by byte after toupper; texts of different length never match.
bool same_key(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// End of a value that starts at i (one past its last character); npos for
// a brace that is never closed.
size_t value_end(std::string_view s, size_t i) {
    // A braced value ends one past its closing brace: in "{a}}b};x" from 0, the "}" at 2 is
    // doubled and skipped with its partner, while the "}" at 5 is not, so the end is 6.
    if (i < s.size() && s[i] == '{') {
        for (size_t j = i + 1; j < s.size(); ++j) {
            if (s[j] != '}') continue;
            if (j + 1 < s.size() && s[j + 1] == '}') {
                ++j;
                continue;
            }
            return j + 1;
        }
        return std::string_view::npos;
    }
    size_t j = s.find(';', i);
    return j == std::string_view::npos ? s.size() : j;
}

}  // namespace

// Each round compares the next "=" with the next ";" to tell a pair from an empty segment.
// Repeated keys are kept in order. On false, out holds the pairs read before the bad one.
bool parse_connect_text(std::string_view text, std::vector<ConnectPair>& out) {
    out.clear();
    size_t i = 0;
    while (i < text.size()) {
        size_t eq = text.find('=', i);
        size_t semi = text.find(';', i);
        // In " ;DSN=x" the ";" at 1 comes before the "=" at 5, so the blank segment is skipped and
        // the next round starts at 2.
        if (semi != std::string_view::npos && (eq == std::string_view::npos || semi < eq)) {
            // An empty pair (";;" or a trailing ";") is skipped; anything else
            // without "=" is malformed.
            if (!trim(text.substr(i, semi - i)).empty()) return false;
            i = semi + 1;
            continue;
        }
        if (eq == std::string_view::npos) {
            if (!trim(text.substr(i)).empty()) return false;
            break;
        }
        ConnectPair p;
        p.key = std::string(trim(text.substr(i, eq - i)));
        if (p.key.empty()) return false;
        size_t v = eq + 1;
        while (v < text.size() && (text[v] == ' ' || text[v] == '\t')) ++v;
        if (v < text.size() && text[v] == '{') {
            size_t end = value_end(text, v);
            if (end == std::string_view::npos) return false;
            std::string value;
            // The bounds leave out both braces, and each "}}" gives one "}": "{a}}b}" yields
            // "a}b".
            for (size_t j = v + 1; j + 1 < end; ++j) {
                value += text[j];
                if (text[j] == '}') ++j;  // "}}"
            }
            p.value = std::move(value);
            i = end;
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
            // Only blanks may follow the closing brace before ";" or the end, so "A={x}y" is
            // refused.
            if (i < text.size() && text[i] != ';') return false;
        } else {
            size_t end = value_end(text, v);
            p.value = std::string(trim(text.substr(v, end - v)));
            i = end;
        }
        if (i < text.size()) ++i;  // the ";"
        out.push_back(std::move(p));
    }
    return true;
}

// A value is plain when it is not empty, has no blank at either end and holds none of ";{}=".
// "a;b" becomes "{a;b}" and "x}" becomes "{x}}}". An empty value stays empty, giving "KEY=".
std::string connect_value(std::string_view value) {
    bool plain = !value.empty() && value.front() != ' ' && value.back() != ' ';
    for (char c : value)
        if (c == ';' || c == '{' || c == '}' || c == '=') plain = false;
    if (plain || value.empty()) return std::string(value);
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}') out += '}';
    }
    out += '}';
    return out;
}

std::string join_connect_text(const std::vector<ConnectPair>& pairs) {
    std::string out;
    for (const ConnectPair& p : pairs) {
        if (!out.empty()) out += ';';
        out += p.key;
        out += '=';
        out += connect_value(p.value);
    }
    return out;
}

// Refuses any of the listed characters and any byte below a blank; bytes from 0x80 up pass.
std::string refuse_source(std::string_view name) {
    if (name.empty()) return "No data source name";
    for (char c : name)
        if (std::string_view("[]{}(),;?*=!@\\").find(c) != std::string_view::npos ||
            static_cast<unsigned char>(c) < ' ')
            return "Invalid data source name";
    return {};
}

std::string refuse_word(std::string_view what, std::string_view value) {
    // Some drivers read their connect texts without regard to braces, so a
    // ";" would split a value into further pairs there.
    if (value.find(';') != std::string_view::npos) return std::string(what) + " may not hold \";\"";
    for (char c : value)
        if (c == 0) return std::string(what) + " holds a zero byte";
    return {};
}

std::string refuse_pair(const ConnectPair& pair) {
    const std::string& k = pair.key;
    // These keys are refused in any case and whatever their value; the reason quotes the key as
    // the caller wrote it.
    if (same_key(k, "FILEDSN") || same_key(k, "SAVEFILE") || same_key(k, "LOADEXT"))
        return k + "= is not accepted";
    if ((same_key(k, "DRIVER") || same_key(k, "SETUP")) && pair.value.find('/') != std::string::npos)
        return "Only drivers registered with the driver manager are loaded";
    return refuse_word(k, pair.value);
}

bool is_secret_key(std::string_view key) {
    key = trim(key);
    return same_key(key, "PWD") || same_key(key, "PASSWORD");
}

// Copies the text byte by byte, and at each password key drops the key, its value and one
// separator. In "UID=a;PWD=x;DB=b", "PWD=" matches at 6 and the value ends at 11. The ";" there
// goes too, which leaves "UID=a;DB=b".
std::string scrub(std::string_view text, std::string_view secret) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        // A key starts the text or follows a separator.
        bool boundary = i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1]));
        size_t klen = 0;
        if (boundary) {
            // PASSWORD is tried before PWD, and blanks may stand before the "=". Because "_"
            // counts as a separator, "MY_PWD=" is removed as well.
            for (std::string_view key : {std::string_view("PASSWORD"), std::string_view("PWD")}) {
                if (text.size() - i >= key.size() && same_key(text.substr(i, key.size()), key)) {
                    size_t j = i + key.size();
                    while (j < text.size() && text[j] == ' ') ++j;
                    if (j < text.size() && text[j] == '=') {
                        klen = j + 1 - i;
                        break;
                    }
                }
            }
        }
        if (!klen) {
            out += text[i++];
            continue;
        }
        size_t v = i + klen;
        while (v < text.size() && text[v] == ' ') ++v;
        size_t end = value_end(text, v);
        if (end == std::string_view::npos) end = text.size();
        if (end < text.size() && text[end] == ';')
            ++end;
        else if (!out.empty() && out.back() == ';')
            out.pop_back();
        i = end;
    }
    if (!secret.empty()) {
        // Masking runs over the pruned text, and the search resumes three bytes on, past the
        // inserted "***".
        for (size_t p = out.find(secret); p != std::string::npos; p = out.find(secret, p + 3))
            out.replace(p, secret.size(), "***");
    }
    return out;
}

}  // namespace qx::sqllink
