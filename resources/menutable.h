// The built-in menus compiled from their sources (qxmenuc): rows in source
// order, a pop-up's items between its row and its end row.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qxdata {

struct MenuRow {
    uint8_t op;     // 0 item, 1 separator, 2 pop-up, 3 end of a pop-up
    uint8_t flags;  // 1 grayed, 2 checked
    uint16_t id;    // an item's command id
    const char* text;
};

struct CompiledMenu {
    uint16_t id;
    const MenuRow* rows;
    std::size_t count;
};

extern const CompiledMenu kCompiledMenus[];
extern const std::size_t kCompiledMenuCount;

}  // namespace qxdata
