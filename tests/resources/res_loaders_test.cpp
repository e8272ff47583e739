// Loaders of dialogs, menus and accelerator tables: the source forms and the
// exports' answers for what the library lacks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "qx/resloaders.h"
#include "qxplat/gdi.h"
#include "qxplat/headless.h"
#include "qxplat/user.h"
#include "testsupport.h"

using namespace qxplat;

TEST(ResLoaders, MenuSourceNestsPopups) {
    const char* src =
        "MENU 5000\n"
        "# the main menu\n"
        "POPUP \"&File\"\n"
        "  ITEM 100 \"&New\\tCtrl+N\"\n"
        "  SEPARATOR\n"
        "  POPUP \"&Recent\"\n"
        "    ITEM 110 \"One\" GRAYED CHECKED\n"
        "  END\n"
        "END\n"
        "POPUP \"&Help\"\n"
        "  ITEM 900 \"&About\"\n"
        "END\n";
    int id = 0;
    std::vector<qx::MenuSourceItem> bar;
    std::string err;
    // bar receives the top-level popups, and items nest inside them. A separator is an item of its
    // own, the \t escape becomes a tab, and GRAYED and CHECKED set flags.
    ASSERT_TRUE(qx::parse_menu_source(src, &id, &bar, &err)) << err;
    EXPECT_EQ(id, 5000);
    ASSERT_EQ(bar.size(), 2u);
    ASSERT_EQ(bar[0].items.size(), 3u);
    EXPECT_EQ(bar[0].items[0].text, "&New\tCtrl+N");
    EXPECT_TRUE(bar[0].items[1].separator);
    EXPECT_TRUE(bar[0].items[2].items[0].grayed);
    EXPECT_TRUE(bar[0].items[2].items[0].checked);
    // Each bad source is paired with the text its error must contain: no MENU header, an unclosed
    // popup, END with no popup open, a non-numeric id, an unknown option and an unclosed quote.
    struct {
        const char* text;
        const char* error;
    } bad[] = {{"POPUP \"x\"\nEND\n", "line 1"},
               {"MENU 1\nPOPUP \"x\"\n", "END expected"},
               {"MENU 1\nEND\n", "line 2"},
               {"MENU 1\nPOPUP \"x\"\nITEM x \"y\"\nEND\n", "line 3"},
               {"MENU 1\nPOPUP \"x\"\nITEM 1 \"y\" BOLD\nEND\n", "line 3"},
               {"MENU 1\nPOPUP \"x\n", "line 2"}};
    for (auto& c : bad) {
        err.clear();
        // Only the error is wanted here, so the id and item outputs are passed as null.
        EXPECT_FALSE(qx::parse_menu_source(c.text, nullptr, nullptr, &err)) << c.text;
        EXPECT_NE(err.find(c.error), std::string::npos) << err;
    }
}

TEST(ResLoaders, AcceleratorSource) {
    const char* src =
        "ACCELERATORS 5194\n"
        "VK_F1 200\n"
        "VK_DELETE 201 SHIFT\n"
        "\"N\" 202 CONTROL\n"
        "\"a\" 203\n";
    int id = 0;
    std::vector<ACCEL> acc;
    std::string err;
    // VK_ names give virtual keys with FVIRTKEY. With CONTROL, the quoted "N" becomes a virtual
    // key with FVIRTKEY|FCONTROL. The quoted "a" with no modifier keeps fVirt 0 and its own lower
    // case.
    ASSERT_TRUE(qx::parse_accelerator_source(src, &id, &acc, &err)) << err;
    EXPECT_EQ(id, 5194);
    ASSERT_EQ(acc.size(), 4u);
    EXPECT_EQ(acc[0].fVirt, FVIRTKEY);
    EXPECT_EQ(acc[0].key, VK_F1);
    EXPECT_EQ(acc[1].fVirt, FVIRTKEY | FSHIFT);
    EXPECT_EQ(acc[2].fVirt, FVIRTKEY | FCONTROL);
    EXPECT_EQ(acc[2].key, 'N');
    EXPECT_EQ(acc[3].fVirt, 0);
    EXPECT_EQ(acc[3].key, 'a');
    // Refused: a header with no entries, an unknown VK name, a two-letter string, an unknown
    // modifier and entries without a header.
    for (const char* b : {"ACCELERATORS 1\n", "ACCELERATORS 1\nVK_NOPE 2\n", "ACCELERATORS 1\n\"ab\" 2\n",
                          "ACCELERATORS 1\nVK_F1 2 META\n", "VK_F1 2\n"})
        EXPECT_FALSE(qx::parse_accelerator_source(b, nullptr, nullptr, &err)) << b;
}

TEST(ResLoaders, MissingResourcesAnswerNothing) {
    headless::reset();
    // Only id 0 gives a menu, the handle handle_from_id makes from 1. Ids with no resource, and
    // the "#x" name that carries no number, give null, 0 or -1.
    EXPECT_EQ(QXLOADMENU(0), handle_from_id<HMENU>(1));
    EXPECT_EQ(QXLOADMENU(1), nullptr);
    EXPECT_EQ(QXLOADMENU(reinterpret_cast<uintptr_t>("#x")), nullptr);
    EXPECT_EQ(QXLOADACCELERATORS(1), nullptr);
    EXPECT_EQ(QXLOADCURSOR(1), nullptr);
    EXPECT_EQ(QXLOADBITMAP(1), 0u);
    EXPECT_EQ(QXDIALOGBOX(1, nullptr, nullptr), -1);
    EXPECT_EQ(QXCREATEDIALOG(1, nullptr, nullptr), nullptr);
}

TEST(ResLoaders, ChangeMenuAppendsChangesAndDeletes) {
    headless::reset();
    HMENU m = CreatePopupMenu();
    // MF_APPEND adds at the end, MF_CHANGE finds command 10 and gives it new text and id 11, and
    // MF_DELETE removes command 20, which leaves one item.
    EXPECT_TRUE(QXCHANGEMENU(m, 0, reinterpret_cast<uintptr_t>("One"), 10, MF_APPEND));
    EXPECT_TRUE(QXCHANGEMENU(m, 0, reinterpret_cast<uintptr_t>("Two"), 20, MF_APPEND));
    EXPECT_TRUE(QXCHANGEMENU(m, 10, reinterpret_cast<uintptr_t>("Uno"), 11, MF_CHANGE));
    char buf[32];
    GetMenuString(m, 11, buf, sizeof buf, MF_BYCOMMAND);
    EXPECT_STREQ(buf, "Uno");
    EXPECT_TRUE(QXCHANGEMENU(m, 20, 0, 0, MF_DELETE));
    EXPECT_EQ(GetMenuItemCount(m), 1);
    // A string id: the library's text is loaded first.
    EXPECT_TRUE(QXCHANGEMENU(m, 0, 0, 30, MF_APPEND));
    GetMenuString(m, 30, buf, sizeof buf, MF_BYCOMMAND);
    EXPECT_STREQ(buf, "Undefined error");
    DestroyMenu(m);
}

// Every cursor and icon of the list loads at once and is decoded when first
// drawn, to the size its header gives; every bitmap loads decoded.
TEST(ResLoaders, EveryListedPictureLoadsAndDraws) {
    headless::reset();
    // The list lives in resources/pictures, two levels above the test data directory.
    std::ifstream list(qxtest::data_dir().parent_path().parent_path() / "resources" / "pictures" / "pictures.txt");
    ASSERT_TRUE(list) << "no picture list";
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // A 64 by 64 bitmap selected into a memory DC gives DrawIcon a surface to draw on.
    HBITMAP canvas = CreateCompatibleBitmap(screen, 64, 64);
    HGDIOBJ old = SelectObject(dc, canvas);
    int pictures = 0;
    for (std::string line; std::getline(list, line);) {
        std::istringstream ls(line);
        std::string kind;
        long id = 0;
        // Lines that do not start with a kind and a number, and lines whose kind begins with '#',
        // are skipped and not counted.
        if (!(ls >> kind >> id) || kind[0] == '#') continue;
        ++pictures;
        if (kind == "BITMAP") {
            const uintptr_t b = QXLOADBITMAP(uintptr_t(id));
            EXPECT_NE(b, 0u) << id;
            DeleteObject(reinterpret_cast<HGDIOBJ>(b));
            continue;
        }
        // Cursors come from the cursor loader and are cast to HICON, so both kinds go through the
        // same draw and destroy calls.
        HICON icon = kind == "ICON" ? QXLOADICON(uintptr_t(id)) : reinterpret_cast<HICON>(QXLOADCURSOR(uintptr_t(id)));
        ASSERT_NE(icon, nullptr) << kind << " " << id;
        EXPECT_TRUE(DrawIcon(dc, 0, 0, icon)) << kind << " " << id;
        EXPECT_TRUE(DestroyIcon(icon));
    }
    // Requiring more than ten entries catches a list that parses to almost nothing.
    EXPECT_GT(pictures, 10);
    // The previous bitmap is put back before the canvas is deleted, since a bitmap still selected
    // into a DC should not be deleted.
    SelectObject(dc, old);
    DeleteObject(canvas);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

namespace {

// The menu a parsed source makes, compared item by item with a loaded one.
void expect_same_menu(HMENU loaded, const std::vector<qx::MenuSourceItem>& items, const std::string& where) {
    // The counts must match first. A failed ASSERT here returns from this call only, and the
    // caller goes on.
    ASSERT_EQ(GetMenuItemCount(loaded), int(items.size())) << where;
    for (size_t i = 0; i < items.size(); ++i) {
        const qx::MenuSourceItem& it = items[i];
        const std::string at = where + "/" + std::to_string(i);
        // State and text are read by position, because separators and popups have no command id to
        // look them up by.
        const UINT state = GetMenuState(loaded, UINT(i), MF_BYPOSITION);
        if (it.separator) {
            EXPECT_TRUE(state & MF_SEPARATOR) << at;
            continue;
        }
        char text[128] = {};
        GetMenuString(loaded, UINT(i), text, sizeof text, MF_BYPOSITION);
        EXPECT_EQ(text, it.text) << at;
        EXPECT_EQ((state & MF_GRAYED) != 0, it.grayed) << at;
        EXPECT_EQ((state & MF_CHECKED) != 0, it.checked) << at;
        // Popups recurse with the path extended by their position, for example 5000.menu/0/2, so a
        // failure names the item. Leaf items must have no submenu and must carry the parsed
        // command id.
        if (it.popup) {
            HMENU sub = GetSubMenu(loaded, int(i));
            ASSERT_NE(sub, nullptr) << at;
            expect_same_menu(sub, it.items, at);
        } else {
            EXPECT_EQ(GetSubMenu(loaded, int(i)), nullptr) << at;
            EXPECT_EQ(GetMenuItemID(loaded, int(i)), UINT(it.id)) << at;
        }
    }
}

}  // namespace

TEST(ResLoaders, CompiledMenusAreTheirSourcesParsed) {
    // Every built-in menu is loaded from rows compiled at build time; each
    // must make what parsing its source makes.
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QX_MENU_SOURCES)) {
        const std::string file = entry.path().filename().string();
        // Other files in the sources directory are skipped.
        if (entry.path().extension() != ".menu") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::vector<qx::MenuSourceItem> bar;
        std::string err;
        ASSERT_TRUE(qx::parse_menu_source(text.str(), nullptr, &bar, &err)) << file << ": " << err;
        // The menu id is the number at the start of the file name, 5000 for 5000.menu.
        const long id = std::strtol(file.c_str(), nullptr, 10);
        HMENU loaded = QXLOADMENU(uintptr_t(id));
        ASSERT_NE(loaded, nullptr) << file;
        expect_same_menu(loaded, bar, file);
        // By "#<id>" too.
        const std::string name = "#" + std::to_string(id);
        // The same menu loaded by the "#5000" name form must match too.
        HMENU by_name = QXLOADMENU(reinterpret_cast<uintptr_t>(name.c_str()));
        ASSERT_NE(by_name, nullptr) << file;
        expect_same_menu(by_name, bar, file + " by name");
        DestroyMenu(loaded);
        DestroyMenu(by_name);
        ++compared;
    }
    // At least five menu files must have been compared, so an empty or wrong directory fails.
    EXPECT_GE(compared, 5);
}
