// Binding typed lines to fields, variables, object types and late-bound
// records, and turning them back into text.
#include "qx/errortext.h"
#include "query_host.h"

namespace {

using qtest::bytes;
using qtest::hex;
using qtest::ref;

// The helpers build expected bound bytes: a marker byte, then an id bound for the pointer. L marks
// a field named plainly, M a field named with its file, N a variable and T an object type.
class Binder : public qtest::QueryHost {
protected:
    std::string L(FIELDREC* f) { return ref(0x4C, f, QXREF_FIELD); }
    std::string M(FIELDREC* f) { return ref(0x4D, f, QXREF_FIELD); }
    std::string N(VARRECORD* v) { return ref(0x4E, v, QXREF_VARIABLE); }
    std::string T(void* type) { return ref(0xFD, type, QXREF_OBJTYPE); }
    // A late-bound record: variable or none, flag byte and text.
    static std::string late(VARRECORD* v, uint8_t flag, const std::string& text) {
        std::string s = bytes({0xFF, 0xC6, static_cast<int>(8 + text.size())});
        const uint32_t id = v ? qx_ref_bind(v, QXREF_VARIABLE) : 0;
        for (int k = 0; k < 4; ++k) s.push_back(static_cast<char>(id >> (8 * k)));
        s.push_back(static_cast<char>(flag));
        return s + text;
    }
    // Binds against cust unless another file is given, with flags 2 by default, and fails the test
    // on any nonzero code.
    std::string must_bind(const std::string& typed, uint16_t flags = 2, FILEOBJECT* file = nullptr) {
        std::string out;
        const uint16_t r = bind(typed, flags, file ? file : cust, &out);
        EXPECT_EQ(r, 0) << typed;
        return out;
    }
};

TEST_F(Binder, ConditionBindsToTheCurrentFileAndComesBack) {
    std::string out;
    ASSERT_EQ(bind("IF Amount > 5 THEN", EXV_COMMAND_LINE, cust, &out), 0);
    // IF becomes FF A1, Amount a field reference, ">" FF 08, and THEN FF 70. The 5 stays as its
    // text byte 0x35.
    EXPECT_EQ(hex(out), hex(bytes({0xFF, 0xA1}) + L(field(cust, "Amount")) + bytes({0xFF, 0x08, 0x35, 0xFF, 0x70})));
    EXPECT_EQ(last_length, out.size());
    EXPECT_EQ(uncrunch(out), "IF Amount > 5 THEN ");
    uint16_t r = 1;
    EXPECT_EQ(uncrunch(out, 0, &r), "IF Amount > 5 THEN ");
    EXPECT_EQ(r, 0);
    // Room for "IF " and its NUL, not for the name: the text stops before it.
    for (uint16_t capacity : {4, 5, 9}) {
        EXPECT_EQ(uncrunch(out, capacity, &r), "IF ") << capacity;
        EXPECT_EQ(r, 33);
    }
    // "IF Amount" is 9 characters, so it fits with its NUL in 10. THEN is still cut, so the code
    // stays 33.
    EXPECT_EQ(uncrunch(out, 10, &r), "IF Amount");
    EXPECT_EQ(r, 33);
}

TEST_F(Binder, UncrunchCapacityZeroIs32767Characters) {
    std::string bound;
    // Each pair is a long field name followed by "+", so the text far outruns 32767 characters.
    for (int i = 0; i < 1000; ++i) bound += L(field(cust, qtest::kLongField)) + bytes({0xFF, 0x01});
    std::string buf(40000, '\x55');
    uint16_t length = 0;
    // Capacity zero stands for 32767 characters. The text ends in a NUL at exactly that length,
    // the code is 33 and the length reported is 0.
    EXPECT_EQ(EXUNCRUN(bound.c_str(), buf.data(), &length), 33);
    EXPECT_EQ(std::strlen(buf.c_str()), 32767u);
    EXPECT_EQ(length, 0);
}

TEST_F(Binder, EmptyTextAndBlanks) {
    std::string out = "x";
    // Empty text replaces whatever out held with an empty result and length 0.
    EXPECT_EQ(bind("", 2, cust, &out), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(last_length, 0);
    // Blanks are dropped between elements, and the digit 1 stays as a text byte.
    EXPECT_EQ(hex(must_bind("  Amount   +   1  ")), hex(L(field(cust, "Amount")) + bytes({0xFF, 0x01, '1'})));
}

TEST_F(Binder, TwoWordFieldBindsWhole) {
    EXPECT_EQ(hex(must_bind("Cust Name = \"Al\"")),
              hex(L(field(cust, "Cust Name")) + bytes({0xFF, 0x06}) + "\"Al\""));
}

TEST_F(Binder, NameLengths) {
    EXPECT_EQ(hex(must_bind(qtest::kLongField)), hex(L(field(cust, qtest::kLongField))));
    const std::string too_long = std::string(qtest::kLongField) + "5";
    std::string out;
    QXSETERRORTEXT(nullptr, 0);
    // A name one character too long gives 14. The error text holds its first 30 characters.
    EXPECT_EQ(bind("PRINT " + too_long, 2, cust, &out), 14);
    EXPECT_EQ(std::string(QXGETERRORTEXT()), too_long.substr(0, 30));
    EXPECT_EQ(hex(out), hex(bytes({0xFF, 0xB9})));  // cut where the name began

    EXPECT_EQ(bind("abcdefghijklmn%", 2, cust, &out), 0);  // 15 with the suffix
    // Sixteen characters with the suffix are refused, and the error text is the whole name.
    EXPECT_EQ(bind("abcdefghijklmno%", 2, cust, &out), 14);
    EXPECT_EQ(std::string(QXGETERRORTEXT()), "abcdefghijklmno%");
}

TEST_F(Binder, IndirectNames) {
    VARRECORD* v = var("v$");
    set_text(v, "Amount.CUST");
    // v$$ takes its name from the text of v$. "Amount.CUST" binds as a field named with its file,
    // even though orders is the default file.
    const std::string out1 = must_bind("x% = v$$", 2, orders);
    EXPECT_EQ(hex(out1), hex(N(TXTVAR("x%", &globals, nullptr, 0)) + bytes({0xFF, 0x06}) + M(field(cust, "Amount"))));
    VARRECORD* target = var("count%");
    set_text(v, "count%");
    // When the text names a variable, the reference is to that variable. A plain field name
    // resolves in the default file.
    EXPECT_EQ(hex(must_bind("v$$")), hex(N(target)));
    set_text(v, "Item");
    EXPECT_EQ(hex(must_bind("v$$", 2, orders)), hex(L(field(orders, "Item"))));
    set_text(v, "Amount.ABCDEFGHIJKLMNOPQRSTUVWXYZ12345");
    std::string out;
    // A file part this long gives 14. A text variable that does not exist gives 36.
    EXPECT_EQ(bind("v$$", 2, cust, &out), 14);
    EXPECT_EQ(bind("w$$", 2, cust, &out), 36);
}

TEST_F(Binder, Declarations) {
    VARRECORD* a = var("a%");
    var("b");
    EXPECT_EQ(hex(must_bind("DIM a%(10)")), hex(bytes({0xFF, 0xD7}) + N(a) + "(10)"));
    std::string out;
    // The existing a% may be dimensioned with bounds but not bare. The existing suffix-less b is
    // refused even with bounds, and the error text names it.
    EXPECT_EQ(bind("DIM a%", 2, cust, &out), 205);
    EXPECT_EQ(bind("DIM b(3)", 2, cust, &out), 205);
    EXPECT_EQ(std::string(QXGETERRORTEXT()), "b");
    // A new name is declared, suffix-less or not; the flag 0x20 refuses it.
    out = must_bind("DIM c%(2), d");
    // d has no suffix and is made as an object.
    EXPECT_NE(TXTVAR("c%", &globals, nullptr, 0), nullptr);
    EXPECT_EQ(TXTVAR("d", &globals, nullptr, 0)->value.type, DML_OBJECT);
    EXPECT_EQ(bind("DIM e%", 0x22, cust, &out), 36);
}

TEST_F(Binder, SubParametersAreDeclaredInsideTheParentheses) {
    VARRECORD* x = var("x%");
    std::string out;
    // With x% already global, declaring it as a parameter outside any procedure gives 205. After
    // the parentheses, x% is bound as a plain reference.
    EXPECT_EQ(bind("SUB s(x%)", 2, cust, &out), 205);
    EXPECT_EQ(hex(must_bind("SUB s() x%")), hex(bytes({0xFF, 0xFF, 0x05}) + "s()" + N(x)));
    // At depth 1, parameters go into locals with VAR2_LOCAL and are not added to globals.
    depth = 1;
    out = must_bind("SUB Totals (p%, q)");
    VARRECORD* p = TXTVAR("p%", nullptr, &locals, 1);
    VARRECORD* q = TXTVAR("q", nullptr, &locals, 1);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(hex(out), hex(bytes({0xFF, 0xFF, 0x05}) + "Totals(" + N(p) + "," + N(q) + ")"));
    EXPECT_TRUE(p->flags2 & VAR2_LOCAL);
    EXPECT_EQ(TXTVAR("p%", &globals, nullptr, 0), nullptr);
    // GLOBAL declares in the global list also inside a procedure.
    out = must_bind("GLOBAL g%");
    EXPECT_NE(TXTVAR("g%", &globals, nullptr, 0), nullptr);
    // References made inside a procedure are local, except after ERASE.
    out = must_bind("r% = 1: ERASE z%");
    EXPECT_NE(TXTVAR("r%", nullptr, &locals, 1), nullptr);
    EXPECT_NE(TXTVAR("z%", &globals, nullptr, 0), nullptr);
}

TEST_F(Binder, VariableKindsBySuffix) {
    struct Case {
        const char* name;
        uint16_t type;
        bool fixed;
    } cases[] = {{"t$", DML_TEXT, false},   {"f!%", DML_FLOAT, true}, {"g#%", DML_FLOAT, true},
                 {"i%%", DML_INTEGER, true}, {"l&%", DML_LONG, true}, {"n%", DML_INTEGER, false},
                 {"obj", DML_OBJECT, false}, {"o", DML_OBJECT, false}, {"$", DML_OBJECT, false}};
    // $ gives text and plain % integer, neither fixed. !% and #% give float, %% integer and &%
    // long, all fixed. Suffix-less names, and a bare $, become objects. None of them is local.
    for (const Case& c : cases) {
        VARRECORD* v = nullptr;
        ASSERT_EQ(EXMAKVAR(c.name, &globals, &v, &globals), 0) << c.name;
        ASSERT_EQ(v, TXTVAR(c.name, &globals, nullptr, 0)) << c.name;
        EXPECT_EQ(v->value.type, c.type) << c.name;
        EXPECT_EQ((v->flags & VAR_TYPED) != 0, c.fixed) << c.name;
        EXPECT_EQ(v->flags2 & VAR2_LOCAL, 0) << c.name;
    }
    // A suffixed name met by the cruncher is made with its kind.
    must_bind("w&% = 1");
    // The cruncher gives a name it meets the kind its suffix asks for.
    EXPECT_EQ(TXTVAR("w&%", &globals, nullptr, 0)->value.type, DML_LONG);
    VARRECORD* v = nullptr;
    // Making t$ again gives 205. A name made in locals gets VAR2_LOCAL, and sixteen characters
    // give 14.
    EXPECT_EQ(EXMAKVAR("t$", &globals, &v, &globals), 205);
    EXPECT_EQ(EXMAKVAR("loc$", &locals, &v, &globals), 0);
    EXPECT_EQ(v->flags2 & VAR2_LOCAL, VAR2_LOCAL);
    EXPECT_EQ(EXMAKVAR("sixteen_chars_xx", &globals, &v, &globals), 14);
}

TEST_F(Binder, UnboundNames) {
    std::string out;
    // Under EXV_QUERY_TEXT an unknown name is error 16, with the name as the text. Under flag 2 it
    // becomes a late-bound record with no variable and flag 1.
    EXPECT_EQ(bind("PRINT Zed", EXV_QUERY_TEXT, cust, &out), 16);
    EXPECT_EQ(std::string(QXGETERRORTEXT()), "Zed");
    out = must_bind("PRINT Zed");
    EXPECT_EQ(hex(out), hex(bytes({0xFF, 0xB9}) + late(nullptr, 1, ".Zed")));
    EXPECT_EQ(uncrunch(out), "PRINT Zed");
    // A dotted chain gets flag 0, and its record swallows the whole call, including the quoted
    // ")", up to the matching close. The "+1" after it is bound normally.
    out = must_bind("PRINT Foo.Bar(1,\"a)\",(2))+1");
    EXPECT_EQ(hex(out), hex(bytes({0xFF, 0xB9}) + late(nullptr, 0, ".Foo.Bar(1,\"a)\",(2))") + bytes({0xFF, 0x01}) + "1"));
    EXPECT_EQ(uncrunch(out), "PRINT Foo.Bar(1,\"a)\",(2)) + 1");
    out = must_bind("PRINT Total.\"My File\"");
    EXPECT_EQ(uncrunch(out), "PRINT Total.\"My File\"");
    // A token inside the parentheses is named when the record is turned back.
    out = must_bind("Foo.Bar(LEFT$(x$,2))");
    EXPECT_EQ(uncrunch(out), "Foo.Bar( LEFT$ (x$,2))");
}

TEST_F(Binder, MemberChainsOfVariables) {
    VARRECORD* obj = var("obj");
    // A chain that starts at a known variable keeps that variable's id and only the text after its
    // name.
    std::string out = must_bind("obj.Caption = \"x\"");
    EXPECT_EQ(hex(out), hex(late(obj, 0, ".Caption") + bytes({0xFF, 0x06}) + "\"x\""));
    EXPECT_EQ(uncrunch(out), "obj.Caption = \"x\"");
    out = must_bind("obj!Item(2).Value");
    EXPECT_EQ(hex(out), hex(late(obj, 0, "!Item(2).Value")));
    // Flag 0x0200 refuses the chain with 16.
    EXPECT_EQ(bind("obj.Caption", 0x202, cust, &out), 16);
    // Under 0x0400 only system variables begin chains.
    out = must_bind("obj.Caption", 0x402);
    EXPECT_EQ(hex(out), hex(late(nullptr, 0, ".obj.Caption")));
    obj->flags |= VAR_SYSTEM;
    out = must_bind("obj.Caption", 0x402);
    EXPECT_EQ(hex(out), hex(late(obj, 0, ".Caption")));
}

TEST_F(Binder, ObjectTypes) {
    std::string out = must_bind("DIM f AS Form, c AS NEW Collection");
    VARRECORD* f = TXTVAR("f", &globals, nullptr, 0);
    VARRECORD* c = TXTVAR("c", &globals, nullptr, 0);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(c, nullptr);
    // AS becomes FF 55 and NEW FF B0, and each type name becomes a type reference. No blank is
    // restored after the comma.
    EXPECT_EQ(hex(out), hex(bytes({0xFF, 0xD7}) + N(f) + bytes({0xFF, 0x55}) + T(&form_class) + "," + N(c) +
                            bytes({0xFF, 0x55, 0xFF, 0xB0}) + T(&collection_class)));
    EXPECT_EQ(uncrunch(out), "DIM f AS Form,c AS NEW Collection");
    // An unknown type gives 320, with the type name as the error text.
    EXPECT_EQ(bind("DIM g AS Widget", 2, cust, &out), 320);
    EXPECT_EQ(std::string(QXGETERRORTEXT()), "Widget");
    // NEW after a suffix-less variable names a type.
    out = must_bind("f = NEW Collection");
    EXPECT_EQ(hex(out), hex(N(f) + bytes({0xFF, 0x06, 0xFF, 0xB0}) + T(&collection_class)));
}

TEST_F(Binder, Numbers) {
    const struct {
        const char* typed;
        std::string bound;
    } cases[] = {
        {"PRINT 1e-5", bytes({0xFF, 0xB9}) + "1e" + bytes({0xFF, 0x02}) + "5"},
        {"PRINT 1.5e+3", bytes({0xFF, 0xB9}) + "1.5e" + bytes({0xFF, 0x01}) + "3"},
        {"PRINT 2e 3", bytes({0xFF, 0xB9}) + "2e3"},
        {"PRINT 3east", bytes({0xFF, 0xB9}) + "3" + late(nullptr, 1, ".east")},
        {"PRINT .5", bytes({0xFF, 0xB9}) + ".5"},
    };
    // An exponent sign is bound as an operator token: FF 02 for minus, FF 01 for plus. A blank
    // between e and its digits is dropped, and "3east" splits into the number 3 and the unknown
    // name east.
    for (const auto& c : cases) EXPECT_EQ(hex(must_bind(c.typed)), hex(c.bound)) << c.typed;
    std::string out;
    EXPECT_EQ(bind("PRINT 3east", EXV_QUERY_TEXT, cust, &out), 16);
}

TEST_F(Binder, FieldsOfOtherFilesAndWindows) {
    FIELDREC* total = field(orders, "Total");
    EXPECT_EQ(hex(must_bind("Total", 2)), hex(L(total)));
    EXPECT_EQ(hex(must_bind("Total.ORDERS", 0)), hex(M(total)));
    EXPECT_EQ(hex(must_bind("Name", 2)), hex(L(field(cust, "Name"))));  // the default file first
    std::string out;
    // With 0x0100 and 0x0200 set, the ORDERS field is found neither plainly nor with its file.
    EXPECT_EQ(bind("Total", 0x302, cust, &out), 16);
    EXPECT_EQ(bind("Total.ORDERS", 0x300, cust, &out), 16);
    EXPECT_EQ(bind("Total", 0x200, cust, &out), 16);  // only the default file without 0x0002
    // Flag 0x0008 marks each field's file.
    cust->host.reference = orders->host.reference = 0;
    // 0x0A is 0x08 together with the default 0x02.
    must_bind("Amount + Total.ORDERS", 0x0A);
    EXPECT_EQ(cust->host.reference, FHR_REFERENCED);
    EXPECT_EQ(orders->host.reference, FHR_REFERENCED);
}

TEST_F(Binder, FileNamesFromVariablesAndOpening) {
    VARRECORD* fv = var("f$");
    set_text(fv, "ORDERS");
    // The file part may be a text variable that holds the file's name. A missing one, like g$,
    // gives 36.
    EXPECT_EQ(hex(must_bind("Item.f$")), hex(M(field(orders, "Item"))));
    std::string out;
    EXPECT_EQ(bind("Item.g$", 2, cust, &out), 36);

    // Flag 0x0004 asks the host to open a file that is not open.
    EXPECT_EQ(bind("Shelf.STOCK", 0x206, cust, &out), 0);
    // The host callback counted one open, in mode 33, and left the new file current in win1.
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(open_mode, 33);
    FILEOBJECT* stock = win1->current_file;
    ASSERT_NE(stock, orders);
    EXPECT_EQ(hex(out), hex(M(field(stock, "Shelf"))));
    // Rack is refused with 16 without a second open, since STOCK is open now.
    EXPECT_EQ(bind("Rack.STOCK", 0x206, cust, &out), 16);  // open now: no second open
    EXPECT_EQ(opens, 1);
    // The mode passed to the host follows the flags: 161 here against 33 under 0x206. The failed
    // open gives 52 and names the file.
    EXPECT_EQ(bind("Shelf.NOFILE", 0x86, cust, &out), 52);
    EXPECT_EQ(open_mode, 161);
    EXPECT_EQ(std::string(QXGETERRORTEXT()), "NOFILE");
    // Without 0x0200 the unresolved name becomes a late-bound record of the whole text instead of
    // an error.
    EXPECT_EQ(bind("Rack.STOCK", 0x06, cust, &out), 0);
    EXPECT_EQ(hex(out), hex(late(nullptr, 0, ".Rack.STOCK")));
}

TEST_F(Binder, VariableMarksAndRules) {
    struct Case {
        uint16_t flags;
        uint8_t mark, mark2;
    } cases[] = {{0x08, VAR_MARK_USED, 0}, {0x18, VAR_MARK_USED, 0}, {0x10, VAR_MARK, 0}, {0x50, VAR_MARK, 0},
                 {0x40, 0, VAR2_MARK}, {0x00, 0, 0}};
    // Each case resets m%'s marks, binds it and checks them. 0x08 sets VAR_MARK_USED; 0x10 sets
    // VAR_MARK unless 0x08 is there; 0x40 sets VAR2_MARK unless 0x10 is there.
    for (const Case& c : cases) {
        VARRECORD* v = TXTVAR("m%", &globals, nullptr, 0);
        if (v) v->flags = v->flags2 = 0;
        must_bind("m% + 1", c.flags);
        v = TXTVAR("m%", &globals, nullptr, 0);
        EXPECT_EQ(v->flags, c.mark) << c.flags;
        EXPECT_EQ(v->flags2, c.mark2) << c.flags;
    }
    std::string out;
    // 0x20 refuses a name that does not exist with 36, naming it.
    EXPECT_EQ(bind("PRINT n%", 0x20, cust, &out), 36);
    EXPECT_EQ(std::string(QXGETERRORTEXT()), "n%");
}

TEST_F(Binder, StatementsKeepTheirTypedParts) {
    const struct {
        const char* typed;
        std::string bound;
    } cases[] = {
        {"GOTO Amount", bytes({0xFF, 0x77}) + "Amount"},
        {"GOSUB Amount: PRINT Amount", bytes({0xFF, 0x76}) + "Amount:" + bytes({0xFF, 0xB9})},
        {"REM Amount: x", bytes({0xFF, 0xBD}) + " Amount: x"},
        {"PRINT \"Amount\" ' Amount", bytes({0xFF, 0xB9}) + "\"Amount\"' Amount"},
        {"CALL Amount(1)", bytes({0xFF, 0x83}) + "Amount(1)"},
    };
    // Only the prefix is compared. After GOTO, GOSUB, REM, a quote comment and CALL, the typed
    // name stays as text rather than a field reference. GOSUB's text ends at the colon, so the
    // PRINT after it is a token.
    for (const auto& c : cases) {
        std::string out = must_bind(c.typed);
        EXPECT_EQ(hex(out.substr(0, c.bound.size())), hex(c.bound)) << c.typed;
    }
}

TEST_F(Binder, ProgramLineLabelsAreSkipped) {
    std::string out;
    // The true argument marks a program line, so a leading label or indentation is skipped before
    // binding.
    ASSERT_EQ(bind("loop: PRINT Amount", 3, cust, &out, 0, true), 0);
    EXPECT_EQ(hex(out), hex(bytes({0xFF, 0xB9}) + L(field(cust, "Amount"))));
    ASSERT_EQ(bind("      PRINT Amount", 3, cust, &out, 0, true), 0);
    EXPECT_EQ(hex(out), hex(bytes({0xFF, 0xB9}) + L(field(cust, "Amount"))));
}

TEST_F(Binder, OutputCapacity) {
    const std::string typed = "PRINT Amount + 1";
    const std::string whole = must_bind(typed);
    // The 11 bytes are PRINT (2), the field reference (6), "+" (2) and the digit 1, so capacity 12
    // fits them with the NUL.
    ASSERT_EQ(whole.size(), 11u);
    std::string out;
    EXPECT_EQ(bind(typed, 2, cust, &out, 12), 0);
    EXPECT_EQ(out, whole);
    // At 11 there is no room for the NUL after the last element, so the digit 1 is dropped and the
    // code is 33.
    EXPECT_EQ(bind(typed, 2, cust, &out, 11), 33);
    EXPECT_EQ(hex(out), hex(whole.substr(0, 10)));  // cut before the last element, NUL-ended
    // At 5 only the PRINT token fits, since the 6-byte reference does not.
    EXPECT_EQ(bind(typed, 2, cust, &out, 5), 33);
    EXPECT_EQ(hex(out), hex(whole.substr(0, 2)));
    // A late-bound record is at most 255 bytes.
    const std::string args(237, '1');  // 8 + ".Foo.Bar" + the parentheses: 255 bytes
    EXPECT_EQ(bind("Foo.Bar(" + args + ")", 2, cust, &out), 0);
    EXPECT_EQ(static_cast<uint8_t>(out[2]), 255);
    // One byte over the record's limit gives 33 with nothing written.
    EXPECT_EQ(bind("Foo.Bar(" + args + "1)", 2, cust, &out), 33);
    EXPECT_EQ(out, "");
}

TEST_F(Binder, BoundTextBindsAgainAndUnbinds) {
    VARRECORD* a = var("a%");
    const std::string once = must_bind("IF Amount > a% THEN PRINT Foo.x");
    std::string twice;
    // Binding text that is already bound gives the same bytes back.
    ASSERT_EQ(bind_crunched(once.c_str(), 2, cust, &twice), 0);
    EXPECT_EQ(hex(twice), hex(once));
    std::string unbound(once.size() * 4 + 64, '\x55');
    // EXUNVCRUN returns the length it wrote. Its result must equal a plain crunch of the typed
    // line, with each reference turned back into its name.
    const uint16_t n = EXUNVCRUN(once.c_str(), unbound.data());
    unbound.resize(n);
    std::string crunched(200, '\0');
    CBCRUNCH("IF Amount > a% THEN PRINT Foo.x", crunched.data(), 0);
    EXPECT_EQ(hex(unbound), hex(std::string(crunched.c_str())));
    (void)a;
}

TEST_F(Binder, LongTextsUnbindWhole) {
    // A line whose source text is far longer than 513 characters.
    std::string typed = "PRINT Amount";
    // Sixty long field names push the line past 1800 characters.
    for (int i = 0; i < 60; ++i) typed += " + " + std::string(qtest::kLongField);
    const std::string bound = must_bind(typed);
    std::string unbound(typed.size() * 2 + 2, '\x55');
    const uint16_t n = EXUNVCRUN(bound.c_str(), unbound.data());
    std::string crunched(typed.size() * 2 + 2, '\0');
    CBCRUNCH(typed.c_str(), crunched.data(), 0);
    EXPECT_GT(typed.size(), 1800u);
    // The whole text is unbound, with no cut at any fixed length.
    EXPECT_EQ(n, std::strlen(crunched.c_str()));
    EXPECT_EQ(unbound.substr(0, n), std::string(crunched.c_str()));
}

}  // namespace
