// The definition file: one line per field with its attached texts, then the
// storage order of the fields.
//
// Format. The definition file lies beside the data file (the base name and
// ".QXD"). It is text in the OEM character set, lines ended by CR LF; the
// reader also takes LF alone, expands a tab to the next multiple of 8
// columns and drops CR, form feed, ^Z and NUL. A line holds at most 311
// characters, an attached-text line at most 263. In order:
//   1. A version line, "5" or "6", or none (format version 0). "6" is a
//      version 5 file whose share mode is fixed: opened without exclusive
//      access it can be read but neither written nor deleted.
//   2. The fields: a field line each, followed by its attached-text lines;
//      an empty line (or the end of the file) ends them.
//   3. The storage order (optional): one field name a line, up to an empty
//      line or the end of the file.
//   4. For dBASE files only, lines naming the file's dBASE index files,
//      read and written by the dBASE driver.
//
// A field line is written in fixed columns separated by ';' (the reader
// splits at ';' and ignores the widths): the name padded to 15; the codes,
// four slots of 4 characters (a code and a blank, or four blanks for a group
// without bits); the format text padded to 22; then row, column, display
// width, height and width, each padded to 3 and ended by ';'. A version 0
// line ends right after the column, with no ';'. Longer names and formats
// push the columns right. The line ends with one '>' for each attached text
// that follows. Reading an older line, text after the column that does not
// begin with a digit is the field's first attached text, and the last three
// numbers read as 0.
//
// Field codes, case ignored, the first code of each group on a line winning
// and unknown words ignored:
//   type     TXT EXT NMI NML NUM DAT TIM LOG; the virtual forms VTX VEX VNI
//            VNL VNU VDA VTI VLO; DEL for a deleted field
//   formula  CLC VAL CLV CON COV CAL (CAL also makes the field read-only)
//   access   RDO RDQ REQ
//   index    IXD, IXU (unique): the field gets an index named after it
// A field whose initial value is also calculated is written CON or COV and
// reads back without its calculated bit; every other field reads back with
// the bits it was written with.
//
// Attached texts: up to four, each on a line of its own as a blank, the kind
// (FRM formula, VAL validation, HLP help, COM comment), a blank and the
// text, written in that order. A line without a known kind fills the next
// empty kind after the one the last such line filled (from FRM on for the
// first); it is kept only as FRM or VAL.
//
// Number and date formats are written with the engine's default
// separators, so a definition file does not depend on the country's
// settings, and every format reads back as it was written.
//
// The file is written to a side file (the extension's last letter becomes
// '$') that takes the old file's place only when complete, so a failed
// write (65) leaves the old definition whole.
//
// A reader may rely on: every name at most 30 characters and every format
// at most 30; a field line for every field, deleted ones included unless
// they were left out on purpose; every name of the storage order naming a
// field above it. A bad file gives 107 (a version above 6), 66 (characters
// that are not text), 64 (a line too long, or another read failure), 14 (a
// name over 30 characters) or the field-name check's message, unless the
// session's field-name procedure repairs the name, 16 (a storage-order name
// that names no field) and the errors of defining a field or index; 52 when
// the data file itself is missing.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fecommon.h"
#include "filechange.h"
#include "qx/msgnum.h"
#include "qx/util_dos.h"
#include "qxplat/dos.h"

using namespace qx::fe;

namespace {

struct FieldCode {
    const char* word;
    uint16_t attr;
    uint8_t group;
    uint8_t virt;
    uint8_t logical;
};

// In the order in which the engine looks them up.
const FieldCode kCodes[30] = {
    {"TXT", 0x0001, 1, 0, 0}, {"EXT", 0x0081, 1, 0, 0}, {"NMI", 0x0004, 1, 0, 0},
    {"NML", 0x0008, 1, 0, 0}, {"NUM", 0x0002, 1, 0, 0}, {"DAT", 0x0010, 1, 0, 0},
    {"TIM", 0x0020, 1, 0, 0}, {"LOG", 0x0001, 1, 0, 1}, {"VTX", 0x0001, 1, 1, 0},
    {"VNI", 0x0004, 1, 1, 0}, {"VNL", 0x0008, 1, 1, 0}, {"VNU", 0x0002, 1, 1, 0},
    {"VDA", 0x0010, 1, 1, 0}, {"VEX", 0x0081, 1, 1, 0}, {"VTI", 0x0020, 1, 1, 0},
    {"VLO", 0x0001, 1, 1, 1}, {"DEL", 0x8001, 1, 0, 0}, {"CLC", 0x0100, 2, 0, 0},
    {"CLV", 0x0300, 2, 0, 0}, {"CON", 0x0400, 2, 0, 0}, {"CON", 0x0500, 2, 0, 0},
    {"COV", 0x0600, 2, 0, 0}, {"COV", 0x0700, 2, 0, 0}, {"VAL", 0x0200, 2, 0, 0},
    {"CAL", 0x1100, 2, 0, 0}, {"RDO", 0x1000, 3, 0, 0}, {"RDQ", 0x1800, 3, 0, 0},
    {"REQ", 0x0800, 3, 0, 0}, {"IXU", 0x6000, 4, 0, 0}, {"IXD", 0x2000, 4, 0, 0},
};

const char* const kKinds[4] = {"FRM", "VAL", "HLP", "COM"};

// Lookup keys of the field codes and the text kinds, computed once.
struct Keys {
    uint16_t code[30];
    uint16_t kind[4];
    Keys() {
        for (int i = 0; i < 30; ++i) code[i] = word_key(kCodes[i].word);
        for (int i = 0; i < 4; ++i) kind[i] = word_key(kKinds[i]);
    }
};

const Keys& keys() {
    static const Keys k;
    return k;
}

constexpr uint16_t kLineSize = 312;  // 311 characters
constexpr uint16_t kTextSize = 264;  // 263 characters

std::string trim_right(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

uint16_t read_number(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    uint32_t v = 0;
    while (i < s.size() && is_digit(s[i])) {
        if (v < 65535) v = v * 10 + uint32_t(s[i] - '0');
        ++i;
    }
    return uint16_t(v > 65535 ? 65535 : v);
}

// Kind of an attached-text line (-1 none) and where its text starts.
int text_kind(const char* line, const char** text) {
    const char* p = line;
    while (*p == ' ') ++p;
    if (!p[0] || !p[1] || !p[2] || p[3] != ' ') return -1;
    char w[4] = {p[0], p[1], p[2], 0};
    uint16_t k = word_key(w);
    for (int i = 0; i < 4; ++i) {
        if (keys().kind[i] == k) {
            *text = p + 4;
            return i;
        }
    }
    return -1;
}

// Sorts attached-text lines into the four kinds.
void sort_texts(const std::vector<std::string>& lines, std::string (&texts)[4], bool (&have)[4]) {
    int previous = -1;
    for (const std::string& line : lines) {
        const char* text = nullptr;
        int kind = text_kind(line.c_str(), &text);
        if (kind >= 0) {
            texts[kind] = text;
            have[kind] = true;
            continue;
        }
        int k = previous + 1;
        while (k < 4 && have[k]) ++k;
        if (k >= 4) continue;
        previous = k;
        if (k <= TEXT_VAL) {
            texts[k] = line;
            have[k] = true;
        }
    }
}

uint16_t read_error(uint16_t r) { return r == 0xFFFE ? 66 : 64; }

uint16_t read_line_proc(void* tf, char* buf, uint16_t size, uint16_t* length) {
    return read_line(static_cast<BUFFILE*>(tf), buf, size, length);
}

// Codes of a field, one slot of four characters per group.
std::string field_codes(const FIELDREC* fld, char code_sep) {
    const uint16_t a = fld->attr;
    const bool virt = fld->flags & FF_VIRTUAL;
    const bool logical = (a & FA_TYPEMASK) == FA_TEXT && (fld->format.text.flags & TF_LOGICAL);
    const char* g[4] = {nullptr, nullptr, nullptr, nullptr};
    if (a & FA_DELETED) {
        g[0] = "DEL";
    } else {
        switch (a & FA_TYPEMASK) {
        case FA_TEXT:
            if (a & FA_EXTERNAL) g[0] = virt ? "VEX" : "EXT";
            else if (logical) g[0] = virt ? "VLO" : "LOG";
            else g[0] = virt ? "VTX" : "TXT";
            break;
        case FA_REAL: g[0] = virt ? "VNU" : "NUM"; break;
        case FA_INT16: g[0] = virt ? "VNI" : "NMI"; break;
        case FA_INT32: g[0] = virt ? "VNL" : "NML"; break;
        case FA_DATE: g[0] = virt ? "VDA" : "DAT"; break;
        case FA_TIME: g[0] = virt ? "VTI" : "TIM"; break;
        default: break;
        }
    }
    switch (a & 0x0700) {
    case 0x0100: g[1] = "CLC"; break;
    case 0x0200: g[1] = "VAL"; break;
    case 0x0300: g[1] = "CLV"; break;
    case 0x0400:
    case 0x0500: g[1] = "CON"; break;
    case 0x0600:
    case 0x0700: g[1] = "COV"; break;
    default: break;
    }
    switch (a & 0x1800) {
    case 0x1000: g[2] = "RDO"; break;
    case 0x1800: g[2] = "RDQ"; break;
    case 0x0800: g[2] = "REQ"; break;
    default: break;
    }
    switch (a & 0x6000) {
    case 0x6000: g[3] = "IXU"; break;
    case 0x2000: g[3] = "IXD"; break;
    default: break;
    }
    std::string s;
    for (const char* c : g) {
        if (c) {
            s += c;
            s += code_sep;
        } else {
            s += "    ";
        }
    }
    return s;
}

std::string pad(std::string s, size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

std::string field_line(const FIELDREC* fld, char col, char code_sep, const NUMSEPS* seps) {
    const FILEOBJECT* f = fld->file;
    std::string line = pad(fld->name, 15);
    line += col;
    line += field_codes(fld, code_sep);
    line += col;
    line += pad(field_format_text(fld, seps), 22);
    line += col;
    line += pad(std::to_string(fld->row), 3);
    line += col;
    if (f && f->version >= 5) {
        line += pad(std::to_string(fld->column), 3);
        line += col;
        line += pad(std::to_string(fld->display_width), 3);
        line += col;
        line += pad(std::to_string(fld->height), 3);
        line += col;
        line += pad(std::to_string(fld->width), 3);
        line += col;
    } else {
        line += std::to_string(fld->column);
    }
    return line;
}

// Puts a complete side file in the place of a file in one step; the file
// keeps its host name (its case).
bool replace_file(const std::string& side, const std::string& name) {
    return qxplat::dos_replace(side.c_str(), name.c_str()) == 0;
}

// The definition is written to a side file (the extension's last letter
// becomes '$') that replaces the old one only once it is complete, so a
// failed write leaves the old definition whole.
uint16_t write_def(FILEOBJECT* f, uint16_t omit_deleted) {
    FILESESSION* s = f->session;
    const std::string name = companion_name(f, FK_QXD);
    const std::string side = name.substr(0, name.size() - 1) + "$";
    // Within a change (the making of a file, a build that waits for its
    // definition) the side file is one the change makes.
    change::Enter enter(change::pending_of(f));
    if (FileChange* c = change_running(f->directory ? f->directory : ""); c && !is_dbase(f))
        if (uint16_t e = change_made(c, {side}); e == qx::msg::kProblemWritingFile) return e;
    BUFFILE* tf = nullptr;
    uint16_t r = open_text(f, side, OM_CREATE, &tf);
    if (r) return r;
    bool ok = true;
    bool first = true;
    auto newline = [&] {
        if (!first) ok = ok && write_text(tf, "\r\n", 2);
        first = false;
    };
    if (f->version > 4) {
        newline();
        std::string v = std::to_string(f->version + ((f->share & SH_FIXED) ? 1 : 0));
        ok = ok && write_text(tf, v);
    }
    for (LISTNODE* n = f->fields.first; n && ok; n = n->next) {
        auto* fld = reinterpret_cast<FIELDREC*>(n);
        if ((fld->attr & FA_DELETED) && omit_deleted) continue;
        newline();
        r = FILESYNCFIELDTEXTS(fld);
        if (r) {
            ok = false;
            break;
        }
        std::string line = field_line(fld, ';', ' ', nullptr);
        for (char* t : fld->texts)
            if (t) line += '>';
        ok = ok && write_text(tf, line);
        for (int k = 0; k < 4 && ok; ++k) {
            if (!fld->texts[k]) continue;
            std::string t = std::string("\r\n ") + kKinds[k] + " " + fld->texts[k];
            ok = ok && write_text(tf, t);
        }
    }
    if (ok && f->refs.first) {
        newline();
        for (LISTNODE* n = f->refs.first; n && ok; n = n->next) {
            auto* ref = reinterpret_cast<FIELDREF*>(n);
            if (omit_deleted && (ref->field->attr & FA_DELETED)) continue;
            ok = ok && write_text(tf, "\r\n", 2) && write_text(tf, ref->field->name);
        }
    }
    ok = ok && write_text(tf, "\r\n", 2);
    uint16_t c = close_text(f, &tf);
    if (ok && !c) ok = replace_file(side, name);
    if (!ok || c) {
        DOSDELETEFILE(side.c_str());
        set_error(s, name.c_str());
        return 65;
    }
    // The definition lists what a build made: its change is finished.
    if (uint16_t e = change::finish_pending(f)) {
        set_error(s, name.c_str());
        return e;
    }
    return 0;
}

}  // namespace

QX_EXPORT uint16_t FILETEXTKINDNAME(uint16_t kind, char* out) {
    if (kind < 4 && out) std::strcpy(out, kKinds[kind]);
    return 0;
}

QX_EXPORT uint16_t FILEFIELDDEFLINE(char* out, FIELDREC* fld, char column_sep, char code_sep,
                                    const NUMSEPS* seps) {
    if (!out || !fld) return 41;
    std::string line = field_line(fld, column_sep, code_sep, seps);
    std::memcpy(out, line.c_str(), line.size() + 1);
    return 0;
}

QX_EXPORT uint16_t FILEREADFIELDLINE(FILEOBJECT* f, DEFINEFIELDPROC define_field,
                                     DEFINEINDEXPROC define_index, READLINEPROC read_line_fn,
                                     void* textfile, char* line) {
    if (!f || !line || !read_line_fn) return 41;
    FILESESSION* s = f->session;
    std::string l = line;
    int marks = 0;
    while (!l.empty() && l.back() == '>') {
        l.pop_back();
        ++marks;
    }
    if (marks > 4) marks = 4;

    std::vector<std::string> cols;
    size_t start = 0;
    size_t fifth_end = std::string::npos;  // where the text after column 5 begins
    for (;;) {
        size_t semi = l.find(';', start);
        cols.push_back(l.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
        if (cols.size() == 5 && semi != std::string::npos) fifth_end = semi + 1;
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    while (cols.size() < 5) cols.emplace_back();

    FIELDINFO info{};
    std::string name = trim_right(cols[0]);
    std::strncpy(info.name, name.c_str(), 30);
    // Codes: the first of each group wins.
    bool group_seen[5] = {false, false, false, false, false};
    {
        const std::string& c = cols[1];
        size_t i = 0;
        while (i < c.size()) {
            while (i < c.size() && c[i] == ' ') ++i;
            size_t j = i;
            while (j < c.size() && c[j] != ' ') ++j;
            if (j - i == 3) {
                char w[4] = {c[i], c[i + 1], c[i + 2], 0};
                uint16_t k = word_key(w);
                for (int e = 0; e < 30; ++e) {
                    if (keys().code[e] != k) continue;
                    const FieldCode& fc = kCodes[e];
                    if (!group_seen[fc.group]) {
                        group_seen[fc.group] = true;
                        info.attr |= fc.attr;
                        if (fc.virt) info.virt = 1;
                        if (fc.logical) info.logical = 0x10;
                    }
                    break;
                }
            }
            i = j;
        }
    }
    std::string fmt = trim_right(cols[2]);
    std::strncpy(info.format, fmt.c_str(), 30);
    info.row = read_number(cols[3]);
    info.column = read_number(cols[4]);
    std::string inline_text;
    bool has_inline = false;
    if (fifth_end != std::string::npos) {
        std::string rest = l.substr(fifth_end);
        if (!rest.empty() && is_digit(rest[0])) {
            if (cols.size() > 5) info.display_width = read_number(cols[5]);
            if (cols.size() > 6) info.height = read_number(cols[6]);
            if (cols.size() > 7) info.width = read_number(cols[7]);
        } else if (!rest.empty()) {
            inline_text = rest;
            has_inline = true;
        }
    }

    uint16_t r = name.size() > 30 ? 14 : FILECHECKFIELDNAME(f, info.name, 30, 0);
    if (r) {
        if (s && s->field_name) r = s->field_name(f, &info, r);
        if (r) {
            set_error(s, name.c_str());
            return r;
        }
    }

    std::vector<std::string> lines;
    if (has_inline) lines.push_back(inline_text);
    int more = marks;
    if (more > (has_inline ? 3 : 4)) more = has_inline ? 3 : 4;
    for (int i = 0; i < more; ++i) {
        char buf[kTextSize];
        uint16_t len = 0;
        uint16_t rr = read_line_fn(textfile, buf, kTextSize, &len);
        if (rr) return read_error(rr);
        lines.emplace_back(buf);
    }
    std::string texts[4];
    bool have[4] = {false, false, false, false};
    sort_texts(lines, texts, have);
    char* tp[4];
    for (int k = 0; k < 4; ++k) tp[k] = have[k] ? texts[k].data() : nullptr;

    FIELDREC* fld = nullptr;
    if (define_field) {
        r = define_field(f, &info, tp, &fld);
        if (r) return r;
        if (fld && (fld->attr & FA_INDEXED) && define_index) {
            INDEXREC* ix = nullptr;
            r = define_index(f, fld->name, nullptr, fld->name, nullptr, (fld->attr & FA_UNIQUE) ? 1 : 0,
                             0, 0, &ix);
            if (r) return r;
        }
    }
    uint16_t len = 0;
    r = read_line_fn(textfile, line, kLineSize, &len);
    if (r) return read_error(r);
    return 0;
}

QX_EXPORT uint16_t FILEREADDEF(FILEOBJECT* f, DEFINEFIELDPROC define_field, DEFINEINDEXPROC define_index,
                               ADDREFPROC add_ref, EXTRALINEPROC extra_line) {
    if (!f || f->state != FS_NAMED) return 41;
    FILESESSION* s = f->session;
    const std::string data_name = companion_name(f, FK_QXF);
    if (!host_exists(data_name)) {
        set_error(s, data_name.c_str());
        return 52;
    }
    const std::string name = companion_name(f, FK_QXD);
    if (is_dbase(f) && !host_exists(name)) {
        clear_error(s);
        f->state |= FS_DEFINED;
        return 0;
    }
    std::vector<char> work(kLineSize);
    char* line = work.data();
    BUFFILE* tf = nullptr;
    uint16_t r = open_text(f, name, OM_READ, &tf);
    if (r) return r;
    uint16_t len = 0;
    r = read_line(tf, line, kLineSize, &len);
    if (r) r = read_error(r);
    if (!r) {
        // The version line.
        const char* p = line;
        while (*p == ' ') ++p;
        const char* q = p;
        uint32_t v = 0;
        while (is_digit(*q)) {
            if (v < 1000) v = v * 10 + uint32_t(*q - '0');
            ++q;
        }
        const char* e = q;
        while (*e == ' ') ++e;
        bool number = q > p && !*e;
        if (number && v > 6) {
            r = 107;
        } else if (number && (v == 5 || v == 6)) {
            if (v == 6 && !(f->share & SH_EXCLUSIVE)) {
                f->share |= SH_FIXED | SH_DENYWRITE;
                f->share &= uint16_t(~(SH_WRITE | SH_DELETE));
            }
            f->version = 5;
            f->header.version = 5;
            r = read_line(tf, line, kLineSize, &len);
            if (r) r = read_error(r);
        }
    }
    while (!r && line[0]) r = FILEREADFIELDLINE(f, define_field, define_index, read_line_proc, tf, line);
    if (!r) {
        r = read_line(tf, line, kLineSize, &len);
        if (r) r = read_error(r);
        bool extra = false;
        while (!r && line[0]) {
            std::string ref = trim_right(line);
            if (extra) {
                std::string word = ref.substr(0, ref.find(' '));
                r = extra_line(f, (std::string(f->directory) + word).c_str());
            } else if (add_ref) {
                uint16_t a = add_ref(f, ref.c_str(), nullptr);
                if (a && is_dbase(f) && extra_line) {
                    clear_error(s);
                    extra = true;
                    std::string word = ref.substr(0, ref.find(' '));
                    r = extra_line(f, (std::string(f->directory) + word).c_str());
                } else {
                    r = a;
                }
            }
            if (r) break;
            r = read_line(tf, line, kLineSize, &len);
            if (r) r = read_error(r);
        }
    }
    if (!r) {
        f->state |= FS_DEFINED;
        if (is_dbase(f) && extra_line) {
            r = read_line(tf, line, kLineSize, &len);
            if (r) r = read_error(r);
            while (!r && (line[0] || len)) {
                if (line[0]) r = extra_line(f, line);
                if (r) break;
                r = read_line(tf, line, kLineSize, &len);
                if (r) r = read_error(r);
                if (!len) break;
            }
        }
    }
    close_text(f, &tf);
    if (r) set_error(s, name.c_str());
    return r;
}

QX_EXPORT uint16_t FILEFREEDEF(FILEOBJECT* f, REMOVEFIELDPROC remove_field, REMOVEINDEXPROC remove_index,
                               REMOVEREFPROC remove_ref, REMOVEEXTRAPROC remove_extra) {
    if (!f || (f->state & FS_READY) != FS_DEFINED) return 41;
    uint16_t r = 0;
    if (remove_ref) {
        for (LISTNODE* n = f->refs.first; n && !r;) {
            LISTNODE* next = n->next;
            r = remove_ref(reinterpret_cast<FIELDREF*>(n));
            n = next;
        }
    }
    if (remove_index) {
        for (LISTNODE* n = f->indexes.first; n && !r;) {
            LISTNODE* next = n->next;
            r = remove_index(reinterpret_cast<INDEXREC*>(n));
            n = next;
        }
    }
    if (remove_field) {
        for (LISTNODE* n = f->fields.first; n && !r;) {
            LISTNODE* next = n->next;
            r = remove_field(reinterpret_cast<FIELDREC*>(n));
            n = next;
        }
    }
    if (remove_extra) {
        for (LISTNODE* n = f->dbase_list.first; n && !r;) {
            LISTNODE* next = n->next;
            r = remove_extra(f, n);
            n = next;
        }
    }
    if (r) return r;
    f->state = FS_NAMED;
    return 0;
}

QX_EXPORT uint16_t FILEWRITEDEF(FILEOBJECT* f, uint16_t omit_deleted) {
    if (!f) return 41;
    return write_def(f, omit_deleted);
}

QX_EXPORT uint16_t FILEWRITEDEFAS(FILEOBJECT* f, uint16_t omit_deleted, const char* name,
                                  const char* base_name, const char* directory) {
    if (!f) return 41;
    if (name && std::strlen(name) > 30) return 14;
    char saved_name[32];
    std::memcpy(saved_name, f->name, sizeof saved_name);
    char* saved_base = f->base_name;
    char* saved_dir = f->directory;
    uint16_t saved_version = f->version;
    if (name && f->session_list && list_contains(f->session_list, &f->link)) {
        if (list_rename(f->session_list, &f->link, name, sizeof f->name)) return 89;
    } else if (name) {
        std::strcpy(f->name, name);
    }
    if (base_name) f->base_name = const_cast<char*>(base_name);
    if (directory) f->directory = const_cast<char*>(directory);
    f->version = 5;
    uint16_t r = write_def(f, omit_deleted);
    if (name && f->session_list && list_contains(f->session_list, &f->link)) {
        if (list_rename(f->session_list, &f->link, saved_name, sizeof f->name) && !r) r = 89;
    } else {
        std::memcpy(f->name, saved_name, sizeof saved_name);
    }
    f->base_name = saved_base;
    f->directory = saved_dir;
    f->version = saved_version;
    return r;
}
