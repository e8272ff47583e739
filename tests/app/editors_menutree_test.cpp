// Menu trees: insertion, moves, deep copies with their speed keys, the
// list-control text rule, and the conversion from and to bar trees.
#include <cstdlib>
#include <string>
#include <vector>

#include "editors/menu/menutree.h"
#include "editors/menu/shortcuts.h"
#include "gtest/gtest.h"
#include "shell/barprog.h"

namespace {

MENUTREEITEM* add(MENUTREELIST* list, const char* text, uint16_t flags = MTF_AVAILABLE,
                  MENUTREEITEM* before = nullptr) {
    const MENUTREESTATE state{0, flags};
    return MENUTREENEWITEM(list, before, text, "", "", 0, &state);
}

std::vector<std::string> texts(MENUTREELIST* list) {
    std::vector<std::string> out;
    // Walks a list front to back collecting captions and checks that each item points back at the
    // list it sits in; a null list yields an empty vector.
    for (MENUTREEITEM* i = list ? list->first : nullptr; i; i = i->next) {
        EXPECT_EQ(i->list, list);
        out.push_back(i->text);
    }
    return out;
}

using Texts = std::vector<std::string>;

// A and B are both inserted before C, so each lands just ahead of it and the order becomes A, B,
// C.
TEST(MenuTree, InsertNthAndMove) {
    MENUTREELIST* list = MENUTREENEWNODE(nullptr);
    EXPECT_EQ(MENUTREENTHNODE(list, 0), nullptr);
    MENUTREEITEM* c = add(list, "C");
    MENUTREEITEM* a = add(list, "A", MTF_AVAILABLE, c);
    add(list, "B", MTF_AVAILABLE, c);
    EXPECT_EQ(texts(list), (Texts{"A", "B", "C"}));
    EXPECT_EQ(MENUTREENTHNODE(list, 2), c);
    EXPECT_EQ(MENUTREENTHNODE(list, 3), nullptr);
    // Starting at -1 makes the check fail if the call leaves the index untouched.
    int16_t index = -1;
    MENUTREEGETITEM(c, nullptr, &index, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(index, 2);
    MENUTREEMOVEITEM(a, list, a);  // before itself: nothing
    EXPECT_EQ(texts(list), (Texts{"A", "B", "C"}));
    // A null position moves the item to the end, giving B, C, A.
    MENUTREEMOVEITEM(a, list, nullptr);
    EXPECT_EQ(texts(list), (Texts{"B", "C", "A"}));
    // Into another item's submenu, which is freed with its owner's link.
    MENUTREELIST* sub = MENUTREENEWNODE(c);
    EXPECT_EQ(c->submenu, sub);
    // Moving into C's new submenu also unlinks A from the top list, so it appears in exactly one
    // list.
    MENUTREEMOVEITEM(a, sub, nullptr);
    EXPECT_EQ(texts(list), (Texts{"B", "C"}));
    EXPECT_EQ(texts(sub), (Texts{"A"}));
    // Freeing the submenu clears C's link to it before the top list is freed.
    MENUTREEFREE(sub);
    EXPECT_EQ(c->submenu, nullptr);
    MENUTREEFREE(list);
}

// The plain item takes its new text, while the item flagged MTF_SEPARATOR | MTF_ICON keeps "5195"
// yet still takes its help text and context. Both calls return 1, so keeping the old text is not
// reported as a failure.
TEST(MenuTree, ANewTextIsRefusedOnlyForListControls) {
    MENUTREELIST* list = MENUTREENEWNODE(nullptr);
    MENUTREEITEM* year = add(list, "1999");
    MENUTREEITEM* files = add(list, "5195", MTF_SEPARATOR | MTF_ICON);
    ASSERT_EQ(MENUTREESETITEM(year, "2000", nullptr, nullptr, -1, nullptr), 1);
    EXPECT_STREQ(year->text, "2000");
    ASSERT_EQ(MENUTREESETITEM(files, "Other", "Pick a file", nullptr, 7, nullptr), 1);
    EXPECT_STREQ(files->text, "5195");
    EXPECT_STREQ(files->help, "Pick a file");
    EXPECT_EQ(files->help_context, 7);
    MENUTREEFREE(list);
}

TEST(MenuTree, CopyingCarriesSpeedKeysAndRemovalTakesThemAll) {
    MENUTREELIST* list = MENUTREENEWNODE(nullptr);
    MENUTREEITEM* menu = add(list, "&File", MTF_AVAILABLE | MTF_SUBMENU);
    MENUTREELIST* sub = MENUTREENEWNODE(menu);
    ACCLIST* keys = ACCLISTNEW();
    for (uint16_t k : {'A', 'B', 'C'}) {
        MENUTREEITEM* item = add(sub, "x");
        // Each key entry identifies its item by the item's address, so copies need entries of
        // their own.
        ACCENTRY e{reinterpret_cast<uintptr_t>(item), k, ACCF_CTRL, 0};
        ACCLISTADD(keys, &e);
    }
    ACCLIST* copies = ACCLISTNEW();
    MENUTREECOPYKEYS both{keys, copies};
    // With no position the copy is appended after the only item, so it is menu->next.
    // MENUTREECOPYSHORTCUT makes it copy the submenu's Ctrl+A, Ctrl+B and Ctrl+C entries into
    // copies, in item order and bound to the new items.
    ASSERT_EQ(MENUTREECOPYITEM(menu, list, nullptr, MENUTREECOPYSHORTCUT, &both), 1);
    MENUTREEITEM* copy = menu->next;
    ASSERT_TRUE(copy && copy->submenu);
    EXPECT_EQ(copy->submenu->owner, copy);
    ASSERT_EQ(copies->count, 3);
    int i = 0;
    for (MENUTREEITEM* item = copy->submenu->first; item; item = item->next, ++i) {
        EXPECT_EQ(copies->entries[i].command, reinterpret_cast<uintptr_t>(item));
        EXPECT_EQ(copies->entries[i].key, uint16_t('A' + i));
    }
    // Removal starting at the menu reaches the items of its submenu, emptying all three entries
    // from keys.
    MENUTREEREMOVESHORTCUTS(menu, keys);
    EXPECT_EQ(keys->count, 0);
    ACCLISTFREE(copies);
    ACCLISTFREE(keys);
    MENUTREEFREE(list);
}

TEST(MenuTree, BarTreesComeAndGoWithTheirKeys) {
    using namespace qx::shell;
    auto node = [](uint16_t kind, uint16_t flags, const char* text, const char* command = "",
                   const char* shortcut = "") {
        BarNode n;
        n.kind = kind;
        n.flags = flags;
        n.text = text;
        n.command = command;
        n.shortcut = shortcut;
        return n;
    };
    // A flattened bar: an item with BTF_SUBMENU opens a list that BTN_ENDMENU closes, and
    // BTN_ENDBAR ends the bar.
    const BarTree bar = {
        node(BTN_ITEM, BTF_SUBMENU, "&File"),
        node(BTN_ITEM, 0, "&Open", "OPENIT", "Ctrl+O"),
        node(BTN_SEPARATOR, 0, ""),
        node(BTN_ITEM, BTF_GREY | BTF_CHECKED, "&Far", "FAR", "Ctrl+F13"),
        node(BTN_ENDMENU, 0, ""),
        node(BTN_ENDBAR, 0, ""),
    };
    ACCLIST* keys = ACCLISTNEW();
    MENUTREELIST* tree = nullptr;
    ASSERT_EQ(bar_to_menu_tree(bar, &tree, keys), 0);
    // Every list ends in a placeholder.
    ASSERT_EQ(qx::editors::menu_list_count(tree), 2);
    EXPECT_TRUE(MENUTREENTHNODE(tree, 1)->flags & MTF_PLACEHOLDER);
    MENUTREELIST* file = tree->first->submenu;
    ASSERT_EQ(qx::editors::menu_list_count(file), 4);
    // Far was grey and checked; it comes out as MTF_CHECKED alone, without MTF_AVAILABLE.
    EXPECT_EQ(MENUTREENTHNODE(file, 2)->flags, MTF_CHECKED);
    // Ctrl+O and Ctrl+F13 become the two key entries.
    EXPECT_EQ(keys->count, 2);
    // Converting back must reproduce every node, so the placeholders are dropped and the end
    // markers restored.
    const BarTree back = menu_tree_to_bar(tree, keys);
    ASSERT_EQ(back.size(), bar.size());
    for (size_t i = 0; i < bar.size(); ++i) {
        EXPECT_EQ(back[i].kind, bar[i].kind) << i;
        EXPECT_EQ(back[i].flags, bar[i].flags) << i;
        EXPECT_EQ(back[i].text, bar[i].text) << i;
        EXPECT_EQ(back[i].command, bar[i].command) << i;
        EXPECT_EQ(back[i].shortcut, bar[i].shortcut) << i;
    }
    MENUTREEFREE(tree);
    ACCLISTFREE(keys);

    IconTree icons(3);
    icons[0].command = "RUNIT";
    icons[0].bitmap = "RunProgram";
    icons[0].flags = ICF_SELECTED;
    icons[1].command = "5195";
    icons[1].flags = ICF_SEPARATOR;
    icons[2].kind = BTN_ENDBAR;
    ASSERT_EQ(icons_to_menu_tree(icons, &tree), 0);
    ASSERT_EQ(qx::editors::menu_list_count(tree), 3);
    // The selected button becomes an available icon item with ICF_SELECTED carried as MTF_CHECKED,
    // and it converts back to ICF_SELECTED.
    EXPECT_EQ(tree->first->flags, MTF_ICON | MTF_AVAILABLE | MTF_CHECKED);
    const IconTree again = menu_tree_to_icons(tree);
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[0].bitmap, "RunProgram");
    EXPECT_EQ(again[0].flags, ICF_SELECTED);
    EXPECT_EQ(again[1].command, "5195");
    EXPECT_EQ(again[2].kind, BTN_ENDBAR);
    MENUTREEFREE(tree);
}

}  // namespace
