// Dialog templates: the 16-bit in-memory layout and the resource source.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "qxplat/dialogs.h"

namespace qxplat {

namespace {
// A class's position here plus 0x80 is its one-byte code in the binary form; parse and build both
// depend on this order.
const char* const kPredefined[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};

// A bounds-checked cursor. The first overrun clears ok for good, and later reads return 0 or stop,
// so callers can check ok once at the end.
struct Reader {
    const uint8_t* p;
    size_t n, at = 0;
    bool ok = true;
    bool need(size_t k) {
        // Comparing n - at with k cannot overflow, because at never passes n.
        if (!ok || n - at < k) ok = false;
        return ok;
    }
    uint8_t u8() { return need(1) ? p[at++] : 0; }
    uint16_t u16() {
        if (!need(2)) return 0;
        uint16_t v = uint16_t(p[at] | (p[at + 1] << 8));
        at += 2;
        return v;
    }
    // Reads the low word first, which makes the value little-endian.
    uint32_t u32() {
        uint32_t lo = u16();
        return lo | (uint32_t(u16()) << 16);
    }
    // Reads up to a NUL. If the data runs out first, it returns what was read and ok is false.
    std::string str() {
        std::string s;
        while (need(1)) {
            char c = char(p[at++]);
            if (!c) return s;
            s.push_back(c);
        }
        return s;
    }
    // A text or 0xFF and a number ("#<n>").
    std::string name() {
        // A leading 0xFF marks a numeric name; for example, FF 65 00 gives "#101".
        if (need(1) && p[at] == 0xFF) {
            ++at;
            return "#" + std::to_string(u16());
        }
        return str();
    }
};

// Writes little-endian and truncates to 16 bits, so -1 becomes FF FF.
void put16(std::vector<uint8_t>& o, int v) {
    o.push_back(uint8_t(v));
    o.push_back(uint8_t(uint16_t(v) >> 8));
}
void put32(std::vector<uint8_t>& o, uint32_t v) {
    put16(o, int(v & 0xFFFF));
    put16(o, int(v >> 16));
}
void putname(std::vector<uint8_t>& o, const std::string& s) {
    // Only "#" followed by a digit is written in the numeric form. atoi stops at the first
    // non-digit, so "#12ab" becomes 12, while "#" alone or "#x" is written as text.
    if (s.size() > 1 && s[0] == '#' && std::isdigit(uint8_t(s[1]))) {
        o.push_back(0xFF);
        put16(o, std::atoi(s.c_str() + 1));
        return;
    }
    o.insert(o.end(), s.begin(), s.end());
    o.push_back(0);
}
}  // namespace

bool parse_dialog_template(const uint8_t* data, size_t len, DialogTemplate* out) {
    if (!data || !out) return false;
    Reader r{data, len};
    DialogTemplate t;
    // The fields come in a fixed order: style (32 bits), item count (8 bits), and signed 16-bit x,
    // y, cx and cy. Then come the menu name, class, caption, the font only when DS_SETFONT is set,
    // and the items.
    t.style = r.u32();
    // The count is one byte, so a template holds at most 255 items.
    int count = r.u8();
    t.x = int16_t(r.u16());
    t.y = int16_t(r.u16());
    t.cx = int16_t(r.u16());
    t.cy = int16_t(r.u16());
    t.menu = r.name();
    t.cls = r.str();
    t.caption = r.str();
    if (t.style & DS_SETFONT) {
        t.points = r.u16();
        t.face = r.str();
    }
    // Stops early once the reader fails; the ok check after the loop then rejects the template.
    for (int i = 0; i < count && r.ok; ++i) {
        DialogItem it;
        it.x = int16_t(r.u16());
        it.y = int16_t(r.u16());
        it.cx = int16_t(r.u16());
        it.cy = int16_t(r.u16());
        it.id = r.u16();
        it.style = r.u32();
        // A first byte with the high bit set is a predefined-class code. Only 0x80 to 0x85 are
        // accepted, and any other high value rejects the template.
        if (r.need(1) && (r.p[r.at] & 0x80)) {
            uint8_t k = r.u8();
            if (k < 0x80 || k > 0x85) return false;
            it.cls = kPredefined[k - 0x80];
        } else {
            it.cls = r.str();
        }
        it.text = r.name();
        // A one-byte length prefixes the extra creation data copied into data.
        size_t extra = r.u8();
        if (!r.need(extra)) return false;
        it.data.assign(r.p + r.at, r.p + r.at + extra);
        r.at += extra;
        t.items.push_back(std::move(it));
    }
    if (!r.ok) return false;
    *out = std::move(t);
    return true;
}

std::vector<uint8_t> build_dialog_template(const DialogTemplate& t) {
    std::vector<uint8_t> o;
    put32(o, t.style);
    // The count is cut to one byte; parse_dialog_source keeps it within 255.
    o.push_back(uint8_t(t.items.size()));
    put16(o, t.x);
    put16(o, t.y);
    put16(o, t.cx);
    put16(o, t.cy);
    putname(o, t.menu);
    // The class and caption are always written as text; only the menu and item texts may take the
    // numeric form.
    o.insert(o.end(), t.cls.begin(), t.cls.end());
    o.push_back(0);
    o.insert(o.end(), t.caption.begin(), t.caption.end());
    o.push_back(0);
    if (t.style & DS_SETFONT) {
        put16(o, t.points);
        o.insert(o.end(), t.face.begin(), t.face.end());
        o.push_back(0);
    }
    for (const DialogItem& it : t.items) {
        put16(o, it.x);
        put16(o, it.y);
        put16(o, it.cx);
        put16(o, it.cy);
        put16(o, it.id);
        put32(o, it.style);
        bool pre = false;
        // Class names are matched case-insensitively, so "button" is still written as 0x80.
        for (int k = 0; k < 6; ++k)
            if (strcasecmp(it.cls.c_str(), kPredefined[k]) == 0) {
                o.push_back(uint8_t(0x80 + k));
                pre = true;
            }
        if (!pre) {
            o.insert(o.end(), it.cls.begin(), it.cls.end());
            o.push_back(0);
        }
        putname(o, it.text);
        // Extra data beyond 255 bytes is dropped, so the length byte and the bytes written agree.
        o.push_back(uint8_t(std::min<size_t>(it.data.size(), 255)));
        o.insert(o.end(), it.data.begin(), it.data.begin() + long(std::min<size_t>(it.data.size(), 255)));
    }
    return o;
}

namespace {
// Tokens of one source line: words, numbers and quoted texts.
struct Tok {
    std::string s;
    bool quoted;
};
// Whitespace is space, tab or CR. An unquoted token runs to the next whitespace, so a quote inside
// a word stays part of that word.
bool tokenize(const std::string& line, std::vector<Tok>* out, std::string* err) {
    size_t i = 0, n = line.size();
    while (i < n) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        if (line[i] == '"') {
            std::string s;
            ++i;
            bool closed = false;
            while (i < n) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c != '\\') {
                    s.push_back(c);
                    continue;
                }
                if (i >= n) break;
                char e = line[i++];
                switch (e) {
                    case '\\': s.push_back('\\'); break;
                    case '"': s.push_back('"'); break;
                    case 'n': s.push_back('\n'); break;
                    case 't': s.push_back('\t'); break;
                    case 'r': s.push_back('\r'); break;
                    case 'x': {
                        // \x takes exactly two hex digits; for example, "\x41" gives 'A'.
                        if (i + 2 > n || !std::isxdigit(uint8_t(line[i])) || !std::isxdigit(uint8_t(line[i + 1]))) {
                            *err = "bad \\x escape";
                            return false;
                        }
                        int v = int(std::strtol(line.substr(i, 2).c_str(), nullptr, 16));
                        // NUL is refused because texts are stored NUL-terminated in the binary
                        // form.
                        if (v == 0) {
                            *err = "\\x00 is not allowed";
                            return false;
                        }
                        s.push_back(char(v));
                        i += 2;
                        break;
                    }
                    default: *err = std::string("unknown escape \\") + e; return false;
                }
            }
            if (!closed) {
                *err = "unterminated text";
                return false;
            }
            out->push_back({s, true});
            continue;
        }
        size_t j = i;
        while (j < n && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        out->push_back({line.substr(i, j - i), false});
        i = j;
    }
    return true;
}

// The whole token must parse (*end is NUL) and lie in [lo, hi]; for example, "12a" fails in
// decimal. In hex mode a 0x or 0X prefix is skipped.
bool number(const Tok& t, long lo, long hi, long* v, bool hex) {
    if (t.quoted || t.s.empty()) return false;
    char* end = nullptr;
    long x = std::strtol(t.s.c_str(), &end, hex ? 16 : 10);
    if (hex && t.s.size() > 2 && (t.s[1] == 'x' || t.s[1] == 'X')) x = std::strtol(t.s.c_str() + 2, &end, 16);
    if (!end || *end || x < lo || x > hi) return false;
    *v = x;
    return true;
}
}  // namespace

bool parse_dialog_source(const std::string& text, DialogTemplate* out, std::string* error) {
    DialogTemplate t;
    std::string err;
    bool begun = false, ended = false;
    size_t pos = 0;
    int lineno = 0;
    auto fail = [&](const std::string& what) {
        if (error) *error = "line " + std::to_string(lineno) + ": " + what;
        return false;
    };
    // Using <= processes a final line that has no newline; after the last line pos becomes size+1
    // and the loop ends.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() + 1 : nl + 1;
        ++lineno;
        std::vector<Tok> tk;
        if (!tokenize(line, &tk, &err)) return fail(err);
        // Blank lines are skipped, and so are lines whose first token is unquoted and starts with
        // '#'.
        if (tk.empty() || (!tk[0].quoted && tk[0].s[0] == '#')) continue;
        if (ended) return fail("text after END");
        const std::string& kw = tk[0].s;
        long v[8];
        if (kw == "DIALOG") {
            // The id is range-checked but not stored in the template.
            if (begun || tk.size() != 6) return fail("DIALOG <id> <x> <y> <cx> <cy> expected");
            for (int i = 0; i < 5; ++i)
                if (!number(tk[size_t(i + 1)], i == 0 ? 0 : -32768, i == 0 ? 65535 : 32767, &v[i], false))
                    return fail("bad number");
            t.x = int(v[1]), t.y = int(v[2]), t.cx = int(v[3]), t.cy = int(v[4]);
            begun = true;
        } else if (!begun) {
            return fail("DIALOG expected");
        } else if (kw == "STYLE") {
            // STYLE replaces the whole style, so a STYLE line after FONT clears DS_SETFONT and the
            // font is then neither built nor parsed.
            if (tk.size() != 2 || !number(tk[1], 0, 0xFFFFFFFFL, &v[0], true)) return fail("STYLE <hex> expected");
            t.style = DWORD(v[0]);
        } else if (kw == "CAPTION") {
            if (tk.size() != 2 || !tk[1].quoted) return fail("CAPTION \"<text>\" expected");
            t.caption = tk[1].s;
        } else if (kw == "FONT") {
            if (tk.size() != 3 || !number(tk[1], 1, 255, &v[0], false) || !tk[2].quoted)
                return fail("FONT <points> \"<face>\" expected");
            t.points = int(v[0]);
            t.face = tk[2].s;
            t.style |= DS_SETFONT;
        } else if (kw == "CONTROL") {
            if (tk.size() != 9 || !tk[2].quoted || !tk[3].quoted)
                return fail("CONTROL <id> \"<class>\" \"<text>\" <style> <x> <y> <cx> <cy> expected");
            DialogItem it;
            if (!number(tk[1], 0, 65535, &v[0], false) || !number(tk[4], 0, 0xFFFFFFFFL, &v[1], true))
                return fail("bad number");
            for (int i = 0; i < 4; ++i)
                if (!number(tk[size_t(5 + i)], -32768, 32767, &v[2 + i], false)) return fail("bad number");
            // The 255 limit matches the one-byte item count of the binary form.
            if (t.items.size() >= 255) return fail("too many controls");
            it.id = int(v[0]);
            it.cls = tk[2].s;
            it.text = tk[3].s;
            it.style = DWORD(v[1]);
            it.x = int(v[2]), it.y = int(v[3]), it.cx = int(v[4]), it.cy = int(v[5]);
            t.items.push_back(std::move(it));
        } else if (kw == "END") {
            // Any non-blank, non-comment line after END is an error.
            if (tk.size() != 1) return fail("END stands alone");
            ended = true;
        } else {
            return fail("unknown keyword " + kw);
        }
    }
    // lineno then holds the number of the last line, so a missing DIALOG or END is reported at the
    // end of the text.
    if (!begun) return fail("DIALOG expected");
    if (!ended) return fail("END expected");
    // out may be null when only the text's validity is wanted.
    if (out) *out = std::move(t);
    return true;
}

}  // namespace qxplat
