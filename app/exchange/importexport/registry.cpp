// The format registry built from the filter libraries at start-up, the job
// record, and the main program's own data source with the two services it
// lends every filter.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "exchange/exchange.h"
#include "exchange/exchangeport.h"
#include "exchange/importexport/importexport.h"
#include "records/records.h"
#include "ports/evaluation.h"
#include "ports/recordreads.h"
#include "qx/appstate.h"
#include "qx/msgbox.h"
#include "qx/msgnum.h"
#include "qx/resources.h"
#include "qx/settings.h"
#include "qx/util_dos.h"
#include "qxplat/module.h"

using namespace qx::host;

namespace qx::exchange::ie {

namespace {

// Created once by INITIMPORTEXPORT and deleted and set back to null by DONEIMPORTEXPORT.
// registry() hands out this pointer, so it is null before init and after clean-up.
Registry* g_registry = nullptr;
// The single job record. INITIMPORTEXPORT resets it and fills in its callbacks and separators.
// DONEIMPORTEXPORT clears the callbacks and the format and title pointers, but leaves the other
// fields as they were.
IEJOB g_job{};

// Resource string numbers tried in turn, inclusive at both ends. Each names one filter library in
// the program folder, and an empty string skips that number.
constexpr uint16_t kFirstFilterName = 2150;
constexpr uint16_t kLastFilterName = 2158;
// Resource string numbers, loaded through load_oem_string, for the titles and codes of the native
// and SQL built-in formats.
constexpr uint16_t kNativeTitle = 1500;
constexpr uint16_t kNativeCode = 29114;
constexpr uint16_t kSqlTitle = 20609;
constexpr uint16_t kSqlCode = 29124;

// The state of the host's own source between its init and clean-up.
struct SourceState {
    // Reads go through this file and index: the job's export_file and export_index when one is
    // given, otherwise the current window's file and its current index.
    FILEOBJECT* file = nullptr;
    INDEXREC* index = nullptr;
    // Null makes the next NEXTVIEWFIELD call start from the first view field. IEDEFINEFIELD and
    // IEDATAFIELD each advance it, and IEINIT and IEDATAPREAMBLE reset it, so each record's fields
    // start again from the first.
    FIELDREC* last = nullptr;  // the field last handed out
    // Read modes passed to read_in_index. IEINIT changes them to 2 and 8 when IE_DESCENDING is
    // set.
    uint16_t first_mode = 1;   // 1 first, 2 last
    uint16_t next_mode = 4;    // 4 next, 8 previous
    // Set by IEPREPAREFORDATA and cleared by the next IEDATAPREAMBLE, so only the first read after
    // preparing uses first_mode.
    bool first_pending = true;
    // The storage that IEDATAFIELD points value->value at. A value handed out is overwritten by
    // the next IEDATAFIELD call for a field of the same kind.
    std::string text;  // the current value of a text field
    double real = 0;
    int16_t small = 0;
    int32_t whole = 0;
};

// Null before IEINIT and after IECLEANUP, and every caller here checks for that.
SourceState* state_of(IEJOB* job) { return static_cast<SourceState*>(job->source_state); }

// The folder of the running program, ending in a backslash.
std::string program_folder() {
    char path[260] = {};
    // When the module path can't be read, the folder is empty, and library names are then used as
    // they stand.
    if (!qxplat::GetModuleFileName(0, path, sizeof path)) return {};
    std::string p = path;
    // Only a backslash separates folders here. A path without one gives an empty folder.
    const size_t cut = p.find_last_of('\\');
    return cut == std::string::npos ? std::string() : p.substr(0, cut + 1);
}

// Upper-cases ASCII letters only and leaves every other byte unchanged; for example, "qxdbf"
// becomes "QXDBF".
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// Built-in formats leave the library field empty; only their title, pattern, id, layout and code
// are set.
void add_builtin(std::list<IEFORMAT>& list, uint16_t title, const char* pattern, uint16_t code, uint16_t id,
                 uint16_t layout) {
    IEFORMAT f{};
    f.title = qx::load_oem_string(title);
    f.pattern = pattern;
    f.id = id;
    f.layout = layout;
    // At most IE_CODE_SIZE characters of the loaded code are copied. The rest of f.code stays zero
    // from the value-initialisation above.
    std::strncpy(f.code, qx::load_oem_string(code).c_str(), IE_CODE_SIZE);
    list.push_back(f);
}

void set_text(char* stored, const char* text) {
    // Clearing the whole field and then copying at most IE_SEP_SIZE - 1 characters keeps the text
    // terminated. For example, "\r\n" leaves every byte after its two characters zero.
    std::memset(stored, 0, IE_SEP_SIZE);
    std::strncpy(stored, text, IE_SEP_SIZE - 1);
}

// A kept separator text (decimal codes) read into the job's text.
void read_separator(const char* key, char* stored) {
    char codes[64] = {};
    // A missing or empty profile entry leaves the stored default untouched. Otherwise
    // separator_from_text turns the kept codes into the separator text.
    if (GETPROFSN(QXSEC_MAIN, key, "", codes, sizeof codes) && codes[0]) separator_from_text(codes, stored);
}

}  // namespace

Registry* registry() { return g_registry; }
IEJOB& job() { return g_job; }

// Reuses the normal clean-up, so that a later INITIMPORTEXPORT builds a fresh registry.
void reset_for_tests() { DONEIMPORTEXPORT(); }

}  // namespace qx::exchange::ie

using namespace qx::exchange::ie;

extern "C" {

uint16_t INITIMPORTEXPORT(void) {
    // A repeated call does nothing, so the filter libraries are registered only once.
    if (g_registry) return 0;
    g_registry = new (std::nothrow) Registry;
    if (!g_registry) return qx::msg::kInsufficientMemory;
    IEJOB& j = g_job;
    // Everything a previous run left in the job is wiped here, source_state included.
    j = IEJOB{};
    j.version = IEFILTER_VERSION;
    j.break_check = CHKQUITCOUNTER;
    j.value_text = GETASCIIDATA;
    set_text(j.record_separator, "\r\n");
    set_text(j.field_separator, ",");
    j.name_row = 1;
    j.start_row = 2;
    j.start_column = 1;
    // An end row and end column of -1, with names on row 1 and data from row 2, column 1, are the
    // defaults applied before the profile is read.
    j.end_row = j.end_column = -1;
    j.options = IE_NAMES_FIRST;
    j.session = MAINSESSION;
    // Profile entries override the defaults just set. The field delimiter has no default and stays
    // empty unless "Quotes" is kept.
    read_separator("Fieldsep", j.field_separator);
    read_separator("Recordsep", j.record_separator);
    read_separator("Quotes", j.field_delimiter);
    const std::string folder = program_folder();
    for (uint16_t id = kFirstFilterName; id <= kLastFilterName; ++id) {
        const std::string name = qx::load_oem_string(id);
        if (name.empty()) continue;
        const std::string library = folder + upper(name) + ".DLL";
        // A library that can't be opened is skipped without a message. Any other registration
        // error is reported against the library's path.
        const uint16_t e = REGISTERFILTERLIBRARY(library.c_str());
        if (e && e != qx::msg::kCantOpenLibrary) QXERROR(HWNDFRAME, library.c_str(), e);
    }
    // Keys Ielib1, Ielib2 and so on are read until the first missing or empty one, so a gap in the
    // numbering ends the list.
    for (int n = 1;; ++n) {
        char key[16], value[128] = {};
        std::snprintf(key, sizeof key, "Ielib%d", n);
        if (!GETPROFSN(QXSEC_IMPORTEXPORTLIBS, key, "", value, sizeof value) || !value[0]) break;
        // A value starting with '/', or with a character followed by ':', is used as it stands.
        // Any other value is taken relative to the program folder.
        const std::string library = (value[0] == '/' || (value[0] && value[1] == ':')) ? value : folder + value;
        const uint16_t e = REGISTERFILTERLIBRARY(library.c_str());
        // Unlike the loop above, this one reports only open failures and version mismatches.
        if (e == qx::msg::kCantOpenLibrary || e == qx::msg::kInvalidQuaxelLibrary)
            QXERROR(HWNDFRAME, library.c_str(), e);
    }
    // Built-ins are appended after every filter's formats. FINDIEFORMAT returns the first match by
    // id, so a filter format registered with the same id is found first.
    add_builtin(g_registry->imports, kNativeTitle, ".QXF", kNativeCode, kNativeId, IE_LAYOUT_NATIVE);
    // The SQL format goes into both lists; the native format is added for import only.
    add_builtin(g_registry->imports, kSqlTitle, "", kSqlCode, kSqlId, IE_LAYOUT_SQL);
    add_builtin(g_registry->exports, kSqlTitle, "", kSqlCode, kSqlId, IE_LAYOUT_SQL);
    // The converters of the system's own two formats.
    const std::string native = qx::load_oem_string(kNativeTitle), sql = qx::load_oem_string(kSqlTitle);
    // Each array holds one entry, matching the import and export counts of 1 in both registrations
    // below.
    const char* native_titles[] = {native.c_str()};
    const char* native_patterns[] = {"*.qxf"};
    const char* sql_titles[] = {sql.c_str()};
    const char* sql_patterns[] = {""};
    const qx::exchange::ConverterRegistration own[] = {
        {native_titles, native_patterns, native_titles, native_patterns, 1, 1, nullptr, 0, IE_LAYOUT_NATIVE},
        {sql_titles, sql_patterns, sql_titles, sql_patterns, 1, 1, nullptr, 0, IE_LAYOUT_SQL},
    };
    // Each converter's code is taken from the matching resource string.
    qx::exchange::g_above.add_converter(&own[0], qx::load_oem_string(kNativeCode).c_str());
    qx::exchange::g_above.add_converter(&own[1], qx::load_oem_string(kSqlCode).c_str());
    return 0;
}

uint16_t REGISTERFILTERLIBRARY(const char* library) {
    if (!g_registry) return qx::msg::kInsufficientMemory;
    // A handle below 32 counts as a load failure.
    const qxplat::HINSTANCE module = qxplat::LoadLibrary(library);
    if (module < 32) return qx::msg::kCantOpenLibrary;
    // A library without this entry point adds nothing and still returns 0.
    auto registration = reinterpret_cast<DCREGISTERLIBRARYPROC>(qxplat::GetProcAddress(module, "DCREGISTERLIBRARY"));
    uint16_t result = 0;
    if (registration) {
        FILTERREGINFO info{};
        registration(&info);
        // On a version mismatch no format and no converter is added.
        if (info.version != IEFILTER_VERSION) {
            result = qx::msg::kInvalidQuaxelLibrary;
        } else {
            auto add = [&](std::list<IEFORMAT>& list, uint16_t count, const char* const* titles,
                           const char* const* patterns, const uint16_t* ids) {
                for (uint16_t i = 0; i < count; ++i) {
                    IEFORMAT f{};
                    // Formats keep the library's path, not its handle; the module is freed before
                    // this function returns.
                    f.library = library;
                    f.title = titles && titles[i] ? titles[i] : "";
                    f.pattern = patterns && patterns[i] ? patterns[i] : "";
                    // Null strings from the filter become empty strings, and ids are 0 when the
                    // filter gives none.
                    f.file_type = info.file_type ? info.file_type : "";
                    f.options = info.options;
                    f.id = ids ? ids[i] : 0;
                    f.layout = info.options_layout;
                    std::memcpy(f.code, info.code, IE_CODE_SIZE);
                    // Exactly IE_CODE_SIZE bytes are copied, then terminated at that index.
                    f.code[IE_CODE_SIZE] = 0;
                    list.push_back(f);
                }
            };
            add(g_registry->imports, info.import_count, info.import_titles, info.import_patterns, info.import_ids);
            add(g_registry->exports, info.export_count, info.export_titles, info.export_patterns, info.export_ids);
            const qx::exchange::ConverterRegistration reg{info.import_titles, info.import_patterns,
                                                          info.export_titles, info.export_patterns,
                                                          info.import_count,  info.export_count,
                                                          nullptr,            0,
                                                          info.options_layout};
            // strnlen stops at the first zero or at IE_CODE_SIZE, whichever comes first, so the
            // code string is bounded even when unterminated.
            const std::string code(info.code, strnlen(info.code, IE_CODE_SIZE));
            qx::exchange::g_above.add_converter(&reg, code.c_str());
        }
    }
    // Freed whether registration succeeded or not.
    qxplat::FreeLibrary(module);
    return result;
}

uint16_t FINDIEFORMAT(uint16_t id, uint16_t direction, IEFORMAT** format, const char** title) {
    // Both outputs are cleared first, so they are null whenever an error is returned.
    if (format) *format = nullptr;
    if (title) *title = nullptr;
    if (!g_registry) return qx::msg::kDataConversionFormatNotSupported;
    // kImport selects the import list; any other direction selects the export list.
    for (IEFORMAT& f : direction == kImport ? g_registry->imports : g_registry->exports) {
        if (f.id != id) continue;
        if (format) *format = &f;
        if (title) *title = f.title.c_str();
        return 0;
    }
    return qx::msg::kDataConversionFormatNotSupported;
}

uint16_t DONEIMPORTEXPORT(void) {
    qx::exchange::g_above.remove_converters();
    // Runs only while a source state exists and a clean-up hook is set. The host's IECLEANUP
    // deletes its SourceState and nulls the pointer.
    if (g_job.source_state && g_job.ops.cleanup) g_job.ops.cleanup(&g_job);
    g_job.break_check = nullptr;
    g_job.value_text = nullptr;
    g_job.source_format = g_job.target_format = nullptr;
    g_job.source_title = g_job.target_title = nullptr;
    delete g_registry;
    g_registry = nullptr;
    return 0;
}

// ---- The host's own data source ----

uint16_t IEINIT(IEJOB* job) {
    // The state is attached to the job before any file is opened. On the kNoFileSelected returns
    // below it stays attached, so IECLEANUP still frees it.
    auto* s = new (std::nothrow) SourceState;
    if (!s) return qx::msg::kInsufficientMemory;
    job->source_state = s;
    // A named source takes precedence over export_file. The file is found among the open files or
    // opened, then export_file is cleared so the current file is used.
    if (job->source_name[0]) {
        WINDOWCONTEXT* w = qx::records::current_window();
        if (FILEOBJECT* open = qx::records::find_open_file(w, job->source_name)) {
            SETCURFILE(open);
        } else if (catch_errors(TRAP_CALLBACK, [&] { OPENDBFILE(job->source_name, 33, 8); }) &&
                   catch_errors(TRAP_CALLBACK, [&] { OPENDBFILE(job->source_name, 33, 36); })) {
            return qx::msg::kNoFileSelected;
        }
        job->export_file = nullptr;
    }
    WINDOWCONTEXT* w = qx::records::current_window();
    s->file = job->export_file ? job->export_file : (w ? w->current_file : nullptr);
    if (!s->file) return qx::msg::kNoFileSelected;
    s->index = job->export_file ? job->export_index : s->file->current_index;
    job->field_count = 0;
    // Counts the view fields in the same order that IEDEFINEFIELD and IEDATAFIELD later walk them.
    for (FIELDREC* f = NEXTVIEWFIELD(s->file, nullptr); f; f = NEXTVIEWFIELD(s->file, f)) ++job->field_count;
    // The header's record count is the default. With IE_COUNT_FIRST it is replaced by the number
    // of records actually read.
    job->record_count = s->file->header.records;
    if (job->options & IE_DESCENDING) {
        s->first_mode = 2;
        s->next_mode = 8;
    }
    if (job->report_flags & IE_COUNT_FIRST) {
        uint32_t count = 0;
        const uint16_t e = catch_errors(TRAP_CALLBACK, [&] {
            // One full pass through the index in the chosen direction, using first_mode for the
            // first read and next_mode after that.
            for (uint16_t mode = s->first_mode; read_in_index(s->file, s->index, mode); mode = s->next_mode) ++count;
        });
        // If the count raises an error, the error is logged and the header's count is kept.
        if (e) IELOGERROR(0, nullptr, e & ERR_NUMBER);
        else job->record_count = count;
    }
    s->last = nullptr;
    return 0;
}

uint16_t IEDEFINEFIELD(IEJOB* job, IEFIELDDEF* def) {
    SourceState* s = state_of(job);
    // Hands out the view field after the one handed out last. Once past the last field it returns
    // kFieldNotDefined.
    FIELDREC* f = s ? NEXTVIEWFIELD(s->file, s->last) : nullptr;
    if (!f) return qx::msg::kFieldNotDefined;
    s->last = f;
    *def = IEFIELDDEF{};
    def->name = f->name;
    // The indexed and unique bits are dropped from the attributes given to the filter.
    def->attr = uint16_t(f->attr & ~(FA_INDEXED | FA_UNIQUE));
    def->display_width = f->display_width;
    def->count = 1;
    switch (f->attr & FA_TYPEMASK) {
    case FA_TEXT:
        def->width = f->format.text.length;
        def->text_case = f->format.text.flags;
        // A text count of 0 is passed on as 1.
        def->count = f->format.text.count ? f->format.text.count : 1;
        def->text_option = f->format.raw[4];
        break;
    case FA_REAL:
    case FA_INT16:
    case FA_INT32: def->num_format = f->format.num; break;
    case FA_DATE:
    case FA_TIME: def->date_format = f->format.date; break;
    default: break;
    }
    return 0;
}

uint16_t IEPREPAREFORDATA(IEJOB* job) {
    if (SourceState* s = state_of(job)) s->first_pending = true;
    return 0;
}

uint16_t IEDATAPREAMBLE(IEJOB* job) {
    SourceState* s = state_of(job);
    if (!s) return qx::msg::kEndOfFile;
    uint16_t read = 0;
    // For example, after IEPREPAREFORDATA with IE_DESCENDING, the first call reads with mode 2 and
    // every later call with mode 8.
    const uint16_t mode = s->first_pending ? s->first_mode : s->next_mode;
    const uint16_t e = catch_errors(TRAP_CALLBACK, [&] { read = read_in_index(s->file, s->index, mode); });
    // Cleared even when the read raised an error, so the next call continues with next_mode.
    s->first_pending = false;
    s->last = nullptr;
    if (e) return e & ERR_NUMBER;
    // A caught error returns its number, no record read returns 10, and a record read returns 0.
    return read ? 0 : 10;
}

uint16_t IEDATAFIELD(IEJOB* job, IEVALUE* value) {
    SourceState* s = state_of(job);
    FIELDREC* f = s ? NEXTVIEWFIELD(s->file, s->last) : nullptr;
    if (!f) return qx::msg::kFieldNotDefined;
    s->last = f;
    DMLVALUE v{};
    // An error raised while reading the value returns its number before value is touched.
    if (const uint16_t e = catch_errors(TRAP_CALLBACK, [&] { value_of_field(&v, f, 0); })) return e & ERR_NUMBER;
    value->attr = f->attr;
    value->value = nullptr;
    // Either the field's own no-value bit or an empty value sets IE_NOVALUE. The typed slot below
    // is still filled, with zero or empty text.
    const bool empty = (f->attr & FA_NOVALUE) || (v.type & DML_EMPTY);
    if (empty) value->attr |= IE_NOVALUE;
    switch (f->attr & FA_TYPEMASK) {
    case FA_TEXT:
        // The text is copied into s->text, whose data is terminated, so GETASCIIDATA can hand it
        // back directly.
        s->text = (v.type & DML_TEXT) && v.v.str.text ? std::string(v.v.str.text, v.v.str.len) : std::string();
        value->value = s->text.data();
        break;
    case FA_REAL:
        s->real = v.type & DML_FLOAT ? v.v.real : 0;
        value->value = &s->real;
        break;
    case FA_INT16:
        s->small = v.type & DML_INTEGER ? v.v.i16 : 0;
        value->value = &s->small;
        break;
    case FA_INT32:
    case FA_DATE:
    case FA_TIME:
        // Long integers, dates and times share the 32-bit slot.
        s->whole = v.type & (DML_LONG | DML_DATE | DML_TIME) ? v.v.i32 : 0;
        value->value = &s->whole;
        break;
    default: break;
    }
    return 0;
}

uint16_t IEDATAPOSTAMBLE(IEJOB*) { return 0; }

uint16_t IECLEANUP(IEJOB* job) {
    delete state_of(job);
    job->source_state = nullptr;
    return 0;
}

// Called from inside a filter: a raised error (the break) comes back as its
// number and never unwinds through the filter.
uint16_t CHKQUITCOUNTER(IEJOB*, uint16_t count) {
    // result becomes kBreak when a break was requested, and caught holds the number of any raised
    // error.
    uint16_t result = 0;
    const uint16_t caught = catch_errors(TRAP_CALLBACK, [&] {
        do {
            // The count is checked in parts of at most 255, each placed in the low byte of the
            // argument. For example, a count of 600 makes three checks: 255, 255 and 90.
            const uint16_t part = count > 255 ? 255 : count;
            if (break_requested(uint16_t(0x600 | part)) == qx::msg::kBreak) {
                result = qx::msg::kBreak;
                return;
            }
            count = uint16_t(count - part);
        } while (count);
    });
    // A raised error's number takes precedence over result.
    return caught ? uint16_t(caught & ERR_NUMBER) : result;
}

const char* GETASCIIDATA(IEJOB*, const IEVALUE* value, const IEFIELDDEF* def) {
    // One static buffer is shared by every call. Each call overwrites the previous text, so a
    // returned pointer holds only until the next call.
    static char text[4004];
    text[0] = 0;
    // A missing value, a missing definition or a null value pointer all give an empty string.
    if (!value || !def || (value->attr & IE_NOVALUE) || !value->value) return text;
    const NUMSEPS* seps = MAINSESSION ? &MAINSESSION->seps : nullptr;
    auto number = [&](double d) {
        FILEFORMATNUMBER(d, &def->num_format, seps, text);
        std::string t = text;
        const size_t a = t.find_first_not_of(' ');
        // Trims leading and trailing blanks from the formatted number, and an all-blank result
        // becomes empty; for example, "  12.50 " becomes "12.50".
        t = a == std::string::npos ? std::string() : t.substr(a, t.find_last_not_of(' ') - a + 1);
        std::strcpy(text, t.c_str());
    };
    switch (value->attr & FA_TYPEMASK) {
    // Text fields return the source's own storage, not the static buffer.
    case FA_TEXT: return static_cast<const char*>(value->value);
    case FA_REAL: number(*static_cast<const double*>(value->value)); break;
    case FA_INT16: number(*static_cast<const int16_t*>(value->value)); break;
    case FA_INT32: number(*static_cast<const int32_t*>(value->value)); break;
    case FA_DATE:
    case FA_TIME:
        // Uses the session's date names and separators when a session exists, and null for both
        // otherwise.
        FILEFORMATDATE(*static_cast<const int32_t*>(value->value), &def->date_format,
                       MAINSESSION ? &MAINSESSION->date_names : nullptr, seps, text);
        break;
    default: break;
    }
    return text;
}

}  // extern "C"
