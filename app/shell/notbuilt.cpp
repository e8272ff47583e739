// The shell's parts that are not built yet: record navigation raises 17
// naming SELECT; the group-filter snapshot and the recorder of user actions
// have nothing to do while there is no navigation and no recording.
#include "shell/iconbars.h"
#include "qx/msgnum.h"
#include "shell/ports.h"

namespace qx::shell {

void select_record(uint16_t) { RAISEERRORTEXT("SELECT", qx::msg::kInvalidStatement); }
void begin_group_filter() {}
void end_group_filter() {}
void record_directory(const char*) {}
void record_bar_choice(uint16_t, const char*) {}

}  // namespace qx::shell
