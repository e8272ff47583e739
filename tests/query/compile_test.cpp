// Trees of the type checker compiled by the file engine's expression
// compiler through a parse callback of the host, and evaluated on records.
#include "qx/fe_expr.h"
#include "query_host.h"

namespace {

class Compile : public qtest::QueryHost {
protected:
    void SetUp() override {
        QueryHost::SetUp();
        session->parse = &Compile::parse;
        session->parse_free = &Compile::parse_free;
    }

    // Crunches and binds the text against CUST, then builds its tree; the
    // whole text must be one expression.
    static uint16_t parse(const char* text, PARSETREE* out) {
        SUBHEAP heap = 0;
        if (SUBHEAPCREATE(&heap, 4096, 0)) return 88;
        std::string crunched(std::strlen(text) * 2 + 2, '\0');
        CBCRUNCH(text, crunched.data(), 0);
        char bound[1024];
        uint16_t length = 0;
        uint16_t r = EXVCRUNCH(&self->host, crunched.c_str(), bound, &length, EXV_EXPRESSION, self->cust, sizeof bound);
        EXPRNODE* root = nullptr;
        const char* p = bound;
        if (!r) r = EXPRCHECK(&p, nullptr, heap, &root, nullptr);
        if (!r && *p) r = 109;
        if (r) {
            SUBHEAPDESTROY(heap);
            return r;
        }
        out->heap = heap;
        out->root = root;
        return 0;
    }
    static uint16_t parse_free(PARSETREE* tree) {
        SUBHEAPDESTROY(tree->heap);
        return 0;
    }

    void insert(double amount, const std::string& name) {
        ASSERT_EQ(FILENEWREC(cust, NR_BLANK | NR_RELEASE), 0);
        DMLVALUE v{};
        v.type = DML_FLOAT;
        v.v.real = amount;
        ASSERT_EQ(FILEASSIGNFIELD(field(cust, "Amount"), 0, &v), 0);
        v.type = DML_TEXT;
        v.v.str.text = const_cast<char*>(name.c_str());
        v.v.str.len = static_cast<uint16_t>(name.size());
        ASSERT_EQ(FILEASSIGNFIELD(field(cust, "Name"), 0, &v), 0);
        ASSERT_EQ(FILEWRITEREC(cust, 0), 0) << session->error_text;
    }
    int16_t evaluate(const void* code) {
        DMLVALUE v{};
        EXPECT_EQ(FILEEVALEXPR(&v, code), 0);
        EXPECT_EQ(v.type, DML_INTEGER);
        return v.v.i16;
    }
};

TEST_F(Compile, ConditionOnTwoFieldsHoldsForOneRecordOnly) {
    insert(10, "Bob");
    insert(3, "Bob");
    void* code = nullptr;
    ASSERT_EQ(FILECOMPILEEXPR(session, "Amount > 5 AND Name = \"Bob\"", heap, &code), 0);
    ASSERT_EQ(FILEREADREC(cust, nullptr, nullptr, RD_FIRST, 0), 0);
    EXPECT_EQ(evaluate(code), -1);
    ASSERT_EQ(FILEREADREC(cust, nullptr, nullptr, RD_NEXT, 0), 0);
    EXPECT_EQ(evaluate(code), 0);
    SUBHEAPFREE(code);

    // A negation and a text function compile too.
    ASSERT_EQ(FILECOMPILEEXPR(session, "-Amount < -5 OR LEFT$(Name, 1) = \"X\"", heap, &code), 0);
    EXPECT_EQ(evaluate(code), 0);
    ASSERT_EQ(FILEREADREC(cust, nullptr, nullptr, RD_FIRST, 0), 0);
    EXPECT_EQ(evaluate(code), -1);
    SUBHEAPFREE(code);
}

TEST_F(Compile, CheckErrorsReachTheCompilersCaller) {
    void* code = nullptr;
    EXPECT_EQ(FILECOMPILEEXPR(session, "Amount > \"x\"", heap, &code), 20);
    EXPECT_EQ(FILECOMPILEEXPR(session, "Amount > 1 THEN", heap, &code), 109);
    EXPECT_EQ(code, nullptr);
    // Keyword constants, variables and subscripted fields are the host's to evaluate.
    var("n%");
    for (const char* text : {"PI > 1", "n% > 1", "Amount(1) > 1"})
        EXPECT_EQ(FILECOMPILEEXPR(session, text, heap, &code), 244) << text;
}

}  // namespace
