// Helpers of the optimiser's tests: a host with open files in a temporary
// folder, conditions crunched as the interpreter crunches them, and readable
// dumps of normalised text and of condition trees.
#pragma once
#include <algorithm>
#include <cmath>
#include <deque>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "exchange/query/optinternal.h"
#include "formview_support.h"
#include "interp_support.h"
#include "qx/reftable.h"

namespace qopttest {

using namespace qx::exchange::qopt;

// The name behind a reference of normalised text.
inline std::string reference_name(const uint8_t* p) {
    const uint32_t id = reference_id(p);
    if (p[1] == kVarRef) {
        auto* v = static_cast<VARRECORD*>(qx_ref_resolve(id, QXREF_VARIABLE));
        return v ? v->name : "?var";
    }
    auto* f = static_cast<FIELDREC*>(qx_ref_resolve(id, QXREF_FIELD));
    return f ? f->name : "?field";
}

// Normalised text as names: operations by their names, literals as typed
// (text in quotes), references by the names of their records.
inline std::string dump_text(const uint8_t* p) {
    std::string out;
    while (*p) {
        if (*p != kEsc) {
            out += (*p == '(' || *p == ')' || *p == ',') ? char(*p) : '?';
            ++p;
            continue;
        }
        const uint8_t c = p[1];
        switch (c) {
            case kNumber:
                p += 2;
                if (p[0] == kEsc && (p[1] == kMinusSign || p[1] == kPlusSign)) {
                    if (p[1] == kMinusSign) out += '-';
                    p += 2;
                }
                while (*p && !(p[0] == kEsc && p[1] == kNumberEnd)) {
                    if (p[0] == kExpSign) {
                        out += p[1] == kMinusSign ? '-' : '+';
                        p += 2;
                    } else {
                        out += char(*p++);
                    }
                }
                if (*p) p += 2;
                continue;
            case kText:
                out += '"';
                p += 2;
                while (*p && !(p[0] == kEsc && p[1] == kTextEnd)) out += char(*p++);
                out += '"';
                if (*p) p += 2;
                continue;
            case kPi: out += "PI"; break;
            case kToday: out += "TODAY"; break;
            case kNow: out += "NOW"; break;
            case kUserName: out += "USERNAME"; break;
            case kEmptyArgs: out += "()"; break;
            case kVarRef:
            case kQualFieldRef:
            case kFieldRef:
                out += reference_name(p);
                p += kRefBytes;
                continue;
            default: {
                const char* name = QOPTCODENAME(c);
                out += name ? name : "#" + std::to_string(c);
            }
        }
        p += 2;
    }
    return out;
}

inline std::string dump_value(const QOPTVALUE& v) {
    if (!(v.kind & QV_KIND)) return "_";
    char buf[64] = {};
    switch (v.kind & QV_KIND) {
        case QV_TEXT: return "\"" + std::string(static_cast<const char*>(v.data), v.length) + "\"";
        case QV_DOUBLE: {
            double d;
            std::memcpy(&d, v.data, 8);
            std::snprintf(buf, sizeof buf, "%.15g", d);
            return buf;
        }
        case QV_INTEGER: {
            int16_t n;
            std::memcpy(&n, v.data, 2);
            return std::to_string(n) + "%";
        }
        case QV_LONG: {
            int32_t n;
            std::memcpy(&n, v.data, 4);
            return std::to_string(n) + "&";
        }
        default: return "?kind" + std::to_string(v.kind);
    }
}

// A tree: operations by their names, fields and variables by their names,
// array elements name[subscripts], calls name(arguments), constants by
// their values (doubles plain, integers with %, longs with &, left-out _,
// special constants by name).
inline std::string dump_node(const QOPTNODE* n) {
    std::string args;
    for (uint16_t i = 0; i < n->arg_count; ++i) args += (i ? "," : "") + dump_node(n->args[i]);
    switch (n->kind) {
        case QN_CONSTANT:
            switch (n->constant_code) {
                case kPi: return "PI";
                case kToday: return "TODAY";
                case kNow: return "NOW";
                case kUserName: return "USERNAME";
                default: return dump_value(n->value);
            }
        case QN_FIELD: return n->field->name;
        case QN_VARIABLE: return n->variable->name;
        case QN_ELEMENT: return std::string(n->variable->name) + "[" + args + "]";
        case QN_CALL: return std::string(n->variable->name) + "(" + args + ")";
        case QN_OPERATION: return std::string(QOPTCODENAME(n->code)) + "(" + args + ")";
        default: return "?node";
    }
}

// A value of its own for a routine: numbers and texts in a block of a heap,
// so that a text result may grow.
class Values {
public:
    Values() { EXPECT_EQ(SUBHEAPCREATE(&heap_, 4096, SUBHEAP_ZEROFILL), 0); }
    ~Values() { SUBHEAPDESTROY(heap_); }
    Values(const Values&) = delete;
    Values& operator=(const Values&) = delete;

    // A value of size bytes copied from data, in a block of at least 8 bytes.
    QOPTVALUE* make(uint16_t kind, const void* data, size_t size, uint16_t length = 0) {
        const size_t room = std::max<size_t>(size, 8);
        void* block = nullptr;
        EXPECT_EQ(SUBHEAPALLOC(heap_, uint32_t(room + 1), &block), 0);
        std::memset(block, 0, room + 1);
        if (data && size) std::memcpy(block, data, size);
        values_.push_back(QOPTVALUE{kind, 0, length, block});
        return &values_.back();
    }
    QOPTVALUE* number(double d) { return make(QV_DOUBLE, &d, sizeof d); }
    QOPTVALUE* integer(int16_t n) { return make(QV_INTEGER, &n, sizeof n); }
    QOPTVALUE* longint(int32_t n) { return make(QV_LONG, &n, sizeof n); }
    QOPTVALUE* text(const std::string& s) {
        QOPTVALUE* v = make(QV_TEXT, s.data(), s.size(), uint16_t(s.size()));
        v->capacity = uint16_t(s.size());
        return v;
    }
    QOPTVALUE* left_out() { return make(QV_LEFT_OUT, nullptr, 0); }
    // A value of the null row of an optional file (not_negated: 0x80 too).
    QOPTVALUE* null_number(bool not_negated) {
        QOPTVALUE* v = number(0);
        v->kind |= QV_LEFT_OUT | (not_negated ? QV_NULL_TRUE : 0);
        return v;
    }
    // A result: a small block that grows for longer texts.
    QOPTVALUE* result() {
        QOPTVALUE* v = make(0, nullptr, 0);
        v->capacity = 8;
        return v;
    }
    QOPTVALUE* text_result() {
        QOPTVALUE* v = result();
        v->kind = QV_TEXT;
        return v;
    }

private:
    SUBHEAP heap_ = 0;
    std::deque<QOPTVALUE> values_;
};

// The host: a started shell with the interpreter, files in a folder of
// their own, and conditions prepared over them.
class QueryTest : public fvtest::FileLayerTest {
protected:
    void TearDown() override {
        for (QOPTAREA* a : areas_) QOPTFREE(a);
        areas_.clear();
        FileLayerTest::TearDown();
    }

    // CUST (Id, Name, City, Rate, Born, At) with two records, and ORD
    // (CustId, Qty, Note), opened in the current window.
    void open_files() {
        make("CUST", "Id;NUM;;0;0\r\nName;TXT;10;1;0\r\nCity;TXT IXD;8;2;0\r\nRate;NUM;;3;0\r\n"
                     "Born;DAT;dd/mm/yy;4;0\r\nAt;TIM;;5;0\r\n");
        make("ORD", "CustId;NUM;;0;0\r\nQty;NUM;;1;0\r\nNote;TXT;12;2;0\r\n");
        ASSERT_EQ(open("ORD").code, 0);
        ord = current();
        ASSERT_EQ(open("CUST").code, 0);
        cust = current();
    }

    // Normalises source text: the error, or the dump of the result.
    struct Normalised {
        uint16_t error = 0;
        std::string dump;
    };
    static Normalised normalise_bound(const std::string& bound) {
        const uint32_t units =
            std::max<uint32_t>(QOPTTEXTLENGTH(reinterpret_cast<const uint8_t*>(bound.c_str())) + 1, 64);
        std::vector<uint8_t> terms(units * 12);
        uint8_t* current = terms.data();
        uint8_t* other = current + units * 6;
        std::memcpy(current, bound.c_str(), bound.size() + 1);
        Normalised n;
        n.error = QOPTNORMALISE(&current, &other, units * 6);
        if (!n.error) n.dump = dump_text(current);
        return n;
    }
    static Normalised normalise(const std::string& source) {
        return normalise_bound(interptest::crunch(source));
    }

    // Prepares a condition over the open files (CUST first when open):
    // the error word, and the tree's dump.
    struct Prepared {
        uint16_t result = 0;
        uint16_t error = 0;
        QOPTAREA* area = nullptr;
        std::string tree;
    };
    Prepared prepare_bound(const std::string& bound, bool fold = false, LISTHEAD* sort = nullptr) {
        std::vector<FILEOBJECT*> files;
        if (cust) files.push_back(cust);
        if (ord) files.push_back(ord);
        files.push_back(nullptr);
        Prepared p;
        uint16_t delivered = 0;
        fvtest::Caught c = fvtest::caught([&] {
            p.result = QOPTPREPARE(bound.c_str(), sort, files.data(), fold, &p.area, &delivered, &p.error);
        });
        if (c.code) p.error = c.code;
        if (p.area) {
            areas_.push_back(p.area);
            p.tree = dump_node(p.area->root.args[0]);
        }
        return p;
    }
    Prepared prepare(const std::string& source, bool fold = false, LISTHEAD* sort = nullptr) {
        return prepare_bound(source.empty() ? std::string() : interptest::crunch(source), fold, sort);
    }

    FILEOBJECT* cust = nullptr;
    FILEOBJECT* ord = nullptr;

private:
    std::vector<QOPTAREA*> areas_;
};

}  // namespace qopttest
