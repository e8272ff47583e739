// Start and exit routines of the filter library, its registration and the
// table of its reading operations.
#include <cstring>

#include "delimited.h"
#include "qx/export.h"
#include "qx/resources.h"

// Registers the library as one delimited-text format for both import and export, and gives the
// host the table of its seven import operations. The title, pattern and file-type texts are loaded
// into static buffers at registration. The registration record points at those buffers rather than
// copying them.
QX_EXPORT uint16_t DCINIT(IEJOB* job);
QX_EXPORT uint16_t DCDEFINEFIELD(IEJOB* job, IEFIELDDEF* def);
QX_EXPORT uint16_t DCPREPAREFORDATA(IEJOB* job);
QX_EXPORT uint16_t DCDATAPREAMBLE(IEJOB* job);
QX_EXPORT uint16_t DCDATAFIELD(IEJOB* job, IEVALUE* value);
QX_EXPORT uint16_t DCDATAPOSTAMBLE(IEJOB* job);
QX_EXPORT uint16_t DCCLEANUP(IEJOB* job);

namespace {

// Resource string numbers loaded by DCREGISTERLIBRARY; each text gets kTextSize bytes.
constexpr uint16_t kTitleString = 21900;     // "ASCII Delimited"
constexpr uint16_t kPatternString = 2179;    // "*.CSV"
constexpr uint16_t kFileTypeString = 21920;  // "ASCII Files"
constexpr uint16_t kCodeString = 29122;      // "ASD"
constexpr uint16_t kFormatId = 1;
constexpr int16_t kTextSize = 80;

uintptr_t g_instance = 0;
char g_title[kTextSize];
char g_pattern[kTextSize];
char g_file_type[kTextSize];
// One-entry tables shared by the import side and the export side.
const char* const g_titles[] = {g_title};
const char* const g_patterns[] = {g_pattern};
const uint16_t g_ids[] = {kFormatId};

}  // namespace

QX_EXPORT int16_t LIBMAIN(uintptr_t instance, uint16_t, uint16_t, const char*) {
    g_instance = instance;
    return 1;
}

QX_EXPORT int16_t WEP(int16_t) {
    return 1;
}

// One import and one export format of the same title, pattern and id.
QX_EXPORT uint16_t DCREGISTERLIBRARY(FILTERREGINFO* info) {
    if (!info) return 0;
    QXLOADSTRING(kTitleString, g_title, kTextSize);
    QXLOADSTRING(kPatternString, g_pattern, kTextSize);
    QXLOADSTRING(kFileTypeString, g_file_type, kTextSize);
    *info = FILTERREGINFO{};
    info->version = IEFILTER_VERSION;
    info->import_titles = info->export_titles = g_titles;
    info->import_patterns = info->export_patterns = g_patterns;
    info->import_count = info->export_count = 1;
    info->file_type = g_file_type;
    info->import_ids = info->export_ids = g_ids;
    info->options_layout = IE_LAYOUT_DELIMITED;
    QXLOADSTRING(kCodeString, info->code, IE_CODE_SIZE);
    return 0;
}

QX_EXPORT uint16_t DCGETDATAFUNCS(FILTERFUNCS* funcs) {
    if (!funcs) return qx::csv::kInternal;
    *funcs = FILTERFUNCS{DCINIT,      DCDEFINEFIELD,   DCPREPAREFORDATA, DCDATAPREAMBLE,
                         DCDATAFIELD, DCDATAPOSTAMBLE, DCCLEANUP};
    return 0;
}

QX_EXPORT uint16_t DCFREEDATAFUNCS(FILTERFUNCS* funcs) {
    if (funcs) *funcs = FILTERFUNCS{};
    return 0;
}
