// The run-time context statements: LIST, NUMBASE, NUMDELIM, DATEBASE and
// DIRECTORY, with their shared routines.
#include "interp/context.h"

#include <cstring>
#include <string>

#include "interp/channels.h"
#include "interp/crunched.h"
#include "interp/convert.h"
#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/interp.h"
#include "interp/outputstmt.h"
#include "interp/services.h"
#include "qx/msgnum.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"
#include "qxplat/charset.h"
#include "interp/shellport.h"
#include "interp/statements.h"

namespace qx::interp {

// Attaches g_program_dateformat to a session that has no date format yet, so DATEBASE changes show
// through current_date_format. Without a session it returns the program's format directly.
DATEFORMAT* program_date_format() {
    if (g_eval.session) {
        if (!g_eval.session->date_format) g_eval.session->date_format = &g_program_dateformat;
        return g_eval.session->date_format;
    }
    return &g_program_dateformat;
}

}  // namespace qx::interp

using namespace qx::interp;

namespace {

// Copies the n bytes that EVALSTRARG reports from g_text_buffer into an owned string, limited to
// maximum characters.
std::string text_argument(uint16_t maximum) {
    const uint16_t n = EVALSTRARG(maximum);
    return std::string(g_text_buffer, n);
}

}  // namespace

namespace qx::interp {

void STMTLIST() {
    const std::string name = text_argument(78);
    if (name.empty()) RAISEERROR(qx::msg::kNoFileNameGiven);
    LISTTEXTFILE(name.c_str());
}

// Parses into a local first, so a rejected picture leaves g_program_numformat unchanged.
void STMTNUMBASE() {
    const std::string text = text_argument(22);
    NUMFORMAT format{};
    if (uint16_t err = FILEPARSENFORM(text.c_str(), &format)) RAISEERRORTEXT(text.c_str(), err);
    g_program_numformat = format;
}

// Needs exactly two distinct characters, decimal then thousands: ",." makes ',' the decimal
// separator and '.' the thousands separator. Without a session the text is still checked but
// nothing is stored.
void STMTNUMDELIM() {
    const std::string text = text_argument(2);
    if (text.size() != 2) RAISEERROR(qx::msg::kInvalidTextParameter);
    if (text[0] == text[1]) RAISEERRORTEXT(text.c_str(), qx::msg::kDecimalAndThousandsSeparatorCantBeTheSame);
    if (!g_eval.session) return;
    g_eval.session->seps.decimal = text[0];
    g_eval.session->seps.thousands = text[1];
}

void STMTDATEBASE() {
    const std::string text = text_argument(13);
    DATEFORMAT* target = program_date_format();
    // A picture starting with 'h' is a time picture. Only its time separator and flags are taken,
    // with DF_TIME cleared so the date part stays the one shown.
    if (!text.empty() && text[0] == 'h') {
        DATEFORMAT scratch{};
        if (uint16_t err = FILEPARSEDFORM(text.c_str(), &scratch)) RAISEERRORTEXT(text.c_str(), err);
        target->tsep = scratch.tsep;
        target->tflags = static_cast<uint8_t>(scratch.tflags & ~DF_TIME);
        return;
    }
    if (uint16_t err = SETDATEFORMATTEXT(target, text.c_str())) RAISEERRORTEXT(text.c_str(), err);
}

void STMTDIRECTORY() {
    // With no argument, DIRECTORY lists "*.*" in the current directory instead of changing it.
    if (ATSTMTEND()) {
        shell().list_directory("*.*", 0);
        return;
    }
    const std::string path = text_argument(255);
    if (CHANGEDIRECTORY(path.c_str())) RAISEERRORTEXT(path.c_str(), qx::msg::kCantAccessDirectory);
    // The new directory is recorded only when no program is running.
    if (!g_run.program_running) shell().record_directory(path.c_str());
}

}  // namespace qx::interp

namespace {

void directory_changed() {
    shell().notify_window_change(nullptr, WCHANGE_DIRECTORY);
}

}  // namespace

void LISTTEXTFILE(const char* name) {
    OPENINPUTFILE(name);
    // On the screen, a listing that would start mid-line begins on a fresh line.
    if (g_output_kind == OUT_SCREEN && g_eval.caret && g_eval.caret->caret_column) OUTPUTNEWLINES(1);
    char line[257];
    for (;;) {
        // The buffer holds 256 characters plus the terminator; any result of 0 or below ends the
        // listing.
        const int16_t got = INPUTLINE(line, 256, IL_TEXT, nullptr);
        if (got <= 0) break;
        CHECKUSERBREAK(0x1000);
        // Converts each line in place when the channel asks for ANSI-to-OEM conversion.
        if (g_channels.ansi_convert) qxplat::AnsiToOem(line, line);
        OUTPUTLINE(line);
    }
    CLOSEINPUTFILE();
}

// Parses into a local so a failure leaves format untouched. A time picture replaces the time
// separator and flags; a date picture replaces both separators, month and year.
uint16_t SETDATEFORMATTEXT(DATEFORMAT* format, const char* text) {
    DATEFORMAT parsed{};
    if (uint16_t err = FILEPARSEDFORM(text, &parsed)) return err;
    if (parsed.tflags & DF_TIME) {
        format->tsep = parsed.tsep;
        format->tflags = parsed.tflags;
    } else {
        format->sep1 = parsed.sep1;
        format->sep2 = parsed.sep2;
        format->month = parsed.month;
        format->year = parsed.year;
        // Clearing DF_TIME makes the format display a date again after an earlier time picture.
        format->tflags = static_cast<uint8_t>(format->tflags & ~DF_TIME);
    }
    return 0;
}

uint16_t DATEFORMATPICTURE(const DATEFORMAT* format, char* out) { return FILEDFORMTEXT(format, out); }

// Example: "C:\DATA" and "X.TXT" give "C:\DATA\X.TXT" and return 13. "C:" and "X" give "C:X", and
// an empty directory gives the name alone. out must hold both parts, the separator and the NUL.
uint16_t MAKEPATH(char* out, const char* directory, const char* name) {
    size_t n = strnlen(directory, 66);
    std::memmove(out, directory, n);
    if (n && out[n - 1] != '\\' && out[n - 1] != ':') out[n++] = '\\';
    const size_t m = std::strlen(name);
    std::memmove(out + n, name, m + 1);
    return static_cast<uint16_t>(n + m);
}

// An empty path changes nothing and succeeds. Failures store the DOS error and return
// kCantAccessDirectory.
uint16_t CHANGEDIRECTORY(const char* path) {
    std::string p = path;
    if (p.empty()) return 0;
    if (p.size() >= 2 && p[1] == ':') {
        // The drive letter is lower-cased so that 'a' maps to drive 0 and 'D' to 3.
        const uint8_t letter = to_lower_char(static_cast<uint8_t>(p[0]));
        if (uint16_t err = DOSSETDRIVE(static_cast<uint16_t>(letter - 'a'))) {
            set_last_dos_error(err);
            return qx::msg::kCantAccessDirectory;
        }
        // A bare "D:" only switches the drive.
        if (p.size() == 2) {
            directory_changed();
            return 0;
        }
    }
    // A trailing backslash is dropped, as in "C:\DATA\" becoming "C:\DATA". A lone "\" and a drive
    // root such as "C:\" keep theirs.
    if (p.size() > 1 && p.back() == '\\' && !(p.size() == 3 && p[1] == ':')) p.pop_back();
    if (uint16_t err = DOSCHANGEDIR(p.c_str())) {
        set_last_dos_error(err);
        return qx::msg::kCantAccessDirectory;
    }
    directory_changed();
    return 0;
}
