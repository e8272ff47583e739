// The object model's core: the class tree and type tests, member tables,
// use counts, naming, object references, property checks, collections and
// SET of object variables.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "interp/interp.h"
#include "interp_support.h"
#include "objects/core/core.h"
#include "objects/objects.h"
#include "qx/errortext.h"
#include "qx/exprcrunch.h"
#include "qx/msgnum.h"

using namespace qx::objects::core;
namespace msg = qx::msg;

namespace {

// Every test starts a fresh object model with its root object and ends it afterwards; the
// interpreter's error number is cleared so one test's error can't leak into the next.
class ObjectsCore : public ::testing::Test {
protected:
    void SetUp() override {
        interptest::set_up();
        ASSERT_EQ(qx::objects::init_object_model(), 0);
        ASSERT_NE(root_object(), nullptr);
    }
    void TearDown() override {
        qx::objects::end_object_model();
        qx::interp::g_run.err_number = 0;
    }
    static OBCLASSENTRY* cls(const char* name) { return OBTYPE(name); }
    // The root's first slot is the collection the path `Quaxel.TestObjects` names; its item list
    // holds the test objects by name.
    static OBNAMELIST* test_objects() { return root_object()->slots[0]->GetItemList(); }
    // Removes every test object of the root's collection.
    static void clear_test_objects() {
        // Removing everything must leave the list empty; a refused removal fails the ASSERT here
        // rather than later in the test.
        OBLISTREMOVEALL(test_objects());
        ASSERT_TRUE(test_objects()->entries.empty());
    }
};

// A class of the tests' own: Object's members and a few checked properties.
struct Counted : OBJECT {
    static int destroyed_count;
    int32_t number = 0;
    std::string text;
    using OBJECT::OBJECT;
    ~Counted() override { ++destroyed_count; }
};
int Counted::destroyed_count = 0;

uint16_t get_number(DMLVALUE* out, OBJECT* o) {
    out->type = DML_LONG;
    out->v.i32 = static_cast<Counted*>(o)->number;
    return 0;
}
// Reads only the 32-bit field; SetProperty has converted and range-checked the value for the
// MT_LONG member before this runs, as the float 300 rejection below shows.
uint16_t set_number(const DMLVALUE* v, OBJECT* o) {
    static_cast<Counted*>(o)->number = v->v.i32;
    return 0;
}
uint16_t set_text(const DMLVALUE* v, OBJECT* o) {
    // Copies exactly len bytes, so a text without a terminator is fine; a null text with length 0
    // arrives here as an empty string.
    static_cast<Counted*>(o)->text.assign(v->v.str.text, v->v.str.len);
    return 0;
}

OBCLASSDESC* counted_class() {
    // Built once on the first call and kept for the whole run; Object's members come first, and
    // the last two arguments of ADDPROPERTY give the checked range, where 0..0 means no check.
    static OBCLASSDESC* desc = [] {
        auto* d = new OBCLASSDESC;
        d->entry = OBTYPE("Object");
        define_object(OBTYPE("Object")->desc, d);
        ADDPROPERTY(26405, MT_LONG, get_number, set_number, 0, nullptr, 0, 255, d);     // Value: 0..255
        ADDPROPERTY(26401, MT_TEXT, nullptr, set_text, 0, nullptr, 0, 15, d);           // Tag: 15 characters
        ADDPROPERTY(26414, MT_LONG, get_number, set_number, 0, nullptr, 0, 0, d);       // Count: unchecked
        return d;
    }();
    return desc;
}

TEST_F(ObjectsCore, TypeTestsFollowTheClassTree) {
    // The first class is the variable's and the second the value's: a derived value fits its base,
    // a base value needs the more specific type, and unrelated classes are incompatible.
    EXPECT_EQ(OBCHECKCLASS(cls("Window"), cls("ViewWindow")), 0);
    EXPECT_EQ(OBCHECKCLASS(cls("ViewWindow"), cls("Window")), msg::kMoreSpecificObjectTypeRequired);
    EXPECT_EQ(OBCHECKCLASS(cls("Window"), cls("Form")), msg::kIncompatibleObjectTypes);
    EXPECT_EQ(OBCHECKCLASS(cls("SDIWindow"), cls("FormCollection")), msg::kIncompatibleObjectTypes);
    for (OBCLASSENTRY* e : class_table()) EXPECT_EQ(OBCHECKCLASS(cls("Object"), e), 0) << e->name;
    EXPECT_EQ(OBTYPE("Nonesuch"), nullptr);
    // Class names are looked up without regard to case.
    EXPECT_EQ(OBTYPE("testobject"), cls("TestObject"));
    EXPECT_EQ(OBCLASSBYID(26359), cls("TestObject"));
    DMLVALUE none{};
    none.type = DML_OBJECT;
    // An object value that holds no object is an internal error, not a type mismatch.
    EXPECT_EQ(OBCHECKTYPE(cls("Window"), &none), msg::kInternalError);
}

// Everything a class table says about its classes, in creation order.
std::vector<std::string> describe_class_table() {
    // Prints one line per class and one per member, with function pointers as numbers, so two
    // builds compare equal only when they point to the same functions and fill every field alike.
    std::vector<std::string> out;
    auto name_of = [](const OBCLASSDESC* d) { return std::string(d && d->entry ? d->entry->name : "-"); };
    auto ptr = [](auto p) { return std::to_string(reinterpret_cast<uintptr_t>(p)); };
    for (const OBCLASSENTRY* e : class_table()) {
        const OBCLASSDESC* d = e->desc;
        std::string s = std::string(e->name) + " id " + std::to_string(d->name_id) + " base " + name_of(d->base) +
                        " first " + name_of(d->first_derived) + " next " + name_of(d->next_sibling) + " lineage " +
                        std::to_string(d->lineage[0]) + "." + std::to_string(d->lineage[1]) + "." +
                        std::to_string(d->lineage[2]) + "." + std::to_string(d->lineage[3]) + "." +
                        std::to_string(d->lineage[4]) + " order " + std::to_string(d->preorder) + "/" +
                        std::to_string(d->subtree_count) + " flags " + std::to_string(d->flags) + " slots " +
                        std::to_string(d->slot_count) + " extra " + std::to_string(d->extra) + " ops " +
                        ptr(d->create_named) + " " + ptr(d->create_new) + " " + ptr(d->construct) + " keys";
        for (uint64_t k : d->member_keys) s += " " + std::to_string(k);
        out.push_back(s);
        for (const OBMEMBER* m : d->members) {
            std::string t = std::string("  ") + m->name + " " + std::to_string(m->name_key) + " " +
                            std::to_string(m->name_id) + " type " + std::to_string(m->type) + " kind " +
                            std::to_string(m->kind) + " marks " + std::to_string(m->marks) + " " +
                            ptr(m->getter) + " " + ptr(m->method) + " " + ptr(m->setter) + " slot " +
                            std::to_string(m->slot) + "/" + std::to_string(m->slot_class) + " range " +
                            std::to_string(m->minimum) + ".." + std::to_string(m->maximum) + " list " +
                            std::to_string(m->value_list) + " default " + std::to_string(m->default_value.type);
            if (m->default_value.type == DML_TEXT) {
                // A text default must point into the member's own default_text, not into storage
                // of another member.
                EXPECT_EQ(m->default_value.v.str.text, m->default_text.data()) << e->name << "." << m->name;
                t += " \"" + std::string(m->default_value.v.str.text, m->default_value.v.str.len) + "\"";
            } else {
                // A non-text default prints every byte of the value union, so a stale byte left
                // from another type shows up too.
                char bytes[sizeof m->default_value.v] = {};
                std::memcpy(bytes, &m->default_value.v, sizeof bytes);
                for (char c : bytes) t += " " + std::to_string(static_cast<unsigned char>(c));
            }
            out.push_back(t);
        }
    }
    return out;
}

TEST_F(ObjectsCore, ClassesTakingTheirBasesTablesEqualClassesRunningTheirBasesAgain) {
    // The false build runs each base class's definition again; the true build copies its base's
    // finished tables, and the two must describe every class alike.
    ASSERT_EQ(build_class_table(false), 0);
    const std::vector<std::string> again = describe_class_table();
    ASSERT_EQ(build_class_table(true), 0);
    const std::vector<std::string> taken = describe_class_table();
    ASSERT_EQ(taken.size(), again.size());
    for (size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], again[i]);
    // DetailBlock has none of FormControl's own members, unlike CheckBox.
    EXPECT_NE(OBFINDMEMBER("Left", cls("CheckBox")->desc), nullptr);
    EXPECT_EQ(OBFINDMEMBER("Left", cls("DetailBlock")->desc), nullptr);
}

TEST_F(ObjectsCore, ClassesDefinedAtTheirFirstLookUpEqualClassesDefinedAtOnce) {
    ASSERT_EQ(build_class_table(true), 0);
    const std::vector<std::string> at_once = describe_class_table();
    ASSERT_EQ(build_class_table(true, true), 0);
    // Waiting classes hold their place in the tree, and no definition yet.
    OBCLASSENTRY* form = class_in_tree(26304);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->desc->pending);
    EXPECT_TRUE(form->desc->members.empty());
    EXPECT_TRUE(class_in_tree(26318)->desc->pending);  // TextBox, under FormControl
    const std::string lineage = form->desc->lineage;
    EXPECT_EQ(lineage.size(), 2u);
    EXPECT_FALSE(class_in_tree(26321)->desc->pending);  // MenuBar
    // A look-up by id or by name defines them all, in creation order.
    EXPECT_EQ(OBCLASSBYID(26304), form);
    EXPECT_FALSE(form->desc->pending);
    EXPECT_EQ(form->desc->lineage, lineage);
    EXPECT_FALSE(class_in_tree(26318)->desc->pending);
    const std::vector<std::string> later = describe_class_table();
    ASSERT_EQ(later.size(), at_once.size());
    for (size_t i = 0; i < later.size(); ++i) EXPECT_EQ(later[i], at_once[i]);
    // The unary plus turns each capture-free lambda into a plain function pointer, so the three
    // ways of looking a class up share one type in the list.
    for (auto look : {+[] { return OBTYPE("dialogtextbox"); }, +[] { return OBCLASSBYID(26359); },
                      +[] { return class_table().front(); }}) {
        ASSERT_EQ(build_class_table(true, true), 0);
        EXPECT_TRUE(class_in_tree(26326)->desc->pending);
        ASSERT_NE(look(), nullptr);
        EXPECT_FALSE(class_in_tree(26326)->desc->pending);
        EXPECT_EQ(describe_class_table(), at_once);
    }
}

// Preorder numbers class 1 and its subtree count cover all 73 classes.
TEST_F(ObjectsCore, ClassesAreNumberedInPreOrder) {
    ASSERT_EQ(class_table().size(), 73u);
    EXPECT_EQ(cls("Object")->desc->preorder, 1);
    EXPECT_EQ(cls("Object")->desc->subtree_count, 73);
    for (OBCLASSENTRY* e : class_table()) {
        const OBCLASSDESC* d = e->desc;
        if (d == cls("Object")->desc) continue;
        // A subtree's numbers are consecutive: every class below d lies in
        // preorder+1 .. preorder+subtree_count.
        int below = 0;
        // Counts every class that has d anywhere in its base chain; that count must equal d's
        // subtree count, and each such class must fall after d and within its range.
        for (OBCLASSENTRY* f : class_table()) {
            for (const OBCLASSDESC* b = f->desc->base; b; b = b->base) {
                if (b == d) {
                    ++below;
                    EXPECT_GT(f->desc->preorder, d->preorder);
                    EXPECT_LE(f->desc->preorder, d->preorder + d->subtree_count) << f->name << " under " << e->name;
                }
            }
        }
        EXPECT_EQ(below, d->subtree_count) << e->name;
    }
    EXPECT_EQ(cls("MDIWindow")->desc->subtree_count, 4);
}

TEST_F(ObjectsCore, MembersRegisteredAgainMoveAndDefaultsHeadTheTable) {
    // A local description with nullptr as base, so the members it holds are the test's own to free
    // at the end.
    OBCLASSDESC d;
    define_object(nullptr, &d);
    const size_t count = d.members.size();
    ADDPROPERTY(26405, MT_LONG, get_number, set_number, 0, nullptr, 0, 0, &d);  // Value
    // Registering Tag again replaces the entry instead of adding one, moves it to the end and
    // takes the new getter, here none.
    ADDPROPERTY(26401, MT_TEXT, nullptr, set_text, 0, nullptr, 0, 0, &d);       // Tag again
    EXPECT_EQ(d.members.size(), count + 1);
    EXPECT_STREQ(d.members.back()->name, "Tag");
    EXPECT_EQ(d.members.back()->getter, nullptr);
    ADDPROPERTY(26405, MT_LONG, get_number, set_number, RF_DEFAULT, nullptr, 0, 0, &d);
    EXPECT_EQ(d.default_member(), OBFINDMEMBER("value", &d));
    // A second default moves Count to the head of the table and takes the default mark from Value;
    // the size grows by one only, for Count.
    ADDPROPERTY(26414, MT_LONG, get_number, set_number, RF_DEFAULT, nullptr, 0, 0, &d);
    EXPECT_STREQ(d.members.front()->name, "Count");
    EXPECT_TRUE(d.members.front()->is_default());
    EXPECT_FALSE(OBFINDMEMBER("Value", &d)->is_default());
    EXPECT_EQ(d.members.size(), count + 2);
    EXPECT_FALSE(OBFINDMEMBER("Count", &d)->kind & MK_RANGE);  // 0..0 is not checked
    // Hiding a name the class lacks still returns 0 and changes nothing.
    EXPECT_EQ(HIDEMEMBER(27400, &d), 0);                       // a name the class lacks
    EXPECT_EQ(d.members.size(), count + 2);
    // A derived class of the table: TestObject's Value heads its table.
    EXPECT_STREQ(cls("TestObject")->desc->members.front()->name, "Value");
    EXPECT_EQ(OBFINDMEMBER("Delete", cls("Collection")->desc), nullptr);
    for (OBMEMBER* m : d.members) delete m;  // the local table is the test's own
    d.members.clear();
}

TEST_F(ObjectsCore, MembersLetGoLeaveTheirPlacesWithoutTouchingOthers) {
    // Members come from shared blocks: one let go is made again in its
    // place, and the members around it keep every field.
    std::vector<OBMEMBER*> made;
    // 600 members, each with its own name, 40-character default text and value list, so a reused
    // slot that touched its neighbours would show.
    for (int i = 0; i < 600; ++i) {
        auto* m = new OBMEMBER{};
        std::snprintf(m->name, sizeof m->name, "M%d", i);
        m->default_text = std::string(40, char('a' + i % 26));
        m->value_list = uint16_t(i);
        made.push_back(m);
    }
    OBMEMBER* gone = made[300];
    delete gone;
    // The new member takes the freed address and starts empty, not with the old member's name or
    // text.
    auto* again = new OBMEMBER{};
    EXPECT_EQ(again, gone);
    EXPECT_EQ(again->name[0], 0);
    EXPECT_TRUE(again->default_text.empty());
    made[300] = again;
    for (int i = 0; i < 600; ++i) {
        if (i == 300) continue;
        EXPECT_EQ(std::string(made[size_t(i)]->name), "M" + std::to_string(i));
        EXPECT_EQ(made[size_t(i)]->default_text, std::string(40, char('a' + i % 26)));
        EXPECT_EQ(made[size_t(i)]->value_list, i);
    }
    for (OBMEMBER* m : made) delete m;
}

TEST_F(ObjectsCore, TheLastReleaseDestroysOnceAndClearsTheHolder) {
    Counted::destroyed_count = 0;
    // OBADDREF returns the object it was given, so first and second hold the same object with two
    // uses.
    OBJECT* first = OBADDREF(new Counted(nullptr, counted_class()));
    OBJECT* second = OBADDREF(first);
    const int32_t total = object_use_total();
    // Each release clears its holder; only the second one destroys, and the overall use total
    // falls by 2.
    OBRELEASE(&first);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(Counted::destroyed_count, 0);
    OBRELEASE(&second);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(Counted::destroyed_count, 1);
    EXPECT_EQ(object_use_total(), total - 2);
    // A holder set to what it holds keeps its one use.
    OBJECT* held = nullptr;
    auto* o = new Counted(nullptr, counted_class());
    OBSETHOLDER(&held, o);
    OBSETHOLDER(&held, o);
    EXPECT_EQ(o->uses, 1);
    // Setting the holder to nullptr releases the last use, so the destructor count reaches 2,
    // counting the first object.
    OBSETHOLDER(&held, nullptr);
    EXPECT_EQ(Counted::destroyed_count, 2);
}

TEST_F(ObjectsCore, ChildrenNamesAndReferences) {
    clear_test_objects();
    OBCLASSDESC* test = cls("TestObject")->desc;
    OBJECT* cell = nullptr;
    // create_named fills cell; OBCREATECHILD then finds cell already filled, leaves it and adds
    // nothing, so the list keeps one entry.
    ASSERT_EQ(test->create_named("Alpha", root_object(), 0, &cell, -1, test), 0);
    OBJECT* filled = cell;
    EXPECT_EQ(OBCREATECHILD(root_object(), 0, cls("TestObject"), "Beta", &cell, nullptr, 0, -1), 0);
    EXPECT_EQ(cell, filled);
    EXPECT_EQ(test_objects()->entries.size(), 1u);
    OBJECT* other = nullptr;
    EXPECT_EQ(OBCREATECHILD(root_object(), 0, cls("TestObject"), "", &other, nullptr, 0, -1),
              msg::kObjectMustHaveAName);
    // Names clash regardless of case: "alpha" is refused while Alpha exists.
    EXPECT_EQ(test->create_named("alpha", root_object(), 0, &other, -1, test), msg::kNameAlreadyInUse);
    ASSERT_EQ(test->create_named("Beta", root_object(), 0, &other, -1, test), 0);
    EXPECT_EQ(test_objects()->entries.size(), 2u);

    // Renaming an object to its own name in another case is accepted and keeps the stored spelling
    // Alpha.
    EXPECT_EQ(OBSETNAME(cell, "ALPHA"), 0);
    char name[32];
    ASSERT_EQ(OBGETNAME(cell, name), 0);
    EXPECT_STREQ(name, "Alpha");
    EXPECT_EQ(OBSETNAME(cell, "Beta"), msg::kNameAlreadyInUse);
    EXPECT_EQ(OBSETNAME(cell, "Gamma"), 0);
    std::string path;
    ASSERT_EQ(OBPATHNAME(cell, 1, &path), 0);
    EXPECT_EQ(path, "Quaxel.TestObjects.Gamma");

    OBARGS args;
    args.count = 1;
    EXPECT_EQ(cell->Delete(&args), msg::kMethodArgumentCountMismatch);

    OBREF ref;
    OBREFTAKE(cell, &ref);
    // The check returns 0 while the object is unchanged and, traced here, the value last passed to
    // OBREFBUMP: 1, then 2.
    EXPECT_EQ(OBREFCHECK(&ref), 0);
    OBREFBUMP(cell, 1);
    EXPECT_EQ(OBREFCHECK(&ref), 1);
    OBREFBUMP(cell, 2);
    EXPECT_EQ(OBREFCHECK(&ref), 2);
    OBREFDROP(&ref);
    // A reference to an object taken out of the model reports it gone,
    // though its counters did not move.
    OBREFTAKE(cell, &ref);
    // Remove takes the object out of the list; the reference still holds it with one use and
    // reports 3.
    EXPECT_EQ(cell->Remove(), 0);
    EXPECT_EQ(test_objects()->entries.size(), 1u);
    EXPECT_EQ(OBREFCHECK(&ref), 3);
    EXPECT_EQ(ref.object->uses, 1);
    OBREFDROP(&ref);
    clear_test_objects();
}

TEST_F(ObjectsCore, SetPropertyConvertsAndChecks) {
    OBJECT* o = OBADDREF(new Counted(nullptr, counted_class()));
    OBMEMBER* value = OBFINDMEMBER("Value", o->desc);
    OBMEMBER* tag = OBFINDMEMBER("Tag", o->desc);
    DMLVALUE v{};
    v.type = DML_LONG;
    v.v.i32 = 256;
    QXSETERRORTEXT(nullptr, 0);
    // 256 is past Value's 0..255, and the error text names the property.
    EXPECT_EQ(o->SetProperty(value, &v), msg::kValueTooLargeOrTooSmallForProperty);
    EXPECT_STREQ(QXGETERRORTEXT(), "Value");
    v.v.i32 = 255;
    EXPECT_EQ(o->SetProperty(value, &v), 0);
    v.type = DML_FLOAT;
    // A float is converted before the check, so 300.0 fails on range, not on type.
    v.v.real = 300.0;
    EXPECT_EQ(o->SetProperty(value, &v), msg::kValueTooLargeOrTooSmallForProperty);
    v.type = DML_TEXT;
    v.v.str.text = const_cast<char*>("abc");
    v.v.str.len = 3;
    EXPECT_EQ(o->SetProperty(value, &v), msg::kIsANumericProperty);
    v.v.str.text = const_cast<char*>("0123456789abcdef");
    v.v.str.len = 16;
    // Tag allows 15 characters: 16 fails and 15 passes.
    EXPECT_EQ(o->SetProperty(tag, &v), msg::kStringTooLongForProperty);
    v.v.str.len = 15;
    EXPECT_EQ(o->SetProperty(tag, &v), 0);
    v.v.str.text = nullptr;
    v.v.str.len = 0;
    EXPECT_EQ(o->SetProperty(tag, &v), 0);  // arrives as an empty string, not null
    EXPECT_EQ(static_cast<Counted*>(o)->text, "");
    v.type = DML_INTEGER;
    v.v.i16 = 5;
    EXPECT_EQ(o->SetProperty(tag, &v), msg::kIsAStringProperty);
    // Tag was added without a getter, so reading it is write-only; Type, one of Object's members,
    // is refused for writing as read-only.
    EXPECT_EQ(o->GetProperty(tag, &v), msg::kPropertyIsWriteOnly);
    EXPECT_EQ(o->SetProperty(OBFINDMEMBER("Type", o->desc), &v), msg::kPropertyIsReadOnly);
    OBRELEASE(&o);
}

TEST_F(ObjectsCore, CollectionsItemsAndAutomaticNames) {
    clear_test_objects();
    OBJECT* collection = root_object()->slots[0];
    OBMEMBER* add = OBFINDMEMBER("Add", collection->desc);
    // An empty name makes Add choose one automatically: TestObject1, 2 and 3 in turn.
    for (int i = 0; i < 3; ++i) {
        OBARGS args;
        args.count = 1;
        args.values[0].type = DML_TEXT;
        args.values[0].v.str.text = const_cast<char*>("");
        ASSERT_EQ(collection->CallMethod(add, &args), 0);
        EXPECT_EQ(args.result.type, DML_OBJECT);
    }
    std::vector<std::string> names;
    for (const auto& e : test_objects()->entries) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"TestObject1", "TestObject2", "TestObject3"}));

    DMLVALUE key{};
    OBJECT* item = nullptr;
    key.type = DML_INTEGER;
    // Integer subscripts count from 1, so 0, 4 and -1 fail for three entries and 3 passes.
    for (int16_t k : {0, 4, -1}) {
        key.v.i16 = k;
        EXPECT_EQ(collection->GetItem(&key, &item), msg::kInvalidCollectionSubscript) << k;
    }
    key.v.i16 = 3;
    ASSERT_EQ(collection->GetItem(&key, &item), 0);
    key.type = DML_TEXT;
    key.v.str.text = const_cast<char*>("nobody");
    key.v.str.len = 6;
    EXPECT_EQ(collection->GetItem(&key, &item), msg::kInvalidCollectionSubscript);

    // With 1, 3 and 7 alive the next automatic name is 2; past 200 the highest + 1.
    OBSETNAME(test_objects()->entries[1].object, "TestObject7");
    std::string next;
    ASSERT_EQ(OBAUTONAME(&next, cls("TestObject")->desc), 0);
    EXPECT_EQ(next, "TestObject2");
    OBSETNAME(test_objects()->entries[1].object, "TestObject250");
    // Now the names are TestObject2a, TestObject250 and TestObject3; 2a is not a plain number and
    // doesn't count, and with 250 above 200 the next name is 250 + 1 = 251.
    OBSETNAME(test_objects()->entries[0].object, "TestObject2a");
    ASSERT_EQ(OBAUTONAME(&next, cls("TestObject")->desc), 0);
    EXPECT_EQ(next, "TestObject251");

    // Add("x", 5) on a collection of fewer than 4 entries.
    OBARGS args;
    args.count = 2;
    args.values[0].type = DML_TEXT;
    args.values[0].v.str.text = const_cast<char*>("x");
    args.values[0].v.str.len = 1;
    args.values[1].type = DML_INTEGER;
    args.values[1].v.i16 = 5;
    // With three entries, position 5 and position 0 both fail as subscripts.
    EXPECT_EQ(collection->CallMethod(add, &args), msg::kInvalidCollectionSubscript);
    args.values[1].v.i16 = 0;
    EXPECT_EQ(collection->CallMethod(add, &args), msg::kInvalidCollectionSubscript);
    args.values[1].type = DML_TEXT;
    args.values[1].v.str.text = const_cast<char*>("Window");
    args.values[1].v.str.len = 6;
    EXPECT_EQ(collection->CallMethod(add, &args), msg::kTypeIncompatibleWithThisCollection);
    args.values[1].v.str.text = const_cast<char*>("Nonesuch");
    args.values[1].v.str.len = 8;
    EXPECT_EQ(collection->CallMethod(add, &args), msg::kInvalidObjectType320);
    args.count = 4;
    EXPECT_EQ(collection->CallMethod(add, &args), msg::kMethodArgumentCountMismatch);
    clear_test_objects();
}

TEST_F(ObjectsCore, ClearOfRefusingItemsKeepsThem) {
    // A free-standing list for Object items; each item is released after OBLISTADD, leaving the
    // list with its use.
    auto* list = new OBNAMELIST;
    OBNAMELISTSETCLASS(cls("Object")->desc, list);
    for (const char* name : {"a", "b", "c"}) {
        OBJECT* o = OBADDREF(new Counted(nullptr, counted_class()));
        ASSERT_EQ(OBLISTADD(name, o, 0, -1, list), 0);
        OBRELEASE(&o);
    }
    // "B" clashes with the existing "b" since names ignore case.
    EXPECT_EQ(OBLISTADD("B", OBLISTITEM(1, list), 0, -1, list), msg::kNameAlreadyInUse);
    // The return value counts the three items still in the list, because Object's Remove refuses
    // each of them.
    EXPECT_EQ(OBLISTREMOVEALL(list), 3u);  // Object's Remove refuses
    Counted::destroyed_count = 0;
    // Freeing the list drops its uses, and every item is destroyed.
    OBNAMELISTFREE(list);
    EXPECT_EQ(Counted::destroyed_count, 3);
    delete list;
}

TEST_F(ObjectsCore, SetOfAVariableToItselfKeepsTheUseCount) {
    clear_test_objects();
    const auto ran = interptest::run_program({"DIM v AS TestObject", "SET v = NEW TestObject", "SET v = v",
                                              "DIM w AS TestObject", "SET w = v", "SET w = NOTHING", "? v.Type"});
    // A program that runs to its end returns ERR_STOP; SET v = v must neither release v's object
    // nor add a use.
    EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
    EXPECT_EQ(ran.output, "TestObject\n");
    ASSERT_EQ(test_objects()->entries.size(), 1u);
    // The list, the object's self cell and v.
    EXPECT_EQ(test_objects()->entries[0].object->uses, 3);
    clear_test_objects();
}

TEST_F(ObjectsCore, StatementErrors) {
    const struct {
        std::vector<std::string> lines;
        uint16_t code;
        const char* text;
    } cases[] = {
        {{"SET Me = Quaxel"}, msg::kVariableIsReadOnly, "Me"},
        {{"DIM w AS Window", "SET w = NEW Form"}, msg::kIncompatibleObjectTypes, ""},
        {{"DIM f AS Form", "SET f = NEW Object"}, msg::kCantSetAnObjectVariableToALess, ""},
        {{"DIM t AS TestObject", "? t"}, msg::kObjectVariableNotSet, ""},
        {{"DIM t AS TestObject", "SET t = NEW TestObject", "t.Delete = 1"}, msg::kCantAssignAMethod, "Delete"},
        {{"? Quaxel.TestObjects!nobody"}, msg::kCollectionMemberNotFound, "nobody"},
        {{"DIM t AS TestObject", "SET t = NEW TestObject", "t.Nonesuch(1)"}, msg::kCantFindPropertyOrMethod, "Nonesuch"},
        {{"DIM t AS TestObject", "SET t = NEW TestObject", "t.Value = \"abc\""}, msg::kIsANumericProperty, "Value"},
        {{"DIM t AS TestObject", "SET t = NEW TestObject", "t = \"abc\""}, msg::kIsANumericProperty, "Value (default member of TestObject)"},
        {{"DIM t AS TestObject", "SET t = NEW TestObject", "? t.Delete(1)"}, msg::kMethodArgumentCountMismatch, "Delete"},
        {{"DIM t AS TestObject", "SET t = NEW TestObject", "t.Delete", "? t.Value"}, msg::kMemberRefersToNothing, ""},
        {{"DIM n AS Integer", "n = 40000"}, 38, ""},
        // A member path longer than its record can hold.
        {{"? Quaxel.TestObjects(\"" + std::string(257, 'x') + "\").Value"}, msg::kStringTooLong, ""},
    };
    // Each case starts with CLEAR GLOBAL and an emptied TestObjects collection, and its error text
    // is checked only where one is given.
    for (const auto& c : cases) {
        clear_test_objects();
        std::vector<std::string> lines = {"CLEAR GLOBAL"};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        const auto ran = interptest::run_program(lines);
        EXPECT_EQ(ran.code, c.code) << c.lines.back();
        if (c.text[0]) {
            EXPECT_EQ(ran.text, c.text) << c.lines.back();
        }
    }
    clear_test_objects();
}

TEST_F(ObjectsCore, ValueClassesHoldTheirValues) {
    clear_test_objects();
    // 70000 fits a Long, though 40000 is refused for an Integer above; a 200-character name is
    // short enough to reach the look-up and fails only as an unknown subscript, unlike the
    // 257-character path.
    const auto ran = interptest::run_program(
        {"CLEAR GLOBAL", "DIM n AS Long", "n = 70000", "? n", "DIM a AS Auto", "a = 2.5", "? a", "DIM s AS String",
         "s = \"\"", "? s.Length", "s = \"abc\"", "? s; s.Length", "DIM x", "x = 3", "? x * 2",
         "? Quaxel.TestObjects(\"" + std::string(200, 'x') + "\").Value"});
    EXPECT_EQ(ran.code, msg::kInvalidCollectionSubscript) << ran.text;
    EXPECT_EQ(ran.output, "70000\n2.5\n0\nabc3\n6\n");
    // Once 2.5 has been stored in a, its Auto variable takes text as a numeric property and
    // refuses it.
    const auto text = interptest::run_program({"DIM a AS Auto", "a = \"x\""});
    EXPECT_EQ(text.code, msg::kIsANumericProperty);
}

}  // namespace
