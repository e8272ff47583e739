// Lists of the command catalogue for list and combo boxes (QXUWIN30): the
// command names, the function list and names of chosen tokens.
#pragma once
#include <cstdint>

#include "qx/export.h"
#include "qxplat/wintypes.h"

extern "C" {

// Modes of GETDMLLIST.
enum : uint16_t { DMLLIST_COMMANDS = 1, DMLLIST_FUNCTIONS = 2 };

// Fills a list box (class "listbox") or a combo box with the command names
// (mode 1) or the function list (mode 2); any other mode adds nothing.
// 3 when the control runs out of room, else 0.
QX_EXPORT uint16_t GETDMLLIST(qxplat::HWND window, uint16_t mode);
// The function list: "NAME ( )" per signature, "FN NAME ( )" for the FN
// library, then the functions without arguments by name. 3 or 0.
QX_EXPORT uint16_t GETDMLFUNC(qxplat::HWND window);
// Fills a list box with the names of a zero-ended array of token ids.
QX_EXPORT uint16_t DMLCOMMANDLIST(qxplat::HWND list, const uint16_t* ids);

}  // extern "C"
