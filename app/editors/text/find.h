// Find, Next and Replace of both editors.
#pragma once
#include <cstdint>
#include <string>

#include "qx/util_list.h"
#include "qxplat/dialogs.h"

extern "C" {

// Option bits of the search state.
enum : uint16_t {
    SEARCH_MATCHCASE = 0x01,  // match upper and lower case
    SEARCH_NOCONFIRM = 0x02,  // replace without confirming
};

// Runs Find (kind 0), Find and Replace (1) or the replace confirmation (2):
// 1 OK or Yes, 2 No, 0 Cancel.
uint16_t TXFINDDIALOG(uint16_t kind, LISTHEAD* buffer);
qxplat::BOOL REPLCPROC(qxplat::HWND dialog, qxplat::UINT message, qxplat::WPARAM wp, qxplat::LPARAM lp);
// Finds the next occurrence of the search text (as searched: upper case
// unless case must match) from the caret (from_caret) or the first line;
// marks it as the block with the caret at its end: 1 found, 0 not.
uint16_t TXSEARCH(uint16_t from_caret, uint16_t caret_column, const char* search);
// Scrolls the block's start into view and redraws.
void TXSHOWMATCH(void);

}  // extern "C"

namespace qx::editors {

struct SearchOptions {
    std::string find, replace;
    uint16_t options;
};
SearchOptions search_options();
void set_search(const std::string& find, const std::string& replace, uint16_t options);
void make_search_text();
bool search_text_known();
void reset_search();
// The menu commands: Find, Next, Replace (errors are raised: 148, 33 ...).
void find_command();
void find_next();
void replace_command();
// The replace loop of the search state from the caret on (no dialog first).
void replace_from_caret();

}  // namespace qx::editors
