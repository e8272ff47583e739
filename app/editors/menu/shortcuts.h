// Operations of shortcut lists: the list itself, the display text of a key
// combination, its parsing, and the translation of key messages into menu
// commands.
#pragma once
#include <cstdint>

#include "editors/editors.h"
#include "qx/acclist.h"
#include "qxplat/user.h"

extern "C" {

// Appends the source entries whose keys are not yet in the destination.
void ACCLISTMERGE(ACCLIST* destination, const ACCLIST* source);

}  // extern "C"

namespace qx::editors {

// A shortcut as an accelerator-table entry (virtual keys only): false for a
// character shortcut.
bool shortcut_to_accel(const ACCENTRY& entry, qxplat::ACCEL* out);

}  // namespace qx::editors
