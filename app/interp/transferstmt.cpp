// IMPORT, EXPORT, LABELS and MERGE: the format recognised from a file's
// name, the USING clause, the transfer job, the label settings, and the
// runs of the transfer layer.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "records/records.h"
#include "interp/channels.h"
#include "interp/crunched.h"
#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/interp.h"
#include "editors/editors.h"
#include "exchange/exchange.h"
#include "interp/filestmts.h"
#include "interp/runtime.h"
#include "interp/services.h"
#include "interp/setstmt.h"
#include "qx/fe_recordops.h"
#include "qx/iefilter.h"
#include "qx/resources.h"
#include "qx/util_dos.h"
#include "qx/util_list.h"
#include "qx/util_string.h"
#include "qxplat/module.h"
#include "qx/appstate.h"
#include "interp/statements.h"

using namespace qx::interp;

namespace qx::interp {

// The sheet from the USING clause of a spreadsheet import; -1 when no sheet was given or it parsed
// as 0.
int16_t g_transfer_sheet = -1;

// One entry per label setting, aligned by index with g_label_settings; STMTLABELS passes each
// entry's limit to EVALNUMARG as the upper bound of that value.
const LabelLimit kLabelLimits[kLabelSettings] = {
    {1, 4},  {1, 4},  {1, 4},    {1, 4},    {1, 4},    {0, 4},  {0, 4}, {0, 4},    {0, 4},
    {0, 4},  {1, 1600}, {30, 1600}, {35, 1600}, {9, 1600}, {1, 99}, {1, 8}, {0, 1600}, {0, 30},
};
// Defaults of the label settings; LABELS USING overwrites them from the first onward, and the
// values persist into later LABELS statements.
uint16_t g_label_settings[kLabelSettings] = {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 30, 35, 9, 1, 1, 0, 0};

}  // namespace qx::interp

namespace {

constexpr uint16_t kQuoteString = 2107;

// Takes a text of at most max characters; an empty text raises empty_error unless that is 0, in
// which case an empty text is allowed.
std::string text_argument(uint16_t max, uint16_t empty_error) {
    const uint16_t n = EVALSTRARG(max);
    if (n == 0 && empty_error) RAISEERROR(empty_error);
    return std::string(g_text_buffer, n);
}

// The destination is zero-filled and at most IE_NAME_SIZE - 1 characters are copied, so longer
// names are cut and the result is always terminated.
void copy_name(char* destination, const std::string& name) {
    std::memset(destination, 0, IE_NAME_SIZE);
    std::strncpy(destination, name.c_str(), IE_NAME_SIZE - 1);
}

// Only the first two characters are kept and the rest is zeros; an empty text leaves the separator
// all zeros.
void set_separator(char* destination, const std::string& text) {
    std::memset(destination, 0, IE_SEP_SIZE);
    std::memcpy(destination, text.data(), text.size() < 2 ? text.size() : 2);
}

// The job's names cleared and its ANSI flag set from the setting.
void begin_job(uint8_t keep) {
    IEJOB& job = qx::exchange::transfer_job();
    job.version = IEFILTER_VERSION;
    job.source_name[0] = job.target_name[0] = 0;
    // Only the option bits in keep survive, and IE_ANSI is then set from the channel setting
    // alone; both callers pass 0, so every other option starts cleared.
    job.options = static_cast<uint8_t>((job.options & keep) & ~IE_ANSI);
    if (g_channels.ansi_convert) job.options |= IE_ANSI;
    job.session = MAINSESSION;
}

// A cell text of a USING range: letters for the column, digits for the row.
void cell(const std::string& text, int16_t* row, int16_t* column) {
    // Leading letters build the column in base 26 and the digits that follow build the row: "AB12"
    // gives column 1 * 26 + 2 = 28 and row 12; anything after the digits is ignored.
    if (text.empty()) {
        *row = *column = -1;
        return;
    }
    int32_t c = 0, r = 0;
    size_t i = 0;
    for (; i < text.size() && (NATCLASSTABLE[static_cast<uint8_t>(text[i])] & (CHARCLASS_UPPER | CHARCLASS_LOWER)); ++i)
        c = c * 26 + (NATCAPITALTABLE[static_cast<uint8_t>(text[i])] - 'A' + 1);
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) r = r * 10 + (text[i] - '0');
    *column = static_cast<int16_t>(c > INT16_MAX ? INT16_MAX : c);
    *row = static_cast<int16_t>(r > INT16_MAX ? INT16_MAX : r);
}

// The delimiter form of USING.
uint16_t delimiter_form(uint16_t kind) {
    // The options are cleared first so that a USING clause which omits the flag argument leaves
    // neither flag set.
    IEJOB& job = qx::exchange::transfer_job();
    job.options &= static_cast<uint8_t>(~(IE_DELIMITED | IE_RECORD_SEP));
    std::string first = text_argument(2, 0);
    set_separator(job.field_separator, first);
    // The result of TESTCOMMA is not checked, so the comma between arguments is optional.
    TESTCOMMA();
    if (!ATSTMTEND()) set_separator(job.record_separator, text_argument(2, 0));
    TESTCOMMA();
    if (!ATSTMTEND()) {
        const std::string d = text_argument(1, 0);
        // A digit gives its value and any other character gives its character code, so only the
        // texts "1" and "2" can set the flags below.
        const int digit = !d.empty() && d[0] >= '0' && d[0] <= '9' ? d[0] - '0' : (d.empty() ? 0 : d[0]);
        if (digit == 1) job.options |= IE_DELIMITED;
        // Kind 2 (USING FILE) requires the third argument to be 2; a missing third argument or any
        // other value raises an invalid-parameter error.
        if (kind == 2) {
            if (digit != 2) RAISEERROR(qx::msg::kInvalidParameter);
            job.options |= IE_RECORD_SEP;
        }
    } else if (kind == 2) {
        RAISEERROR(qx::msg::kInvalidParameter);
    }
    return kind;
}

}  // namespace

namespace qx::interp {

// IMPORT name [TO] [NEW FILE or FILE target [WHERE condition]] [USING ...].
void STMTIMPORT() {
    IEJOB& job = qx::exchange::transfer_job();
    // The source name is limited to 78 characters, and an empty name raises error 40.
    const std::string name = text_argument(78, 40);
    begin_job(0);
    uint16_t kind = IEFILEKIND(name.c_str());
    FILEOBJECT* target = nullptr;
    bool named = false;
    // Kind 1 is what IEFILEKIND returns for an unrecognised extension; only kind 1 accepts NEW
    // FILE or a WHERE clause, and kind 13 (.QXF) accepts only a file clause and skips USING.
    if (kind == 1) {
        TESTKEYWORD(TK_TO);
        if (TESTKEYWORD(TK_NEW)) {
            // The new file is named after the source unless a name follows.
            EXPECTKEYWORD(TK_FILE);
            // The target name is read only when something other than USING follows, so without one
            // the job's target name stays empty.
            if (!ATSTMTEND() && token_at(g_run.pointer) != TK_USING) copy_name(job.target_name, text_argument(78, 40));
        } else {
            // IE_MERGE is set only when the target was named with FILE, not when PARSEFILECLAUSE
            // had to pick one by default.
            named = token_at(g_run.pointer) == TK_FILE;
            target = PARSEFILECLAUSE();
            PARSEOPTWHERE(target);
        }
    } else if (kind == 13) {
        TESTKEYWORD(TK_TO);
        named = token_at(g_run.pointer) == TK_FILE;
        target = PARSEFILECLAUSE();
    }
    if (kind != 13) kind = PARSEIEUSING(kind, 0);
    if (named) job.options |= IE_MERGE;
    copy_name(job.source_name, name);
    RunState& r = g_run;
    // The pointer and line are saved so that parsing resumes after this statement whatever the
    // transfer run leaves in them; the error is raised only after they are restored.
    const char* after = r.pointer;
    PROGRAMLINE* line = r.line;
    uint16_t e = 0;
    e = qx::exchange::run_import(&job, target, kind);
    r.line = line;
    r.pointer = after;
    if (e) RAISEERROR(e);
}

// EXPORT [FILE name] [INDEX key] [DESCENDING] [TO] name [WHERE ...] [USING ...].
void STMTEXPORT() {
    IEJOB& job = qx::exchange::transfer_job();
    begin_job(0);
    // IE_DESCENDING is cleared here and set only by an explicit DESCENDING keyword.
    job.options &= static_cast<uint8_t>(~IE_DESCENDING);
    FILEOBJECT* file = PARSEFILECLAUSE();
    INDEXREC* index = PARSEINDEXCLAUSE(file);
    if (TESTKEYWORD(TK_DESCENDING)) job.options |= IE_DESCENDING;
    TESTKEYWORD(TK_TO);
    const std::string name = text_argument(78, 40);
    PARSEOPTWHERE(file);
    uint16_t kind = IEFILEKIND(name.c_str());
    // A .QXF target is refused with an access error that names the file.
    if (kind == 13) RAISEERRORTEXT(name.c_str(), qx::msg::kAccessToFileNotAllowed);
    kind = PARSEIEUSING(kind, 1);
    copy_name(job.target_name, name);
    job.export_file = file;
    job.export_index = index;
    RunState& r = g_run;
    const char* after = r.pointer;
    PROGRAMLINE* line = r.line;
    const uint16_t e = qx::exchange::run_export(&job, file, index, kind);
    r.line = line;
    r.pointer = after;
    if (e) RAISEERROR(e);
}

// LABELS [FILE name] [WHERE condition] [USING n, n, ...].
void STMTLABELS() {
    FILEOBJECT* file = PARSEFILECLAUSE();
    PARSEOPTWHERE(file);
    if (TESTKEYWORD(TK_USING)) {
        // Values are read in order until the statement ends or a comma is missing, so a shorter
        // list updates only the leading settings.
        for (uint16_t i = 0; i < kLabelSettings && !ATSTMTEND(); ++i) {
            if (i && !TESTCOMMA()) break;
            const int16_t n = EVALNUMARG(kLabelLimits[i].limit);
            // A value of 0 is refused for settings 11, 13, 14 and 15.
            if (n == 0 && (i == 11 || i == 13 || i == 14 || i == 15)) RAISEERROR(qx::msg::kInvalidParameter);
            g_label_settings[i] = static_cast<uint16_t>(n);
        }
        // The settings are applied only when USING was given; the labels are printed in either
        // case.
        qx::exchange::apply_labels(g_label_settings);
    }
    if (uint16_t e = qx::exchange::print_labels(file)) RAISEERROR(e);
}

// MERGE [FILE name] [TEXT] [WHERE condition] [TO PRINTER or TO DISPLAY].
void STMTMERGE() {
    FILEOBJECT* file = PARSEFILECLAUSE();
    if (TESTKEYWORD(TK_TEXT)) {
        const std::string name = text_argument(78, 40);
        if (uint16_t e = qx::editors::load_text_buffer(name.c_str())) RAISEERROR(e);
    }
    const uint32_t lines = qx::editors::text_buffer_lines();
    // With fewer than 2 lines in the text buffer, the rest of the statement is skipped: no filter
    // is set and no merge runs.
    if (lines < 2) {
        g_run.pointer = statement_end(g_run.pointer);
        return;
    }
    // WHERE reads the condition up to TO; without WHERE, any earlier filter of the file is
    // cleared.
    if (TESTKEYWORD(TK_WHERE)) SETFILTERFROMSTMT(file, TK_TO);
    else set_file_filter(file, std::string());
    // The default 0xC02 also stands for TO PRINTER; TO DISPLAY gives 0, and any other word after
    // TO raises an error.
    uint16_t kind = 0xC02;
    if (TESTKEYWORD(TK_TO)) {
        if (TESTKEYWORD(TK_DISPLAY)) kind = 0;
        else if (!TESTKEYWORD(TK_PRINTER)) RAISEERROR(qx::msg::kInvalidStatementEnding);
    }
    if (uint16_t e = qx::editors::merge(file, kind)) RAISEERROR(e);
}

}  // namespace qx::interp

extern "C" {

uint16_t IEFILEKIND(const char* name) {
    char dir[100] = {}, file_name[40] = {}, base[40] = {}, ext[8] = {};
    // Names longer than 95 characters, or names PATHSPLIT rejects, raise a name-too-long error
    // that names the file.
    if (std::strlen(name) > 95 || PATHSPLIT(name, dir, file_name, base, ext)) RAISEERRORTEXT(name, qx::msg::kNameTooLong);
    static const struct {
        const char* ext;
        uint16_t kind;
    } kinds[] = {{".DBF", 3},  {".WK1", 4}, {".WKS", 4},  {".WK3", 4},  {".LGX", 5},
                 {".SPP", 5},  {".DIF", 6}, {".XLS", 10}, {".QXF", 13}, {".DB", 16}};
    for (const auto& k : kinds) {
        // Extensions are compared without regard to case, and a name matching no entry falls
        // through to kind 1.
        if (STRCOMPAREI(ext, k.ext) != 0) continue;
        // A .DBF file gives 12 instead of 3 when DOSTESTFILE returns 0 for the file with the same
        // directory and base name and the extension ".$bf".
        if (k.kind == 3) {
            const std::string companion = std::string(dir) + base + ".$bf";
            if (DOSTESTFILE(companion.c_str()) == 0) return 12;
        }
        return k.kind;
    }
    return 1;
}

uint16_t PARSEIEUSING(uint16_t kind, uint16_t exporting) {
    IEJOB& job = qx::exchange::transfer_job();
    // For kinds 1 and 2 the field delimiter is reset on every call, even without USING: it becomes
    // the first character of the loaded string, or '"' when that string is empty.
    if (kind == 1 || kind == 2) {
        std::memset(job.field_delimiter, 0, IE_SEP_SIZE);
        char quote[8] = {};
        QXLOADOEMSTRING(kQuoteString, quote, sizeof quote);
        job.field_delimiter[0] = quote[0] ? quote[0] : '"';
    }
    job.options &= static_cast<uint8_t>(~IE_NAMES_FIRST);
    if (!TESTKEYWORD(TK_USING)) return kind;
    switch (kind) {
    case 1:
        // USING FILE turns kind 1 into kind 2; with nothing after it, kind 2 is returned without
        // reading separators.
        if (TESTKEYWORD(TK_FILE)) {
            kind = 2;
            if (ATSTMTEND()) return kind;
        }
        return delimiter_form(kind);
    case 3:
    case 7:
    case 12: {
        const std::string t = text_argument(1, 0);
        if (t.empty()) return kind;
        // An empty text keeps the kind; "3" or "4" gives 7, "2" gives 3, and any other character
        // gives 12.
        return t == "3" || t == "4" ? 7 : t == "2" ? 3 : 12;
    }
    case 4:
    case 5:
    case 6:
    case 8:
    case 10: {
        // An export to these kinds accepts only LABELS after USING, which puts the field names
        // first.
        if (exporting) {
            if (TESTKEYWORD(TK_LABELS)) job.options |= IE_NAMES_FIRST;
            return kind;
        }
        // An import reads a first cell, an optional last cell and an optional sheet, each
        // separated by an optional comma.
        std::string first = text_argument(7, 0);
        TESTCOMMA();
        std::string last = ATSTMTEND() ? std::string() : text_argument(7, 0);
        TESTCOMMA();
        const std::string sheet = ATSTMTEND() ? std::string() : text_argument(4, 0);
        STRUPPER(first.data());
        STRUPPER(last.data());
        cell(first, &job.start_row, &job.start_column);
        cell(last, &job.end_row, &job.end_column);
        // atoi gives 0 for an empty or non-numeric sheet, which is stored as -1.
        const int16_t s = static_cast<int16_t>(std::atoi(sheet.c_str()));
        g_transfer_sheet = s == 0 ? -1 : s;
        // A zero part (a cell without letters or without digits) is refused; a missing last cell
        // is -1 and passes this check.
        if (!job.start_row || !job.start_column || !job.end_row || !job.end_column) RAISEERROR(qx::msg::kInvalidParameter);
        // The ordering checks apply only to a given end: first "B2" with last "A5" gives end
        // column 1 below start column 2 and raises the error.
        if (job.end_row > 0 && job.end_row < job.start_row) RAISEERROR(qx::msg::kInvalidParameter);
        if (job.end_column > 0 && job.end_column < job.start_column) RAISEERROR(qx::msg::kInvalidParameter);
        return kind;
    }
    // Kind 11 reads separators the same way as kind 1, but the flag digit is optional because kind
    // 11 is not 2.
    case 11: return delimiter_form(kind);
    default: return kind;
    }
}

}  // extern "C"
