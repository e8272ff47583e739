// The shell and the file layer: the window operations on database files
// that the shell asks through its port, the shell's services the file layer
// calls back, and the lock manager's notices to data windows.
#pragma once
#include <cstdint>

struct WINDOWCONTEXT;

namespace qx::shell {

// Puts the file layer's window operations into the port (closing a window's
// files, releasing idle file handles); the others stay as they are.
void install_file_layer_port();
// Hands the file layer the shell's window changes, titles, password request
// and status notes; clear_file_layer_links takes them back.
void install_file_layer_links();
void clear_file_layer_links();
// A lock notice (0x3800 record changed, 0x3801 record deleted) for the
// window's watched record.
void lock_notice(WINDOWCONTEXT* window, uint16_t message, uint32_t watch_id);

}  // namespace qx::shell
