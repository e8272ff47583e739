// The catalogue's names in list and combo boxes, as the formula builder
// fills its function list.
#include "qx/dmllist.h"

#include "dialog_host.h"

namespace {

using namespace qtest;

// Makes bare list and combo controls as children of the main window and fills them from the
// catalogue.
class CatalogueLists : public DialogHost {
protected:
    // A 200 by 200 visible child with a vertical scroll bar and no control id.
    HWND make(const char* cls) {
        return CreateWindow(cls, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, 200, 200, main_, nullptr, 0,
                            nullptr);
    }
    static std::vector<std::string> list_lines(HWND list) {
        std::vector<std::string> v;
        const int n = int(SendMessage(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char b[64] = {};
            SendMessage(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(b));
            v.push_back(b);
        }
        return v;
    }
};

TEST_F(CatalogueLists, FunctionsThenTheConstants) {
    HWND combo = make("COMBOBOX");
    ASSERT_EQ(GETDMLLIST(combo, DMLLIST_FUNCTIONS), 0);
    const int n = int(SendMessage(combo, CB_GETCOUNT, 0, 0));
    ASSERT_GT(n, 6);
    auto line = [&](int i) {
        char b[64] = {};
        SendMessage(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(b));
        return std::string(b);
    };
    EXPECT_EQ(line(0), "IF ( )");
    EXPECT_EQ(line(n - 5), "FN PHONE ( )");
    EXPECT_EQ(line(n - 4), "TODAY");
    EXPECT_EQ(line(n - 1), "USERNAME");
}

TEST_F(CatalogueLists, CommandNamesAndChosenTokens) {
    HWND list = make("LISTBOX");
    ASSERT_EQ(GETDMLLIST(list, DMLLIST_COMMANDS), 0);
    const std::vector<std::string> names = list_lines(list);
    auto has = [&](const char* s) { return std::find(names.begin(), names.end(), s) != names.end(); };
    EXPECT_TRUE(has("AND"));
    EXPECT_TRUE(has("PI"));
    EXPECT_TRUE(has("IF"));
    EXPECT_FALSE(has("ABS"));
    EXPECT_FALSE(has("FN"));
    // A kind of 3 returns 0 and leaves the list with as many lines as before.
    EXPECT_EQ(GETDMLLIST(list, 3), 0);
    EXPECT_EQ(list_lines(list).size(), names.size());

    // The ids end at 0. The list is replaced by their names, in the order given.
    const uint16_t ids[] = {TK_EJECT, TK_DOWN, 0};
    EXPECT_EQ(DMLCOMMANDLIST(list, ids), 0);
    EXPECT_EQ(list_lines(list), (std::vector<std::string>{"EJECT", "DOWN"}));
    // A list holding only the terminator leaves the control empty, so earlier lines are removed.
    const uint16_t none[] = {0};
    EXPECT_EQ(DMLCOMMANDLIST(list, none), 0);
    EXPECT_TRUE(list_lines(list).empty());
}

}  // namespace
