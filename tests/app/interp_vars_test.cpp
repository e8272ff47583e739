// Variables, arrays and assignment; DIM, REDIM, CLEAR, ERASE, MEMORY and FILLARRAY.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interp/arguments.h"
#include "interp/interp.h"
#include "interp/lineform.h"
#include "interp/services.h"
#include "interp/variables.h"
#include "interp/varstmts.h"
#include "interp_support.h"
#include "qx/cruncher.h"
#include "qx/exprcrunch.h"
#include "qx/program.h"
#include "qx/reftable.h"
#include "qx/tokens.h"

using interptest::run_command;
using interptest::run_program;
using namespace qx::interp;

namespace {

// The program's error number goes back to 0 after each test.
class InterpVars : public ::testing::Test {
protected:
    void TearDown() override { g_run.err_number = 0; }
};

// Runs the lines after clearing the global variables.
interptest::Ran run(std::vector<std::string> lines) {
    lines.insert(lines.begin(), "CLEAR GLOBAL");
    return run_program(lines);
}

TEST_F(InterpVars, AssignmentChainsAndTypes) {
    const auto ran = run({"x% = 0 ? 1 : -1 ? 2 : 3", "? x%", "x% = 0 ? 1 : 3", "? x%", "n% = 5", "? n% / 2",
                          "n% = 2.5", "? n%", "i%% = 2.9", "? i%%", "l&% = 70000", "? l&%", "f#% = 3", "? f#% / 2",
                          "LET t$ = \"ab\"", "t$ = t$ + t$ + \"c\"", "? t$", "t$ = LEFT$(t$, 2)", "? t$"});
    EXPECT_EQ(ran.code, ERR_STOP);
    EXPECT_EQ(ran.output, "2\n3\n2.5\n2.5\n2\n70000\n1.5\nababc\nab\n");
}

TEST_F(InterpVars, AssignmentErrors) {
    const struct {
        const char* line;
        uint16_t code;
    } cases[] = {
        {"y%% = 32767 : y%% = y%% + 1", 38},
        {"a$ = 5", 20},
        {"n% = \"x\"", 20},
        {"n% = 1 ? 2", 41},
        {"x% 5", 110},
        {"LET 5", 108},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto ran = run({c.line, "? \"after\""});
        EXPECT_EQ(ran.code, c.code);
        EXPECT_EQ(ran.output, "");
    }
}

TEST_F(InterpVars, DatesStoreAsNumbersOrFormattedText) {
    const auto ran = run({"n% = TODAY", "? n% = DAYS(TODAY)", "d$ = TODAY", "? d$ = DATE$(TODAY)"});
    EXPECT_EQ(ran.code, ERR_STOP);
    EXPECT_EQ(ran.output, "-1\n-1\n");
}

TEST_F(InterpVars, ArraysKeepOrClearOnRedim) {
    const auto ran = run({"DIM a%(2,3) : a%(1,2) = 7 : REDIM a%(2,5) : ? a%(1,2)", "REDIM a%(3,3) : ? a%(1,2)",
                          "DIM s$(1), n%%(2)", "s$(1) = \"x\" : n%%(2) = 2.7 : ? s$(1) + s$(0) + \"|\"; n%%(2)",
                          "REDIM s$(4) : ? s$(1)", "DIM c%(181,180)", "DIM d%(32766) : d%(32766) = 1 : ? d%(32766)"});
    EXPECT_EQ(ran.code, ERR_STOP);
    EXPECT_EQ(ran.output, "7\n0\nx|2\nx\n1\n");
}

TEST_F(InterpVars, SubscriptAndDimensionErrorsNameTheVariable) {
    const struct {
        const char* line;
        uint16_t code;
        const char* text;
    } cases[] = {
        {"DIM b%(181,181)", 102, "b%"},
        {"DIM b%(32767)", 102, "b%"},
        {"DIM b%(-1)", 102, "b%"},
        {"DIM b%(10) : ? b%(11)", 102, "b%"},
        {"DIM b%(10) : ? b%(-1)", 102, "b%"},
        {"DIM b%(10) : b%(11) = 1", 102, "b%"},
        {"DIM b%(1,2,3) : ? b%(1,2,3,4)", 29, ""},
        {"DIM b%(10) : ? b%(\"a\")", 103, ""},
        {"DIM b%(10) : DIM b%(3)", 104, "b%"},
        {"REDIM b%(3)", 101, "b%"},
        {"? b%(1)", 203, "b%()"},  // no array: a FUNCTION call
        {"DIM A(10)", 501, "A"},
        {"DIM b$(2) : b$(1) = 3", 20, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto ran = run({c.line});
        EXPECT_EQ(ran.code, c.code);
        EXPECT_EQ(ran.text, c.text);
    }
}

TEST_F(InterpVars, ArrayBlocksAndElementNumbers) {
    interptest::set_up();
    VARRECORD* v = CREATEVARIABLE("blk!%", global_variables());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(ALLOCARRAY(v, 20000), 0);
    ASSERT_NE(v->array, nullptr);
    EXPECT_EQ(v->array->count, 20000u);
    EXPECT_EQ(v->array->block_count, 3);
    EXPECT_EQ(v->array->size, 17 + 4 * 3);
    EXPECT_EQ(v->array->kind, DML_FLOAT);
    const DMLVALUE five{DML_INTEGER, {.i16 = 5}};
    const uint16_t code = catch_errors(TRAP_CALLBACK, [&] { STOREVAR(v, &five, 16001); });
    EXPECT_EQ(code, 0);
    DMLVALUE got{};
    GETARRAYELEMENT(v, 16000, &got);
    EXPECT_EQ(got.type, DML_FLOAT);
    EXPECT_EQ(got.v.real, 5.0);
    EXPECT_EQ(ALLOCARRAY(v, 100), 0);  // large enough already: kept
    EXPECT_EQ(v->array->count, 20000u);
    DELETEVARIABLE(v, global_variables());
}

TEST_F(InterpVars, ConvertValueRanges) {
    const struct {
        DMLVALUE in;
        uint16_t kind;
        uint16_t err;
        double out;
    } cases[] = {
        {{DML_FLOAT, {.real = 32767.0}}, DML_INTEGER, 0, 32767},
        {{DML_FLOAT, {.real = 32767.5}}, DML_INTEGER, 38, 0},
        {{DML_FLOAT, {.real = -32768.0}}, DML_INTEGER, 0, -32768},
        {{DML_FLOAT, {.real = 32768.0}}, DML_INTEGER, 38, 0},
        {{DML_FLOAT, {.real = -2.7}}, DML_LONG, 0, -2},
        {{DML_LONG, {.i32 = -32769}}, DML_INTEGER, 38, 0},
        {{DML_INTEGER, {.i16 = -3}}, DML_LONG, 0, -3},
        {{DML_DATE, {.i32 = 700000}}, DML_FLOAT, 0, 700000},
        {{DML_TEXT, {}}, DML_FLOAT, 20, 0},
        {{DML_INTEGER, {.i16 = 1}}, DML_TEXT, 20, 0},
    };
    for (const auto& c : cases) {
        DMLVALUE v = c.in;
        EXPECT_EQ(CONVERTVALUE(&v, c.kind), c.err);
        if (c.err) continue;
        EXPECT_EQ(v.type, c.kind);
        const double d = v.type == DML_FLOAT ? v.v.real : v.type == DML_INTEGER ? v.v.i16 : v.v.i32;
        EXPECT_EQ(d, c.out);
    }
}

TEST_F(InterpVars, StoreVarTextConvertsToTheTarget) {
    interptest::set_up();
    VARRECORD* f = CREATEVARIABLE("svt%", global_variables());
    VARRECORD* i = CREATEVARIABLE("svt%%", global_variables());
    VARRECORD* t = CREATEVARIABLE("svt$", global_variables());
    const uint16_t code = catch_errors(TRAP_CALLBACK, [&] {
        STOREVARTEXT(f, 0, "12.5", 4);
        STOREVARTEXT(i, 0, "70000", 5);
        STOREVARTEXT(t, 0, "abc", 3);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(f->value.type, DML_FLOAT);
    EXPECT_EQ(f->value.v.real, 12.5);
    EXPECT_EQ(i->value.type, DML_INTEGER);
    EXPECT_EQ(i->value.v.i16, static_cast<int16_t>(70000 & 0xFFFF));
    EXPECT_STREQ(VARVALUETEXT(t, 0, 0, 0), "abc");
    EXPECT_STREQ(VARVALUETEXT(f, 0, 8, 2), "   12.50");
    for (VARRECORD* v : {f, i, t}) DELETEVARIABLE(v, global_variables());
}

// No variable holds more than the language's longest text (4000): a longer
// text stored from outside (an SQL column, a library's answer) keeps its
// first 4000 characters, in a scalar, in an element and through
// STOREVARTEXT. A longer text met on the value stack still gives its length
// (a long beyond 32767, never a negative number), and the case functions
// refuse it with 33 instead of writing past their buffer.
TEST_F(InterpVars, NoVariableHoldsMoreThanTheLongestText) {
    interptest::set_up();
    ASSERT_EQ(run_program({"CLEAR GLOBAL", "big$ = \"\" : other$ = \"\" : DIM el$(2)"}).code, ERR_STOP);
    VARRECORD* t = CREATEVARIABLE("big$", global_variables());
    VARRECORD* u = CREATEVARIABLE("other$", global_variables());
    VARRECORD* e = CREATEVARIABLE("el$", global_variables());
    std::string text(65535, 'x');
    text[0] = 'b';
    for (const uint16_t length :
         {uint16_t(4000), uint16_t(4001), uint16_t(32767), uint16_t(32768), uint16_t(65535)}) {
        SCOPED_TRACE(length);
        DMLVALUE v{};
        v.type = DML_TEXT;
        v.v.str.text = text.data();
        v.v.str.len = length;
        const uint16_t code = catch_errors(TRAP_CALLBACK, [&] {
            STOREVAR(t, &v, 0);
            STOREVAR(e, &v, 2);
            STOREVARTEXT(u, 0, text.data(), length);
        });
        ASSERT_EQ(code, 0);
        EXPECT_EQ(t->value.v.str.len, 4000);
        EXPECT_EQ(u->value.v.str.len, 4000);
        EXPECT_EQ(std::string(t->value.v.str.text), text.substr(0, 4000));
        DMLVALUE element{};
        GETARRAYELEMENT(e, 1, &element);
        EXPECT_EQ(element.v.str.len, 4000);
        const auto ran = run_command(
            "? LEN(big$); \"/\"; LEN(el$(1)); \"/\"; LEN(UCASE$(other$)); \"/\"; RIGHT$(FCASE$(big$), 1)");
        EXPECT_EQ(ran.code, 0);
        EXPECT_EQ(ran.output, "4000/4000/4000/x\n");
        EXPECT_EQ(run_command("a$ = big$ + \"y\"").code, 33);
        // The same text as a value: its length whole, the case functions 33.
        DMLVALUE r{};
        ASSERT_EQ(one_argument_value(TK_LEN, v, &r), 0);
        EXPECT_EQ(r.type == DML_INTEGER ? r.v.i16 : r.v.i32, length);
        for (const uint16_t f : {TK_UCASE_S, TK_LCASE_S, TK_FCASE_S})
            EXPECT_EQ(one_argument_value(f, v, &r), length > 4000 ? 33 : 0) << f;
    }
    ASSERT_EQ(run_program({"CLEAR GLOBAL"}).code, ERR_STOP);
}

TEST_F(InterpVars, MemoryListsVariablesAndElements) {
    const auto ran = run({"n% = 5 : MEMORY \"N*\"", "DIM m$(1,1) : m$(1,0) = \"q\" : MEMORY \"M*\"",
                          "f% = 0.5 : MEMORY \"F*\""});
    EXPECT_EQ(ran.code, ERR_STOP);
    EXPECT_EQ(ran.output,
              "n% = 5\n"
              "m$ = \"\"\nm$(0,0) = \"\"\nm$(1,0) = \"q\"\nm$(0,1) = \"\"\nm$(1,1) = \"\"\n"
              "f% = 0.5\n");
}

TEST_F(InterpVars, EraseRemovesAndTheLineGoesOn) {
    const auto ran = run({"x1% = 1 : y% = 3 : xa$ = \"a\" : ERASE \"X*\" : ? y%; x1%; \"|\" + xa$",
                          "z% = 4 : ERASE z%, y% : ? z% + y%"});
    EXPECT_EQ(ran.code, ERR_STOP);
    EXPECT_EQ(ran.output, "30|\n0\n");
}

TEST_F(InterpVars, ClearKeepsFlaggedVariables) {
    interptest::set_up();
    run({"kept% = 1 : reset% = 2 : gone% = 3"});
    LISTNODE* node = nullptr;
    ASSERT_EQ(LISTFINDKEY(global_variables(), "kept%", &node), 0);
    auto* kept = reinterpret_cast<VARRECORD*>(node);
    kept->flags |= uint8_t(VAR_SYSTEM) | uint8_t(VAR_KEEPVALUE);
    ASSERT_EQ(LISTFINDKEY(global_variables(), "reset%", &node), 0);
    auto* reset = reinterpret_cast<VARRECORD*>(node);
    reset->flags2 |= VAR2_KEEP1;
    const auto ran = run_command("CLEAR");
    EXPECT_EQ(ran.code, 0);
    EXPECT_EQ(kept->value.v.i16, 1);
    EXPECT_EQ(reset->value.v.i16, 0);
    EXPECT_NE(LISTFINDKEY(global_variables(), "gone%", &node), 0);
    kept->flags = 0;
    reset->flags2 = 0;
    CLEARVARS(global_variables());
    EXPECT_EQ(global_variables()->count, 0u);
}

TEST_F(InterpVars, ClearForms) {
    const auto ran = run({"? 1 : CLEAR : ? 2"});
    EXPECT_EQ(ran.code, 93);
    EXPECT_EQ(ran.text, "CLEAR");
    const auto cleared = run_command("CLEAR ERRNO : ? ERRNO");
    EXPECT_EQ(cleared.output, "0\n");
}

TEST_F(InterpVars, FillArrayStoresNamesThenAnEmptyText) {
    const auto ran = run({"DIM f$(2) : f$(0) = \"x\" : FILLARRAY f$, 3 : ? \"[\" + f$(0) + \"]\"",
                          "DIM g%(1) : g%(0) = 5 : FILLARRAY g%(1) 0 : ? g%(0); g%(1)", "FILLARRAY h$, 1"});
    EXPECT_EQ(ran.code, 101);
    EXPECT_EQ(ran.text, "h$");
    EXPECT_EQ(ran.output, "[]\n50\n");
}

}  // namespace

namespace {

// Variable ids answer as the reference table does: a release by another
// part or through the interpreter leaves the id naming nothing, and a record
// released gets a new id when it is bound again.
TEST(InterpVariableIds, IdsFollowEveryRelease) {
    VARRECORD first{};
    VARRECORD second{};
    const uint32_t a = id_of_variable(&first);
    const uint32_t b = id_of_variable(&second);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, a);
    EXPECT_EQ(variable_of_id(a), &first);
    EXPECT_EQ(id_of_variable(&first), a);

    qx_ref_release(&first);  // not through the interpreter
    EXPECT_EQ(variable_of_id(a), nullptr);
    EXPECT_EQ(variable_of_id(b), &second);

    const uint32_t again = id_of_variable(&first);
    EXPECT_NE(again, a);
    EXPECT_EQ(variable_of_id(again), &first);
    release_variable_id(&first);
    EXPECT_EQ(variable_of_id(again), nullptr);
    EXPECT_EQ(variable_of_id(b), &second);
    EXPECT_NE(id_of_variable(&first), again);
    release_variable_id(&first);
    release_variable_id(&second);
    EXPECT_EQ(variable_of_id(b), nullptr);
}

// A program line of the given text, crunched (its form kept with it).
class StoredLine {
public:
    explicit StoredLine(const char* text) : node_((offsetof(PROGRAMLINE, text) + 64 + 7) / 8, 0) {
        std::vector<char> source(64, 0);
        CBCRUNCH(text, source.data(), 0);
        PROGRAMLINE* l = line();
        l->room = 64;
        l->length = static_cast<uint16_t>(std::strlen(source.data()));
        std::memcpy(l->text, source.data(), l->length + 1u);
    }
    PROGRAMLINE* line() { return reinterpret_cast<PROGRAMLINE*>(node_.data()); }

private:
    std::vector<uint64_t> node_;
};

// The variable references of the line buffer, in order.
std::vector<const char*> references() {
    std::vector<const char*> at;
    for (const char* p = g_run.line_buffer; *p; ++p)
        if (static_cast<uint8_t>(p[0]) == qx::kTokenLead && static_cast<uint8_t>(p[1]) == qx::kRefVariable) {
            at.push_back(p);
            p += 5;
        }
    return at;
}

// A stored line's kept binding in the line buffer names its globals by its
// references' places: only while the buffer holds those bytes (any write
// forgets them) and no record was released since (a freed global reads as
// released, never as its old record).
TEST(InterpVariableIds, TheLineBufferNamesItsGlobalsOnlyWhileItHoldsTheKeptBinding) {
    if (!g_fast_paths) GTEST_SKIP() << "bindings are kept only with the fast paths";
    interptest::set_up();
    const uint8_t depth = g_run.procedure_depth;
    g_run.procedure_depth = 0;
    StoredLine line("ha% = hb% + 1");
    PROGRAMLINE* stored = line.line();
    ASSERT_EQ(bind_stored_line(stored), 0);
    ASSERT_EQ(bind_stored_line(stored), 0);
    std::vector<const char*> refs = references();
    ASSERT_EQ(refs.size(), 2u);
    VARRECORD* a = variable_at(refs[0]);
    VARRECORD* b = variable_at(refs[1]);
    ASSERT_TRUE(a && b && a != b);
    EXPECT_NE(buffer_serial(), 0u);
    EXPECT_EQ(known_variable(refs[0]), a);
    EXPECT_EQ(known_variable(refs[1]), b);
    EXPECT_EQ(known_variable(refs[1] + 1), nullptr);  // no reference begins there

    g_run.line_buffer.write();
    EXPECT_EQ(buffer_serial(), 0u);
    EXPECT_EQ(known_variable(refs[0]), nullptr);
    EXPECT_EQ(variable_at(refs[0]), a);

    ASSERT_EQ(bind_stored_line(stored), 0);
    const uint64_t held = buffer_serial();
    EXPECT_NE(held, 0u);
    EXPECT_EQ(known_variable(refs[1]), b);
    DELETEVARIABLE(b, global_variables());
    EXPECT_EQ(known_variable(refs[1]), nullptr);
    EXPECT_EQ(variable_at(refs[1]), nullptr);
    EXPECT_EQ(variable_at(refs[0]), a);
    EXPECT_EQ(known_variable(refs[0]), a);  // resolved again by the look-ups

    // The global generation moved: the line is bound anew, hb% made again
    // (so not kept), then kept.
    ASSERT_EQ(bind_stored_line(stored), 0);
    EXPECT_EQ(buffer_serial(), 0u);
    ASSERT_EQ(bind_stored_line(stored), 0);
    refs = references();
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_NE(buffer_serial(), held);
    VARRECORD* remade = variable_at(refs[1]);
    ASSERT_NE(remade, nullptr);
    EXPECT_EQ(std::string(remade->name), "hb%");
    EXPECT_EQ(known_variable(refs[1]), remade);
    g_run.procedure_depth = depth;
}

// A copy of the buffer put back with its mark (a return frame's line, an
// event's scope) names its binding's globals again; one released while the
// copy was away is resolved again, never read as its old record.
TEST(InterpVariableIds, AMarkPutBackNamesTheGlobalsOfItsBinding) {
    if (!g_fast_paths) GTEST_SKIP() << "bindings are kept only with the fast paths";
    interptest::set_up();
    const uint8_t depth = g_run.procedure_depth;
    g_run.procedure_depth = 0;
    StoredLine line("ma% = mb% + 1");
    StoredLine other("mc% = 2");
    ASSERT_EQ(bind_stored_line(line.line()), 0);
    ASSERT_EQ(bind_stored_line(line.line()), 0);
    const std::vector<const char*> refs = references();
    ASSERT_EQ(refs.size(), 2u);
    const char* ref_a = refs[0];
    const char* ref_b = refs[1];
    VARRECORD* a = variable_at(ref_a);
    VARRECORD* b = variable_at(ref_b);
    ASSERT_TRUE(a && b && a != b);
    const BufferMark mark = buffer_mark();
    ASSERT_NE(mark.serial, 0u);
    char copy[kLineBufferSize];
    std::memcpy(copy, g_run.line_buffer, sizeof copy);

    const auto put_back = [&] {
        ASSERT_EQ(bind_stored_line(other.line()), 0);  // the buffer holds another line meanwhile
        std::memcpy(g_run.line_buffer.write(), copy, sizeof copy);
        EXPECT_EQ(buffer_serial(), 0u);
        put_buffer_mark(mark);
    };
    put_back();
    EXPECT_EQ(buffer_serial(), mark.serial);
    EXPECT_EQ(known_variable(ref_a), a);
    EXPECT_EQ(known_variable(ref_b), b);

    DELETEVARIABLE(b, global_variables());
    put_back();
    EXPECT_EQ(buffer_serial(), mark.serial);
    EXPECT_EQ(known_variable(ref_b), nullptr);
    EXPECT_EQ(variable_at(ref_b), nullptr);
    EXPECT_EQ(variable_at(ref_a), a);
    EXPECT_EQ(known_variable(ref_a), a);
    g_run.procedure_depth = depth;
}

}  // namespace

namespace {

// A finished call gives its locals' records back for later calls, each with
// a new id: crunched text kept from the finished call still reads 36 while
// a later call's local lives in the same record.
TEST(InterpVariableIds, AKeptReferenceToAFinishedCallsLocalReads36) {
    interptest::set_up();
    LISTHEAD locals{};
    ASSERT_EQ(LISTINIT(&locals, sizeof(VARRECORD), LIST_KEYED | LIST_INDEXED | LIST_ZEROFILL | LIST_KIND_NATIONAL,
                       variable_heap()),
              0);
    LISTHEAD* const outer = *local_variables_slot();
    const uint8_t depth = g_run.procedure_depth;
    *local_variables_slot() = &locals;
    g_run.procedure_depth = 1;
    const auto value_of = [](const std::string& code, DMLVALUE* out) {
        return catch_errors(TRAP_CALLBACK, [&] {
            EVALEXPR(code.c_str());
            *out = *g_eval.sp;
        });
    };

    VARRECORD* first = nullptr;
    ASSERT_EQ(make_variable("n%", &locals, &first, global_variables()), 0);
    first->value.v.i16 = 5;
    const std::string kept = interptest::crunch("n% + 1");
    DMLVALUE v{};
    ASSERT_EQ(value_of(kept, &v), 0);
    EXPECT_EQ(v.v.i16, 6);

    free_local_variables(&locals);  // the call ends
    EXPECT_EQ(locals.count, 0u);
    ASSERT_EQ(LISTINIT(&locals, sizeof(VARRECORD), LIST_KEYED | LIST_INDEXED | LIST_ZEROFILL | LIST_KIND_NATIONAL,
                       variable_heap()),
              0);
    VARRECORD* second = nullptr;
    ASSERT_EQ(make_variable("n%", &locals, &second, global_variables()), 0);
    EXPECT_EQ(second, first);  // the same record, made empty
    EXPECT_EQ(second->value.type, DML_INTEGER);
    EXPECT_EQ(second->value.v.i16, 0);
    EXPECT_EQ(second->flags2 & VAR2_LOCAL, VAR2_LOCAL);
    second->value.v.i16 = 7;
    EXPECT_EQ(value_of(kept, &v), 36);
    REPORTERROR(0, 36);
    ASSERT_EQ(value_of(interptest::crunch("n% + 1"), &v), 0);
    EXPECT_EQ(v.v.i16, 8);
    VARRECORD* twice = nullptr;
    EXPECT_EQ(make_variable("N%", &locals, &twice, global_variables()), 205);

    free_local_variables(&locals);
    *local_variables_slot() = outer;
    g_run.procedure_depth = depth;
}

// The places of a call's locals: a line bound into the line buffer names
// them by place, the same bytes in every call; bound elsewhere it names
// them by id. A removed local's place names nothing, the others stay.
TEST(InterpVariableIds, ALineBoundInACallNamesItsLocalsByPlace) {
    if (!g_fast_paths) GTEST_SKIP() << "lines are bound by places only with the fast paths";
    interptest::set_up();
    LISTHEAD* const outer = *local_variables_slot();
    const uint8_t depth = g_run.procedure_depth;
    // The line as a stored line (its form kept with it) for the line
    // buffer; any other buffer binds its text afresh.
    StoredLine line("a% = b% + 1");
    PROGRAMLINE* stored = line.line();
    const char* const source = stored->text;
    const auto bound_in = [&](char* out, size_t room) {
        if (out == g_run.line_buffer) {
            EXPECT_EQ(bind_stored_line(stored), 0);
            return std::string(out);
        }
        uint16_t n = 0;
        EXPECT_EQ(bind_line(source, out, static_cast<uint16_t>(room), 3, &n), 0);
        return std::string(out, n);
    };
    const auto slot_of = [](uint32_t id) {
        std::string b(4, '\0');
        qx::ref_put(reinterpret_cast<uint8_t*>(b.data()), id);
        return b;
    };
    std::string kept;
    for (int call = 0; call < 2; ++call) {
        LISTHEAD locals{};
        ASSERT_EQ(LISTINIT(&locals, sizeof(VARRECORD), LIST_KEYED | LIST_INDEXED | LIST_ZEROFILL | LIST_KIND_NATIONAL,
                           variable_heap()),
                  0);
        *local_variables_slot() = &locals;
        g_run.procedure_depth = 1;
        places::enter_frame();
        const std::string line = bound_in(g_run.line_buffer.write(), kLineBufferSize);
        ASSERT_EQ(locals.count, 2u);
        auto* a = reinterpret_cast<VARRECORD*>(locals.first);
        auto* b = reinterpret_cast<VARRECORD*>(locals.last);
        if (call == 0) kept = line;
        EXPECT_EQ(line, kept) << "call " << call;
        EXPECT_EQ(qx_ref_resolve(places::id_of_place(0), QXREF_VARIABLE), a);
        EXPECT_EQ(variable_of_id(places::id_of_place(1)), b);
        EXPECT_EQ(qx_ref_resolve(places::id_of_place(1), QXREF_FIELD), nullptr);
        EXPECT_EQ(variable_of_id(places::id_of_place(2)), nullptr);
        // Elsewhere the locals' ids, in the slots that hold their places in the line buffer.
        char other[kLineBufferSize];
        const std::string by_id = bound_in(other, sizeof other);
        ASSERT_EQ(by_id.size(), line.size());
        const size_t at_a = by_id.find(slot_of(id_of_variable(a)));
        const size_t at_b = by_id.find(slot_of(id_of_variable(b)));
        ASSERT_NE(at_a, std::string::npos);
        ASSERT_NE(at_b, std::string::npos);
        EXPECT_EQ(line.substr(at_a, 4), slot_of(places::id_of_place(0)));
        EXPECT_EQ(line.substr(at_b, 4), slot_of(places::id_of_place(1)));
        EXPECT_EQ(line.substr(0, at_a), by_id.substr(0, at_a));
        if (call == 1) {
            DELETEVARIABLE(a, &locals);
            EXPECT_EQ(variable_of_id(places::id_of_place(0)), nullptr);
            EXPECT_EQ(variable_of_id(places::id_of_place(1)), b);
            // Made again, a% takes a new place; the line is bound by ids.
            const std::string again = bound_in(g_run.line_buffer.write(), kLineBufferSize);
            auto* remade = reinterpret_cast<VARRECORD*>(locals.last);
            EXPECT_EQ(std::string(remade->name), "a%");
            EXPECT_EQ(variable_of_id(places::id_of_place(2)), remade);
            EXPECT_EQ(again.substr(at_a, 4), slot_of(id_of_variable(remade)));
            EXPECT_EQ(again.substr(at_b, 4), slot_of(id_of_variable(b)));
        }
        free_local_variables(&locals);
        places::leave_frame();
    }
    EXPECT_EQ(variable_of_id(places::id_of_place(0)), nullptr);
    *local_variables_slot() = outer;
    g_run.procedure_depth = depth;
}

// A call's locals are released one by one only when some id was given
// during the call; otherwise none of them can have one.
TEST(InterpVariableIds, LocalsGivenNoIdAreFreedWithoutReleases) {
    if (!g_fast_paths) GTEST_SKIP() << "locals are freed together only with the fast paths";
    interptest::set_up();
    LISTHEAD* const outer = *local_variables_slot();
    const uint8_t depth = g_run.procedure_depth;
    for (const bool with_id : {false, true}) {
        LISTHEAD locals{};
        ASSERT_EQ(LISTINIT(&locals, sizeof(VARRECORD), LIST_KEYED | LIST_INDEXED | LIST_ZEROFILL | LIST_KIND_NATIONAL,
                           variable_heap()),
                  0);
        *local_variables_slot() = &locals;
        g_run.procedure_depth = 1;
        places::enter_frame();
        VARRECORD* a = nullptr;
        VARRECORD* b = nullptr;
        ASSERT_EQ(make_variable("a%", &locals, &a, global_variables()), 0);
        ASSERT_EQ(make_variable("b$", &locals, &b, global_variables()), 0);
        const uint32_t id = with_id ? id_of_variable(a) : 0;
        const uint64_t given = places::leave_frame();
        const uint32_t releases = qx_ref_release_count();
        const uint32_t freed = local_variables_freed();
        free_local_variables(&locals, given);
        EXPECT_EQ(locals.count, 0u);
        EXPECT_EQ(qx_ref_release_count() - releases, with_id ? 2u : 0u) << with_id;
        EXPECT_EQ(local_variables_freed() - freed, with_id ? 2u : 0u) << with_id;
        if (with_id) EXPECT_EQ(qx_ref_resolve(id, QXREF_VARIABLE), nullptr);
    }
    *local_variables_slot() = outer;
    g_run.procedure_depth = depth;
}

// A call's local list has no key index while it is short: a name is found
// and refused twice name by name, in either case; from the sixteenth local
// on the list is indexed, and finding, refusing and freeing work the same.
TEST(InterpVariableIds, ShortLocalListsAreSearchedNameByName) {
    interptest::set_up();
    LISTHEAD locals{};
    ASSERT_EQ(LISTINIT(&locals, sizeof(VARRECORD), LIST_KEYED | LIST_ZEROFILL | LIST_KIND_NATIONAL, variable_heap()),
              0);
    const auto make = [&](const std::string& name) {
        VARRECORD* v = nullptr;
        const uint16_t err = make_variable(name.c_str(), &locals, &v, global_variables());
        EXPECT_EQ(err != 0, v == nullptr) << name;
        return err;
    };
    const auto found = [&](const char* name) {
        LISTNODE* n = nullptr;
        return LISTFINDKEY(&locals, name, &n) == LIST_OK ? reinterpret_cast<VARRECORD*>(n) : nullptr;
    };
    for (int i = 1; i <= 20; ++i) {
        const std::string name = "v" + std::to_string(i) + "%";
        ASSERT_EQ(make(name), 0) << name;
        EXPECT_EQ(locals.key_index != nullptr, i >= 16) << i;
        EXPECT_EQ((locals.flags & LIST_INDEXED) != 0, i >= 16) << i;
        // Every name made so far, and a different case of it, is refused.
        for (int k = 1; k <= i; k += 3) {
            std::string again = "v" + std::to_string(k) + "%";
            EXPECT_EQ(make(again), 205) << again;
            again[0] = 'V';
            EXPECT_EQ(make(again), 205) << again;
            ASSERT_NE(found(again.c_str()), nullptr) << again;
            EXPECT_STREQ(found(again.c_str())->name, ("v" + std::to_string(k) + "%").c_str());
        }
        EXPECT_EQ(found("w1%"), nullptr);
        EXPECT_EQ(locals.count, static_cast<uint32_t>(i));
    }
    // Names too long, and names alike but for their last character.
    EXPECT_EQ(make("abcdefghijklmnop"), 14);
    EXPECT_EQ(make("v1$"), 0);
    EXPECT_EQ(make("v1&%"), 0);
    EXPECT_EQ(found("V1$")->value.type, DML_TEXT);
    free_local_variables(&locals);
    EXPECT_EQ(locals.count, 0u);
    EXPECT_EQ(locals.key_index, nullptr);
}

}  // namespace
