// Changes of a set of database files made as one (a reorganised file put in
// the place of the old one, a file renamed, a new file made): recorded ahead
// of them in a change record NAME.QXW beside the files, so that whatever a
// stopped copy leaves is finished or undone by the next open of a file of
// that folder. The record's layout is at the head of fileengine/filechange.cpp.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "qx/fileengine.h"

namespace qx::fe {

struct FileChange;

// Starts a change recorded in dir + base + ".QXW" (dir a DOS folder ending in
// '\' or ':', or empty). A record of that name left behind by a stopped copy
// is settled first. 0; 131 or 441 (the holder's name in the session's error
// text) when a change of that name runs in another copy; 65 when the record
// cannot be written. While the change runs, another copy's open of a file it
// names is refused with 131 (441 for the same user).
QXFE_API uint16_t change_begin(FILESESSION* session, const std::string& dir, const std::string& base,
                               FileChange** out);
// The change this copy runs in that folder (the last begun), or null. An
// operation that finds one adds to it instead of starting its own.
QXFE_API FileChange* change_running(const std::string& dir);
// Every database file of that base name in the change's folder is temporary:
// deleted when the change ends, undone or finished.
QXFE_API uint16_t change_temporary(FileChange* change, const std::string& base);
// Files (DOS paths in the change's folder) the change makes: deleted when it
// is undone. Names that exist already are left out. 41 for a name in another
// folder or of no database file.
QXFE_API uint16_t change_made(FileChange* change, const std::vector<std::string>& names);
// The renames (from, to) and the deletions that finish the change, recorded
// and committed to the disk before any of them is made.
QXFE_API uint16_t change_plan(FileChange* change, const std::vector<std::pair<std::string, std::string>>& moves,
                              const std::vector<std::string>& drops);
// Makes the planned renames in order (a file no longer there is passed
// over). When one fails the ones made are put back and the failure returned
// (52, its name in the error text).
QXFE_API uint16_t change_move(FileChange* change);
// The change is finished: recorded and committed to the disk. From here it
// is never undone.
QXFE_API uint16_t change_commit(FileChange* change);
// Ends the change and frees it: a committed change deletes what it drops, one
// not committed is undone (renames put back, files made deleted); temporary
// files go either way, then the record. An error of that work is returned
// (the record then stays for the next open to settle).
QXFE_API uint16_t change_end(FileChange* change);

// The database file names a folder's change records may name: 8.3 names of
// a base and QXF, QXD, QXO, QXJ, QX$ or an index number 1 to 999.
QXFE_API bool change_name_valid(const std::string& name);

}  // namespace qx::fe
