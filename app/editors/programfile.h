// Program files (.QXP, and .QXR for a run-only copy, read and written
// alike) and the operations that move programs between disk and memory.
//
// A program file is a DOS text file of lines, each ended by CR LF when
// written. Its first line may be a magic, exactly "QXP" (a crunched body:
// each further line holds the crunched bytes of one program line as they are
// kept in memory, without the NUL), "FDP" (the same, of the second kind) or
// "QXPP" (a protected body: each line scrambled by PRGSCRAMBLELINE). The
// crunched body is read by the buffered-file line reader: at most 255 bytes,
// NUL, FF, CR and ^Z dropped, LF ends the line, a tab expanded, the byte
// after 0xFF, 0x1B or 0x16 taken as it is, any other control byte refused
// (66), a longer line refused (67).
//
// A file without a magic is the text form: UTF-8 (a leading byte-order mark
// is skipped), lines ended by LF or CR LF, each line crunched as it is read.
// A line is converted to the OEM set; a NUL, another control byte but tab,
// invalid UTF-8 or a character without an OEM form gives 66, a line over 255
// characters once its tabs are expanded 67. Both messages name the file and
// the line. The text form is written in UTF-8, CR LF after every line.
#pragma once
#include <cstddef>
#include <cstdint>

#include "editors/editors.h"
#include "qx/program.h"

extern "C" {




// Inserts the program file named at the program pointer into the current
// program at the editor's caret (before the last line when the editor shows
// another buffer); a protected file inserts nothing. Errors are raised; a
// line that cannot be stored stops the insertion silently (0x400).
void PRGINSERTFILE(void);
// Scrambles (mode 1) or unscrambles (mode 0) a NUL-ended line in place.
void PRGSCRAMBLELINE(uint16_t mode, char* line);
// A comma at the program pointer is stepped over; when the keyword token
// follows, it is stepped over too and its id returned; otherwise 0.
uint16_t TESTCOMMAKEYWORD(uint16_t token);
// Asks whether to save a changed program (kind 0) or the text buffer (kind
// 1) and saves it on Yes; Cancel raises 1035. name: the file's full name, or
// empty for an untitled one (Save As is then asked with the title id).
void TXASKSAVECHANGES(const char* name, uint16_t title_id, uint16_t kind, PROGRAMRECORD* program);
// Closes programs: kind 1 the given one, 2 all, 3 all but the given one;
// each changed one is offered for saving first (Cancel raises 1035).
void PRGCLOSEPROGRAMS(uint16_t kind, PROGRAMRECORD* program);
// Recomputes display lengths: of one line; of every line of a program whose
// lengths are stale; of every open program (no program given).
void PRGMEASURELINES(PROGRAMRECORD* program, PROGRAMLINE* line);

}  // extern "C"

namespace qx::editors {

// Longest line of a program file.
inline constexpr uint16_t kProgramLineMax = 255;

// The full name of the program file named by text: ".QXR" when the name ends
// in it (or run_only is set), else ".QXP", replacing any extension given;
// 0 or an error (14).
uint16_t program_file_name(const char* text, bool run_only, char* out, size_t size);


// The insert text of a message about a line of a file: "NAME.EXT, line n".
void file_line_text(const char* path, uint32_t line, char* out, size_t size);

}  // namespace qx::editors
