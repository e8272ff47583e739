// The table view's rows: one record cursor of the file per row shown, kept
// in the file's cursor list from the top of the screen down, moved by the
// selection codes.
#include <algorithm>
#include <vector>

#include "records/records.h"
#include "formview/formview.h"
#include "qx/appstate.h"
#include "qx/fe_driver.h"
#include "qx/fe_recordops.h"
#include "qx/fe_records.h"
#include "qx/fe_storage.h"
#include "qx/msgnum.h"
#include "qx/util_list.h"
#include "shell/navigate.h"

namespace {

constexpr uint16_t kIndexDescending = 0x4000;

// Puts the file's index (or storage order) on the cursor's record and makes
// the cursor current: false when it cannot be placed.
bool place_at(FILEOBJECT* file, CURSORREC* cursor) {
    if (FILESETCURSOR(file, cursor)) return false;
    INDEXREC* index = file->current_index;
    if (!index) return FILESETSTOREPOS(file, cursor->record_id) == 0;
    uint8_t bytes[KEYIMAGE_MAX];
    KEYIMAGE key{0, bytes};
    auto position = qx::fe::driver<DRV_IDXPOSITION>(file);
    return position && index->driver_handle && !FILEKEYFROMINDEX(index, &key) &&
           position(index->driver_handle, &key, uint32_t(cursor->record_id)) == 0;
}

// A new row cursor holding the record the code reads, or null.
CURSORREC* read_new_row(FILEOBJECT* file, uint16_t code) {
    CURSORREC* c = nullptr;
    if (FILENEWCURSOR(file, &c) || !c) return nullptr;
    FILESETCURSOR(file, c);
    if (FILEREADREC(file, file->current_index, nullptr, code, 0) || c->record_id == FE_NO_RECORD) {
        RELEASECURSOR(file, c);
        return nullptr;
    }
    return c;
}

bool holds_record(const CURSORREC* c) { return c && c->record_id != FE_NO_RECORD; }

// Fills the rows around the anchor: it stands in row want when the records
// before and after allow, otherwise as near as they do; every other cursor
// goes. The anchor is current afterwards.
void fill_around(FILEOBJECT* file, CURSORREC* anchor, int want, int rows, uint16_t down, uint16_t up) {
    for (LISTNODE* n = file->cursors.first; n;) {
        LISTNODE* next = n->next;
        if (reinterpret_cast<CURSORREC*>(n) != anchor) RELEASECURSOR(file, reinterpret_cast<CURSORREC*>(n));
        n = next;
    }
    // The records on either side of the anchor, nearest first.
    const auto read_side = [&](uint16_t code, std::vector<CURSORREC*>& side) {
        if (!place_at(file, anchor)) return;
        while (int(side.size()) < rows - 1) {
            CURSORREC* c = read_new_row(file, code);
            if (!c) break;
            side.push_back(c);
        }
    };
    std::vector<CURSORREC*> before, after;
    read_side(up, before);
    read_side(down, after);
    int above = std::min(want, int(before.size()));
    int below = std::min(rows - 1 - above, int(after.size()));
    if (above + below < rows - 1) above = std::min(int(before.size()), rows - 1 - below);
    for (size_t i = size_t(above); i < before.size(); ++i) RELEASECURSOR(file, before[i]);
    for (size_t i = size_t(below); i < after.size(); ++i) RELEASECURSOR(file, after[i]);
    std::vector<CURSORREC*> order;
    for (int i = above - 1; i >= 0; --i) order.push_back(before[size_t(i)]);
    order.push_back(anchor);
    for (int i = 0; i < below; ++i) order.push_back(after[size_t(i)]);
    LISTNODE* previous = nullptr;
    for (CURSORREC* c : order) {
        if (!previous) {
            if (file->cursors.first != &c->link) LISTMOVEBEFORE(&file->cursors, &c->link, file->cursors.first);
        } else if (previous->next != &c->link) {
            LISTMOVEAFTER(&file->cursors, &c->link, previous);
        }
        previous = &c->link;
    }
    place_at(file, anchor);
}

}  // namespace

extern "C" {

uint16_t TABLESELECT(WINDOWCONTEXT* window, uint16_t code) {
    FILEOBJECT* file = window ? window->current_file : nullptr;
    if (!file || !file->current_cursor) return 0;
    ASKSAVECHANGES(0);
    const bool d = file->current_index && (file->current_index->flags & kIndexDescending);
    const int rows = std::max<int>(1, window->table_count);
    code = uint16_t(code & ~0x2000);
    const uint16_t down = d ? RD_PREV : RD_NEXT, up = d ? RD_NEXT : RD_PREV;
    std::vector<CURSORREC*> shown;
    for (LISTNODE* n = file->cursors.first; n; n = n->next)
        if (holds_record(reinterpret_cast<CURSORREC*>(n))) shown.push_back(reinterpret_cast<CURSORREC*>(n));
    CURSORREC* current = file->current_cursor;
    const int current_row = int(std::find(shown.begin(), shown.end(), current) - shown.begin());
    const int row = current_row < int(shown.size()) ? current_row : 0;
    CURSORREC* anchor = current;
    int want = 0;
    switch (code) {
    case 1:
    case 2: {
        FILESETCURSOR(file, current);
        if (FILEREADREC(file, file->current_index, nullptr, code, 0) || !holds_record(current))
            return qx::msg::kEndOfFile;
        want = (code == 1) != d ? 0 : rows - 1;
        break;
    }
    case 16:
    case 144:
        if (!holds_record(current) || !place_at(file, current)) return qx::msg::kEndOfFile;
        if (FILEREADREC(file, file->current_index, nullptr, RD_HERE, 0)) return qx::msg::kEndOfFile;
        want = code == 16 ? (d ? rows - 1 : 0) : row;
        break;
    case 0: want = row; break;
    case 4:
    case 8:
        if (!holds_record(current) || !place_at(file, current)) return qx::msg::kEndOfFile;
        anchor = read_new_row(file, code);
        if (!anchor) {
            place_at(file, current);
            return qx::msg::kEndOfFile;
        }
        want = std::clamp(row + ((code == 4) != d ? 1 : -1), 0, rows - 1);
        break;
    case 132:
    case 136: {
        if (shown.empty()) return qx::msg::kEndOfFile;
        const bool to_bottom = (code == 132) != d;
        anchor = to_bottom ? shown.back() : shown.front();
        want = to_bottom ? 0 : rows - 1;
        break;
    }
    default: return 0;
    }
    fill_around(file, anchor, want, rows, down, up);
    MARKRECORDUNCHANGED(file);
    if (window->window) qx::formview::view_call(VIEW_PAINT, window, 0x0112);
    return 0;
}

}  // extern "C"
