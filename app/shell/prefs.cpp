// Preferences: loading from the settings files, the migration of the old
// settings file, writing each preference back under its key, the file
// limits, the outside image readers and the data-file templates.
#include "shell/prefs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "exchange/exchange.h"
#include "interp/interp.h"
#include "qx/appstate.h"
#include "qx/datenames.h"
#include "qx/help.h"
#include "qx/image.h"
#include "qx/mru.h"
#include "qx/msgbox.h"
#include "qx/msgnum.h"
#include "qx/resources.h"
#include "qx/settings.h"
#include "qx/util_cache.h"
#include "qx/util_dos.h"
#include "qx/util_heap.h"
#include "qx/util_string.h"
#include "qxplat/charset.h"
#include "qxplat/dos.h"
#include "qxplat/kernel.h"
#include "qxplat/module.h"
#include "qxplat/profile.h"
#include "shell/iconbars.h"
#include "shell/layout.h"
#include "shell/msgbox.h"
#include "shell/output.h"
#include "shell/ports.h"
#include "shell/sysinfo.h"
#include "shell/windows.h"

using namespace qxplat;
using qx::shell::raise_error;

namespace {

// Builds a font with the face name cut to fit, normal weight and a negative pixel height for a
// 96-per-inch screen, so size 10 gives 10*96/72 = 13 and lfHeight -13; PRINTFONT, DISPLAYFONT and
// reset_prefs start from it.
FONTSPEC default_font(const char* face, uint16_t size) {
    FONTSPEC f{};
    std::strncpy(f.font.lfFaceName, face, sizeof f.font.lfFaceName - 1);
    f.font.lfWeight = 400;
    f.size = size;
    f.font.lfHeight = int16_t(-(size * 96 / 72));
    return f;
}

// The vertical pixels per inch of the screen.
int screen_ppi() {
    // 96 is used when no information context for the display can be made, and also when the device
    // reports zero or a negative count.
    int ppi = 96;
    if (HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr)) {
        ppi = GetDeviceCaps(ic, LOGPIXELSY);
        DeleteDC(ic);
    }
    return ppi > 0 ? ppi : 96;
}

// A setting of the main section: at most size - 1 characters.
std::string read(uint16_t key, const char* def, uint16_t size) {
    // The buffer is one byte longer than the size passed to GETPROFS and starts zeroed, so the
    // string ends at the first zero byte even when the setting fills the whole size.
    std::vector<char> buf(size + 1u, '\0');
    GETPROFS(QXSEC_MAIN, key, def, buf.data(), size);
    return std::string(buf.data());
}

// Like read, but from the national section; LOADPREFERENCES reads its separators, currency and
// measure from here before the main section can override them.
std::string read_intl(uint16_t key, const char* def, uint16_t size) {
    std::vector<char> buf(size + 1u, '\0');
    GETPROFS(QXSEC_INTL, key, def, buf.data(), size);
    return std::string(buf.data());
}

// The stored number of the main section, with def handed to GETPROFI as the default.
int32_t read_int(uint16_t key, int32_t def) {
    return GETPROFI(QXSEC_MAIN, key, def);
}

// Set when a key could not be written since the flag was last cleared.
bool g_write_failed = false;

// Nothing here clears g_write_failed; SAVEPROPERTYSETTING and SAVEALLPROPERTYSETTINGS clear it
// before they write and report 65 if it is set afterwards.
void write(uint16_t key, const std::string& value) {
    if (!WRITEPROFS(QXSEC_MAIN, key, value.c_str())) g_write_failed = true;
}

// The conversion keeps the length, one byte for one; an empty text returns at once without calling
// the converter.
std::string to_oem(const std::string& ansi) {
    std::string out(ansi.size(), '\0');
    if (!ansi.empty()) AnsiToOemBuff(ansi.data(), out.data(), ansi.size());
    return out;
}

std::string to_ansi(const std::string& oem) {
    std::string out(oem.size(), '\0');
    if (!oem.empty()) OemToAnsiBuff(oem.data(), out.data(), oem.size());
    return out;
}

// Copies at most size - 1 characters and always ends dst with a zero, so size must be at least 1.
void copy_text(char* dst, size_t size, const std::string& s) {
    std::strncpy(dst, s.c_str(), size - 1);
    dst[size - 1] = 0;
}

// The fields of a list cut at blanks and commas.
std::vector<std::string> numbers_of(const std::string& text) {
    // Runs of blanks and commas count as one cut and empty fields are dropped, so "1, 2,,3" gives
    // {"1","2","3"}; a missing middle value therefore shifts the later ones forward.
    std::vector<std::string> out;
    size_t at = 0;
    while ((at = text.find_first_not_of(" ,", at)) != std::string::npos) {
        size_t end = text.find_first_of(" ,", at);
        out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
    return out;
}

// Puts a comma between the parts, so {"a","b"} gives "a,b" and an empty vector gives "".
std::string join(const std::vector<std::string>& parts) {
    std::string s;
    for (size_t i = 0; i < parts.size(); ++i) s += (i ? "," : "") + parts[i];
    return s;
}

// The separator of a character preference: an empty or blank text keeps it.
void take_char(char* target, const std::string& value, bool blank_keeps) {
    // Only the first character is taken; the decimal point passes blank_keeps so a blank keeps it,
    // while the thousands separator may become a blank.
    if (value.empty() || (blank_keeps && value[0] == ' ')) return;
    *target = value[0];
}

// Date and time: the time bits of the format are held apart.
struct TimePart {
    uint8_t tsep;
    uint8_t tflags;
};

// FILEDFORMTEXT writes into a zeroed 32-byte buffer, whose text is returned.
std::string date_picture(const DATEFORMAT& f) {
    char out[32] = {};
    FILEDFORMTEXT(&f, out);
    return out;
}

// A text the parser rejects is raised with the parser's own code and the text as insert, so this
// does not return on bad input.
void parse_date(const std::string& text, DATEFORMAT* out) {
    if (uint16_t e = FILEPARSEDFORM(text.c_str(), out)) raise_error(text.c_str(), e);
}

// The inverse of image_print_mode; any other mode, including the -1 that an unknown letter gives,
// is written as an empty text.
std::string image_print_letter() {
    switch (PREFS.image_print) {
        case 0: return "C";
        case 4: return "M";
        case 8: return "E";
        case 16: return "H";
        default: return "";
    }
}

// Only the first letter counts and either case is accepted, so "mono" gives 4 and writes back as
// "M"; empty or unknown text gives -1.
int16_t image_print_mode(const std::string& value) {
    if (value.empty()) return -1;
    switch (value[0]) {
        case 'C':
        case 'c': return 0;
        case 'M':
        case 'm': return 4;
        case 'E':
        case 'e': return 8;
        case 'H':
        case 'h': return 16;
        default: return -1;
    }
}

// Integer preferences: key, place, stored as a byte or a word.
struct IntPref {
    // In each row of both tables exactly one of word and byte is set, and the value is read and
    // written through that one.
    uint16_t key;
    uint16_t* word;
    uint8_t* byte;
};

// The rows LOADPREFERENCES reads in one loop, each keeping its current value as the default when
// the key is absent.
const IntPref* int_prefs(size_t* count) {
    static const IntPref table[] = {
        {PK_ANSICONV, nullptr, &PREFS.ansi_convert},
        {PK_AUTOUPDATETIME, &PREFS.auto_update_time, nullptr},
        {PK_INCLUDENULLS, &PREFS.include_nulls, nullptr},
        {PK_OLEAUTOUPDATE, &PREFS.ole_auto_update, nullptr},
        {PK_MMERGENOCLOSE, &PREFS.mail_merge_no_close, nullptr},
        {PK_FORMPRINTNOCLOSE, &PREFS.form_print_no_close, nullptr},
        {PK_OMITEXTLEADING, &PREFS.omit_ext_leading, nullptr},
        {PK_USECM, nullptr, &PREFS.metric},
    };
    *count = sizeof table / sizeof table[0];
    return table;
}

// Integers written as they are held.
const IntPref* plain_ints(size_t* count) {
    // write_form checks these rows before its switch, so any key listed here is written as the
    // decimal of its word or byte and never reaches the switch.
    static const IntPref table[] = {
        {PK_CALCS, nullptr, &PREFS.calcs},
        {PK_ANSICONV, nullptr, &PREFS.ansi_convert},
        {PK_AUTOUPDATETIME, &PREFS.auto_update_time, nullptr},
        {PK_INCLUDENULLS, &PREFS.include_nulls, nullptr},
        {PK_OLEAUTOUPDATE, &PREFS.ole_auto_update, nullptr},
        {PK_MMERGENOCLOSE, &PREFS.mail_merge_no_close, nullptr},
        {PK_FORMPRINTNOCLOSE, &PREFS.form_print_no_close, nullptr},
        {PK_OMITEXTLEADING, &PREFS.omit_ext_leading, nullptr},
        {PK_USECM, nullptr, &PREFS.metric},
        {PK_TABLEGRID, &TABLEGRID, nullptr},
        {PK_EDITFONT, &PREFS.edit_font, nullptr},
        {PK_EDITATTR, &PREFS.edit_attr, nullptr},
        {PK_EXTFILEDISP, &PREFS.ext_file_display, nullptr},
        {PK_OUTPUTWINDOW, &OUTPUTWINDOWPREF, nullptr},
        {PK_CLOSECOMMSERROR, &PREFS.close_comms_error, nullptr},
        {PK_DEBUG, &PREFS.debug, nullptr},
        {PK_EDITORTAB, &PREFS.editor_tab, nullptr},
        {PK_CTL3D, &PREFS.ctl3d, nullptr},
    };
    *count = sizeof table / sizeof table[0];
    return table;
}

// The delimiters as decimal codes of up to four characters, and back (a
// code above 255 ends the list).
uint16_t chars_to_codes(const char* chars, char* out) {
    // Each of up to four characters becomes its unsigned decimal code, so the two characters comma
    // and double quote give "44,34"; out must hold the whole text and the length is returned.
    std::vector<std::string> parts;
    for (int i = 0; i < 4 && chars[i]; ++i) parts.push_back(std::to_string(uint8_t(chars[i])));
    std::string s = join(parts);
    std::strcpy(out, s.c_str());
    return uint16_t(s.size());
}

// The reverse: "44,34" gives two characters; reading stops at the first code outside 0..255 or
// after four, and a field that strtol reads as 0 stores a zero byte that ends the text there; out
// needs room for five bytes.
uint16_t codes_to_chars(const char* codes, char* out) {
    uint16_t n = 0;
    for (const std::string& f : numbers_of(codes ? codes : "")) {
        long v = std::strtol(f.c_str(), nullptr, 10);
        if (v > 255 || v < 0 || n >= 4) break;
        out[n++] = char(v);
    }
    out[n] = 0;
    return n;
}

// Declared ahead so WRITESETTING inside the extern "C" block can call it; it is defined in the
// later unnamed namespace of this file.
std::string write_form(uint16_t key);

// The property names of the application, Printer and Comms objects that
// have a key.
struct PropertyKey {
    // Maps a property name to the settings key that holds its value.
    const char* property;
    uint16_t key;
};
// Several names share one key, such as FileHandlesMaxOpen and FileHandlesTotal on PK_FILES, so
// saving either one writes the whole key with both numbers.
constexpr PropertyKey kPropertyKeys[] = {
    {"NumericFormat", PK_NUMERIC},
    {"DateFormat", PK_DATE},
    {"TimeFormat", PK_TIME},
    {"DecimalPointSeparator", PK_DECIMAL},
    {"ThousandsSeparator", PK_THOUSAND},
    {"CurrencySymbol", PK_CURRENCY},
    {"CurrencySymbolPosition", PK_TRAILCURRENCY},
    {"StartDirectory", PK_START},
    {"BufferCount", PK_BUFFERS},
    {"ODBCBufferCount", PK_ODBCBUFFERCOUNT},
    {"CalcCount", PK_CALCS},
    {"FileHandlesMaxOpen", PK_FILES},
    {"FileHandlesTotal", PK_FILES},
    {"ANSIConvert", PK_ANSICONV},
    {"AutoUpdateTime", PK_AUTOUPDATETIME},
    {"IncludeNulls", PK_INCLUDENULLS},
    {"OLEAutoUpdate", PK_OLEAUTOUPDATE},
    {"MailMergeClose", PK_MMERGENOCLOSE},
    {"FormPrintClose", PK_FORMPRINTNOCLOSE},
    {"DataViewStyle", PK_USEDISPLAYFONT},
    {"TableViewGrid", PK_TABLEGRID},
    {"EditFont", PK_EDITFONT},
    {"EditColor", PK_EDITATTR},
    {"EditSelection", PK_EDITATTR},
    {"QueryShowExternalData", PK_EXTFILEDISP},
    {"UtilityOutputDestination", PK_OUTPUTWINDOW},
    {"CloseOnError", PK_CLOSECOMMSERROR},
    {"EnforceDataConsistency", PK_QUERYEDC},
    {"QueryOptimizer", PK_QUERYOPTIMIZE},
    {"MessageConfirmation", PK_MESSAGES},
    {"MessageBell", PK_MESSAGES},
    {"DisplayFont", PK_DISPLAYFONT},
    {"EditorTabWidth", PK_EDITORTAB},
    {"ProgramColors", PK_PROGRAMCOLORS},
    {"ProgramInsertReturns", PK_INSERTRETURNS},
    {"ProgramSaveAsText", PK_SAVEPROGRAMASTEXT},
    {"ImagePrintMode", PK_IMAGEPRINT},
    {"ShowToolTips", PK_SHOWTOOLTIPS},
    {"HelpButtons", PK_HELPBUTTONS},
    {"SelectionBar", PK_PANEL},
    {"StatusBar", PK_PANEL},
    {"IconBarState", PK_ICONBAR},
    {"InitialMDIMode", PK_INTERFACEMODE},
    {"Ctl3d", PK_CTL3D},
};

SUBHEAP g_template_heap = 0;

// A backslash or a colon anywhere counts, so "C:X.QXF" has a directory and "X.QXF" does not.
bool path_has_dir(const std::string& p) {
    return p.find_first_of("\\:") != std::string::npos;
}

// The text after the last backslash or colon, so "C:\T\A.QXF" gives "A.QXF"; a text without either
// comes back whole.
std::string file_part(const std::string& p) {
    size_t cut = p.find_last_of("\\:");
    return cut == std::string::npos ? p : p.substr(cut + 1);
}

// An empty directory stays empty, so joining it with a name gives the bare name rather than
// "\name".
std::string with_slash(std::string d) {
    if (!d.empty() && d.back() != '\\') d += '\\';
    return d;
}

// The list is set up on first use, while its node_size is still zero, with zero-filled nodes on
// the main heap; each entry goes at the end, with both texts cut to their fields, and null comes
// back if set-up or the add fails.
TEMPLATEENTRY* new_template(const std::string& description, const std::string& path) {
    if (!TEMPLATELIST.node_size && LISTINIT(&TEMPLATELIST, sizeof(TEMPLATEENTRY), LIST_ZEROFILL, MAINHEAP))
        return nullptr;
    LISTNODE* node = nullptr;
    if (LISTADDNODE(&TEMPLATELIST, nullptr, TEMPLATELIST.last, &node) || !node) return nullptr;
    auto* e = reinterpret_cast<TEMPLATEENTRY*>(node);
    copy_text(e->description, sizeof e->description, description);
    copy_text(e->path, sizeof e->path, path);
    return e;
}

}  // namespace

extern "C" {

// The print and display fonts start as 10-point and 8-point defaults; reset_prefs restores the
// same two.
FONTSPEC PRINTFONT = default_font("Courier New", 10);
FONTSPEC DISPLAYFONT = default_font("MS Sans Serif", 8);
LISTHEAD TEMPLATELIST = {};
// 67 bytes, the same limit the directory settings are read with elsewhere in this file.
char TEMPLATEDIR[67] = {};
// Three lists that SAVEMRULISTS writes in order under the file, TX and PG first keys.
MRULIST RECENTFILES[3] = {};

// Numbers 0 to 14 select a colour, and any other number gives entry 0; PARSEPROGRAMCOLORS keeps
// its stored numbers within that range.
COLORREF FIFTEENCOLOUR(uint16_t number) {
    static const COLORREF table[15] = {
        RGB(0, 0, 0),     RGB(255, 0, 0),     RGB(0, 255, 0),     RGB(0, 0, 255),   RGB(0, 255, 255),
        RGB(255, 255, 0), RGB(255, 0, 255),   RGB(192, 192, 192), RGB(128, 128, 128), RGB(128, 0, 0),
        RGB(0, 128, 0),   RGB(0, 0, 128),     RGB(0, 128, 128),   RGB(128, 128, 0), RGB(128, 0, 128),
    };
    return number < 15 ? table[number] : table[0];
}

// A non-empty PK_USEDISPLAYFONT value marks the copy as done, so nothing happens and 0 comes back;
// otherwise the marker is written as "1" first and every key of the old section is copied under
// the same name.
uint16_t MIGRATESETTINGS(void) {
    char marker[20] = {};
    GETPROFS(QXSEC_MAIN, PK_USEDISPLAYFONT, "", marker, sizeof marker);
    if (marker[0]) return 0;
    std::vector<char> keys(4000, '\0');
    // With a null key name GetPrivateProfileString lists the section's key names, each ending in a
    // zero and the list ending in an empty name; n, the length of that list, is what the function
    // returns.
    uint32_t n = GetPrivateProfileString("Quaxel", nullptr, "", keys.data(), uint32_t(keys.size()), "QUAXEL.INI");
    WRITEPROFS(QXSEC_MAIN, PK_USEDISPLAYFONT, "1");
    std::vector<char> value(4000, '\0');
    for (const char* k = keys.data(); *k; k += std::strlen(k) + 1) {
        GetPrivateProfileString("Quaxel", k, "", value.data(), uint32_t(value.size()), "QUAXEL.INI");
        WRITEPROFSN(QXSEC_MAIN, k, value.data());
    }
    return uint16_t(n);
}

// With sharing on, open 20 and total 20 become total 28 (spare 8); if only 20 handles are granted,
// open becomes 20 - 8*20/28 = 15 and total 20, which keeps the spare in the same proportion.
void SETFILELIMITS(uint16_t open, uint16_t total) {
    // At least five open files, and total is kept at least one above open.
    if (open < 5) open = 5;
    if (total < open) total = uint16_t(open + 1);
    const bool sharing = SHARINGMODE != SHARING_SINGLE;
    if (sharing && total < open + 8) total = uint16_t(open + 8);
    const uint16_t spare = uint16_t(total - open);
    if (total > 15) {
        // Five more handles than total are asked for, at most 255, and five are taken back off the
        // count granted; the limits change only when that count falls below total.
        uint16_t asked = uint16_t(total + 5 > 255 ? 255 : total + 5);
        int granted = int(SetHandleCount(asked)) - 5;
        if (granted < total) {
            // At least one handle is counted even when the request yields five or fewer.
            if (granted < 1) granted = 1;
            if (sharing)
                open = uint16_t(granted - unsigned(spare) * unsigned(granted) / total);
            else
                open = uint16_t(granted - 1);
            total = uint16_t(granted);
        }
    }
    PREFS.files_open = open;
    PREFS.files_total = total;
}

// "Arial,12,1,34,0" sets the face to "Arial", size 12, the low bit of 1 as the print flag, pitch
// and family 34 and character set 0; which nonzero selects the display font, and a null text
// changes nothing.
void PARSEFONTSPEC(const char* text, uint16_t which) {
    if (!text) return;
    FONTSPEC& f = which ? DISPLAYFONT : PRINTFONT;
    std::string s = text;
    size_t pos = s.find(',');
    copy_text(f.font.lfFaceName, sizeof f.font.lfFaceName, s.substr(0, pos));
    // The further fields end at a blank or a comma; parsing stops at the first
    // missing one.
    std::vector<std::string> fields = numbers_of(pos == std::string::npos ? "" : s.substr(pos + 1));
    for (size_t i = 0; i < fields.size() && i < 4; ++i) {
        long v = std::strtol(fields[i].c_str(), nullptr, 10);
        switch (i) {
            case 0:
                f.size = uint16_t(v);
                // Only the display font gets a height from its size, in screen pixels: 12 points
                // at 96 per inch gives -16.
                if (which) f.font.lfHeight = int32_t(-(long(f.size) * screen_ppi() / 72));
                break;
            case 1:
                // The flag field is kept only for the print font; for the display font it is read
                // and dropped.
                if (!which) f.flag = uint16_t(v & 1);
                break;
            case 2: f.font.lfPitchAndFamily = uint8_t(v); break;
            default: f.font.lfCharSet = uint8_t(v); break;
        }
    }
    if (!which) return;
    // The face the device chose replaces the one asked for.
    if (HFONT font = CreateFontIndirect(&f.font)) {
        if (HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr)) {
            HGDIOBJ old = SelectObject(ic, font);
            char chosen[32] = {};
            if (GetTextFace(ic, sizeof chosen, chosen) > 0) copy_text(f.font.lfFaceName, 32, chosen);
            SelectObject(ic, old);
            DeleteDC(ic);
        }
        DeleteObject(font);
    }
}

// Writes the same five fields PARSEFONTSPEC reads, with the flag always 0 for the display font;
// out needs 80 bytes, and a formatting error gives 0.
uint16_t FORMATFONTSPEC(const FONTSPEC* f, uint16_t which, char* out) {
    int n = std::snprintf(out, 80, "%s,%u,%u,%u,%u", f->font.lfFaceName, unsigned(f->size),
                          unsigned(which ? 0 : f->flag), unsigned(f->font.lfPitchAndFamily),
                          unsigned(f->font.lfCharSet));
    return uint16_t(n < 0 ? 0 : n);
}

// Up to four numbers fill the margins in order; fields not given keep their values, each field is
// cut to 44 characters before strtod, and text that is not a number gives 0.0.
void PARSEMARGINS(const char* text) {
    std::vector<std::string> fields = numbers_of(text ? text : "");
    for (size_t i = 0; i < fields.size() && i < 4; ++i) {
        std::string f = fields[i].substr(0, 44);
        PREFS.margins[i] = std::strtod(f.c_str(), nullptr);
    }
}

// Writes the four margins in shortest %g form, so 1, 0.5, 1, 1 gives "1,0.5,1,1"; out must hold
// the whole text.
uint16_t FORMATMARGINS(const double* m, char* out) {
    std::vector<std::string> parts;
    for (int i = 0; i < 4; ++i) {
        char b[32];
        std::snprintf(b, sizeof b, "%g", m[i]);
        parts.push_back(b);
    }
    std::string s = join(parts);
    std::strcpy(out, s.c_str());
    return uint16_t(s.size());
}

// "11,20,-3" sets the first three entries to 11, 14 and 0 and leaves the fourth as it was.
void PARSEPROGRAMCOLORS(const char* text) {
    std::vector<std::string> fields = numbers_of(text ? text : "");
    for (size_t i = 0; i < fields.size() && i < 4; ++i) {
        long v = std::strtol(fields[i].c_str(), nullptr, 10);
        // A number beyond the table is clamped to its last colour.
        PROGRAMCOLORS[i] = uint8_t(v < 0 ? 0 : v > 14 ? 14 : v);
    }
}

// Writes the four entries in the order PARSEPROGRAMCOLORS reads them; out needs 32 bytes.
uint16_t FORMATPROGRAMCOLORS(char* out) {
    int n = std::snprintf(out, 32, "%u,%u,%u,%u", PROGRAMCOLORS[0], PROGRAMCOLORS[1], PROGRAMCOLORS[2],
                          PROGRAMCOLORS[3]);
    return uint16_t(n);
}

// National settings come first, and keys of the main section then override them; most reads pass
// the current value as the default, so an absent key keeps it. A bad number or date format, a
// failed cache resize and errors from LOADTEMPLATES are raised rather than returned.
uint16_t LOADPREFERENCES(void) {
    // The settings are read together, as one reading of each file.
    qxplat::ProfileReadBatch read_together;
    CLEARPROF();
    // National formats of WIN.INI.
    GETDEFDATEFORMAT(&PREFS.date_format);
    NUMSEPS& seps = MAINSESSION->seps;
    {
        // The current decimal point is the default, and an empty or blank answer keeps it; the
        // thousands separator has no default, so an absent key keeps its current value.
        char d[2] = {seps.decimal, 0};
        take_char(&seps.decimal, read_intl(1803, d, 2), true);
        take_char(&seps.thousands, read_intl(1804, "", 2), false);
        // The currency symbol is held in OEM characters and the profile holds ANSI, so the default
        // is converted to ANSI and the answer back to OEM; size 6 allows five characters.
        std::string currency = read_intl(1805, to_ansi(seps.currency).c_str(), 6);
        copy_text(seps.currency, sizeof seps.currency, to_oem(currency));
        // The stored "0" means metric, so the default is inverted from the current flag: metric 1
        // gives default "0", which keeps it at 1.
        std::string measure = read_intl(1812, PREFS.metric ? "0" : "1", 4);
        PREFS.metric = measure == "0" ? 1 : 0;
        // A currency position of 1 or 3 puts the symbol after the number; any other value puts it
        // before.
        long icurrency = std::strtol(read_intl(1808, "0", 4).c_str(), nullptr, 10);
        seps.currency_after = (icurrency == 1 || icurrency == 3) ? 1 : 0;
        PREFS.number_format.dec_digits = uint8_t(std::strtol(read_intl(1810, "2", 4).c_str(), nullptr, 10));
    }
    // Numbers, times and dates.
    {
        // The current number format, written out as text, is the default, so an absent key parses
        // back to the same format; a text the parser rejects is raised with the text as insert.
        char held[32] = {};
        FILENFORMTEXT(&PREFS.number_format, &seps, held);
        std::string text = read(PK_NUMERIC, held, 23);
        if (uint16_t e = FILEPARSENFORM(text.c_str(), &PREFS.number_format)) raise_error(text.c_str(), e);
        MAINSESSION->num_format = &PREFS.number_format;
    }
    // Time and date are parsed from separate keys, starting from the same format with DF_TIME set
    // and cleared; the date then takes the time's separator and time flags, with DF_TIME cleared,
    // so the time half of PREFS.date_format comes from PK_TIME.
    DATEFORMAT time = PREFS.date_format;
    time.tflags |= DF_TIME;
    parse_date(read(PK_TIME, date_picture(time).c_str(), 14), &time);
    DATEFORMAT date = PREFS.date_format;
    date.tflags &= uint8_t(~DF_TIME);
    parse_date(read(PK_DATE, date_picture(date).c_str(), 14), &date);
    date.tsep = time.tsep;
    date.tflags = uint8_t(time.tflags & ~DF_TIME);
    PREFS.date_format = date;
    MAINSESSION->date_format = &PREFS.date_format;
    // These main-section keys default to "", so they override the national values only when
    // present.
    take_char(&seps.decimal, read(PK_DECIMAL, "", 2), true);
    take_char(&seps.thousands, read(PK_THOUSAND, "", 2), false);
    {
        std::string currency = read(PK_CURRENCY, to_ansi(seps.currency).c_str(), 6);
        copy_text(seps.currency, sizeof seps.currency, to_oem(currency));
    }
    // The delimiters of text exchange.
    struct Sep {
        uint16_t key;
        char* chars;
    } seps3[] = {{PK_FIELDSEP, PREFS.field_sep}, {PK_RECORDSEP, PREFS.record_sep}, {PK_QUOTES, PREFS.quotes}};
    // Each delimiter's current characters, written as codes, are the default; size 16 allows
    // fifteen characters of codes.
    for (Sep& s : seps3) {
        char codes[32] = {};
        chars_to_codes(s.chars, codes);
        codes_to_chars(read(s.key, codes, 16).c_str(), s.chars);
    }
    // The quote flag is only ever set here, never cleared, when quote characters are present.
    if (PREFS.quotes[0]) PREFS.quote_flag = 1;
    copy_text(PREFS.start_dir, sizeof PREFS.start_dir, to_oem(read(PK_START, to_ansi(PREFS.start_dir).c_str(), 67)));
    // Memory and files.
    if (int32_t pages = read_int(PK_BUFFERS, PREFS.buffers); pages > 0 && MAINSESSION->cache) {
        auto* cache = static_cast<BLOCKCACHE*>(MAINSESSION->cache);
        uint16_t e = BLKRESIZECACHE(&cache, uint16_t(pages));
        MAINSESSION->cache = cache;
        if (e) raise_error(nullptr, QXERRTOERR(e));
        PREFS.buffers = uint16_t(pages);
    }
    if (std::string odbc = read(PK_ODBCBUFFERCOUNT, "", 22); !odbc.empty())
        PREFS.odbc_buffers = uint32_t(std::strtoul(odbc.c_str(), nullptr, 10));
    PREFS.calcs = uint8_t(read_int(PK_CALCS, PREFS.calcs));
    {
        // "30,40" sets open 30 and total 40; an empty part keeps the current value, and
        // SETFILELIMITS then enforces its minimums and the handles granted.
        std::string files = read(PK_FILES, "", 67);
        uint16_t open = PREFS.files_open, total = PREFS.files_total;
        size_t comma = files.find(',');
        std::string first = files.substr(0, comma);
        if (!first.empty()) open = uint16_t(std::strtol(first.c_str(), nullptr, 10));
        if (comma != std::string::npos) {
            std::vector<std::string> rest = numbers_of(files.substr(comma + 1));
            if (!rest.empty()) total = uint16_t(std::strtol(rest[0].c_str(), nullptr, 10));
        }
        SETFILELIMITS(open, total);
    }
    size_t n = 0;
    const IntPref* ints = int_prefs(&n);
    for (size_t i = 0; i < n; ++i) {
        if (ints[i].word) *ints[i].word = uint16_t(read_int(ints[i].key, *ints[i].word));
        if (ints[i].byte) *ints[i].byte = uint8_t(read_int(ints[i].key, *ints[i].byte));
    }
    // This only sets the display-font view bit on the current and frame windows; it never clears
    // it.
    if (read_int(PK_USEDISPLAYFONT, 0)) {
        if (CURWINDOW) CURWINDOW->view |= WCV_DISPLAY_FONT;
        if (FRAMECONTEXT) FRAMECONTEXT->view |= WCV_DISPLAY_FONT;
    }
    // These reads default to 1 rather than to the current value, so an absent key resets them to
    // 1; the same holds for the output window, close-on-error and debug below.
    TABLEGRID = uint16_t(read_int(PK_TABLEGRID, 1));
    PREFS.edit_font = uint16_t(read_int(PK_EDITFONT, 1));
    PREFS.edit_attr = uint16_t(read_int(PK_EDITATTR, PREFS.edit_attr));
    PREFS.ext_file_display = uint16_t(read_int(PK_EXTFILEDISP, PREFS.ext_file_display));
    qx::exchange::g_external_display = PREFS.ext_file_display != 0;
    // The stored position overrides the one taken from the national setting above.
    seps.currency_after = uint8_t(read_int(PK_TRAILCURRENCY, seps.currency_after));
    OUTPUTWINDOWPREF = uint16_t(read_int(PK_OUTPUTWINDOW, 1));
    PREFS.close_comms_error = uint16_t(read_int(PK_CLOSECOMMSERROR, 1));
    // Only the EDC and optimizer bits are replaced, off when their keys are absent; other query
    // bits are kept.
    QUERYOPTIONS = uint8_t((QUERYOPTIONS & ~(QOPT_EDC | QOPT_OPTIMIZE)) |
                           (read_int(PK_QUERYEDC, 0) ? QOPT_EDC : 0) |
                           (read_int(PK_QUERYOPTIMIZE, 0) ? QOPT_OPTIMIZE : 0));
    {
        // One number holds both halves: 65539 gives options 3 in the low 16 bits and bells 1 in
        // the high 16, which is why MessageConfirmation and MessageBell share this key.
        std::string messages = read(PK_MESSAGES, "", 67);
        uint32_t m = messages.empty() ? 0 : uint32_t(std::strtoul(messages.c_str(), nullptr, 10));
        MESSAGEOPTIONS = uint16_t(m & 0xFFFF);
        MESSAGEBELLS = uint16_t(m >> 16);
    }
    PREFS.debug = uint16_t(read_int(PK_DEBUG, 1));
    {
        // Up to eleven comma-separated numbers, with the current values as the default; values not
        // given are kept.
        std::vector<std::string> held;
        for (int32_t v : PREFS.comm) held.push_back(std::to_string(v));
        std::vector<std::string> got = numbers_of(read(PK_COMM, join(held).c_str(), 67));
        for (size_t i = 0; i < got.size() && i < 11; ++i) PREFS.comm[i] = int32_t(std::strtol(got[i].c_str(), nullptr, 10));
    }
    // Size 29 allows 28 characters, converted from ANSI to OEM as the currency is.
    copy_text(PREFS.dial, sizeof PREFS.dial, to_oem(read(PK_DIAL, to_ansi(PREFS.dial).c_str(), 29)));
    copy_text(PREFS.modem_init, sizeof PREFS.modem_init,
              to_oem(read(PK_COMINIT, to_ansi(PREFS.modem_init).c_str(), 29)));
    PARSEMARGINS(read(PK_MARGINS, "", 67).c_str());
    {
        // Text margins are held one less than written, so a stored 1 becomes 0; write_form adds
        // the 1 back.
        std::vector<std::string> got = numbers_of(read(PK_TEXTMARGINS, "", 67));
        for (size_t i = 0; i < got.size() && i < 4; ++i)
            PREFS.text_margins[i] = int16_t(std::strtol(got[i].c_str(), nullptr, 10) - 1);
    }
    if (std::string font = read(PK_FONT, "", 67); !font.empty()) PARSEFONTSPEC(font.c_str(), 0);
    if (std::string font = read(PK_DISPLAYFONT, "", 67); !font.empty()) SETDISPLAYFONT(font.c_str());
    PREFS.editor_tab = uint16_t(read_int(PK_EDITORTAB, PREFS.editor_tab));
    if (std::string colours = read(PK_PROGRAMCOLORS, "", 67); !colours.empty()) PARSEPROGRAMCOLORS(colours.c_str());
    PROGRAMOPTIONS = uint16_t((PROGRAMOPTIONS & ~3) | (read_int(PK_INSERTRETURNS, 1) ? 1 : 0) |
                              (read_int(PK_SAVEPROGRAMASTEXT, 0) ? 2 : 0));
    // File associations: existing ones are never changed.
    {
        // Only the first key of the edition's list is checked; when it is empty every entry for
        // that edition is written, and existing values are never rewritten.
        struct Assoc {
            uint16_t key;
            const char* ext;
        };
        const bool runtime = EDITION & EDITION_RUNTIME;
        const Assoc runtime_assoc[] = {{1751, ".QXR"}};
        const Assoc full_assoc[] = {{1750, ".QXP"}, {1752, ".QXV"}, {1753, ".QXF"}};
        char present[80] = {};
        GETPROFS(QXSEC_EXTENSIONS, runtime ? 1751 : 1750, "", present, sizeof present);
        if (!present[0]) {
            if (runtime)
                for (const Assoc& a : runtime_assoc) WRITEPROFS(QXSEC_EXTENSIONS, a.key, (std::string("QX30.EXE ^") + a.ext).c_str());
            else
                for (const Assoc& a : full_assoc) WRITEPROFS(QXSEC_EXTENSIONS, a.key, (std::string("QX30.EXE ^") + a.ext).c_str());
        }
    }
    // A missing or unknown letter gives mode -1.
    PREFS.image_print = image_print_mode(read(PK_IMAGEPRINT, "", 255));
    SHOWTOOLTIPS(read_int(PK_SHOWTOOLTIPS, 1) ? 1 : 0);
    // The help-button mode is applied only when the frame window exists; without one this key is
    // not read.
    if (HWNDFRAME) SETHELPBUTTONMODE(HWNDFRAME, read_int(PK_HELPBUTTONS, 1) ? 1 : 0);
    // PARSEREADERSPEC looks up bare library names in this directory, so a reader spec parsed
    // before this runs sees the previous value.
    copy_text(PREFS.filters_dir, sizeof PREFS.filters_dir, read(PK_FILTERSDIR, "", 67));
    // The channels read the conversion switch themselves.
    qx::interp::g_channels.ansi_convert = PREFS.ansi_convert != 0;
    // In the code shown LOADTEMPLATES always returns 0, so failures reach the caller as raised
    // errors.
    return LOADTEMPLATES();
}

uint16_t LOADMRULIST(MRULIST* list, uint16_t first_key, uint16_t kind) {
    // A kind of 0 passes 1 as the last argument, and any other kind passes 0.
    return QXGETMRU(list, first_key, MAINHEAP, kind == 0 ? 1 : 0);
}

void SAVEMRULISTS(void) {
    // The runtime edition never writes its recent-file lists.
    if (EDITION & EDITION_RUNTIME) return;
    const uint16_t keys[3] = {PK_MRUFILE1, PK_TXMRUFILE1, PK_PGMRUFILE1};
    for (int i = 0; i < 3; ++i) QXSAVEMRU(&RECENTFILES[i], keys[i]);
}

// "3, IMGTIF.DLL, Tif" under key "TIF" stores extension "TIF", id 3, the library with a directory
// put in front, and prefix "Tif"; leading blanks of a field are skipped but trailing ones stay.
void PARSEREADERSPEC(const char* key, const char* value, void* record) {
    auto* r = static_cast<uint8_t*>(record);
    std::memset(r, 0, IMAGEREADER_SIZE);
    std::strncpy(reinterpret_cast<char*>(r + IR_EXTENSION), key, 4);
    std::string v = value ? value : "";
    std::vector<std::string> fields;
    size_t at = 0;
    // Three fields are taken at commas; after the last comma the remaining fields come out empty,
    // and anything after a third comma is ignored.
    for (int i = 0; i < 3; ++i) {
        size_t start = v.find_first_not_of(' ', at);
        size_t end = start == std::string::npos ? std::string::npos : v.find(',', start);
        fields.push_back(start == std::string::npos ? "" : v.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            at = v.size();
        } else {
            at = end + 1;
        }
    }
    // A missing or empty field raises before any field is stored.
    for (const std::string& f : fields)
        if (f.empty()) raise_error(nullptr, qx::msg::kInvalidArgumentToFunction);
    const uint16_t id = uint16_t(std::strtol(fields[0].c_str(), nullptr, 10));
    // The id goes in as two bytes, low byte first.
    r[IR_ID] = uint8_t(id);
    r[IR_ID + 1] = uint8_t(id >> 8);
    // A bare library name is found in FiltersDir or else beside the program,
    // never along the search path; a path that does not fit is refused.
    std::string library = fields[1];
    if (!path_has_dir(library)) {
        std::string dir = PREFS.filters_dir;
        if (dir.empty()) {
            char program[260] = {};
            // Without FiltersDir the directory is the one holding the running program, the part
            // before the last backslash or colon.
            GetModuleFileName(0, program, sizeof program);
            std::string p = program;
            size_t cut = p.find_last_of("\\:");
            dir = cut == std::string::npos ? "" : p.substr(0, cut);
        }
        library = with_slash(dir) + library;
    }
    // More than 78 characters, directory included, is refused with at most 80 of them as insert.
    if (library.size() > 78) raise_error(library.substr(0, 80).c_str(), qx::msg::kNameTooLong);
    std::strncpy(reinterpret_cast<char*>(r + IR_LIBRARY), library.c_str(), IR_LIBRARY_SIZE - 1);
    std::strncpy(reinterpret_cast<char*>(r + IR_PREFIX), fields[2].c_str(), 16);
}

// Each key of the readers section is parsed and registered in turn; registration result -2 raises
// a memory error, and any other nonzero result raises with "KEY: result" as insert, so readers
// registered before the failure stay registered.
uint16_t LOADIMAGEREADERS(void) {
    char keys[322] = {};
    GETPROFSN(QXSEC_EXTERNALREADERS, nullptr, "", keys, sizeof keys);
    for (const char* k = keys; *k; k += std::strlen(k) + 1) {
        char value[128] = {};
        GETPROFSN(QXSEC_EXTERNALREADERS, k, "", value, sizeof value);
        IMAGEREADER reader{};
        PARSEREADERSPEC(k, value, &reader);
        int16_t r = REGISTERREADER(&reader);
        if (r == -2) raise_error(nullptr, qx::msg::kInsufficientMemory);
        if (r) {
            std::string insert = std::string(k) + ": " + std::to_string(r);
            raise_error(insert.c_str(), qx::msg::kProblemReadingExternalFile);
        }
    }
    return 0;
}

// The name is taken as relative to TEMPLATEDIR; a path already in the list, compared ignoring
// case, is skipped, and a memory failure is reported with ERRORBOX rather than raised.
void ADDTEMPLATEFILE(const char* name) {
    std::string path = with_slash(TEMPLATEDIR) + name;
    for (LISTNODE* n = TEMPLATELIST.first; n; n = n->next)
        if (STRCOMPAREI(reinterpret_cast<TEMPLATEENTRY*>(n)->path, path.c_str()) == 0) return;
    if (!new_template(name, path)) ERRORBOX(nullptr, qx::msg::kInsufficientMemory);
}

// The key is the bare file name when the file lies in TEMPLATEDIR and the full path otherwise, so
// with TEMPLATEDIR "C:\T" the path "C:\T\A.QXF" is written under "A.QXF", which LOADTEMPLATES
// joins back to the same path.
void WRITETEMPLATE(const TEMPLATEENTRY* entry) {
    if (!entry || !entry->path[0]) return;
    std::string path = entry->path;
    std::string dir = path.substr(0, path.size() - file_part(path).size());
    std::string key = STRCOMPAREI(with_slash(dir).c_str(), with_slash(TEMPLATEDIR).c_str()) == 0 ? file_part(path) : path;
    // With no description the file name is written as the value.
    std::string description = entry->description[0] ? entry->description : file_part(path);
    WRITEPROFSN(QXSEC_TEMPLATE, key.c_str(), description.c_str());
}

// Unlike ADDTEMPLATEFILE, this adds without checking for a path already listed, then writes the
// entry at once.
void ADDTEMPLATE(const char* path, const char* description) {
    TEMPLATEENTRY* e = new_template(description ? description : "", path ? path : "");
    if (!e) raise_error(nullptr, qx::msg::kInsufficientMemory);
    WRITETEMPLATE(e);
}

// The "Directory" key gives TEMPLATEDIR; every other key is a template, made relative to that
// directory unless it has one of its own, with its value, at most 29 characters, or else the file
// name as description.
uint16_t LOADTEMPLATES(void) {
    char dir[67] = {};
    GETPROFSN(QXSEC_TEMPLATE, "Directory", "", dir, sizeof dir);
    copy_text(TEMPLATEDIR, sizeof TEMPLATEDIR, dir);
    std::vector<char> keys(1024, '\0');
    GETPROFSN(QXSEC_TEMPLATE, nullptr, "", keys.data(), uint16_t(keys.size()));
    for (const char* k = keys.data(); *k; k += std::strlen(k) + 1) {
        if (STRCOMPAREI(k, "Directory") == 0) continue;
        char value[30] = {};
        GETPROFSN(QXSEC_TEMPLATE, k, "", value, sizeof value);
        std::string key = k;
        std::string path = path_has_dir(key) ? key : with_slash(TEMPLATEDIR) + key;
        if (!new_template(value[0] ? value : file_part(key), path))
            ERRORBOX(nullptr, qx::msg::kInsufficientMemory);
    }
    // A trailing backslash is dropped except from a short root such as "C:\".
    if (TEMPLATEDIR[0]) {
        size_t len = std::strlen(TEMPLATEDIR);
        if (len > 3 && TEMPLATEDIR[len - 1] == '\\') TEMPLATEDIR[len - 1] = 0;
        char here[80] = {};
        PATHCURDIR(here);
        // A directory that cannot be entered is forgotten, so the scan is skipped and later
        // templates are keyed by full path.
        if (PATHCHANGEDIR(TEMPLATEDIR)) {
            TEMPLATEDIR[0] = 0;
        } else {
            char pattern[16] = {};
            QXLOADOEMSTRING(21201, pattern, sizeof pattern);
            DosFindData found{};
            // Files found are added through ADDTEMPLATEFILE, which skips those already listed from
            // the settings, and the previous current directory is restored afterwards.
            for (uint16_t e = dos_find_first(pattern[0] ? pattern : "*.QXF", 0, &found); !e;
                 e = dos_find_next(&found))
                ADDTEMPLATEFILE(found.name);
            dos_find_close(&found);
            PATHCHANGEDIR(here);
        }
    }
    return 0;
}

// Only the "\x01" sentinel suppresses the write; an empty text is still written, as for an absent
// thousands separator.
void WRITESETTING(uint16_t key) {
    std::string value = write_form(key);
    if (value == "\x01") return;  // not written
    write(key, value);
}

// The name string is cut at its first comma and matched without case against the property table,
// the first match winning; 65 means the write failed and kCantSavePropertySetting means no name
// matched.
uint16_t SAVEPROPERTYSETTING(uint16_t property_name_id) {
    char name[64] = {};
    QXLOADSTRING(property_name_id, name, sizeof name);
    std::string n = name;
    if (size_t comma = n.find(','); comma != std::string::npos) n.resize(comma);
    for (const PropertyKey& p : kPropertyKeys)
        if (STRCOMPAREI(p.property, n.c_str()) == 0) {
            g_write_failed = false;
            WRITESETTING(p.key);
            return g_write_failed ? 65 : 0;
        }
    return qx::msg::kCantSavePropertySetting;
}

// The flag is cleared first, so 65 reports a failure in this run only.
uint16_t SAVEALLPROPERTYSETTINGS(void) {
    g_write_failed = false;
    WRITEALLSETTINGS();
    return g_write_failed ? 65 : 0;
}

// Keys not listed here, such as PK_FIELDSEP or PK_PROGRAMCOLORS, are written only when named
// directly.
void WRITEALLSETTINGS(void) {
    static const uint16_t keys[] = {
        PK_ANSICONV,   PK_AUTOUPDATETIME, PK_BUFFERS,     PK_CALCS,        PK_CTL3D,           PK_CURRENCY,
        PK_TRAILCURRENCY, PK_DATE,        PK_DECIMAL,     PK_DISPLAYFONT,  PK_EDITATTR,        PK_EDITFONT,
        PK_EDITORTAB,  PK_QUERYEDC,       PK_FILES,       PK_HELPBUTTONS,  PK_ICONBAR,         PK_IMAGEPRINT,
        PK_INCLUDENULLS, PK_INTERFACEMODE, PK_MESSAGES,   PK_NUMERIC,      PK_ODBCBUFFERCOUNT, PK_OLEAUTOUPDATE,
        PK_INSERTRETURNS, PK_SAVEPROGRAMASTEXT, PK_QUERYOPTIMIZE, PK_EXTFILEDISP, PK_PANEL, PK_SHOWTOOLTIPS,
        PK_START,      PK_TABLEGRID,      PK_THOUSAND,    PK_TIME,         PK_OUTPUTWINDOW,    PK_COMM,
        PK_CLOSECOMMSERROR, PK_DIAL,      PK_COMINIT,     PK_FORMPRINTNOCLOSE, PK_FONT,        PK_MARGINS,
        PK_MMERGENOCLOSE,
    };
    for (uint16_t k : keys) WRITESETTING(k);
}

// A subset of the keys, written in this order.
void WRITESYSTEMSETTINGS(void) {
    static const uint16_t keys[] = {PK_START,       PK_BUFFERS,       PK_ODBCBUFFERCOUNT, PK_CALCS,    PK_FILES,
                                    PK_CURRENCY,    PK_ANSICONV,      PK_INCLUDENULLS,    PK_OLEAUTOUPDATE,
                                    PK_MMERGENOCLOSE, PK_DECIMAL,     PK_THOUSAND,        PK_EDITATTR,
                                    PK_EXTFILEDISP, PK_TRAILCURRENCY, PK_INTERFACEMODE,   PK_EDITORTAB};
    for (uint16_t k : keys) WRITESETTING(k);
}

// Includes PK_USEDISPLAYFONT, which WRITEALLSETTINGS leaves out.
void WRITEDISPLAYSETTINGS(void) {
    for (uint16_t k : {PK_DISPLAYFONT, PK_USEDISPLAYFONT, PK_TABLEGRID, PK_OUTPUTWINDOW, PK_EDITFONT, PK_EDITATTR})
        WRITESETTING(k);
}

// The printer font, margins and the centimetre switch.
void WRITEPAGESETTINGS(void) {
    for (uint16_t k : {PK_FONT, PK_MARGINS, PK_USECM}) WRITESETTING(k);
}

}  // extern "C"

namespace {

// The text of a preference as it is written; "\x01" when it is not written.
std::string write_form(uint16_t key) {
    // Without a session a fixed set of separators stands in, so number and currency texts can
    // still be formed.
    NUMSEPS seps = MAINSESSION ? MAINSESSION->seps : NUMSEPS{'.', ',', 0, "$"};
    char buf[128] = {};
    size_t n = 0;
    const IntPref* ints = plain_ints(&n);
    for (size_t i = 0; i < n; ++i)
        if (ints[i].key == key) return std::to_string(ints[i].word ? *ints[i].word : *ints[i].byte);
    switch (key) {
        case PK_NUMERIC: FILENFORMTEXT(&PREFS.number_format, &seps, buf); return buf;
        case PK_DATE: {
            DATEFORMAT d = PREFS.date_format;
            d.tflags &= uint8_t(~DF_TIME);
            return date_picture(d);
        }
        case PK_TIME: {
            DATEFORMAT t = PREFS.date_format;
            t.tflags |= DF_TIME;
            return date_picture(t);
        }
        case PK_DECIMAL: return std::string(1, seps.decimal);
        case PK_THOUSAND: return seps.thousands ? std::string(1, seps.thousands) : "";
        case PK_CURRENCY: return to_ansi(seps.currency);
        case PK_TRAILCURRENCY: return std::to_string(seps.currency_after);
        case PK_FIELDSEP: chars_to_codes(PREFS.field_sep, buf); return buf;
        case PK_RECORDSEP: chars_to_codes(PREFS.record_sep, buf); return buf;
        case PK_QUOTES: chars_to_codes(PREFS.quotes, buf); return buf;
        case PK_START: return to_ansi(PREFS.start_dir);
        // A count of zero is not written at all, so the stored value stays as it was; the ODBC
        // count below works the same way.
        case PK_BUFFERS: return PREFS.buffers ? std::to_string(PREFS.buffers) : "\x01";
        case PK_ODBCBUFFERCOUNT: return PREFS.odbc_buffers ? std::to_string(PREFS.odbc_buffers) : "\x01";
        case PK_FILES: return std::to_string(PREFS.files_open) + "," + std::to_string(PREFS.files_total);
        case PK_COMM: {
            std::vector<std::string> parts;
            for (int32_t v : PREFS.comm) parts.push_back(std::to_string(v));
            return join(parts);
        }
        case PK_DIAL: return to_ansi(PREFS.dial);
        case PK_COMINIT: return to_ansi(PREFS.modem_init);
        case PK_FONT: FORMATFONTSPEC(&PRINTFONT, 0, buf); return buf;
        case PK_DISPLAYFONT: FORMATFONTSPEC(&DISPLAYFONT, 1, buf); return buf;
        case PK_MARGINS: FORMATMARGINS(PREFS.margins, buf); return buf;
        case PK_TEXTMARGINS: {
            std::vector<std::string> parts;
            for (int16_t v : PREFS.text_margins) parts.push_back(std::to_string(v + 1));
            return join(parts);
        }
        // Two flags, selection bar then status bar, so "1,0" means the bar is shown and the status
        // bar is absent.
        case PK_PANEL: return std::string(SELECTIONBARHIDDEN ? "0," : "1,") + (HWNDSTATUSBAR ? "1" : "0");
        case PK_ICONBAR: return ICONBARHIDDEN ? "0" : "1";
        case PK_IMAGEPRINT: return image_print_letter();
        // Taken from the current window only; with no window "0" is written.
        case PK_USEDISPLAYFONT: return (CURWINDOW && (CURWINDOW->view & WCV_DISPLAY_FONT)) ? "1" : "0";
        // Only mode 1 is written as "1"; every other mode is written as "0".
        case PK_INTERFACEMODE: return PREFS.initial_mdi == 1 ? "1" : "0";
        // Help buttons and tooltips are written from their live state, not from a stored
        // preference.
        case PK_HELPBUTTONS: return HWNDFRAME && INHELPBUTTONMODE(HWNDFRAME) ? "1" : "0";
        case PK_SHOWTOOLTIPS: return HWNDTIPS ? "1" : "0";
        case PK_QUERYEDC: return (QUERYOPTIONS & QOPT_EDC) ? "1" : "0";
        case PK_QUERYOPTIMIZE: return (QUERYOPTIONS & QOPT_OPTIMIZE) ? "1" : "0";
        case PK_INSERTRETURNS: return (PROGRAMOPTIONS & 1) ? "1" : "0";
        case PK_SAVEPROGRAMASTEXT: return (PROGRAMOPTIONS & 2) ? "1" : "0";
        case PK_MESSAGES: return std::to_string(uint32_t(MESSAGEOPTIONS) | (uint32_t(MESSAGEBELLS) << 16));
        case PK_USERNAME: return USERNAME;
        case PK_PROGRAMCOLORS: FORMATPROGRAMCOLORS(buf); return buf;
        default: return "\x01";
    }
}

}  // namespace

namespace qx::shell {

// Restores the start-up values; TEMPLATELIST gets a zero node_size, so the next new_template sets
// the list up again.
void reset_prefs() {
    PRINTFONT = default_font("Courier New", 10);
    DISPLAYFONT = default_font("MS Sans Serif", 8);
    const uint8_t colours[4] = {11, 10, 12, 0};
    std::memcpy(PROGRAMCOLORS, colours, sizeof colours);
    PREFS = default_preferences();
    TEMPLATELIST = LISTHEAD{};
    TEMPLATEDIR[0] = 0;
    std::memset(RECENTFILES, 0, sizeof RECENTFILES);
    g_template_heap = 0;
}

// "c:\t\sales;3" loses everything from the semicolon, gets ".QXF" because no dot follows its last
// separator, is made a full path and uppercased to "C:\T\SALES.QXF"; name must not be null.
void add_template(const char* name, const char* description) {
    std::string plain = name;
    plain.erase(std::min(plain.find(';'), plain.size()));
    const size_t dot = plain.find_last_of('.');
    // A dot inside a directory name does not count: in "c:\my.dir\sales" a backslash follows the
    // dot, so ".QXF" is still appended.
    if (dot == std::string::npos || plain.find_first_of("\\:", dot) != std::string::npos) plain += ".QXF";
    char full[128] = {};
    // The path is cut to fit the 128-byte buffer before PATHMAKEFULL works on it in place.
    std::snprintf(full, sizeof full, "%s", plain.c_str());
    PATHMAKEFULL(full, 1);
    for (char* c = full; *c; ++c) *c = char(std::toupper(uint8_t(*c)));
    ADDTEMPLATE(full, description);
}

}  // namespace qx::shell
