// What the record statements put behind the evaluator and the file layer:
// EOF, FOUND and RECCOUNT while no fuller file information is installed,
// the file layer's engine callbacks in the main session, and its
// record-reading hook.
#include <string>

#include "formview/filelayer.h"
#include "formview/fvstate.h"
#include "interp/evaluator.h"
#include "interp/interp.h"
#include "interp/records.h"
#include "interp/services.h"
#include "qx/util_string.h"
#include "shell/runport.h"
#include "shell/shellstate.h"

using namespace qx::interp;

namespace {

uint16_t record_file_info(const char* name, uint16_t kind, DMLVALUE* out) {
    std::string upper = name ? name : "";
    STRUPPER(upper.data());
    FILEOBJECT* file = qx::formview::find_open_file(qx::formview::current_window(), upper.c_str());
    if (!file) return 5;
    switch (kind) {
    case 11:
    case 12: {
        const uint8_t flag = kind == 11 ? FHI_END : FHI_FOUND;
        out->type = DML_INTEGER;
        out->v.i16 = (file->host.interp_flags & flag) ? -1 : 0;
        return 0;
    }
    case 16:
        out->type = DML_LONG;
        out->v.i32 = static_cast<int32_t>(file->header.records);
        return 0;
    default: return 17;
    }
}

uint16_t read_record_retry_hook(FILEOBJECT* file, INDEXREC* index, uint16_t code, uint16_t retries) {
    (void)retries;
    uint16_t read = 0;
    INDEXREC* current = file->current_index;
    file->current_index = index;
    const uint16_t e = catch_errors(TRAP_CALLBACK, [&] { read = READRECORDRETRY(file, nullptr, code, 0); });
    file->current_index = current;
    return e ? 0 : read;
}

void (*g_previous_callbacks)() = nullptr;
void (*g_previous_close)() = nullptr;

// The end of a run (and an error's clean-up) forgets the report blocks with
// the channel files.
void close_channels_and_blocks() {
    if (g_previous_close) g_previous_close();
    reset_report_blocks();
}

void evaluator_callbacks() {
    if (g_previous_callbacks) g_previous_callbacks();
    if (MAINSESSION && !MAINSESSION->before_open) qx::formview::install_engine_callbacks(MAINSESSION);
    if (!g_eval.file_info) g_eval.file_info = record_file_info;
    qx::formview::g_hooks.read_record_retry = read_record_retry_hook;
}

}  // namespace

namespace qx::interp {

void install_record_functions() {
    qx::shell::RunPort& p = qx::shell::run_port();
    if (p.evaluator_callbacks != evaluator_callbacks) {
        g_previous_callbacks = p.evaluator_callbacks;
        p.evaluator_callbacks = evaluator_callbacks;
    }
    qx::formview::g_hooks.read_record_retry = read_record_retry_hook;
    if (!g_eval.file_info) g_eval.file_info = record_file_info;
    if (g_hooks.close_channel_files != close_channels_and_blocks) {
        g_previous_close = g_hooks.close_channel_files;
        g_hooks.close_channel_files = close_channels_and_blocks;
    }
}

}  // namespace qx::interp
