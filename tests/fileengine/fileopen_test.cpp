// Opening, creating, closing, copying and renaming database files: every
// state change of a file object, and failures that leave everything as it was.
#include <gtest/gtest.h>

#include "records_support.h"

using fetest::RecordTest;
using fetest::text_of;

namespace {

// Open for records, open without preparation, closed.
void expect_ready(FILEOBJECT* f) {
    // Checks the fully open state: every field is prepared, every index is open, a lock
    // registration exists (its id is not -1) and a current cursor is set.
    EXPECT_EQ(f->state, FS_READY);
    EXPECT_EQ(f->data_mode, DM_OPEN);
    EXPECT_NE(f->lock_file_id, -1);
    EXPECT_EQ(f->prepared_fields, f->fields.count);
    EXPECT_EQ(f->open_indexes, f->indexes.count);
    EXPECT_NE(f->current_cursor, nullptr);
}

// After a close the object falls back to FS_NAMED with no lock id and with empty field and index
// lists, so closing drops the loaded definition as well as the data.
void expect_closed(FILEOBJECT* f) {
    EXPECT_EQ(f->state, FS_NAMED);
    EXPECT_EQ(f->data_mode, DM_CLOSED);
    EXPECT_EQ(f->lock_file_id, -1);
    EXPECT_EQ(f->fields.count, 0u);
    EXPECT_EQ(f->indexes.count, 0u);
}

// Makes a session object for D:\<base>.QXF without opening anything, so each test drives the state
// changes itself; if the call fails, the EXPECT records it and the null pointer is returned.
FILEOBJECT* named(FILESESSION* s, const std::string& base) {
    FILEOBJECT* f = nullptr;
    EXPECT_EQ(FILENEWOBJ(s, ("D:\\" + base + ".QXF").c_str(), nullptr, nullptr, 0, nullptr, &f, 0), 0);
    return f;
}

// Value the password procedure returns; a test sets it non-zero to make the open fail with that
// same value, then sets it back to 0.
uint16_t g_pass_result = 0;
// 0xFFFF means leave the share word alone; any other value replaces the share that the open asked
// for.
uint16_t g_pass_share = 0xFFFF;
// Stands in for the password procedure: it may overwrite the requested share and then returns
// g_pass_result, which FILEOPENOBJ passes back to its caller.
uint16_t password_proc(FILEOBJECT*, char*, uint16_t* share) {
    if (g_pass_share != 0xFFFF) *share = g_pass_share;
    return g_pass_result;
}

}  // namespace

// Walks one database through being created, named, ready, closed, defined without preparation and
// closed again, checking each state's invariants along the way.
TEST_F(RecordTest, CreateOpenCloseMoveThroughTheStates) {
    make("PEOPLE");
    EXPECT_TRUE(has("PEOPLE.QXF"));
    EXPECT_TRUE(has("PEOPLE.QXD"));

    FILEOBJECT* f = named(me.session, "PEOPLE");
    // Closing or sharing what is not open.
    EXPECT_EQ(FILECLOSEDATA(f, 0), 41);
    // A third argument of 0 opens with preparation, which reaches FS_READY.
    ASSERT_EQ(FILEOPENOBJ(f, SH_WRITE, 0, nullptr), 0) << me.error();
    expect_ready(f);
    // The default definition used by make has two fields.
    EXPECT_EQ(f->fields.count, 2u);
    EXPECT_EQ(FILEOPENOBJ(f, SH_WRITE, 0, nullptr), 41);
    EXPECT_EQ(FILECLOSEDATA(f, 0), 0);
    expect_closed(f);

    // Without preparation: state 3, registered.
    ASSERT_EQ(FILEOPENOBJ(f, SH_WRITE, 1, nullptr), 0) << me.error();
    EXPECT_EQ(f->state, FS_DEFINED);
    EXPECT_EQ(f->data_mode, DM_OPEN);
    EXPECT_NE(f->lock_file_id, -1);
    EXPECT_EQ(f->prepared_fields, 0u);
    EXPECT_EQ(FILECLOSEDATA(f, 0), 0);
    expect_closed(f);
    // The session's tables must stay consistent after two full open and close rounds.
    EXPECT_TRUE(tables_sound());
    EXPECT_EQ(FILEFREEOBJ(f), 0);

    // Closing with erasing deletes the companion files.
    FILEOBJECT* g = nullptr;
    ASSERT_EQ(me.open("PEOPLE", SH_WRITE, &g), 0);
    // The .QXO companion is written here so that closing with erase can be seen removing it as
    // well.
    fetest::write_file(host("PEOPLE.QXO"), "objects");
    // A second argument of 1 erases: the data, definition and companion files are deleted while
    // the object is freed.
    EXPECT_EQ(FILECLOSEFREE(g, 1), 0);
    EXPECT_FALSE(has("PEOPLE.QXF"));
    EXPECT_FALSE(has("PEOPLE.QXD"));
    EXPECT_FALSE(has("PEOPLE.QXO"));
}

TEST_F(RecordTest, CloseFreeOfAnObjectNeverOpenedFreesItAndAnswers41) {
    FILEOBJECT* f = named(me.session, "NOTHING");
    // Creating the object alone already puts it in the session's file list.
    EXPECT_EQ(me.session->files.count, 1u);
    // Although the close answers 41, the object is still freed, so the count drops to 0 and f must
    // not be used after this line.
    EXPECT_EQ(FILECLOSEFREE(f, 0), 41);
    EXPECT_EQ(me.session->files.count, 0u);
}

TEST_F(RecordTest, FailedOpensLeaveTheObjectClosedAndTheTablesClean) {
    make("PEOPLE");
    // No data file.
    FILEOBJECT* f = named(me.session, "ABSENT");
    // There is no ABSENT.QXF on disk, so the open answers 52 and leaves the object closed with no
    // lock id.
    EXPECT_EQ(FILEOPENOBJ(f, SH_WRITE, 0, nullptr), 52);
    expect_closed(f);
    FILEFREEOBJ(f);

    // The password procedure refuses: nothing stays registered.
    f = named(me.session, "PEOPLE");
    // When the password procedure returns 6, the open returns 6 as well.
    g_pass_result = 6;
    EXPECT_EQ(FILEOPENOBJ(f, SH_WRITE, 0, password_proc), 6);
    g_pass_result = 0;
    expect_closed(f);
    // The refused object stays in the session list; only its lock registration is gone.
    EXPECT_EQ(me.session->files.count, 1u);
    // An exclusive open of another window works: no registration was left.
    fetest::User other;
    // other is a second window of the same user, so its exclusive open below only succeeds if f
    // left no lock registration behind.
    ASSERT_TRUE(other.start_window(me));
    FILEOBJECT* g = nullptr;
    ASSERT_EQ(other.open("PEOPLE", SH_WRITE | SH_EXCLUSIVE, &g), 0) << other.error();
    // By name: the failed object is freed.
    FILEOBJECT* h = nullptr;
    // error_text is cleared so that the check at 116 sees only what the failed by-name open
    // writes.
    me.session->error_text[0] = 0;
    // While other holds the file exclusively, the open by name answers 441, frees the object it
    // built, leaves h null and puts the holder's name in the error text.
    EXPECT_EQ(
        FILEOPENBYNAME(me.session, 0, nullptr, "D:\\PEOPLE.QXF", "AGAIN", nullptr, SH_WRITE, nullptr, &h),
        441);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(me.error(), "ALICE");
    EXPECT_EQ(FILECLOSEFREE(g, 0), 0);
    other.stop(false);
    // Once the other window has stopped, the same object opens normally, which shows the refused
    // attempt left it reusable.
    EXPECT_EQ(FILEOPENOBJ(f, SH_WRITE, 0, nullptr), 0);
    EXPECT_EQ(FILECLOSEFREE(f, 0), 0);
    EXPECT_TRUE(tables_sound());
}

TEST_F(RecordTest, PasswordProcedureMayTakeAwayWriteAccess) {
    make("PEOPLE");
    FILEOBJECT* f = named(me.session, "PEOPLE");
    // A share of 0 strips SH_WRITE from the request before the file is registered.
    g_pass_share = 0;
    ASSERT_EQ(FILEOPENOBJ(f, SH_WRITE, 0, password_proc), 0) << me.error();
    g_pass_share = 0xFFFF;
    // The open keeps the reduced share, so the object ends up read-only.
    EXPECT_EQ(f->share & SH_WRITE, 0);
    // Registered for reading: an exclusive writer of another window is refused
    // with shared access, not exclusive write.
    fetest::User other;
    ASSERT_TRUE(other.start_window(me));
    FILEOBJECT* g = nullptr;
    // Answers 442 here, whereas an exclusive holder makes the refusal 441 (see ShareModeChanges).
    EXPECT_EQ(other.open("PEOPLE", SH_WRITE | SH_EXCLUSIVE, &g), 442);
    other.stop(false);
    EXPECT_EQ(FILECLOSEFREE(f, 0), 0);
}

TEST_F(RecordTest, CreatingWhereADatabaseExistsIsRefused) {
    make("PEOPLE");
    FILEOBJECT* f = nullptr;
    ASSERT_EQ(me.open("PEOPLE", SH_WRITE, &f), 0);
    ASSERT_GT(fetest::write_new(f, "Ann"), 0);
    ASSERT_EQ(FILECLOSEFREE(f, 0), 0);
    // Snapshots of both files, so the refused create can be shown to leave them unchanged byte for
    // byte.
    const std::string data = fetest::read_file(host("PEOPLE.QXF"));
    const std::string def = fetest::read_file(host("PEOPLE.QXD"));

    // OTHER gets its own one-field definition; FILEREADDEF loads it, which brings g to FS_DEFINED
    // without opening any data.
    fetest::write_file(host("OTHER.QXD"), "X;TXT;5;0;0\r\n");
    fetest::write_file(host("OTHER.QXF"), "");
    FILEOBJECT* g = named(me.session, "OTHER");
    ASSERT_EQ(FILEREADDEF(g, FILEDEFINEFIELD, FILEDEFINEINDEX, FILEADDFIELDREF, nullptr), 0);
    // Point it at the existing database's name.
    char* keep = g->base_name;
    g->base_name = const_cast<char*>("PEOPLE");
    // PEOPLE already exists, so the create answers 43 before it writes anything.
    EXPECT_EQ(FILECREATEDATA(g, nullptr, SH_WRITE), 43);
    g->base_name = keep;
    EXPECT_EQ(fetest::read_file(host("PEOPLE.QXF")), data);
    EXPECT_EQ(fetest::read_file(host("PEOPLE.QXD")), def);
    // The loaded definition survives the refusal.
    EXPECT_EQ(g->state, FS_DEFINED);
    // FILEFREEDEF undoes FILEREADDEF with the matching callbacks before the object is freed.
    EXPECT_EQ(FILEFREEDEF(g, FILEREMOVEFIELD, FILEDROPINDEX, FILEFREEFIELDREF, nullptr), 0);
    FILEFREEOBJ(g);
}

TEST_F(RecordTest, ShareModeChanges) {
    make("PEOPLE");
    FILEOBJECT* f = nullptr;
    ASSERT_EQ(me.open("PEOPLE", SH_WRITE, &f), 0);
    // Setting the share it already has succeeds and changes nothing.
    EXPECT_EQ(FILESETSHARE(f, f->share), 0);
    ASSERT_EQ(FILESETSHARE(f, SH_WRITE | SH_EXCLUSIVE), 0) << me.error();
    // The 0x3F mask compares only the low share bits and ignores any other flags kept in the share
    // word.
    EXPECT_EQ(f->share & 0x3F, SH_WRITE | SH_EXCLUSIVE);
    fetest::User other;
    ASSERT_TRUE(other.start_window(me));
    FILEOBJECT* g = nullptr;
    // While f holds the file exclusively, even a plain open from the other window answers 441.
    EXPECT_EQ(other.open("PEOPLE", 0, &g), 441);
    ASSERT_EQ(FILESETSHARE(f, SH_WRITE), 0);
    ASSERT_EQ(other.open("PEOPLE", 0, &g), 0) << other.error();
    // A change that the lock manager refuses keeps the old registration.
    EXPECT_EQ(FILESETSHARE(f, SH_WRITE | SH_EXCLUSIVE), 442);
    EXPECT_EQ(f->share & 0x3F, SH_WRITE);
    EXPECT_NE(f->lock_file_id, -1);
    EXPECT_EQ(FILECLOSEFREE(g, 0), 0);
    other.stop(false);
    // With SH_FIXED set, any share change answers 6; the flag is cleared again so the close
    // proceeds normally.
    f->share |= SH_FIXED;
    EXPECT_EQ(FILESETSHARE(f, 0), 6);
    f->share &= uint16_t(~SH_FIXED);
    EXPECT_EQ(FILECLOSEFREE(f, 0), 0);
    EXPECT_TRUE(tables_sound());
}

TEST_F(RecordTest, CloneDropsDeletedFieldsWhenAsked) {
    // The DEL-typed field OLD sits between NAME and CITY and still counts as a field when the file
    // is opened.
    make("PEOPLE", "NAME;TXT;20;0;0\r\nOLD;DEL;5;1;0\r\nCITY;TXT;10;2;0\r\n");
    FILEOBJECT* f = nullptr;
    ASSERT_EQ(me.open("PEOPLE", SH_WRITE, &f), 0) << me.error();
    EXPECT_EQ(f->fields.count, 3u);
    ASSERT_GT(fetest::write_new(f, "Ann"), 0);
    struct Case {
        const char* name;
        uint16_t omit;
        uint32_t fields;
    } cases[] = {{"KEEP", 0, 3}, {"DROP", 1, 2}};
    for (const Case& c : cases) {
        FILEOBJECT* n = nullptr;
        ASSERT_EQ(FILECLONEFILE(f, c.name, "D:\\", nullptr, c.omit, &n), 0) << me.error();
        expect_ready(n);
        EXPECT_EQ(n->fields.count, c.fields) << c.name;
        // Only the structure is copied: the record written to f does not appear in the clone.
        EXPECT_EQ(n->header.records, 0u);
        EXPECT_TRUE(has(std::string(c.name) + ".QXF"));
        const std::string def = fetest::read_file(host(std::string(c.name) + ".QXD"));
        // The written definition contains OLD exactly when omit is 0.
        EXPECT_EQ(def.find("OLD") != std::string::npos, c.omit == 0) << def;
        EXPECT_EQ(FILECLOSEFREE(n, 0), 0);
    }
    // Onto an existing database: refused before anything is written.
    const std::string keep_def = fetest::read_file(host("KEEP.QXD"));
    FILEOBJECT* n = nullptr;
    // KEEP exists after the loop, so cloning onto it answers 43, sets no object and leaves
    // KEEP.QXD unchanged.
    EXPECT_EQ(FILECLONEFILE(f, "KEEP", "D:\\", nullptr, 1, &n), 43);
    EXPECT_EQ(n, nullptr);
    EXPECT_EQ(fetest::read_file(host("KEEP.QXD")), keep_def);
    EXPECT_EQ(FILECLOSEFREE(f, 0), 0);
    EXPECT_TRUE(tables_sound());
}

TEST_F(RecordTest, RenameMovesTheFilesAndFreesTheObject) {
    make("PEOPLE");
    FILEOBJECT* f = nullptr;
    ASSERT_EQ(me.open("PEOPLE", SH_WRITE, &f), 0);
    int32_t id = fetest::write_new(f, "Ann");
    ASSERT_GT(id, 0);
    fetest::write_file(host("PEOPLE.QXO"), "objects");
    // A successful rename moves the .QXF, .QXD and .QXO files and frees f, which is why the
    // session list is empty afterwards and FOLK has to be opened again.
    ASSERT_EQ(FILERENAMEFILE(f, "FOLK", "FOLK", "D:\\"), 0) << me.error();
    EXPECT_FALSE(has("PEOPLE.QXF"));
    EXPECT_FALSE(has("PEOPLE.QXD"));
    EXPECT_FALSE(has("PEOPLE.QXO"));
    EXPECT_TRUE(has("FOLK.QXF"));
    EXPECT_TRUE(has("FOLK.QXD"));
    EXPECT_EQ(fetest::read_file(host("FOLK.QXO")), "objects");
    EXPECT_EQ(me.session->files.count, 0u);
    FILEOBJECT* g = nullptr;
    ASSERT_EQ(me.open("FOLK", SH_WRITE, &g), 0) << me.error();
    // The record id taken before the rename still loads from the renamed file.
    ASSERT_EQ(FILELOADREC(g, id), 0);
    EXPECT_EQ(text_of(g, "NAME"), "Ann");
    EXPECT_EQ(FILECLOSEFREE(g, 0), 0);
    EXPECT_TRUE(tables_sound());
}

TEST_F(RecordTest, RenameOntoAnExistingDatabaseChangesNothing) {
    make("PEOPLE");
    make("TARGET", "OTHER;TXT;8;0;0\r\n");
    const std::string target_def = fetest::read_file(host("TARGET.QXD"));
    const std::string target_data = fetest::read_file(host("TARGET.QXF"));
    const std::string own_def = fetest::read_file(host("PEOPLE.QXD"));
    FILEOBJECT* f = nullptr;
    ASSERT_EQ(me.open("PEOPLE", SH_WRITE, &f), 0);
    // TARGET already exists, so the rename answers 43; neither database's files change, and f
    // stays ready and writable.
    EXPECT_EQ(FILERENAMEFILE(f, "TARGET", "TARGET", "D:\\"), 43);
    EXPECT_EQ(fetest::read_file(host("TARGET.QXD")), target_def);
    EXPECT_EQ(fetest::read_file(host("TARGET.QXF")), target_data);
    EXPECT_EQ(fetest::read_file(host("PEOPLE.QXD")), own_def);
    expect_ready(f);
    EXPECT_GT(fetest::write_new(f, "Still here"), 0);
    EXPECT_EQ(FILECLOSEFREE(f, 0), 0);
    EXPECT_TRUE(tables_sound());
}

TEST_F(RecordTest, ReferenceTestNamesTheFile) {
    make("PEOPLE");
    FILEOBJECT* f = nullptr;
    ASSERT_EQ(me.open("PEOPLE", SH_WRITE, &f), 0);
    FIELDREC* name = fetest::field_of(f, "NAME");
    // A field checked against its own file answers 122 and puts the file's name in the session's
    // error text.
    EXPECT_EQ(FILEREFTEST(name, f), 122);
    EXPECT_EQ(me.error(), "PEOPLE");
    // With the error text cleared and no other file's stored formula involved, the check for
    // references to PEOPLE answers 0.
    me.session->error_text[0] = 0;
    EXPECT_EQ(FILECHECKREFERENCED(f), 0);
    EXPECT_EQ(FILECLOSEFREE(f, 0), 0);
}

TEST_F(RecordTest, ReloadingTheDefinitionKeepsFieldHandles) {
    make("PEOPLE");
    FILEOBJECT* f = nullptr;
    ASSERT_EQ(me.open("PEOPLE", SH_WRITE, &f), 0);
    int32_t id = fetest::write_new(f, "Ann");
    // Handles are taken before the reload so their identity can be compared after it.
    FIELDREC* name = fetest::field_of(f, "NAME");
    FIELDREC* city = fetest::field_of(f, "CITY");
    // The second field is renamed and a third one added.
    fetest::write_file(host("PEOPLE.QXD"), "NAME;TXT;20;0;0\r\nTOWN;TXT;10;1;0\r\nZIP;TXT;5;2;0\r\n");
    // The node that held CITY is reused for TOWN and NAME keeps its node, so handles taken before
    // the reload stay valid; CITY is no longer found.
    ASSERT_EQ(FILERELOADDEF(f), 0) << me.error();
    EXPECT_EQ(f->state, FS_READY);
    EXPECT_EQ(f->fields.count, 3u);
    EXPECT_EQ(fetest::field_of(f, "NAME"), name);
    EXPECT_EQ(fetest::field_of(f, "TOWN"), city);
    EXPECT_EQ(fetest::field_of(f, "CITY"), nullptr);
    EXPECT_NE(fetest::field_of(f, "ZIP"), nullptr);
    // A record written under the old definition still loads after the reload.
    ASSERT_EQ(FILELOADREC(f, id), 0);
    EXPECT_EQ(fetest::text_of(f, "NAME"), "Ann");
    // Fewer fields: the surplus nodes go.
    fetest::write_file(host("PEOPLE.QXD"), "NAME;TXT;20;0;0\r\n");
    // Cut down to one field: the surplus nodes are freed, while NAME's handle is kept.
    ASSERT_EQ(FILERELOADDEF(f), 0) << me.error();
    EXPECT_EQ(f->fields.count, 1u);
    EXPECT_EQ(fetest::field_of(f, "NAME"), name);
    EXPECT_EQ(FILECLOSEFREE(f, 0), 0);
}

TEST_F(RecordTest, AFailedCreateLeavesNoFilesAndNoRegistration) {
    // Another window has the name registered exclusively.
    uint32_t other = 0, fid = 0;
    // other is a separate lock client of the same user and window.
    ASSERT_EQ(LOCKOPENCLIENT(me.user, me.window, &other), 0);
    // Holding D:\NEWDB exclusively through that client makes the create below fail when it
    // registers the file.
    ASSERT_EQ(LOCKOPENFILE(other, "D:\\NEWDB", LOCKSHARE_OPEN | LOCKSHARE_EXCLUSIVE, &fid), 0);
    // The files exist only so that FILEREADDEF has a definition to load; both are removed before
    // the create, so any file seen after the failure would have come from the create.
    fetest::write_file(host("NEWDB.QXD"), "A;TXT;5;0;0\r\n");
    fetest::write_file(host("NEWDB.QXF"), "");
    FILEOBJECT* f = named(me.session, "NEWDB");
    ASSERT_EQ(FILEREADDEF(f, FILEDEFINEFIELD, FILEDEFINEINDEX, FILEADDFIELDREF, nullptr), 0);
    std::filesystem::remove(host("NEWDB.QXF"));
    std::filesystem::remove(host("NEWDB.QXD"));
    // The create answers 441, leaves no files, keeps FS_DEFINED and ends with no lock id and
    // closed data.
    EXPECT_EQ(FILECREATEDATA(f, nullptr, SH_WRITE), 441);
    EXPECT_FALSE(has("NEWDB.QXF"));
    EXPECT_FALSE(has("NEWDB.QXD"));
    EXPECT_EQ(f->state, FS_DEFINED);
    EXPECT_EQ(f->lock_file_id, -1);
    EXPECT_EQ(f->data_mode, DM_CLOSED);
    // Cloning onto that name fails the same way and leaves nothing.
    LOCKCLOSEFILE(fid);
    ASSERT_EQ(LOCKOPENFILE(other, "D:\\COPY", LOCKSHARE_OPEN | LOCKSHARE_EXCLUSIVE, &fid), 0);
    make("PEOPLE");
    FILEOBJECT* p = nullptr;
    ASSERT_EQ(me.open("PEOPLE", SH_WRITE, &p), 0);
    FILEOBJECT* n = nullptr;
    EXPECT_EQ(FILECLONEFILE(p, "COPY", "D:\\", nullptr, 0, &n), 441);
    EXPECT_EQ(n, nullptr);
    EXPECT_FALSE(has("COPY.QXF"));
    EXPECT_FALSE(has("COPY.QXD"));
    // Only f and p remain in the session: the failed clone left no object behind.
    EXPECT_EQ(me.session->files.count, 2u);
    LOCKCLOSEFILE(fid);
    LOCKCLOSECLIENT(other);
    // Now it succeeds.
    ASSERT_EQ(FILECREATEDATA(f, nullptr, SH_WRITE), 0) << me.error();
    EXPECT_EQ(f->state, FS_READY);
    EXPECT_EQ(FILECLOSEFREE(f, 0), 0);
    EXPECT_EQ(FILECLOSEFREE(p, 0), 0);
    EXPECT_TRUE(tables_sound());
}

namespace {
// Field that scan_refs reports for every stored formula it is handed.
FIELDREC* g_referenced = nullptr;
// Every stored form refers to one field.
uint16_t scan_refs(const uint8_t*, FILEOBJECT* file, SCANTESTPROC test) {
    // Ignores the stored bytes and passes test the single field, so any field with a non-null
    // stored_frm counts as referring to g_referenced.
    return test(g_referenced, file);
}
}  // namespace

TEST_F(RecordTest, FormulasOfOtherFilesReferToThisOne) {
    make("PEOPLE");
    make("ORDERS", "WHO;TXT;20;0;0\r\n");
    FILEOBJECT* people = nullptr;
    FILEOBJECT* orders = nullptr;
    ASSERT_EQ(me.open("PEOPLE", SH_WRITE, &people), 0);
    ASSERT_EQ(me.open("ORDERS", SH_WRITE, &orders), 0);
    // Installs the scan procedure on the session; FILECHECKREFERENCED calls it for the stored
    // formulas of other files.
    me.session->scan = scan_refs;
    g_referenced = fetest::field_of(people, "NAME");
    EXPECT_EQ(FILECHECKREFERENCED(people), 0);  // no stored forms yet
    uint8_t stored[2] = {1, 0};
    FIELDREC* who = fetest::field_of(orders, "WHO");
    // scan_refs never reads these bytes; only the pointer being non-null matters.
    who->stored_frm = stored;
    // ORDERS' WHO now reports a reference to PEOPLE's NAME, so the check answers 122 and names
    // PEOPLE in the error text.
    EXPECT_EQ(FILECHECKREFERENCED(people), 122);
    EXPECT_EQ(me.error(), "PEOPLE");
    EXPECT_EQ(FILECHECKREFERENCED(orders), 0);  // its own forms do not count
    // The pointer to the local array and the scan procedure are cleared before the files close.
    who->stored_frm = nullptr;
    me.session->scan = nullptr;
    EXPECT_EQ(FILEFLUSH(people), 0);
    EXPECT_EQ(FILECLOSEFREE(orders, 0), 0);
    EXPECT_EQ(FILECLOSEFREE(people, 0), 0);
}

TEST_F(RecordTest, CreatingAFileWithoutFieldsLeavesNothing) {
    FILEOBJECT* f = named(me.session, "EMPTY");
    // With no definition loaded, the create answers 37 before any file or lock is made, and the
    // object stays FS_NAMED.
    EXPECT_EQ(FILECREATEDATA(f, nullptr, SH_WRITE), 37);
    EXPECT_EQ(f->state, FS_NAMED);
    EXPECT_EQ(f->lock_file_id, -1);
    EXPECT_FALSE(has("EMPTY.QXF"));
    EXPECT_FALSE(has("EMPTY.QXD"));
    EXPECT_TRUE(tables_sound());
    // The object was never opened, so close-free answers 41 while still freeing it.
    EXPECT_EQ(FILECLOSEFREE(f, 0), 41);
}

TEST_F(RecordTest, RenameMovesIndexFilesToo) {
    // A definition with an IXD field gives the file one index, whose bytes are later read from
    // KEYED.1.
    make("KEYED", "5\r\nNAME           ;TXT         IXD ;20                    ;0  ;0  ;20 ;1  ;20 ;\r\n");
    FILEOBJECT* f = nullptr;
    ASSERT_EQ(me.open("KEYED", SH_WRITE, &f), 0) << me.error();
    auto* ix = reinterpret_cast<INDEXREC*>(f->indexes.first);
    ASSERT_NE(ix, nullptr);
    int32_t id = fetest::write_new(f, "Ann");
    // A key is added and flushed so that KEYED.1 has content to compare after the move.
    ASSERT_EQ(FILEADDKEY(ix, id), 0);
    ASSERT_EQ(FILEFLUSH(f), 0);
    const std::string index = fetest::read_file(host("KEYED.1"));
    ASSERT_FALSE(index.empty());
    // The rename carries the numbered index file over unchanged and frees f, so f is not closed
    // afterwards.
    ASSERT_EQ(FILERENAMEFILE(f, "MOVED", "MOVED", "D:\\"), 0) << me.error();
    EXPECT_FALSE(has("KEYED.1"));
    EXPECT_EQ(fetest::read_file(host("MOVED.1")), index);
    EXPECT_TRUE(has("MOVED.QXF"));
    EXPECT_TRUE(tables_sound());
}
