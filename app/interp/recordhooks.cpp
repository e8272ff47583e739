// What the record statements lend the rest of the program: the record read
// with retries that the file layer asks for, and the channel files and
// report blocks forgotten when a run ends or an error is cleaned up.
#include "exchange/exchange.h"
#include "records/records.h"
#include "interp/channels.h"
#include "interp/interp.h"
#include "interp/filestmts.h"
#include "interp/services.h"

namespace qx::interp {

uint16_t read_record_retry(FILEOBJECT* file, INDEXREC* index, uint16_t code, uint16_t retries) {
    (void)retries;
    uint16_t read = 0;
    INDEXREC* current = file->current_index;
    file->current_index = index;
    const uint16_t e = catch_errors(TRAP_CALLBACK, [&] { read = READRECORDRETRY(file, nullptr, code, 0); });
    file->current_index = current;
    return e ? 0 : read;
}

void close_channel_files(bool keep_defaults) {
    if (keep_defaults) {
        CLOSEOUTPUTFILE();
        CLOSEINPUTFILE();
    } else {
        RESETOUTPUTCHANNEL();
        RESETINPUTCHANNEL();
    }
    reset_report_blocks();
    FREERECORDTABLES();
}

}  // namespace qx::interp
