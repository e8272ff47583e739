// What the record statements put behind the file layer and the run: the
// file layer's record-reading hook, and the report blocks forgotten when a
// run ends.
#include "formview/filelayer.h"
#include "formview/fvstate.h"
#include "interp/interp.h"
#include "interp/records.h"
#include "interp/services.h"

using namespace qx::interp;

namespace {

uint16_t read_record_retry_hook(FILEOBJECT* file, INDEXREC* index, uint16_t code, uint16_t retries) {
    (void)retries;
    uint16_t read = 0;
    INDEXREC* current = file->current_index;
    file->current_index = index;
    const uint16_t e = catch_errors(TRAP_CALLBACK, [&] { read = READRECORDRETRY(file, nullptr, code, 0); });
    file->current_index = current;
    return e ? 0 : read;
}

void (*g_previous_close)() = nullptr;

// The end of a run (and an error's clean-up) forgets the report blocks with
// the channel files.
void close_channels_and_blocks() {
    if (g_previous_close) g_previous_close();
    reset_report_blocks();
}

}  // namespace

namespace qx::interp {

void install_record_functions() {
    qx::formview::g_hooks.read_record_retry = read_record_retry_hook;
    if (g_hooks.close_channel_files != close_channels_and_blocks) {
        g_previous_close = g_hooks.close_channel_files;
        g_hooks.close_channel_files = close_channels_and_blocks;
    }
}

}  // namespace qx::interp
