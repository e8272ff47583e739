// The engine's side of the change records (filechange.cpp): an open settles
// what stopped copies left and is refused while another copy's change names
// the file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "qx/fe_change.h"

namespace qx::fe {

// The refusal of an open or a change while a change of another copy holds
// the file: 131, or 441 when the holder is this user; the holder's name (or
// fallback, when the record names none) in the session's error text.
uint16_t refuse_for_change(FILESESSION* s, const std::string& fallback, const std::string& holder);

namespace change {

// At the start of an open: every change record of the file's folder that no
// copy holds is settled (finished or undone). 0, the refusal when a running
// change of another copy names the file, or 52 naming a file that could not
// be put right.
uint16_t settle_folder(FILEOBJECT* f);
// The refusal when a running change of another copy names the file, else 0.
uint16_t refused(FILEOBJECT* f);
// Settles every change record of a folder that no copy holds (before a
// change there): 0 or 52 naming a file that could not be put right.
uint16_t settle_dir(FILESESSION* s, const std::string& dir);

// The change an operation of the engine makes its files under: the one this
// copy runs in the folder, else one of its own named after base, which it
// finishes (finish) or, when it does not, undoes as it goes.
class Scope {
public:
    Scope() = default;
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope() {
        if (own_) change_end(change_);
    }
    // A base that is no 8.3 database name leaves the operation without a
    // change (get() is null).
    uint16_t open(FILESESSION* s, const std::string& dir, const std::string& base);
    FileChange* get() const { return change_; }
    // change_made, when there is a change.
    uint16_t made(const std::vector<std::string>& names) const { return change_ ? change_made(change_, names) : 0; }
    // Commits a change of its own (it is finished from here); 0 for one it
    // joined, whose owner commits it.
    uint16_t commit() const { return own_ ? change_commit(change_) : 0; }
    // Commits and ends a change of its own; 0 for one it joined.
    uint16_t finish();

private:
    FileChange* change_ = nullptr;
    bool own_ = false;
};

// Makes a running change one that operations join, for a scope (null: none).
class Enter {
public:
    explicit Enter(FileChange* c);
    ~Enter();
    Enter(const Enter&) = delete;
    Enter& operator=(const Enter&) = delete;

private:
    FileChange* change_;
};

// The change an index build left open on a file (or null): it makes the
// index file, and is finished once a definition that lists the index is
// written, undone when the file closes without one.
FileChange* pending_of(const FILEOBJECT* f);
void hold_pending(const FILEOBJECT* f, FileChange* c);
// After the file's own definition was written: the pending change is
// finished (0, or the failure to record that).
uint16_t finish_pending(const FILEOBJECT* f);
// At the close: a pending change is undone.
void drop_pending(const FILEOBJECT* f);

}  // namespace change
}  // namespace qx::fe
