// Records as text: one line per record, the values of its shown fields (or
// of a list of fields and variables) separated by tabs, for the clipboard,
// COPY and the DDE server. Texts on the clipboard are ANSI, inside OEM. A
// link on the clipboard names the program, the data file and the item.
#include <cstdio>
#include <cstring>
#include <string>

#include "records/records.h"
#include "interp/channels.h"
#include "interp/crunched.h"
#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/interp.h"
#include "interp/filestmts.h"
#include "interp/runtime.h"
#include "interp/services.h"
#include "interp/setstmt.h"
#include "interp/variables.h"
#include "interp/varstmts.h"
#include "qx/fe_recordops.h"
#include "qx/fe_records.h"
#include "qx/util_dos.h"
#include "qx/util_heap.h"
#include "qx/util_string.h"
#include "qxplat/charset.h"
#include "qxplat/globalmem.h"
#include "qxplat/user.h"
#include "qx/appstate.h"
#include "interp/shellport.h"
#include "interp/statements.h"

using namespace qx::interp;

namespace qx::interp {

std::string g_record_text;
bool g_listing_output = false;

}  // namespace qx::interp

namespace {

constexpr uint16_t kLinkItemMax = 1000;

// The text a field walk builds.
std::string* g_sink = nullptr;

uint16_t append_field(FIELDREC* field) {
    *g_sink += FIELDVALUETRIMMED(field);
    *g_sink += '\t';
    return 0;
}

// The last tab becomes the line end (or the end of the text); OEM to ANSI.
void finish_line(std::string& text) {
    if (!text.empty() && text.back() == '\t') text.pop_back();
    if (g_settings.copy_newline) text += "\r\n";
    qxplat::OemToAnsiBuff(text.data(), text.data(), text.size());
}

qxplat::HGLOBAL block_of(const std::string& bytes) {
    qxplat::HGLOBAL h = qxplat::GlobalAlloc(qxplat::GMEM_MOVEABLE, bytes.size() + 1);
    if (!h) return nullptr;
    auto* p = static_cast<char*>(qxplat::GlobalLock(h));
    std::memcpy(p, bytes.data(), bytes.size());
    p[bytes.size()] = 0;
    qxplat::GlobalUnlock(h);
    return h;
}

// Opens the clipboard (158 when it cannot be opened).
void open_clipboard() {
    if (!qxplat::OpenClipboard(HWNDFRAME)) RAISEERROR(qx::msg::kCantOpenTheClipboard);
}

qxplat::UINT link_format() { return qxplat::RegisterClipboardFormat("Link"); }

// The clipboard's text (OEM), or false when it holds none.
bool clipboard_text(std::string& text) {
    open_clipboard();
    auto h = static_cast<qxplat::HGLOBAL>(qxplat::GetClipboardData(qxplat::CF_TEXT));
    if (!h) {
        qxplat::CloseClipboard();
        RAISEERROR(qx::msg::kCantOpenTheClipboard);
    }
    const size_t size = qxplat::GlobalSize(h);
    const char* p = static_cast<const char*>(qxplat::GlobalLock(h));
    text.assign(p, p ? strnlen(p, size) : 0);
    qxplat::GlobalUnlock(h);
    qxplat::CloseClipboard();
    qxplat::AnsiToOemBuff(text.data(), text.data(), text.size());
    return true;
}

// Puts a text on the clipboard, with a link when link_item is given.
void put_on_clipboard(const std::string& text, FILEOBJECT* file, const char* link_item) {
    open_clipboard();
    if (!qxplat::EmptyClipboard()) {
        qxplat::CloseClipboard();
        RAISEERROR(qx::msg::kCantOpenTheClipboard);
    }
    qxplat::HGLOBAL h = block_of(text);
    if (!h) {
        qxplat::CloseClipboard();
        RAISEERROR(qx::msg::kInsufficientMemory);
    }
    qxplat::SetClipboardData(qxplat::CF_TEXT, h);
    if (file && link_item) {
        std::string link = "QX30";
        link += '\0';
        link += GETFILEPARTNAME(file, 0);
        link += '\0';
        link += link_item;
        link += '\0';
        qxplat::HGLOBAL l = block_of(link);  // the block's own NUL ends the list
        if (!l) {
            qxplat::CloseClipboard();
            RAISEERROR(qx::msg::kInsufficientMemory);
        }
        qxplat::SetClipboardData(link_format(), l);
    }
    qxplat::CloseClipboard();
}

// The item of a file's selection: its filter as a condition, or SELECT.
std::string selection_item(FILEOBJECT* file) {
    const std::string filter = file_filter(file);
    if (filter.empty()) return "SELECT";
    std::string text(filter.size() * 2 + 2, 0);
    text.resize(UNCRUNCHEXPR(filter.c_str(), text.data()));
    if (text.size() > kLinkItemMax) text.resize(kLinkItemMax);
    qxplat::OemToAnsiBuff(text.data(), text.data(), text.size());
    return "SELECT ALL WHERE " + text;
}

// The text being read by TEXTFIELDTOFIELD and its position.
const char* g_reading = nullptr;

// A text name of a temporary listing file ("QXS" and a number) in the
// current directory.
std::string temporary_name() {
    static uint32_t serial = 0;
    char dir[128] = {};
    PATHCURDIR(dir);
    std::string base = dir;
    if (!base.empty() && base.back() != '\\') base += '\\';
    for (int tries = 0; tries < 0x10000; ++tries) {
        char name[16];
        std::snprintf(name, sizeof name, "QXS%05X.TMP", static_cast<unsigned>(++serial & 0xFFFFF));
        if (DOSTESTFILE((base + name).c_str()) != 0) return base + name;
    }
    RAISEERROR(qx::msg::kProblemWritingFile);
}

// A listing through a temporary output file: the rest of the statement runs
// as a SELECT with the channel pointed at the file. The channel is borrowed:
// what the running program had open (its screen, output file, output window
// or print job) is left as it was and given back afterwards, also when the
// listing fails (a DDE request may come while a program writes).
bool listing_text(std::string& text) {
    const std::string name = temporary_name();
    // While the output goes to the file, file topics answer busy.
    struct Marked {
        bool kept = g_listing_output;
        Marked() { g_listing_output = true; }
        ~Marked() { g_listing_output = kept; }
    } marked;
    struct Borrowed {
        const Channels channels = g_channels;
        const uint16_t kind = g_output_kind;
        Borrowed() {
            g_channels.out = g_channels.default_out = nullptr;
            g_channels.default_kind = OUT_SCREEN;
            g_channels.window = nullptr;
            g_output_kind = OUT_SCREEN;
        }
        ~Borrowed() {
            // The listing's own file: closed when still open (an error on the way).
            if (g_channels.out && g_channels.out != channels.out && g_channels.out != channels.default_out)
                BUFCLOSE(g_channels.out);
            g_channels = channels;
            g_output_kind = kind;
        }
    };
    uint16_t error = 0;
    {
        Borrowed borrowed;
        OPENOUTPUTFILE(name.c_str(), 0);
        g_output_kind = OUT_FILE;
        error = catch_errors(TRAP_CALLBACK, [] {
            if (StatementHandler select = statement_handler(TK_SELECT)) select();
        });
        CLOSEOUTPUTFILE();
    }
    uint16_t handle = 0;
    if (!error) {
        if (uint16_t e = DOSOPENFILE(name.c_str(), 0, &handle)) RAISEERRORTEXT(name.c_str(), open_error_message(e));
        char piece[32768];
        for (;;) {
            uint16_t done = 0;
            if (DOSREADFILE(handle, piece, sizeof piece, &done) || done == 0) break;
            text.append(piece, done);
        }
        DOSCLOSEFILE(handle);
        if (!g_channels.ansi_convert) qxplat::OemToAnsiBuff(text.data(), text.data(), text.size());
    }
    DOSDELETEFILE(name.c_str());
    if (error) RAISEERROR(error);
    return !text.empty();
}

}  // namespace

namespace qx::interp {

// COPY FROM ...: the text of the current record or of a list to the clipboard.
void STMTCOPYFROM() {
    WINDOWCONTEXT* w = qx::records::current_window();
    std::string text;
    const int16_t made = LISTTOTEXT(w ? w->current_file : nullptr, 89, &text);
    if (made < 0) RAISEERROR(qx::msg::kInsufficientMemory);
    if (made) put_on_clipboard(text, nullptr, nullptr);
}

// COPY SELECT ...: a listing to the clipboard.
void STMTCOPYSELECT() {
    std::string text;
    if (LISTTOTEXT(nullptr, 201, &text)) put_on_clipboard(text, nullptr, nullptr);
}

// COPY TO CURRENT or COPY TO a list of fields and variables.
void STMTCOPYTO() {
    if (TESTKEYWORD(TK_CURRENT)) {
        TEXTTORECORDS();
        return;
    }
    std::string text;
    clipboard_text(text);
    TEXTTOVARLIST(text.c_str());
}

}  // namespace qx::interp

namespace {

// Writes a text with every double quote as "+CHR$(34)+" between double
// quotes, so that it reads back as the text itself.
std::string quoted(const char* text) {
    std::string out = "\"";
    for (const char* p = text; *p; ++p) out += *p == '"' ? std::string("\"+CHR$(34)+\"") : std::string(1, *p);
    return out + "\"";
}

}  // namespace

namespace qx::interp {

uint16_t text_to_file_records(FILEOBJECT* file, const char* text) {
    uint16_t added = 0;
    const char* kept = g_reading;
    g_reading = text ? text : "";
    const uint16_t error = catch_errors(TRAP_CALLBACK, [&] {
        while (*g_reading) {
            if (file->session) file->session->error_text[0] = 0;
            if (uint16_t e = FILENEWREC(file, NR_BLANK | NR_INITIAL | NR_RELEASE)) qx::records::raise_file_error(file, e);
            FOREACHVIEWFIELD(file, TEXTFIELDTOFIELD);
            CHECKRECORD(file);
            if (file->session) file->session->error_text[0] = 0;
            if (uint16_t e = STORERECORD(file, 0)) qx::records::raise_file_error(file, e);
            ++added;
        }
    });
    g_reading = kept;
    if (error) RAISEERROR(error);
    return added;
}

}  // namespace qx::interp

extern "C" {

uint16_t RECORDTOTEXT(FILEOBJECT* file, uint16_t mode) {
    std::string text;
    g_sink = &text;
    FOREACHVIEWFIELD(file, append_field);
    g_sink = nullptr;
    finish_line(text);
    if (mode == 0) {
        g_record_text = text;
        return 0;
    }
    const std::string item = mode == 99 ? selection_item(file) : std::string("CURRENT");
    put_on_clipboard(text, file, item.c_str());
    return 0;
}

uint16_t TEXTFIELDTOFIELD(FIELDREC* field) {
    const char* p = g_reading ? g_reading : "";
    std::string value;
    uint16_t width = 0;
    FILEFIELDWIDTH(field, &width);
    while (*p && *p != '\t' && *p != '\n') {
        if (*p != '\r' && (width == 0 || value.size() < width)) value += *p;
        ++p;
    }
    const bool line_end = *p != '\t';
    if (*p == '\t') ++p;
    while (*p == '\r' || *p == '\n') ++p;
    g_reading = p;
    while (!value.empty() && value.back() == ' ') value.pop_back();
    if (!value.empty()) SETFIELDFROMTEXT(field, value.c_str(), static_cast<uint16_t>(value.size()));
    return line_end ? 1 : 0;
}

uint16_t TEXTTORECORDS(void) {
    NEEDCURFILE();
    FILEOBJECT* file = qx::records::current_window()->current_file;
    std::string text;
    clipboard_text(text);
    return text_to_file_records(file, text.c_str());
}

int16_t LISTTOTEXT(FILEOBJECT* file, uint16_t mode, std::string* out) {
    RunState& r = g_run;
    std::string& text = *out;
    if (mode != 89) return listing_text(text) ? 1 : 0;
    if (TESTKEYWORD(TK_CURRENT)) {
        if (!file) RAISEERROR(qx::msg::kNoFileSelected);
        RECORDTOTEXT(file, 0);
        text = g_record_text;
        return 1;
    }
    const uint16_t lead = token_at(r.pointer);
    if (lead != kRefField && lead != kRefQualField && lead != kRefVariable) return 0;
    do {
        FIELDREC* field = nullptr;
        VARRECORD* variable = nullptr;
        uint32_t element = 0;
        PARSEVARREF(&field, &variable, &element);
        if (variable) {
            text += VARVALUETEXT(variable, element, 0, 0);
        } else {
            field->element = static_cast<uint8_t>(element ? element - 1 : 0);
            text += FIELDVALUETRIMMED(field);
            field->element = 0;
        }
        text += '\t';
    } while (TESTCOMMA());
    finish_line(text);
    return 1;
}

void TEXTTOVARLIST(const char* text) {
    const char* p = text ? text : "";
    do {
        FIELDREC* field = nullptr;
        VARRECORD* variable = nullptr;
        uint32_t element = 0;
        PARSEVARREF(&field, &variable, &element);
        const char* start = p;
        while (*p && *p != '\t' && *p != '\r' && *p != '\n') ++p;
        const auto length = static_cast<uint16_t>(p - start);
        if (*p == '\t') ++p;
        else if (p[0] == '\r' && p[1] == '\n') p += 2;
        if (variable) {
            STOREVARTEXT(variable, element, start, length);
            continue;
        }
        field->element = static_cast<uint8_t>(element ? element - 1 : 0);
        const uint16_t error = catch_errors(TRAP_CALLBACK, [&] { SETFIELDFROMTEXT(field, start, length); });
        field->element = 0;
        if (error) RAISEERROR(error);
    } while (TESTCOMMA());
}

uint16_t PASTELINKFIELD(FIELDREC* field) {
    if (field->texts[0] &&
        shell().message_box(20027, 0, MBS_OKCANCEL) != 1)
        return 0;
    open_clipboard();
    auto h = static_cast<qxplat::HGLOBAL>(qxplat::GetClipboardData(link_format()));
    if (!h) {
        qxplat::CloseClipboard();
        return 0;
    }
    // The three texts are read within the block's size only.
    const size_t size = qxplat::GlobalSize(h);
    const char* block = static_cast<const char*>(qxplat::GlobalLock(h));
    std::string parts[3];
    size_t at = 0;
    for (std::string& part : parts) {
        const size_t n = at < size ? strnlen(block + at, size - at) : 0;
        part.assign(block ? block + at : "", n);
        at += n + 1;
    }
    qxplat::GlobalUnlock(h);
    qxplat::CloseClipboard();
    std::string calculation = "DDE$(" + quoted(parts[0].c_str()) + "," + quoted(parts[1].c_str()) + "," +
                              quoted(parts[2].c_str()) + ")";
    if ((field->attr & FA_TYPEMASK) != FA_TEXT) calculation = "VAL(" + calculation + ")";
    qxplat::AnsiToOemBuff(calculation.data(), calculation.data(), calculation.size());
    FILEOBJECT* file = field->file;
    void* copy = nullptr;
    if (SUBHEAPALLOC(file->heap, static_cast<uint32_t>(calculation.size() + 1), &copy) || !copy) {
        shell().no_memory_box();
        return 0;
    }
    std::memcpy(copy, calculation.c_str(), calculation.size() + 1);
    // The definition is prepared again around the change: records end first.
    const bool records = file->state == FS_READY;
    uint16_t e = 0;
    if (records) e = FILEENDRECORDS(file);
    if (!e && field->state == 7) e = FILEUNPREPFIELDS(file);
    if (e) {
        SUBHEAPFREE(copy);
        qx::records::raise_file_error(file, e);
    }
    if (field->texts[0]) SUBHEAPFREE(field->texts[0]);
    if (field->stored_frm) SUBHEAPFREE(field->stored_frm);
    field->stored_frm = nullptr;
    field->stored_frm_len = 0;
    field->texts[0] = static_cast<char*>(copy);
    field->attr |= FA_CALCULATED | FA_READONLY;
    file->host.open_flags |= FHO_DEF_CHANGED;
    e = FILEPREPFIELDS(file);
    if (!e) e = FILELAYOUTREC(file);
    if (e) qx::records::raise_file_error(file, e);
    if (records) READRECORD(file, file->current_index, nullptr, 0x10001);
    return 1;
}

}  // extern "C"
