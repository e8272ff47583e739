// Locks against another running copy, automatic refresh of watched records,
// passwords of files and a close whose last write fails.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>

#include "forked_copy.h"
#include "formmaker.h"
#include "formview/forms/entry.h"
#include "objects/forms/eventloop.h"
#include "formview/forms/forms.h"
#include "formview_support.h"
#include "objects/app/app.h"
#include "objects/core/core.h"
#include "objects/forms/forms.h"
#include "qxplat/user.h"

using namespace fvtest;
using namespace qx::formview;
using qx::objects::forms::HELDOBJECTS;
using qx::interp::g_run;

namespace {

// What the other copy is asked to do.
enum : uint32_t { kLockFirst = 1, kBeginUpdate = 2, kRename = 3, kLockFile = 4, kQuit = 9 };

// The other copy: a session of its own, logged on as OTHER, holding CUST.
void other_copy(qxtest::Channel& ch) {
    // The copy makes its own file session with a cache and exits with 2, 3 or 4 when a setup step
    // fails, so the parent's wait shows which one.
    FILESESSION* s = nullptr;
    if (qx::fe::session_create(&s) || !qx::fe::session_cache(s)) ::_exit(2);
    // Logs on to the lock service as OTHER with a queue window and hands user and client to the
    // session, so its locks carry that name.
    uint32_t user = 0, client = 0;
    const LOCKHWND window = qxlock::queue_create_window();
    if (LOCKLOGON(0, 0, 0, 0, 0, "OTHER", &user) || LOCKOPENCLIENT(user, window, &client)) ::_exit(3);
    s->client = client;
    s->user = user;
    s->client_ptr = &s->client;
    FILEOBJECT* f = nullptr;
    // CUST is opened with write and delete sharing so both copies can use it at once.
    if (FILEOPENBYNAME(s, 0, nullptr, "C:\\CUST.QXF", nullptr, nullptr, SH_WRITE | SH_DELETE, nullptr, &f)) ::_exit(4);
    // NAME is CUST's only field in these tests, so it is the first in the list.
    FIELDREC* name = reinterpret_cast<FIELDREC*>(f->fields.first);
    for (;;) {
        // Each order is answered with one status word; 0 means the step succeeded.
        const uint32_t order = ch.recv();
        uint32_t answer = 0;
        switch (order) {
            case kLockFirst:
                answer = FILEREADREC(f, nullptr, nullptr, RD_FIRST, 0);
                // Locks the record the read made current, the first one.
                if (!answer) answer = FILELOCKREC(f, f->current_record);
                break;
            case kBeginUpdate: answer = FILEBEGINUPDATE(f, 2); break;
            case kLockFile: answer = FILELOCKFILE(f); break;
            case kRename: {
                char text[] = "Zed";
                DMLVALUE v{};
                v.type = DML_TEXT;
                v.v.str.text = text;
                v.v.str.len = 3;
                // Reads the first record with a lock, sets NAME to Zed and writes it back: the
                // change the watching tests wait for.
                answer = FILEREADREC(f, nullptr, nullptr, RD_FIRST | RD_LOCK, 0);
                if (!answer) answer = FILEASSIGNFIELD(name, 0, &v);
                if (!answer) answer = FILEWRITEREC(f, 0);
                break;
            }
            // kQuit, or any other unlisted order, releases the file, the client and the logon
            // before exiting 0.
            default:
                FILECLOSEFREE(f, 0);
                LOCKCLOSECLIENT(client);
                LOCKLOGOFF(user);
                ::_exit(0);
        }
        ch.send(answer);
    }
}

// Fixture: CUST with one 10-character text field and three records, Ann, Bob and Cid, keeping the
// first record's id.
class FileLocks : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        make("CUST", "NAME;TXT;10;0;0\r\n");
        ASSERT_EQ(open("CUST").code, 0);
        cust = current();
        for (const char* name : {"Ann", "Bob", "Cid"}) add(cust, {{"NAME", name}});
        ASSERT_EQ(caught([&] { READRECORD(cust, nullptr, nullptr, RD_FIRST); }).code, 0);
        first = cust->current_record;
    }
    void TearDown() override {
        if (copy) {
            // The copy is told to quit and waited for, so its locks and logon are gone before the
            // next test.
            copy->send(kQuit);
            copy->wait();
            copy.reset();
        }
        FileLayerTest::TearDown();
    }
    void start_other() { copy = std::make_unique<qxtest::Copy>(other_copy); }
    // Sends one order and blocks on its answer.
    uint32_t ask(uint32_t order) {
        copy->send(order);
        return copy->recv();
    }
    // Ids of the records this copy holds locked.
    std::vector<int32_t> locked() {
        std::vector<int32_t> ids;
        // Walks the file's record entries; only entries with a nonzero lock_count count, sorted by
        // id for comparison.
        for (LISTNODE* n = cust->entries.first; n; n = n->next) {
            auto* e = reinterpret_cast<RECENTRY*>(n);
            if (e->lock_count) ids.push_back(e->record_id);
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    FILEOBJECT* cust = nullptr;
    int32_t first = 0;
    std::unique_ptr<qxtest::Copy> copy;
};

TEST_F(FileLocks, AProgramRetriesALockedRecordThenNamesItsHolder) {
    start_other();
    ASSERT_EQ(ask(kLockFirst), 0u);
    // With a program running no box is shown; the read gives up with 130 after the retries.
    g_run.program_running = 1;
    const uint32_t t0 = ticks();
    Caught c = caught([&] { READRECORD(cust, nullptr, nullptr, RD_FIRST | RD_LOCK); });
    EXPECT_EQ(c.code, 130);
    // The raised text starts with the holder's name, OTHER.
    EXPECT_EQ(c.text.rfind("OTHER", 0), 0u) << c.text;
    // Worked timing: 10 retries of 250 ticks each, 2500 ticks.
    EXPECT_EQ(ticks() - t0, 10u * 250);
    EXPECT_TRUE(qxplat::headless::message_box_log().empty());
    EXPECT_EQ(std::string(LOCKUSERNAME).rfind("OTHER", 0), 0u);

    // Without a counter the retries stop after as many refusals.
    const uint32_t t1 = ticks();
    // FILELOCKREC on its own retries the same 10 times before returning 130.
    EXPECT_EQ(FILELOCKREC(cust, first), 130);
    EXPECT_EQ(ticks() - t1, 10u * 250);

    // Its record locks keep the whole file from being locked.
    Caught all = caught([&] { LOCKDBFILE(cust); });
    EXPECT_EQ(all.code, 136);
    EXPECT_EQ(all.text.rfind("CUST In use by: ", 0), 0u) << all.text;
}

TEST_F(FileLocks, AFileLockedElsewhereNamesItsHolder) {
    start_other();
    // This time the other copy locks the whole file rather than a record.
    ASSERT_EQ(ask(kLockFile), 0u);
    g_run.program_running = 1;
    const uint32_t t0 = ticks();
    Caught all = caught([&] { LOCKDBFILE(cust); });
    EXPECT_EQ(all.code, 136);
    // LOCKDBFILE fails with 136 after the same 2500 ticks, naming OTHER as the holder, and shows
    // no box.
    EXPECT_EQ(all.text.rfind("CUST In use by: OTHER", 0), 0u) << all.text;
    EXPECT_EQ(ticks() - t0, 10u * 250);
    EXPECT_TRUE(qxplat::headless::message_box_log().empty());
}

TEST_F(FileLocks, AUserIsAskedAfterTheRetries) {
    start_other();
    ASSERT_EQ(ask(kLockFirst), 0u);
    // No program runs, so after the retries the user gets a box; the script answers Cancel.
    qxplat::headless::message_box_script({qxplat::IDCANCEL});
    Caught c = caught([&] { READRECORD(cust, nullptr, nullptr, RD_FIRST | RD_LOCK); });
    // Cancel adds 0x400 to the lock error: 130 | 0x400 is 1154.
    EXPECT_EQ(c.code, 130 | 0x400);
    const auto boxes = qxplat::headless::message_box_log();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("CUST"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("Record is locked by:  OTHER"), std::string::npos) << boxes[0];
}

TEST_F(FileLocks, ABusyFileIsRetriedTwentyTimesBeforeTheQuestion) {
    start_other();
    // The other copy begins an update on CUST, which keeps the file busy for stores here.
    ASSERT_EQ(ask(kBeginUpdate), 0u);
    // The first box is answered Retry, the second Cancel.
    qxplat::headless::message_box_script({qxplat::IDRETRY, qxplat::IDCANCEL});
    ASSERT_EQ(FILENEWREC(cust, NR_BLANK | NR_RELEASE), 0);
    const DMLVALUE v = text_value("Dan");
    ASSERT_EQ(caught([&] { SETFIELDVALUE(field(cust, "NAME"), &v); }).code, 0);
    const uint32_t t0 = ticks();
    EXPECT_EQ(STORERECORD(cust, 0), 1151);
    // Worked timing: two rounds of 20 retries at 40 ticks, 1600 ticks, one round before each box.
    EXPECT_EQ(ticks() - t0, 2u * 20 * 40);
    const auto boxes = qxplat::headless::message_box_log();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find("File is busy"), std::string::npos) << boxes[0];
    // The retry count is back at 0 once the store gives up.
    EXPECT_EQ(SYSLOCKRETRIES, 0);
    g_run.program_running = 1;
    // With a program running the same store returns 127 and asks nothing.
    EXPECT_EQ(STORERECORD(cust, 0), 127);
    EXPECT_TRUE(qxplat::headless::message_box_log().empty());
}

TEST_F(FileLocks, LockRetentionKeepsTheLockOfTheRecordLeft) {
    ASSERT_EQ(caught([&] { READRECORD(cust, nullptr, nullptr, RD_FIRST | RD_LOCK); }).code, 0);
    const int32_t one = cust->current_record;
    ASSERT_EQ(caught([&] { READRECORD(cust, nullptr, nullptr, RD_NEXT | RD_LOCK); }).code, 0);
    const int32_t two = cust->current_record;
    // Without retention, moving on with RD_LOCK drops the lock of the record left, so only the
    // second record is held.
    EXPECT_EQ(locked(), std::vector<int32_t>{two});
    LockRetention = 1;
    // With LockRetention set, the lock of the record left stays: both the second and third records
    // are held.
    ASSERT_EQ(caught([&] { READRECORD(cust, nullptr, nullptr, RD_NEXT | RD_LOCK); }).code, 0);
    const int32_t three = cust->current_record;
    EXPECT_EQ(locked(), (std::vector<int32_t>{two, three}));
    // Switching it off unlocks what stayed locked.
    LockRetention = 0;
    // UNLOCKALLRECORDS then releases the locks that stayed.
    UNLOCKALLRECORDS();
    EXPECT_TRUE(locked().empty());
    (void)one;
}

TEST_F(FileLocks, AWatchedRecordChangedElsewhereIsReadAgain) {
    // CUST is closed so it can be reopened with the watch flags.
    ASSERT_EQ(caught([&] { CLOSEDBFILE(cust, 0, 0); }).code, 0);
    // Watching needs the notices of the window's own lock client.
    LOCKENABLENOTIFY(CURWINDOW->lock_client);
    ASSERT_EQ(open("CUST", OPENREQ_WATCH | OPENREQ_KEEPWATCH).code, 0);
    cust = current();
    // The watch flags mark the file for refresh.
    ASSERT_TRUE(cust->host.layer_flags & FHL_REFRESH);
    EXPECT_EQ(value(cust, "NAME"), "Ann");
    start_other();
    ASSERT_EQ(ask(kRename), 0u);
    // The refresh timer falls due within its period.
    ASSERT_NE(HWNDFRAME, nullptr);
    const uint32_t t0 = ticks();
    qxplat::MSG m{};
    bool due = false;
    // Messages are pumped until timer 16 on the frame window arrives, giving up after
    // REFRESHINTERVAL times 10 ticks or when GetMessage returns false.
    while (!due && ticks() - t0 <= uint32_t(REFRESHINTERVAL) * 10 && qxplat::GetMessage(&m, nullptr, 0, 0)) {
        due = m.message == qxplat::WM_TIMER && m.hwnd == HWNDFRAME && m.wParam == 16;
        if (!due) qxplat::DispatchMessage(&m);
    }
    EXPECT_TRUE(due);
    EXPECT_LE(ticks() - t0, uint32_t(REFRESHINTERVAL) * 10);
    // Polling the window's lock client posts the change notice to the window, in the 0x3800 to
    // 0x3801 message range.
    LOCKPOLLCLIENT(CURWINDOW->lock_client);
    ASSERT_TRUE(qxplat::PeekMessage(&m, CURWINDOW->window, 0x3800, 0x3801, qxplat::PM_REMOVE));
    // The notice's message and parameter go to REFRESHWATCHEDRECORD, which reads the record again.
    EXPECT_EQ(caught([&] { REFRESHWATCHEDRECORD(CURWINDOW, uint16_t(m.message), uint32_t(m.lParam)); }).code, 0);
    EXPECT_EQ(value(cust, "NAME"), "Zed");
    // Closing the last watched file stops the timer.
    ASSERT_EQ(caught([&] { CLOSEDBFILE(cust, 0, 0); }).code, 0);
    // KillTimer failing shows the timer was already gone.
    EXPECT_FALSE(qxplat::KillTimer(HWNDFRAME, 16));
}

// A record another copy changes is shown afresh in a running form whose
// controls hold no focus, and not while one of its boxes is being edited.
TEST_F(FileLocks, ARunningFormShowsARecordChangedElsewhereUnlessItIsEdited) {
    ASSERT_EQ(caught([&] { CLOSEDBFILE(cust, 0, 0); }).code, 0);
    LOCKENABLENOTIFY(CURWINDOW->lock_client);
    ASSERT_EQ(open("CUST", OPENREQ_WATCH | OPENREQ_KEEPWATCH).code, 0);
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "Name", "CUST");
        m.save("C:\\WF.QXV");
    }
    uint16_t r = 0;
    ASSERT_EQ(caught([&] { r = OPENFORM("WF", 0, 0); }).code, 0);
    ASSERT_EQ(r, 0);
    auto* fi = static_cast<FORMINSTANCE*>(CURWINDOW->form);
    DATAOBJECT* box = nullptr;
    FINDDATANUMBER(fi->form, 1, nullptr, &box);
    // Reads what the box's binding holds as text, or an empty string when no value is held.
    auto shown = [&] {
        BINDINGNODE* b = object_binding(box);
        return b->value_held && b->value_text ? std::string(b->value_text, b->value_length) : std::string();
    };
    ASSERT_EQ(shown(), "Ann");
    start_other();
    ASSERT_EQ(ask(kRename), 0u);
    LOCKPOLLCLIENT(CURWINDOW->lock_client);
    qxplat::MSG m{};
    // The notice is taken off the queue so it can be delivered twice, once during the edit and
    // once after.
    ASSERT_TRUE(qxplat::PeekMessage(&m, CURWINDOW->window, 0x3800, 0x3801, qxplat::PM_REMOVE));
    // The box is being edited: what it shows stays.
    namespace ob = qx::objects::forms;
    ob::FORMOBJECTREC* form = ob::form_of_instance(fi);
    ASSERT_NE(form, nullptr);
    // Process state 1 and a focus move onto the box start its edit, which gives the window an edit
    // control.
    ASSERT_EQ(qx::objects::core::OBSETPROCESSSTATE(1, 1), 0);
    HELDOBJECTS held;
    ASSERT_EQ(MOVEFOCUS(0, &held, ob::OBOFRECORD(box), ob::OBOFRECORD(box), form), 0);
    ASSERT_NE(CURWINDOW->edit_control, nullptr);
    FORMRECORDNOTIFY(uint16_t(m.message), uint32_t(m.lParam));
    EXPECT_EQ(shown(), "Ann");
    // Its edit over, the same notice shows the new name.
    EXPECT_EQ(CLEARFORMEVENTS(nullptr), 0);
    qx::objects::core::OBSETPROCESSSTATE(0, 0);
    FORMRECORDNOTIFY(uint16_t(m.message), uint32_t(m.lParam));
    EXPECT_EQ(shown(), "Zed");
}

// ---------------------------------------------------------------------------
// Passwords.

class FilePasswords : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        FILEOBJECT* f = nullptr;
        // The file spec names PW followed by three passwords; the tests below show the first gives
        // write and delete, the second write only, the third neither.
        ASSERT_EQ(caught([&] { f = NEWFILEOBJECT("PW;topsecret;midpass;lowpass"); }).code, 0);
        ASSERT_EQ(caught([&] { ADDFIELDBYNAME(f, "NAME"); }).code, 0);
        ASSERT_EQ(caught([&] { MAKENEWDATAFILE(f); }).code, 0);
        ASSERT_EQ(caught([&] { CLOSEDBFILE(f, 0, 0); }).code, 0);
        // The window hooks are replaced: status notes and password requests are recorded, and a
        // request answers with reply, or refuses when reply is null.
        qx::host::g_windows.note_in_status = [](uint16_t id) { notes.push_back(id); };
        qx::host::g_windows.ask_password = [](const char* file, uint16_t flags, char* answer, uint16_t size) {
            requests.push_back(std::string(file) + " " + std::to_string(flags));
            if (!reply) return false;
            std::strncpy(answer, reply, size - 1);
            return true;
        };
        notes.clear();
        requests.clear();
        reply = nullptr;
    }
    // Opens PW: the caught error and the rights it was opened with.
    std::pair<uint16_t, uint16_t> try_open(const std::string& spec) {
        // open raises on failure; texts collects every raised text so the last test can search
        // them for passwords.
        Caught c = open(spec);
        texts.push_back(c.text);
        uint16_t rights = 0;
        if (!c.code) {
            // Only the write and delete bits of the share mask are kept, then the file is closed
            // so the next open starts fresh.
            rights = current()->share & (SH_WRITE | SH_DELETE);
            caught([&] { CLOSEDBFILE(current(), 0, 0); });
        }
        return {c.code, rights};
    }
    // Static so the capture-free hooks can reach them.
    static inline std::vector<uint16_t> notes;
    static inline std::vector<std::string> requests;
    static inline const char* reply = nullptr;
    std::vector<std::string> texts;
};

TEST_F(FilePasswords, EachPasswordOpensWithItsRights) {
    using R = std::pair<uint16_t, uint16_t>;
    EXPECT_EQ(try_open("PW;topsecret"), R(0, SH_WRITE | SH_DELETE));
    EXPECT_EQ(try_open("PW;midpass"), R(0, SH_WRITE));
    EXPECT_EQ(try_open("PW;lowpass"), R(0, 0));
    // Only the two lesser opens leave a status note, one each.
    EXPECT_EQ(notes, (std::vector<uint16_t>{20041, 20042}));
    // A wrong password fails with 6 and no request is made.
    EXPECT_EQ(try_open("PW;wrong").first, 6);
    EXPECT_TRUE(requests.empty());
    // Without a password the user is asked; a cancelled request opens nothing.
    EXPECT_EQ(try_open("PW").first, 6);
    EXPECT_EQ(requests, std::vector<std::string>{"PW 41"});
    // An answer of x;midpass opens with write rights, as midpass does.
    reply = "x;midpass";
    EXPECT_EQ(try_open("PW"), R(0, SH_WRITE));
    reply = "topsecret";
    EXPECT_EQ(try_open("PW"), R(0, SH_WRITE | SH_DELETE));
    // No text that was shown or raised names a password.
    std::vector<std::string> shown = qxplat::headless::message_box_log();
    shown.insert(shown.end(), texts.begin(), texts.end());
    for (const std::string& t : shown)
        for (const char* pw : {"topsecret", "midpass", "lowpass", "wrong"})
            EXPECT_EQ(t.find(pw), std::string::npos) << t;
}

TEST_F(FilePasswords, AReadOnlyOpenCannotStore) {
    // Opened with the lowest password, the file has neither write nor delete right.
    ASSERT_EQ(open("PW;lowpass").code, 0);
    FILEOBJECT* f = current();
    ASSERT_EQ(FILENEWREC(f, NR_BLANK | NR_RELEASE), 0);
    const DMLVALUE v = text_value("Ann");
    ASSERT_EQ(caught([&] { SETFIELDVALUE(field(f, "NAME"), &v); }).code, 0);
    // Storing a new record and the explicit write check both fail with 6.
    EXPECT_EQ(STORERECORD(f, 0), 6);
    EXPECT_EQ(caught([&] { CHECKFILEACCESS(f, NEED_WRITE); }).code, 6);
}

// ---------------------------------------------------------------------------
// A close whose last write fails.

TEST_F(FileLayerTest, ACloseWhoseWritesFailEndsTheProgramWithTheFileClosed) {
    // A 100-character field; each record stored below carries 90 characters.
    make("CUST", "NAME;TXT;100;0;0\r\n");
    qxtest::Copy child([&](qxtest::Channel& ch) {
        ::signal(SIGXFSZ, SIG_IGN);
        g_run.program_running = 1;
        if (open("CUST").code) ::_exit(2);
        FILEOBJECT* f = current();
        // The file size limit is set to CUST's current size, so any write that grows the file
        // fails.
        const auto size = std::filesystem::file_size(dir() / "CUST.QXF");
        rlimit limit{rlim_t(size), rlim_t(size)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        uint16_t stored = 0;
        // Up to 20 records of 90 letters are stored, stopping at the first store that fails.
        for (int i = 0; i < 20 && !stored; ++i) {
            ASSERT_EQ(FILENEWREC(f, NR_BLANK | NR_RELEASE), 0);
            const std::string text(90, char('a' + i));
            caught([&] { SETFIELDFROMTEXT(field(f, "NAME"), text.c_str(), uint16_t(text.size())); });
            stored = STORERECORD(f, 0);
        }
        // The close's error code and text are caught, then every result is sent to the parent.
        Caught closed = caught([&] { CLOSEDBFILE(f, 0, 0); });
        ch.send(stored);
        ch.send(closed.code);
        // Sends 1 when the close's text mentions CUST.
        ch.send(closed.text == "CUST" || closed.text.find("CUST") != std::string::npos);
        // Number of files still open in the window after the close.
        ch.send(CURWINDOW->open_files.count);
        ::_exit(0);
    });
    // Results are read in the order the child sent them.
    const uint32_t stored = child.recv();
    const uint32_t closed = child.recv();
    const uint32_t named = child.recv();
    const uint32_t left = child.recv();
    EXPECT_EQ(child.wait(), 0);
    // The write fails when the record is stored (the store is undone, and
    // the close has nothing left to write) or at the latest when the file is
    // closed; the close is finished and its failure raised.
    EXPECT_TRUE(stored == 0 || stored == 153 || stored == 65) << stored;
    // Covers a close that reported a failure: either no store failed, so the close still had the
    // write to do, or the close itself raised an error.
    if (stored == 0 || closed != 0) {
        EXPECT_TRUE(closed == 153 || closed == 65) << closed;
        EXPECT_EQ(named, 1u);
    }
    EXPECT_EQ(left, 0u);
}

}  // namespace
