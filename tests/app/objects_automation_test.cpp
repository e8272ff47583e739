// Automation through a test provider: objects made by CREATEOBJECT and
// GETOBJECT, their members read, assigned and called, the values that cross
// and the failures that come back.
#include <map>
#include <string>
#include <vector>

#include "formview_support.h"
#include "interp_support.h"
#include "qxplat/automation.h"

using namespace qxplat;

namespace {

// What the provider saw of one call.
struct Call {
    DISPID id;
    uint16_t flags;
    // The variant type of each positional argument, in rgvarg order, which the checks below find
    // to hold the last argument first.
    std::vector<VARTYPE> types;
    std::vector<std::string> texts;  // string arguments ("<null>" for a null string)
    std::vector<DISPID> named;
};

// Shared by every Fake and reset by SetUp before each test, so the counts and the call list start
// empty.
struct Log {
    std::vector<Call> calls;
    // Raised by each Fake constructed, whether by the factory or as a child or item; alive falls
    // again in Release, so it reaches 0 only when every one has been released.
    int made = 0;
    int alive = 0;
    // The path handed to IPersistFile::Load, which GETOBJECT with a file name is expected to call.
    std::string loaded;
};
Log g_log;

BSTR make(const std::string& s) { return SysAllocStringLen(s.data(), unsigned(s.size())); }

// A dispatch object whose members answer by DISPID with fixed results or failure codes, each call
// logged in g_log, so the tests see both what the interpreter sends and how it maps each answer.
struct Fake final : IDispatch, IPersistFile {
    // Starts at 1 for the reference its creator holds; the object deletes itself when Release
    // brings this to 0.
    uint32_t uses = 1;
    std::string name = "fake";
    Fake() {
        ++g_log.made;
        ++g_log.alive;
    }
    HRESULT QueryInterface(const IID& iid, void** out) override {
        // IUnknown and IDispatch both hand back the same IDispatch pointer; a successful query
        // takes a reference, a failed one clears the out pointer.
        if (iid == IID_IUnknown || iid == IID_IDispatch) *out = static_cast<IDispatch*>(this);
        else if (iid == IID_IPersistFile) *out = static_cast<IPersistFile*>(this);
        else return *out = nullptr, E_NOINTERFACE;
        ++uses;
        return S_OK;
    }
    uint32_t AddRef() override { return ++uses; }
    uint32_t Release() override {
        if (--uses) return uses;
        --g_log.alive;
        delete this;
        return 0;
    }
    HRESULT Load(const char* file, uint32_t) override {
        g_log.loaded = file;
        return S_OK;
    }
    // Only the first name is looked up, in upper case, so "Name" and "NAME" both give 1; a name
    // not in the table gives DISP_E_UNKNOWNNAME, which the tests see as error 324.
    HRESULT GetIDsOfNames(const IID&, const char** names, unsigned, LCID, DISPID* ids) override {
        static const std::map<std::string, DISPID> known = {
            {"NAME", 1},   {"ADD", 4},     {"MONEY", 6},  {"NOTHING", 8}, {"HUGE", 11},
            {"RAISE", 12}, {"CODE5", 13},  {"CODE200", 14}, {"ELSEWHERE", 15}, {"CHILD", 16},
            {"NEG", -4},   {"ITEMS", 17},
        };
        std::string n = names[0];
        for (char& c : n) c = char(std::toupper(static_cast<unsigned char>(c)));
        auto it = known.find(n);
        if (it == known.end()) return DISP_E_UNKNOWNNAME;
        *ids = it->second;
        return S_OK;
    }
    HRESULT Invoke(DISPID id, const IID&, LCID, uint16_t flags, DISPPARAMS* p, VARIANT* result, EXCEPINFO* e,
                   unsigned*) override {
        Call c{id, flags, {}, {}, {}};
        // Arguments are recorded before any answer, so calls that fail below still show in
        // g_log.calls.
        for (unsigned i = 0; i < p->cArgs; ++i) {
            c.types.push_back(p->rgvarg[i].vt);
            if (p->rgvarg[i].vt == VT_BSTR)
                c.texts.push_back(p->rgvarg[i].bstrVal ? std::string(p->rgvarg[i].bstrVal) : "<null>");
        }
        for (unsigned i = 0; i < p->cNamedArgs; ++i) c.named.push_back(p->rgdispidNamedArgs[i]);
        g_log.calls.push_back(c);
        // Fills a text result only when the caller asked for one, so a call made as a statement
        // still succeeds.
        auto text = [&](const std::string& s) {
            if (result) {
                result->vt = VT_BSTR;
                result->bstrVal = make(s);
            }
            return S_OK;
        };
        // Id 0 is the default member: printing the object itself prints its name.
        switch (id) {
            case 0: return text(name);
            case 1:
                if (flags & DISPATCH_PROPERTYPUT) {
                    // The new value of a property put is rgvarg[0]; a null string becomes an empty
                    // name.
                    name = p->rgvarg[0].bstrVal ? p->rgvarg[0].bstrVal : "";
                    return S_OK;
                }
                return text(name);
            case 4: return text("added");
            case 6:
                result->vt = VT_CY;
                // Currency is scaled by 10000, so 15000 prints as 1.5.
                result->cyVal = 15000;
                return S_OK;
            // Succeeds without setting a result, which the interpreter reports as error 366.
            case 8: return S_OK;
            // A text of 4001 characters, which the interpreter rejects with error 33.
            case 11: return text(std::string(4001, 'x'));
            case 12:
                // The source and description come back as the error text "S. D" with code 386.
                e->bstrSource = make("S");
                e->bstrDescription = make("D");
                return DISP_E_EXCEPTION;
            // These three failure codes come back as errors 382, 393 and 393.
            case 13: return HRESULT(0x80020005u);
            case 14: return HRESULT(0x800200C8u);
            case 15: return HRESULT(0x80040005u);
            case 16:
            case 17:
                if (result) {
                    result->vt = VT_DISPATCH;
                    // The new object's one reference passes to the caller through pdispVal, so the
                    // interpreter's release brings alive back down.
                    auto* child = new Fake;
                    child->name = id == 16 ? "child" : "item";
                    result->pdispVal = child;
                }
                return S_OK;
            case -4: return text("neg");
            default: return DISP_E_MEMBERNOTFOUND;
        }
    }
};

class Automation : public fvtest::FileLayerTest {
protected:
    void SetUp() override {
        fvtest::FileLayerTest::SetUp();
        g_log = Log{};
        // Every CREATEOBJECT and GETOBJECT of "Test.Thing" in a test is answered by a new Fake
        // from this factory.
        register_automation_class("Test.Thing", [] { return static_cast<IDispatch*>(new Fake); });
    }
    void TearDown() override {
        // Deletes the servers from the last to the first, so removing one does not shift the index
        // of those still to visit, before the class is unregistered.
        interptest::run_program({"FOR i% = Quaxel.Servers.Count TO 1 STEP -1", "Quaxel.Servers(i%).Delete()",
                                 "NEXT i%"});
        clear_automation_classes();
        fvtest::FileLayerTest::TearDown();
    }
    // Each failing line prints "e", its error number and a space, then resumes at the next line,
    // so one run shows every failure in order.
    static interptest::Ran trapped(std::vector<std::string> lines) {
        lines.insert(lines.begin(), "ON ERROR GOTO trap");
        lines.push_back("END");
        lines.push_back("trap: ? \"e\"; ERRNO; \" \"");
        lines.push_back("RESUME NEXT");
        return interptest::run_program(lines);
    }
};

TEST_F(Automation, ObjectsAreMadeOnceAndTheirMembersReadAndAssigned) {
    const auto r = trapped({
        "DIM x AS Object", "DIM y AS Object",
        "SET x = CREATEOBJECT(\"Test.Thing\")",
        "? x.Name",
        "x.Name = \"Ann\"",
        "? x.Name; \" \"; x",
        "SET y = CREATEOBJECT(\"Test.Thing\")",
        "? y.Name",
        "? x.Add(\"\", 5)",
        "? x.Money",
        "? x.Neg",
        "SET y = x.Child",
        "? y.Name",
        "? x.Child.Name",
        "x.Add",
        "? x.Items(\"Name\").Name",
        "SET y = CREATEOBJECT(\"Nothing\")",
        "SET y = CREATEOBJECT(\"Test.Unknown\")",
    });
    // The second CREATEOBJECT gives back x, so y.Name prints "Ann"; "x.Add" as a statement gives
    // e17, CREATEOBJECT of "Nothing" e334 and of an unregistered id e365. made is x plus the
    // objects of Child, Child and Items: 4.
    EXPECT_EQ(r.output,
              "fake\nAnn Ann\nAnn\nadded\n1.5\nneg\nchild\nchild\ne17 \nitem\ne334 \ne365 \n")
        << r.text;
    // One object for the two CREATEOBJECTs of the same id.
    EXPECT_EQ(g_log.made, 4) << r.output;
    bool put_seen = false, add_seen = false, neg_seen = false;
    for (const Call& c : g_log.calls) {
        if (c.id == 1 && (c.flags & DISPATCH_PROPERTYPUT)) {
            put_seen = true;
            EXPECT_EQ(c.types.size(), 1u);
            EXPECT_EQ(c.named, std::vector<DISPID>{DISPID_PROPERTYPUT});
        }
        if (c.id == 4 && c.types.size() == 2) {
            add_seen = true;
            // The last argument first; an empty text goes as a null string.
            EXPECT_EQ(c.types[0], VT_I2);
            EXPECT_EQ(c.types[1], VT_BSTR);
            EXPECT_EQ(c.texts, std::vector<std::string>{"<null>"});
        }
        if (c.id == -4) neg_seen = true;
        // A text subscript goes as the number of the member it names.
        if (c.id == 17) {
            EXPECT_EQ(c.types, std::vector<VARTYPE>{VT_I2});
        }
    }
    EXPECT_TRUE(put_seen);
    EXPECT_TRUE(add_seen);
    EXPECT_TRUE(neg_seen);
}

TEST_F(Automation, FailuresMapToMessages) {
    const auto r = trapped({
        "DIM x AS Object",
        "SET x = CREATEOBJECT(\"Test.Thing\")",
        "? x.Nothing",
        "? x.Huge",
        "? x.Code5",
        "? x.Code200",
        "? x.Elsewhere",
        "? x.Unknown",
    });
    EXPECT_EQ(r.output,
              "e366 \ne33 \ne382 \ne393 \ne393 \ne324 \n")
        << r.text;
    // A server exception shows its source and description.
    const auto raised = interptest::run_program({"DIM x AS Object", "SET x = CREATEOBJECT(\"Test.Thing\")", "? x.Raise"});
    // Without a trap the run ends with the server exception's code.
    EXPECT_EQ(raised.code, 386);
    EXPECT_EQ(raised.text, "S. D");
}

TEST_F(Automation, GetObjectLoadsTheFileAndRemovingAServerRemovesItsObjects) {
    const auto r = trapped({
        "DIM x AS Object",
        "SET x = GETOBJECT(\"\", \"Test.Thing\")",
        "SET x = GETOBJECT(\"C:\\DOC.TXT\", \"Test.Thing\")",
        "? Quaxel.Servers(\"Test\").Objects.Count",
        "SET x = Nothing",
        "Quaxel.Servers(\"Test\").Delete()",
        "? Quaxel.Servers.Count",
    });
    // GETOBJECT with an empty file name fails with 365; the one with a file name leaves one object
    // under server "Test", and deleting that server leaves none.
    EXPECT_EQ(r.output, "e365 \n1\n0\n") << r.text;
    EXPECT_EQ(g_log.loaded, "C:\\DOC.TXT");
    // Every Fake made in the run has been released again.
    EXPECT_EQ(g_log.alive, 0);
}

}  // namespace
