// Import/export filters of the tests, one source built as four libraries:
// 1 registers "Test Names" both ways with a 16-character code and reads
// fields named Name, Name and 2nd Value; 2 registers an export format only;
// 3 has no registration entry; 4 registers with another interface version.
// An export writes what it was handed to TESTFLT.OUT in the current folder.
#include <cstdio>
#include <cstring>
#include <string>

#include "qx/export.h"
#include "qx/iefilter.h"

#ifndef FLT_VARIANT
#define FLT_VARIANT 1
#endif

namespace {

const char* const kTitles[] = {FLT_VARIANT == 2 ? "Test Export" : "Test Names"};
const char* const kPatterns[] = {"*.TST"};
const uint16_t kIds[] = {FLT_VARIANT == 2 ? uint16_t(51) : uint16_t(50)};

const char* const kNames[] = {"Name", "Name", "2nd Value"};
const char* const kRows[][3] = {{"A", "B", "1"}, {"C", "D", "2"}};
int g_field = 0;
int g_row = -1;

uint16_t init(IEJOB* job) {
    job->field_count = 3;
    job->record_count = 2;
    g_field = 0;
    g_row = -1;
    return 0;
}
uint16_t define(IEJOB*, IEFIELDDEF* def) {
    if (g_field >= 3) return 89;
    *def = IEFIELDDEF{};
    def->name = kNames[g_field++];
    def->attr = 0x01;
    def->width = 5;
    def->count = 1;
    def->display_width = 5;
    return 0;
}
uint16_t prepare(IEJOB*) { return 0; }
uint16_t preamble(IEJOB*) {
    if (++g_row >= 2) return 10;
    g_field = 0;
    return 0;
}
uint16_t field(IEJOB*, IEVALUE* value) {
    if (g_field >= 3) return 37;
    value->value = const_cast<char*>(kRows[g_row][g_field++]);
    value->attr = 0x01;
    return 0;
}
uint16_t post(IEJOB*) { return 0; }
uint16_t cleanup(IEJOB*) { return 0; }

}  // namespace

#if FLT_VARIANT != 3
QX_EXPORT uint16_t DCREGISTERLIBRARY(FILTERREGINFO* info) {
    *info = FILTERREGINFO{};
    info->version = FLT_VARIANT == 4 ? uint16_t(IEFILTER_VERSION + 1) : uint16_t(IEFILTER_VERSION);
    info->import_titles = info->export_titles = kTitles;
    info->import_patterns = info->export_patterns = kPatterns;
    info->import_count = FLT_VARIANT == 2 ? 0 : 1;
    info->export_count = 1;
    info->file_type = "Test Files";
    info->import_ids = info->export_ids = kIds;
    info->options_layout = IE_LAYOUT_TEXT;
    std::memcpy(info->code, "ABCDEFGHIJKLMNOP", IE_CODE_SIZE);
    return 0;
}
#endif

QX_EXPORT uint16_t DCGETDATAFUNCS(FILTERFUNCS* funcs) {
    *funcs = FILTERFUNCS{init, define, prepare, preamble, field, post, cleanup};
    return 0;
}

QX_EXPORT uint16_t DCFREEDATAFUNCS(FILTERFUNCS* funcs) {
    *funcs = FILTERFUNCS{};
    return 0;
}

// Writes "fields=N", then one line per record of its values as text.
QX_EXPORT uint16_t DCSTARTWRITE(IEJOB* job) {
    const FILTERFUNCS& ops = job->ops;
    uint16_t r = ops.init(job);
    std::string out;
    if (!r) {
        IEFIELDDEF defs[16];
        uint32_t n = 0;
        for (; n < job->field_count && n < 16; ++n)
            if ((r = ops.define_field(job, &defs[n]))) break;
        out = "fields=" + std::to_string(n) + "\n";
        if (!r) r = ops.prepare_for_data(job);
        uint32_t records = 0;
        while (!r) {
            r = ops.data_preamble(job);
            if (r) break;
            std::string line;
            for (uint32_t i = 0; i < n; ++i) {
                IEVALUE v{};
                if (ops.data_field(job, &v)) break;
                if (i) line += "|";
                line += job->value_text(job, &v, &defs[i]);
            }
            out += line + "\n";
            ops.data_postamble(job);
            if (++records % 10 == 0 && job->break_check(job, 10) == 11) r = 11;
        }
        ops.cleanup(job);
    }
    if (FILE* f = std::fopen("TESTFLT.OUT", "wb")) {
        std::fputs(out.c_str(), f);
        std::fclose(f);
    }
    return r;
}
