// The QXOM records of form files: what is written for an object's Tag and
// bound events, what is read back, and what hostile records are refused.
#include <filesystem>

#include "forms_support.h"
#include "qx/msgnum.h"
#include "qxplat/dos.h"
#include "testsupport.h"

namespace {

using namespace formtest;
namespace msg = qx::msg;
using OBJECT = qx::objects::core::OBJECT;

// A stream in memory: writes append to bytes, and reads consume from the offset at.
struct Memory {
    std::vector<uint8_t> bytes;
    size_t at = 0;
};
uint16_t mem_write(void* stream, void* buffer, uint16_t count) {
    auto* m = static_cast<Memory*>(stream);
    const auto* b = static_cast<const uint8_t*>(buffer);
    m->bytes.insert(m->bytes.end(), b, b + count);
    return 0;
}
uint16_t mem_read(void* stream, void* buffer, uint16_t count) {
    auto* m = static_cast<Memory*>(stream);
    // A read past the end fails with 1 and leaves at unmoved.
    if (m->at + count > m->bytes.size()) return 1;
    std::memcpy(buffer, m->bytes.data() + m->at, count);
    m->at += count;
    return 0;
}

// Values are written low byte first.
void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, uint16_t(v));
    put16(b, uint16_t(v >> 16));
}
// A record: header with the given version and flags, then the items.
std::vector<uint8_t> record(const std::vector<uint8_t>& items, uint16_t count, uint16_t version = 4,
                            uint16_t flags = 1, int32_t length = -1) {
    // The length excludes its own four bytes and covers the ten header bytes after it (signature,
    // version, flags and count) plus the items; a non-negative length argument overrides this to
    // make a malformed record.
    std::vector<uint8_t> r;
    put32(r, length < 0 ? uint32_t(10 + items.size()) : uint32_t(length));
    for (uint8_t c : {0x4D, 0x4F, 0x58, 0x51}) r.push_back(c);
    put16(r, version);
    put16(r, flags);
    put16(r, count);
    r.insert(r.end(), items.begin(), items.end());
    return r;
}
// A kind-2 item: n defaults to 7, the bytes of slot, mode, letter and name length, and m, when not
// negative, overrides the written name length; the name is followed by a NUL.
std::vector<uint8_t> binding(uint16_t slot, uint16_t mode, char letter, const std::string& name, uint16_t n = 7,
                             int m = -1) {
    std::vector<uint8_t> b;
    put16(b, 2);
    put16(b, n);
    put16(b, slot);
    put16(b, mode);
    b.push_back(uint8_t(letter));
    put16(b, uint16_t(m < 0 ? name.size() : size_t(m)));
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
    return b;
}

class HostData : public FormsTest {};

TEST_F(HostData, NothingToWriteForAnEmptyTagWithoutBindings) {
    TestForm f("HOST1");
    Memory m;
    // Mode 1 is used with mem_write here and 2 with mem_read; an empty tag with no bound events
    // yields -1 and no bytes.
    EXPECT_EQ(OBFORMHOSTDATA(mem_write, &m, f.instance.form, 1, 0), -1);
    EXPECT_TRUE(m.bytes.empty());
}

TEST_F(HostData, TagAloneIsOneItemOfLengthTwo) {
    TestForm f("HOST2");
    f.object()->tag = "X";
    Memory m;
    ASSERT_EQ(OBFORMHOSTDATA(mem_write, &m, f.instance.form, 1, 0), 0);
    // The length of 16 is 10 header bytes plus the 6-byte tag item: kind 1, length 2, 'X' and its
    // NUL.
    const std::vector<uint8_t> expected = {16, 0, 0, 0, 0x4D, 0x4F, 0x58, 0x51, 4, 0, 1, 0, 1, 0, 1, 0, 2, 0, 'X', 0};
    EXPECT_EQ(m.bytes, expected);
}

TEST_F(HostData, BindingsAndTagComeBack) {
    TestForm f("HOST3");
    FORMOBJECTREC* form = f.object();
    form->tag = "Hello";
    EVENTPORT* click = OBEVENTPORT(form, 4);
    ASSERT_NE(click, nullptr);
    std::strcpy(click->procedure, "CLICKED");
    click->mode = 2;
    EVENTPORT* unload = OBEVENTPORT(form, 7);
    std::strcpy(unload->procedure, "GOING");
    Memory m;
    // The tag and both procedures are cleared and the mode is changed before reading back, so the
    // checks show values restored from the stream, which is read to its end.
    ASSERT_EQ(OBFORMHOSTDATA(mem_write, &m, f.instance.form, 1, 0), 0);
    form->tag.clear();
    click->procedure[0] = unload->procedure[0] = 0;
    click->mode = 3;
    ASSERT_EQ(OBFORMHOSTDATA(mem_read, &m, f.instance.form, 2, 0), 0);
    EXPECT_EQ(m.at, m.bytes.size());
    EXPECT_EQ(form->tag, "Hello");
    EXPECT_STREQ(click->procedure, "CLICKED");
    EXPECT_EQ(click->mode, 2);
    EXPECT_STREQ(unload->procedure, "GOING");
}

TEST_F(HostData, SlotPastTheClassIsSkipped) {
    TestForm f("HOST4");
    // Slot 40 lies past the ports of the class: the binding is skipped, and the tag after it is
    // still read.
    std::vector<uint8_t> items = binding(40, 3, 'A', "FAR");
    const std::vector<uint8_t> tag = {1, 0, 2, 0, 'T', 0};
    items.insert(items.end(), tag.begin(), tag.end());
    Memory m{record(items, 2)};
    EXPECT_EQ(OBFORMHOSTDATA(mem_read, &m, f.instance.form, 2, 0), 0);
    EXPECT_EQ(m.at, m.bytes.size());
    EXPECT_EQ(f.object()->tag, "T");
}

TEST_F(HostData, RefusedRecords) {
    TestForm f("HOST5");
    // A well-formed binding of 16 bytes, used to build records whose lengths fall short.
    const std::vector<uint8_t> good = binding(4, 3, 'B', "PROC");
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint16_t expected;
    };
    std::vector<uint8_t> long_item = {1, 0, 50, 0, 'A', 0};
    std::vector<uint8_t> unended_tag = {1, 0, 2, 0, 'A', 'B'};
    std::vector<uint8_t> older = {5, 0, 'Q', 'X', 'O', 'M', 0, 0};  // N = 5: shorter than its own header
    std::vector<uint8_t> older_count = {20, 0, 'Q', 'X', 'O', 'M', 0, 9, 0, 0, 0};
    older_count.resize(2 + 20, 0);
    // The length of 22 falls short of 10 plus the 16 bytes of good, and 9 falls short of the
    // header; the short stream breaks off mid-header, so the read fails.
    const Case cases[] = {
        {"version 5", record({}, 0, 5), msg::kFileDataInWrongFormat},
        {"flags 2", record({}, 0, 4, 2), msg::kThisFileRequiresALaterVersionOfThe},
        {"binding of 6 bytes", record(binding(4, 3, 'A', "P", 6), 1), msg::kFileDataInWrongFormat},
        {"name of 16", record(binding(4, 3, 'A', "ABCDEFGHIJKLMNOP"), 1), msg::kFileDataInWrongFormat},
        {"name without its NUL", record(binding(4, 3, 'A', "AB", 7, 1), 1), msg::kFileDataInWrongFormat},
        {"item past the record", record(long_item, 1), msg::kFileDataInWrongFormat},
        {"tag without NUL", record(unended_tag, 1), msg::kFileDataInWrongFormat},
        {"unknown kind", record({9, 0, 0, 0}, 1), msg::kFileDataInWrongFormat},
        {"slot without a port", record(binding(0, 3, 'A', "P"), 1), msg::kFileDataInWrongFormat},
        {"length short of the items", record(good, 1, 4, 1, 22), msg::kFileDataInWrongFormat},
        {"length short of its header", record({}, 0, 4, 1, 9), msg::kFileDataInWrongFormat},
        {"short stream", std::vector<uint8_t>(good.begin(), good.begin() + 5), msg::kProblemReadingFile},
        {"older layout under 9 bytes", older, msg::kFileDataInWrongFormat},
        {"older count past its data", older_count, msg::kFileDataInWrongFormat},
    };
    for (const Case& c : cases) {
        Memory m{c.bytes};
        EXPECT_EQ(OBFORMHOSTDATA(mem_read, &m, f.instance.form, 2, 0), int16_t(c.expected)) << c.what;
        // No refused record leaves the stream read past its end.
        EXPECT_LE(m.at, m.bytes.size()) << c.what;
    }
}

TEST_F(HostData, OlderLayoutBindsItsEntries) {
    TestForm f("HOST6");
    // The older layout is a two-byte length and then data whose name field gives an offset from
    // the start of the data: 4 signature bytes, 5 more, then slot, mode, letter and the offset
    // make 16, where "OLD" begins.
    std::vector<uint8_t> data = {'Q', 'X', 'O', 'M', 0, 1, 0, 0, 0};
    put16(data, 5);  // slot
    put16(data, 1);  // mode
    data.push_back('C');
    put16(data, 16);  // name offset
    data.insert(data.end(), {'O', 'L', 'D', 0});
    std::vector<uint8_t> bytes;
    put16(bytes, uint16_t(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    Memory m{bytes};
    ASSERT_EQ(OBFORMHOSTDATA(mem_read, &m, f.instance.form, 2, 0), 0);
    EVENTPORT* port = OBEVENTPORT(f.object(), 5);
    EXPECT_STREQ(port->procedure, "OLD");
    EXPECT_EQ(port->mode, 1);
    // With the letter 'C', the test expects priority 2.
    EXPECT_EQ(port->priority, 2);
}

class FormFiles : public qxtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // Paths on the mapped drive reach the temporary directory, which is unmapped in TearDown
        // before the directory goes.
        qxplat::dos_map_drive(19, dir().c_str());  // T:
        interptest::set_up();
        ASSERT_EQ(qx::objects::init_object_model(), 0);
    }
    void TearDown() override {
        qx::objects::end_object_model();
        qxplat::dos_map_drive(19, nullptr);
        TempDirTest::TearDown();
    }
};

TEST_F(FormFiles, SaveAndLoadKeepTagAndBindings) {
    const std::string file = "T:\\KEEP.QXV";
    {
        TestForm f("KEEP");
        FORMOBJECT* button = f.add(FT_COMMAND, "Button1");
        OBJECT* control = OBOFRECORD(button);
        ASSERT_NE(control, nullptr);
        EXPECT_STREQ(control->desc->name(), "CommandButton");
        EVENTPORT* port = OBEVENTPORT(control, 0);
        std::strcpy(port->procedure, "PRESSED");
        port->mode = 1;
        port->priority = 3;
        control->tag = "B";
        f.object()->tag = "X";
        ASSERT_EQ(SAVEFORM(f.instance.context, f.instance.form, file.c_str(), nullptr, 0), 0);
    }
    TestForm g("OTHER");
    ASSERT_EQ(LOADFORM(g.instance.context, g.instance.form, file.c_str(), 1, nullptr, 0), 0);
    EXPECT_EQ(g.object()->tag, "X");
    OBJECT* controls = g.object()->slots[0];
    OBJECT* button = OBLISTFIND("Button1", controls->GetItemList());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->tag, "B");
    EVENTPORT* port = OBEVENTPORT(button, 0);
    EXPECT_STREQ(port->procedure, "PRESSED");
    EXPECT_EQ(port->mode, 1);
    EXPECT_EQ(port->priority, 3);
}

TEST_F(FormFiles, UnnamedAndDuplicateObjectsGetAutomaticNames) {
    TestForm f("AUTO");
    FORMOBJECT* a = f.add(FT_CHECK, nullptr);
    OBJECT* first = OBOFRECORD(a);
    ASSERT_NE(first, nullptr);
    char name[32] = {};
    first->GetName(name);
    EXPECT_STREQ(name, "CheckBox1");
    char library_name[32] = {};
    GETFOBJNAME(a, library_name, sizeof library_name);
    EXPECT_STREQ(library_name, "CheckBox1");
    // Notifying an object of its own name is accepted, but giving the same name to a second check
    // box is refused.
    EXPECT_EQ(OBFORMNOTIFY(a, "CheckBox1", 16, FT_CHECK), 0);
    FORMOBJECT* b = f.add(FT_CHECK, nullptr);
    EXPECT_EQ(OBFORMNOTIFY(b, "CheckBox1", 16, FT_CHECK), msg::kNameAlreadyInUse);
}

TEST_F(FormFiles, SecondOfTwoEqualNamesInAFileGetsAnAutomaticName) {
    const std::string file = "T:\\TWICE.QXV";
    {
        TestForm f("TWICE");
        f.add(FT_LABEL, "Same");
        FORMOBJECT* other = f.add(FT_LABEL, "Other");
        // The library's own name only: a file written elsewhere may hold it twice.
        ASSERT_EQ(SETFOBJNAME(other, "Same", 4), 0);
        ASSERT_EQ(SAVEFORM(f.instance.context, f.instance.form, file.c_str(), nullptr, 0), 0);
    }
    TestForm g("LOADED");
    ASSERT_EQ(LOADFORM(g.instance.context, g.instance.form, file.c_str(), 1, nullptr, 0), 0);
    OBNAMELIST* controls = g.object()->slots[0]->GetItemList();
    ASSERT_EQ(controls->entries.size(), 2u);
    EXPECT_EQ(controls->entries[0].name, "Same");
    EXPECT_EQ(controls->entries[1].name, "Label2");  // the collection counts its labels
}

}  // namespace

namespace {

using namespace formtest;

class HostDataRest : public FormsTest {};

TEST_F(HostDataRest, BytesAfterTheItemsArePassedOver) {
    TestForm f("REST");
    const std::vector<uint8_t> tag = {1, 0, 2, 0, 'R', 0};
    // The length of 19 counts three bytes after the tag item, which are passed over; the 0x55
    // beyond the record stays unread.
    std::vector<uint8_t> bytes = record(tag, 1, 4, 1, 10 + 6 + 3);
    bytes.insert(bytes.end(), {9, 9, 9, 0x55});
    Memory m{bytes};
    ASSERT_EQ(OBFORMHOSTDATA(mem_read, &m, f.instance.form, 2, 0), 0);
    EXPECT_EQ(m.at, bytes.size() - 1);
    EXPECT_EQ(f.object()->tag, "R");
}

}  // namespace
