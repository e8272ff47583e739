// Mailing labels: the label layout (eighteen numbers), the label definition
// file (.QXB) and the conversion of layouts given in characters and lines,
// and the labels of a file's records printed across and down the page.
//
// A .QXB file is text, lines ending CR LF:
//   line 1   the eighteen numbers of the layout, each in decimal followed by
//            ';' (no blanks)
//   line 2   the file: "source:" and "qualifier." for an SQL table, the
//            file's name, ".DBF" for a dBASE file; only when a file was
//            current and a line holds a field
//   line 3.. one field name a line, in label order
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "exchange/exchange.h"
#include "exchange/exchangeport.h"
#include "exchange/importexport/importexport.h"
#include "records/records.h"
#include "ports/evaluation.h"
#include "ports/output.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/msgnum.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"

using namespace qx::host;

extern "C" {
uint16_t LABELSETUP[kLabelNumbers] = {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 30, 35, 9, 1, 1, 0, 0};
char LABELFILENAME[80] = {};
}

namespace {

struct Range {
    uint16_t low, high;
};
// The longest lines of a label file: the numbers, the file, a field name.
constexpr uint16_t kFirstLine = 255;
constexpr uint16_t kFileLine = 95;
constexpr uint16_t kFieldLine = 30;

constexpr Range kRanges[kLabelNumbers] = {
    {0, 4}, {0, 4},    {0, 4},    {0, 4},    {0, 4}, {0, 4}, {0, 4},    {0, 4},  {0, 4},
    {0, 4}, {0, 1600}, {1, 1600}, {0, 1600}, {1, 1600}, {1, 99}, {1, 8}, {0, 1600}, {0, 30},
};

FILEOBJECT* current_file() {
    WINDOWCONTEXT* w = qx::records::current_window();
    return w ? w->current_file : nullptr;
}

// The full name of a label file: ".QXB" when it has no extension.
std::string full_label_name(const char* name) {
    if (!name || !*name) raise_error(qx::msg::kNoFileNameGiven);
    char full[100] = {};
    std::strncpy(full, name, 79);
    const char* part = full;
    for (const char* p = full; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') part = p + 1;
    if (!std::strchr(part, '.') && std::strlen(full) + 4 < sizeof full) std::strcat(full, ".QXB");
    if (uint16_t e = PATHMAKEFULL(full, 1)) raise_error_text(name, e);
    return full;
}

bool any_field(const uint16_t* setup) {
    for (int i = 0; i < 10; ++i)
        if (setup[i]) return true;
    return false;
}

// The file as line 2 names it.
std::string file_line(FILEOBJECT* file) {
    std::string s;
    if (file->share & SH_SQL) {
        if (file->directory) s += file->directory;
        if (file->qualifier && *file->qualifier) s += std::string(file->qualifier) + ".";
    }
    s += file->name;
    if (file->share & SH_DBASE) s += ".DBF";
    return s;
}

// The next line of the label file, of at most longest characters. A longer
// line marks a damaged file: it is refused as a whole, once, with 67 naming
// the file (a name read in pieces would be looked up piece by piece).
std::string input_line(uint16_t longest, const std::string& file) {
    std::vector<char> buffer(longest + 3u, 0);
    uint16_t flags = 0;
    const int16_t n = read_input_line(buffer.data(), uint16_t(longest + 2u), IL_TEXT, &flags);
    if (n <= 0) return std::string();
    if (!(flags & 0x80)) raise_error_text(file.c_str(), qx::msg::kFileDataInWrongFormat);
    std::string s(buffer.data());
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
    return s;
}

struct InputClose {
    bool open = true;
    void close() {
        if (open) end_file_input();
        open = false;
    }
    ~InputClose() {
        if (open) catch_errors(TRAP_CALLBACK, [] { end_file_input(); });
    }
};

}  // namespace

extern "C" {

uint16_t LABELSAVE(const char* name) {
    const std::string full = full_label_name(name);
    const bool known = STRCOMPAREI(full.c_str(), LABELFILENAME) == 0;
    send_output_to_file(full.c_str(), known ? 0 : OOF_ASK);
    std::strncpy(LABELFILENAME, full.c_str(), sizeof LABELFILENAME - 1);
    std::string line;
    for (uint16_t n : LABELSETUP) line += std::to_string(n) + ";";
    emit_text(line.c_str());
    emit_new_lines(1);
    FILEOBJECT* file = current_file();
    if (file && any_field(LABELSETUP)) {
        emit_text(file_line(file).c_str());
        emit_new_lines(1);
        for (LISTNODE* n = file->refs.first; n; n = n->next) {
            FIELDREC* f = reinterpret_cast<FIELDREF*>(n)->field;
            if (!f || (f->attr & FA_DELETED)) continue;
            emit_text(f->name);
            emit_new_lines(1);
        }
    }
    end_file_output();
    return 0;
}

uint16_t LABELLOAD(const char* name) {
    const std::string full = full_label_name(name);
    for (int attempt = 0; attempt < 2; ++attempt) {
        take_input_from_file(full.c_str());
        InputClose input;
        std::strncpy(LABELFILENAME, full.c_str(), sizeof LABELFILENAME - 1);
        // The whole file is read and checked before the layout, the file
        // or its selection change.
        const std::string first = input_line(kFirstLine, full);
        uint16_t setup[kLabelNumbers];
        std::memcpy(setup, LABELSETUP, sizeof setup);
        size_t at = 0;
        for (uint16_t i = 0; i < kLabelNumbers && at < first.size(); ++i) {
            const size_t end = std::min(first.find(';', at), first.size());
            const std::string number = first.substr(at, end - at);
            at = end + 1;
            char* stop = nullptr;
            const long v = std::strtol(number.c_str(), &stop, 10);
            if (number.empty() || *stop || v < kRanges[i].low || v > kRanges[i].high)
                raise_error_text(full.c_str(), qx::msg::kFileDataInWrongFormat);
            setup[i] = static_cast<uint16_t>(v);
        }
        const std::string second = input_line(kFileLine, full);
        std::vector<std::string> names;
        if (second.size() >= 2)
            for (std::string field; !(field = input_line(kFieldLine, full)).empty();) names.push_back(field);
        std::memcpy(LABELSETUP, setup, sizeof setup);
        LABELFROMCHARS();
        if (second.size() < 2) return 0;
        std::string table = second, open_name = second;
        uint16_t mode = 33;
        const size_t colon = second.find(':');
        if (colon != std::string::npos && colon >= 1) {
            table = second.substr(colon + 1);
            if (const size_t dot = table.find('.'); dot != std::string::npos) table = table.substr(dot + 1);
        } else if (second.size() >= 6 && STRCOMPAREI(second.c_str() + second.size() - 4, ".DBF") == 0) {
            mode = 2048;
            table = second.substr(0, second.size() - 4);
        }
        FILEOBJECT* file = qx::records::find_open_file(qx::records::current_window(), table.c_str());
        if (!file) {
            if (attempt) return 0;
            input.close();
            OPENDBFILE(open_name.c_str(), mode, 0);
            continue;
        }
        SETCURFILE(file);
        notify_window_change(qx::records::current_window(), 2);
        FILEFREEFIELDREFS(file);
        SETFIELDSELECTION(file, 0);
        for (const std::string& field : names) {
            FIELDREF* ref = nullptr;
            const uint16_t e = FILEADDFIELDREF(file, field.c_str(), &ref);
            if (e == qx::msg::kCantFindThisField || (!e && !ref)) {
                show_error_box(field.c_str(), qx::msg::kCantFindThisField);
            } else if (e) {
                out_of_memory_box();
                break;
            }
        }
        SETFIELDSELECTION(file, 1);
        input.close();
        return 0;
    }
    return 0;
}

void LABELFROMCHARS(void) {
    uint16_t* s = LABELSETUP;
    if (s[11] >= 100) return;
    PrinterCell c{};
    printer_character_cell(&c);
    if (c.char_width <= 0 || c.line_height <= 0 || c.dpi_x <= 0 || c.dpi_y <= 0) return;
    const uint32_t w = uint32_t(c.char_width), h = uint32_t(c.line_height);
    const uint32_t dx = uint32_t(c.dpi_x), dy = uint32_t(c.dpi_y);
    const auto across = [&](uint32_t n) { return uint16_t(n * w * 100 / dx); };
    const auto down = [&](uint32_t n) { return uint16_t(n * h * 100 / dy); };
    s[10] = across(s[10] ? s[10] - 1u : 0u);
    s[11] = across(s[11]);
    s[12] = across(s[12] ? s[12] - 1u : 0u);
    s[13] = down(s[13]);
    s[16] = down(s[16]);
    s[10] = uint16_t(s[10] + uint32_t(c.offset_x) * 100 / dx);
    s[12] = uint16_t(s[12] + uint32_t(c.offset_x) * 100 / dx);
    s[16] = uint16_t(s[16] + uint32_t(c.offset_y) * 100 / dy);
}

}  // extern "C"

namespace qx::exchange {

void STMTLOADLABELS() {
    const uint16_t n = read_text_clause(79);
    const std::string name(shared_text(), n);
    LABELLOAD(name.c_str());
}

void apply_labels(const uint16_t* settings) { std::memcpy(LABELSETUP, settings, sizeof LABELSETUP); }

// The labels of the file's records that pass its condition, across and down
// the page.
uint16_t print_labels(FILEOBJECT* file) {
    if (!file) {
        NEEDCURFILE();
        file = current_file();
    }
    LABELFROMCHARS();
    qx::exchange::g_above.print_labels(file, 0);
    return 0;
}

uint16_t print_test_labels(FILEOBJECT* file) {
    if (!file) {
        NEEDCURFILE();
        file = current_file();
    }
    LABELFROMCHARS();
    qx::exchange::g_above.print_labels(file, 1);
    return 0;
}

}  // namespace qx::exchange
