// The change journal of a database file (journal.cpp): every change the
// engine makes to a data file and its index files between two commits is
// undone as a whole after a stopped process or a failed write.
#pragma once
#include <cstdint>

#include "storage_internal.h"

namespace qx::fe {

struct IndexFile;

namespace journal {

// A file of the group comes (its blocks go through the session's cache) and
// goes. Detaching writes nothing; the caller has written the file's blocks.
void attach_data(FILEOBJECT* f);
void attach_index(IndexFile* xf, uint16_t number);
// Returns the failure of a write of the group when it was the last file and
// its transaction had to be undone.
uint16_t detach(CACHEDFILE* cf);
// Whether a file was written since it was last committed to the disk; the
// caller has committed it.
bool written(const CACHEDFILE* cf);
void synced(const CACHEDFILE* cf);

// Undoes what a stopped writer left half done, when its journal is found
// beside the data file and no live copy holds it. 0 or the error that kept
// the file from being mended.
uint16_t recover(FILEOBJECT* f);
// Whether the file's changes go through a journal (a native data file).
bool covers(const FILEOBJECT* f);
// Writes every changed block of the file's group, commits the files to the
// disk and ends the journal. After a failure everything since the last
// commit is undone and the failure returned.
uint16_t commit(FILEOBJECT* f);
// At the end of an operation of the engine's interface: when a write of the
// file's group failed, everything since the last commit is undone. Returns
// error, else the failure of a write whose transaction was undone and that
// no operation has reported yet (it is reported once).
uint16_t settle(FILEOBJECT* f, uint16_t error);
// Undoes everything since the last commit after a failure met before it;
// returns error.
uint16_t undo(FILEOBJECT* f, uint16_t error);
// The same for every group whose blocks are not in use.
void settle_all();

}  // namespace journal
}  // namespace qx::fe
