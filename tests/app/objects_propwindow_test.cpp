// The Model's history of shown objects, and what the Object Properties
// window shows and does without its window: the class, object and member
// lists under the member filter, the line texts, expanded slots, the values
// set from an editor's text with the settings write, and the statements
// recorded for a change and for the Record button.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "interp/interp.h"
#include "interp/programs.h"
#include "interp/recorder.h"
#include "interp_support.h"
#include "objects/app/app.h"
#include "objects/core/core.h"
#include "objects/core/model.h"
#include "objects/core/valuelist.h"
#include "objects/propwindow/propwindow.h"
#include "qx/cruncher.h"
#include "qxplat/headless.h"
#include "qx/msgnum.h"
#include "qxplat/controls.h"
#include "qxplat/user.h"
#include "shell/commands.h"
#include "shell/msgloop.h"
#include "shell/startup.h"
#include "shell_golden.h"
#include "shell_support.h"

using namespace qx::objects::core;
using namespace qx::objects::propwindow;
using qxtest::ShellTest;

namespace {

// Each test starts the shell headless on a virtual clock from 0 and takes the current Model
// object, whose history and shown object the tests read directly.
class PropWindow : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        qxplat::headless::use_virtual_time(0);
        qx::shell::install_ports();
        ASSERT_TRUE(qx::shell::start_up(0, "", qxplat::SW_SHOWNORMAL));
        ENDBUSY(0);
        model = OBCURRENTMODEL();
        ASSERT_NE(model, nullptr);
    }
    void TearDown() override {
        // The macro source is cleared and any macro ended before the recorder is reset, so a
        // recording begun in one test does not reach the next.
        MACSOURCE = 0;
        MACENDMACRO();
        qx::interp::reset_recorder();
        ShellTest::TearDown();
    }
    // Test objects top, top.a and top.b, top with the value v.
    OBJECT* make_objects(int v = 7) {
        // Three statements make top with the given Value and its children a and b. Each successful
        // run in these tests returns code 0x4000.
        interptest::Ran ran = interptest::run_program(
            {"Quaxel.TestObjects.Add(\"top\").Value = " + std::to_string(v),
             "Quaxel.TestObjects(\"top\").TestObjects.Add(\"a\")",
             "Quaxel.TestObjects(\"top\").TestObjects.Add(\"b\")"});
        EXPECT_EQ(ran.code, 0x4000) << ran.text;
        // top is looked up by name in the item list of the application's slot 0, the TestObjects
        // collection the program added to.
        return OBLISTFIND("top", application()->slots[0]->GetItemList());
    }
    // An object's children are in its own slot 0 collection.
    static OBJECT* child(OBJECT* o, const char* name) { return OBLISTFIND(name, o->slots[0]->GetItemList()); }
    static std::vector<std::string> texts(const std::vector<ListEntry>& lines) {
        std::vector<std::string> out;
        for (const ListEntry& l : lines) out.push_back(l.text);
        return out;
    }
    static const ListEntry* line_of(const std::vector<ListEntry>& lines, const std::string& start) {
        // rfind from 0 tests whether the line starts with start, and the first such line wins.
        for (const ListEntry& l : lines)
            if (l.text.rfind(start, 0) == 0) return &l;
        return nullptr;
    }
    static std::vector<std::string> lines_of(PROGRAMRECORD* program) {
        std::vector<std::string> out;
        // Each program line after the list's first node is uncrunched into a 600-byte buffer, with
        // the buffer size passed as its length.
        for (LISTNODE* n = program->lines.first->next; n; n = n->next) {
            char text[600] = {};
            uint16_t length = sizeof text;
            qx_uncrunch(reinterpret_cast<PROGRAMLINE*>(n)->text, text, &length, nullptr, nullptr);
            std::string line = text;
            // The remark naming the action is not compared.
            if (size_t remark = line.find(":REM"); remark != std::string::npos) line.erase(remark);
            // Leading and trailing spaces are trimmed and empty lines dropped, so indentation does
            // not matter to the comparison.
            line.erase(0, line.find_first_not_of(' '));
            while (!line.empty() && line.back() == ' ') line.pop_back();
            if (!line.empty()) out.push_back(line);
        }
        return out;
    }
    // The statements recorded while body runs (between the macro's SUB and END SUB).
    template <typename F>
    std::vector<std::string> record(F&& body) {
        // A macro named REC is begun into C:\REC.QXP. What body does is recorded until MACSTOP,
        // then the program is read and closed.
        PROGRAMRECORD* program = MACBEGINMACRO("C:\\REC.QXP", "REC");
        EXPECT_TRUE(program);
        if (!program) return {};
        body();
        MACSTOP(program);
        std::vector<std::string> all = lines_of(program);
        CLOSEPROGRAM(program);
        std::vector<std::string> out;
        bool inside = false;
        // Only the lines between SUB REC and END SUB are kept, and DIRECTORY statements among them
        // are left out.
        for (const std::string& l : all) {
            if (l.rfind("SUB REC", 0) == 0) inside = true;
            else if (l == "END SUB") inside = false;
            else if (inside && l.rfind("DIRECTORY", 0) != 0) out.push_back(l);
        }
        return out;
    }
    // Builds a 16-bit integer value to pass to OBPROPSETVALUE.
    static DMLVALUE integer(int16_t n) {
        DMLVALUE v{};
        v.type = DML_INTEGER;
        v.v.i16 = n;
        return v;
    }
    MODELOBJECT* model = nullptr;
};

TEST_F(PropWindow, HistoryPushesMovesAndKeepsTwentyOnePlaces) {
    OBJECT* top = make_objects();
    OBJECT* a = child(top, "a");
    OBJECT* b = child(top, "b");
    MODELHISTORYRESET(model, {top, nullptr, 0});
    // After a reset there is a single place, so no move is possible.
    EXPECT_FALSE(MODELHISTORYCANMOVE(model, 2));
    // The same object twice: only the current place's value changes.
    MODELHISTORYPUSH(model, {top, nullptr, 5});
    EXPECT_EQ(model->current, 0);
    EXPECT_EQ(model->history[0].top, 5);
    EXPECT_EQ(model->history[1].object, nullptr);
    // Pushing a and then b moves current to 2, each place with its own top line.
    MODELHISTORYPUSH(model, {a, nullptr, 1});
    MODELHISTORYPUSH(model, {b, nullptr, 2});
    MODELPLACE place{b, nullptr, 9};
    // Back is given the place being left. It stores b's top line, 9, into place 2 and returns a.
    ASSERT_EQ(MODELHISTORYBACK(model, &place), 0);
    EXPECT_EQ(place.object, a);
    EXPECT_EQ(model->history[2].top, 9);  // Back saved b's top line
    EXPECT_TRUE(MODELHISTORYCANMOVE(model, 1));
    // A new object drops the forward places.
    MODELHISTORYPUSH(model, {top, nullptr, 3});
    EXPECT_FALSE(MODELHISTORYCANMOVE(model, 1));
    // Forward answers 1 when no forward place is left.
    ASSERT_EQ(MODELHISTORYFORWARD(model, &place), 1);
    // Full: the oldest place goes.
    for (int i = 0; i < 30; ++i) MODELHISTORYPUSH(model, {i % 2 ? a : b, nullptr, int16_t(i)});
    EXPECT_EQ(model->current, kHistoryPlaces - 1);
    EXPECT_EQ(model->history[kHistoryPlaces - 1].top, 29);
    EXPECT_EQ(model->history[0].top, 9);
    MODELHISTORYCLEAR(model);
}

TEST_F(PropWindow, TheHistoryTellsWhenItsObjectsAreGone) {
    OBJECT* top = make_objects();
    OBJECT* a = child(top, "a");
    MODELHISTORYRESET(model, {top, nullptr, 0});
    MODELHISTORYPUSH(model, {a, nullptr, 0});
    // object_shown holds a through OBSETHOLDER and is released at the end with OBRELEASE.
    OBSETHOLDER(&model->object_shown, a);
    // MODELHISTORYSTATE is worked out from the history's objects on each call, so deleting a
    // between the two calls changes its answer.
    EXPECT_EQ(MODELHISTORYSTATE(model), 0);
    interptest::Ran ran = interptest::run_program({"Quaxel.TestObjects(\"top\").TestObjects(\"a\").Delete"});
    ASSERT_EQ(ran.code, 0x4000) << ran.text;
    EXPECT_EQ(MODELHISTORYSTATE(model), 3);
    MODELHISTORYCLEAR(model);
    OBRELEASE(&model->object_shown);
}

TEST_F(PropWindow, AClassWithoutLiveObjectsListsItsMemberNames) {
    OBCLASSDESC* test = OBCLASSBYID(26359)->desc;
    int selected = 0;
    // The class has no live object, so the object list is empty and no index is selected, yet the
    // class is still taken as the one shown.
    EXPECT_TRUE(OBPROPFILLOBJECTS(model, test, &selected).empty());
    EXPECT_EQ(selected, -1);
    EXPECT_EQ(model->class_shown, test);
    bool no_object = false;
    // With a null object, member_lines lists names only: methods end in "()", properties end in a
    // tab with no value, and no line carries a member pointer.
    std::vector<ListEntry> lines = member_lines(model, FILTER_ALL, nullptr, &no_object);
    EXPECT_TRUE(no_object);
    EXPECT_EQ(texts(lines), (std::vector<std::string>{"Delete()", "Enum\t", "Handle\t", "Index\t", "Name\t",
                                                       "Parent\t", "Tag\t", "TestObjects\t", "Type\t", "Value\t"}));
    for (const ListEntry& l : lines) EXPECT_EQ(l.data, nullptr);
}

TEST_F(PropWindow, ClassesAndObjectsAreListedByNameAndPath) {
    OBJECT* top = make_objects();
    std::vector<std::string> classes = texts(OBPROPFILLCLASSES(model));
    // Classes a user can pick are listed. Object, Model, the collection and value classes and
    // TestObject are not.
    for (const char* listed : {"Quaxel", "Form", "Window", "Dialog"})
        EXPECT_NE(std::find(classes.begin(), classes.end(), listed), classes.end()) << listed;
    for (const char* hidden : {"Object", "Model", "Collection", "Array", "Integer", "TestObject"})
        EXPECT_EQ(std::find(classes.begin(), classes.end(), hidden), classes.end()) << hidden;
    int selected = -1;
    OBSETHOLDER(&model->object_shown, child(top, "b"));
    // Objects of top's class are listed by path, top first, and selected is the index of the
    // object being shown, here b.
    std::vector<ListEntry> objects = OBPROPFILLOBJECTS(model, top->desc, &selected);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].text, "top");
    ASSERT_GE(selected, 0);
    EXPECT_EQ(objects[size_t(selected)].data, child(top, "b"));
    OBRELEASE(&model->object_shown);
    // The application object is the one unnamed instance of its class.
    objects = OBPROPFILLOBJECTS(model, application()->desc, &selected);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].text, "Quaxel");
    EXPECT_EQ(selected, 0);
}

TEST_F(PropWindow, LinesShowLabelsAndObjectValues) {
    OBJECT* top = make_objects(-1);
    bool no_object = true;
    // top has Value -1, which its value list shows by the label "True". The line's data is the
    // member itself.
    std::vector<ListEntry> lines = member_lines(model, FILTER_ALL, top, &no_object);
    EXPECT_FALSE(no_object);
    const ListEntry* value = line_of(lines, "Value\t");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->text, "Value\tTrue");
    EXPECT_EQ(value->data, OBFINDMEMBER("Value", top->desc));
    EXPECT_NE(line_of(lines, "Handle\tNothing"), nullptr);
    EXPECT_NE(line_of(lines, "Delete()"), nullptr);
    // A collection slot shows its first entry's name.
    EXPECT_NE(line_of(lines, "TestObjects"), nullptr);
    std::string text;
    // With LT_NAME | LT_VALUE, the raw value "-1" is written instead of the label.
    ASSERT_EQ(OBPROPLINETEXT(LT_NAME | LT_VALUE, &text, OBFINDMEMBER("Value", top->desc), top), 0);
    EXPECT_EQ(text, "Value\t-1");
    DMLVALUE zero{};
    std::string storage;
    ASSERT_EQ(value_from_text(OBFINDMEMBER("Value", top->desc), "0=False", true, &zero, &storage), 0);
    ASSERT_EQ(OBPROPSETVALUE(top, OBFINDMEMBER("Value", top->desc), &zero), 0);
    // Mask 7 shows the label again, now "False" after the set.
    ASSERT_EQ(OBPROPLINETEXT(7, &text, OBFINDMEMBER("Value", top->desc), top), 0);
    EXPECT_EQ(text, "Value\tFalse");
}

TEST_F(PropWindow, FiltersPickTheirMembers) {
    bool no_object = true;
    OBJECT* root = application();
    // Each filter passes only its own members: events start with "On", methods end in "()", and
    // the size filter gives four lines, Height first.
    std::vector<ListEntry> events = member_lines(model, FILTER_EVENTS, root, &no_object);
    ASSERT_FALSE(events.empty());
    for (const ListEntry& l : events) EXPECT_EQ(l.text.rfind("On", 0), 0u) << l.text;
    std::vector<ListEntry> methods = member_lines(model, FILTER_METHODS, root, &no_object);
    ASSERT_FALSE(methods.empty());
    for (const ListEntry& l : methods) EXPECT_EQ(l.text.substr(l.text.size() - 2), "()") << l.text;
    std::vector<std::string> size = texts(member_lines(model, FILTER_SIZE, root, &no_object));
    ASSERT_EQ(size.size(), 4u);
    EXPECT_EQ(size[0].rfind("Height\t", 0), 0u);
    // The groups go by name and value list: WindowsDefaults is colour and style.
    OBMEMBER defaults{};
    std::strcpy(defaults.name, "WindowsDefaults");
    defaults.kind = MK_PROPERTY;
    defaults.type = MT_INTEGER;
    defaults.value_list = 2;
    EXPECT_TRUE(filter_passes(FILTER_COLOR, &defaults, nullptr));
    EXPECT_TRUE(filter_passes(FILTER_STYLE, &defaults, nullptr));
    EXPECT_FALSE(filter_passes(FILTER_OTHER, &defaults, nullptr));
    OBMEMBER alignment = defaults;
    std::strcpy(alignment.name, "Alignment");
    // Alignment with list 9 is a style member; with list 6 it falls to "other".
    alignment.value_list = 9;
    EXPECT_TRUE(filter_passes(FILTER_STYLE, &alignment, nullptr));
    alignment.value_list = 6;
    EXPECT_FALSE(filter_passes(FILTER_STYLE, &alignment, nullptr));
    EXPECT_TRUE(filter_passes(FILTER_OTHER, &alignment, nullptr));
}

TEST_F(PropWindow, AnExpandedSlotListsItsObjectsMembers) {
    OBJECT* root = application();
    // The root's Model slot. Its collapsed line shows "Model\t73", the value of TypeCount.
    OBMEMBER* slot = OBFINDMEMBER("Model", root->desc);
    ASSERT_NE(slot, nullptr);
    bool no_object = true;
    EXPECT_NE(line_of(member_lines(model, FILTER_ALL, root, &no_object), "Model\t73"), nullptr);
    // kExpanded is set on the shared member description, so it is cleared again right after
    // member_lines to keep other tests' lines collapsed.
    slot->marks |= kExpanded;
    std::vector<ListEntry> lines = member_lines(model, FILTER_ALL, root, &no_object);
    slot->marks &= uint8_t(~kExpanded);
    const ListEntry* head = line_of(lines, "Model");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->text, "Model");  // no value once expanded
    const ListEntry* count = line_of(lines, "Model.TypeCount\t73");
    ASSERT_NE(count, nullptr);
    // Sub-lines carry the slot member as their data, not the member they show.
    EXPECT_EQ(count->data, slot);
    EXPECT_NE(line_of(lines, "Model.TypeName()"), nullptr);
    OBJECT* cell = nullptr;
    OBMEMBER* member = nullptr;
    // OBPROPRESOLVESLOT answers 0 for a sub-line, giving the slot's object and the named member.
    // It answers 1 for the head line, giving TypeCount, whose value that line shows, and 2 for a
    // name not in the slot's class.
    EXPECT_EQ(OBPROPRESOLVESLOT(root, slot, "Model.Visible\tFalse", &cell, &member), 0);
    EXPECT_EQ(cell, model);
    EXPECT_STREQ(member->name, "Visible");
    EXPECT_EQ(OBPROPRESOLVESLOT(root, slot, "Model\t73", &cell, &member), 1);
    EXPECT_STREQ(member->name, "TypeCount");
    EXPECT_EQ(OBPROPRESOLVESLOT(root, slot, "Model.Nonesuch\t", &cell, &member), 2);
}

TEST_F(PropWindow, AChangeIsRecordedAsOneAssignmentToItsPath) {
    OBJECT* top = make_objects();
    OBJECT* a = child(top, "a");
    const DMLVALUE five = integer(5);
    std::vector<std::string> lines =
        record([&] { EXPECT_EQ(OBPROPSETVALUE(a, OBFINDMEMBER("Enum", a->desc), &five), 0); });
    EXPECT_EQ(lines, (std::vector<std::string>{"Quaxel.TestObjects.top.TestObjects.a.Enum = 5"}));
    EXPECT_EQ(MACSOURCE, 7);
    // Not recording: set, nothing written.
    EXPECT_EQ(OBPROPSETVALUE(a, OBFINDMEMBER("Enum", a->desc), &five), 0);
}

TEST_F(PropWindow, AnApplicationSettingIsWrittenAndRecordedWithSaveSettings) {
    OBJECT* root = application();
    const DMLVALUE six = integer(6);
    std::vector<std::string> lines =
        record([&] { EXPECT_EQ(OBPROPSETVALUE(root, OBFINDMEMBER("EditorTabWidth", root->desc), &six), 0); });
    // An application setting records a SaveSettings call after its assignment.
    EXPECT_EQ(lines, (std::vector<std::string>{"Quaxel.EditorTabWidth = 6", "Quaxel.SaveSettings(\"EditorTabWidth\")"}));
    bool found = false;
    // Every file in the win folder is searched for the setting. Its key there is "EditorTab", not
    // the member's name.
    for (const auto& e : std::filesystem::directory_iterator(dir() / "win")) {
        std::ifstream in(e.path());
        std::string l;
        while (std::getline(in, l)) found = found || l.rfind("EditorTab=6", 0) == 0;
    }
    EXPECT_TRUE(found);
}

TEST_F(PropWindow, MarkedPropertiesAreSetButNotRecorded) {
    OBJECT* root = application();
    OBMEMBER* today = OBFINDMEMBER("Today", root->desc);
    // Today carries MM_NORECORD, so OBPROPSETVALUE sets it while the recording stays empty.
    ASSERT_TRUE(today->marks & MM_NORECORD);
    DMLVALUE date{};
    std::string storage;
    ASSERT_EQ(value_from_text(today, "2024-03-01", false, &date, &storage), 0);
    std::vector<std::string> lines = record([&] { OBPROPSETVALUE(root, today, &date); });
    // lines.front() is read only when the expectation fails, that is, when lines is not empty.
    EXPECT_TRUE(lines.empty()) << lines.front();
}

TEST_F(PropWindow, RecordWritesEverySettableValueOfTheObject) {
    OBJECT* top = make_objects(3);
    std::vector<std::string> lines = record([&] { OBPROPRECORDALL(child(top, "b")); });
    const std::string path = "Quaxel.TestObjects.top.TestObjects.b";
    // b never had its Value set, so it records 0. Value, Tag and Enum are written in that order,
    // each as an assignment to b's path.
    EXPECT_EQ(lines, (std::vector<std::string>{path + ".Value = 0", path + ".Tag = \"\"", path + ".Enum = 0"}));
    lines = record([&] { OBPROPRECORDALL(application()); });
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Quaxel.EditorTabWidth = 4"), lines.end());
    // Members marked MM_NORECORD, such as Today, are left out of a full record.
    for (const std::string& l : lines) EXPECT_EQ(l.find("Today"), std::string::npos) << l;
}

}  // namespace

namespace {

using namespace qxplat;

// The same fixture with the Object Properties window opened through the shell. TearDown closes the
// window before the base tears the shell down.
class PropWindowOpen : public PropWindow {
protected:
    void TearDown() override {
        OBPROPWINDOWCLOSE();
        PropWindow::TearDown();
    }
    // Runs the messages and the scripted input waiting.
    static void pump() {
        MSG m{};
        // The scripted input is fed first while any is pending, then posted messages are drained.
        // The 10000 bound keeps the drain finite if handling keeps posting.
        while (headless::pending_input() && GetMessage(&m, nullptr, 0, 0)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        for (int i = 0; i < 10000 && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
    static uint16_t open() {
        // The window opens through a menu command on the frame, run under catch_errors so that an
        // interpreter error comes back as the code.
        const uint16_t code =
            qx::interp::catch_errors(0x41FF, [] { DOMENUCOMMAND(HWNDFRAME, 5132, 0); });
        pump();
        return code;
    }
    // Control ids as the tests use them: 100 is the class box, 101 the object box, 102 the filter
    // box and 103 the member list.
    static HWND control(int id) { return GetDlgItem(window_handle(), id); }
    static std::string selected(int id) {
        char text[64] = {};
        const LRESULT sel = SendMessage(control(id), CB_GETCURSEL, 0, 0);
        // With no selection, CB_GETCURSEL gives a negative index and the text stays empty.
        if (sel >= 0) SendMessage(control(id), CB_GETLBTEXT, WPARAM(sel), LPARAM(text));
        return text;
    }
    static std::string line(int index) {
        char text[300] = {};
        SendMessage(control(103), LB_GETTEXT, WPARAM(index), LPARAM(text));
        return text;
    }
    static int find_line(const std::string& start) {
        // The index of the first member line starting with start, or -1 if there is none.
        const int n = int(SendMessage(control(103), LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i)
            if (line(i).rfind(start, 0) == 0) return i;
        return -1;
    }
    // A click on a line of the member list, in its name or value column.
    static void click_line(int index, bool value_column, bool twice = false) {
        RECT r{};
        SendMessage(control(103), LB_GETITEMRECT, WPARAM(index), LPARAM(&r));
        // The point sits 10 pixels inside the right edge for the value column, or 8 pixels in from
        // the left for the name, halfway down the line.
        POINT p{value_column ? r.right - 10 : r.left + 8, (r.top + r.bottom) / 2};
        ClientToScreen(control(103), &p);
        // Apart from any click before, so that one click is no double click.
        uint32_t t = headless::time_now() + 1000;
        headless::click_at(t, p.x, p.y);
        // A second click 100 ms later makes the pair a double click.
        if (twice) headless::click_at(t + 100, p.x, p.y);
        pump();
    }
    static void press(unsigned vk) {
        // The key is due 1 ms ahead, and the clock moves 20 ms on so that it has arrived when pump
        // runs.
        headless::press_at(headless::time_now() + 1, vk);
        headless::advance_time(20);
        pump();
    }
    static void type(const std::string& s) {
        uint32_t t = headless::time_now() + 1;
        // One character per millisecond, with the clock moved past the last one before pumping.
        for (char c : s) headless::char_at(t++, uint8_t(c));
        headless::advance_time(uint32_t(s.size()) + 20);
        pump();
    }
};

TEST_F(PropWindowOpen, EditPropertiesShowsTheApplicationObject) {
    ASSERT_EQ(open(), 0);
    ASSERT_TRUE(is_open());
    EXPECT_EQ(selected(100), "Quaxel");
    EXPECT_EQ(selected(101), "Quaxel");
    EXPECT_EQ(selected(102), "All Members");
    EXPECT_GE(find_line("Caption\t"), 0);
    EXPECT_TRUE(IsWindowVisible(window_handle()));
    std::string type;
    EXPECT_EQ(selected_class(&type), 0);
    EXPECT_EQ(type, "Quaxel");
    // The window as it first opens: slot marks at the end of the name
    // column, the picture buttons below the list.
    UpdateWindow(window_handle());
    pump();
    RECT w{};
    GetWindowRect(window_handle(), &w);
    // The freshly opened window is compared with the "properties-window" picture.
    EXPECT_TRUE(shelltest::matches_golden(source_root(), w, "properties-window"));
    // Not smaller than 262 x 178.
    MoveWindow(window_handle(), 10, 10, 100, 60, TRUE);
    pump();
    RECT r{};
    GetWindowRect(window_handle(), &r);
    EXPECT_GE(r.right - r.left, 262);
    EXPECT_GE(r.bottom - r.top, 178);
}

TEST_F(PropWindowOpen, TheNowLineShowsTheTimeAndFollowsTheClock) {
    ASSERT_EQ(open(), 0);
    const int now = find_line("Now\t");
    ASSERT_GE(now, 0);
    // The top line and the selection are set so the check can show that the refresh leaves them
    // alone.
    SendMessage(control(103), LB_SETTOPINDEX, WPARAM(now), 0);
    SendMessage(control(103), LB_SETCURSEL, WPARAM(now + 1), 0);
    headless::advance_time(1000);  // past midnight, which reads 0
    pump();
    const std::string before = line(now);
    // A time of day, not a count of milliseconds.
    EXPECT_NE(before.find(':'), std::string::npos) << "[" << before << "]";
    // The line is read again every second; the default format shows minutes.
    for (int i = 0; i < 60; ++i) {
        headless::advance_time(1000);
        pump();
    }
    EXPECT_NE(line(now), before);
    EXPECT_EQ(SendMessage(control(103), LB_GETTOPINDEX, 0, 0), now);
    EXPECT_EQ(SendMessage(control(103), LB_GETCURSEL, 0, 0), now + 1);
}

TEST_F(PropWindowOpen, ReopeningFindsTheSameObjectAndMember) {
    ASSERT_EQ(interptest::run_program({"Quaxel.Dialogs.Add(\"first\")", "Quaxel.Dialogs.Add(\"second\")"}).code,
              0x4000);
    OBJECT* second = OBLISTFIND("second", application()->slots[2]->GetItemList());
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(open(), 0);
    // With -1 and FontSize, the window shows second with its FontSize line selected.
    OBPROPSHOWOBJECT(-1, OBFINDMEMBER("FontSize", second->desc), second);
    pump();
    EXPECT_EQ(selected(101), "second");
    EXPECT_EQ(line(int(SendMessage(control(103), LB_GETCURSEL, 0, 0))).rfind("FontSize\t", 0), 0u);
    // WM_CLOSE closes the window. Reopening brings back the class, the object and the selected
    // member.
    SendMessage(window_handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(is_open());
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(selected(100), "Dialog");
    EXPECT_EQ(selected(101), "second");
    EXPECT_EQ(line(int(SendMessage(control(103), LB_GETCURSEL, 0, 0))).rfind("FontSize\t", 0), 0u);
    // The dialogs are removed so that they do not outlive the test.
    interptest::run_program({"REMOVE DIALOG ALL"});
}

TEST_F(PropWindowOpen, BackAfterParentReturnsToTheChildAndItsTopLine) {
    OBJECT* top = make_objects();
    OBJECT* a = child(top, "a");
    ASSERT_EQ(open(), 0);
    OBPROPSHOWOBJECT(-1, nullptr, a);
    pump();
    // a's top line, 3, is saved in the history when the window moves to another object.
    SendMessage(control(103), LB_SETTOPINDEX, 3, 0);
    EXPECT_EQ(SendMessage(control(103), LB_GETTOPINDEX, 0, 0), 3);
    // Button 109 shows the parent. Afterwards Back (107) is enabled and Forward (108) is not.
    SendMessage(window_handle(), WM_COMMAND, MAKEWPARAM(109, BN_CLICKED), LPARAM(control(109)));
    pump();
    EXPECT_EQ(model->object_shown, top);
    EXPECT_TRUE(IsWindowEnabled(control(107)));
    EXPECT_FALSE(IsWindowEnabled(control(108)));
    SendMessage(window_handle(), WM_COMMAND, MAKEWPARAM(107, BN_CLICKED), LPARAM(control(107)));
    pump();
    EXPECT_EQ(model->object_shown, a);
    EXPECT_EQ(SendMessage(control(103), LB_GETTOPINDEX, 0, 0), 3);
    EXPECT_TRUE(IsWindowEnabled(control(108)));
    // A new object: no way forward.
    OBPROPSHOWOBJECT(-1, nullptr, child(top, "b"));
    // Showing a new object drops the forward places, which disables Forward.
    EXPECT_FALSE(IsWindowEnabled(control(108)));
}

TEST_F(PropWindowOpen, AClassWithoutObjectsListsNamesAndDisablesRecord) {
    ASSERT_EQ(open(), 0);
    ASSERT_EQ(select_class("Form"), 0);
    pump();
    // Form has no object, so the object box has no selection and the Record button (110) is
    // disabled, while member names are still listed.
    EXPECT_EQ(SendMessage(control(101), CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_FALSE(IsWindowEnabled(control(110)));
    EXPECT_GE(find_line("Name\t"), 0);
    EXPECT_GE(find_line("Delete()"), 0);
    // An unknown class name is refused with kInvalidObjectType320.
    EXPECT_EQ(select_class("Nonesuch"), qx::msg::kInvalidObjectType320);
}

TEST_F(PropWindowOpen, ADoubleClickOnAnObjectValueFollowsIt) {
    OBJECT* top = make_objects();
    OBJECT* a = child(top, "a");
    ASSERT_EQ(open(), 0);
    OBPROPSHOWOBJECT(-1, nullptr, a);
    pump();
    const int parent = find_line("Parent\t");
    ASSERT_GE(parent, 0);
    SendMessage(control(103), LB_SETTOPINDEX, WPARAM(parent), 0);
    // A double click on the name column does not follow the value. The same on the value column
    // shows the parent, top.
    click_line(parent, false, true);
    EXPECT_EQ(model->object_shown, a);
    click_line(parent, true, true);
    EXPECT_EQ(model->object_shown, top);
}

TEST_F(PropWindowOpen, DeletingTheObjectShownShowsTheApplicationObject) {
    OBJECT* top = make_objects();
    ASSERT_EQ(open(), 0);
    OBPROPSHOWOBJECT(-1, nullptr, child(top, "a"));
    pump();
    EXPECT_EQ(selected(101), "top.a");
    interptest::Ran ran = interptest::run_program({"Quaxel.TestObjects(\"top\").TestObjects(\"a\").Delete"});
    ASSERT_EQ(ran.code, 0x4000) << ran.text;
    pump();
    // When the shown object is deleted, the window falls back to the application object.
    EXPECT_EQ(model->object_shown, application());
    EXPECT_EQ(selected(100), "Quaxel");
    // The frame's message naming no form-library object changes nothing.
    SendMessage(HWNDFRAME, 1148, 0, 0);
    EXPECT_EQ(model->object_shown, application());
}

TEST_F(PropWindowOpen, LeavingAnUnchangedChoiceKeepsTheLine) {
    ASSERT_EQ(open(), 0);
    const int line_index = find_line("IncludeNulls\t");
    ASSERT_GE(line_index, 0);
    const std::string before = line(line_index);
    SendMessage(control(103), LB_SETTOPINDEX, WPARAM(line_index), 0);
    // A click in the value column opens the line's editor. Pressing Up without changing the choice
    // leaves the line's text as it was.
    click_line(line_index, true);
    press(VK_UP);
    EXPECT_EQ(line(line_index), before);
}

TEST_F(PropWindowOpen, ThePrinterIsListedOnce) {
    ASSERT_EQ(open(), 0);
    ASSERT_EQ(select_class("Printer"), 0);
    pump();
    // The Printer class lists a single object, Printer.
    EXPECT_EQ(SendMessage(control(101), CB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(selected(101), "Printer");
}

TEST_F(PropWindowOpen, AnExpandedPrintersSlotLineHasNoEditorButItsSubLinesDo) {
    ASSERT_EQ(open(), 0);
    int slot = find_line("Printer");
    ASSERT_GE(slot, 0);
    SendMessage(control(103), LB_SETTOPINDEX, WPARAM(slot), 0);
    click_line(slot, false, true);  // a double click on the name expands it
    // Lines are found again after the expansion, because it inserts the sub-lines below the head.
    slot = find_line("Printer");
    const int sub = find_line("Printer.");
    ASSERT_GT(sub, slot);
    // The editor is looked up as child 104 of the list. Clicking the expanded head must not show
    // it.
    HWND editor = GetDlgItem(control(103), 104);
    click_line(slot, false);
    EXPECT_FALSE(editor && IsWindowVisible(editor));
    SendMessage(control(103), LB_SETTOPINDEX, WPARAM(slot), 0);
    click_line(sub, false);
    // A sub-line gets one of the editors, the edit (104) or the choice box (105), whichever its
    // member uses.
    HWND any = GetDlgItem(control(103), 104) ? GetDlgItem(control(103), 104) : GetDlgItem(control(103), 105);
    ASSERT_TRUE(any);
    EXPECT_TRUE(IsWindowVisible(any));
}

TEST_F(PropWindowOpen, TypingAValueAndEnterSetsItAndEscapeUndoes) {
    OBJECT* top = make_objects();
    ASSERT_EQ(open(), 0);
    // The window shows top with its Tag line selected.
    OBPROPSHOWOBJECT(-1, OBFINDMEMBER("Tag", top->desc), top);
    pump();
    const int tag = find_line("Tag\t");
    ASSERT_GE(tag, 0);
    // A click in the value column opens the text editor, and Return sets the typed text.
    click_line(tag, true);
    type("hello");
    press(VK_RETURN);
    EXPECT_EQ(top->tag, "hello");
    EXPECT_GE(find_line("Tag\thello"), 0);
    // The editor is open again on the line: typing then Escape brings the text back.
    type("XY");
    // Escape brings back "hello", and Down leaves the line without setting anything.
    press(VK_ESCAPE);
    press(VK_DOWN);
    EXPECT_EQ(top->tag, "hello");
    // A 191st character cannot be typed.
    click_line(find_line("Tag\t"), true);
    // Of 200 typed characters, only 190 are kept.
    type(std::string(200, 'z'));
    press(VK_RETURN);
    EXPECT_EQ(top->tag, std::string(190, 'z'));
}

TEST_F(PropWindowOpen, AChoiceOfFalseSetsZeroAndShowsFalse) {
    OBJECT* top = make_objects(-1);
    ASSERT_EQ(open(), 0);
    OBPROPSHOWOBJECT(-1, OBFINDMEMBER("Value", top->desc), top);
    pump();
    EXPECT_GE(find_line("Value\tTrue"), 0);
    click_line(find_line("Value\t"), true);
    // The choice editor: Alt+Down drops it down, Up picks False, Return takes it.
    HWND editor = GetDlgItem(control(103), 105);
    ASSERT_TRUE(editor);
    // Selecting index 0 and sending CBN_CLOSEUP as the list closes takes the entry that sets 0,
    // shown as "False".
    SendMessage(editor, CB_SETCURSEL, 0, 0);
    SendMessage(control(103), WM_COMMAND, MAKEWPARAM(105, CBN_CLOSEUP), LPARAM(editor));
    pump();
    DMLVALUE v{};
    ASSERT_EQ(top->GetProperty(OBFINDMEMBER("Value", top->desc), &v), 0);
    EXPECT_EQ(v.v.i32, 0);
    EXPECT_GE(find_line("Value\tFalse"), 0);
}

// First rows, worked: 31 / 8 = 3, not above 3, so 3; 32 / 8 = 4, less 3 is 1; 100 gives 12 less 3,
// which is 9; 255 gives 31 less 3, 28, capped at 26. Hits: cell 0 spans x 1 to 18, so 1 and 18 are
// its border and 19 is cell 1's border. (143, 107) is column 142 / 18 = 7, row 106 / 18 = 5, cell
// 47. x 145 falls in a ninth column, outside, and y 109 is row 6's border.
TEST(ColourPicker, KeysStayInThePaletteAndBordersAreNoCells) {
    struct Key {
        int from;
        unsigned vk;
        int to;
    };
    // A row is 8 cells: Up from 8 goes to 0 and Down from 246 to 254. At the edges the index
    // stays, as for Down from 250, Left from 0, Right from 255 and Up from 7. Return answers -1.
    for (const Key& k : {Key{250, VK_DOWN, 250}, Key{246, VK_DOWN, 254}, Key{247, VK_DOWN, 247}, Key{0, VK_LEFT, 0},
                         Key{255, VK_RIGHT, 255}, Key{7, VK_UP, 7}, Key{8, VK_UP, 0}, Key{9, VK_RETURN, -1}})
        EXPECT_EQ(picker_key(k.from, k.vk), k.to) << k.from << " " << k.vk;
    // The first row shown: index / 8, less 3 above 3, at most 26.
    for (auto [index, row] : {std::pair{0, 0}, {31, 3}, {32, 1}, {100, 9}, {255, 26}})
        EXPECT_EQ(picker_first_row(index), row) << index;
    // Cells of 18 pixels from (1, 1); their outer pixel is border.
    for (auto [x, y, cell] : {std::tuple{2, 2, 0}, {1, 5, -1}, {18, 5, -1}, {19, 5, -1}, {20, 5, 1}, {5, 20, 8},
                              {143, 107, 47}, {145, 50, -1}, {50, 109, -1}})
        EXPECT_EQ(picker_hit(x, y), cell) << x << "," << y;
}

TEST_F(PropWindowOpen, TheColourPickerChoosesByKeysAndClicksAndEscapeKeepsTheColour) {
    ASSERT_EQ(open(), 0);
    VALUELIST* colours = VALUELISTBYNUMBER(50);
    ASSERT_NE(colours, nullptr);
    const int right = 600, bottom = 300;
    // The anchor packs right into the low 16 bits and bottom into the high 16 bits. The picker is
    // expected at the left and top worked out below.
    colours->SetAnchor(0, int32_t(right | (bottom << 16)), application());
    // The picker's left edge is its width plus a scroll bar's width in from right, and its top is
    // one pixel above bottom.
    const int left = right - kPickerWidth - GetSystemMetrics(SM_CXVSCROLL), top = bottom - 1;
    // The picker opened on a colour, with input scripted from 10 ms on.
    auto pick = [&](int from, const std::function<void(uint32_t)>& script) {
        pump();
        // Input is scripted before Edit, because Edit runs its own loop until the picker closes
        // and consumes the input there.
        script(headless::time_now() + 10);
        DMLVALUE v{};
        v.type = DML_LONG;
        v.v.i32 = from;
        // Edit answers 0 and leaves a long colour in v.
        EXPECT_EQ(colours->Edit(&v), 0);
        EXPECT_EQ(v.type, DML_LONG);
        return v.v.i32;
    };
    // Down twice from 250 stays at 250; Return takes it.
    EXPECT_EQ(pick(250,
                   [](uint32_t t) {
                       headless::press_at(t, VK_DOWN);
                       headless::press_at(t + 10, VK_DOWN);
                       headless::press_at(t + 20, VK_RETURN);
                   }),
              250);
    // Escape returns the old colour; Up moves a row.
    EXPECT_EQ(pick(40,
                   [](uint32_t t) {
                       headless::press_at(t, VK_RIGHT);
                       headless::press_at(t + 10, VK_ESCAPE);
                   }),
              40);
    // Up from 40 moves a row back to 32.
    EXPECT_EQ(pick(40,
                   [](uint32_t t) {
                       headless::press_at(t, VK_UP);
                       headless::press_at(t + 10, VK_RETURN);
                   }),
              32);
    // A click on a cell's border beeps and chooses nothing; a click inside
    // the third cell of the first row shown (row 1 for index 34) takes 10.
    headless::clear_beeps();
    EXPECT_EQ(pick(34,
                   [&](uint32_t t) {
                       // left + 19 is a border and beeps. left + 42 at y 6 is column 2 of the
                       // first row shown, which for index 34 is 34 / 8 = 4, less 3, row 1, so cell
                       // 8 + 2 = 10. The second click comes 1000 ms later so the pair is no double
                       // click.
                       headless::click_at(t, left + 19, top + 5);
                       headless::click_at(t + 1000, left + 2 * 18 + 6, top + 6);
                   }),
              10);
    EXPECT_EQ(headless::beeps().size(), 1u);
    // Shown on index 100: rows 9 to 14, the cell framed black. The picture
    // is taken by a timer while the picker's loop runs.
    static RECT area;
    static std::filesystem::path root;
    static bool same;
    area = {left, top, left + kPickerWidth + GetSystemMetrics(SM_CXVSCROLL), top + kPickerHeight};
    root = source_root();
    same = false;
    pump();
    // The 50 ms timer fires inside Edit's loop. It stops itself, compares the picture, then
    // schedules Escape so that Edit returns 100 unchanged.
    SetTimer(window_handle(), 77, 50, [](HWND w, UINT, UINT, DWORD) {
        KillTimer(w, 77);
        same = bool(shelltest::matches_golden(root, area, "colour-picker"));
        headless::press_at(headless::time_now() + 10, VK_ESCAPE);
    });
    EXPECT_EQ(pick(100, [](uint32_t) {}), 100);
    EXPECT_TRUE(same);
}
}  // namespace
