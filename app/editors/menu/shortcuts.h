// Operations of shortcut lists: the list itself, the display text of a key
// combination, its parsing, and the translation of key messages into menu
// commands.
#pragma once
#include <cstdint>

#include "qx/acclist.h"
#include "qxplat/user.h"

extern "C" {

ACCLIST* ACCLISTNEW(void);
void ACCLISTFREE(ACCLIST* list);
// 1 when appended, 0 when memory is short (the list unchanged).
uint16_t ACCLISTADD(ACCLIST* list, const ACCENTRY* entry);
// Overwrites the first entry with the same command, else appends.
uint16_t ACCLISTSET(ACCLIST* list, const ACCENTRY* entry);
// Non-zero when an entry was removed; the last entry takes its place.
uint16_t ACCLISTREMOVE(ACCLIST* list, uintptr_t command);
// 1 and a copy of the first entry of that command; 0 (out's command 0).
uint16_t ACCLISTFIND(const ACCLIST* list, uintptr_t command, ACCENTRY* out);
// The command of the first entry with the same key and key flags; 0 when none.
uintptr_t ACCLISTFINDKEY(const ACCLIST* list, const ACCENTRY* entry);
// Appends the source entries whose keys are not yet in the destination.
void ACCLISTMERGE(ACCLIST* destination, const ACCLIST* source);
// The display text of an entry's key ("Alt+Ctrl+Del"); the caller frees it
// with std::free. Empty for an entry without command; null when memory is
// short.
char* ACCKEYTEXT(const ACCENTRY* entry);
// 1 when the text names a key: out's key code and key flags are written
// (never the character flag). 0 leaves out untouched.
uint16_t ACCKEYPARSE(const char* text, ACCENTRY* out);
// Non-zero when the key message became a menu command of window's frame.
uint16_t ACCTRANSLATE(qxplat::HWND window, const ACCLIST* list, qxplat::HACCEL table, qxplat::HACCEL fallback,
                      qxplat::MSG* message);

}  // extern "C"

namespace qx::editors {

// A shortcut as an accelerator-table entry (virtual keys only): false for a
// character shortcut.
bool shortcut_to_accel(const ACCENTRY& entry, qxplat::ACCEL* out);

}  // namespace qx::editors
