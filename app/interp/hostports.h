// The ports the interpreter serves to the parts below it.
#pragma once

namespace qx::interp {

// Fills the evaluation, programs, records, output, recorder and serial ports
// (app/ports/) with the interpreter's operations, and its operations of the
// windows port; the shell's install_ports calls it after filling its own
// ports, then fills the few operations of the six that are the shell's.
void install_host_ports();

}  // namespace qx::interp
