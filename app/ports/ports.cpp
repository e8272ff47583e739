// The ports of the parts below the interpreter: filled by the shell at
// start-up.
#include "ports/evaluation.h"
#include "ports/menus.h"
#include "ports/output.h"
#include "ports/programs.h"
#include "ports/recorder.h"
#include "ports/recordreads.h"
#include "ports/serial.h"
#include "ports/windows.h"

namespace qx::host {

EvaluationPort g_evaluation{};
ProgramPort g_programs{};
RecordReadPort g_record_reads{};
OutputPort g_output{};
WindowPort g_windows{};
MenuPort g_menus{};
RecorderPort g_recorder{};
SerialPort g_serial{};

}  // namespace qx::host
