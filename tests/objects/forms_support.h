// A form in memory for the form classes' tests: a form instance of our own
// with a context that carries the object model's callbacks, made by the form
// library, and helpers that reach members by name.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interp/programs.h"
#include "interp/services.h"
#include "interp_support.h"
#include "qx/cruncher.h"
#include "objects/core/array.h"
#include "objects/core/core.h"
#include "objects/core/eventport.h"
#include "objects/forms/forms.h"
#include "objects/objects.h"
#include "qx/appstate.h"
#include "qx/form.h"
#include "qx/util_heap.h"

namespace formtest {

using namespace qx::objects::core;
using namespace qx::objects::forms;
using OBJECT = qx::objects::core::OBJECT;

// A get-info procedure that knows nothing.
inline uint16_t no_info(FORMRECORD*, FORMHEAD*, uint16_t, const char*, LISTHEAD*, uint16_t) { return 0; }

// One open form: its instance, context and the form library's records.
struct TestForm {
    // The instance handed to the form library: the constructor fills its heap, context, form and
    // current page, and object() reads its form_object field.
    FORMINSTANCE instance{};
    // Serves as the owning window when in_window is true; its form points back at instance, and
    // its view starts as the record view.
    WINDOWCONTEXT window{};

    // Steps run in order: sub-heap, a context made from it, the object model's callbacks, a
    // 10-point Arial default font, window wiring, then the form and its first page. The callbacks
    // are installed before CREATEFORM, and the tests expect the Form object to exist once
    // construction ends. Passing in_window false leaves owner null and shown_in_window 0;
    // EveryRecordHasItsObjectInTheRightCollection expects such a form to get a ReportForm object.
    TestForm(const char* name, bool in_window = true) {
        EXPECT_EQ(SUBHEAPCREATE(&instance.heap, 8000, 0), 0);
        instance.context = GETFORMCONTEXT(nullptr, instance.heap);
        qx::objects::install_form_callbacks(instance.context);
        FONTLISTENTRY font{};
        std::strcpy(font.face, "Arial");
        SETFORMFONT(instance.context, nullptr, &font, 10);
        instance.shown_in_window = in_window ? 1 : 0;
        window.form = &instance;
        window.view = WCV_RECORD;
        instance.owner = in_window ? &window : nullptr;
        // The instance's address is the form's user value, and no_info answers every get-info
        // request with 0; a nonzero result fails the test, but construction goes on.
        EXPECT_EQ(CREATEFORM(instance.context, 800, 1000, no_info, reinterpret_cast<uintptr_t>(&instance),
                             &instance.form, name),
                  0);
        PAGERECORD* first = nullptr;
        // Page 1 is selected and kept as current_page, the page that add() and page_object() work
        // on.
        SELECTPAGE(instance.form, nullptr, 1, 0, &first);
        instance.current_page = first;
    }
    // The form is dropped while the sub-heap still exists, and the sub-heap is destroyed last
    // because the context was made from it.
    ~TestForm() {
        if (instance.form) DROPFORM(instance.context, instance.form);
        if (instance.link_table) SUBHEAPFREE(instance.link_table);
        SUBHEAPDESTROY(instance.heap);
    }
    FORMOBJECTREC* object() const { return as_form(instance.form_object); }
    OBJECT* page_object() const { return OBOFRECORD(instance.current_page); }
    // Adds an object of the given type to the current page and returns the record that ADDOBJECT
    // leaves in p.object. Labels get the text "Text" and other types an empty text; a null name
    // leaves the naming to the callbacks, which the tests expect to give names such as Ellipse1.
    FORMOBJECT* add(uint16_t type, const char* name) {
        ADDOBJPARAMS p{};
        p.text = type == FT_LABEL ? "Text" : "";
        p.word1 = 0xFFFF;
        p.word2 = 1;
        EXPECT_EQ(ADDOBJECT(instance.context, instance.current_page, type, 10, 10, 50, 50, &p, name), 0);
        return p.object;
    }
};

class FormsTest : public ::testing::Test {
protected:
    // The interpreter is set up before the object model, and a nonzero init stops the test before
    // any form is made.
    void SetUp() override {
        interptest::set_up();
        ASSERT_EQ(qx::objects::init_object_model(), 0);
    }
    void TearDown() override {
        // Opened programs close before the object model ends, and the run error number is zeroed
        // so that an error raised in one test is not seen by the next.
        for (PROGRAMRECORD* p : opened_) CLOSEPROGRAM(p);
        qx::objects::end_object_model();
        qx::interp::g_run.err_number = 0;
    }
    // Opens a program and runs it; it stays open so that events can call its
    // procedures afterwards.
    void open_and_run(const std::vector<std::string>& lines) {
        using namespace qx::interp;
        // Each source line is crunched into a buffer of twice its length plus two and inserted at
        // the end, then ensure_empty_last_line finishes the program. The test programs begin with
        // END, so running them stops at once but leaves their SUBs defined for events to call.
        PROGRAMRECORD* program = GETPROGRAM(GP_NEW, nullptr, 0);
        clear_program_lines(program);
        for (const std::string& source : lines) {
            std::vector<char> line(source.size() * 2 + 2);
            CBCRUNCH(source.c_str(), line.data(), 1);
            insert_program_line(program, nullptr, line.data(), -1);
        }
        ensure_empty_last_line(program);
        opened_.push_back(program);
        // Errors raised by RUNPROGRAM are caught here instead of escaping the test, and the run
        // state is reset afterwards.
        catch_errors(TRAP_CALLBACK, [] { RUNPROGRAM(); });
        RESETRUNSTATE(1);
    }
    // Every program opened by open_and_run; TearDown closes each one.
    std::vector<PROGRAMRECORD*> opened_;
};

// Looks the name up in the object's class description; a missing member fails the test with the
// name in the message.
inline OBMEMBER* member(OBJECT* o, const char* name) {
    OBMEMBER* m = OBFINDMEMBER(name, o->desc);
    EXPECT_NE(m, nullptr) << name;
    return m;
}
inline uint16_t set_int(OBJECT* o, const char* name, int16_t v) {
    DMLVALUE value{};
    value.type = DML_INTEGER;
    value.v.i16 = v;
    return o->SetProperty(member(o, name), &value);
}
inline uint16_t set_text(OBJECT* o, const char* name, const std::string& v) {
    DMLVALUE value{};
    value.type = DML_TEXT;
    value.v.str.text = const_cast<char*>(v.c_str());
    value.v.str.len = static_cast<uint16_t>(v.size());
    return o->SetProperty(member(o, name), &value);
}
// With err given, the caller judges the status; without it, a nonzero status fails the test. The
// transient bit is masked off before the type test, so longs come from i32 and every other type
// from a sign-extended i16. For example, a stored truth of -1 reads as -1.
inline int32_t get_int(OBJECT* o, const char* name, uint16_t* err = nullptr) {
    DMLVALUE value{};
    const uint16_t e = o->GetProperty(member(o, name), &value);
    if (err) *err = e;
    else EXPECT_EQ(e, 0) << name;
    return (value.type & ~DML_TRANSIENT) == DML_LONG ? value.v.i32 : value.v.i16;
}
inline std::string get_text(OBJECT* o, const char* name) {
    DMLVALUE value{};
    EXPECT_EQ(o->GetProperty(member(o, name), &value), 0) << name;
    // A null text pointer gives an empty string instead of building a string from null.
    return std::string(value.v.str.text ? value.v.str.text : "", value.v.str.len);
}
// A method with integer or text arguments.
struct Arg {
    bool text;
    int32_t number;
    std::string chars;
    // The implicit constructors let a braced list such as {0, 1, 2, 3} or {"X"} become arguments
    // directly.
    Arg(int32_t n) : text(false), number(n) {}
    Arg(const char* s) : text(true), number(0), chars(s) {}
};
// Text arguments are copied into a.texts, so their pointers stay valid through CallMethod, and
// numbers are passed as DML_LONG. Passing out lets the caller read the arguments after the call.
inline uint16_t call(OBJECT* o, const char* name, const std::vector<Arg>& args, OBARGS* out = nullptr) {
    OBARGS local;
    OBARGS& a = out ? *out : local;
    a.count = static_cast<uint8_t>(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i].text) {
            a.texts[i] = args[i].chars;
            a.values[i].type = DML_TEXT;
            a.values[i].v.str.text = const_cast<char*>(a.texts[i].c_str());
            a.values[i].v.str.len = static_cast<uint16_t>(a.texts[i].size());
        } else {
            a.values[i].type = DML_LONG;
            a.values[i].v.i32 = args[i].number;
        }
    }
    return o->CallMethod(member(o, name), &a);
}
// An element of the array in a slot.
inline uint16_t element(OBJECT* o, uint8_t slot, const std::vector<int32_t>& subscripts, DMLVALUE* out) {
    // Subscripts are passed as DML_LONG values in an AR_READ request to the array object held in
    // that slot, and its status is returned unchecked.
    OBARGS a;
    a.count = static_cast<uint8_t>(subscripts.size());
    for (size_t i = 0; i < subscripts.size(); ++i) {
        a.values[i].type = DML_LONG;
        a.values[i].v.i32 = subscripts[i];
    }
    return array_request(o->slots[slot], AR_READ, &a, out);
}
inline int32_t array_count(OBJECT* o, uint8_t slot) {
    DMLVALUE v{};
    // An AR_COUNT request must succeed, and the count is read from the i16 field.
    EXPECT_EQ(array_request(o->slots[slot], AR_COUNT, nullptr, &v), 0);
    return v.v.i16;
}

}  // namespace formtest
