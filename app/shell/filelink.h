// The shell and the file layer: the window operations on database files,
// the shell's services the file layer asks for through the parts' port, and
// the lock manager's notices to data windows.
#pragma once
#include <cstdint>

struct WINDOWCONTEXT;

namespace qx::shell {

// One operation of the data views and forms on a window (VIEW_*, FORM_*):
// closing a window's files and releasing idle file handles are the shell's,
// the rest the views'.
uint16_t view_call(uint16_t operation, WINDOWCONTEXT* window, intptr_t argument);
// The password request (file name as prompt, request flags 40 or 41, at
// most 10 characters into answer); false when cancelled.
bool password_request(const char* file_name, uint16_t flags, char* answer, uint16_t size);
// A quiet note in the status bar (string id).
void status_note(uint16_t string_id);
// A lock notice (0x3800 record changed, 0x3801 record deleted) for the
// window's watched record.
void lock_notice(WINDOWCONTEXT* window, uint16_t message, uint32_t watch_id);

}  // namespace qx::shell
