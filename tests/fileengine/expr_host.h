// A test host for the expression compiler: its parse callback hands the
// engine a tree that the test builds in a sub-heap of the host's own.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>

#include "qx/fe_expr.h"
#include "qx/tokens.h"
#include "qx/util_heap.h"

namespace exprtest {

// Static state shared by the engine's callbacks and the tree builders. Because parse stores its
// new sub-heap in heap and then calls build, every builder below allocates in the tree's own heap,
// so only one tree can exist at a time.
struct Host {
    static inline std::function<EXPRNODE*()> build;  // builds the next tree
    // Nonzero only between a successful parse and the matching parse_free. new_node allocates from
    // it, so the builders work only while build runs inside parse.
    static inline SUBHEAP heap = 0;
    // The parse and free counts let the fixture check that every parse the compiler requested was
    // followed by a free.
    static inline int parses = 0;
    static inline int frees = 0;
    // When nonzero, parse returns this code at once, without creating a heap or calling build.
    static inline uint16_t parse_error = 0;

    // The expression text is ignored: the tree comes only from build, and a null build gives a
    // null root. A failed heap creation returns 88.
    static uint16_t parse(const char*, PARSETREE* out) {
        ++parses;
        if (parse_error) return parse_error;
        if (SUBHEAPCREATE(&heap, 4096, SUBHEAP_ZEROFILL)) return 88;
        out->heap = heap;
        out->root = build ? build() : nullptr;
        return 0;
    }
    static uint16_t parse_free(PARSETREE* tree) {
        ++frees;
        // Destroying the sub-heap releases every node and text the builders made for this tree at
        // once.
        SUBHEAPDESTROY(tree->heap);
        heap = 0;
        return 0;
    }
    // Leaves heap alone; only parse_free clears it.
    static void reset() {
        build = nullptr;
        parses = frees = 0;
        parse_error = 0;
    }
};

inline EXPRNODE* new_node(uint16_t kind) {
    void* p = nullptr;
    SUBHEAPALLOC(Host::heap, sizeof(EXPRNODE), &p);
    auto* n = static_cast<EXPRNODE*>(p);
    // Zeroing leaves next, first and count empty, so a node starts as a leaf with no siblings.
    std::memset(n, 0, sizeof *n);
    n->kind = kind;
    return n;
}

// Tree builders (called inside Host::build).
inline EXPRNODE* fld(FIELDREC* f) {
    EXPRNODE* n = new_node(EXPR_FIELD);
    n->u.field = f;
    return n;
}
// The text is copied with its terminating zero into the tree's heap, and len excludes that zero:
// "ab" takes 3 bytes and gets len 2.
inline EXPRNODE* txt(const std::string& s) {
    EXPRNODE* n = new_node(EXPR_CONSTANT);
    void* p = nullptr;
    SUBHEAPALLOC(Host::heap, uint32_t(s.size() + 1), &p);
    std::memcpy(p, s.c_str(), s.size() + 1);
    n->u.value.type = DML_TEXT;
    n->u.value.v.str.text = static_cast<char*>(p);
    n->u.value.v.str.len = uint16_t(s.size());
    return n;
}
inline EXPRNODE* i16(int16_t v) {
    EXPRNODE* n = new_node(EXPR_CONSTANT);
    n->u.value.type = DML_INTEGER;
    n->u.value.v.i16 = v;
    return n;
}
// type lets a 32-bit value carry a tag other than DML_LONG.
inline EXPRNODE* i32(int32_t v, uint16_t type = DML_LONG) {
    EXPRNODE* n = new_node(EXPR_CONSTANT);
    n->u.value.type = type;
    n->u.value.v.i32 = v;
    return n;
}
inline EXPRNODE* real(double v) {
    EXPRNODE* n = new_node(EXPR_CONSTANT);
    n->u.value.type = DML_FLOAT;
    n->u.value.v.real = v;
    return n;
}
// Chains args through next in the order given and puts the first in u.op.first; op(TK_PLUS, {a,
// b}) gives first = a, a->next = b, count = 2.
inline EXPRNODE* op(uint16_t token, std::initializer_list<EXPRNODE*> args, uint16_t kind = EXPR_FUNCTION) {
    EXPRNODE* n = new_node(kind);
    n->u.op.token = token;
    n->u.op.count = uint16_t(args.size());
    EXPRNODE* prev = nullptr;
    for (EXPRNODE* a : args) {
        if (prev) prev->next = a;
        else n->u.op.first = a;
        prev = a;
    }
    return n;
}

// A field of a given type with its value in the test's own buffer.
struct TestField {
    explicit TestField(uint16_t type, uint16_t length = 30) {
        std::memset(&rec, 0, sizeof rec);
        std::memset(buf, 0, sizeof buf);
        rec.attr = type;
        rec.format.text.length = length;
        // The value starts two bytes into buf, and those first two bytes stay zero.
        rec.value = buf + 2;
        std::strcpy(rec.name, "TESTFIELD");
    }
    void set_text(const std::string& s) { std::memcpy(rec.value, s.c_str(), s.size() + 1); }
    // Copies the raw bytes of v, so T must match the field's attr, for example int16_t for
    // FA_INT16.
    template <class T>
    void set(T v) { std::memcpy(rec.value, &v, sizeof v); }
    FIELDREC rec;
    uint8_t buf[4200];
};

}  // namespace exprtest
