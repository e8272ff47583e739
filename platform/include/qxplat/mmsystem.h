// The media library (mmsystem.so in the program folder): MCI command strings
// played over SDL2 audio. Callers load it by name ("MMSYSTEM.DLL") and find
// its two entry points by name; this header gives their types and the
// numbers the two sides share.
#pragma once
#include <cstdint>

#include "qxplat/wintypes.h"

namespace qxplat {

// mciSendString(command, answer, answer size, callback window): 0 or an MCI
// error; the answer (the device id after "open", the mode after "status")
// is cut to the buffer.
using MCISENDSTRINGPROC = uint32_t (*)(const char* command, char* answer, unsigned size, HWND callback);
// mciGetErrorString(error, text, size): non-zero when the error is known.
using MCIGETERRORSTRINGPROC = int (*)(uint32_t error, char* text, unsigned size);

// Posted to the callback window of a command given with "notify" when it
// ends: wParam one of MCI_NOTIFY_*, lParam the device id (0 for "sound").
inline constexpr UINT MM_MCINOTIFY = 0x03B9;
enum : uint16_t {
    MCI_NOTIFY_SUCCESSFUL = 0x0001,
    MCI_NOTIFY_SUPERSEDED = 0x0002,  // a later command asked for the notice
    MCI_NOTIFY_ABORTED = 0x0004,     // stopped or closed before its end
};

// MCI errors.
enum : uint32_t {
    MCIERR_UNRECOGNIZED_KEYWORD = 259,
    MCIERR_UNRECOGNIZED_COMMAND = 261,
    MCIERR_INVALID_DEVICE_NAME = 263,
    MCIERR_OUT_OF_MEMORY = 264,
    MCIERR_MISSING_COMMAND_STRING = 267,
    MCIERR_MISSING_PARAMETER = 273,
    MCIERR_FILE_NOT_FOUND = 275,
    MCIERR_DUPLICATE_ALIAS = 289,
    MCIERR_MISSING_DEVICE_NAME = 292,
    MCIERR_NO_CLOSING_QUOTE = 294,
    MCIERR_INVALID_FILE = 296,
    MCIERR_FILENAME_REQUIRED = 304,
};

}  // namespace qxplat
