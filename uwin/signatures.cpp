// Function signatures of the command catalogue.
#include <cstring>
#include <string>
#include <vector>

#include "natchar.h"
#include "qx/catalogue.h"

namespace qx::uwin {
namespace {

// One- and three-letter aliases for the argument kinds, so each row of kSignatures fits on one
// line; OPT is combined with a kind to mark a trailing argument as optional.
constexpr uint16_t T = DMLK_TEXT, R = DMLK_REAL, I = DMLK_INTEGER, L = DMLK_LONG;
constexpr uint16_t N = DMLK_NUMBER, A = DMLK_ANY, OPT = DMLK_OPTIONAL;
// A truth result is also an integer, so B carries both kind flags.
constexpr uint16_t B = DMLK_TRUTH | DMLK_INTEGER;
// Builds the id of the function at position index in kFnNames, e.g. FN(5) is DMLFN_BASE + 5, the
// RATE row; dml_function_list_lines reverses this with s->id - DMLFN_BASE.
constexpr uint16_t FN(uint16_t index) { return static_cast<uint16_t>(DMLFN_BASE + index); }

// In stored order; ends with the entry of id 0.
constexpr DMLFNSIGNATURE kSignatures[] = {
    {TK_IF, 3, A, {A, A, A}},
    {TK_ENTRYORDER, 2, I, {I, I}},
    {TK_NEW, 1, B, {T}},
    {TK_MOD, 1, B, {T}},
    {TK_OPEN, 1, B, {T}},
    {TK_DDE_S, 5, T, {T, T, T, OPT | N, OPT | N}},
    {TK_TIME_S, 2, T, {N, OPT | T}},
    {TK_DATE_S, 2, T, {N, OPT | T}},
    {TK_STR_S, 3, T, {N, OPT | A, OPT | N}},
    {TK_PAD_S, 2, T, {T, OPT | N}},
    {TK_EXISTS, 2, B, {A, OPT | DMLK_NOTFLAG | A}},
    {TK_PROGRAMFILE, 1, B, {T}},
    {TK_LOOKUP, 2, B, {A, DMLK_NOTFLAG | A}},
    {TK_LEFT_S, 2, T, {T, OPT | N}},
    {TK_RIGHT_S, 2, T, {T, OPT | N}},
    {TK_MID_S, 3, T, {T, N, OPT | N}},
    {TK_FIX, 2, R, {N, N}},
    {TK_FORMAT_S, 3, T, {T, N, OPT | N}},
    {TK_REPLICATE, 2, T, {T, N}},
    {TK_INSTR, 3, I, {DMLK_SKIPPABLE | N, T, T}},
    {TK_PRINTER, 1, A, {N}},
    {TK_CALL, 2, A, {T, OPT | DMLK_REPEAT | A}},
    {TK_ABS, 1, R, {N}},
    {TK_ATN, 1, R, {N}},
    {TK_CHR_S, 1, T, {N}},
    {TK_COS, 1, R, {N}},
    {TK_EXP, 1, R, {N}},
    {TK_INT, 1, R, {N}},
    {TK_LOG, 1, R, {N}},
    {TK_RND, 1, R, {N}},
    {TK_SGN, 1, I, {N}},
    {TK_SIN, 1, R, {N}},
    {TK_SQR, 1, R, {N}},
    {TK_TAN, 1, R, {N}},
    {TK_FREE, 1, L, {N}},
    {TK_ROW, 1, I, {N}},
    {TK_COL, 1, I, {N}},
    {TK_PROW, 1, I, {N}},
    {TK_PCOL, 1, I, {N}},
    {TK_ERR_S, 1, T, {N}},
    {TK_DBCOUNT, 1, I, {T}},
    {TK_ASC, 1, I, {T}},
    {TK_UCASE_S, 1, T, {T}},
    {TK_LCASE_S, 1, T, {T}},
    {TK_FCASE_S, 1, T, {T}},
    {TK_LTRIM_S, 1, T, {T}},
    {TK_TRIM_S, 1, T, {T}},
    {TK_SPACE_S, 1, T, {N}},
    {TK_DISKSPACE, 1, L, {T}},
    {TK_SER, 2, L, {A, OPT | N}},
    {TK_RECCOUNT, 1, L, {T}},
    {TK_EOF, 1, B, {T}},
    {TK_FOUND, 1, B, {T}},
    {TK_TIMEVAL, 1, L, {A}},
    {TK_HRS, 1, L, {A}},
    {TK_MINS, 1, L, {A}},
    {TK_SECS, 1, L, {A}},
    {TK_THOUSECS, 1, L, {A}},
    {TK_DAYS, 1, L, {A}},
    {TK_DAY, 1, L, {A}},
    {TK_MONTH, 1, L, {A}},
    {TK_YEAR, 1, L, {A}},
    {TK_DAY_S, 1, T, {A}},
    {TK_MONTH_S, 1, T, {A}},
    {TK_LEN, 1, I, {T}},
    {TK_VAL, 1, R, {T}},
    {FN(0), 1, R, {N}},                            // FACT
    {FN(1), 5, R, {N, N, N, OPT | N, OPT | N}},    // PMT
    {FN(2), 5, R, {N, N, N, OPT | N, OPT | N}},    // FV
    {FN(3), 5, R, {N, N, N, OPT | N, OPT | N}},    // PV
    {FN(4), 5, R, {N, N, N, OPT | N, OPT | N}},    // NPER
    {FN(5), 6, R, {N, N, N, OPT | N, OPT | N, OPT | N}},  // RATE
    {FN(6), 3, R, {N, N, N}},                      // SLN
    {FN(7), 1, L, {T}},                            // DEC
    {FN(8), 1, T, {N}},                            // HEX
    {FN(9), 1, T, {T}},                            // ALPHA
    {FN(10), 1, T, {T}},                           // NUMERIC
    {FN(11), 1, T, {T}},                           // PATH
    {FN(12), 1, T, {T}},                           // ROOT
    {FN(13), 1, T, {T}},                           // NAME
    {FN(14), 1, T, {T}},                           // EXT
    {FN(15), 1, T, {T}},                           // ANSI
    {FN(16), 1, T, {T}},                           // IBM
    {FN(17), 1, I, {N}},                           // SYS
    {FN(18), 1, T, {T}},                           // PHONE
    {TK_UNWRITABLE_255, 1, A, {OPT | DMLK_REPEAT | A}},
    {TK_FIELDREF, 1, A, {N}},
    {0, 0, 0, {}},
};

// Each position must match the FN(index) of its row in kSignatures. The null entry ends the search
// in DMLINDEXFNNAME, which returns the first listed name that the text starts with.
constexpr const char* kFnNames[] = {"FACT", "PMT",     "FV",   "PV",   "NPER", "RATE", "SLN",
                                    "DEC",  "HEX",     "ALPHA", "NUMERIC", "PATH", "ROOT", "NAME",
                                    "EXT",  "ANSI",    "IBM",  "SYS",  "PHONE", nullptr};

// Functions without arguments have no row in kSignatures; this zero-ended list only adds their
// names to dml_function_list_lines.
constexpr uint16_t kNoArgFunctions[] = {TK_TODAY, TK_NOW, TK_PI, TK_USERNAME, 0};
// Zero-ended ids that DMLBOTH reports as both a command and a function.
constexpr uint16_t kCommandAndFunction[] = {TK_IF, TK_PROGRAMFILE, TK_PRINTER, TK_CALL, 0};

}  // namespace
}  // namespace qx::uwin

using namespace qx::uwin;

// A null text matches nothing and returns -1.
QX_EXPORT int16_t DMLINDEXFNNAME(const char* text) {
    if (!text) return -1;
    for (int i = 0; kFnNames[i]; ++i) {
        const char* name = kFnNames[i];
        size_t k = 0;
        // Compares only as many characters as the name has, so the text may go on past it, e.g.
        // "HEX(12)" matches HEX and returns 8.
        while (name[k]) {
            const auto a = static_cast<uint8_t>(text[k]), b = static_cast<uint8_t>(name[k]);
            // A text byte matches when it equals the name byte or when its nat_swap form does;
            // nat_swap is applied to the text side only.
            if (a != b && nat_swap(a) != b) break;
            ++k;
        }
        // The whole name was consumed without a mismatch, so this index is the match.
        if (!name[k]) return static_cast<int16_t>(i);
    }
    return -1;
}

QX_EXPORT const DMLFNSIGNATURE* DMLFUNCTIONINFO(uint16_t id, const char* text) {
    // An FN call is named by its text, so the name is turned into DMLFN_BASE + index and then
    // looked up like any other id; an unknown name returns nullptr.
    if (id == TK_FN) {
        const int16_t index = DMLINDEXFNNAME(text);
        if (index < 0) return nullptr;
        id = static_cast<uint16_t>(DMLFN_BASE + index);
    }
    // Linear search that stops at the row of id 0; an id without a row returns nullptr.
    for (const DMLFNSIGNATURE* s = kSignatures; s->id; ++s)
        if (s->id == id) return s;
    return nullptr;
}

// Skips leading blanks and copies at most 11 characters of the name, which ends at a blank, '(' or
// the end; out therefore needs 12 bytes for the NUL. For "  PMT (1,2)", out becomes "PMT" and the
// return points at "(". out may be null to only advance.
QX_EXPORT const char* DMLGETFNNAME(const char* text, char* out) {
    if (!text) {
        if (out) out[0] = 0;
        return text;
    }
    while (*text == ' ') ++text;
    int n = 0;
    // A name longer than 11 characters stops the copy early; its remaining characters stay at the
    // front of the returned text.
    while (n < 11 && *text && *text != ' ' && *text != '(') {
        if (out) out[n] = *text;
        ++n;
        ++text;
    }
    if (out) out[n] = 0;
    while (*text == ' ') ++text;
    return text;
}

// Returns the id itself when it is listed and 0 otherwise, so a caller can test the result as a
// flag.
QX_EXPORT uint16_t DMLBOTH(uint16_t id) {
    for (const uint16_t* p = kCommandAndFunction; *p; ++p)
        if (*p == id) return id;
    return 0;
}

std::vector<std::string> qx::dml_function_list_lines() {
    std::vector<std::string> lines;
    // Stops at the TK_UNWRITABLE_255 row, so it and every row after it (TK_FIELDREF) are left out
    // of the list.
    for (const DMLFNSIGNATURE* s = kSignatures; s->id && s->id != TK_UNWRITABLE_255; ++s) {
        // Rows built with FN are told apart by the DMLFN_BASE bit and written as "FN NAME ( )";
        // the rest take the token name.
        if (s->id & DMLFN_BASE)
            lines.push_back(std::string("FN ") + kFnNames[s->id - DMLFN_BASE] + " ( )");
        else
            lines.push_back(std::string(qx::dml_token(s->id)->name) + " ( )");
    }
    // Functions without arguments are listed by name alone, without parentheses.
    for (const uint16_t* p = kNoArgFunctions; *p; ++p) lines.emplace_back(qx::dml_token(*p)->name);
    return lines;
}
