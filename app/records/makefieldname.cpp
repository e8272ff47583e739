// Valid field names made from outside names (import columns, query output,
// fields added by name).
#include <cstdio>
#include <cstring>
#include <string>

#include "records/filelayer.h"
#include "records/files/callbacks.h"
#include "qx/util_list.h"
#include "qx/util_string.h"
#include "qx/appstate.h"
#include "ports/evaluation.h"

using namespace qx::host;

namespace {

// The length cap for a made name: the copying loop stops once it reaches this many characters, and
// the crunchable case trims to one less to make room for its trailing underscore.
constexpr size_t kNameMax = 15;

bool letter_or_digit(uint8_t c) {
    return NATCLASSTABLE[c] & (CHARCLASS_UPPER | CHARCLASS_LOWER | CHARCLASS_DIGIT);
}

bool has_field(FILEOBJECT* file, const std::string& name) {
    LISTNODE* node = nullptr;
    return LISTFINDKEY(&file->fields, name.c_str(), &node) == 0 && node;
}

// The letters of a column as a cell reference names it: A to Z, then AA ...
std::string column_letters(uint16_t column) {
    std::string out;
    // Letters are built from the right, base 26 with no zero digit. For column 28: (28-1)%26=1
    // gives 'B', then n=(27)/26=1 and 0%26 gives 'A' in front, so the result is "AB". Column 0
    // gives an empty string.
    for (uint32_t n = column; n > 0; n = (n - 1) / 26) out.insert(out.begin(), char('A' + (n - 1) % 26));
    return out;
}

// Checks a candidate: 0 when the file takes it as a new field name.
uint16_t check(FILEOBJECT* file, const std::string& candidate, char* name) {
    char buffer[32] = {};
    // The buffer starts zeroed and the copy takes at most 31 characters, so the text stays
    // terminated. The caller's name is overwritten only when CHECKFIELDNAME accepts the candidate.
    std::strncpy(buffer, candidate.c_str(), sizeof buffer - 1);
    const uint16_t e = CHECKFIELDNAME(file, buffer);
    if (!e) std::strcpy(name, buffer);
    return e;
}

}  // namespace

extern "C" {

uint16_t MAKEFIELDNAME(FILEOBJECT* file, char* name, uint16_t column) {
    std::string text = name;
    const size_t start = text.find_first_not_of(' ');
    text = start == std::string::npos ? std::string() : text.substr(start, text.find_last_not_of(' ') - start + 1);
    std::string made;
    // Edge spaces are already trimmed. A leading digit gets an underscore in front, so "  2nd  qty
    // " becomes "_2nd_qty".
    if (!text.empty() && (NATCLASSTABLE[uint8_t(text[0])] & CHARCLASS_DIGIT)) made = "_";
    bool run = false;
    for (char c : text) {
        if (made.size() >= kNameMax) break;
        if (letter_or_digit(uint8_t(c))) {
            made += c;
            run = false;
        } else if (!run) {
            made += '_';
            run = true;
        }
    }
    // A name that CRUNCHABLE accepts gets a trailing underscore. A 15-character name is cut to 14
    // first, so the result stays within kNameMax.
    if (!made.empty() && qx::records::CRUNCHABLE(made.c_str())) {
        if (made.size() >= kNameMax) made.resize(kNameMax - 1);
        made += '_';
    }
    if (has_field(file, made)) {
        // A name already in the file is replaced by its first 12 characters, an underscore and a
        // two-digit counter from 01 to 99, so "Price" becomes "Price_01". If every counter is
        // taken, "99" is kept.
        std::string base = made.substr(0, 12);
        if (base.empty() || base.back() != '_') base += '_';
        for (int n = 1; n <= 99; ++n) {
            char suffix[4];
            std::snprintf(suffix, sizeof suffix, "%02d", n);
            made = base + suffix;
            if (!has_field(file, made)) break;
        }
    }
    const uint16_t error = check(file, made, name);
    if (!error) return 0;
    const std::string letters = column_letters(column);
    // As a fallback the column letters are tried with "_" and then with "1". Column 0 has no
    // letters, so this step is skipped.
    if (!letters.empty() && (check(file, letters + "_", name) == 0 || check(file, letters + "1", name) == 0)) return 0;
    raise_error_text(made.empty() ? name : made.c_str(), error);
}

}  // extern "C"
