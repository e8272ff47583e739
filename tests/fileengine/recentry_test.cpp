// Record entries, cursors and the record image.
#include <gtest/gtest.h>

#include "records_support.h"

using fetest::RecordTest;
using fetest::text_of;

namespace {

class Cursors : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        make("PEOPLE");
        // An ASSERT inside SetUp only leaves SetUp. If the open fails, f stays null, and TearDown
        // then skips the close because it tests f first.
        ASSERT_EQ(me.open("PEOPLE", SH_WRITE, &f), 0) << me.error();
        ann = fetest::write_new(f, "Ann");
        bob = fetest::write_new(f, "Bob");
        ASSERT_GT(ann, 0);
        ASSERT_GT(bob, 0);
    }
    void TearDown() override {
        if (f) {
            // A second argument of 0 keeps the file's parts on disk.
            // KeysOfTheCurrentRecordAndIndexPositions shows that 1 removes the data file and its
            // index file.
            EXPECT_EQ(FILECLOSEFREE(f, 0), 0);
        }
        RecordTest::TearDown();
    }
    // Counts the entries on the file's list, leaving out the spare entry the file keeps aside. A
    // list holding the spare and two other entries gives 2, so the count changes only when an
    // entry in use is made or released.
    size_t live_entries() const {
        size_t n = 0;
        for (LISTNODE* e = f->entries.first; e; e = e->next)
            if (reinterpret_cast<RECENTRY*>(e) != f->spare_entry) ++n;
        return n;
    }
    FILEOBJECT* f = nullptr;
    int32_t ann = 0, bob = 0;
};

}  // namespace

// After the open, the layout gives each field a 2-byte header before its value. NAME's value
// starts at offset 2, and CITY's at 2 plus NAME's storage plus 2. The image is 4 bytes plus both
// storage sizes: if NAME kept 21 bytes and CITY 11, CITY would start at 25 and the image would be
// 36 bytes.
TEST_F(Cursors, LayoutGivesAnImageAndANewRecord) {
    EXPECT_EQ(f->state, FS_READY);
    CURSORREC* c = f->current_cursor;
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->entry, nullptr);
    // The file's own cursor stands on record 0, a record not yet numbered.
    EXPECT_EQ(c->record_id, 0);
    FIELDREC* name = fetest::field_of(f, "NAME");
    FIELDREC* city = fetest::field_of(f, "CITY");
    EXPECT_EQ(name->value_offset, 2u);
    EXPECT_EQ(city->value_offset, 2u + name->storage_size + 2u);
    EXPECT_EQ(f->image_size, 4u + name->storage_size + city->storage_size);
    // NAME's value points into the image of the current cursor's entry, 2 bytes past its start,
    // just past its header.
    EXPECT_EQ(name->value, static_cast<uint8_t*>(c->entry->image) + 2);
}

// Two cursors that go to the same id share one entry, and the entry counts its users.
TEST_F(Cursors, TwoCursorsOnOneIdShareAnEntry) {
    CURSORREC* a = nullptr;
    CURSORREC* b = nullptr;
    ASSERT_EQ(FILENEWCURSOR(f, &a), 0);
    ASSERT_EQ(FILENEWCURSOR(f, &b), 0);
    ASSERT_EQ(FILECURSORGOTO(a, ann), 0);
    ASSERT_EQ(FILECURSORGOTO(b, ann), 0);
    ASSERT_EQ(a->entry, b->entry);
    RECENTRY* e = a->entry;
    EXPECT_EQ(e->users, 2);
    ASSERT_EQ(FILESETCURSOR(f, a), 0);
    EXPECT_EQ(text_of(f, "NAME"), "Ann");
    void* image = e->image;
    ASSERT_NE(image, nullptr);
    // Detaching b takes b off its record. The entry keeps a, its count drops to 1, and its image
    // stays where it was.
    ASSERT_EQ(FILECURSORDETACH(b), 0);
    EXPECT_EQ(b->record_id, FE_NO_RECORD);
    EXPECT_EQ(a->entry, e);
    EXPECT_EQ(e->users, 1);
    EXPECT_EQ(e->image, image);
    // Flags reach every cursor on the entry.
    ASSERT_EQ(FILECURSORGOTO(b, ann), 0);
    // FILEMARKREC works through f's current cursor, which is a since the FILESETCURSOR call above.
    // The 0x1000 flag set on the entry also shows on b, which went back to Ann.
    ASSERT_EQ(FILEMARKREC(f), 0);
    EXPECT_EQ(e->flags & 0x1000, 0x1000);
    EXPECT_EQ(b->flags & 0x1000, 0x1000);
    // Once b is freed, the test expects a to be left without an entry.
    EXPECT_EQ(FILEFREECURSOR(b), 0);
    EXPECT_EQ(a->entry, nullptr);
}

// When a cursor is the only user of a stored record's entry, going to another id moves the entry
// along: the entry is the same, its id changes, and no entry is added. A locked entry is not
// moved.
TEST_F(Cursors, TheOnlyCursorOfAStoredRecordTakesItsEntryAlong) {
    CURSORREC* a = nullptr;
    ASSERT_EQ(FILENEWCURSOR(f, &a), 0);
    ASSERT_EQ(FILECURSORGOTO(a, ann), 0);
    RECENTRY* e = a->entry;
    // The count is taken before the move, so the equality below shows that going to Bob made no
    // new entry.
    const size_t count = f->entries.count;
    ASSERT_EQ(FILECURSORGOTO(a, bob), 0);
    EXPECT_EQ(a->entry, e);
    EXPECT_EQ(e->record_id, bob);
    EXPECT_EQ(f->entries.count, count);
    // A locked entry stays with its id.
    ASSERT_EQ(FILELOCKREC(f, bob), 0);
    // Bob's entry is locked, so the cursor gets another entry for Ann, and the locked one keeps
    // Bob's id.
    ASSERT_EQ(FILECURSORGOTO(a, ann), 0);
    EXPECT_NE(a->entry, e);
    EXPECT_EQ(e->record_id, bob);
    EXPECT_EQ(FILEUNLOCKREC(f, bob, 0), 0);
}

// Each new record gets a negative provisional id, -1 then -2, and its entry carries the 0x0200
// flag.
TEST_F(Cursors, NewRecordsGetProvisionalIds) {
    CURSORREC* c = f->current_cursor;
    ASSERT_EQ(FILENEWRECID(f), 0);
    EXPECT_EQ(c->record_id, -1);
    EXPECT_EQ(f->current_record, -1);
    RECENTRY* first = c->entry;
    EXPECT_EQ(first->flags & 0x0200, 0x0200);
    // Another new record: the first stays new, the next is -2.
    ASSERT_EQ(qx::fe::new_record(f, 0x01), 0);
    ASSERT_EQ(FILENEWRECID(f), 0);
    EXPECT_EQ(c->record_id, -2);
    EXPECT_NE(c->entry, first);
    EXPECT_EQ(first->record_id, -1);
    const size_t live = live_entries();
    // Forgetting the first releases its entry.
    ASSERT_EQ(FILEFORGETREC(f, -1), 0);
    EXPECT_EQ(live_entries(), live - 1);
    // Discarding the current one releases it when no cursor stands on it.
    ASSERT_EQ(FILEDISCARDNEW(f), 0);
    EXPECT_EQ(c->entry->flags & 0x0200, 0);
}

// Making a cursor current loads its record into the fields. A cursor with no entry leaves every
// value null and marked FA_NOVALUE, and returning to a cursor that has an entry gives the values
// back.
TEST_F(Cursors, MakingCursorsCurrentReadsTheirRecords) {
    CURSORREC* own = f->current_cursor;
    CURSORREC* a = nullptr;
    ASSERT_EQ(FILENEWCURSOR(f, &a), 0);
    ASSERT_EQ(FILECURSORGOTO(a, bob), 0);
    ASSERT_EQ(FILESETCURSOR(f, a), 0);
    EXPECT_EQ(f->current_record, bob);
    EXPECT_EQ(text_of(f, "NAME"), "Bob");
    // A cursor without an entry: the fields show no image.
    CURSORREC* none = nullptr;
    ASSERT_EQ(FILENEWCURSOR(f, &none), 0);
    ASSERT_EQ(FILESETCURSOR(f, none), 0);
    EXPECT_EQ(fetest::field_of(f, "NAME")->value, nullptr);
    EXPECT_TRUE(fetest::field_of(f, "NAME")->attr & FA_NOVALUE);
    // Back to the own cursor (a new record).
    ASSERT_EQ(FILESETCURSOR(f, own), 0);
    EXPECT_EQ(f->current_record, own->record_id);
    EXPECT_NE(fetest::field_of(f, "NAME")->value, nullptr);
    ASSERT_EQ(FILESETCURSOR(f, a), 0);
    EXPECT_EQ(text_of(f, "NAME"), "Bob");
}

// A position is saved into 8 bytes. If the saved id is the one the cursor already holds, restoring
// sets only the storage position and keeps the entry. If the id differs, the cursor moves back to
// the saved id and reads that record.
TEST_F(Cursors, PositionsAreSavedAndRestored) {
    CURSORREC* c = f->current_cursor;
    ASSERT_EQ(FILECURSORGOTO(c, ann), 0);
    ASSERT_EQ(FILESETCURSOR(f, c), 0);
    ASSERT_EQ(FILESETSTOREPOS(f, ann), 0);
    uint8_t saved[8];
    ASSERT_EQ(FILESAVEPOS(f, saved), 0);
    // The same id: only the storage position.
    ASSERT_EQ(FILESETSTOREPOS(f, bob), 0);
    RECENTRY* e = c->entry;
    // Storage was moved to Bob, but the cursor is still on Ann, so only storage_position returns
    // to Ann's id.
    ASSERT_EQ(FILERESTOREPOS(f, saved), 0);
    EXPECT_EQ(f->storage_position, ann);
    EXPECT_EQ(c->entry, e);
    // Another id: the cursor moves and reads the record.
    ASSERT_EQ(FILECURSORGOTO(c, bob), 0);
    ASSERT_EQ(FILESETCURSOR(f, c), 0);
    EXPECT_EQ(text_of(f, "NAME"), "Bob");
    ASSERT_EQ(FILERESTOREPOS(f, saved), 0);
    EXPECT_EQ(c->record_id, ann);
    EXPECT_EQ(text_of(f, "NAME"), "Ann");
}

// Ending the records frees all cursors and entries, drops the image, releases the lock on Ann and
// the watch on Bob, and puts the file back to FS_DEFINED.
TEST_F(Cursors, EndingRecordsFreesEverything) {
    ASSERT_EQ(FILELOCKREC(f, ann), 0);
    ASSERT_EQ(FILEWATCHREC(f, bob), 0);
    ASSERT_EQ(FILEENDRECORDS(f), 0);
    EXPECT_EQ(f->state, FS_DEFINED);
    EXPECT_EQ(f->cursors.count, 0u);
    EXPECT_EQ(f->entries.count, 0u);
    EXPECT_EQ(f->image_size, 0u);
    EXPECT_EQ(fetest::field_of(f, "NAME")->value, nullptr);
    // A second call finds nothing to end and gives 41.
    EXPECT_EQ(FILEENDRECORDS(f), 41);
    // Another window can lock the record now.
    fetest::User other;
    // The second user is started as a window of me. Its lock on Ann succeeds only because ending
    // the records let go of this file's lock.
    ASSERT_TRUE(other.start_window(me));
    FILEOBJECT* g = nullptr;
    ASSERT_EQ(other.open("PEOPLE", SH_WRITE, &g), 0);
    EXPECT_EQ(FILELOCKREC(g, ann), 0);
    EXPECT_EQ(FILECLOSEFREE(g, 0), 0);
    other.stop(false);
    // Laying the records out again rebuilds the image and cursor, so the file is FS_READY again
    // for TearDown.
    ASSERT_EQ(FILELAYOUTREC(f), 0);
    EXPECT_EQ(f->state, FS_READY);
}

// 300 fields, so 300 × 252 = 75600 bytes, more than 64K.
TEST_F(RecordTest, ValuesBeyond64KStartOnTheNextSegment) {
    // 300 text fields of 250 characters: 252 bytes each with the header.
    std::string def;
    for (int i = 0; i < 300; ++i) def += "F" + std::to_string(i) + ";TXT;250;" + std::to_string(i) + ";0\r\n";
    make("WIDE", def);
    FILEOBJECT* f = nullptr;
    ASSERT_EQ(me.open("WIDE", SH_WRITE, &f), 0) << me.error();
    uint32_t prev_end = 0;
    bool crossed = false;
    for (LISTNODE* n = f->fields.first; n; n = n->next) {
        auto* fld = reinterpret_cast<FIELDREC*>(n);
        // A field's bytes run from its 2-byte header to the end of its value.
        const uint32_t start = fld->value_offset - 2;
        const uint32_t end = fld->value_offset + fld->storage_size;
        // No field may straddle a 64K boundary. Fields 1 to 260 end at 260 × 252 = 65520; field
        // 261 would run to 65772, so it has to start at 0x10000.
        EXPECT_EQ(start >> 16, (end - 1) >> 16) << fld->name;
        // A gap between one field and the next appears only where a field jumps to the next
        // segment. There it must start at 0x10000, and it must have been unable to fit before it.
        if (start != prev_end) {
            EXPECT_EQ(start, 0x10000u) << fld->name;
            EXPECT_GT(prev_end + 2u + fld->storage_size, 0x10000u);
            crossed = true;
        }
        prev_end = end;
    }
    EXPECT_TRUE(crossed);
    EXPECT_EQ(FILECLOSEFREE(f, 0), 0);
}

TEST_F(RecordTest, KeysOfTheCurrentRecordAndIndexPositions) {
    // Builds one line of the fixed-width definition: the name padded to 15, the codes to 16, the
    // format to 22 and the row to 3, then fixed columns.
    auto line = [](const std::string& name, const std::string& codes, const std::string& fmt, int row) {
        auto pad = [](std::string s, size_t n) {
            return s + std::string(n > s.size() ? n - s.size() : 0, ' ');
        };
        return pad(name, 15) + ";" + pad(codes, 16) + ";" + pad(fmt, 22) + ";" + pad(std::to_string(row), 3) +
               ";0  ;10 ;1  ;10 ;\r\n";
    };
    make("KEYED",
         "5\r\n" + line("NAME", "TXT         IXD ", "20", 0) + line("CITY", "TXT             ", "10", 1));
    FILEOBJECT* f = nullptr;
    ASSERT_EQ(me.open("KEYED", SH_WRITE, &f), 0) << me.error();
    ASSERT_EQ(f->indexes.count, 1u);
    auto* ix = reinterpret_cast<INDEXREC*>(f->indexes.first);
    ASSERT_EQ(ix->state, 7);
    int32_t ids[3];
    const char* names[3] = {"Cid", "Ann", "Bob"};
    for (int i = 0; i < 3; ++i) {
        ids[i] = fetest::write_new(f, names[i]);
        ASSERT_GT(ids[i], 0);
        // Each key is added to the index explicitly once its record has been written.
        ASSERT_EQ(FILEADDKEY(ix, ids[i]), 0);
    }
    fetest::set_text(f, "NAME", "Bob");
    int32_t found = 0;
    // The key is taken from NAME in the current record. "Bob" is found as ids[2], and "Dan", which
    // is absent, gives 10.
    ASSERT_EQ(FILEFINDKEY(ix, &found), 0);
    EXPECT_EQ(found, ids[2]);
    fetest::set_text(f, "NAME", "Dan");
    EXPECT_EQ(FILEFINDKEY(ix, &found), 10);

    // Positions of the index cursor.
    auto* cur = static_cast<INDEXCURSOR*>(ix->driver_handle);
    // In key order the names run Ann, Bob, Cid, so the first entry is ids[1], even though Cid was
    // written first.
    ASSERT_EQ(FILEIDXMOVE(cur, IDXMOVE_FIRST), 0);
    EXPECT_EQ(int32_t(cur->record_id), ids[1]);
    uint8_t saved[128];
    ASSERT_EQ(FILESAVEINDEXPOS(ix, saved), 0);
    INDEXCURSOR copy;
    std::memcpy(&copy, saved, sizeof copy);
    // The saved bytes carry a file_id of 0. Restoring them keeps the cursor's own file_id and puts
    // back only the position.
    EXPECT_EQ(copy.file_id, 0u);
    const uint32_t own = cur->file_id;
    ASSERT_EQ(FILEIDXMOVE(cur, IDXMOVE_NEXT), 0);
    EXPECT_EQ(int32_t(cur->record_id), ids[2]);
    ASSERT_EQ(FILERESTOREINDEXPOS(ix, saved), 0);
    EXPECT_EQ(int32_t(cur->record_id), ids[1]);
    EXPECT_EQ(cur->file_id, own);
    // After the restore, moving on reaches Bob again, so the whole place in the index came back,
    // not just the id.
    ASSERT_EQ(FILEIDXMOVE(cur, IDXMOVE_NEXT), 0);
    EXPECT_EQ(int32_t(cur->record_id), ids[2]);
    EXPECT_EQ(FILECLOSEFREE(f, 0), 0);
    // The index file stays; erasing removes it with the others.
    EXPECT_TRUE(has("KEYED.1"));
    ASSERT_EQ(me.open("KEYED", SH_WRITE, &f), 0);
    EXPECT_EQ(FILECLOSEFREE(f, 1), 0);
    EXPECT_FALSE(has("KEYED.1"));
    EXPECT_FALSE(has("KEYED.QXF"));
}

TEST_F(Cursors, ReadingNeedsAnImage) {
    CURSORREC* none = nullptr;
    ASSERT_EQ(FILENEWCURSOR(f, &none), 0);
    ASSERT_EQ(FILESETCURSOR(f, none), 0);
    // Loading a record needs an image. A cursor with no entry gives 41, as does having no current
    // cursor at all.
    EXPECT_EQ(FILELOADREC(f, ann), 41);
    ASSERT_EQ(FILESETCURSOR(f, nullptr), 0);
    EXPECT_EQ(f->current_cursor, nullptr);
    EXPECT_EQ(FILELOADREC(f, ann), 41);
}
