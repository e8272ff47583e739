// Virtual calculated fields are worked out from each record read, through
// the named interface; initial values on demand. The formulas are compiled
// by the engine from trees that a test parse callback builds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <random>
#include <string>

#include "expr_host.h"
#include "fe_support.h"
#include "qx/fe_records.h"
#include "qx/lock.h"
#include "qx/types.h"
#include "qxfile.h"

extern "C" const QXORDINAL QXFILE30_ORDINALS[];

namespace {

using namespace exprtest;

// Read modes for FILEREAD: kFirst goes to the first record and kNext moves one on, as the passes
// below show.
constexpr uint16_t kFirst = 0x01, kNext = 0x04;

template <class T>
T* object_of(uintptr_t handle) {
    // Handles here are the bitwise complement of the object's address, so inverting every bit
    // gives the pointer back.
    return reinterpret_cast<T*>(~handle);
}

// The exports reached through the ordinal table, as the system reaches them.
void* by_ordinal(uint16_t ordinal) {
    // Walks the table up to its zero ordinal; an ordinal that is not listed gives nullptr.
    for (const QXORDINAL* o = QXFILE30_ORDINALS; o->ordinal; ++o)
        if (o->ordinal == ordinal) return o->proc;
    return nullptr;
}
using CalcVirtualProc = uint16_t (*)(FILEOBJECT*);
using InitValuesProc = uint16_t (*)(FILEOBJECT*, uint16_t);

class VirtualFields : public qxtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        Host::reset();
        std::random_device rd;
        // The segment name joins the process id with a random number, so test processes running
        // side by side get separate lock segments; TearDown removes the segment and the variable.
        seg = "/qxfe-virtual-" + std::to_string(::getpid()) + "-" + std::to_string(rd());
        ::setenv("QX_LOCK_SEGMENT", seg.c_str(), 1);
        ASSERT_EQ(FILEINIT(0, 0, "CALC", 0, 16, 8, &session), 0);
        // The formulas name NAME alone: LEN(NAME), UCASE$(NAME).
        FILESESSION* s = object_of<FILESESSION>(session);
        // Formulas given to FILEADDFIELD go through this parse hook, so it has to be installed
        // before the fields are added.
        s->parse = &parse;
        s->parse_free = &Host::parse_free;
        name = fetest::dos_name(dir() / "PEOPLE.QXF");
        ASSERT_EQ(FILECREATEFILE(session, name.c_str(), 0, "NAME;TXT;20;0;0", nullptr, nullptr, nullptr,
                                 nullptr, &file),
                  0);
        // g_name is static because parse is static; it must be set before add(), since the trees
        // that parse builds refer to the NAME field record.
        g_name = object_of<FIELDREC>(field(0));
        // Four fields are worked out from NAME: two calculated virtual fields, a number and a
        // text, and two with initial-value formulas, the last of them of a deleted type;
        // FILESAVEDEF stores all of them in the file's definition.
        add("LETTERS;VNI CLC;99.;1;0", "LEN(NAME)");
        add("SHOUT;VTX CLC;20;2;0", "UCASE$(NAME)");
        add("TAG;TXT CON;20;3;0", "UCASE$(NAME)");
        add("OLD;DEL CON;20;4;0", "UCASE$(NAME)");
        ASSERT_EQ(FILESAVEDEF(file), 0);
    }
    void TearDown() override {
        // file stays QXFILE_NONE if SetUp stopped before creating it, and then there is nothing to
        // close.
        if (file != QXFILE_NONE) {
            EXPECT_EQ(FILECLOSEFILE(file), 0);
        }
        EXPECT_EQ(FILETERM(session), 0);
        qxlock::remove_segment(seg);
        ::unsetenv("QX_LOCK_SEGMENT");
        Host::reset();
        TempDirTest::TearDown();
    }
    static uint16_t parse(const char* text, PARSETREE* out) {
        const std::string formula = text;
        // Copies the formula into the lambda by value so the builder still has it after this call
        // returns; only the two known formulas give a tree, and any other gives null.
        Host::build = [formula]() -> EXPRNODE* {
            if (formula == "LEN(NAME)") return op(TK_LEN, {fld(g_name)});
            if (formula == "UCASE$(NAME)") return op(TK_UCASE_S, {fld(g_name)});
            return nullptr;
        };
        return Host::parse(text, out);
    }
    void add(const char* definition, const char* formula) {
        uintptr_t added = QXFILE_NONE;
        ASSERT_EQ(FILEADDFIELD(file, definition, formula, nullptr, nullptr, nullptr, &added), 0)
            << definition;
    }
    uintptr_t field(uint32_t n) {
        uintptr_t h = QXFILE_NONE;
        EXPECT_EQ(FILENUMFIELD(file, n, &h), 0);
        return h;
    }
    std::string text(uint32_t n) {
        // The buffer starts as "?", so a read that writes nothing shows up as "?".
        char buf[32] = "?";
        EXPECT_EQ(FILESTRINGVALUE(field(n), 0, buf, sizeof buf), 0);
        return buf;
    }
    int32_t number(uint32_t n) {
        uint16_t type = 0;
        // value starts at -1, so a call that leaves it unchanged fails the comparison.
        int32_t value = -1;
        double real = 0;
        char buf[8];
        EXPECT_EQ(FILEVALUEEXT(field(n), 0, &type, &value, &real, buf, sizeof buf), 0);
        return value;
    }
    static inline FIELDREC* g_name = nullptr;
    std::string seg, name;
    uintptr_t session = QXFILE_NONE, file = QXFILE_NONE;
};

TEST_F(VirtualFields, EachReadWorksThemOutFromTheRecord) {
    for (const char* who : {"ann", "bo"}) {
        ASSERT_EQ(FILENEW(file), 0);
        ASSERT_EQ(FILESTRINGASSIGN(field(0), 0, who), 0);
        ASSERT_EQ(FILEWRITE(file, 0), 0);
    }
    uintptr_t by_name = QXFILE_NONE;
    // The index on NAME is added only after both records are written.
    ASSERT_EQ(FILEADDINDEX(field(0), &by_name), 0);
    // In storage order a file of one user is read by a shorter road than
    // through an index; each pass renames its first record.
    struct Pass {
        const char* what;
        uintptr_t index;
        const char* first;
        const char* second;
        const char* renamed;
    };
    // Storage order reads "ann" then "bo" and renames "ann" to "di"; index order then reads "bo"
    // before "di", renames "bo" to "carla", and "carla" comes first on the next read by index.
    const Pass passes[] = {
        {"storage order", QXFILE_NONE, "ann", "bo", "di"},
        {"by index", by_name, "bo", "di", "carla"},
    };
    auto expect_record = [&](const char* who) {
        const std::string name = who;
        std::string shout = name;
        for (char& c : shout) c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(text(0), name);
        // LETTERS must equal the name's length and SHOUT its upper-case form, worked out again on
        // each read: "carla" gives 5 and "CARLA".
        EXPECT_EQ(number(1), int32_t(name.size()));
        EXPECT_EQ(text(2), shout);
    };
    for (const Pass& p : passes) {
        SCOPED_TRACE(p.what);
        ASSERT_EQ(FILEREAD(file, p.index, nullptr, kFirst), 0);
        expect_record(p.first);
        ASSERT_EQ(FILEREAD(file, p.index, nullptr, kNext), 0);
        expect_record(p.second);
        // Rereads the first record to rename it, then reads it again so the checked values come
        // from the rewritten record.
        ASSERT_EQ(FILEREAD(file, p.index, nullptr, kFirst), 0);
        ASSERT_EQ(FILESTRINGASSIGN(field(0), 0, p.renamed), 0);
        ASSERT_EQ(FILEWRITE(file, 0), 0);
        ASSERT_EQ(FILEREAD(file, p.index, nullptr, kFirst), 0);
        expect_record(p.renamed);
    }
}

TEST_F(VirtualFields, TheExportsByOrdinal) {
    auto calc = reinterpret_cast<CalcVirtualProc>(by_ordinal(189));
    auto init = reinterpret_cast<InitValuesProc>(by_ordinal(190));
    // The ordinal table must point at the very functions the header declares.
    ASSERT_EQ(calc, &FILECALCVIRTUAL);
    ASSERT_EQ(init, &FILEINITVALUES);
    FILEOBJECT* f = object_of<FILEOBJECT>(file);
    EXPECT_EQ(calc(nullptr), 41);
    EXPECT_EQ(init(nullptr, 0), 41);
    ASSERT_EQ(FILENEW(file), 0);
    ASSERT_EQ(FILESTRINGASSIGN(field(0), 0, "eve"), 0);
    // Assigning NAME leaves LETTERS at 0 until FILECALCVIRTUAL runs; afterwards "eve" gives 3 and
    // "EVE".
    EXPECT_EQ(number(1), 0);
    EXPECT_EQ(calc(f), 0);
    EXPECT_EQ(number(1), 3);
    EXPECT_EQ(text(2), "EVE");
    // Initial values: of the empty fields only, then of all; never of a
    // deleted field.
    struct Step {
        const char* name;  // NAME before the step ("" keeps it)
        const char* tag;   // TAG before the step (null keeps it)
        uint16_t only_empty;
        const char* after;  // TAG after the step
    };
    // Step 1 fills the empty TAG from NAME with "EVE"; step 2 sets TAG to "x", which an only-empty
    // pass keeps although NAME is now "fay"; step 3 works out every value, so TAG becomes "FAY".
    const Step steps[] = {
        {"", nullptr, 1, "EVE"},
        {"fay", "x", 1, "x"},
        {"", nullptr, 0, "FAY"},
    };
    for (const Step& s : steps) {
        if (*s.name) {
            ASSERT_EQ(FILESTRINGASSIGN(field(0), 0, s.name), 0);
        }
        if (s.tag) {
            ASSERT_EQ(FILESTRINGASSIGN(field(3), 0, s.tag), 0);
        }
        EXPECT_EQ(init(f, s.only_empty), 0);
        EXPECT_EQ(text(3), s.after);
        // OLD, the deleted field, stays empty in every step.
        EXPECT_EQ(text(4), "");
    }
}

}  // namespace
