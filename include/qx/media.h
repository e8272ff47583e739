// Media commands of QXUWIN30: MCI command strings sent through the media
// library, loaded by name ("MMSYSTEM.DLL") only while a call needs it.
#pragma once
#include <cstdint>

#include "qx/export.h"
#include "qxplat/wintypes.h"

extern "C" {

// Sends a command; MCI's answer (or the error's text) in the buffer. 0, 165
// no media library (its name in the buffer), 167 an entry point missing (its
// name in the buffer), 226 MCI refused the command.
QX_EXPORT uint16_t MCISEND(qxplat::HWND callback, const char* command, char* buffer, uint16_t size);
// The last MCI error; with a buffer also its text.
QX_EXPORT uint16_t MCILASTERROR(uint32_t* error, char* buffer, uint16_t size);
// Non-zero when WIN.INI [mci extensions] lists the extension (".WAV").
QX_EXPORT int16_t ISMCIEXT(const char* extension);
// Plays a file ("play <file> wait", else "sound <file> wait"), or sends the
// rest of a text that begins with "mcisend ".
QX_EXPORT uint16_t PLAYMCIFILE(qxplat::HWND callback, const char* text, char* buffer, uint16_t size);

}  // extern "C"

#ifndef QXUWIN_API
#define QXUWIN_API __attribute__((visibility("default")))
#endif

namespace qx::uwin {
// The media library's name or path (null: "MMSYSTEM.DLL"); for tests.
QXUWIN_API void set_media_library(const char* name);
}  // namespace qx::uwin
