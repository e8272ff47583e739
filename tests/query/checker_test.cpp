// The expression type checker, its trees and the checking of typed texts.
#include <cstdio>

#include "qx/catalogue.h"
#include "qx/fe_expr.h"
#include "query_host.h"

namespace {

using qtest::bytes;

// A tree as text: operators and functions as NAME(children).
std::string render(const EXPRNODE* n) {
    if (!n) return "null";
    // Keyword names come from GETDMLCOMMAND. A zero length falls back to "#" plus the id, so a
    // token without a name, like the FN call in Grouping, renders as "#32768".
    auto token_name = [](uint16_t id) {
        char name[32];
        const uint16_t len = GETDMLCOMMAND(name, id);
        return len ? std::string(name, len) : "#" + std::to_string(id);
    };
    std::string head;
    switch (n->kind) {
    case EXPR_FIELD: return n->u.field->name;
    case EXPR_VARIABLE: return n->u.variable->name;
    case EXPR_KEYWORD: return token_name(n->u.op.token);
    case EXPR_CONSTANT: {
        const DMLVALUE& v = n->u.value;
        char buf[64];
        switch (v.type) {
        // Each constant type gets its own mark so the trees tell them apart. Text is quoted, an
        // integer is plain, a long gets "&" (70000 shows as "70000&"), and any other type goes
        // through %g with "!" (1.5e+2 shows as "150!").
        case DML_TEXT: return "\"" + std::string(v.v.str.text, v.v.str.len) + "\"";
        case DML_INTEGER: return std::to_string(v.v.i16);
        case DML_LONG: return std::to_string(v.v.i32) + "&";
        default: std::snprintf(buf, sizeof buf, "%g!", v.v.real); return buf;
        }
    }
    // Subscripted fields and variables use their own name as the head, so "a$(1, 2)" renders as
    // "a$(1,2)", just like a function call.
    case EXPR_FIELD_ELEMENT: head = n->u.op.field->name; break;
    case EXPR_VARIABLE_INDEXED: head = n->u.op.variable->name; break;
    case EXPR_OPERATOR:
    case EXPR_FUNCTION: head = token_name(n->u.op.token); break;
    default: return "?";
    }
    std::string s = head + "(";
    int count = 0;
    // Walks the sibling chain from the first child and counts as it goes, so the count can be
    // checked against the node right after.
    for (const EXPRNODE* c = n->u.op.first; c; c = c->next, ++count) s += (count ? "," : "") + render(c);
    // The chain's length must equal the count stored in the node. A tree whose links and count
    // disagree fails here, naming the node's head.
    EXPECT_EQ(count, n->u.op.count) << head;
    return s + ")";
}

class Checker : public qtest::QueryHost {
protected:
    void SetUp() override {
        QueryHost::SetUp();
        // Every test builds its trees on a fresh 4096-byte subheap, which TearDown destroys.
        ASSERT_EQ(SUBHEAPCREATE(&tree_heap, 4096, 0), 0);
    }
    void TearDown() override {
        // Clears any host callback a test has set, so the next test does not report references to
        // a Seen object that no longer exists.
        EXPRCLRCALLBACK();
        SUBHEAPDESTROY(tree_heap);
        QueryHost::TearDown();
    }
    std::string bound(const std::string& typed) {
        std::string out;
        // Binds against CUST. A failure is recorded but the output is still returned, so the case
        // goes on and fails on its own expectations.
        EXPECT_EQ(bind(typed, 2, cust, &out), 0) << typed;
        return out;
    }
    // Checks one expression; its kind, the tree as text and where it stopped.
    uint16_t check(const std::string& text, uint16_t* kind = nullptr, std::string* tree = nullptr,
                   size_t* stop = nullptr, uint8_t* marks = nullptr) {
        const char* p = text.c_str();
        EXPRNODE* root = nullptr;
        uint16_t k = 0;
        // The cursor is passed by address and advanced, and a root is asked for only when a tree
        // is wanted. The tests show that some texts pass without a tree but fail with one:
        // "Foo.Bar" and 70 CALL arguments.
        const uint16_t r = EXPRCHECK(&p, marks, tree_heap, tree ? &root : nullptr, &k);
        if (kind) *kind = k;
        // The tree is rendered only on success; after a failure the root need not be set.
        if (tree && r == 0) *tree = render(root);
        // The stop is the offset into the bound text at which EXPRCHECK left the cursor: past the
        // expression, or at the fault.
        if (stop) *stop = static_cast<size_t>(p - text.c_str());
        return r;
    }
    uint16_t chkeval(const std::string& typed, uint16_t flags, std::string* out = nullptr) {
        char text[600];
        // The typed text is copied into a writable buffer because EXPRCHKEVAL can rewrite it in
        // place (see NormalisedTextAndPrefixes).
        std::snprintf(text, sizeof text, "%s", typed.c_str());
        char dest[600];
        // Filling the output with 0x55 first means a missing NUL shows up as a wrong length in the
        // check below.
        std::memset(dest, 0x55, sizeof dest);
        uint16_t length = sizeof dest;
        const uint16_t r = EXPRCHKEVAL(&host, text, dest, flags, &length);
        if (r == 0) {
            // On success the length comes back as the bound text's length plus its NUL.
            EXPECT_EQ(length, VCRSTRLEN(dest) + 1) << typed;
            if (out) out->assign(dest, length);
        } else {
            // On failure neither the length nor the typed text may change.
            EXPECT_EQ(length, sizeof dest) << typed;
            EXPECT_EQ(std::string(text), typed);
        }
        // Keeps the text as EXPRCHKEVAL left it, so a test can see whether it was normalised.
        last_text = text;
        return r;
    }
    SUBHEAP tree_heap = 0;
    std::string last_text;
};

TEST_F(Checker, Grouping) {
    // Declares a$ so that bound texts can refer to it as a variable.
    var("a$");
    const struct {
        const char* typed;
        const char* tree;
        uint16_t kind;
    } cases[] = {
        {"Amount = 1 OR Name = \"x\"", "OR(=(Amount,1),=(Name,\"x\"))", 0x8004},
        {"1 + 2 * 3 ^ 4", "+(1,*(2,^(3,4)))", 4},
        {"Amount > 1 = 0", "=(>(Amount,1),0)", 0x8004},
        {"1 - 2 - 3", "-(-(1,2),3)", 4},
        {"-Amount * NOT 2", "*(-(Amount),NOT(2))", 2},
        {"(1 + 2) * 3", "*(+(1,2),3)", 4},
        {"LEFT$(a$, 2) + Name", "+(LEFT$(a$,2),Name)", 1},
        {"SUM(Amount) + COUNT ALL Amount", "+(SUM(Amount),COUNT(Amount))", 2},
        {"PI * ROW + TODAY", "+(*(PI,ROW),TODAY)", 2},
        {"Amount(2) + a$(1, 2)", "+(Amount(2),a$(1,2))", 0x3F},
        {"INSTR(Name, \"x\")", "INSTR(Name,\"x\")", 4},
        {"FN FACT(3) > 1.5e+2", ">(#32768(3),150!)", 0x8004},
        {"ROW(1) + 70000", "+(ROW(1),70000&)", 8},
    };
    // Each case is bound, checked with a tree, and compared by its rendered tree and its kind. The
    // trees show that ^ binds tighter than *, which binds tighter than +, that comparisons sit
    // below arithmetic, and that "1 - 2 - 3" groups to the left.
    for (const auto& c : cases) {
        uint16_t kind = 0;
        std::string tree;
        EXPECT_EQ(check(bound(c.typed), &kind, &tree), 0) << c.typed;
        EXPECT_EQ(tree, c.tree) << c.typed;
        EXPECT_EQ(kind, c.kind) << c.typed;
    }
}

// The rules of the checker as one table of typed texts and checking flags.
TEST_F(Checker, TypedTexts) {
    // Declares the variables that the cases below refer to, including the obj used by "obj + 1".
    var("a$");
    var("n%");
    var("obj");
    const struct {
        const char* typed;
        uint16_t flags;
        uint16_t result;
    } cases[] = {
        {"\"a\" + \"b\"", EXC_TEXT, 0},
        {"\"a\" - \"b\"", 0, 21},
        {"\"a\" * 2", 0, 20},
        {"Born < \"1.1.2000\"", EXC_CONDITION, 0},
        {"Name = 5", EXC_CONDITION, 20},
        {"NOT \"a\"", 0, 21},
        {"-Name", 0, 21},
        {"NOT Amount > 1", EXC_CONDITION, 0},
        {"Name LIKE \"A*\"", EXC_CONDITION, 0},
        {"Amount LIKE 5", EXC_CONDITION, 20},
        {"Name AND \"x\"", 0, 21},
        {"Name AND 1", 0, 20},
        {"Amount *= Total.ORDERS", EXC_CONDITION, 0},
        {"Amount =* Total.ORDERS", EXC_ALL_FILES, 0},
        {"Amount *= Total.ORDERS", 0, 179},
        {"Amount ** 2", 0, 34},
        {"LEFT$(a$)", EXC_TEXT, 0},
        {"MID$(a$)", 0, 31},
        {"MID$(a$, 2)", EXC_TEXT, 0},
        {"LEN(5)", 0, 23},
        {"LEFT$(a$, \"x\")", 0, 27},
        {"LEFT$(a$, 1, 2)", 0, 29},
        {"LEFT$ a$", 0, 30},
        {"(1 + 2", 0, 29},
        {"1 +", 0, 83},
        {"1 + PRINT", 0, 34},
        {"CREATEOBJECT(\"x\")", 0, 34},
        {"IF(Amount > 1, 2, \"x\")", 0, 0},
        {"CALL(\"p\", 1, \"a\", Amount)", 0, 0},
        {"Amount > 5 ELSE \"too small\"", EXC_CONDITION, 0},
        {"Amount > 5 ELSE REQUEST", EXC_CONDITION, 0},
        {"Amount > 5 ELSE 5", EXC_CONDITION, 28},
        {"Amount > 5 ELSE \"x\" + 1", EXC_CONDITION, 20},
        {"Amount > 5 ELSE \"x\" 1", EXC_CONDITION, 85},
        {"Amount > 5 ELSE \"x\"", 0, 84},
        {"Amount + 1", EXC_CONDITION, 85},
        {"Foo.Bar", EXC_CONDITION, 0},
        {"Name", EXC_NUMBER, 48},
        {"Amount", EXC_TEXT, 49},
        {"Amount", EXC_NUMBER, 0},
        {"Amount: Name", EXC_SEVERAL, 0},
        {"Amount: Name", 0, 84},
        {"Amount > 1 ? 5 : 6", EXC_NUMBER, 0},
        {"Amount > 1 ? \"x\" : 6", EXC_NUMBER, 48},
        {"Amount > 1 ? 5", 0, 84},
        {"obj + 1", 0, 0},
        {"n% + Zed", EXC_NUMBER, 0},
        {"Amount THEN", 0, 84},
        {"Total", 0, 0},
        {"Total", EXC_BIND_ONLY, 0},
        {"Nothing here", EXC_NO_CHECK, 0},
        {"Amount Amount", EXC_ORDER, 0},
    };
    // Each case passes its text through EXPRCHKEVAL with its flags. Zero means it passed; any
    // other number is the checker's error for that text, as the table gives it.
    for (const auto& c : cases) EXPECT_EQ(chkeval(c.typed, c.flags), c.result) << c.typed << " / " << c.flags;
}

}  // namespace

namespace {

TEST_F(Checker, EmptyTextsPassUnderAnyFlags) {
    // A text of blanks passes under each flag set listed, and its bound form is a single NUL.
    for (uint16_t flags : {0, 0x04, 0x08, 0x10, 0x80, 0x100, 0x800, 0x0C}) {
        std::string out;
        EXPECT_EQ(chkeval("  ", flags, &out), 0) << flags;
        EXPECT_EQ(out, std::string(1, '\0'));
    }
}

TEST_F(Checker, PendingOperandsAndArgumentsAreLimited) {
    // Each level adds "1+(", so an operand waits for its + until the inner text closes. For
    // example, 2 levels give "1+(1+(1))".
    auto nested = [](int levels) {
        std::string s;
        for (int i = 0; i < levels; ++i) s += "1+(";
        s += "1";
        for (int i = 0; i < levels; ++i) s += ")";
        return s;
    };
    std::string tree;
    // 63 levels pass both through EXPRCHECK with a tree and through EXPRCHKEVAL; 64 levels are
    // refused with 35.
    EXPECT_EQ(check(bound(nested(63)), nullptr, &tree), 0);
    EXPECT_EQ(chkeval(nested(63), 0), 0);
    EXPECT_EQ(chkeval(nested(64), 0), 35);  // 65 operand kinds waiting
    // Parentheses alone do not make operands wait; very deep nesting is refused.
    EXPECT_EQ(check(bound(std::string(200, '(') + "1" + std::string(200, ')'))), 0);
    // 200 nested parentheses pass but 300 are refused with 35.
    EXPECT_EQ(check(bound(std::string(300, '(') + "1" + std::string(300, ')'))), 35);

    std::string call = "CALL(\"p\"";
    // "p" plus 69 numbers makes 70 arguments.
    for (int i = 0; i < 69; ++i) call += "," + std::to_string(i);
    call += ")";
    const std::string text = bound(call);
    // Without a tree the 70 arguments pass; only building the tree makes them wait on the call
    // node.
    EXPECT_EQ(check(text), 0);
    EXPECT_EQ(check(text, nullptr, &tree), 35);  // 70 arguments wait for their call node
    std::string call60 = "CALL(\"p\"";
    for (int i = 0; i < 59; ++i) call60 += "," + std::to_string(i);
    // With a tree, a call of 60 arguments ("p" plus 59 numbers) still passes.
    EXPECT_EQ(check(bound(call60 + ")"), nullptr, &tree), 0);
}

TEST_F(Checker, CursorStopsAfterTheExpressionOrAtTheFault) {
    const std::string text = bound("IF Amount > 5 THEN PRINT 1");
    size_t stop = 0;
    uint16_t kind = 0;
    // The check starts two bytes into the bound text. It ends at the bytes FF 70 that follow the
    // condition, and its kind is that of a condition.
    EXPECT_EQ(check(text.substr(2), &kind, nullptr, &stop), 0);
    EXPECT_EQ(text.substr(2 + stop, 2), bytes({0xFF, 0x70}));
    EXPECT_EQ(kind, 0x8004);
    const struct {
        const char* typed;
        uint16_t error;
        const char* rest;  // source text from the failing place
    } cases[] = {
        {"\"a\" + \"b\" - \"c\"", 21, "- \"c\""},
        {"LEFT$(Name, \"x\")", 27, "\"x\")"},
        {"(1 + 2", 29, ""},
        {"2 * Name", 20, "* Name"},
        {"1 + 1.2.3", 39, "1.2.3"},
    };
    for (const auto& c : cases) {
        const std::string t = bound(c.typed);
        EXPECT_EQ(check(t, nullptr, nullptr, &stop), c.error) << c.typed;
        // uncrunch turns the bound rest back into source, so each stop is compared as text. For "2
        // * Name" the cursor stops at "* Name", the operator whose operands do not fit.
        EXPECT_EQ(uncrunch(t.substr(stop)), c.rest) << c.typed;
    }
    // Object variables and late-bound members cannot be compiled.
    var("obj");
    std::string tree;
    // When a tree is asked for, the object variable and the late-bound "Foo.Bar" give 332; checked
    // without a tree, "Foo.Bar" passes.
    EXPECT_EQ(check(bound("obj + 1"), nullptr, &tree), 332);
    EXPECT_EQ(check(bound("Foo.Bar"), nullptr, &tree), 332);
    EXPECT_EQ(check(bound("Foo.Bar")), 0);
}

TEST_F(Checker, OuterJoinMarks) {
    uint8_t marks = 0x80;
    EXPECT_EQ(check(bound("Amount *= Total.ORDERS"), nullptr, nullptr, nullptr, &marks), 0);
    // The outer-join mark is added to the bits already present rather than replacing them: 0x80
    // becomes 0x81.
    EXPECT_EQ(marks, 0x81);
    marks = 0;
    std::string tree;
    EXPECT_EQ(check(bound("Amount *= Total.ORDERS"), nullptr, &tree, nullptr, &marks), 0);
    // The tree keeps neither the outer-join form nor the file qualifier of "Total.ORDERS".
    EXPECT_EQ(tree, "=(Amount,Total)");
    EXPECT_EQ(marks, EXM_OUTER_JOIN);
    marks = 0;
    EXPECT_EQ(check(bound("Amount * Total.ORDERS"), nullptr, nullptr, nullptr, &marks), 0);
    // A plain * sets no mark.
    EXPECT_EQ(marks, 0);
}

// Records, as hex, the first two bytes at each reference passed to the callback. The answer is
// what the callback returns to the checker.
struct Seen {
    std::vector<std::string> refs;
    uint16_t answer = 0;
};
uint16_t note(const char* at, void* data) {
    auto* seen = static_cast<Seen*>(data);
    seen->refs.push_back(qtest::hex(std::string(at, 2)));
    return seen->answer;
}

TEST_F(Checker, HostProcedureSeesReferencesAndAggregates) {
    var("n%");
    const std::string text = bound("n% + Amount + SUM(Total.ORDERS) + LEN(Name)");
    Seen seen;
    EXPECT_EQ(EXPRSETCALLBACK(note, EXCB_FIELD, &seen), 0);
    EXPECT_EQ(check(text), 0);
    // With EXCB_FIELD, only the three field references are reported, in text order: Amount, Total
    // inside SUM, and Name inside LEN.
    EXPECT_EQ(seen.refs, (std::vector<std::string>{"FF 4C ", "FF 4D ", "FF 4C "}));
    seen.refs.clear();
    EXPRSETCALLBACK(note, EXCB_VARIABLE | EXCB_AGGREGATE, &seen);
    EXPECT_EQ(check(text), 0);
    // With variables and aggregates selected, only n% and the SUM are reported.
    EXPECT_EQ(seen.refs, (std::vector<std::string>{"FF 4E ", "FF 6C "}));
    seen.refs.clear();
    seen.answer = 505;
    size_t stop = 0;
    // A nonzero answer stops the check with that very code. The cursor stays at offset 0, where
    // the first reported reference lies.
    EXPECT_EQ(check(text, nullptr, nullptr, &stop), 505);
    EXPECT_EQ(stop, 0u);
    EXPECT_EQ(EXPRCLRCALLBACK(), 0);
    EXPECT_EQ(check(text), 0);
    // After the callback is cleared nothing is reported, so the one reference from the stopped run
    // is all that is left.
    EXPECT_EQ(seen.refs.size(), 1u);
}

TEST_F(Checker, NormalisedTextAndPrefixes) {
    std::string out;
    EXPECT_EQ(chkeval("post let amount=5", EXC_NORMALISE | EXC_CONDITION, &out), 0);
    // With EXC_NORMALISE the text is rewritten in place. Keywords become upper case, the field
    // takes its catalogue spelling, and blanks are put around operators.
    EXPECT_EQ(last_text, "POST LET Amount = 5");
    EXPECT_EQ(chkeval("before and after name: amount>1", EXC_NORMALISE | EXC_CONDITION, &out), 0);
    EXPECT_EQ(last_text, "BEFORE AND AFTER Name:Amount > 1");
    // Without the flag the prefix is checked as an expression.
    EXPECT_EQ(chkeval("post let amount=5", EXC_CONDITION, &out), 34);
    EXPECT_EQ(chkeval("amount>1", EXC_CONDITION, &out), 0);
    // Without the flag the typed text is left exactly as typed.
    EXPECT_EQ(last_text, "amount>1");
}

TEST_F(Checker, CapacityOfTheBoundText) {
    char text[64] = "Amount + 1";
    char dest[64];
    uint16_t length = 9;  // the bound text is 9 bytes, its NUL does not fit
    EXPECT_EQ(EXPRCHKEVAL(&host, text, dest, 0, &length), 33);
    EXPECT_EQ(length, 9);
    length = 10;  // it fits, but its source form "Amount + 1" does not
    EXPECT_EQ(EXPRCHKEVAL(&host, text, dest, 0, &length), 33);
    length = 11;
    EXPECT_EQ(EXPRCHKEVAL(&host, text, dest, 0, &length), 0);
    // On success the length becomes 10: the 9 bound bytes and their NUL.
    EXPECT_EQ(length, 10);
    // The source form must fit too: "Amount + 1" and its NUL.
    std::strcpy(text, "Amount+1");
    length = 10;
    // With flag 0x800, "Amount+1" is written back as "Amount + 1", which needs 11 bytes. A
    // capacity of 10 gives 33; 12 passes and the typed text is rewritten.
    EXPECT_EQ(EXPRCHKEVAL(&host, text, dest, 0x800, &length), 33);
    length = 12;
    EXPECT_EQ(EXPRCHKEVAL(&host, text, dest, 0x800, &length), 0);
    EXPECT_STREQ(text, "Amount + 1");
}

TEST_F(Checker, OnlyGlobalVariablesBind) {
    // A local x% is made at depth 1. The bound text must still refer to the global x%, which the
    // check finds or makes, and the depth must come back unchanged.
    VARRECORD* local = var("x%", &locals);
    depth = 1;
    std::string out;
    EXPECT_EQ(chkeval("x% + 1", EXC_NUMBER, &out), 0);
    EXPECT_EQ(depth, 1);
    VARRECORD* global = TXTVAR("x%", &globals, nullptr, 0);
    ASSERT_NE(global, nullptr);
    EXPECT_NE(global, local);
    // The first six bound bytes are the reference to the global record, not to the local one.
    EXPECT_EQ(out.substr(0, 6), qtest::ref(0x4E, global, QXREF_VARIABLE));
}

}  // namespace
