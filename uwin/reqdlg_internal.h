// Helpers shared by the request, file, directory and number format dialogs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "qx/reqdlg.h"
#include "qxplat/gdi.h"
#include "qxplat/wintypes.h"

namespace qx::uwin {

// The properties that hold a request's address on a dialog (and, while a
// common dialog runs, on the main window).
inline constexpr const char* kRequestLo = "Autodlgdatalo";
inline constexpr const char* kRequestHi = "Autodlgdatahi";
inline constexpr const char* kCommdlgLo = "Commdlgdatalo";
inline constexpr const char* kCommdlgHi = "Commdlgdatahi";

// A pointer-wide address kept as two properties (low and high 32 bits).
void set_address(qxplat::HWND window, const char* lo, const char* hi, const void* address);
void* get_address(qxplat::HWND window, const char* lo, const char* hi);
void remove_address(qxplat::HWND window, const char* lo, const char* hi);
// The help id of a dialog ("Propdialog").
void set_help_id(qxplat::HWND dialog, uint16_t help_id);

// The current drive and directory, "C:\DIR" ("C:\" at a root).
std::string current_dir();
// A directory for display: itself when it has at most max characters, else
// the drive, ":...\" and as much of its end as fits, starting at a backslash.
std::string short_dir(const std::string& dir, size_t max);
// Changes the drive and directory of a path ("C:", "C:\DIR", "..\X");
// a failure leaves the drive as it was. False on failure.
bool enter_dir(const std::string& dir);
// The directory part of a text (up to and including its last "\" or ":")
// and the name after it.
void split_path(const std::string& text, std::string* dir, std::string* name);
// A name resolved against the current directory: "NAME" gets the current
// directory in front, "X:NAME" that drive's current directory, "\DIR\NAME"
// the current drive. Upper case.
std::string resolve_name(const std::string& text);

bool has_wildcards(const std::string& text);
bool is_directory(const std::string& path);
// An item's text in OEM, at most max characters.
std::string item_text_oem(qxplat::HWND dialog, int item, size_t max);
// The width of an ANSI text in a dialog's units when drawn in font.
int text_units(qxplat::HWND dialog, qxplat::HFONT font, const std::string& ansi);

// The room of a request's text: the maximum length, and for file names at
// least a DOS path (66 characters).
size_t answer_room(const AUTODLGREQUEST& request);
// FILECOPY, telling whether the file was copied (not when the user declined
// to replace the destination).
uint16_t file_copy(qxplat::HWND window, QXTEXT title, const char* source, const char* destination, bool ask,
                   bool* copied);
// AUTODIALOG's common Open and Save dialogs.
int16_t common_file_dialog(AUTODLGREQUEST* request);

}  // namespace qx::uwin
